// The scan region marked on the drawn cell, as cell fractions. The marks are
// built here from fractions through the cell vectors a = (a, 0) and
// b = (b cos gamma, b sin gamma), so each conversion must give the
// fractions back; an oblique cell tells the slanted edges apart.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/stemcbed/STEMScanRegion.h"

namespace stem_scan_region_test {

// The drawn point of fractions fa along a and fb along b (upward).
FPoint Drawn(const TSTEMCellShape& c, double fa, double fb)
{
    const double g = c.gamma * M_PI / 180.0;
    return {fa * c.a + fb * c.b * std::cos(g), fb * c.b * std::sin(g)};
}

const TSTEMCellShape kCells[] = {{10, 10, 90}, {3.2, 3.2, 120}, {5, 7, 75}};

} // namespace stem_scan_region_test

using namespace stem_scan_region_test;

TEST(STEMScanRegion, MarksGiveTheirCellFractionsBackInAnyCell)
{
    for (const TSTEMCellShape& c : kCells) {
        SCOPED_TRACE(c.gamma);
        // A point anywhere, and one on the left edge (fraction 0 along a).
        FPoint p = Drawn(c, 0.3, 0.8);
        FPoint f = STEMProbePositionFromSelection(c, &p);
        EXPECT_NEAR(f.x, 0.3, 1e-9);
        EXPECT_NEAR(f.y, 0.2, 1e-9); // down from the top edge
        p = Drawn(c, 0.0, 0.6);
        EXPECT_NEAR(STEMProbePositionFromSelection(c, &p).x, 0.0, 1e-9);

        // The line from (0.1, 0.3) to (0.9, 0.7) of the cell.
        const FPoint s = Drawn(c, 0.1, 0.3), e = Drawn(c, 0.9, 0.7);
        FPoint ls, le;
        STEMLineFromSelection(c, &s, &e, ls, le);
        EXPECT_NEAR(ls.x, 0.1, 1e-9);
        EXPECT_NEAR(ls.y, 0.7, 1e-9);
        EXPECT_NEAR(le.x, 0.9, 1e-9);
        EXPECT_NEAR(le.y, 0.3, 1e-9);

        // The area over fractions 0.2..0.6 along a and 0.3..0.7 along b, given
        // as the drawing gives it: its top-left and bottom-right corners.
        const FPoint tl = Drawn(c, 0.2, 0.7), br = Drawn(c, 0.6, 0.3);
        const TDoubleRect corners{tl.y, tl.x, br.y, br.x};
        const TDoubleRect r = STEMScanAreaFromSelection(c, &corners);
        EXPECT_NEAR(r.left, 0.2, 1e-9);
        EXPECT_NEAR(r.right, 0.6, 1e-9);
        EXPECT_NEAR(r.top, 0.3, 1e-9);
        EXPECT_NEAR(r.bottom, 0.7, 1e-9);
    }
}

TEST(STEMScanRegion, NearEdgesAndTheMiddleSnapAndMissingMarksAreTheDefaults)
{
    const TSTEMCellShape c{10, 10, 90};
    struct Case {
        double fa, fbUp, x, y;
    } cases[] = {{0.005, 0.995, 0.0, 0.0}, {0.995, 0.005, 1.0, 1.0}, {0.505, 0.496, 0.5, 0.5},
                 {-0.2, 1.3, 0.0, 0.0},    {0.25, 0.75, 0.25, 0.25}};
    for (const Case& k : cases) {
        const FPoint p = Drawn(c, k.fa, k.fbUp);
        const FPoint f = STEMProbePositionFromSelection(c, &p);
        EXPECT_DOUBLE_EQ(f.x, k.x) << k.fa;
        EXPECT_DOUBLE_EQ(f.y, k.y) << k.fbUp;
    }
    // A line drawn within 0.1 A of level is made level.
    const FPoint s{0, 5.0}, e{10, 5.06};
    FPoint ls, le;
    STEMLineFromSelection(c, &s, &e, ls, le);
    EXPECT_EQ(ls.y, le.y);

    const TDoubleRect whole = STEMScanAreaFromSelection(c, nullptr);
    EXPECT_EQ(whole.left, 0.0);
    EXPECT_EQ(whole.bottom, 1.0);
    STEMLineFromSelection(c, nullptr, nullptr, ls, le);
    EXPECT_EQ(ls.x, 0.0);
    EXPECT_EQ(le.x, 1.0);
    EXPECT_EQ(ls.y, 0.5);
    const FPoint centre = STEMProbePositionFromSelection(c, nullptr);
    EXPECT_EQ(centre.x, 0.5);
    EXPECT_EQ(centre.y, 0.5);
}
