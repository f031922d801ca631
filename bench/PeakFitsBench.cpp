// Peak fits: round 2D Gaussians fitted to 10 000 peaks in 9 x 9 boxes, on all
// cores (gathering in peak order on the calling thread, the fits on workers)
// and on one thread for comparison. The target is 0.5 s on all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BenchCores.h"
#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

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

namespace {

// One peak refined in a 1024^2 image, as the shift finders refine the
// maximum of a correlation image.
void BM_FitGaussianToOnePeak(benchmark::State& state)
{
    const int n = 1024;
    TImage image(n, n, nullptr, 90.0f, kPixelFloat32);
    float* p = image.GetData();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            p[std::int64_t(y) * n + x] = float(5.0 + 50.0 * std::exp(-((x - 512.3) * (x - 512.3) + (y - 511.6) * (y - 511.6)) / 16.0));
    image.GetArray()->ResetCaches();
    for (auto _ : state) {
        TPeak peak(512, 512, p[512 * n + 512]);
        benchmark::DoNotOptimize(FitGaussianToPeak(&peak, &image, 10.0f, 25, 100, 10));
    }
}
BENCHMARK(BM_FitGaussianToOnePeak)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A 4096^2 lattice of 203 x 203 Gaussian peaks (width 3, height 100 on 20,
// noise 5), the first row and column 2 pixels from the border, found by the
// search and fitted with the Fit Peaks command's settings (box 25, 100 pixels,
// 10 iterations, chi-square below 10), on one thread and on all. The counters
// give the peaks fitted and the mean and largest distance of the fits from
// the true centres (the least-squares floor is about 0.050 pixel on average).
struct TLatticeFitsBenchData {
    std::unique_ptr<TImage> image;
    std::vector<double> tx, ty;
    TPeakList list;
};

const TLatticeFitsBenchData& LatticeData()
{
    static const TLatticeFitsBenchData data = [] {
        TLatticeFitsBenchData d;
        const int n = 4096, per = 203, reach = 12;
        const double spacing = double(n) / per, width = 3.0, margin = 2.0;
        d.image = std::make_unique<TImage>(n, n, kPixelFloat32);
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> jitter(-0.5, 0.5);
        std::normal_distribution<double> noise(0.0, 5.0);
        std::vector<double> v(std::size_t(n) * n, 20.0);
        for (int j = 0; j < per; ++j)
            for (int i = 0; i < per; ++i) {
                const double x = margin + spacing * i + jitter(rng), y = margin + spacing * j + jitter(rng);
                d.tx.push_back(x);
                d.ty.push_back(y);
                for (int yy = std::max(0, int(y) - reach); yy <= std::min(n - 1, int(y) + reach); ++yy)
                    for (int xx = std::max(0, int(x) - reach); xx <= std::min(n - 1, int(x) + reach); ++xx)
                        v[std::size_t(yy) * n + xx] +=
                            100.0 * std::exp(-((xx - x) * (xx - x) + (yy - y) * (yy - y)) / (width * width));
            }
        float* p = d.image->GetData();
        for (std::size_t k = 0; k < v.size(); ++k)
            p[k] = float(v[k] + noise(rng));
        d.image->GetArray()->ResetCaches();
        TPeakFindParameters search;
        search.lowerThreshold = 70.0f;
        search.upperThreshold = 1e9f;
        search.minDistance = 6;
        std::vector<TPeak> found;
        FindPeaksInArray(*d.image->GetArray(), search, nullptr, found);
        for (const TPeak& q : found)
            d.list.AddPeak(&q);
        return d;
    }();
    return data;
}

void BM_GaussianFits41209PeaksOn4096Squared(benchmark::State& state)
{
    const int threads = int(state.range(0)) == 0 ? BenchCores() : int(state.range(0));
    const TLatticeFitsBenchData& d = LatticeData();
    SetLogHandler([](const QString&) {});
    std::unique_ptr<TPeakList> fitted;
    for (auto _ : state) {
        auto table = FitPeaksInPeakList(d.image.get(), &d.list, &fitted, 10.0f, 25, 100, 10, 0, nullptr, threads);
        benchmark::DoNotOptimize(table.get());
    }
    SetLogHandler(nullptr);
    // Each fit against the true centre of its lattice cell.
    const double spacing = 4096.0 / 203;
    double sum = 0, worst = 0;
    const int count = fitted ? fitted->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const TPeak* q = fitted->GetPeak(i);
        const int ci = std::clamp(int(std::lround((q->x - 2.0) / spacing)), 0, 202);
        const int cj = std::clamp(int(std::lround((q->y - 2.0) / spacing)), 0, 202);
        const std::size_t k = std::size_t(cj) * 203 + ci;
        const double e = std::hypot(q->x - d.tx[k], q->y - d.ty[k]);
        sum += e;
        worst = std::max(worst, e);
    }
    state.counters["found"] = d.list.GetCount();
    state.counters["fitted"] = count;
    state.counters["mean_px"] = sum / std::max(1, count);
    state.counters["worst_px"] = worst;
    state.counters["threads"] = threads;
}
BENCHMARK(BM_GaussianFits41209PeaksOn4096Squared)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
