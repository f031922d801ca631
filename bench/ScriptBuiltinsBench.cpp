// Built-ins called from a script against the same work done directly in C++
// in the same run, on 4096 x 4096 images: the script's cost per call is a run
// with the calls less the same run without them, divided by their number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "ScriptCallTiming.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "script/interpreter/TScriptVariable.h"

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
    // One untimed call first: the transform plans of the size are made then,
    // as they are for the direct call, so neither side pays the planning.
    RunScriptCapturing(BuiltinBenchScript(call, 1));
    TimeScriptCalls(state, BuiltinBenchScript(call, kBuiltinBenchRepeats), BuiltinBenchScript(call, 0),
                    kBuiltinBenchRepeats);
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
    work(a); // untimed: plans made, as in the script's run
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

namespace script_builtins_bench {

constexpr int kBuiltinsBenchSide = 4096;

// ------------------------------------------------------------------ peak search

// Spots of sigma 2 px every 16 px on a gentle slope: about 65000 peaks.
TImage* PeakSearchImage()
{
    static std::unique_ptr<TImage> image = [] {
        const int n = kBuiltinsBenchSide;
        auto im = std::make_unique<TImage>(n, n, kPixelFloat32);
        std::vector<float> row(16);
        for (int k = 0; k < 16; ++k)
            row[std::size_t(k)] = float(std::exp(-(k - 8) * (k - 8) / 8.0));
        float* d = im->GetArray()->Data();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                d[std::size_t(y) * n + x] = 100.0f * row[std::size_t(x % 16)] * row[std::size_t(y % 16)] + 0.001f * x;
        return im;
    }();
    return image.get();
}

bool BindBenchImage(const QByteArray& tag, TScriptVariable& variable)
{
    if (tag.toUpper() != "A1")
        return false;
    variable.ReferenceImage(PeakSearchImage());
    return true;
}

constexpr int kPeakSearchRepeats = 4;

QString PeakSearchScript(int repeats)
{
    // The first use of a window's tag binds it (copying its image once), in
    // both runs, so that only the search is timed.
    return QStringLiteral("int k\nimage p\nnumber bound = haspeaklist(A1)\n"
                          "for (k = 0; k < %1; k++) p = findpeaks(A1, 50, 0, 3)\n")
        .arg(repeats);
}

// One findpeaks on an image in no window (the peaks come back as a table): a
// run with the calls less a run without, divided by their number.
void BM_ScriptFindPeaks(benchmark::State& state)
{
    PeakSearchImage();
    SetScriptWindowTagBinder(BindBenchImage);
    TimeScriptCalls(state, PeakSearchScript(kPeakSearchRepeats), PeakSearchScript(0), kPeakSearchRepeats);
    SetScriptWindowTagBinder(nullptr);
}

// The same search directly: minimum and maximum, the search, the table.
void BM_DirectFindPeaks(benchmark::State& state)
{
    TImage* image = PeakSearchImage();
    TArray& a = *image->GetArray();
    for (auto _ : state) {
        TPeakFindParameters p;
        benchmark::DoNotOptimize(a.GetMinimum());
        p.upperThreshold = a.GetMaximum();
        p.lowerThreshold = 50.0f;
        p.cmRadius = 3;
        std::vector<TPeak> peaks;
        FindPeaksInArray(a, p, nullptr, peaks);
        TImage table(3, int(peaks.size()), kPixelFloat32);
        float* d = table.GetArray()->Data();
        for (std::size_t m = 0; m < peaks.size(); ++m) {
            d[3 * m] = float(peaks[m].x);
            d[3 * m + 1] = float(peaks[m].y);
            d[3 * m + 2] = peaks[m].value;
        }
        benchmark::DoNotOptimize(d);
    }
}

} // namespace script_builtins_bench

BENCHMARK(script_builtins_bench::BM_ScriptFindPeaks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(script_builtins_bench::BM_DirectFindPeaks)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
