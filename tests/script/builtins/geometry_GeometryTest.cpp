// Geometry built-ins on small images whose results are worked out here.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include <gtest/gtest.h>

namespace geometry_test {

using builtin_test_support::RunBuiltinScript;

// Copies row y of an image from left to right, so a whole row can be compared with a literal list
// in one check. The row defaults to 0, which is all there is in a one-row image. The image must
// not be null, and y must lie within its height.
std::vector<float> RowOf(const TImage* image, int y = 0)
{
    std::vector<float> v;
    for (int x = 0; x < image->Width(); ++x)
        v.push_back(image->GetPixelValue(x, y));
    return v;
}

// Pixel values encode their own position (icol + 3*irow, icol + 1000*irow), so a single value
// shows which source pixel landed where.
TEST(GeometryBuiltins, ShiftsFlipsExtractRepeat)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image r := createimage(4, 1, icol + 1)\nimage s = shift(r, 1, 0)\nimage o = shiftorigin(r, 1, 0)\n"
                       "image big := createimage(128, 128, icol + 1000*irow)\nimage e = extract(big, 64, 64, 32, 32)\n"
                       "image sq := createimage(3, 2, icol + 3*irow)\nimage f = fliphorizontal(sq * 2)\n"
                       "image v = flipvertical(sq)\nimage t = repeat(sq, 2.5, 1)\nimage left = rotateleft(r)\n"
                       "image h5 := createimage(5, 5, icol + 5*irow)\nimage a = shift(h5)\nimage b = shiftorigin(h5)\n"),
        {"s", "o", "e", "sq", "f", "v", "t", "left", "a", "b"});
    // Ends the test at once if the script stopped early, because the checks below dereference
    // images that the script makes.
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // shift moves content towards higher columns and wraps: the 4 of {1, 2, 3, 4} leaves on the
    // right and comes back first. shiftorigin goes the other way, making column 1 the first pixel.
    EXPECT_EQ(RowOf(run["s"]->Image()), (std::vector<float>{4, 1, 2, 3}));
    EXPECT_EQ(RowOf(run["o"]->Image()), (std::vector<float>{2, 3, 4, 1}));
    const TImage* e = run["e"]->Image();
    ASSERT_EQ(e->Width(), 32);
    // extract takes the centre of the region, not its corner: a 32-wide region around 64 starts at
    // 64 - 16 = 48, on both axes.
    EXPECT_FLOAT_EQ(e->GetPixelValue(0, 0), 48 + 1000 * 48);
    // sq * 2 stands for sq itself, which is flipped into a new image and kept.
    EXPECT_EQ(RowOf(run["f"]->Image()), (std::vector<float>{2, 1, 0}));
    EXPECT_EQ(RowOf(run["sq"]->Image()), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(RowOf(run["v"]->Image()), (std::vector<float>{3, 4, 5}));
    // The count 2.5 gives three whole copies of the 3-pixel width, hence 9.
    EXPECT_EQ(run["t"]->Image()->Width(), 9);
    EXPECT_EQ(run["left"]->Image()->Height(), 4);
    // On an odd size the two half shifts differ by one pixel.
    EXPECT_FLOAT_EQ(run["a"]->Image()->GetPixelValue(2, 2), 0);
    // With 5 / 2 = 2, shift has carried pixel (0, 0), value 0, to (2, 2), while shiftorigin has
    // brought pixel (2, 2), value 2 + 5*2 = 12, to (0, 0).
    EXPECT_FLOAT_EQ(run["b"]->Image()->GetPixelValue(0, 0), 12);
}

