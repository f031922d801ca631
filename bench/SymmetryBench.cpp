// The plane-group scores of a 128 x 128 reflection table holding every
// reflection |h|, |k| <= 15 (the most the phase search reads), phases of a
// p4mm structure with noise: the amplitude residuals of all 22 settings
// (target 50 ms), and the phase-residual origin search over all 128 x 128
// origins for the 16 groups p2 ... p6m (target 0.2 s on all cores, equal to
// a one-thread run, which is checked before timing), and for the 21 settings
// of Check Symmetries with their amplitude residuals.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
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
    const TPlaneGroupAnalysisData& record = SymmetryBenchTable();
    for (auto _ : state)
        for (int g = 1; g <= kPlaneGroupCount; ++g)
            benchmark::DoNotOptimize(AmplitudeResidual(record, g, true));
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

} // namespace
