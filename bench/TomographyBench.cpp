// Tomography and 3D views: the hierarchical back-projection of a 512 x 512
// slice from 180 projections against the direct sum (with its difference as
// a counter), marching cubes of a 256^3 distance field on one thread and on
// all, and back-propagation of a 512 x 512 exit wave into 128 planes against
// the FFT limit of its transforms (one forward and 128 inverse transforms
// with FFTW's own plans, the sections over the cores as the engine's).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

#include "BenchCores.h"
#include "BenchThreads.h"
#include "core/platform/WorkerPool.h"
#include "core/platform/ProcessorCount.h"
#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "tomography/BackPropagation.h"
#include "tomography/HierarchicalBackProjection.h"
#include "tomography/IsoSurface.h"
#include "tomography/Sinogram.h"

namespace {

const bool kTomographyBenchMeasuredPlans = (SetFFTPlanningRigor(FFTRigor::Measure), true);

// 180 projections of 725 bins of Gaussian blobs.
std::unique_ptr<TSinogram> TomographyBlobSinogram()
{
    const int P = 180, L = 725;
    auto s = NewSinogram(P, L, 1.0f);
    const double blobs[4][4] = {{0, 0, 30, 1.0}, {120, -80, 16, 0.7}, {-180, 140, 20, -0.5}, {60, 200, 8, 0.4}};
    for (int k = 0; k < P; ++k) {
        const double theta = k * M_PI / P + M_PI / 2;
        for (int n = 0; n < L; ++n) {
            const double t = n - (L - 1) / 2.0;
            double sum = 0;
            for (const auto& b : blobs) {
                const double d = t - (b[0] * std::cos(theta) + b[1] * std::sin(theta));
                sum += b[3] * std::sqrt(2 * M_PI) * b[2] * std::exp(-d * d / (2 * b[2] * b[2]));
            }
            s->Row(k)[n] = float(sum);
        }
    }
    return s;
}

double TomographyRelativeDifference(const TImage& a, const TImage& b)
{
    double worst = 0, scale = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            worst = std::max(worst, double(std::fabs(a.GetPixelValue(x, y) - b.GetPixelValue(x, y))));
            scale = std::max(scale, double(std::fabs(b.GetPixelValue(x, y))));
        }
    return worst / scale;
}

// Args: stop size, decimation size; stop 512 is the direct sum.
void BM_BackProjection512From180(benchmark::State& state)
{
    const auto s = TomographyBlobSinogram();
    const int stop = int(state.range(0)), decimation = int(state.range(1));
    QString message;
    static std::unique_ptr<TImage> direct(BackProjectSinogram(*s, 512, 512, 0, &message));
    std::unique_ptr<TImage> image;
    for (auto _ : state) {
        image.reset(BackProjectSinogram(*s, 512, stop, decimation, &message));
        benchmark::DoNotOptimize(image.get());
    }
    if (image && direct)
        state.counters["relDiff"] = TomographyRelativeDifference(*image, *direct);
}
BENCHMARK(BM_BackProjection512From180)
    ->Args({512, 0})
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({16, 64})
    ->Args({8, 64})
    ->Args({16, 128})
    ->Args({8, 128})
    ->Args({128, 256})
    ->Args({16, 256})
    ->Args({64, 128})
    ->Args({32, 128})
    ->Args({64, 256})
    ->Args({32, 256})
    ->Args({16, 512})
    ->Args({8, 512})
    ->Args({32, 512})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Distance field of a sphere of radius 0.35 n in an n^3 volume, cells of one
