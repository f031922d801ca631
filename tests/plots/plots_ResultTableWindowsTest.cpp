// The result-table windows of the comparisons: titles, the marked cells and
// the cells without a number, and the shift table's two-line cells.
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <cmath>

#include "image/TImage.h"
#include "plots/ImageTableModel.h"
#include "plots/TResultTable.h"

namespace result_table_windows_test {

// Fills the image row by row, so with w = 3 the value at index 3 is the first cell of row 1. The
// list must not hold more than w * h values, since std::copy writes without a bound.
TImage* ResultImage(int w, int h, std::initializer_list<float> values)
{
    auto* image = new TImage(w, h, kPixelFloat32);
    std::copy(values.begin(), values.end(), image->GetData());
    image->SetName("Chi-Square");
    return image;
}

TEST(ResultTableWindows, BestCellBoldGoodCellsRedMissingCellsBlank)
{
    // Row 0 is 3.9, 0.5, 7.0 and row 1 is NaN, 12.0, 0.6. With best 0 and threshold 4, 0.5 lies
    // nearest the best value, 3.9 is still good and 7.0 is not.
    auto* table = new TResultTable(ResultImage(3, 2, {3.9f, 0.5f, 7.0f, std::nanf(""), 12.0f, 0.6f}));
    table->SetMeritLimits(0.0f, 4.0f);
    EXPECT_EQ(table->windowTitle().section(" : ", -1), QStringLiteral("Chi-Square"));
    // Titles are numbered from 1, while the cell indices below start at 0.
    EXPECT_EQ(table->GetColumnTitle(3), QStringLiteral("F3"));
    EXPECT_EQ(table->GetRowTitle(2), QStringLiteral("T2"));
    TImageTableModel* m = table->Model();
    EXPECT_TRUE(m->data(m->index(0, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->data(m->index(1, 2), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m->data(m->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(m->data(m->index(0, 2), Qt::ForegroundRole).isValid());
    EXPECT_EQ(table->GetCellText(0, 1), QStringLiteral("0.5000"));
    EXPECT_EQ(table->GetCellText(0, 2), QStringLiteral("7.000"));
    EXPECT_EQ(table->GetCellText(1, 0), QStringLiteral("-")) << "a result that could not be computed";
    delete table;
}

TEST(ResultTableWindows, ShiftTableReadsThreePixelsPerCell)
{
    // The six pixels form two cells of merit, x shift and y shift: (0.93, 2.5, -2.5) and (0.97,
    // -1, 4).
    auto* table = new TShiftResultTable(ResultImage(6, 1, {0.93f, 2.5f, -2.5f, 0.97f, -1.0f, 4.0f}));
    table->SetMeritLimits(1.0f, 0.9f);
    ASSERT_EQ(table->Columns(), 2);
    ASSERT_EQ(table->Rows(), 1);
    EXPECT_EQ(table->GetColumnTitle(2), QStringLiteral("F2"));
    // Shifts round half away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    EXPECT_EQ(table->GetCellText(0, 0), QStringLiteral("0.9300\n3,-3"));
    EXPECT_EQ(table->GetCellText(0, 1), QStringLiteral("0.9700\n-1,4"));
    EXPECT_EQ(table->Model()->Highlight().bestColumn, 1);
    delete table;
}

} // namespace result_table_windows_test
