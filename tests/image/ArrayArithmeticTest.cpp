/*
 * Checks the arithmetic of TArray: operators between arrays and with scalars, remainders, powers,
 * wrapped region copies, periodic convolution and inner products. The tests build small arrays
 * through the shared helpers, run an operation and compare pixels with std::complex results or
 * with values worked out by hand. In-place operators overwrite their left operand, so copies are
 * taken where the old values are needed again. Where input is refused, an AlertRecorder must
 * already exist before the call, because the test then reads the messages it collected.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ArrayTestHelpers.h"
#include "image/TKernel.h"
#include "support/TestSupport.h"

using namespace arraytest;
using cf = std::complex<float>;

namespace {

// The two parts are compared separately. The tolerance is absolute near zero and grows with the
// expected size: a want of 0 allows 1e-5, a want of 99 allows 1e-3.
void ExpectNear(cf got, cf want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.real(), want.real(), tol * (1.0f + std::abs(want.real())));
    EXPECT_NEAR(got.imag(), want.imag(), tol * (1.0f + std::abs(want.imag())));
}

} // namespace

// Every operator with every combination of kinds, in place and as a new
// array, against std::complex arithmetic.
TEST(ArrayArithmetic, OperatorsPromoteKindsLikeComplexArithmetic)
{
    enum { Mul, Add, Sub, Div };
    for (int op = Mul; op <= Div; ++op) {
        for (int kinds = 0; kinds < 4; ++kinds) {
            // Bit 0 of kinds makes a complex and bit 1 makes b complex, so kinds 2 is the case
            // where a real left operand must be promoted by a complex right one.
            const bool ac = kinds & 1, bc = kinds & 2;
            SCOPED_TRACE(testing::Message() << "op " << op << " kinds " << kinds);
            const TArray a = RandomArray(5, 3, ac, 10 + kinds);
            TArray b = RandomArray(5, 3, bc, 20 + kinds);
            if (op == Div)
                b += 3.0f; // keep divisors away from zero
            TArray inPlace(a);
            TArray fresh = op == Mul ? a * b : op == Add ? a + b : op == Sub ? a - b : a / b;
            switch (op) {
            case Mul: inPlace *= b; break;
            case Add: inPlace += b; break;
            case Sub: inPlace -= b; break;
            default: inPlace /= b; break;
            }
            EXPECT_EQ(inPlace.IsComplex(), ac || bc);
            EXPECT_EQ(fresh.IsComplex(), ac || bc);
            // The new array must come back without a cached mean, since one taken over from an
            // operand would not describe the new values.
            EXPECT_EQ(fresh.CachedMean(), kNoStatistic);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const cf p = Pixel(a, x, y), q = Pixel(b, x, y);
                    const cf want = op == Mul ? p * q : op == Add ? p + q : op == Sub ? p - q : p / q;
                    ExpectNear(Pixel(inPlace, x, y), want);
                    ExpectNear(Pixel(fresh, x, y), want);
                }
        }
    }
}

TEST(ArrayArithmetic, PromotionCountsTheNewBuffer)
{
    TArray r(4, 4, TArray::kReal);
    TArray z = ComplexArray(4, 4, [](int, int) { return cf(1.0f, 2.0f); });
    const std::int64_t before = ArrayMemory();
    r += z;
    // Sixteen real pixels take 64 bytes and sixteen complex ones 128, so the counter rises by 64
    // only if the old real buffer is subtracted again.
    EXPECT_EQ(ArrayMemory() - before, 64);
    EXPECT_EQ(Pixel(r, 3, 3), cf(1.0f, 2.0f));
}

TEST(ArrayArithmetic, EqualCountsOfOtherShapesCombineAndUnequalCountsAlert)
{
    TArray a = RealArray(2, 8, [](int x, int y) { return float(2 * y + x); });
    TArray b = RealArray(8, 2, [](int, int) { return 2.0f; });
    // Both arrays hold 16 values, which pair up by position in the buffer and not by coordinate.
    // Pixel (1, 7) of a is element 15, so it becomes 15 * 2 = 30, and a keeps its own shape.
    a *= b;
    EXPECT_EQ(a.Width(), 2);
    EXPECT_EQ(*a.At(1, 7), 30.0f);

    testsupport::AlertRecorder alerts;
    TArray c = RealArray(3, 3, [](int x, int) { return float(x); });
    c.SetStorage(1);
    TArray d(4, 4, TArray::kReal);
    // Nine values cannot be paired with sixteen, so the operator raises an alert and returns the
    // values of the left operand. The += further down leaves c unchanged in the same way.
    TArray e = c - d;
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], "Trying to subtract two arrays of unequal size [3,3] - [4,4]");
    EXPECT_EQ(e.Width(), 3);
    EXPECT_EQ(*e.At(2, 2), 2.0f);
    c += d;
    EXPECT_EQ(alerts.Alerts().last(), "Trying to add two arrays of unequal size [3,3] + [4,4]");
    EXPECT_EQ(*c.At(2, 0), 2.0f);
}

TEST(ArrayArithmetic, ScalarOperators)
{
    TArray z = ComplexArray(2, 2, [](int x, int y) { return cf(float(x), float(y) + 1.0f); });
    TArray orig(z);
    // A zero scalar must change nothing. That includes division, which by plain float arithmetic
    // would give infinities and NaN here.
    z += 0.0f;
    z -= 0.0f;
    z /= 0.0f;
    for (int i = 0; i < z.FloatCount(); ++i)
        EXPECT_EQ(z.Data()[i], orig.Data()[i]);
    // A real scalar is added to the real part alone but scales both parts: pixel 1+2i becomes
    // 2+2i, then 4+4i, then 1+1i.
    z += 1.0f;
    EXPECT_EQ(Pixel(z, 1, 1), cf(2.0f, 2.0f));
    z *= 2.0f;
    EXPECT_EQ(Pixel(z, 1, 1), cf(4.0f, 4.0f));
    z /= 4.0f;
    EXPECT_EQ(Pixel(z, 1, 1), cf(1.0f, 1.0f));

    TArray r = RealArray(2, 1, [](int x, int) { return float(x + 1); });
    TArray r2(r), r3(r), r4(r);
    // A complex scalar promotes a real array. Pixel 1 holds 2, so the four operators give 2i, 3-i,
    // 1+i and -i.
    r *= cf(0.0f, 1.0f);
    EXPECT_EQ(Pixel(r, 1, 0), cf(0.0f, 2.0f));
    r2 += cf(1.0f, -1.0f);
    EXPECT_EQ(Pixel(r2, 1, 0), cf(3.0f, -1.0f));
    r3 -= cf(1.0f, -1.0f);
    EXPECT_EQ(Pixel(r3, 1, 0), cf(1.0f, 1.0f));
    r4 /= cf(0.0f, 2.0f);
    ExpectNear(Pixel(r4, 1, 0), cf(2.0f, 0.0f) / cf(0.0f, 2.0f));

    TArray s = RealArray(2, 1, [](int x, int) { return float(2 * x + 2); });
    // s holds 2 and 4, so 8 / 4 = 2 shows that the scalar is the dividend; the reverse order would
    // give 0.5.
    TArray q = 8.0f / s;
    EXPECT_EQ(*q.At(1, 0), 2.0f);
    TArray p = 3.0f * s;
    EXPECT_EQ(*p.At(0, 0), 6.0f);
    TArray zs = ComplexArray(1, 1, [](int, int) { return cf(0.0f, 2.0f); });
    ExpectNear(Pixel(4.0f / zs, 0, 0), cf(0.0f, -2.0f));
}

TEST(ArrayArithmetic, RemainderIsDefinedForEveryDivisor)
{
    TArray a = RealArray(4, 1, [](int x, int) { return std::array<float, 4>{7.0f, -7.0f, 7.9f, 5.0f}[std::size_t(x)]; });
    TArray b(a);
    // The value is cut to its whole part first, so 7.9 counts as 7 and leaves 1. The sign follows
    // the dividend, which is why -7 leaves -1.
    b %= 3.0f;
    EXPECT_EQ(*b.At(0, 0), 1.0f);
    EXPECT_EQ(*b.At(1, 0), -1.0f);
    EXPECT_EQ(*b.At(2, 0), 1.0f);
    TArray c(a);
    c %= 0.5f; // whole part 0: values stay
    EXPECT_EQ(*c.At(2, 0), 7.9f);
    // The divisors 0 and 0.3 have whole part 0, and 1e30 does not fit an int. In these three cases
    // the value must stay as it is, fraction included.
    TArray d = RealArray(4, 1, [](int x, int) { return std::array<float, 4>{2.0f, 0.0f, 0.3f, 1e30f}[std::size_t(x)]; });
    TArray e(a);
    e %= d;
    EXPECT_EQ(*e.At(0, 0), 1.0f);
    EXPECT_EQ(*e.At(1, 0), -7.0f);
    EXPECT_EQ(*e.At(2, 0), 7.9f);
    EXPECT_EQ(*e.At(3, 0), 5.0f);
    TArray z = ComplexArray(1, 1, [](int, int) { return cf(7.0f, -8.0f); });
    z %= 3.0f;
    EXPECT_EQ(Pixel(z, 0, 0), cf(1.0f, -2.0f));
    testsupport::AlertRecorder alerts;
    TArray f(3, 1, TArray::kReal);
    e %= f;
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST(ArrayArithmetic, Powers)
{
    TArray a = RealArray(3, 1, [](int x, int) { return float(x * x * 2); }); // 0, 2, 8
    a ^= 0.5f;
    EXPECT_EQ(*a.At(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(*a.At(2, 0), 2.0f * std::sqrt(2.0f));
    TArray zero(1, 1, TArray::kReal);
    // Zero to the power zero is 0 here, whereas std::pow would return 1.
    zero ^= 0.0f;
    EXPECT_EQ(*zero.At(0, 0), 0.0f);

    TArray z = ComplexArray(1, 1, [](int, int) { return cf(0.0f, 2.0f); });
    z ^= 2.0f;
    ExpectNear(Pixel(z, 0, 0), cf(-4.0f, 0.0f));

    const TArray base = RealArray(2, 1, [](int x, int) { return float(x + 2); });
    const TArray cexp = ComplexArray(2, 1, [](int, int) { return cf(1.0f, 0.5f); });
    TArray rb(base);
    rb ^= cexp;
    ASSERT_TRUE(rb.IsComplex());
    ExpectNear(Pixel(rb, 1, 0), std::pow(cf(3.0f, 0.0f), cf(1.0f, 0.5f)));
    TArray cb = ComplexArray(2, 1, [](int x, int) { return cf(1.0f, float(x)); });
    cb ^= cexp;
    ExpectNear(Pixel(cb, 1, 0), std::pow(cf(1.0f, 1.0f), cf(1.0f, 0.5f)));

    // A zero base stays 0 for every kind of exponent array (0 x ln 0 is no number).
    const TArray realExp = RealArray(2, 1, [](int, int) { return 2.0f; });
    TArray zc = ComplexArray(2, 1, [](int x, int) { return cf(float(x), 0.0f); });
    zc ^= realExp;
    ExpectNear(Pixel(zc, 0, 0), cf(0.0f, 0.0f));
    ExpectNear(Pixel(zc, 1, 0), cf(1.0f, 0.0f));
    TArray zcc = ComplexArray(2, 1, [](int x, int) { return cf(float(x), 0.0f); });
    zcc ^= cexp;
    ExpectNear(Pixel(zcc, 0, 0), cf(0.0f, 0.0f));
    TArray zr = RealArray(2, 1, [](int x, int) { return float(x); });
    zr ^= cexp;
    ExpectNear(Pixel(zr, 0, 0), cf(0.0f, 0.0f));
    ExpectNear(Pixel(zr, 1, 0), cf(1.0f, 0.0f));
}

TEST(ArrayArithmetic, CopyRegionWrappedWrapsAnyCoordinate)
{
    TArray a = RealArray(4, 4, [](int x, int y) { return float(10 * y + x); });
    // The right and bottom edges are exclusive, so this is 3 x 1 pixels. Column -1 wraps to 3,
    // giving the values 3, 0, 1.
    TArray r = a.CopyRegionWrapped(TIntRect{-1, 0, 2, 1});
    ASSERT_EQ(r.Width(), 3);
    ASSERT_EQ(r.Height(), 1);
    EXPECT_EQ(*r.At(0, 0), 3.0f);
    EXPECT_EQ(*r.At(1, 0), 0.0f);
    EXPECT_EQ(*r.At(2, 0), 1.0f);

    TArray far = a.CopyRegionWrapped(TIntRect{-9, 13, -7, 15}); // several periods away
    // Column -9 wraps to 3 and row 13 to 1, hence 13; one step further on both axes is column 0,
    // row 2, hence 20.
    EXPECT_EQ(*far.At(0, 0), 13.0f);
    EXPECT_EQ(*far.At(1, 1), 20.0f);

    TArray inside = a.CopyRegionWrapped(TIntRect{1, 1, 4, 4});
    EXPECT_EQ(*inside.At(2, 2), 33.0f);
    EXPECT_EQ(inside.Storage(), 0);

    testsupport::AlertRecorder alerts;
    // The left edge lies beyond the right one, so the call alerts and returns an array without
    // data.
    TArray bad = a.CopyRegionWrapped(TIntRect{3, 0, 1, 2});
    EXPECT_FALSE(bad.HasData());
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST(ArrayArithmetic, ConvolutionIsPeriodicAndNotMirrored)
{
    TKernel k(3, 3);
    k.At(1, 2) = 1.0f; // picks the right-hand neighbour
    TArray a = RealArray(5, 4, [](int x, int y) { return float(10 * y + x); });
    TArray c(a);
    c.Convolute(k);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(*c.At(x, y), *a.At((x + 1) % 5, y));

    TKernel smooth(3, 1);
    // The constructor takes the width first but At takes the row first, so this kernel has columns
    // 0 to 2 in row 0.
    smooth.At(0, 0) = 1.0f;
    smooth.At(0, 1) = 2.0f;
    smooth.At(0, 2) = 3.0f;
    TArray z = ComplexArray(4, 1, [](int x, int) { return cf(float(x), -float(x)); });
    z.Convolute(smooth);
    // pixel 0: 1*v(3) + 2*v(0) + 3*v(1)
    EXPECT_EQ(Pixel(z, 0, 0), cf(6.0f, -6.0f));

    TKernel copy(smooth);
    copy.At(0, 0) = 9.0f;
    EXPECT_EQ(smooth.At(0, 0), 1.0f);
}

TEST(ArrayArithmetic, InnerProduct)
{
    TArray a = RealArray(3, 1, [](int x, int) { return float(x + 1); });
    TArray b = RealArray(3, 1, [](int, int) { return 2.0f; });
    EXPECT_DOUBLE_EQ(a.InnerProduct(b), 12.0);
    TArray z = ComplexArray(1, 1, [](int, int) { return cf(0.0f, 1.0f); });
    TArray w = ComplexArray(1, 1, [](int, int) { return cf(1.0f, 0.0f); });
    // The product of i and 1 has real part 0, so a result of 1 cannot be the real part alone.
    EXPECT_DOUBLE_EQ(z.InnerProduct(w), 1.0);
    // A real and a complex array are not combined, even with equal counts; the result is 0.
    EXPECT_EQ(a.InnerProduct(TArray(3, 1, TArray::kComplex)), 0.0);
}
