// Pixel-array transforms and element-wise products against the bare FFT
// library and a plain loop on the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fftw3.h>
#include <random>

#include "image/FFTPlans.h"
#include "image/TArray.h"

namespace {

// Measured plans, as the application uses them.
const bool kMeasuredPlans = (SetFFTPlanningRigor(FFTRigor::Measure), true);

// The fixed seed makes the sequence repeatable: with seed 1 and the same n, the array and the bare
// FFTW round trips start from identical values in [-1, 1).
void FillRandom(float* p, std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = d(gen);
}

// Unit-modulus factors keep repeated products from drifting to denormals.
void FillPhases(float* p, std::size_t pixels, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-3.14159f, 3.14159f);
    for (std::size_t i = 0; i < pixels; ++i) {
        const float t = d(gen);
        p[2 * i] = std::cos(t);
        p[2 * i + 1] = std::sin(t);
    }
}

void BM_ArrayFFTRoundTrip(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool normalize = state.range(1) != 0;
    TArray a(n, n, TArray::kComplex);
    a.FFT(); // plans are made here, outside the timing
    a.IFFT(true, normalize);
    // Filled only after the warm-up pair, because those transforms work in place and would replace
    // the data. FloatCount() counts floats, as FillRandom expects, while FillPhases takes pixels
    // and writes two floats for each.
    FillRandom(a.Data(), std::size_t(a.FloatCount()), 1);
    for (auto _ : state) {
        a.FFT();
        a.IFFT(true, normalize);
        benchmark::DoNotOptimize(a.Data());
    }
}

void BM_BareFFTWRoundTrip(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool normalize = state.range(1) != 0;
    // Two floats per complex pixel, widened before multiplying: n = 2048 gives 8,388,608 floats.
    const std::size_t floats = 2 * std::size_t(n) * n;
    auto* data = static_cast<float*>(fftwf_malloc(floats * sizeof(float)));
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    fftwf_plan forward, backward;
    {
        // FFTW's planner shares global state, so making plans needs the program's planner lock.
        // Executing a finished plan does not, and the timed loop runs without it.
        std::lock_guard lock(FFTPlannerMutex());
        forward = fftwf_plan_dft_2d(n, n, c, c, FFTW_FORWARD, FFTW_MEASURE);
        backward = fftwf_plan_dft_2d(n, n, c, c, FFTW_BACKWARD, FFTW_MEASURE);
    }
    // Must follow the planning: FFTW_MEASURE runs trial transforms in the buffer and overwrites
    // what it holds.
    FillRandom(data, floats, 1);
    // FFTW leaves its transforms unscaled, so a forward and backward pair multiplies every value
    // by n * n. For n = 512 the factor that undoes this is 1/262144.
    const float scale = float(1.0 / (double(n) * n));
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(backward);
        if (normalize)
            for (std::size_t i = 0; i < floats; ++i)
                data[i] *= scale;
        benchmark::DoNotOptimize(data);
    }
    // Destroying plans also touches the planner's shared state, hence the lock, which is held to
    // the end of the function.
    std::lock_guard lock(FFTPlannerMutex());
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(data);
}

void BM_ArrayComplexMultiplyInPlace(benchmark::State& state)
{
    const int n = int(state.range(0));
    TArray a(n, n, TArray::kComplex), b(n, n, TArray::kComplex);
    FillPhases(a.Data(), std::size_t(a.Count()), 1);
    FillPhases(b.Data(), std::size_t(b.Count()), 2);
    for (auto _ : state) {
        a *= b;
        benchmark::DoNotOptimize(a.Data());
    }
    // Each pixel has 8 bytes and moves three times: a read, b read, a written. At n = 2048 that is
    // 4,194,304 * 24 = 100,663,296 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * a.Count() * 8 * 3);
}

void BM_PlainLoopComplexMultiplyInPlace(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::size_t pixels = std::size_t(n) * n;
    std::vector<float> a(2 * pixels), b(2 * pixels);
    FillPhases(a.data(), pixels, 1);
    FillPhases(b.data(), pixels, 2);
    for (auto _ : state) {
        float* pa = a.data();
        const float* pb = b.data();
        for (std::size_t i = 0; i < pixels; ++i) {
            // Both parts are loaded before either store, since the second product still needs the
            // old real part. (1+2i)(3+4i) gives 3-8 = -5 and 4+6 = 10; rereading pa[2 * i] after
            // its store would give -14 for the imaginary part.
            const float ar = pa[2 * i], ai = pa[2 * i + 1], br = pb[2 * i], bi = pb[2 * i + 1];
            pa[2 * i] = ar * br - ai * bi;
            pa[2 * i + 1] = ar * bi + ai * br;
        }
        benchmark::DoNotOptimize(pa);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels) * 8 * 3);
}

void BM_ArrayComplexMultiplyNew(benchmark::State& state)
{
    const int n = int(state.range(0));
    TArray a(n, n, TArray::kComplex), b(n, n, TArray::kComplex);
    FillPhases(a.Data(), std::size_t(a.Count()), 1);
    FillPhases(b.Data(), std::size_t(b.Count()), 2);
    for (auto _ : state) {
        // The result is created and destroyed within each iteration, so that cost is part of the
        // time, unlike in the in-place variant.
        TArray c = a * b;
        benchmark::DoNotOptimize(c.Data());
    }
}

} // namespace

BENCHMARK(BM_ArrayFFTRoundTrip)->ArgsProduct({{512, 1024, 2048}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFFTWRoundTrip)->ArgsProduct({{512, 1024, 2048}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayComplexMultiplyInPlace)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopComplexMultiplyInPlace)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayComplexMultiplyNew)->Arg(2048)->Unit(benchmark::kMillisecond);
