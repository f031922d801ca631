// Peak fits: round 2D Gaussians fitted to 10 000 peaks in 9 x 9 boxes, on all
// cores (gathering in peak order on the calling thread, the fits on workers)
// and on one thread for comparison. The target is 0.5 s on all cores.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "BenchCores.h"
#include "image/TImage.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeakArray.h"

namespace {

constexpr int kSide = 100;       // 100 x 100 peaks
constexpr double kSpacing = 12.0;

struct TPeakFitsBenchData {
    std::unique_ptr<TImage> image;
    std::unique_ptr<TPeakArray> peaks;
};

const TPeakFitsBenchData& BenchData()
{
    static const TPeakFitsBenchData data = [] {
        TPeakFitsBenchData d;
        const int n = int(kSide * kSpacing) + 12;
        d.image = std::make_unique<TImage>(n, n, nullptr, 90.0f, kPixelFloat32);
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 5.0);
        float* p = d.image->GetData();
        for (std::int64_t i = 0; i < d.image->PixelCount(); ++i)
            p[i] = float(20.0 + noise(rng));
        d.peaks = std::make_unique<TPeakArray>(kSide * kSide);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const double cx = 12 + kSpacing * i + 0.4 * std::sin(1.3 * i + 0.7 * j);
                const double cy = 12 + kSpacing * j + 0.3 * std::cos(0.9 * i - 1.1 * j);
                for (int y = int(cy) - 6; y <= int(cy) + 6; ++y)
                    for (int x = int(cx) - 6; x <= int(cx) + 6; ++x)
                        p[std::int64_t(y) * n + x] += float(100.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 4.0));
                const std::size_t k = std::size_t(j) * kSide + i;
                d.peaks->x[k] = float(std::lround(cx));
                d.peaks->y[k] = float(std::lround(cy));
                d.peaks->value[k] = p[std::int64_t(std::lround(cy)) * n + std::lround(cx)];
            }
        d.image->GetArray()->ResetCaches();
        return d;
    }();
    return data;
}

void BM_GaussianFits10000Peaks(benchmark::State& state)
{
    const int threads = int(state.range(0)) == 0 ? BenchCores() : int(state.range(0));
    const TPeakFitsBenchData& d = BenchData();
    int rows = 0;
    for (auto _ : state) {
        auto table = FitPeaksInPeakArray(d.image.get(), d.peaks.get(), 10.0f, 9, 40, 10, 0, nullptr, threads);
        rows = table ? table->Height() : 0;
        benchmark::DoNotOptimize(table.get());
    }
    state.counters["fitted"] = rows;
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
}
BENCHMARK(BM_GaussianFits10000Peaks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
