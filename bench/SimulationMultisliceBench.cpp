// Multislice propagation per slice against its limit: two planned FFTs and
// two complex products of the same size on the same threads, measured in the
// same run. Cell: 8 x 8 SrTiO3 [001] cells (a = 3.905 A), 300 kV, 20 slices
// per run, a potential with the cell's periodicity. Prints propagation/limit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/ThreadedFFTPlans.h"

namespace {

constexpr int kSlices = 20;
std::map<std::pair<int, int>, double> gLimitMs, gPropagationMs;

int Threads(int arg) { return arg == 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : arg; }

TMultisliceSetup SrTiO3Setup(int n)
{
    TMultisliceSetup s;
    s.width = s.height = n;
    s.aStar = s.bStar = 1.0 / (8 * 3.905);
    s.gMax = (n / 3) * s.aStar;
    s.sliceThickness = 3.905 / 2;
    s.wavelength = 0.0196875;
    s.sigma = 6.5262e-4;
    return s;
}

std::shared_ptr<const TArray> Potential(int n)
{
    auto a = std::make_shared<TArray>(n, n, TArray::kComplex);
    const double k = 2 * 3.14159265358979 * 8 / n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            a->At(x, y)[0] = float(20 * (std::cos(k * x) + std::cos(k * y)) + 10 * std::cos(k * (x + y)));
    return a;
}

// Wall time per slice of the loop that just ended, also shown as a counter.
double MsPerSlice(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      (double(kSlices) * double(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.counters["ms_per_slice"] = ms;
    return ms;
}

void Report(int n, int threads)
{
    const auto key = std::make_pair(n, threads);
    if (gLimitMs.count(key) && gPropagationMs.count(key))
        std::printf("multislice %dx%d, %d threads: propagation / limit = %.2f (target <= 1.3)\n", n, n, threads,
                    gPropagationMs[key] / gLimitMs[key]);
}

void BM_MultisliceFFTLimit(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int n = int(state.range(0)), threads = Threads(int(state.range(1)));
    TArray wave(n, n, TArray::kComplex), other(n, n, TArray::kComplex);
    wave = std::complex<float>(1, 0);
    other = std::complex<float>(0.999f, 0.01f);
    fftwf_plan f = ThreadedFFTPlan(n, n, -1, threads), b = ThreadedFFTPlan(n, n, +1, threads);
    auto* w = reinterpret_cast<fftwf_complex*>(wave.Data());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kSlices; ++i) {
            MultiplyComplexInPlace(wave.Data(), other.Data(), n * n, threads);
            fftwf_execute_dft(f, w, w);
            MultiplyComplexInPlace(wave.Data(), other.Data(), n * n, threads);
            fftwf_execute_dft(b, w, w);
        }
        benchmark::DoNotOptimize(wave.Data());
    }
    gLimitMs[{n, threads}] = MsPerSlice(state, start);
}

void BM_MultislicePropagation(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int n = int(state.range(0)), threads = Threads(int(state.range(1)));
    TMultislice ms;
    QString error;
    TMultisliceControl control{threads};
    if (!ms.Prepare(SrTiO3Setup(n), {Potential(n), Potential(n)}, control, error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    TArray wave(n, n, TArray::kComplex);
    wave = std::complex<float>(1, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ms.Propagate(wave, kSlices, {}, control, error);
        benchmark::DoNotOptimize(wave.Data());
    }
    gPropagationMs[{n, threads}] = MsPerSlice(state, start);
    Report(n, threads);
}

} // namespace

BENCHMARK(BM_MultisliceFFTLimit)->ArgsProduct({{512, 1024, 2048}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultislicePropagation)->ArgsProduct({{512, 1024, 2048}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
