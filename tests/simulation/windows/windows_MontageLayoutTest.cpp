// Where results go: the montage grid and which result each cell shows, the
// scaled and the fixed-spacing placement, and the sizes of single results.
#include <gtest/gtest.h>

#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SimulationResults.h"

namespace {

TEST(MontageLayoutTest, GridAndCellIndexFollowTheArrangement)
{
    struct Row {
        int kind, arrangement, columns, rows;
    };
    // 5 potentials, 3 thicknesses, 4 focus values.
    const Row rows[] = {
        {kResultPotential, 0, 1, 5},      {kResultPotential, 1, 1, 5},    {kResultExitWave, 0, 1, 3},
        {kResultExitWavePhase, 1, 3, 1},  {kResultImage, 0, 4, 3},        {kResultImage, 1, 3, 4},
        {kResultImagePlaneWave, 0, 4, 3}, {kResultImage, 2, 1, 1},    {kResultExitWave, 2, 1, 1},
        {kResultPotential, 2, 1, 5}, // potentials keep their column in a custom arrangement
    };
    for (const Row& r : rows) {
        const TMontageGrid g = MontageGridFor(r.kind, r.arrangement, 5, 3, 4);
        EXPECT_EQ(g.columns, r.columns) << r.kind << "/" << r.arrangement;
        EXPECT_EQ(g.rows, r.rows) << r.kind << "/" << r.arrangement;
    }
    // Focus across: row r, column c shows image r*4 + c (thickness r, focus c).
    EXPECT_EQ(MontageCellIndex(kResultImage, 0, 2, 3, 4), 11);
    EXPECT_EQ(MontageCellIndex(kResultImage, 0, 1, 0, 4), 4);
    // Thickness across: row r, column c shows image c*4 + r.
    EXPECT_EQ(MontageCellIndex(kResultImage, 1, 3, 2, 4), 11);
    EXPECT_EQ(MontageCellIndex(kResultImage, 1, 1, 0, 4), 1);
    EXPECT_EQ(MontageCellIndex(kResultExitWave, 1, 0, 2, 4), 2);
    // Every image of the series appears exactly once.
    for (int arrangement : {0, 1}) {
        const TMontageGrid g = MontageGridFor(kResultImage, arrangement, 1, 3, 4);
        std::vector<int> seen(12, 0);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c)
                ++seen.at(size_t(MontageCellIndex(kResultImage, arrangement, r, c, 4)));
        EXPECT_EQ(seen, std::vector<int>(12, 1)) << arrangement;
    }
}

TEST(MontageLayoutTest, ScaledGridShrinksToTheCellAndNeverEnlarges)
{
    TSimulatedImageSettings s; // start 2, 2; gaps 2, 2
    TMontagePlacer wide(s, TMontageGrid{3, 1}, 600, 1000);
    // (600 - (2*2 + 2)) div 3 = 198 pixels per cell.
    QRect cell;
    ASSERT_TRUE(wide.Place(256, 256, 0, cell));
    EXPECT_EQ(cell, QRect(2, 2, 198, 198));
    ASSERT_TRUE(wide.Place(150, 150, 1, cell));
    EXPECT_EQ(cell, QRect(202, 2, 150, 150));
    ASSERT_TRUE(wide.Place(150, 150, 2, cell)); // last column: the next row starts under it
    ASSERT_TRUE(wide.Place(100, 100, 0, cell));
    EXPECT_EQ(cell.topLeft(), QPoint(2, 154));
}

TEST(MontageLayoutTest, FixedSpacingWrapsAndLeavesOneEmptyCell)
{
    TSimulatedImageSettings s;
    TMontagePlacer p(s, TMontageGrid{4, 2}, 700, 2000, false);
    QRect cell;
    std::vector<QPoint> at;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(p.Place(300, 300, i % 4, cell));
        at.push_back(cell.topLeft());
    }
    // 2, 304; x = 606 > 400 wraps; 2, 304 on the next line; the last column
    // of a wrapped row leaves one empty cell, which does not fit either.
    EXPECT_EQ(at[0], QPoint(2, 2));
    EXPECT_EQ(at[1], QPoint(304, 2));
    EXPECT_EQ(at[2], QPoint(2, 304));
    EXPECT_EQ(at[3], QPoint(304, 304));
    EXPECT_EQ(at[4], QPoint(2, 606));
    // A page too short for the next row refuses the image.
    TMontagePlacer shortPage(s, TMontageGrid{1, 3}, 700, 500, false);
    ASSERT_TRUE(shortPage.Place(300, 300, 0, cell));
    EXPECT_FALSE(shortPage.Place(300, 300, 0, cell));
}

TEST(MontageLayoutTest, SingleResultsAreFittedOrEnlargedToAReadableSize)
{
    EXPECT_EQ(SingleResultSize(64, 64, 600, 400, true), QSize(128, 128));
    EXPECT_EQ(SingleResultSize(1024, 512, 600, 400, true), QSize(600, 300));
    EXPECT_EQ(SingleResultSize(200, 100, 600, 400, true), QSize(200, 100));
    EXPECT_EQ(SingleResultSize(64, 64, 600, 400, false), QSize(64, 64));
    // After a calculation: 300 high, at most the window width less 40.
    EXPECT_EQ(CalculatedResultSize(1000, 100, 300, 900), QSize(860, 86));
    EXPECT_EQ(CalculatedResultSize(128, 128, 300, 900), QSize(300, 300));
}

} // namespace
