// Peaks moved onto pixel maxima and refined by parabolas through a pixel and
// its neighbours, on images whose answer is known: a paraboloid (the
// parabola through three samples of a quadratic is exact), plateaus, edges.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "image/TArray.h"
#include "peaks/PeakRefinement.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace peak_refinement_test {

TArray Values(int w, int h, const std::function<double(int, int)>& f)
{
    TArray a(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *a.At(x, y) = float(f(x, y));
    return a;
}

TPeakList OnePeak(double x, double y, float value = 0.0f)
{
    TPeakList list;
    TPeak p(x, y, value);
    list.AddPeak(&p);
    return list;
}

} // namespace peak_refinement_test

using peak_refinement_test::OnePeak;
using peak_refinement_test::Values;

TEST(PeakRefinement, ParabolaFindsTheVertexOfAParaboloid)
{
    constexpr double x0 = 10.3, y0 = 12.6;
    const TArray a = Values(24, 24, [](int x, int y) { return 100.0 - (x - x0) * (x - x0) - 2.0 * (y - y0) * (y - y0); });
    // Started one pixel off: the 3 x 3 maximum first, then the vertex.
    TPeakList list = OnePeak(11, 12);
    ParabolicFitPeaks(list, a);
    EXPECT_NEAR(list.GetPeak(0)->x, x0, 1e-4);
    EXPECT_NEAR(list.GetPeak(0)->y, y0, 1e-4);
    EXPECT_NEAR(list.GetPeak(0)->value, 100.0f, 1e-3);
    EXPECT_EQ(list.selectedIndex, -1);

    // The array form gives the same vertex.
    TPeakArray array(&list, nullptr);
    array.x[0] = 11.2f;
    array.y[0] = 11.8f;
    ParabolicFitPeaks(array, a);
    EXPECT_NEAR(array.x[0], x0, 1e-4);
    EXPECT_NEAR(array.y[0], y0, 1e-4);
}

TEST(PeakRefinement, SnapMovesToTheBrightestOfTheNinePixelsOnly)
{
    const TArray a = Values(16, 16, [](int x, int y) { return -std::hypot(x - 9.0, y - 4.0); });
    struct Case {
        double x, y;
        double ex, ey;
    };
    const Case cases[] = {
        {7.4, 5.6, 8, 5},    // one step toward (9, 4), not all the way
        {9.2, 3.6, 9, 4},    // already there
        {0.0, 4.0, 0.0, 4.0}, // on the edge: left alone
        {15.0, 4.0, 15.0, 4.0},
    };
    for (const Case& c : cases) {
        TPeakList list = OnePeak(c.x, c.y, -7.0f);
        SnapPeaksToPixelMaxima(list, a);
        EXPECT_EQ(list.GetPeak(0)->x, c.ex) << c.x;
        EXPECT_EQ(list.GetPeak(0)->y, c.ey) << c.x;
        if (c.ex == c.x && c.ey == c.y && (c.x == 0.0 || c.x == 15.0))
            EXPECT_EQ(list.GetPeak(0)->value, -7.0f) << "untouched peaks keep their value";
        else
            EXPECT_EQ(list.GetPeak(0)->value, *a.At(int(c.ex), int(c.ey)));
    }
}

TEST(PeakRefinement, ParabolaGuardsFlatRowsAndFarMoves)
{
    // Flat along x (a ridge): the snap takes the first of the equal pixels
    // (column 4), the parabola has no vertex in x so that column stays; y
    // refines.
    const TArray ridge = Values(12, 12, [](int, int y) { return 50.0 - (y - 6.25) * (y - 6.25); });
    TPeakList flat = OnePeak(5, 6);
    ParabolicFitPeaks(flat, ridge);
    EXPECT_EQ(flat.GetPeak(0)->x, 4.0);
    EXPECT_NEAR(flat.GetPeak(0)->y, 6.25, 1e-4);
    EXPECT_TRUE(std::isfinite(flat.GetPeak(0)->value));

    // A vertex 1.4 pixels from the start: the peak returns where it began.
    const TArray far = Values(12, 12, [](int x, int y) { return 50.0 - (x - 6.4) * (x - 6.4) - (y - 5.0) * (y - 5.0); });
    TPeakList moved = OnePeak(5, 5, 3.0f);
    ParabolicFitPeaks(moved, far);
    EXPECT_EQ(moved.GetPeak(0)->x, 5.0);
    EXPECT_EQ(moved.GetPeak(0)->value, 3.0f);
}

TEST(PeakRefinement, ProfilesMoveAlongXOnly)
{
    // One row: a parabola with its top at 7.3.
    const TArray profile = Values(20, 1, [](int x, int) { return 9.0 - 0.5 * (x - 7.3) * (x - 7.3); });
    TPeakList list = OnePeak(6, 0);
    SnapPeaksToPixelMaxima(list, profile);
    EXPECT_EQ(list.GetPeak(0)->x, 7.0);
    ParabolicFitPeaks(list, profile);
    EXPECT_NEAR(list.GetPeak(0)->x, 7.3, 1e-4);
    EXPECT_EQ(list.GetPeak(0)->y, 0.0);
    EXPECT_NEAR(list.GetPeak(0)->value, 9.0f, 1e-4);
}

TEST(PeakRefinement, ArraySnapStartsFromItsOwnPixel)
{
    // A plateau: nothing beats the rounded start pixel, so the entry stays
    // there (the list form also stays, as nothing is strictly greater).
    const TArray plateau = Values(10, 10, [](int, int) { return 4.0; });
    TPeakList list = OnePeak(4.4, 5.6);
    TPeakArray array(&list, nullptr);
    SnapPeaksToPixelMaxima(array, plateau);
    EXPECT_EQ(array.x[0], 4.0f);
    EXPECT_EQ(array.y[0], 6.0f);
    EXPECT_EQ(array.value[0], 4.0f);
}
