// Table images addressed by 1-based column and row, real and complex, and
// the table calls refused on images that are not tables or entries outside.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include <gtest/gtest.h>

namespace tables_entries_test {

using builtin_test_support::RunBuiltinScript;

// Runs short scripts and checks how table entries map onto image pixels. The first test captures
// script variables after the run and compares them with the pixels: an entry is named by column,
// then row, counted from 1 and rounded to the nearest whole number. The second test runs scripts
// that must stop and looks for an expected fragment in the first alert. An image counts as a table
// once its display type says so, and a write to an entry changes the image itself.
TEST(TableBuiltins, EntriesAreReadAndWrittenByColumnAndRow)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image t := createimage(3, 2, icol + 10*irow)\nt.setdisplaytype(\"Table\")\n"
                       "number e32 = gettableentry(t, 3, 2)\nnumber e11 = gettableentry(t, 1.4, 0.6)\n"
                       "settableentry(t, 2, 1, 5)\nnumber back = gettableentry(t, 2, 1)\n"
                       "compleximage z := fft(createimage(4, 4, icol))\nz.setdisplaytype(\"Table\")\n"
                       "complexnumber z21 = gettableentry(z, 2, 1)\nsettableentry(z, 2, 1, 7)\n"
                       "complexnumber z21b = gettableentry(z, 2, 1)\nsettableentry(z, 1, 1, complex(1, 2))\n"
                       "complexnumber z11 = gettableentry(z, 1, 1)\n"
                       "image plain := createimage(3, 3, 1)\ncreatetablefromimage(plain)\n"
                       "image gone := createimage(2, 2, 0)\ngone.setdisplaytype(\"Table\")\ndeletetable(gone)\n"),
        {"t", "e32", "e11", "back", "z21", "z21b", "z11", "plain", "gone"});
    // The checks below dereference captured variables, so a script that stopped early must end the
    // test here.
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The image holds icol + 10*irow, so entry [3,2] gives 2 + 10*1 = 12.
    EXPECT_EQ(run.Number("e32"), 12.0f); // pixel (2, 1)
    // Cutting 0.6 down to 0 would ask for row 0, which lies outside the table.
    EXPECT_EQ(run.Number("e11"), 0.0f);  // 1.4 and 0.6 round to 1
    EXPECT_EQ(run.Number("back"), 5.0f);
    // Entry [2,1] is pixel (1, 0), which started as 1, so a 5 here shows that the write reached
    // the image.
    EXPECT_EQ(run["t"]->Image()->GetPixelValue(1, 0), 5.0f);
    // z21 was read before the 7 was written and z21b after it, so z21 supplies the imaginary part
    // that must survive.
    const std::complex<float> z21 = run["z21"]->ComplexValue(), z21b = run["z21b"]->ComplexValue();
    EXPECT_EQ(z21b.real(), 7.0f);
    EXPECT_EQ(z21b.imag(), z21.imag()); // a plain number leaves the imaginary part
    EXPECT_EQ(run["z11"]->ComplexValue(), std::complex<float>(1, 2));
    // The table shows a copy: the script's image is no table.
    EXPECT_NE(run["plain"]->Image()->GetDisplayType(), kTableDisplay);
    // The variable is still found after deletetable, but its image is gone.
    EXPECT_FALSE(run["gone"]->HoldsValue());
}

TEST(TableBuiltins, MisuseIsRefused)
{
    struct Case {
        const char* script;
        const char* message;
    };
    // In the 3 by 2 table, [2,3] fails by its row (3 > 2) and [0,1] by its column, since counting
    // starts at 1.
    const Case cases[] = {
        {"image a := createimage(3, 2, 0)\nnumber v = gettableentry(a, 1, 1)", "The specified target a is not a Table"},
        {"image a := createimage(3, 2, 0)\ncreatetablefromimage(a)\nnumber v = gettableentry(a, 1, 1)", "is not a Table"},
        {"image t := createimage(3, 2, 0)\nt.setdisplaytype(5)\nnumber v = gettableentry(t, 2, 3)", "Entry [2,3] is not within the table"},
        {"image t := createimage(3, 2, 0)\nt.setdisplaytype(5)\nsettableentry(t, 0, 1, 1)", "Entry [0,1] is not within the table"},
        {"image t := createimage(3, 2, 0)\nt.setdisplaytype(5)\nnumber v = gettableentry(t, 1)", "Wrong number of arguments to GetTableEntry"},
        {"number n = 1\nnumber v = gettableentry(n, 1, 1)", "is not an Image/Table"},
        {"image t := getfronttable()", "No (or undefined) front table window"},
        {"image t := createimage(3, 2, 0)\nt.setdisplaytype(5)\ndeletetable(t)\nnumber v = gettableentry(t, 1, 1)", "does not exist"},
        {"number n = 2\ndeletetable(n)", "is not an image variable"},
        {"createtablefromimage()", "Wrong number of arguments to CreateTableFromImage"},
        {"createtablefromimage(nosuch)", "Argument nosuch to CreateTableFromImage does not exist"},
        {"number n = 1\nsettableentry(n, 1, 1, 2)", "Argument n to SetTableEntry is not an image/table"},
        // A misspelt table name stops the run rather than dropping the write.
        {"settableentry(nosuch, 1, 1, 2)", "'nosuch' is not defined"},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QLatin1String(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << c.script << " -> " << run.FirstAlert().toStdString();
    }
}

} // namespace tables_entries_test
