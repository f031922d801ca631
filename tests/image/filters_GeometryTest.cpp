// Padding, tiling, flips, rotations, shifts and merging.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/ImageCounters.h"
#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

using imagetest::RealImage;

TImage Indexed(int w, int h)
{
    // Each value tells where its pixel came from: 203 is column 3 of row 2. Checks after a move
    // can therefore name the source pixel.
    return RealImage(w, h, [=](int x, int y) { return float(x + 100 * y); });
}

TEST(FiltersGeometry, QuarterTurnsFlipsAndTranspose)
{
    TImage a = Indexed(5, 3);
    a.SetScale(2.0f, 3.0f);
    // Each operation changes its image in place, so each gets its own copy and a stays as the
    // reference.
    TImage r(a), l(a), r90(a), l90(a), t(a), h180(a);
    r.RotateRight();
    l.RotateLeft();
    r90.Rotate(90.0f);
    l90.Rotate(-90.0f);
    t.Transpose();
    h180.Rotate(180.0f);
    ASSERT_EQ(r.Width(), 3);
    ASSERT_EQ(r.Height(), 5);
    // A quarter turn swaps the axes, so the scales must swap with the sizes.
    EXPECT_EQ(r.XScale(), 3.0f);
    EXPECT_TRUE(r.SizeChanged());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            // Turning right brings the bottom left corner to the top left: r(0, 0) is a(0, 2) =
            // 200. Turning left brings the top right corner there: l(0, 0) is a(4, 0) = 4.
            EXPECT_EQ(r.GetPixelValue(x, y), a.GetPixelValue(y, 2 - x));
            EXPECT_EQ(l.GetPixelValue(x, y), a.GetPixelValue(4 - y, x));
            EXPECT_EQ(r90.GetPixelValue(x, y), r.GetPixelValue(x, y));
            EXPECT_EQ(l90.GetPixelValue(x, y), l.GetPixelValue(x, y));
            EXPECT_EQ(t.GetPixelValue(x, y), a.GetPixelValue(y, x));
        }
    EXPECT_EQ(h180.GetPixelValue(0, 0), a.GetPixelValue(4, 2));
    TImage f(a);
    f.SetCellAngle(60.0f);
    f.FlipHorizontal();
    // Mirroring one axis turns the cell angle into its supplement, 180 - 60 = 120.
    EXPECT_EQ(f.CellAngle(), 120.0f);
    EXPECT_EQ(f.GetPixelValue(0, 1), a.GetPixelValue(4, 1));
    // Both flips together equal a half turn, so the first pixel now comes from the last one, (4,
    // 2).
    f.FlipVertical();
    EXPECT_EQ(f.GetPixelValue(0, 0), a.GetPixelValue(4, 2));
}

TEST(FiltersGeometry, FreeRotationSizeCornersAndCounter)
{
    TImage a = RealImage(100, 100, [](int, int) { return 1.0f; });
    const std::int64_t before = ImageMemory();
    a.Rotate(45.0f);
    // The image grows to hold the turned square: 100 * sqrt(2) is 141.4, cut to 141. Corners that
    // no source pixel covers are filled with 0.
    EXPECT_EQ(a.Width(), 141);
    EXPECT_EQ(a.Height(), 141);
    EXPECT_EQ(a.GetPixelValue(0, 0), 0.0f);
    EXPECT_NEAR(a.GetPixelValue(70, 70), 1.0f, 1e-6);
    // The counter is in bytes, four per real pixel, and must follow the new size: (19881 - 10000)
    // * 4 = 39524.
    EXPECT_EQ(ImageMemory() - before, std::int64_t(141 * 141 - 100 * 100) * 4);
    TImage c = RealImage(40, 30, [](int x, int) { return float(x); });
    c.MakeComplex();
    c.Rotate(30.0f);
    EXPECT_TRUE(c.IsComplex());
}

TEST(FiltersGeometry, ShiftsWholeAndFractional)
{
    TImage a = Indexed(6, 4);
    TImage s(a);
    // A positive shift reads from further right, so the content moves left: new pixel x takes old
    // pixel x + 1, and the last column takes the first.
    s.Shift(1, 0);
    EXPECT_EQ(s.GetPixelValue(0, 0), 1.0f);
    EXPECT_EQ(s.GetPixelValue(5, 2), a.GetPixelValue(0, 2));
    TImage n(a);
    n.Shift(-2, -1);
    EXPECT_EQ(n.GetPixelValue(0, 0), a.GetPixelValue(4, 3));
    TImage h(a);
    // Half a pixel averages two neighbours, (100 + 101) / 2 = 100.5. In the last column the right
    // neighbour is the wrapped first pixel.
    h.Shift(0.5f, 0);
    EXPECT_FLOAT_EQ(h.GetPixelValue(0, 1), 100.5f);
    EXPECT_FLOAT_EQ(h.GetPixelValue(5, 1), (105.0f + 100.0f) / 2);
    TImage far(a); // more than one period still wraps
    // 12.5 is two periods of 6 plus 0.5, and -7 is two periods of -4 plus 1. Pixel (0, 0) thus
    // reads (0.5, 1), the value h has at (0, 1).
    far.Shift(12.5f, -7.0f);
    EXPECT_FLOAT_EQ(far.GetPixelValue(0, 0), h.GetPixelValue(0, 1));
    // Whole shifts far beyond any integer wrap too, by what they leave over a
    // period; infinite shifts leave the image alone.
    TImage huge(a), expected(a);
    huge.Shift(-1e30f, 1e30f);
    expected.Shift(float(-std::fmod(double(1e30f), 6.0)), float(std::fmod(double(1e30f), 4.0)));
    TImage endless(a);
    endless.Shift(std::numeric_limits<float>::infinity(), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(huge.GetPixelValue(x, y), expected.GetPixelValue(x, y)) << x << "," << y;
            EXPECT_EQ(endless.GetPixelValue(x, y), a.GetPixelValue(x, y));
        }
}

