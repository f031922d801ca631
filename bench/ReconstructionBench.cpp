// Focal-series reconstructions against the FFT limit of the transforms they
// perform, measured in the same run on the same number of threads (the
// engine's count: every core of the affinity mask, or QUOREL_THREADS; run
// once as is and once with QUOREL_THREADS=1):
//  - Gerchberg-Saxton, one linear cycle of 10 iterations over a series of 10
//    images of 512 x 512: every iteration back-propagates the 10 image waves
//    (10 forward transforms) and all but the last compare 10 image waves
//    made from the spectrum (10 inverse transforms): 10 x 10 + 9 x 10 = 190
//    transforms. (The run makes the forward transform of an accepted wave
//    when the comparison forms it, and none for a refused one: at most the
//    same 190.) The limit runs them as the FFT library's own measured
//    single-thread plans, in place, one image per work item on the
//    benchmarks' kept threads (BenchThreads.h), and nothing else.
//  - Transport of intensity on 3 images of 1024 x 1024: one forward and one
//    inverse transform of a real image (real to half spectrum and back); the
//    Shiske filter on 3 images of 1024 x 1024: three real forward transforms
//    and one real inverse. The limit runs them as the library's measured
//    out-of-place real plans, threaded on all the threads, their loops on
//    kept threads.
// Prints run / limit (target <= 1.3).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "core/platform/ProcessorCount.h"
#include "fileformats/open/TIERecord.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/ShiskeFilter.h"
#include "reconstruction/focalseries/TransportOfIntensity.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace {

constexpr int kGSImages = 10, kGSSize = 512, kGSIterations = 10;
constexpr int kLinearSize = 1024;
std::map<std::string, double> gMs;

// Says nothing, never stops; continues after chi-square rises, stops at the
// end of the cycle.
class TBenchSink : public TReconstructionSink {
public:
    void Log(const QString&) override {}
    void ShowLog() override {}
    void Alert(const QString&) override {}
    bool StopRequested() override { return false; }
    void ClearStop() override {}
    void RequestStop() override {}
    bool AskContinueOrStop(const QString& q, bool) override { return !q.contains(QStringLiteral("Threshold")); }
    bool AskOkCancel(const QString&, bool withoutDisplay) override { return withoutDisplay; }
};

// Intensities about 1 with structure that changes with focus.
float Intensity(int x, int y, int k, int n)
{
    const double t = 2 * M_PI / n;
    return float(1.0 + 0.1 * std::cos(t * 24 * x + 0.3 * k) * std::cos(t * 16 * y) +
                 0.05 * std::sin(t * 40 * (x + y) - 0.2 * k));
}

void FillRecordOptics(TIERecord& r, int n, int count, float step)
{
    r.imageWidth = r.imageHeight = n;
    r.sampling = 0.2f;
    r.microscope.SetVoltage(300);
    r.microscope.cs3 = 0.01f;
    r.microscope.focus = -200;
    r.microscope.focusIncrement = step;
    r.AllocateImageArrays(count);
    r.imagesAreSimulated = true;
    r.alignImages = false;
    r.searchForOptimumFocii = false;
    r.fadeToMean = false;
    r.seriesReady = true;
}

// Raw float files s_001.raw ... in the folder, and their record.
TIERecord GSSeries(const QString& folder)
{
    for (int k = 0; k < kGSImages; ++k) {
        std::vector<float> values(std::size_t(kGSSize) * kGSSize);
        for (int y = 0; y < kGSSize; ++y)
            for (int x = 0; x < kGSSize; ++x)
                values[std::size_t(y) * kGSSize + x] = Intensity(x, y, k, kGSSize);
        QFile f(folder + QStringLiteral("/s_%1.raw").arg(k + 1, 3, 10, QLatin1Char('0')));
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(values.data()), qint64(values.size() * sizeof(float)));
    }
    TIERecord r;
    r.folderPath = folder;
    r.baseName = QStringLiteral("s_");
    r.fileExtension = QStringLiteral(".raw");
    r.numberDigits = 2;
    r.firstNumber = 1;
    r.increment = 1;
    r.imageCount = kGSImages;
    r.seriesPath = folder + QStringLiteral("/s_001.raw");
    r.fileFormat = 0;
    r.dataType = kPixelFloat32;
    FillRecordOptics(r, kGSSize, kGSImages, -20);
    r.iterationsPerCycle = kGSIterations;
    r.numCycles = 1;
    r.changeInFitLimit = 0; // every iteration of the cycle runs
    return r;
}

// Three images of n x n held in a stack (read without files).
TIERecord StackSeries(int n)
{
    TIERecord r;
    r.imageStack = std::make_unique<TImageStack>();
    for (int k = 0; k < 3; ++k) {
        auto* image = new TStackImage(r.imageStack.get(), n, n, kPixelFloat32);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                image->GetData()[std::size_t(y) * n + x] = Intensity(x, y, k, n);
        r.imageStack->Add(image);
    }
    r.seriesInOneFile = true;
    r.firstNumber = 0;
    r.increment = 1;
    r.lastNumber = 2;
    r.imageCount = 3;
    FillRecordOptics(r, n, 3, -100);
    return r;
}

void Report(const char* what, const std::string& run, const std::string& limit)
{
    if (gMs.count(run) && gMs.count(limit))
        std::printf("%s, %d threads: run / limit = %.2f (%.2f ms / %.2f ms, target <= 1.3)\n", what,
                    UsableThreadCount(), gMs[run] / gMs[limit], gMs[run], gMs[limit]);
}

