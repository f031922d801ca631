// Image transforms against the pixel array's own transform on the same data:
// the image adds only bookkeeping (counters, flags, calibration) around it.
#include <benchmark/benchmark.h>

#include <random>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "image/TImage.h"

namespace {

const bool kImageBenchMeasuredPlans = (SetFFTPlanningRigor(FFTRigor::Measure), true);

void FillRandomReal(float* p, std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = d(gen);
}

// Forward transform of a real image and back to a real image.
void BM_ImageFFTOfRealImage(benchmark::State& state)
{
    const int n = int(state.range(0));
    TImage image(n, n, nullptr, 90.0f, kPixelFloat32);
    image.FFT(); // plans are made here, outside the timing
    image.IFFT(false);
    FillRandomReal(image.GetData(), std::size_t(n) * n, 1);
    for (auto _ : state) {
        image.FFT();
        image.IFFT(false);
        benchmark::DoNotOptimize(image.GetData());
    }
}

void BM_ArrayFFTOfRealArray(benchmark::State& state)
{
    const int n = int(state.range(0));
    TArray a(n, n, TArray::kReal);
    a.FFT();
    a.IFFT(false, true);
    FillRandomReal(a.Data(), std::size_t(n) * n, 1);
    for (auto _ : state) {
        a.FFT();
        a.IFFT(false, true);
        benchmark::DoNotOptimize(a.Data());
    }
}

} // namespace

BENCHMARK(BM_ImageFFTOfRealImage)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFFTOfRealArray)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
