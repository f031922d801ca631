// Maximum-entropy deconvolution and the comparison measures against their
// limits, made here from nothing of the engine's:
// - one iteration at 1024^2 against the transforms a steady iteration makes
//   (three convolutions of a real image: three real-to-complex transforms
//   and three complex-to-real ones) as the FFT library's own measured
//   out-of-place real plans, threaded on the engine's thread count (target
//   <= 1.3);
// - each measure at 4096^2 against one pass over the images it reads, a
//   plain product sum split over the same threads (target <= 1.2).
// Run with OMP_WAIT_POLICY=passive (spinning OpenMP threads take the cores
// from the FFT library's). Prints the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <fftw3.h>

#include "BenchThreads.h"
#include "analysis/comparison/ComparisonMeasures.h"
#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/maxent/MaxEntDeconvolution.h"
#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"

namespace analysis_bench {

std::map<std::string, double> gMs;

double Elapsed(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                      / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = ms;
    return ms;
}

void Ratio(const char* what, const std::string& measured, const std::string& limit, double target)
{
    if (gMs.count(measured) && gMs.count(limit))
        std::printf("%s: %.2f (target <= %.1f)\n", what, gMs[measured] / gMs[limit], target);
}

// ---- maximum entropy

void BM_MaxEntTransformLimit(benchmark::State& state)
{
    const int n = int(state.range(0)), threads = UsableThreadCount();
    TBenchRealBuffers a(n, n);
    fftwf_plan f = BenchRealFFTPlan(n, n, -1, threads), b = BenchRealFFTPlan(n, n, +1, threads);
    // The plans' parallel loops on kept threads, as the engine runs them.
    const TBenchFFTWThreads onBenchThreads(threads);
    if (!a.Ok() || !f || !b) {
        state.SkipWithError("no plan or no memory for the limit");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            fftwf_execute_dft_r2c(f, a.real, a.half);
            fftwf_execute_dft_c2r(b, a.half, a.back);
        }
        benchmark::DoNotOptimize(a.back);
    }
    gMs["maxent limit"] = Elapsed(state, start);
    DestroyBenchFFTPlan(f);
    DestroyBenchFFTPlan(b);
}

void BM_MaxEntIteration(benchmark::State& state)
{
    const int n = int(state.range(0));
    SetFFTPlanningRigor(FFTRigor::Measure);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> u(0.5f, 1.5f);
    std::vector<float> data(std::size_t(n) * n);
    for (float& v : data)
        v = u(random);
    TMaxEntSettings settings;
    TMaxEntState s;
    QString error;
    if (!PrepareMaxEnt(s, data, GaussianBlurFunction(n, n, 4.0f), n, n, settings, error)) {
        state.SkipWithError("preparation failed");
        return;
    }
    MaxEntIteration(1, s); // the first iteration's extra transforms are not the steady cost
    int i = 2;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(MaxEntIteration(i++, s));
    gMs["maxent iteration"] = Elapsed(state, start);
    Ratio("maximum entropy, one iteration / six real transforms", "maxent iteration", "maxent limit", 1.3);
}

// ---- comparisons

struct TImages {
    std::unique_ptr<TImage> a, b, sigma;
};

TImages& Images(int n)
{
    static std::map<int, TImages> images;
    TImages& t = images[n];
    if (!t.a) {
        std::mt19937 random(2);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        t.a = std::make_unique<TImage>(n, n, kPixelFloat32);
        t.b = std::make_unique<TImage>(n, n, kPixelFloat32);
        t.sigma = std::make_unique<TImage>(n, n, kPixelFloat32);
        for (std::int64_t i = 0; i < std::int64_t(n) * n; ++i) {
            const float v = 100.0f + noise(random);
            t.a->GetData()[i] = v;
            t.b->GetData()[i] = 3.0f * v + noise(random);
            t.sigma->GetData()[i] = 0.5f + 0.001f * float(i % 100);
        }
        StoreExperimentalStatistics(*t.a);
    }
    return t;
}

// One pass over `arrays` images: the sum of their products, in blocks of
// 64 Ki values on the benchmark's kept threads.
double PassOver(const float* a, const float* b, const float* c, std::int64_t count, int threads)
{
    constexpr std::int64_t kBlock = 65536;
    const int blocks = int((count + kBlock - 1) / kBlock);
    std::vector<double> sums(std::size_t(blocks), 0.0);
    TBenchPool::Instance().Run(blocks, threads, [&](int k) {
        double sum = 0.0;
        const std::int64_t last = std::min(count, (k + 1) * kBlock);
        for (std::int64_t i = k * kBlock; i < last; ++i)
            sum += double(a[i]) * double(b[i]) * (c ? double(c[i]) : 1.0);
        sums[std::size_t(k)] = sum;
    });
    double total = 0.0;
    for (double v : sums)
        total += v;
    return total;
}

void BM_ComparisonPassLimit(benchmark::State& state)
{
    const int n = int(state.range(0)), arrays = int(state.range(1));
    TImages& t = Images(n);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(PassOver(t.a->GetData(), t.b->GetData(), arrays == 3 ? t.sigma->GetData() : nullptr,
                                          std::int64_t(n) * n, UsableThreadCount()));
    gMs["pass " + std::to_string(arrays)] = Elapsed(state, start);
}

void BM_Comparison(benchmark::State& state)
{
    const int n = int(state.range(0)), measure = int(state.range(1));
    TImages& t = Images(n);
    const TDoubleRect whole = WholeImageRegion();
    const char* names[] = {"XCF", "chi-square", "chi-square with sigma", "RMSD", "FMAD"};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        float v = 0.0f;
        switch (measure) {
        case 0: v = StatisticalCrossCorrelation(*t.a, *t.b, &whole, 0); break;
        case 1: v = ChiSquareInRect(*t.a, *t.b, nullptr, &whole, 0, 0); break;
        case 2: v = ChiSquareInRect(*t.a, *t.b, t.sigma.get(), &whole, 0, 0); break;
        case 3: v = RootMeanSquareDifference(*t.a, *t.b, whole, true); break;
        default: v = FractionalMeanAbsoluteDifference(*t.a, *t.b, whole, true); break;
        }
        benchmark::DoNotOptimize(v);
    }
    const std::string key = names[measure];
    gMs[key] = Elapsed(state, start);
    Ratio((key + " at " + std::to_string(n) + "^2 / one pass").c_str(), key, measure == 2 ? "pass 3" : "pass 2", 1.2);
}

} // namespace analysis_bench

BENCHMARK(analysis_bench::BM_MaxEntTransformLimit)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(analysis_bench::BM_MaxEntIteration)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(analysis_bench::BM_ComparisonPassLimit)
    ->Args({4096, 2})
    ->Args({4096, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(analysis_bench::BM_Comparison)
    ->ArgsProduct({{4096}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
