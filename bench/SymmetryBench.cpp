// The plane-group scores of a 128 x 128 reflection table holding every
// reflection |h|, |k| <= 15 (the most the phase search reads), phases of a
// p4mm structure with noise: the amplitude residuals of all 22 settings
// (target 50 ms), and the phase-residual origin search over all 128 x 128
// origins for the 16 groups p2 ... p6m (target 0.2 s on all cores, equal to
// a one-thread run, which is checked before timing), and for the 21 settings
// of Check Symmetries with their amplitude residuals. Also the origin search
// of Change Image Origin over a 128 x 128 image of one p4mm cell for all 17
// groups (target 0.2 s on all cores, equal to a one-thread run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryOrigin.h"
#include "image/TImage.h"
#include "BenchCores.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace {

const TPlaneGroupAnalysisData& SymmetryBenchTable()
{
    static const TPlaneGroupAnalysisData record = [] {
        TPeakArray peaks(0);
        for (int k = -15; k <= 15; ++k)
            for (int h = -15; h <= 15; ++h) {
                if (h == 0 && k == 0)
                    continue;
                const int i = peaks.GetCount();
                peaks.Resize(i + 1);
                peaks.h[i] = h;
                peaks.k[i] = k;
                const int a = std::abs(h), b = std::abs(k);
                peaks.value[i] = float(1.0 + 3.0 * std::exp(-(a * a + b * b) / 40.0) + 0.1 * ((a * b) % 3));
            }
        TPlaneGroupAnalysisData d(peaks, TLattice({256, 256}, {8, 0}, {0, 8}), true);
        // Phases 0 or pi by the square motif, moved to the origin (37, 81), with noise.
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        for (int k = -15; k <= 15; ++k)
            for (int h = 0; h <= 15; ++h) {
                if (k < 0 && h == 0)
                    continue;
                if (h == 0 && k == 0)
                    continue;
                const double base = ((std::abs(h) + std::abs(k)) % 3 == 1) ? M_PI : 0.0;
                const float phase = float(base - 2.0 * M_PI * (h * 37 + k * 81) / 128.0) + noise(rng);
                d.table->AtWrapped(h, k)[1] = phase;
                d.table->AtWrapped(-h, -k)[1] = -phase;
            }
        return d;
    }();
    return record;
}

void BM_AmplitudeResidualsOfAllSettings(benchmark::State& state)
{
    // Square and hexagonal settings make the record's cell equal-sided: a copy of its own.
    TPlaneGroupAnalysisData record(SymmetryBenchTable());
    for (auto _ : state)
        for (int g = 1; g <= kPlaneGroupCount; ++g)
            benchmark::DoNotOptimize(record.GetAmplitudeResidual(g, true));
}
BENCHMARK(BM_AmplitudeResidualsOfAllSettings)->Unit(benchmark::kMillisecond);

// The 16 groups' maps and origins with a given thread count.
void SearchAll(int threads, std::vector<std::unique_ptr<TArray>>* maps, std::vector<int>* origins)
{
    for (int g = 2; g <= kPlaneGroupCount17; ++g) {
        TPlaneGroupAnalysisData copy(SymmetryBenchTable());
        float residual = 0;
        std::int16_t x = 0, y = 0;
        std::unique_ptr<TArray> map = copy.GetPhaseResidualMap(g, &residual, &x, &y, kNumbering17, threads);
        if (maps)
            maps->push_back(std::move(map));
        if (origins) {
            origins->push_back(x);
            origins->push_back(y);
        }
    }
}

void BM_OriginSearchOfAll17Groups(benchmark::State& state)
{
    const int threads = state.range(0) == 0 ? BenchCores() : int(state.range(0));
    {
        std::vector<std::unique_ptr<TArray>> one, many;
        std::vector<int> originsOne, originsMany;
        SearchAll(1, &one, &originsOne);
        SearchAll(threads, &many, &originsMany);
        bool same = originsOne == originsMany;
        for (std::size_t i = 0; i < one.size() && same; ++i)
            same = bool(one[i]) == bool(many[i])
                   && (!one[i] || std::memcmp(one[i]->Data(), many[i]->Data(), sizeof(float) * one[i]->Count()) == 0);
        if (!same) {
            state.SkipWithError("the maps differ from a one-thread run");
            return;
        }
    }
    for (auto _ : state)
        SearchAll(threads, nullptr, nullptr);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_OriginSearchOfAll17Groups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CheckSymmetriesOf22Settings(benchmark::State& state)
{
    for (auto _ : state)
        for (int s = 2; s <= kPlaneGroupCount; ++s) {
            TPlaneGroupAnalysisData copy(SymmetryBenchTable());
            float residuals[2];
            std::int16_t x = 0, y = 0;
            benchmark::DoNotOptimize(copy.GetResiduals(s, residuals, &x, &y, kNumbering22, BenchCores()));
        }
}
BENCHMARK(BM_CheckSymmetriesOf22Settings)->Unit(benchmark::kMillisecond);

// The transform of one 128 x 128 p4mm cell: Gaussian atoms at the mirror-
// related positions about (37, 81), with noise.
const TImage& OriginBenchTransform()
{
    static const TImage transform = [] {
        constexpr int n = 128;
        const double atoms[][3] = {{0, 0, 1.0}, {64, 64, 0.7}, {20, 0, 0.5}, {30, 30, 0.4}, {50, 14, 0.3}};
        std::vector<float> pixels(std::size_t(n) * n, 0.0f);
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.0f, 0.02f);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                double f = 0.0;
                for (const auto& a : atoms)
                    // The eight images of each atom under the square's mirrors.
                    for (int s = 0; s < 8; ++s) {
                        double ax = a[0], ay = a[1];
                        if (s & 1)
                            ax = -ax;
                        if (s & 2)
                            ay = -ay;
                        if (s & 4)
                            std::swap(ax, ay);
                        double dx = std::remainder(x - 37 - ax, double(n)), dy = std::remainder(y - 81 - ay, double(n));
                        f += a[2] * std::exp(-(dx * dx + dy * dy) / 18.0);
                    }
                pixels[std::size_t(y) * n + std::size_t(x)] = float(f) + noise(rng);
            }
        TImage image(n, n, kPixelFloat32, pixels.data());
        image.FFT();
        return image;
    }();
    return transform;
}

// The origins of the 17 groups with a given thread count.
std::vector<int> OriginsOfAll17Groups(int threads)
{
    std::vector<int> origins;
    for (int g = 1; g <= kPlaneGroupCount17; ++g) {
        TImage transform(OriginBenchTransform());
        TOriginSearchControl control;
        control.threads = threads;
        int x = 0, y = 0;
        FindSymmetryOrigin(transform, &x, &y, g, &control);
        origins.push_back(x);
        origins.push_back(y);
        origins.push_back(int(control.merit * 1e6f));
    }
    return origins;
}

void BM_ChangeOriginSearchOf17Groups(benchmark::State& state)
{
    const int threads = state.range(0) == 0 ? BenchCores() : int(state.range(0));
    const std::vector<int> one = OriginsOfAll17Groups(1);
    if (OriginsOfAll17Groups(threads) != one) {
        state.SkipWithError("the origins differ from a one-thread run");
        return;
    }
    // p4m's origin is the motif's centre.
    if (one[10 * 3] != 37 || one[10 * 3 + 1] != 81) {
        state.SkipWithError("p4m's origin is not the motif's centre");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(OriginsOfAll17Groups(threads));
    state.counters["threads"] = threads;
}
BENCHMARK(BM_ChangeOriginSearchOf17Groups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
