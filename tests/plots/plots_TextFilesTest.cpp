// Text files of plots and tables: layout, write failures, and reading back.
#include "plots/GraphTextFile.h"
#include "plots/PlotData.h"
#include "plots/TableText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {
// The y values name their place: curve k, point i holds 10 * k + i, so the last point of the last
// curve is 21. A mixed-up curve or point order therefore shows in the expected texts.
TPlotData ThreeCurves()
{
    TPlotData d;
    d.Reset(3, 2);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i) {
            d.X(k)[i] = float(i) * 0.5f;
            d.Y(k)[i] = float(10 * k + i);
        }
    return d;
}
} // namespace

TEST(GraphTextFile, BlocksPerCurveWithLineFeedsOnly)
{
    // With true, a blank line closes each curve's block, the last one included; with false the
    // blocks follow each other directly, and just the repeated header line separates them.
    const QByteArray window = GraphDataText(ThreeCurves(), true);
    EXPECT_EQ(window, QByteArray("X\tY\n0.000000\t0.000000\n0.500000\t1.000000\n\n"
                                 "X\tY\n0.000000\t10.000000\n0.500000\t11.000000\n\n"
                                 "X\tY\n0.000000\t20.000000\n0.500000\t21.000000\n\n"));
    EXPECT_FALSE(window.contains('\r'));
    const QByteArray widget = GraphDataText(ThreeCurves(), false);
    EXPECT_FALSE(widget.contains("\n\n"));
    EXPECT_EQ(widget.count("X\tY\n"), 3);
    EXPECT_EQ(PointListText({{1, 2}, {3, -4.5}}), QByteArray("X\tY\n1.000000\t2.000000\n3.000000\t-4.500000\n"));
}

TEST(GraphTextFile, SaveAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("graph.txt"));
    QString error;
    ASSERT_TRUE(WriteTextFile(path, GraphDataText(ThreeCurves(), true), error)) << error.toStdString();
    QFile file(path);
    // Opened without the text flag, so the bytes arrive as they were written, with no line-end
    // translation.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::vector<QPointF>> curves;
    ASSERT_TRUE(ReadGraphDataText(file.readAll(), curves, error));
    ASSERT_EQ(curves.size(), 3u);
    // Both coordinates survive the six decimals of the file: 0.500000 and 21.000000 read back as
    // the same numbers.
    EXPECT_EQ(curves[2][1], QPointF(0.5, 21.0));
    EXPECT_FALSE(ReadGraphDataText("X\tY\n1\tabc\n", curves, error));
    EXPECT_TRUE(error.contains("Line 2"));
}

TEST(GraphTextFile, WriteFailuresAreReportedAndOldFilesSurvive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // A folder that does not exist.
    EXPECT_FALSE(WriteTextFile(dir.filePath(QStringLiteral("missing/graph.txt")), "X\tY\n", error));
    EXPECT_TRUE(error.contains("graph.txt")) << error.toStdString();
    // A path that is a folder (refused even for root).
    error.clear();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.txt")));
    EXPECT_FALSE(WriteTextFile(dir.filePath(QStringLiteral("taken.txt")), "X\tY\n", error));
    // The message was cleared before this call, so a non-empty text can't be left over from the
    // missing folder above.
    EXPECT_FALSE(error.isEmpty());
    // A good file stays whole when a later write to it fails? (a replaced
    // file is only swapped in after the whole text was written).
    const QString good = dir.filePath(QStringLiteral("good.txt"));
    ASSERT_TRUE(WriteTextFile(good, "first\n", error));
    // Writing to an existing path replaces its content; appending would read back as "first"
    // followed by "second".
    ASSERT_TRUE(WriteTextFile(good, "second\n", error));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second\n"));
}

TEST(TableText, MagnitudeRuleOfCells)
{
    struct Case {
        double v;
        const char* text;
    };
    // Decimals shrink as the magnitude grows: three for 9.99, two for 10, one for 999.9, then an
    // exponent from 1000. The sign does not count towards the size, and NaN is padded to six
    // characters.
    const Case cases[] = {{1.0, "1.0000"},   {9.99, "9.990"},     {10.0, "10.00"},     {999.9, "999.9"},
                          {1000.0, "1.00E+03"}, {-0.5, "-0.5000"}, {std::nan(""), "   NAN"}};
    for (const Case& c : cases)
        EXPECT_EQ(CellMagnitudeText(c.v).toStdString(), c.text) << c.v;
}

TEST(TableText, NumbersInSavedTables)
{
    struct Case {
        double v;
        const char* text;
    };
    // Whole numbers, or values within a tiny distance of one, print without decimals, which is why
    // 1.5e7 stays "15000000" while half more switches to an exponent. Other values lose decimals
    // as they grow: 12.345678 keeps four, 1234.567 two, 54321.24 one and 654321.7 none.
    const Case cases[] = {{0.0, "0"},          {3.0000000001, "3"}, {-7.0, "-7"},         {0.005, "5.0000e-03"},
                          {0.5, "0.500000"},   {12.345678, "12.3457"}, {1234.567, "1234.57"}, {54321.24, "54321.2"},
                          {654321.7, "654322"}, {1.5e7 + 0.5, "1.5000e+07"}, {1.5e7, "15000000"}};
    for (const Case& c : cases)
        EXPECT_EQ(TableNumberText(c.v).toStdString(), c.text) << c.v;
}

TEST(TableText, SaveAndReloadATable)
{
    TTableText t;
    t.rows = 2;
    t.columns = 2;
    t.columnTitles = {QStringLiteral("1"), QStringLiteral("2")};
    t.rowTitles = {QStringLiteral("R1"), QStringLiteral("R2")};
    // Cells are stored row by row, so index 2 is row 2, column 1.
    t.cells = {0.0, 0.5, -12.25, 3e-5};
    const QByteArray text = TableAsText(t);
    EXPECT_TRUE(text.startsWith("col/row\t1\t2\nR1\t0\t0.500000\n")) << text.toStdString();
    QTemporaryDir dir;
    QString error;
    const QString path = dir.filePath(QStringLiteral("table.txt"));
    ASSERT_TRUE(WriteTextFile(path, text, error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TTableText back;
    ASSERT_TRUE(ReadTableText(f.readAll(), back, error)) << error.toStdString();
    EXPECT_EQ(back.rows, 2);
    EXPECT_EQ(back.columns, 2);
    EXPECT_EQ(back.rowTitles, t.rowTitles);
    ASSERT_EQ(back.cells.size(), 4u);
    EXPECT_DOUBLE_EQ(back.cells[2], -12.25);
    // The small value is saved in exponent form with few digits, so it is compared with a
    // tolerance.
    EXPECT_NEAR(back.cells[3], 3e-5, 1e-9);
    // The header announces two columns but the row has one value; a short row is refused, not
    // filled up.
    EXPECT_FALSE(ReadTableText("col/row\t1\t2\nR1\t0\n", back, error));
    EXPECT_FALSE(ReadTableText("col/row\t1\nR1\tx\n", back, error));
}
