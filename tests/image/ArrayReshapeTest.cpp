/*
 * Checks operations that rework a whole array: resizing, tiling, shifting, ring averages and sums,
 * window products and loading raw data. Small arrays are built from a formula in x and y or from
 * literal bytes, changed by one call, and compared with values that can be worked out by hand.
 * Resize, shift and window product all treat the source as periodic, so positions past one edge
 * read from the opposite edge. Refused calls return false, and the tests then look at the
 * unchanged width or at the number of alerts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ArrayTestHelpers.h"
#include "support/TestSupport.h"

using namespace arraytest;
using cf = std::complex<float>;

namespace {
// Copies FloatCount() floats rather than Count() pixels, so a complex array would yield its real
// and imaginary parts in turn.
std::vector<float> Values(const TArray& a)
{
    return std::vector<float>(a.Data(), a.Data() + a.FloatCount());
}
} // namespace

TEST(ArrayReshape, ResizeInterpolatesPeriodically)
{
    TArray a = RealArray(2, 1, [](int x, int) { return 10.0f * float(x); });
    const std::int64_t before = ArrayMemory();
    EXPECT_TRUE(a.Resize(4, 1));
    // Output x reads source position x * 2 / 4. The last one reads 1.5, halfway between 10 and the
    // first pixel again, hence 5 and not 10.
    EXPECT_EQ(Values(a), (std::vector<float>{0, 5, 10, 5}));
    // Two more real pixels of 4 bytes each.
    EXPECT_EQ(ArrayMemory() - before, 8);
    EXPECT_TRUE(a.Resize(4, 1));

    TArray z = ComplexArray(3, 3, [](int x, int y) { return cf(float(x), float(y)); });
    EXPECT_TRUE(z.Resize(5, 2));
    EXPECT_EQ(z.Width(), 5);
    EXPECT_EQ(z.Count(), 10);
    EXPECT_TRUE(z.IsComplex());

    testsupport::AlertRecorder alerts;
    EXPECT_FALSE(z.Resize(0, 3));
    EXPECT_EQ(z.Width(), 5);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST(ArrayReshape, RepeatTiles)
{
    TArray a = RealArray(2, 2, [](int x, int y) { return float(2 * y + x); });
    EXPECT_TRUE(a.Repeat(1, 1));
    EXPECT_EQ(a.Width(), 2);
    EXPECT_TRUE(a.Repeat(2, 3));
    ASSERT_EQ(a.Width(), 4);
    ASSERT_EQ(a.Height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(*a.At(x, y), float(2 * (y % 2) + x % 2));
    testsupport::AlertRecorder alerts;
    // 400000 x 600000 pixels exceed the range of an int, so the call must refuse and keep the 4 x
    // 6 array.
    EXPECT_FALSE(a.Repeat(100000, 100000));
    EXPECT_FALSE(a.Repeat(0, 2));
    EXPECT_EQ(a.Width(), 4);
}

TEST(ArrayReshape, ShiftWrapsByAnyDistance)
{
    // Builds a fresh 1 2 3 on each call so that shifts do not add up. Pixel x takes the value at x
    // + dx, counted modulo the width of 3.
    auto shifted = [](float dx) {
        TArray a = RealArray(3, 1, [](int x, int) { return float(x + 1); });
        a.Shift(dx, 0.0f);
        return Values(a);
    };
    EXPECT_EQ(shifted(1.0f), (std::vector<float>{2, 3, 1}));
    // Half steps average neighbours: (1 + 2) / 2, (2 + 3) / 2, and (3 + 1) / 2 across the edge.
    EXPECT_EQ(shifted(0.5f), (std::vector<float>{1.5f, 2.5f, 2}));
    // Modulo 3, -2 and 7 are both a shift of 1, while 6.5 and -2.5 are both 0.5.
    EXPECT_EQ(shifted(-2.0f), (std::vector<float>{2, 3, 1}));
    EXPECT_EQ(shifted(7.0f), (std::vector<float>{2, 3, 1}));
    EXPECT_EQ(shifted(6.5f), (std::vector<float>{1.5f, 2.5f, 2}));
    EXPECT_EQ(shifted(-2.5f), (std::vector<float>{1.5f, 2.5f, 2}));

    TArray z = ComplexArray(2, 2, [](int x, int y) { return cf(float(x), float(y)); });
    const std::int64_t before = ArrayMemory();
    z.Shift(0.0f, 1.0f);
    EXPECT_EQ(Pixel(z, 1, 0), cf(1.0f, 1.0f));
    EXPECT_EQ(ArrayMemory(), before);
}

TEST(ArrayReshape, RotationalAverage)
{
    // Values on rings about the centre of a 9 x 9 image, orthogonal axes.
    TArray a = RealArray(9, 9, [](int x, int y) {
        const int u = x - 4, v = y - 4;
        if (u == 2 && v == 0) return 2.0f;
        if (u == -2 && v == 0) return 0.0f;
        if (u == 0 && v == 2) return -1.0f;
        if (u == 0 && v == -2) return 4.0f;
        return 0.0f;
    });
    a.RotationalAverage(90.0f);
    EXPECT_FLOAT_EQ(*a.At(6, 4), 3.0f); // ring 2: (2 + 4) / 2, zero and negative pixels left out
    EXPECT_FLOAT_EQ(*a.At(4, 2), 3.0f);
    EXPECT_EQ(*a.At(0, 0), 0.0f); // beyond the last ring

    TArray s = RealArray(9, 9, [](int x, int y) { return x == 6 && y == 4 ? 2.0f : (x == 4 && y == 2 ? 4.0f : 0.0f); });
    s.RotationalSum(90.0f);
    // The sum 2 + 4 is written to the whole ring, including (2, 4), which was zero before.
    EXPECT_FLOAT_EQ(*s.At(2, 4), 6.0f);

    // Sizes too small to hold a ring come out as zeros, even though the input was all ones.
    for (auto [w, h] : {std::pair{2, 8}, std::pair{3, 3}, std::pair{1, 1}}) {
        TArray small = RealArray(w, h, [](int, int) { return 1.0f; });
        small.RotationalAverage(90.0f);
        for (float v : Values(small))
            EXPECT_EQ(v, 0.0f);
    }
    TArray odd = RealArray(8, 8, [](int, int) { return 1.0f; });
    odd.RotationalAverage(std::nanf(""));
    EXPECT_EQ(*odd.At(4, 4), 0.0f);
}

TEST(ArrayReshape, WindowProductWrapsRoundTheSource)
{
    TArray big = RealArray(6, 5, [](int x, int y) { return float(10 * y + x); });
    TArray probe = RealArray(3, 3, [](int, int) { return 2.0f; });
    TArray out(3, 3, TArray::kReal);
    EXPECT_TRUE(probe.MultiplyWithWrappedWindow(big, 0, 0, &out));
    // The probe's centre (1, 1) lies on source (0, 0), so its corner (0, 0) falls on (-1, -1),
    // which wraps to column 5, row 4.
    EXPECT_EQ(*out.At(0, 0), 2.0f * 45.0f); // source (5, 4)
    EXPECT_EQ(*out.At(1, 1), 0.0f);         // source (0, 0)
    EXPECT_EQ(*out.At(2, 2), 2.0f * 11.0f);

    TArray wave = ComplexArray(2, 1, [](int, int) { return cf(0.0f, 1.0f); });
    TArray trans = ComplexArray(4, 1, [](int x, int) { return cf(float(x), 1.0f); });
    EXPECT_TRUE(wave.MultiplyWithWrappedWindow(trans, 2, 0, &wave)); // in place
    // The centre of a width of 2 is x = 1, so pixel 0 meets source x = 2 - 1 = 1.
    EXPECT_EQ(Pixel(wave, 0, 0), cf(0.0f, 1.0f) * cf(1.0f, 1.0f));

    testsupport::AlertRecorder alerts;
    TArray wrong(2, 2, TArray::kReal);
    EXPECT_FALSE(probe.MultiplyWithWrappedWindow(big, 0, 0, &wrong));
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST(ArrayReshape, SetDataConvertsTypesAndOrders)
{
    TArray a(2, 1, TArray::kComplex);
    const unsigned char bytes[] = {0, 255};
    a.SetData(bytes, kPixelUInt8, false);
    EXPECT_FALSE(a.IsComplex());
    EXPECT_EQ(Values(a), (std::vector<float>{0, 255}));

    TArray g(1, 1, TArray::kReal);
    const unsigned char rgba[] = {0, 100, 200, 50};
    g.SetData(rgba, kPixelRGBA32, false);
    // Byte 1 weighs 0.3, byte 2 0.59 and byte 3 0.11: 30 + 118 + 5.5 = 153.5.
    EXPECT_FLOAT_EQ(*g.At(0, 0), 153.5f);
    const unsigned char red[] = {0, 255, 0, 0};
    g.SetData(red, kPixelRGBA32, true);
    EXPECT_FLOAT_EQ(*g.At(0, 0), 76.5f);

    TArray t(3, 2, TArray::kReal);
    const std::int32_t seq[] = {1, 2, 3, 4, 5, 6};
    t.SetData(seq, kPixelInt32, true);
    // With the last argument true the source runs down the columns, so pixel (x, y) comes from
    // seq[2 * x + y].
    EXPECT_EQ(Values(t), (std::vector<float>{1, 3, 5, 2, 4, 6}));

    TArray c(2, 1, TArray::kReal);
    const double pairs[] = {1.0, -1.0, 2.0, -2.0};
    c.SetData(pairs, kPixelComplex64, false);
    EXPECT_TRUE(c.IsComplex());
    EXPECT_EQ(Pixel(c, 1, 0), cf(2.0f, -2.0f));
    c.SetData(nullptr, kPixelFloat32, false); // no data: nothing to read
    // The kind follows the pixel type passed in, even when there are no data.
    EXPECT_FALSE(c.IsComplex());
}
