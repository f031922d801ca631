// Image filters: Butterworth band pass, free rotation, cross-correlation and
// one-image-per-worker parallel filtering of an image list.
#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <memory>
#include <random>
#include <vector>

#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"

namespace {

// The comma operator calls the setter while statics are initialised and then stores true. The
// constant exists for that call, which sets the rigor before any benchmark here makes a plan.
const bool kFilterBenchMeasuredPlans = (SetFFTPlanningRigor(FFTRigor::Measure), true);

// Writes through a float pointer, so the image must be kPixelFloat32. A fixed seed gives the same
// pixels in every run.
void FillRandom(TImage& image, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    float* p = image.GetData();
    for (std::int64_t i = 0; i < image.PixelCount(); ++i)
        p[i] = d(gen);
    // The pixels were changed through the raw pointer, so values cached from the old ones must be
    // dropped.
    image.GetArray()->ResetCaches();
}

void BM_ButterworthBandPass(benchmark::State& state)
{
    const int n = int(state.range(0));
    TImage image(n, n, nullptr, 90.0f, kPixelFloat32);
    FillRandom(image, 1);
    image.ButterworthFilter(float(n) * 0.3f, 6); // plans made outside the timing
    // No fresh copy is made, so each pass filters the same image object again.
    for (auto _ : state) {
        image.ButterworthFilter(float(n) * 0.3f, 6);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n) * n);
}
BENCHMARK(BM_ButterworthBandPass)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_BilinearRotation(benchmark::State& state)
{
    const int n = int(state.range(0));
    TImage source(n, n, nullptr, 90.0f, kPixelFloat32);
    FillRandom(source, 2);
    for (auto _ : state) {
        // The rotation changes its image, so each pass needs a new copy of the source, made with
        // the clock stopped. The copy is freed at the end of the pass, with the clock running.
        state.PauseTiming();
        TImage image(source);
        state.ResumeTiming();
        image.Rotate(30.0f);
        benchmark::DoNotOptimize(image.GetData());
    }
    // Items are pixels: 2048 x 2048 gives 4 194 304 a pass.
    state.SetItemsProcessed(state.iterations() * std::int64_t(n) * n);
}
BENCHMARK(BM_BilinearRotation)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_CrossCorrelation(benchmark::State& state)
{
    const int n = int(state.range(0));
    TImage a(n, n, nullptr, 90.0f, kPixelFloat32), b(n, n, nullptr, 90.0f, kPixelFloat32);
    FillRandom(a, 3);
    FillRandom(b, 4);
    // An untimed call first, so that one-off work such as planning stays out of the loop. The
    // caller owns the returned image, hence the delete.
    delete a.CrossCorrelate(b);
    for (auto _ : state) {
        std::unique_ptr<TImage> c(a.CrossCorrelate(b));
        benchmark::DoNotOptimize(c.get());
    }
}
BENCHMARK(BM_CrossCorrelation)->Arg(1024)->Unit(benchmark::kMillisecond);

// 64 images of 512 x 512 band-pass filtered with shared plans, one image per
// work item: serial (arg 0) against the parallel map (arg 1).
void BM_ImageListFilter(benchmark::State& state)
{
    const bool parallel = state.range(0) != 0;
    const int n = 512, count = 64;
    std::vector<std::unique_ptr<TImage>> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(std::make_unique<TImage>(n, n, nullptr, 90.0f, kPixelFloat32));
        FillRandom(*images.back(), 10 + i);
    }
    QList<TImage*> list;
    // The list only borrows the pointers; images owns the objects and must outlive the map.
    for (auto& i : images)
        list.append(i.get());
    // One forward (-1) and one backward (+1) plan serve all images. FFTW lets threads execute a
    // shared plan, but making and destroying plans is not thread-safe by default, so both are done
    // outside the map.
    fftwf_plan fwd = CreateFFTPlan(n, n, -1), bwd = CreateFFTPlan(n, n, +1);
    auto work = [&](TImage* image) { image->GaussianLowPassFilterWithPlans(fwd, bwd, 20.0f); };
    // blockingMap() runs on this global pool, and the limit stays in force after the benchmark.
    QThreadPool::globalInstance()->setMaxThreadCount(UsableThreadCount());
    for (auto _ : state) {
        if (parallel)
            QtConcurrent::blockingMap(list, work);
        else
            for (TImage* image : list)
                work(image);
    }
    // blockingMap() returns only when every image is done, so no worker still uses the plans.
    DestroyFFTPlan(fwd);
    DestroyFFTPlan(bwd);
    // Items here are whole images, 64 a pass, not pixels.
    state.SetItemsProcessed(state.iterations() * count);
}
// Wall time is needed because the CPU time of the calling thread leaves out the work of the pool
// threads and would flatter the parallel case.
BENCHMARK(BM_ImageListFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
