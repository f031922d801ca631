// Built-ins called from a script against the same work done directly in C++
// in the same run, on 4096 x 4096 images: the script's cost per call is a run
// with the calls less the same run without them, divided by their number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptHarness.h"

namespace {

constexpr int kBuiltinBenchSide = 4096;
constexpr int kBuiltinBenchRepeats = 8;

// The script: a 4096² image of varied values, then `repeats` times the call.
QString BuiltinBenchScript(const QString& call, int repeats)
{
    return QStringLiteral("image a(%1, %1) = cos(icol*0.01) * irow + icol\nimage r\nnumber s = 0\n"
                          "int k\nfor (k = 0; k < %2; k++) %3\n")
        .arg(kBuiltinBenchSide)
        .arg(repeats)
        .arg(call);
}

void RunBuiltinBench(benchmark::State& state, const QString& call)
{
    const QString with = BuiltinBenchScript(call, kBuiltinBenchRepeats);
    const QString without = BuiltinBenchScript(call, 0);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TScriptRunCapture setup = RunScriptCapturing(without);
        const auto t1 = std::chrono::steady_clock::now();
        const TScriptRunCapture run = RunScriptCapturing(with);
        const auto t2 = std::chrono::steady_clock::now();
        if (!setup.completed || !run.completed || !run.alerts.isEmpty())
            state.SkipWithError("the script failed");
        const double seconds = std::chrono::duration<double>((t2 - t1) - (t1 - t0)).count();
        state.SetIterationTime(std::max(seconds, 0.0) / kBuiltinBenchRepeats);
    }
}

// The same image in C++, and the work timed over the same number of calls.
void RunDirectBench(benchmark::State& state, const std::function<void(const TImage&)>& work)
{
    const int n = kBuiltinBenchSide;
    TImage a(n, n, kPixelFloat32);
    float* p = a.GetArray()->Data();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            p[std::size_t(y) * n + x] = std::cos(x * 0.01f) * float(y) + float(x);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kBuiltinBenchRepeats; ++k)
            work(a);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / kBuiltinBenchRepeats);
    }
}

// r = fft(a): a copy transformed (the argument is never changed).
void BM_ScriptBuiltinFFT(benchmark::State& state) { RunBuiltinBench(state, QStringLiteral("r = fft(a)")); }

void BM_DirectFFT(benchmark::State& state)
{
    RunDirectBench(state, [](const TImage& a) {
        TImage r(a);
        r.FFT();
        benchmark::DoNotOptimize(r.GetData());
    });
}

// r = gaussianlowpassfilter(a, 0.2) on an uncalibrated image (cutoff halved).
void BM_ScriptBuiltinFilter(benchmark::State& state)
{
    RunBuiltinBench(state, QStringLiteral("r = gaussianlowpassfilter(a, 0.2)"));
}

void BM_DirectFilter(benchmark::State& state)
{
    RunDirectBench(state, [](const TImage& a) {
        TImage r(a);
        r.GaussianLowPassFilter(0.1f);
        benchmark::DoNotOptimize(r.GetData());
    });
}

// s = mean(a) + sigma(a): both statistics measured afresh.
void BM_ScriptBuiltinStatistics(benchmark::State& state)
{
    RunBuiltinBench(state, QStringLiteral("s = mean(a) + sigma(a)"));
}

void BM_DirectStatistics(benchmark::State& state)
{
    RunDirectBench(state, [](const TImage& a) {
        TArray& array = const_cast<TArray&>(*a.GetArray());
        array.ResetCaches();
        const double m = array.GetMean();
        array.ResetCaches();
        const double s = array.GetStandardDeviation();
        benchmark::DoNotOptimize(m + s);
    });
}

} // namespace

BENCHMARK(BM_ScriptBuiltinFFT)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DirectFFT)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ScriptBuiltinFilter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DirectFilter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ScriptBuiltinStatistics)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DirectStatistics)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
