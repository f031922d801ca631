// Peak motifs: which peaks enter, the size rules, zero mean and unit norm,
// the lattice motif's refusals, fitted-peak averages and the motif-matched
// lattice search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakMotifs.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace motif_test {

// Gaussians (sigma 1.5, height 100) at the given centres on a sloping
// background 20 + 0.05 x + 0.03 y.
std::unique_ptr<TImage> Scene(int w, int h, const std::vector<std::pair<double, double>>& centres, double height = 100.0)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    float* d = image->GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 20.0 + 0.05 * x + 0.03 * y;
            for (auto [cx, cy] : centres)
                v += height * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 4.5);
            d[y * w + x] = float(v);
        }
    return image;
}

TPeakArray Entries(const std::vector<std::pair<double, double>>& at)
{
    TPeakArray a(int(at.size()));
    for (std::size_t i = 0; i < at.size(); ++i) {
        a.x[i] = float(at[i].first);
        a.y[i] = float(at[i].second);
        a.value[i] = 1.0f;
    }
    return a;
}

double MotifSum(const TImage& m, double* norm)
{
    double s = 0, s2 = 0;
    const float* d = m.GetData();
    for (int i = 0; i < m.Width() * m.Height(); ++i) {
        s += d[i];
        s2 += double(d[i]) * d[i];
    }
    *norm = std::sqrt(s2);
    return s;
}

} // namespace motif_test

using namespace motif_test;

TEST(PeakMotif, AverageMotifIsZeroMeanUnitNormAndUsesEightTenthsOfThePeaks)
{
    std::vector<std::pair<double, double>> centres;
    for (int i = 0; i < 10; ++i)
        centres.push_back({30.0 + 30 * (i % 5), 30.0 + 40 * (i / 5)});
    auto image = Scene(200, 110, centres);
    TPeakArray peaks = Entries(centres);
    std::unique_ptr<TImage> motif(CreateAveragePeakMotif(*image, nullptr, peaks, 5));
    ASSERT_TRUE(motif);
    EXPECT_EQ(motif->Width(), 20);
    double norm = 0;
    EXPECT_NEAR(MotifSum(*motif, &norm), 0.0, 1e-4);
    EXPECT_NEAR(norm, 1.0, 1e-5);
    int mx = 0, my = 0;
    motif->GetArray()->FindMaximum(&mx, &my);
    EXPECT_EQ(mx, 10);
    EXPECT_EQ(my, 10);
    // Symmetric about its centre.
    EXPECT_NEAR(motif->GetData()[10 * 20 + 12], motif->GetData()[10 * 20 + 8], 1e-4);

    // Entry 9 (the tenth) is never read: pointing it elsewhere changes nothing.
    peaks.x[9] = 5.0f;
    peaks.y[9] = 100.0f;
    std::unique_ptr<TImage> same(CreateAveragePeakMotif(*image, nullptr, peaks, 5));
    for (int i = 0; i < 400; ++i)
        EXPECT_FLOAT_EQ(same->GetData()[i], motif->GetData()[i]);

    // Size from a lattice with a 16-pixel shorter vector: R = 6, N = 12.
    TLattice lattice({0, 0}, {16, 0}, {0, 30});
    std::unique_ptr<TImage> sized(CreateAveragePeakMotif(*image, &lattice, peaks, 0));
    EXPECT_EQ(sized->Width(), 12);
}

TEST(PeakMotif, LatticeMotifLeavesOutShiftedAndSaturatedPeaks)
{
    // Peak 0 sits 5 px right of its entry (25 > 24.99), peak 1 is saturated.
    auto image = Scene(200, 60, {{35.0, 30.0}, {70.0, 30.0}, {110.0, 30.0}, {150.0, 30.0}});
    image->GetData()[30 * 200 + 70] = 70000.0f;
    TPeakArray peaks = Entries({{30.0, 30.0}, {70.0, 30.0}, {110.0, 30.0}, {150.0, 30.0}});
    TLattice lattice({30, 30}, {40, 0}, {0, 40});
    std::unique_ptr<TImage> motif(CreateLatticePeakMotif(*image, lattice, peaks, 0));
    ASSERT_TRUE(motif);
    const float normaliser = MotifSumNormaliser;
    EXPECT_NE(normaliser, 0.0f);
    // The same motif from the two good peaks alone.
    TPeakArray good = Entries({{110.0, 30.0}, {150.0, 30.0}, {110.0, 30.0}});
    std::unique_ptr<TImage> clean(CreateLatticePeakMotif(*image, lattice, good, 0));
    for (int i = 0; i < motif->Width() * motif->Height(); ++i)
        EXPECT_NEAR(motif->GetData()[i], clean->GetData()[i], 1e-5);

    // No usable patch: an all-zero motif and a zero normaliser.
    TPeakArray none = Entries({{1.0, 1.0}});
    std::unique_ptr<TImage> empty(CreateLatticePeakMotif(*image, lattice, none, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetArray()->GetNorm(), 0.0);
    EXPECT_EQ(MotifSumNormaliser, 0.0f);
}

TEST(PeakMotif, FittedPeaksAverage)
{
    auto image = Scene(120, 80, {{40.0, 40.0}, {80.0, 40.0}});
    // Columns 2 x, 3 y, 7 chi-square.
    TImage table(std::vector<std::vector<double>>{{0, 0, 40, 40, 0, 0, 0, 1.0},
                                                  {0, 0, 80, 40, 0, 0, 0, 0.5},
                                                  {0, 0, 60, 40, 0, 0, 0, 2.0}}); // ignored
    TLattice lattice({0, 0}, {40, 0}, {0, 40});
    std::unique_ptr<TImage> average(AveragePeakFromFittedPeaks(*image, table, &lattice));
    ASSERT_TRUE(average);
    const int n = average->Width(); // 2 round(20 x 0.75) = 30
    EXPECT_EQ(n, 30);
    const double expected = 100.0 + 20.0 + 0.05 * 60.0 + 0.03 * 40.0; // mean of the two centres
    EXPECT_NEAR(average->GetData()[15 * n + 15], expected, 1e-3);
}

TEST(PeakMotif, MotifMatchedSearchRecordsLatticePoints)
{
    std::vector<std::pair<double, double>> centres;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            centres.push_back({20.0 + 25 * i + 0.4, 20.0 + 25 * j});
    auto image = Scene(140, 110, centres);
    TPeakArray peaks = Entries(centres);
    TLattice lattice({20, 20}, {25, 0}, {0, 25});
    std::unique_ptr<TImage> motif(CreateAveragePeakMotif(*image, &lattice, peaks, 0));
    std::unique_ptr<TPeakList> found(FindPeaksAlongLatticeWithMotif(*image, lattice, *motif, 0.5f));
    ASSERT_TRUE(found);
    EXPECT_GE(found->GetCount(), 6);
    for (int n = 0; n < found->GetCount(); ++n) {
        const TPeak* p = found->GetPeak(n);
        EXPECT_EQ(p->x, 20.0 + 25 * p->h); // the lattice point itself
        EXPECT_EQ(p->y, 20.0 + 25 * p->k);
    }
}

// A motif wider than tall, on peaks off their lattice points so that each
// patch is re-cut about the found centre: the re-cut patch keeps the motif's
// width and height, and every point still gives its peak.
TEST(PeakMotif, MotifSearchRecentresWithNonSquareMotif)
{
    std::vector<std::pair<double, double>> lattice_points, centres;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            lattice_points.push_back({20.0 + 25 * i, 20.0 + 25 * j});
            centres.push_back({21.5 + 25 * i, 21.0 + 25 * j});
        }
    auto image = Scene(140, 110, centres);
    const int w = 20, h = 14;
    TImage motif(w, h, kPixelFloat32);
    float* m = motif.GetData();
    double sum = 0.0, sum2 = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            m[y * w + x] = float(std::exp(-((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2)) / 4.5));
            sum += m[y * w + x];
        }
    for (int k = 0; k < w * h; ++k) {
        m[k] -= float(sum / (w * h));
        sum2 += double(m[k]) * m[k];
    }
    for (int k = 0; k < w * h; ++k)
        m[k] /= float(std::sqrt(sum2));
    motif.GetArray()->ResetCaches();
    TLattice lattice({20, 20}, {25, 0}, {0, 25});
    std::unique_ptr<TPeakList> found(FindPeaksAlongLatticeWithMotif(*image, lattice, motif, 1.0f));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetCount(), int(lattice_points.size()));
    for (int n = 0; n < found->GetCount(); ++n) {
        const TPeak* p = found->GetPeak(n);
        EXPECT_EQ(p->x, 20.0 + 25 * p->h);
        EXPECT_EQ(p->y, 20.0 + 25 * p->k);
        EXPECT_GT(p->value, 100.0f); // the peak's top above the background
    }
}

// The threshold bounds the plain correlation sum of the unit-norm motif with
// the plane-corrected patch: a peak of height A and Gaussian shape g gives
// about A sum(motif g), so one threshold tells strong peaks from weak ones of
// the same shape, which a normalised coefficient (near 1 for both) cannot.
TEST(PeakMotif, MotifSearchThresholdIsInIntensityUnits)
{
    std::vector<std::pair<double, double>> strong, all;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            all.push_back({20.0 + 25 * i, 20.0 + 25 * j});
            if ((i + j) % 2 == 0)
                strong.push_back(all.back());
        }
    auto image = Scene(140, 110, strong); // height 100
    float* d = image->GetData();
    for (auto [cx, cy] : all)
        if (std::find(strong.begin(), strong.end(), std::pair{cx, cy}) == strong.end())
            for (int y = 0; y < 110; ++y)
                for (int x = 0; x < 140; ++x)
                    d[y * 140 + x] += float(20.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 4.5));
    TLattice lattice({20, 20}, {25, 0}, {0, 25});
    std::unique_ptr<TImage> motif(CreateAveragePeakMotif(*image, &lattice, Entries(strong), 0));
    ASSERT_TRUE(motif);
    // S = sum motif(u, t) g(u, t), the offset of motif pixel (j, i) from its centre being (j - N/2, i - N/2).
    const int n = motif->Width();
    double S = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            S += motif->GetData()[i * n + j] * std::exp(-((j - n / 2) * (j - n / 2) + (i - n / 2) * (i - n / 2)) / 4.5);
    ASSERT_GT(S, 1.0);

    struct Case {
        double threshold; // in units of S
        int found;
        bool strongOnly;
    } cases[] = {{10.0, 20, false}, {60.0, 10, true}, {130.0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        std::unique_ptr<TPeakList> found(FindPeaksAlongLatticeWithMotif(*image, lattice, *motif, float(c.threshold * S)));
        if (c.found == 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetCount(), c.found);
        for (int k = 0; k < found->GetCount() && c.strongOnly; ++k)
            EXPECT_EQ((found->GetPeak(k)->h + found->GetPeak(k)->k) % 2, 0);
    }
}
