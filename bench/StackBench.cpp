// Image stacks: per-image FFT and band-pass filter over a 64-image stack in
// parallel against one image alone, and a file-backed 2 GB stack processed
// frame by frame into a new file (opt-in: name it in --benchmark_filter).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/platform/PhysicalMemory.h"
#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "stack/TMRCHeader.h"
#include "stack/TStackImage.h"

namespace {

// Times FFT and band-pass filtering on in-memory stacks of random 1024 x 1024 float frames, and
// squaring on a stack kept on disk. The in-memory cases share the frames from Frames(), plan their
// FFTs before the clock starts and reload the pixels with the timer paused, so each pass sees the
// same input. Dividing a 64-image time by 64 and comparing it with the single-image time shows the
// gain from parallel work. The planning rigor is set here during static initialisation, before
// main runs a benchmark.
const bool kMeasuredPlans = (SetFFTPlanningRigor(FFTRigor::Measure), true);

constexpr int kSide = 1024;
constexpr int kImages = 64;

std::vector<float> RandomFrame(unsigned seed)
{
    std::vector<float> v(std::size_t(kSide) * kSide);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (float& x : v)
        x = d(gen);
    return v;
}

// Built on the first call and kept until exit: 64 frames of 4 MiB, 256 MiB in all. The last valid
// index is 63, which limits the stack size that MakeStack and the refills can take.
const std::vector<std::vector<float>>& Frames()
{
    static const std::vector<std::vector<float>> frames = [] {
        std::vector<std::vector<float>> f;
        for (int i = 0; i < kImages; ++i)
            f.push_back(RandomFrame(unsigned(i + 1)));
        return f;
    }();
    return frames;
}

// Real images again, without touching the timer.
void Refill(TImageStack& stack)
{
    for (int i = 0; i < stack.GetCount(); ++i) {
        TImage* image = stack.GetImage(i);
        // An FFT leaves the image complex. It must be real again before the copy below, which
        // writes one float per pixel, and the data pointer is fetched only after this conversion.
        if (image->IsComplex())
            image->Real(true);
        std::memcpy(image->GetData(), Frames()[std::size_t(i)].data(), std::size_t(kSide) * kSide * 4);
    }
}

std::unique_ptr<TImageStack> MakeStack(int n)
{
    auto stack = std::make_unique<TImageStack>();
    for (int i = 0; i < n; ++i)
        stack->Add(new TStackImage(stack.get(), kSide, kSide, Frames()[std::size_t(i)].data(), kPixelFloat32));
    return stack;
}

void Warm()
{
    // Measured planning is slow, so both directions are planned here and not inside the first
    // timed pass.
    CachedFFTPlan(kSide, kSide, FFTW_FORWARD, true);
    CachedFFTPlan(kSide, kSide, FFTW_BACKWARD, true);
}

// Without the refill, op would work on its own output from the second pass on, with other values
// and, after an FFT, another pixel type.
template <class Op>
void RunStack(benchmark::State& state, int n, Op op)
{
    Warm();
    auto stack = MakeStack(n);
    for (auto _ : state) {
        state.PauseTiming();
        Refill(*stack);
        state.ResumeTiming();
        op(*stack);
    }
    state.counters["images"] = n;
    state.counters["cores"] = UsableThreadCount();
}

void BM_SingleImageFFT(benchmark::State& state)
{
    RunStack(state, 1, [](TImageStack& s) { s.FFT(); });
}
BENCHMARK(BM_SingleImageFFT)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StackFFT64(benchmark::State& state)
{
    RunStack(state, kImages, [](TImageStack& s) { s.FFT(); });
}
BENCHMARK(BM_StackFFT64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Complex images already: the transforms alone, without real-to-complex buffers.
void RefillComplex(TImageStack& stack)
{
    for (int i = 0; i < stack.GetCount(); ++i) {
        TImage* image = stack.GetImage(i);
        if (!image->IsComplex())
            image->MakeComplex();
        float* d = image->GetData();
        const float* f = Frames()[std::size_t(i)].data();
        for (std::size_t k = 0; k < std::size_t(kSide) * kSide; ++k) {
            // Real and imaginary parts interleave: pixel 3 goes to d[6] and d[7].
            d[2 * k] = f[k];
            d[2 * k + 1] = 0.0f;
        }
    }
}

void BM_ComplexStackFFT(benchmark::State& state)
{
    Warm();
    const int n = int(state.range(0));
    auto stack = MakeStack(n);
    for (auto _ : state) {
        state.PauseTiming();
        RefillComplex(*stack);
        state.ResumeTiming();
        stack->FFT();
    }
    state.counters["images"] = n;
}
BENCHMARK(BM_ComplexStackFFT)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SingleImageBandPass(benchmark::State& state)
{
    RunStack(state, 1, [](TImageStack& s) { s.AnnularLowHighPassFilter(20.0f, 200.0f, true); });
}
BENCHMARK(BM_SingleImageBandPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StackBandPass64(benchmark::State& state)
{
    RunStack(state, kImages, [](TImageStack& s) { s.AnnularLowHighPassFilter(20.0f, 200.0f, true); });
}
BENCHMARK(BM_StackBandPass64)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------------------------ 2 GB, file-backed

bool NamedInFilter(const char* name)
{
    // The kernel separates the arguments with NUL bytes, so the file is read whole into a
    // std::string, whose find passes over them. Where /proc is absent the string stays empty and
    // the answer is false, which leaves the 2 GB case skipped.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find("benchmark_filter") != std::string::npos && all.find(name) != std::string::npos;
}

bool AllowOverwrite(const QString&) { return true; }

void BM_FileBacked2GB(benchmark::State& state)
{
    if (!NamedInFilter("FileBacked2GB")) {
        state.SkipWithError("opt-in: run with --benchmark_filter=FileBacked2GB");
        return;
    }
    const QString folder = qEnvironmentVariable("QUOREL_BENCH_DIR", QDir::tempPath());
    QTemporaryDir dir(folder + "/quorel-stack-bench-XXXXXX");
    const int frames = 512; // 512 x 1024 x 1024 x 4 bytes = 2 GiB
    const QString path = dir.filePath("big.mrc");
    {
        TMRCHeader h;
        h.SetSizes(kSide, kSide, frames);
        // Word 3, counted from zero, is the MRC mode, and mode 2 means 32-bit floats, as the
        // frames below are written.
        h.SetInt(3, 2);
        // The enclosing block closes the file, and so flushes it, before the stack opens the same
        // path.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(h.FileBytes()), 1024);
        // The 64 frames repeat eight times; z = 70 writes frame 6.
        for (int z = 0; z < frames; ++z)
            f.write(reinterpret_cast<const char*>(Frames()[std::size_t(z % kImages)].data()),
                    qint64(kSide) * kSide * 4);
    }
    SetPhysicalMemoryOverride(1024ull * 1024 * 1024); // a quarter: 256 MiB
    SetOverwriteQuestion(AllowOverwrite);
    TImageStack stack(path);
    if (!stack.IsFileBacked()) {
        state.SkipWithError("the stack was not file-backed");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        stack.sqr();
        // The cast comes first because one pass covers 512 x 1024 x 1024 x 4 = 2147483648 bytes,
        // one more than a 32-bit int holds.
        bytes += std::int64_t(frames) * kSide * kSide * 4;
    }
    state.SetBytesProcessed(bytes);
    SetPhysicalMemoryOverride(0);
    SetOverwriteQuestion(nullptr);
}
BENCHMARK(BM_FileBacked2GB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace
