// Peaks at lattice points: the points inside an image, the point-centred
// search, the row walk, reflections of a transform and their amplitude.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

namespace lattice_search_test {

// Gaussians of width 1.5 px and height 100 at every point of the lattice
// (plus drift(i, j)), on a background of 10.
std::unique_ptr<TImage> GaussianLattice(int w, int h, const TLattice& l, double driftPerRow = 0.0)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    image->SetRealSpace(true);
    float* d = image->GetData();
    std::fill(d, d + w * h, 10.0f);
    for (int i = -20; i <= 20; ++i)
        for (int j = -20; j <= 20; ++j) {
            const double cx = l.origin.x + i * l.u.x + j * l.v.x + driftPerRow * i * i;
            const double cy = l.origin.y + i * l.u.y + j * l.v.y;
            for (int y = int(cy) - 5; y <= int(cy) + 5; ++y)
                for (int x = int(cx) - 5; x <= int(cx) + 5; ++x)
                    if (x >= 0 && x < w && y >= 0 && y < h)
                        d[y * w + x] += float(100.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 4.5));
        }
    return image;
}

} // namespace lattice_search_test

using namespace lattice_search_test;

TEST(LatticeSearch, PointsInsideTheImageIncludeTheFarEdges)
{
    TLattice l({5, 5}, {0, 10}, {10, 0});
    std::vector<TLatticePoint> points;
    ASSERT_TRUE(LatticePointsInImage(l, 100, 100, points));
    EXPECT_EQ(points.size(), 100u);
    for (const TLatticePoint& p : points) {
        EXPECT_EQ(p.y, 5.0 + 10 * p.i); // i counts multiples of u (vertical)
        EXPECT_EQ(p.x, 5.0 + 10 * p.j);
    }
    TLattice swapped({5, 5}, {10, 0}, {0, 10});
    std::vector<TLatticePoint> again;
    ASSERT_TRUE(LatticePointsInImage(swapped, 100, 100, again));
    EXPECT_EQ(again.size(), 100u);
    // Points on x = W or y = H count as inside.
    TLattice edge({0, 0}, {10, 0}, {0, 10});
    ASSERT_TRUE(LatticePointsInImage(edge, 100, 100, again));
    EXPECT_EQ(again.size(), 121u);
    // Origin outside: only the points inside are listed.
    TLattice outside({-35, 5}, {10, 0}, {0, 10});
    ASSERT_TRUE(LatticePointsInImage(outside, 100, 100, again));
    for (const TLatticePoint& p : again)
        EXPECT_GE(p.x, 0.0);
    // Parallel vectors: refused, nothing listed.
    TLattice flat({5, 5}, {10, 0}, {-20, 0});
    EXPECT_FALSE(LatticePointsInImage(flat, 100, 100, points));
    EXPECT_TRUE(points.empty());
}

TEST(LatticeSearch, PointCentredSearchFindsEveryPeakWithItsIndices)
{
    TLattice truth({12, 14}, {16, 1}, {-2, 15});
    auto image = GaussianLattice(128, 128, truth);
    TLattice guess({13, 13}, {16, 1}, {-2, 15}); // a pixel off
    std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(*image, guess, 2));
    ASSERT_TRUE(list);
    int exact = 0;
    for (int n = 0; n < list->GetCount(); ++n) {
        const TPeak* p = list->GetPeak(n);
        const double x = truth.origin.x + p->h * truth.u.x + p->k * truth.v.x;
        const double y = truth.origin.y + p->h * truth.u.y + p->k * truth.v.y;
        EXPECT_EQ(p->x, std::round(x));
        EXPECT_EQ(p->y, std::round(y));
        exact += p->value > 100.0f;
    }
    EXPECT_EQ(exact, list->GetCount());
    EXPECT_GE(list->GetCount(), 50);
    EXPECT_NEAR(image->LastMean(), image->GetArray()->GetMean(), 1e-3);
}

TEST(LatticeSearch, RowWalkFollowsADriftingLatticeAndEnds)
{
    TLattice truth({64, 64}, {0, 14}, {14, 0});
    auto image = GaussianLattice(128, 128, truth, 0.05); // rows bend sideways
    PeakPositionMode = 4;
    std::unique_ptr<TPeakList> list(TrackPeaksAlongLattice(*image, truth, true));
    PeakPositionMode = 1;
    ASSERT_TRUE(list);
    for (int n = 0; n < list->GetCount(); ++n) {
        const TPeak* p = list->GetPeak(n);
        const double x = truth.origin.x + p->k * 14 + 0.05 * p->h * p->h;
        EXPECT_NEAR(p->x, x, 0.5) << p->h << "," << p->k;
    }
    EXPECT_GE(list->GetCount(), 10);
    // Vectors shorter than a rounding step: the walk stops instead of
    // circling on one pixel.
    TLattice tiny({64, 64}, {0.2, 0}, {0, 0.3});
    std::unique_ptr<TPeakList> none(TrackPeaksAlongLattice(*image, tiny, false));
    SUCCEED();
}

// The next row starts one vector from the row's refined start, not from
// that start rounded: 50.33 + 30.4 rounds to 81, whose square reaches the
// spot at row 84 (three pixels, the limit); from 50 + 30.4 -> 80 it would not.
TEST(LatticeSearch, RowWalkStepsOnFromTheRefinedStart)
{
    auto image = std::make_unique<TImage>(128, 128, kPixelFloat32);
    image->SetRealSpace(true);
    float* d = image->GetData();
    std::fill(d, d + 128 * 128, 0.0f);
    auto put = [d](int x, int y, float v) { d[y * 128 + x] = v; };
    // The first spot's vertical neighbours 0.2 and 0.8 move it down by 1/3.
    put(50, 50, 1.0f);
    put(50, 49, 0.2f);
    put(50, 51, 0.8f);
    put(49, 50, 0.5f);
    put(51, 50, 0.5f);
    // The second sits on its pixel (neighbours of half its height).
    put(50, 84, 1.0f);
    put(50, 83, 0.5f);
    put(50, 85, 0.5f);
    put(49, 84, 0.5f);
    put(51, 84, 0.5f);
    image->GetArray()->ResetCaches();
    TLattice l({50, 50}, {0, 30.4}, {30, 0});
    PeakPositionMode = 4;
    std::unique_ptr<TPeakList> list(TrackPeaksAlongLattice(*image, l, true));
    PeakPositionMode = 1;
    ASSERT_TRUE(list);
    const TPeak* second = nullptr;
    for (int n = 0; n < list->GetCount(); ++n)
        if (list->GetPeak(n)->h == 1 && list->GetPeak(n)->k == 0)
            second = list->GetPeak(n);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->x, 50.0, 1e-6);
    EXPECT_NEAR(second->y, 84.0, 1e-6);
}

TEST(LatticeSearch, ReflectionsStandOutOfTheirSurroundings)
{
    // Spikes at the lattice points of a 128 x 128 "transform" of noise-free 1.
    auto image = std::make_unique<TImage>(128, 128, kPixelFloat32);
    image->SetRealSpace(true);
    float* d = image->GetData();
    std::fill(d, d + 128 * 128, 1.0f);
    TLattice l({64, 64}, {12, 0}, {0, 12});
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            d[(64 + 12 * j) * 128 + 64 + 12 * i] = 50.0f;
    LatticeSearchRadius = 40.0f;
    QString message;
    std::unique_ptr<TPeakList> list(FindReflectionsAtLatticePoints(*image, l, &message));
    LatticeSearchRadius = 1024.0f;
    ASSERT_TRUE(list);
    // Points strictly inside the circle of radius 40 about the origin.
    int expected = 0;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            expected += (144 * (i * i + j * j)) < 1600;
    EXPECT_EQ(list->GetCount(), expected);
    // Nothing at the lattice points, something elsewhere: below the mean.
    std::fill(d, d + 128 * 128, 0.0f);
    d[5 * 128 + 5] = 100.0f;
    EXPECT_EQ(FindReflectionsAtLatticePoints(*image, l, &message), nullptr);
    EXPECT_EQ(message, QStringLiteral("Found 0 peaks"));
}

TEST(LatticeSearch, ReflectionAmplitudeAndPhase)
{
    TArray a(16, 16, TArray::kComplex);
    std::fill(a.Data(), a.Data() + 512, 0.0f);
    auto set = [&](int x, int y, float m, float phase) {
        a.At(x, y)[0] = m * std::cos(phase);
        a.At(x, y)[1] = m * std::sin(phase);
    };
    set(7, 8, 2.0f, 0.7f); // symmetric neighbours: no offset
    for (auto [x, y] : {std::pair{6, 8}, {8, 8}, {7, 7}, {7, 9}})
        set(x, y, 1.0f, 0.0f);
    float amplitude, phase;
    GetReflectionAmplitudeAndPhase(a, 7, 8, &amplitude, &phase);
    EXPECT_FLOAT_EQ(amplitude, 16.0f);
    EXPECT_NEAR(phase, 0.7f, 1e-6);
    // At the corner every read stays inside the array.
    GetReflectionAmplitudeAndPhase(a, 0, 0, &amplitude, &phase);
    EXPECT_TRUE(std::isfinite(amplitude));
    EXPECT_TRUE(std::isfinite(phase));
}
