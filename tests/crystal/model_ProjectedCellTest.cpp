// The projected first cell the crystal view's markers are confined to: a
// parallelogram over its bounding rectangle, checked for a rectangular cell
// and one at gamma = 120 degrees (top edge shifted left by h tan 30).
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/model/ProjectedCell.h"

TEST(ProjectedCell, AreasAreCutToTheParallelogramAndAnEmptyRemainderIsTheWholeCell)
{
    const TIntRect bounds{100, 50, 300, 150}; // left, top, right, bottom
    const TProjectedCell square = TProjectedCell::FromRect(bounds, 90);
    const TProjectedCell oblique = TProjectedCell::FromRect(bounds, 120);
    const int shift = int(std::lround(100 * std::tan(M_PI / 6))); // 58 pixels over the full height
    struct Case {
        const TProjectedCell* cell;
        TIntRect in, out;
    } cases[] = {
        {&square, {120, 60, 200, 100}, {120, 60, 200, 100}},   // inside: unchanged
        {&square, {200, 100, 120, 60}, {120, 60, 200, 100}},   // corners given the other way round
        {&square, {0, 0, 400, 400}, {100, 50, 300, 150}},      // all around: the cell
        {&oblique, {0, 0, 400, 400}, {100, 50, 300, 150}},
        // Halfway down the left edge has moved right by half the shift.
        {&oblique, {0, 100, 200, 140}, {100 + int(std::lround(50 * std::tan(M_PI / 6))), 100, 200, 140}},
        // At 40 pixels above the bottom the right edge stands 40 tan 30 left of the corner.
        {&oblique, {250, 60, 400, 110}, {250, 60, 300 - int(std::lround(40 * std::tan(M_PI / 6))), 110}},
        // Wholly beside the cell: nothing is left, so the whole cell.
        {&square, {320, 60, 390, 100}, {100, 50, 300, 150}},
    };
    for (const Case& c : cases) {
        const TIntRect r = c.cell->ClampArea(c.in);
        EXPECT_EQ(r.left, c.out.left) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.top, c.out.top) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.right, c.out.right) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.in.left << "," << c.in.top;
    }
    EXPECT_EQ(oblique.LeftAt(150), 100 + shift);
    EXPECT_EQ(oblique.RightAt(50), 300 - shift);
}

TEST(ProjectedCell, LinesAreClippedAtTheEdgesTheyCross)
{
    const TProjectedCell cell = TProjectedCell::FromRect({100, 50, 300, 150}, 90);
    auto inside = [](const FPoint& p) { return p.x > 100 && p.x < 300 && p.y > 50 && p.y < 150; };
    struct Case {
        FPoint s, e, outS, outE;
    } cases[] = {
        {{350, 100}, {20, 100}, {100, 100}, {300, 100}},  // right to left, beyond both sides
        {{150, 100}, {250, 100}, {150, 100}, {250, 100}}, // inside: unchanged
        {{150, 100}, {250, 0}, {150, 100}, {200, 50}},    // leaves through the top
        {{50, 0}, {250, 200}, {100, 50}, {200, 150}},     // enters at the corner, leaves through the bottom
        {{20, 20}, {60, 40}, {20, 20}, {60, 40}},         // misses the cell: left alone
    };
    for (const Case& c : cases) {
        FPoint s = c.s, e = c.e;
        cell.ClipLine(s, e, inside);
        EXPECT_NEAR(s.x, c.outS.x, 1e-6) << c.s.x << "," << c.s.y;
        EXPECT_NEAR(s.y, c.outS.y, 1e-6) << c.s.x << "," << c.s.y;
        EXPECT_NEAR(e.x, c.outE.x, 1e-6) << c.s.x << "," << c.s.y;
        EXPECT_NEAR(e.y, c.outE.y, 1e-6) << c.s.x << "," << c.s.y;
    }
}