std::vector<fftwf_complex*> Buffers(int count, int n)
{
    std::vector<fftwf_complex*> out;
    for (int i = 0; i < count; ++i) {
        fftwf_complex* b = fftwf_alloc_complex(std::size_t(n) * n);
        for (std::size_t j = 0; j < std::size_t(n) * n; ++j) {
            b[j][0] = 1.0f / float(n);
            b[j][1] = 0.0f;
        }
        out.push_back(b);
    }
    return out;
}

void FreeBuffers(std::vector<fftwf_complex*>& buffers)
{
    for (fftwf_complex* b : buffers)
        fftwf_free(b);
    buffers.clear();
}

double Ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_GSCycleFFTLimit(benchmark::State& state)
{
    const int threads = UsableThreadCount();
    fftwf_plan forward = BenchFFTPlan(kGSSize, kGSSize, -1, 1);
    fftwf_plan inverse = BenchFFTPlan(kGSSize, kGSSize, +1, 1);
    if (!forward || !inverse) {
        state.SkipWithError("no plan for the limit");
        return;
    }
    std::vector<fftwf_complex*> waves = Buffers(kGSImages, kGSSize);
    TBenchPool& pool = TBenchPool::Instance();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int it = 0; it < kGSIterations; ++it) {
            pool.Run(kGSImages, threads, [&](int k) {
                fftwf_execute_dft(forward, waves[std::size_t(k)], waves[std::size_t(k)]);
            });
            if (it + 1 == kGSIterations)
                break;
            pool.Run(kGSImages, threads, [&](int k) {
                fftwf_execute_dft(inverse, waves[std::size_t(k)], waves[std::size_t(k)]);
            });
        }
        const double ms = Ms(start);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    gMs["gs_limit"] = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["transforms"] = kGSImages * (2 * kGSIterations - 1);
    FreeBuffers(waves);
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(inverse);
}

void BM_GSCycle(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    QTemporaryDir dir;
    const TIERecord series = GSSeries(dir.path());
    auto cycle = [&](bool timed) {
        TIERecord record = series;
        TBenchSink sink;
        TGSResult result;
        TGerchbergSaxtonRun run(record, sink, result);
        if (!run.Prepare() || !run.SetUpIterations())
            return -1.0;
        const auto start = std::chrono::steady_clock::now();
        run.RunCycles();
        return timed ? Ms(start) : 0.0;
    };
    // Plans made before the timing, as the limit's are.
    if (cycle(false) < 0) {
        state.SkipWithError("the run could not be set up");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double ms = cycle(true);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    gMs["gs_run"] = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    Report("Gerchberg-Saxton cycle, 10 images 512x512", "gs_run", "gs_limit");
}

// forwards real-to-complex transforms of 1024 x 1024 images (each its own
// image and half spectrum) + 1 complex-to-real inverse, on all threads.
void LinearLimit(benchmark::State& state, int forwards, const char* key)
{
    const int threads = UsableThreadCount();
    fftwf_plan forward = BenchRealFFTPlan(kLinearSize, kLinearSize, -1, threads);
    fftwf_plan inverse = BenchRealFFTPlan(kLinearSize, kLinearSize, +1, threads);
    std::vector<std::unique_ptr<TBenchRealBuffers>> images;
    for (int k = 0; k < forwards; ++k)
        images.push_back(std::make_unique<TBenchRealBuffers>(kLinearSize, kLinearSize));
    if (!forward || !inverse || !std::all_of(images.begin(), images.end(), [](const auto& b) { return b->Ok(); })) {
        state.SkipWithError("no plan or no memory for the limit");
        return;
    }
    // The plans' parallel loops on kept threads, as the engine's run on its pool.
    const TBenchFFTWThreads onBenchThreads(threads);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& b : images)
            fftwf_execute_dft_r2c(forward, b->real, b->half);
        fftwf_execute_dft_c2r(inverse, images[0]->half, images[0]->back);
        const double ms = Ms(start);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    gMs[key] = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(inverse);
}

void BM_TIEFFTLimit(benchmark::State& state) { LinearLimit(state, 1, "tie_limit"); }
void BM_ShiskeFFTLimit(benchmark::State& state) { LinearLimit(state, 3, "shiske_limit"); }

// One linear method on a stack series of 3 images: a run untimed (its plans
// made), then the timed runs; `run(record)` answers whether it succeeded.
template <class Run>
void TimeLinearMethod(benchmark::State& state, const Run& run, const char* key, const char* limitKey,
                      const char* what)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    {
        TIERecord warm = StackSeries(kLinearSize);
        (void)run(warm);
    }
    double total = 0;
    for (auto _ : state) {
        // A fresh series each time: a run may free the stack it has read.
        TIERecord record = StackSeries(kLinearSize);
        const auto start = std::chrono::steady_clock::now();
        if (!run(record)) {
            state.SkipWithError("the run failed");
            return;
        }
        const double ms = Ms(start);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    gMs[key] = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    Report(what, key, limitKey);
}

void BM_TIE(benchmark::State& state)
{
    TBenchSink sink;
    TimeLinearMethod(
        state,
        [&](TIERecord& record) {
            TTIEResult result;
            return TIEReconstructLowResolutionExitWave(record, sink, result);
        },
        "tie_run", "tie_limit", "Transport of intensity, 3 images 1024x1024");
}

void BM_Shiske(benchmark::State& state)
{
    TBenchSink sink;
    TimeLinearMethod(
        state,
        [&](TIERecord& record) {
            TShiskeResult result;
            return ApplyShiskeFilters(record, sink, result);
        },
        "shiske_run", "shiske_limit", "Shiske filter, 3 images 1024x1024");
}

} // namespace

// Each limit right before its run, so that other work on a shared machine
// loads them alike.
BENCHMARK(BM_GSCycleFFTLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_GSCycle)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_TIEFFTLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_TIE)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_ShiskeFFTLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Shiske)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
