// Propagation of an exit wave at its peaks: 10^4 peaks of a 512^2 wave
// sampled through 64 focus values, on all usable cores (target <= 0.5 s),
// beside the limit of the transforms it needs: one forward and one inverse
// 512^2 complex transform per focus value, FFTW's own measured plans run on
// the benchmark's threads, one focus value per thread at a time.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QPointF>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "core/platform/ProcessorCount.h"
#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "reconstruction/propagation/PropagationAnalysis.h"

namespace {

// Times the propagation of a random phase wave at scattered positions, then the bare transforms,
// and prints the ratio of the two. Each benchmark leaves its mean milliseconds per iteration in a
// shared map, under "run" and "limit". The second one reads both, so the propagation has to be
// registered, and thus run, first.
constexpr int kPropagationSize = 512, kPropagationPeaks = 10000, kPropagationFocusValues = 64;
std::map<std::string, double> gPropagationMs;

std::unique_ptr<TImage> PropagationWave()
{
    auto wave = std::make_unique<TImage>(kPropagationSize, kPropagationSize, kPixelComplex32);
    wave->SetCalibrationUnit(kUnitAngstrom);
    wave->SetScale(0.1f, 0.1f);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> d(-0.4f, 0.4f);
    for (int y = 0; y < kPropagationSize; ++y)
        for (int x = 0; x < kPropagationSize; ++x) {
            // Each pixel is a pair of floats, real then imaginary. Cosine and sine of one phase
            // give a wave of modulus 1 that varies in phase alone, within 0.4 radian either way.
            float* p = wave->GetArray()->At(x, y);
            const float phase = d(gen);
            p[0] = std::cos(phase);
            p[1] = std::sin(phase);
        }
    wave->SyncWithArray();
    return wave;
}

void BM_PropagateAtPeaks(benchmark::State& state)
{
    // Set before the first Propagate, so that the plans made there are measured ones like those of
    // the limit.
    SetFFTPlanningRigor(FFTRigor::Measure);
    const auto wave = PropagationWave();
    std::vector<QPointF> peaks;
    std::mt19937 gen(5);
    // Positions are fractional and stay 2 pixels inside the wave: from 2 to 509, where the last
    // pixel is 511.
    std::uniform_real_distribution<double> at(2.0, kPropagationSize - 3.0);
    for (int i = 0; i < kPropagationPeaks; ++i)
        peaks.emplace_back(at(gen), at(gen));
    const TFocusSeries series{kPropagationFocusValues, -320.0f, 10.0f};
    const TWaveOptics optics{300.0f, 0.1f, 0.1f};
    TPropagationAnalysis analysis;
    QString message;
    if (!analysis.Propagate(*wave, peaks, series, optics, &message)) { // plans made outside the timing
        state.SkipWithError(message.toStdString().c_str());
        return;
    }
    // Timed by hand as well, because the ratio printed later needs the mean as a number in the
    // program.
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!analysis.Propagate(*wave, peaks, series, optics, &message))
            state.SkipWithError(message.toStdString().c_str());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(analysis.PeakWaveTable().Data());
    }
    // The maximum with 1 keeps the divisor from being zero. The library may call this function
    // several times with growing iteration counts; each call overwrites the entry, so the last one
    // stands.
    gPropagationMs["run"] = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["threads"] = UsableThreadCount();
}
BENCHMARK(BM_PropagateAtPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PropagateAtPeaksFFTLimit(benchmark::State& state)
{
    const int n = kPropagationSize, threads = UsableThreadCount();
    const std::size_t floats = 2 * std::size_t(n) * n;
    std::vector<float*> buffers(static_cast<std::size_t>(kPropagationFocusValues));
    for (float*& b : buffers) {
        // One buffer of 2 x 512 x 512 floats (2 MiB) per focus value, 128 MiB in all. fftwf_malloc
        // gives the alignment that FFTW asks for when a plan is executed on arrays other than
        // those it was planned with.
        b = static_cast<float*>(fftwf_malloc(floats * sizeof(float)));
        for (std::size_t i = 0; i < floats; ++i)
            b[i] = float(i % 13) * 0.01f;
    }
    // Planning in FFTW is not thread-safe, so both plans are made here, before the pool starts.
    fftwf_plan forward = BenchFFTPlan(n, n, FFTW_FORWARD, 1);
    fftwf_plan inverse = BenchFFTPlan(n, n, FFTW_BACKWARD, 1);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Executing a plan is thread-safe: all work items share the two plans, and each transforms
        // its own buffer in place.
        TBenchPool::Instance().Run(kPropagationFocusValues, threads, [&](int i) {
            auto* c = reinterpret_cast<fftwf_complex*>(buffers[std::size_t(i)]);
            fftwf_execute_dft(forward, c, c);
            fftwf_execute_dft(inverse, c, c);
        });
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(buffers.data());
    }
    gPropagationMs["limit"] = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(inverse);
    for (float* b : buffers)
        fftwf_free(b);
    // Tested with count, since indexing would insert a zero for a run that was filtered out or
    // failed in its set-up.
    if (gPropagationMs.count("run"))
        std::printf("Propagation of %d peaks through %d focus values, %d threads: %.1f ms (target <= 500), "
                    "run / FFT limit = %.2f (limit %.1f ms)\n",
                    kPropagationPeaks, kPropagationFocusValues, threads, gPropagationMs["run"],
                    gPropagationMs["run"] / gPropagationMs["limit"], gPropagationMs["limit"]);
}
BENCHMARK(BM_PropagateAtPeaksFFTLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
