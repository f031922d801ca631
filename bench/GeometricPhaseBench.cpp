// Geometric phase analysis of a 4096 x 4096 lattice image on all cores: the
// transform of the image, the phase images of two reflections, the
// displacements and the strain (symmetric strain and principal strains),
// against its limit: the transforms it performs (one forward and two inverse
// 4096^2 complex transforms) with the FFT library's own threaded plans run on
// kept threads through its thread callback (bench/BenchThreads.h).
// Prints analysis / limit (target <= 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchCores.h"
#include "BenchThreads.h"
#include "analysis/gpa/GeometricPhaseDisplacement.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/gpa/GeometricPhaseState.h"
#include "analysis/gpa/GeometricPhaseStrain.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"

namespace {

constexpr int kGpaSize = 4096;
double gGpaLimitMs = 0.0, gGpaAnalysisMs = 0.0;

void ReportGpa()
{
    if (gGpaLimitMs > 0.0 && gGpaAnalysisMs > 0.0)
        std::printf("geometric phase analysis %dx%d, %d threads: analysis / limit = %.2f (target <= 1.5)\n", kGpaSize,
                    kGpaSize, BenchCores(), gGpaAnalysisMs / gGpaLimitMs);
}

double GpaMs(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                      / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = ms;
    return ms;
}

void BM_GeometricPhaseFFTLimit(benchmark::State& state)
{
    const int n = kGpaSize, threads = BenchCores();
    const std::size_t count = std::size_t(n) * n;
    fftwf_complex* a = fftwf_alloc_complex(count);
    fftwf_complex* b = fftwf_alloc_complex(count);
    fftwf_plan forward = BenchFFTPlan(n, n, -1, threads);
    fftwf_plan inverse = BenchFFTPlan(n, n, +1, threads);
    if (!a || !b || !forward || !inverse) {
        state.SkipWithError("no plan or no memory for the limit");
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        a[i][0] = float(i % 7);
        a[i][1] = 0.0f;
        b[i][0] = float(i % 5);
        b[i][1] = 0.0f;
    }
    {
        // FFTW's threaded plans on kept threads, as the engine runs them.
        const TBenchFFTWThreads onBenchThreads(threads);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            fftwf_execute_dft(forward, a, a);
            fftwf_execute_dft(inverse, a, a);
            fftwf_execute_dft(inverse, b, b);
            benchmark::DoNotOptimize(a);
        }
        gGpaLimitMs = GpaMs(state, start);
    }
    ReportGpa();
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(inverse);
    fftwf_free(a);
    fftwf_free(b);
}

void BM_GeometricPhaseAnalysis(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int n = kGpaSize;
    // A square lattice of 16 pixels, expanded by 1 % in its right half.
    std::vector<float> pixels(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double X = x < n / 2 ? x : n / 2 + (x - n / 2) / 1.01;
            pixels[std::size_t(y) * n + x] = float(std::cos(2 * M_PI * X / 16) + std::cos(2 * M_PI * y / 16));
        }
    const TImage image(n, n, kPixelFloat32, pixels.data());
    TGeometricPhaseOptions phase;
    phase.maskRadius = 64;
    auto run = [&] {
        TGeometricPhaseState s;
        QString message;
        if (!MakeGeometricPhaseState(image, &s, &message))
            return false;
        s.g1Center = {n / 2 + n / 16.0, n / 2.0};
        s.g2Center = {n / 2.0, n / 2 + n / 16.0};
        TPhaseImageResults r1, r2;
        QString log;
        if (!CalculatePhaseImage(s, 0, phase, &r1, &log, &message) || !CalculatePhaseImage(s, 1, phase, &r2, &log, &message))
            return false;
        std::unique_ptr<TImage> ux, uy;
        std::vector<std::unique_ptr<TImage>> strain;
        return CalculateDisplacements(s, *r1.phase, *r2.phase, TGeometricPhaseDisplacementOptions{}, &ux, &uy, &message)
               && CalculateStrain(s, *r1.phase, *r2.phase, TGeometricPhaseStrainOptions{}, &strain, &message);
    };
    if (!run()) { // plans made, buffers touched
        state.SkipWithError("the analysis failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(run());
    gGpaAnalysisMs = GpaMs(state, start);
    ReportGpa();
}

} // namespace

BENCHMARK(BM_GeometricPhaseFFTLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_GeometricPhaseAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
