// Geometry built-ins on small images whose results are worked out here.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include <gtest/gtest.h>

namespace geometry_test {

using builtin_test_support::RunBuiltinScript;

std::vector<float> RowOf(const TImage* image, int y = 0)
{
    std::vector<float> v;
    for (int x = 0; x < image->Width(); ++x)
        v.push_back(image->GetPixelValue(x, y));
    return v;
}

TEST(GeometryBuiltins, ShiftsFlipsExtractRepeat)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image r := createimage(4, 1, icol + 1)\nimage s = shift(r, 1, 0)\nimage o = shiftorigin(r, 1, 0)\n"
                       "image big := createimage(128, 128, icol + 1000*irow)\nimage e = extract(big, 64, 64, 32, 32)\n"
                       "image sq := createimage(3, 2, icol + 3*irow)\nimage f = fliphorizontal(sq * 2)\n"
                       "image v = flipvertical(sq)\nimage t = repeat(sq, 2.5, 1)\nimage left = rotateleft(r)\n"
                       "image h5 := createimage(5, 5, icol + 5*irow)\nimage a = shift(h5)\nimage b = shiftorigin(h5)\n"),
        {"s", "o", "e", "sq", "f", "v", "t", "left", "a", "b"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(RowOf(run["s"]->Image()), (std::vector<float>{4, 1, 2, 3}));
    EXPECT_EQ(RowOf(run["o"]->Image()), (std::vector<float>{2, 3, 4, 1}));
    const TImage* e = run["e"]->Image();
    ASSERT_EQ(e->Width(), 32);
    EXPECT_FLOAT_EQ(e->GetPixelValue(0, 0), 48 + 1000 * 48);
    // The doubled values are flipped; the variable itself is unchanged.
    EXPECT_EQ(RowOf(run["f"]->Image()), (std::vector<float>{4, 2, 0}));
    EXPECT_EQ(RowOf(run["sq"]->Image()), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(RowOf(run["v"]->Image()), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(run["t"]->Image()->Width(), 9);
    EXPECT_EQ(run["left"]->Image()->Height(), 4);
    // On an odd size the two half shifts differ by one pixel.
    EXPECT_FLOAT_EQ(run["a"]->Image()->GetPixelValue(2, 2), 0);
    EXPECT_FLOAT_EQ(run["b"]->Image()->GetPixelValue(0, 0), 12);
}

TEST(GeometryBuiltins, RegionsAndShapesAreChecked)
{
    const builtin_test_support::TStopCase cases[] = {
        {"image big := createimage(128, 128, 0)\nimage e = extract(big, 10, 64, 32, 32)", "not within the bounds"},
        {"image big := createimage(128, 128, 0)\nimage e = extract(big, 64, 120, 32, 32)", "not within the bounds"},
        {"image big := createimage(128, 128, 0)\nimage e = extract(big, 64, 64, 0, 32)", "at least 1"},
        {"image r := createimage(100, 1, 0)\nimage f = fliphorizontal(r)", "FlipHorizontal is not implemented on a 1D image"},
        {"image r := createimage(4, 4, 0)\nimage f = repeat(r, 0, 1)", "at least 1"},
        {"image r := createimage(4, 4, 0)\nimage f = repeat(r, 1e9, 1e9)", "too large"},
        {"image r := createimage(4, 4, 0)\nimage f = scale(r, -5, 10)", "above 0"},
        {"image r := createimage(4, 4, 0)\nimage f = shift(r, 1)", "Wrong number of arguments to Shift"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace geometry_test
