// The scan-distortion merge of two 512 x 512 scans (0 and -90 degrees, every
// line jittered) with the initial placement, the refinement (32 iterations
// at most) and the merged image, on all cores, after one run that made the
// transform plans. Target: at most 5 s per merge.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "analysis/scanmerge/ScanDistortionCorrection.h"
#include "analysis/scanmerge/ScanMergeData.h"
#include "image/FFTPlans.h"

namespace {

// Random values on a lattice of 2 pixels, read bilinearly.
double ScanBenchSpecimen(double r, double c)
{
    auto node = [](long i, long j) {
        std::uint64_t h = std::uint64_t(i) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(j) + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 29;
        return double(h % 10000) / 2500.0;
    };
    const double u = r / 2.0, v = c / 2.0;
    const long i = long(std::floor(u)), j = long(std::floor(v));
    const double fu = u - i, fv = v - j;
    return (1 - fu) * ((1 - fv) * node(i, j) + fv * node(i, j + 1)) + fu * ((1 - fv) * node(i + 1, j) + fv * node(i + 1, j + 1));
}

void BM_ScanDistortionMerge512(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int n = 512;
    std::mt19937 random(11);
    auto jitter = [&] { return -1.2 + 2.4 * (random() / 4294967296.0); };
    std::vector<double> a1(n), b1(n), a2(n), b2(n);
    for (int j = 0; j < n; ++j)
        a1[std::size_t(j)] = jitter(), b1[std::size_t(j)] = jitter(), a2[std::size_t(j)] = jitter(), b2[std::size_t(j)] = jitter();
    RealMatrix s1(n, n), s2(n, n);
    for (int j = 0; j < n; ++j)
        for (int s = 0; s < n; ++s) {
            s1[j][s] = ScanBenchSpecimen(j + a1[std::size_t(j)], s + b1[std::size_t(j)]);
            s2[j][s] = ScanBenchSpecimen(s + b2[std::size_t(j)], n - 1 - j + a2[std::size_t(j)]);
        }
    std::ostringstream text;
    TScanMergeProgress progress;
    progress.text = &text;
    TScanMergeResult result;
    QString message;
    if (!RunScanMerge({s1, s2}, {0.0, -90.0}, &result, &progress, &message)) {
        state.SkipWithError("the merge failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        text.str("");
        benchmark::DoNotOptimize(RunScanMerge({s1, s2}, {0.0, -90.0}, &result, &progress, &message));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                     / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["s"] = s;
    std::printf("scan merge of two 512x512 scans: %.2f s (target <= 5)\n", s);
}

} // namespace

BENCHMARK(BM_ScanDistortionMerge512)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
