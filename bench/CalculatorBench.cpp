// The image calculator's element-wise steps on 4096 x 4096 images against
// one memcpy pass over the same image (the target: a*b + c within three
// memcpy passes), and movie recording of 1024 x 1024 frames (target: 50
// frames a second or more).
#include <benchmark/benchmark.h>

#include "fileformats/movie/VideoEncoder.h"
#include "image/TImage.h"
#include "image/calculator/CalculatorEngine.h"
#include "image/calculator/CalculatorKernels.h"

#include <QDir>
#include <QImage>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

std::unique_ptr<TImage> RandomImage(int side, unsigned seed)
{
    auto image = std::make_unique<TImage>(side, side, nullptr, 90.0f, kPixelFloat32);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0.5f, 2.0f);
    float* p = image->GetData();
    for (std::int64_t i = 0; i < image->PixelCount(); ++i)
        p[i] = d(gen);
    return image;
}

void BM_CalcMemcpyPass4096(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(kSide) * kSide * sizeof(float);
    std::vector<float> src(std::size_t(kSide) * kSide, 1.0f), dst(src.size(), 0.0f);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// c Enter a Enter b x +: the two keyed steps, timed; the operands are put
// on the stack (copies) outside the timing.
void BM_CalcStepATimesBPlusC4096(benchmark::State& state)
{
    const auto a = RandomImage(kSide, 1), b = RandomImage(kSide, 2), c = RandomImage(kSide, 3);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<TCalculatorEngine>();
        engine->EnterImage(*c, "C");
        engine->EnterImage(*a, "A");
        engine->EnterImage(*b, "B");
        state.ResumeTiming();
        engine->Command('cal*');
        engine->Command('cal+');
        benchmark::DoNotOptimize(engine->Stack().X());
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}

// The same two passes on the arrays alone (no stack bookkeeping).
void BM_CalcKernelsATimesBPlusC4096(benchmark::State& state)
{
    const std::size_t n = std::size_t(kSide) * kSide;
    std::vector<float> a(n, 1.5f), b(n, 0.75f), c(n, 2.0f);
    for (auto _ : state) {
        CalcCombineArrays(TCalcOp::Multiply, a.data(), b.data(), std::int64_t(n), false);
        CalcCombineArrays(TCalcOp::Add, a.data(), c.data(), std::int64_t(n), false);
        benchmark::DoNotOptimize(a.data());
    }
}

// Movie frames of 1024 x 1024: each frame is the image rendered as shown
// (display levels, picture) and encoded; 16 different images in turn.
void BM_MovieFrames1024(benchmark::State& state)
{
    std::vector<std::unique_ptr<TImage>> frames;
    for (int i = 0; i < 16; ++i)
        frames.push_back(RandomImage(1024, 10u + unsigned(i)));
    const QString path = QDir::temp().filePath(QStringLiteral("quorel_bench_movie.mpg"));
    auto encoder = std::make_unique<tgt::VideoEncoder>(path, AV_CODEC_ID_MPEG2VIDEO);
    encoder->initCodec(1024, 1024);
    std::size_t k = 0;
    for (auto _ : state) {
        TImage& image = *frames[k++ % frames.size()];
        image.RebuildDisplay(true);
        encoder->encodePicture(image.RenderFrame().convertToFormat(QImage::Format_RGB32));
    }
    encoder.reset();
    QFile::remove(path);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

// The encoder's share: pictures rendered beforehand.
void BM_MovieEncodeOnly1024(benchmark::State& state)
{
    std::vector<QImage> pictures;
    for (int i = 0; i < 16; ++i) {
        auto image = RandomImage(1024, 30u + unsigned(i));
        image->RebuildDisplay(true);
        pictures.push_back(image->RenderFrame().convertToFormat(QImage::Format_RGB32));
    }
    const QString path = QDir::temp().filePath(QStringLiteral("quorel_bench_movie2.mpg"));
    auto encoder = std::make_unique<tgt::VideoEncoder>(path, AV_CODEC_ID_MPEG2VIDEO);
    encoder->initCodec(1024, 1024);
    std::size_t k = 0;
    for (auto _ : state)
        encoder->encodePicture(pictures[k++ % pictures.size()]);
    encoder.reset();
    QFile::remove(path);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_CalcMemcpyPass4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalcStepATimesBPlusC4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalcKernelsATimesBPlusC4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieEncodeOnly1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);
BENCHMARK(BM_MovieFrames1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);