// rotate(src, degrees) turns a copy, one-row images included; rotate(src,
// degrees, dst) puts the turned copy into dst (refusing a one-row source),
// and a source variable without an image gives nothing, without an error.
TEST(GeometryBuiltins, RotateInBothForms)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image src := createimage(4, 3, icol + 10*irow)\nimage dst := createimage(2, 2, 0)\n"
                       "rotate(src, 90, dst)\nimage two = rotate(src, -90)\n"
                       "image row := createimage(5, 1, icol)\nimage turned = rotate(row, 180)\n"
                       "image empty\nimage none = rotate(empty, 30)\nrotate(empty, 30, dst)\n"),
        {"src", "dst", "two", "turned", "none"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // A quarter turn one way (dst) and the other (two): (x, y) from (3 - y, x) and (y, 2 - x).
    const TImage* dst = run["dst"]->Image();
    const TImage* two = run["two"]->Image();
    ASSERT_TRUE(dst && two);
    // dst began as 2 x 2 and now has the turned shape of the 4 x 3 source, so the call replaces
    // its size as well as its pixels.
    ASSERT_EQ(dst->Width(), 3);
    ASSERT_EQ(dst->Height(), 4);
    ASSERT_EQ(two->Width(), 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
            // The script's last call, rotate(empty, 30, dst), runs after the quarter turn, so
            // these values also show that an empty source leaves dst as it was.
            EXPECT_FLOAT_EQ(dst->GetPixelValue(x, y), float((3 - y) + 10 * x)) << x << "," << y;
            EXPECT_FLOAT_EQ(two->GetPixelValue(x, y), float(y + 10 * (2 - x))) << x << "," << y;
        }
    EXPECT_FLOAT_EQ(run["src"]->Image()->GetPixelValue(3, 2), 23.0f); // the source is kept
    EXPECT_EQ(RowOf(run["turned"]->Image()), (std::vector<float>{4, 3, 2, 1, 0}));
    // The variable exists but holds no image, and the completed run above shows that this raised
    // no error.
    EXPECT_FALSE(run["none"]->Image());

    const builtin_test_support::TStopCase cases[] = {
        {"image row := createimage(5, 1, icol)\nimage d := createimage(2, 2, 0)\nrotate(row, 30, d)",
         "Rotate is not implemented on a 1D image"},
        {"image s := createimage(4, 4, 0)\nnumber n = 1\nrotate(s, 30, n)", "Third argument n to Rotate is not an image"},
        {"number n = 1\nimage r = rotate(n, 30)", "Argument n to Rotate is not an image"},
        {"image s := createimage(4, 4, 0)\nimage r = rotate(s)", "Wrong number of arguments to Rotate"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// Each script breaks one rule, and the text beside it is a fragment of the message expected. In
// the first two, the centred region leaves the 128 x 128 image: columns would start at 10 - 16 =
// -6, and rows would run from 104 to 135. The complex case asks for a region that would fit, so
// only the image's type can stop it.
TEST(GeometryBuiltins, RegionsAndShapesAreChecked)
{
    const builtin_test_support::TStopCase cases[] = {
        {"image big := createimage(128, 128, 0)\nimage e = extract(big, 10, 64, 32, 32)", "not within the bounds"},
        {"image big := createimage(128, 128, 0)\nimage e = extract(big, 64, 120, 32, 32)", "not within the bounds"},
        {"image big := createimage(128, 128, 0)\nimage e = extract(big, 64, 64, 0, 32)", "at least 1"},
        {"compleximage c := complex(createimage(8, 8, 0), createimage(8, 8, 0))\nimage e = extract(c, 4, 4, 2, 2)",
         "Extract: First argument must be a source image"},
        {"image r := createimage(100, 1, 0)\nimage f = fliphorizontal(r)", "FlipHorizontal is not implemented on a 1D image"},
        {"image r := createimage(4, 4, 0)\nimage f = repeat(r, 0, 1)", "at least 1"},
        {"image r := createimage(4, 4, 0)\nimage f = repeat(r, 1e9, 1e9)", "too large"},
        {"image r := createimage(4, 4, 0)\nimage f = scale(r, -5, 10)", "above 0"},
        {"image r := createimage(4, 4, 0)\nimage f = shift(r, 1)", "Wrong number of arguments to Shift"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// An argument that starts with a variable stands for the variable in the
// flips, turns, scale and shifts; extract and repeat take the value. A shift
// of a computed image, or of an image variable holding none, shows an alert
// and ends the run.
TEST(GeometryBuiltins, ArgumentsStandForTheirVariable)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image r := createimage(4, 1, icol + 1)\nimage s = shift(r * 2, 1, 0)\n"
                       "image o = shiftorigin(r + 10, 1, 0)\nimage r2 := createimage(2, 2, icol + 1)\nimage t = repeat(r2 * 2, 2, 1)\n"
                       "image big := createimage(8, 8, icol)\nimage e = extract(big * 2, 4, 4, 2, 2)\n"
                       "image l = rotateleft(r * 3)\nimage q = rotate(big * 2, 0)\n"),
        {"r", "s", "o", "t", "e", "l", "q"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Had the computed value been shifted, this row would be {8, 2, 4, 6}; the factor 2 is dropped
    // because the argument stands for r.
    EXPECT_EQ(RowOf(run["s"]->Image()), (std::vector<float>{4, 1, 2, 3}));
    EXPECT_EQ(RowOf(run["o"]->Image()), (std::vector<float>{2, 3, 4, 1}));
    // Here the factor counts: row 0 of r2 is {1, 2}, doubled to {2, 4} and then repeated.
    EXPECT_EQ(RowOf(run["t"]->Image()), (std::vector<float>{2, 4, 2, 4}));
    // The 2-wide region around 4 starts at column 3, and the doubled value there is 6.
    EXPECT_FLOAT_EQ(run["e"]->Image()->GetPixelValue(0, 0), 6);
    // Adding both ends of the turned column gives 1 + 4 whichever end comes first; with the factor
    // 3 kept, the sum would be 15.
    EXPECT_FLOAT_EQ(run["l"]->Image()->GetPixelValue(0, 0) + run["l"]->Image()->GetPixelValue(0, 3), 5);
    EXPECT_FLOAT_EQ(run["q"]->Image()->GetPixelValue(3, 3), 3);
    EXPECT_EQ(RowOf(run["r"]->Image()), (std::vector<float>{1, 2, 3, 4}));

    // A computed image has no variable name, so its message says arg, whereas an empty variable is
    // reported by its own name.
    const char* alerted[][2] = {
        {"image r := createimage(4, 4, 0)\nimage s = shift(rotateleft(r), 1, 0)",
         "First Argument arg to Shift is not an image variable"},
        {"image r := createimage(4, 4, 0)\nimage s = shiftorigin(rotateleft(r))",
         "First Argument arg to ShiftOrigin is not an image variable"},
        {"image e\nimage s = shift(e)", "The Image e does not exist"},
    };
    for (const auto& c : alerted) {
        const auto stopped = RunBuiltinScript(QString::fromLatin1(c[0]));
        EXPECT_FALSE(stopped.completed) << c[0];
        // Exactly two alerts are required, the specific message and then the general script error.
        // The count is asserted first so that indexing the list below stays in range.
        ASSERT_EQ(stopped.alerts.size(), 2) << c[0];
        EXPECT_EQ(stopped.alerts[0], QLatin1String(c[1]));
        EXPECT_TRUE(stopped.alerts[1].contains(QLatin1String("Script Execution Error"))) << c[0];
    }
    const builtin_test_support::TStopCase cases[] = {
        {"number n = 1\nimage s = shift(n)", "Argument n to Shift is not an image"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace geometry_test
