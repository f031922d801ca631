/*
 * Checks scalar rounding, angle conversion, near-integer snapping and rectangle conversion against
 * fixed values. Most tests walk a small table of inputs and results and print the input when a
 * case fails. The inputs sit on the edges where a changed formula would show: halves, values just
 * below a half, whole turns, and distances close to the snapping tolerance. The rectangle tests
 * rest on the same half-away-from-zero rule as the scalar ones.
 */
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <limits>

TEST(Rounding, HalfAwayFromZero)
{
    struct Case { double x; int expected; };
    // Out of range values clamp instead of wrapping, so 1e12 gives INT_MAX.
    const Case cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.5, -1}, {0.49999999999, 0},
                          {0.0, 0}, {-0.4999, 0}, {1e12, INT_MAX}, {-1e12, INT_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
    EXPECT_EQ(RoundToInt(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Rounding, FloatFormRoundsTheSumInSinglePrecision)
{
    // The largest float below 0.5. Adding 0.5f gives a tie between 1 and the float below it, and
    // the tie goes to 1.0f, so the result is 1. In double the sum stays below 1 and gives 0.
    const float justBelowHalf = std::nextafter(0.5f, 0.0f);
    ASSERT_EQ(justBelowHalf, 0.49999997f);
    EXPECT_EQ(RoundFloatToInt(justBelowHalf), 1);
    EXPECT_EQ(RoundToInt(double(justBelowHalf)), 0); // the double form does not
    EXPECT_EQ(RoundFloatToInt(-justBelowHalf), -1);
    EXPECT_EQ(RoundFloatToInt(2.5f), 3);
    EXPECT_EQ(RoundFloatToInt(-2.5f), -3);
    EXPECT_EQ(RoundFloatToInt(1.25f), 1);
}

TEST(Angles, ConversionsRoundTrip)
{
    double a = 180.0;
    DegreesToRadians(a);
    EXPECT_DOUBLE_EQ(a, M_PI);
    RadiansToDegrees(a);
    EXPECT_DOUBLE_EQ(a, 180.0);

    float f = 90.0f;
    DegreesToRadiansF(f);
    // asin(1) rounded to float, times 90 in float, over 90 in double.
    EXPECT_EQ(f, float(double(float(std::asin(1.0)) * 90.0f) / 90.0));
    EXPECT_NEAR(f, M_PI / 2, 1e-6);
    RadiansToDegreesF(f);
    EXPECT_FLOAT_EQ(f, 90.0f);
}

TEST(Angles, WrapDegrees)
{
    struct Case { double x, expected; };
    // The sign is kept, so -400 gives -40 and not 320. Exactly one turn stays 360, while two turns
    // become 0.
    const Case cases[] = {{361, 1}, {-400, -40}, {360, 360}, {-360, -360}, {540, 180},
                          {-720, 0}, {45, 45}, {1000, 280}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(WrapDegrees(c.x), c.expected) << c.x;
}

TEST(NearInteger, Tests)
{
    // The tolerance lies between 0.009 and 0.011, on both sides of an integer.
    EXPECT_TRUE(IsNearInteger(3.009));
    EXPECT_TRUE(IsNearInteger(-2.991));
    EXPECT_FALSE(IsNearInteger(3.011));
    EXPECT_TRUE(IsNearInteger(0.0));
    EXPECT_FALSE(IsNearInteger(0.5));

    float f = -1.995f;
    EXPECT_TRUE(SnapToInteger(f));
    EXPECT_EQ(f, -2.0f);
    // A value that is too far off must be left untouched as well as reported false.
    f = 0.5f;
    EXPECT_FALSE(SnapToInteger(f));
    EXPECT_EQ(f, 0.5f);
    f = 0.004f;
    EXPECT_TRUE(SnapToInteger(f));
    EXPECT_EQ(f, 0.0f);
    // 0.0f == -0.0f holds, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(f));

    double d = 6.992;
    EXPECT_TRUE(SnapDoubleToInteger(d));
    EXPECT_EQ(d, 7.0);
    d = -4.0105;
    EXPECT_FALSE(SnapDoubleToInteger(d));
    EXPECT_EQ(d, -4.0105);

    EXPECT_EQ(CleanNearInteger(0.000004), 0.0);
    EXPECT_EQ(CleanNearInteger(0.9951), 1.0);
    EXPECT_EQ(CleanNearInteger(-0.9951), -1.0);
    EXPECT_EQ(CleanNearInteger(0.3), 0.3);
}

TEST(NearInteger, FractionalPart)
{
    struct Case { double x, expected; };
    // The part is measured up from the next lower integer: -1.75 lies 0.25 above -2. A value a
    // hair below an integer gives 0, not nearly 1.
    const Case cases[] = {{2.25, 0.25}, {-0.25, 0.75}, {0.9999999999, 0.0}, {-3.0, 0.0},
                          {1e-10, 0.0}, {-1.75, 0.25}, {7.0, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(FractionalPart(c.x), c.expected, 1e-12) << c.x;
}

TEST(RectConversions, DoubleRectRoundsEachSide)
{
    const TDoubleRect d{0.5, -0.5, 2.5, 3.49}; // top, left, bottom, right
    const TIntRect r = DoubleRectToIntRect(d);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 3);
}

TEST(RectConversions, ToolkitEdgesCopiedAsReported)
{
    const QRect q(2, 3, 10, 20); // right 11, bottom 22 (inclusive)
    const TDoubleRect d = QRectToDoubleRect(q);
    EXPECT_EQ(d.top, 3);
    EXPECT_EQ(d.left, 2);
    EXPECT_EQ(d.bottom, 22);
    EXPECT_EQ(d.right, 11);
    const TIntRect i = QRectToIntRect(q);
    EXPECT_EQ(i.left, 2);
    EXPECT_EQ(i.top, 3);
    EXPECT_EQ(i.right, 11);
    EXPECT_EQ(i.bottom, 22);
    // The way back must treat the edges as inclusive: 11 - 2 + 1 restores the width of 10.
    EXPECT_EQ(IntRectToQRect(i), q);

    const QRectF qf(1.5, 2.5, 10.0, 4.0); // right 11.5, bottom 6.5
    const TDoubleRect df = QRectFToDoubleRect(qf);
    EXPECT_EQ(df.right, 11.5);
    EXPECT_EQ(df.bottom, 6.5);
    const TIntRect fi = QRectFToIntRect(qf);
    EXPECT_EQ(fi.left, 2);
    EXPECT_EQ(fi.top, 3);
    EXPECT_EQ(fi.right, 12);
    EXPECT_EQ(fi.bottom, 7);

    // The two types order their fields differently: left, top, right, bottom here, but top, left,
    // bottom, right in TDoubleRect.
    const TDoubleRect back = IntRectToDoubleRect(TIntRect{1, 2, 3, 4});
    EXPECT_EQ(back.top, 2);
    EXPECT_EQ(back.left, 1);
    EXPECT_EQ(back.bottom, 4);
    EXPECT_EQ(back.right, 3);

    const FPoint p = QPointToFPoint(QPoint(-4, 9));
    EXPECT_EQ(p.x, -4.0);
    EXPECT_EQ(p.y, 9.0);
    FPoint dst;
    EXPECT_EQ(&CopyFPoint(dst, p), &dst);
    EXPECT_EQ(dst.y, 9.0);
}
