// Result tables: best cell and threshold marks, shift texts, peak titles.
#include "plots/ResultHighlight.h"

#include <gtest/gtest.h>
#include <cmath>

TEST(ResultTables, LargestWinsAboveTheThresholdAndSmallestBelow)
{
    // Best 1, threshold 0.9: 0.95 and 0.97 beyond, 0.9 not; 0.97 best.
    const std::vector<float> fom = {0.5f, 0.95f, 0.9f, 0.97f, std::nanf(""), 0.97f};
    const TResultHighlight h = HighlightResults(fom, 2, 3, 1.0f, 0.9f);
    EXPECT_EQ(h.bestRow, 1);
    EXPECT_EQ(h.bestColumn, 0); // the first of the two equal values
    EXPECT_EQ(h.beyond, (std::vector<bool>{false, true, false, true, false, true}));
    // Best 0, threshold 4: 3.9 and 0.5 beyond, 0.5 best.
    const TResultHighlight low = HighlightResults({3.9f, 0.5f, 4.0f, 7.0f}, 1, 4, 0.0f, 4.0f);
    EXPECT_EQ(low.bestColumn, 1);
    EXPECT_EQ(low.beyond, (std::vector<bool>{true, true, false, false}));
    // Best equal to the threshold: no division, nothing beyond it.
    const TResultHighlight flat = HighlightResults({1.0f, 1.0f}, 1, 2, 1.0f, 1.0f);
    EXPECT_EQ(flat.beyond, (std::vector<bool>{false, false}));
    // All NaN or too few values: no best cell.
    EXPECT_EQ(HighlightResults({std::nanf("")}, 1, 1, 1.0f, 0.9f).bestRow, -1);
    EXPECT_EQ(HighlightResults({1.0f}, 2, 2, 1.0f, 0.9f).bestRow, -1);
}

TEST(ResultTables, ShiftTextsAndPeakTitles)
{
    EXPECT_EQ(ShiftCellText(0.93f, 2.5f, -2.5f), QStringLiteral("0.9300\n3,-3"));
    EXPECT_EQ(RefinedPeakColumnTitles(false, 8).last(), QStringLiteral("Chi-Sq"));
    EXPECT_EQ(RefinedPeakColumnTitles(true, 10).size(), 10);
    EXPECT_EQ(RefinedPeakColumnTitles(true, 15)[9], QStringLiteral("Ampl-I"));
    EXPECT_TRUE(RefinedPeakColumnTitles(true, 12).isEmpty());
}
