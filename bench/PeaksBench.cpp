// Peak search and lattice fits at scale: the search (3 x 3 extremes, merge,
// minimum distance, centre of mass) of a 4096 x 4096 image holding about
// 100 000 Gaussian peaks, banded on all cores and in its plain serial form;
// and plain and robust lattice fits of 100 000 peaks. The targets
// are 50 ms for the banded search and for each fit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "image/TArray.h"
#include "peaks/LatticeFitting.h"
#include "peaks/PeakSearch.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace {

// Builds two inputs from fixed seeds, an image of Gaussian spots and a list of jittered lattice
// points, and times the peak search on the first and the lattice fit on the second. Each input is
// a function-local static, made at the first call and shared by the two benchmarks that read it.
// Those calls stand before the timed loops, so making the data is not measured.
constexpr int kPeaksSide = 4096;
constexpr double kPeaksSpacing = 13.0; // 315 x 315 = 99 225 peaks

const TArray& PeaksBenchImage()
{
    static const TArray image = [] {
        TArray a(kPeaksSide, kPeaksSide, TArray::kReal);
        float* d = a.Data();
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.0f, 5.0f);
        for (int i = 0; i < a.Count(); ++i)
            d[i] = 10.0f + noise(rng);
        const int n = int(kPeaksSide / kPeaksSpacing);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // The offset of up to 0.3 pixel puts centres between pixels: i = 0, j = 1 gives cx
                // = 6 + 0.3 sin 0.7 = 6.19.
                const double cx = 6.0 + kPeaksSpacing * i + 0.3 * std::sin(0.7 * j);
                const double cy = 6.0 + kPeaksSpacing * j + 0.3 * std::cos(0.5 * i);
                // The 12 x 12 window leaves out only pixels at least 6 from the centre, where the
                // spot has fallen to 100 exp(-36/8) = 1.1, well under the noise of 5.
                for (int y = int(cy) - 5; y <= int(cy) + 6; ++y)
                    for (int x = int(cx) - 5; x <= int(cx) + 6; ++x)
                        if (x >= 0 && x < kPeaksSide && y >= 0 && y < kPeaksSide)
                            d[std::size_t(y) * kPeaksSide + x] +=
                                float(100.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 8.0));
            }
        return a;
    }();
    return image;
}

TPeakFindParameters PeaksBenchParameters()
{
    TPeakFindParameters p;
    // A spot rises to about 110 on the background of 10, so 60 lies half way up, ten noise
    // deviations above the background.
    p.lowerThreshold = 60.0f;
    p.upperThreshold = 1000.0f;
    p.cmRadius = 3;
    p.minDistance = 5;
    p.edgeDistance = 2;
    return p;
}

void BM_PeakSearch4096(benchmark::State& state)
{
    const TArray& image = PeaksBenchImage();
    const TPeakFindParameters p = PeaksBenchParameters();
    std::vector<TPeak> peaks;
    for (auto _ : state) {
        FindPeaksInArray(image, p, nullptr, peaks);
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["peaks"] = double(peaks.size());
}
BENCHMARK(BM_PeakSearch4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakSearch4096Serial(benchmark::State& state)
{
    const TArray& image = PeaksBenchImage();
    const TPeakFindParameters p = PeaksBenchParameters();
    std::vector<TPeak> peaks;
    for (auto _ : state) {
        FindPeaksInArraySerial(image, p, nullptr, peaks);
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["peaks"] = double(peaks.size());
}
BENCHMARK(BM_PeakSearch4096Serial)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 000 peaks on an oblique lattice, each a little off its point.
const TPeakArray& LatticeBenchPeaks()
{
    static const TPeakArray peaks = [] {
        TPeakArray a(100000);
        std::mt19937 rng(3);
        std::normal_distribution<float> jitter(0.0f, 0.3f);
        for (int n = 0; n < a.count; ++n) {
            // Rows of 316: n = 317 gives i = 1, j = 1 and the point (21.9, 25.7) before jitter.
            const int i = n % 316, j = n / 316;
            a.x[n] = float(10.0 + 13.1 * i - 1.2 * j) + jitter(rng);
            a.y[n] = float(12.0 + 0.8 * i + 12.9 * j) + jitter(rng);
            a.value[n] = 100.0f;
        }
        return a;
    }();
    return peaks;
}

void BM_LatticeFit100k(benchmark::State& state)
{
    const TPeakArray& peaks = LatticeBenchPeaks();
    for (auto _ : state) {
        // Made anew in each pass, because the fit gets it by pointer and must not start from an
        // earlier result. At i = 315, j = 0 this start is 0.2 - 0.05 x 315 = -15.55 off in x, more
        // than one spacing, so rounding against it alone would misnumber far peaks.
        TLattice l({10.2, 11.9}, {13.05, 0.81}, {-1.19, 12.95});
        benchmark::DoNotOptimize(FitLatticeToPeaks(&l, &peaks, 0.3f));
    }
}
BENCHMARK(BM_LatticeFit100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LatticeFitRobust100k(benchmark::State& state)
{
    const TPeakArray& peaks = LatticeBenchPeaks();
    for (auto _ : state) {
        TLattice l({10.2, 11.9}, {13.05, 0.81}, {-1.19, 12.95});
        benchmark::DoNotOptimize(FitLatticeToPeaksRobust(&l, &peaks, 0.3f));
    }
}
BENCHMARK(BM_LatticeFitRobust100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