TEST(FiltersGeometry, PaddingTilingRepeat)
{
    TImage a = Indexed(3, 2);
    const std::int64_t before = ImageMemory();
    struct Case { int where; int cx, cy; };
    // Each case pairs a placement code with the corner where the 3 x 2 source must land in the 6 x
    // 5 result. Code 0 centres it, halving the margins of 3 to 1; codes 1 to 4 are top left, top
    // right, bottom left and bottom right.
    for (Case c : {Case{0, 1, 1}, Case{1, 0, 0}, Case{2, 3, 0}, Case{3, 0, 3}, Case{4, 3, 3}}) {
        TImage p(a);
        p.PadWithConstant(6, 5, c.where, -1.0f, 0.0f);
        ASSERT_EQ(p.Width(), 6);
        EXPECT_EQ(p.GetPixelValue(c.cx + 2, c.cy + 1), a.GetPixelValue(2, 1)) << c.where;
        // The 30 - 6 = 24 new pixels hold -1 each, so the sum falls from 306 to 282.
        EXPECT_EQ(p.GetArray()->GetSum(), double(a.GetArray()->GetSum()) - (30 - 6)) << c.where;
    }
    // The padded copies are gone by now, so the counter must be back where it started, including
    // the memory added by padding.
    EXPECT_EQ(ImageMemory(), before);
    {
        testsupport::AlertRecorder alerts;
        TImage p(a);
        // Width 2 is less than the image's 3, so padding is refused with one alert and the image
        // keeps its size.
        p.PadWithConstant(2, 5, 0, 0, 0);
        EXPECT_EQ(p.Width(), 3);
        EXPECT_EQ(alerts.Alerts().size(), 1);
    }
    // A spectrum keeps its frequencies whatever the placement.
    TImage s = Indexed(4, 4);
    s.FFT();
    TImage corner(s);
    // A plain copy to the bottom right would move the zero frequency to (4, 4). It must stay at
    // (0, 0), with frequency (-1, -1) going from pixel (3, 3) to (7, 7).
    corner.PadWithConstant(8, 8, kPadBottomRight, 0, 0);
    EXPECT_EQ(corner.GetArray()->AtWrapped(-1, -1)[0], s.GetArray()->AtWrapped(-1, -1)[0]);
    EXPECT_EQ(corner.GetArray()->At(0, 0)[0], s.GetArray()->At(0, 0)[0]);

    TImage t(a);
    EXPECT_TRUE(t.Tile(1, 1));
    ASSERT_TRUE(t.Tile(2, 3));
    EXPECT_EQ(t.Width(), 6);
    EXPECT_EQ(t.Height(), 6);
    // Tiles repeat by remainder: (4 % 3, 5 % 2) is (1, 1).
    EXPECT_EQ(t.GetPixelValue(4, 5), a.GetPixelValue(1, 1));
    TImage r(a);
    r.Repeat(2, 3);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(r.GetData()[i], t.GetData()[i]);
}

TEST(FiltersGeometry, MergeAndFileNames)
{
    TImage a = RealImage(6, 6, [](int, int) { return 0.0f; });
    TImage b = Indexed(3, 3);
    // Source pixel (i, j) lands at (4 + i, j - 1), so row 0 and column 2 of b fall outside and are
    // dropped.
    a.Merge(&b, 4, -1); // clipped at the right and top
    EXPECT_EQ(a.GetPixelValue(4, 0), b.GetPixelValue(0, 1));
    EXPECT_EQ(a.GetPixelValue(5, 1), b.GetPixelValue(1, 2));
    EXPECT_EQ(a.GetPixelValue(3, 0), 0.0f);
    TImage c(b);
    c.MakeComplex();
    // Read after c became complex, so the difference holds only the growth of a: one more float of
    // 4 bytes for each of its 36 pixels.
    const std::int64_t before = ImageMemory();
    a.Merge(&c, 0, 0);
    EXPECT_TRUE(a.IsComplex());
    EXPECT_EQ(ImageMemory() - before, 36 * 4);
    EXPECT_EQ(a.GetPixelValue(1, 1), b.GetPixelValue(1, 1));

    char out[512];
    FileNameFromPath("/data/series/img_01.tif", out);
    EXPECT_STREQ(out, "img_01.tif");
    FileNameFromPath("plain", out);
    EXPECT_STREQ(out, "plain");
    char small[4];
    // The size includes the terminating zero, so a buffer of 4 holds three characters and the name
    // is cut to fit.
    FileNameFromPath("a/abcdef", small, sizeof small);
    EXPECT_STREQ(small, "abc");
}

} // namespace