// voxel (302 540 triangles at 256). Args: n, threads (0: every core the
// process may use; 1: the extraction inside a one-thread run, which keeps
// its own parallel loops on that thread).
void BM_MarchingCubesSphere(benchmark::State& state)
{
    const int n = int(state.range(0)), threads = int(state.range(1));
    TImage3D volume(n, n, n, TArray3D::kReal);
    const double c = (n - 1) / 2.0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                *volume.GetData()->At(x, y, z) = float(std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)));
    TIsoSurfaceParameters p;
    p.isoValue = float(0.35 * n);
    p.samplingStep = 1;
    std::size_t triangles = 0;
    for (auto _ : state) {
        TIsoTriangleList list;
        QString message;
        bool extracted = false;
        const std::function<void(int)> extract = [&](int) { extracted = ExtractIsoSurface(volume, p, list, &message); };
        if (threads == 1)
            RunBlocksOnWorkers(1, 1, true, extract, nullptr);
        else
            extract(0);
        if (!extracted)
            state.SkipWithError(message.toStdString().c_str());
        triangles = list.triangles.size();
        benchmark::DoNotOptimize(list.triangles.data());
    }
    state.counters["triangles"] = double(triangles);
    state.counters["threads"] = threads == 1 ? 1 : BenchCores();
}
BENCHMARK(BM_MarchingCubesSphere)->Args({256, 1})->Args({256, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<TImage> TomographyRandomWave(int n)
{
    auto wave = std::make_unique<TImage>(n, n, kPixelComplex32);
    wave->SetCalibrationUnit(kUnitAngstrom);
    wave->SetScale(0.1f, 0.1f);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-0.3f, 0.3f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::complex<float> v = std::polar(1.0f, d(gen));
            float* p = wave->GetArray()->At(x, y);
            p[0] = v.real();
            p[1] = v.imag();
        }
    wave->SyncWithArray();
    return wave;
}

// A 512^2 wave through 128 planes (0 ... 127 A).
void BM_BackPropagation512Into128(benchmark::State& state)
{
    const auto wave = TomographyRandomWave(512);
    QString message;
    auto b = TBackPropagation::OnWave(*wave, &message);
    if (!b) {
        state.SkipWithError(message.toStdString().c_str());
        return;
    }
    b->startPlane = 0;
    b->endPlane = 127;
    b->focusIncrement = 1;
    b->samplingX = b->samplingY = 0.1f;
    b->PropagatePhase(&message); // plans made outside the timing
    for (auto _ : state) {
        if (!b->PropagatePhase(&message))
            state.SkipWithError(message.toStdString().c_str());
        benchmark::DoNotOptimize(b->Volume());
    }
    state.counters["sections"] = b->Volume() ? b->Volume()->Nz() : 0;
}
BENCHMARK(BM_BackPropagation512Into128)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit: one forward and 128 inverse 512^2 complex transforms, each
// inverse in place on its own section of a 128-section volume, the sections
// over the cores on the benchmark's kept threads as the engine runs its
// sections over its bands.
void BM_BackPropagationFFTLimit(benchmark::State& state)
{
    const int n = 512, sections = 128, threads = UsableThreadCount();
    const std::size_t floats = 2 * std::size_t(n) * n;
    auto* data = static_cast<float*>(fftwf_malloc(floats * (sections + 1) * sizeof(float)));
    const fftwf_plan forward = BenchFFTPlan(n, n, FFTW_FORWARD, 1);
    const fftwf_plan backward = BenchFFTPlan(n, n, FFTW_BACKWARD, 1);
    for (std::size_t i = 0; i < floats * (sections + 1); ++i)
        data[i] = float(i % 17) * 0.01f;
    auto section = [&](int k) { return reinterpret_cast<fftwf_complex*>(data + floats * std::size_t(k)); };
    for (auto _ : state) {
        fftwf_execute_dft(forward, section(sections), section(sections));
        TBenchPool::Instance().Run(sections, threads, [&](int k) { fftwf_execute_dft(backward, section(k), section(k)); });
        benchmark::DoNotOptimize(data);
    }
    state.counters["threads"] = threads;
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(backward);
    fftwf_free(data);
}
BENCHMARK(BM_BackPropagationFFTLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the limit and the engine alike: one pass writing every
// value of the 128-section volume (512^2 complex each), the sections over
// the cores as the limit runs its transforms. Its time over the limit's
// is the share of the limit that the volume's write alone takes.
void BM_BackPropagationVolumeWrite(benchmark::State& state)
{
    const int n = 512, sections = 128, threads = UsableThreadCount();
    const std::size_t floats = 2 * std::size_t(n) * n;
    auto* data = static_cast<float*>(fftwf_malloc(floats * sections * sizeof(float)));
    for (std::size_t i = 0; i < floats * sections; ++i)
        data[i] = 0.0f;
    float value = 0.0f;
    for (auto _ : state) {
        value += 1.0f;
        TBenchPool::Instance().Run(sections, threads, [&](int k) {
            float* s = data + floats * std::size_t(k);
            std::fill(s, s + floats, value);
        });
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(floats * sections * sizeof(float)));
    fftwf_free(data);
}
BENCHMARK(BM_BackPropagationVolumeWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
