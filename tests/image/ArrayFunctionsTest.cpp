/*
 * Checks the elementwise functions of TArray, its conversions to real and polar form, the sorts,
 * and the strided and complex kernels that work on bare float buffers. The TArray members change
 * the array in place, so each comparison starts from a fresh array or copy unless a chain of calls
 * is itself under test. Expected values come from the standard library or are worked out by hand.
 * The kernel tests concentrate on what callers depend on at the edges: zero lengths, NaN, strides,
 * argument order, writes past the end and overlapping buffers.
 */
#include <gtest/gtest.h>
#include "core/numerics/MathConstants.h"

#include <cmath>
#include <complex>
#include <vector>

#include "ArrayTestHelpers.h"
#include "image/ArrayKernels.h"
#include "image/ShellSort.h"
#include "support/TestSupport.h"

using namespace arraytest;
using cf = std::complex<float>;

namespace {

// Real and imaginary parts are judged separately, each with a tolerance of tol times one plus the
// expected magnitude, so an expected 0 still allows a small error.
void ExpectNearArrayFunctions(cf got, cf want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.real(), want.real(), tol * (1.0f + std::abs(want.real())));
    EXPECT_NEAR(got.imag(), want.imag(), tol * (1.0f + std::abs(want.imag())));
}

TArray One(cf z)
{
    return ComplexArray(1, 1, [z](int, int) { return z; });
}


} // namespace

TEST(ArrayFunctions, RealFunctionsMatchTheLibrary)
{
    // The values 0.1, 0.3, 0.5 and 0.7 lie inside the domains of acos, asin, atanh and the
    // logarithms. They are outside that of the real acosh, which starts at 1, so it cannot simply
    // be added to the table.
    const TArray in = RealArray(4, 1, [](int x, int) { return 0.1f + 0.2f * float(x); });
    using Member = void (TArray::*)();
    struct Case {
        Member fn;
        // The standard functions are overloaded; this pointer type is what selects the float
        // version of each. The complex table below selects its overloads in the same way.
        float (*ref)(float);
    };
    const Case cases[] = {
        {&TArray::Acos, std::acos}, {&TArray::Asin, std::asin}, {&TArray::Atan, std::atan},
        {&TArray::Atanh, std::atanh}, {&TArray::Cos, std::cos}, {&TArray::Sin, std::sin},
        {&TArray::Tan, std::tan}, {&TArray::Cosh, std::cosh}, {&TArray::Sinh, std::sinh},
        {&TArray::Tanh, std::tanh}, {&TArray::Asinh, std::asinh}, {&TArray::Exp, std::exp},
        {&TArray::Log, std::log}, {&TArray::Log10, std::log10}, {&TArray::Log2, std::log2},
        {&TArray::Sqrt, std::sqrt},
    };
    for (const Case& c : cases) {
        // Each function overwrites its array, so every case starts from a new copy and in keeps
        // the arguments for the reference call.
        TArray a(in);
        (a.*c.fn)();
        for (int x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(*a.At(x, 0), c.ref(*in.At(x, 0)));
    }
    TArray p(in);
    p.Pow10();
    EXPECT_FLOAT_EQ(*p.At(1, 0), std::pow(10.0f, 0.3f));
    TArray q = RealArray(1, 1, [](int, int) { return 8.0f; });
    q.Log2();
    EXPECT_EQ(*q.At(0, 0), 3.0f);
}

TEST(ArrayFunctions, ComplexFunctionsAreTheComplexFunctions)
{
    const cf z(0.3f, -0.4f);
    using Member = void (TArray::*)();
    struct Case {
        Member fn;
        cf (*ref)(const cf&);
    };
    const Case cases[] = {
        {&TArray::Cos, std::cos}, {&TArray::Sin, std::sin}, {&TArray::Tan, std::tan},
        {&TArray::Cosh, std::cosh}, {&TArray::Sinh, std::sinh}, {&TArray::Tanh, std::tanh},
        {&TArray::Acos, std::acos}, {&TArray::Asin, std::asin}, {&TArray::Atan, std::atan},
        {&TArray::Acosh, std::acosh}, {&TArray::Asinh, std::asinh}, {&TArray::Atanh, std::atanh},
        {&TArray::Exp, std::exp}, {&TArray::Log, std::log}, {&TArray::Sqrt, std::sqrt},
    };
    for (const Case& c : cases) {
        // the second pixel proves the whole array is transformed
        TArray a = ComplexArray(2, 1, [z](int, int) { return z; });
        (a.*c.fn)();
        ExpectNearArrayFunctions(Pixel(a, 1, 0), c.ref(z));
    }
    // base-10 and base-2 logarithms keep the phase unscaled
    TArray l = One(cf(0.0f, 8.0f));
    // The logarithm of 8i to base 2 is 3 in the real part with the phase pi/2 unchanged; dividing
    // the phase by ln 2 as well would give about 2.27.
    l.Log2();
    ExpectNearArrayFunctions(Pixel(l, 0, 0), cf(3.0f, kPiF / 2));
    TArray l10 = One(cf(-100.0f, 0.0f));
    l10.Log10();
    ExpectNearArrayFunctions(Pixel(l10, 0, 0), cf(2.0f, kPiF));
    TArray s = One(cf(-4.0f, 0.0f));
    s.Sqrt();
    ExpectNearArrayFunctions(Pixel(s, 0, 0), cf(0.0f, 2.0f));
    TArray sq = One(z);
    sq.Sqr();
    ExpectNearArrayFunctions(Pixel(sq, 0, 0), z * z);
    TArray pw = One(z);
    pw.Pow(3.0f);
    ExpectNearArrayFunctions(Pixel(pw, 0, 0), z * z * z);
    TArray p2 = One(z);
    // Pow2 raises 2 to the pixel value; the square is Sqr above.
    p2.Pow2();
    ExpectNearArrayFunctions(Pixel(p2, 0, 0), std::pow(cf(2.0f), z));
    TArray ab = One(cf(-1.0f, -2.0f));
    // Abs works on the two parts separately, so -1-2i becomes 1+2i and not the modulus, the square
    // root of 5.
    ab.Abs();
    EXPECT_EQ(Pixel(ab, 0, 0), cf(1.0f, 2.0f));
    ab.Conjugate();
    EXPECT_EQ(Pixel(ab, 0, 0), cf(1.0f, -2.0f));
}

TEST(ArrayFunctions, Limits)
{
    TArray r = RealArray(3, 1, [](int x, int) { return std::array<float, 3>{-5.0f, 1.5f, 9.0f}[std::size_t(x)]; });
    r.Clip(1.0f, 2.0f);
    EXPECT_EQ(*r.At(0, 0), 1.0f);
    EXPECT_EQ(*r.At(1, 0), 1.5f);
    EXPECT_EQ(*r.At(2, 0), 2.0f);
    TArray c = One(cf(0.0f, 4.0f));
    // For a complex pixel the limits apply to the modulus and the phase is kept: 4i becomes 2i.
    c.Clip(1.0f, 2.0f);
    ExpectNearArrayFunctions(Pixel(c, 0, 0), cf(0.0f, 2.0f));
    TArray f = ComplexArray(3, 1, [](int x, int) { return std::array<cf, 3>{cf(0.5f, 0), cf(0, 0.25f), cf(0, 0)}[std::size_t(x)]; });
    // Floor stretches a complex pixel to at least the given modulus, so 0.25i becomes i. A zero
    // pixel has no direction to stretch along and turns into NaN.
    f.Floor(1.0f);
    EXPECT_EQ(Pixel(f, 0, 0), cf(1.0f, 0.0f));
    EXPECT_EQ(Pixel(f, 1, 0), cf(0.0f, 1.0f));
    EXPECT_TRUE(std::isnan(Pixel(f, 2, 0).real()));
    TArray g = One(cf(3.0f, 4.0f));
    // Ceiling shortens in the same manner: 3+4i has modulus 5 and becomes 0.6+0.8i.
    g.Ceiling(1.0f);
    ExpectNearArrayFunctions(Pixel(g, 0, 0), cf(0.6f, 0.8f));

    TArray m = RealArray(3, 1, [](int x, int) { return float(x); });
    m.ElementwiseMinimum(RealArray(3, 1, [](int, int) { return 1.0f; }));
    EXPECT_EQ(*m.At(2, 0), 1.0f);
    EXPECT_EQ(*m.At(0, 0), 0.0f);
    testsupport::AlertRecorder alerts;
    m.ElementwiseMinimum(TArray(2, 1, TArray::kReal));
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST(ArrayFunctions, ConversionsToReal)
{
    const std::int64_t before = ArrayMemory();
    TArray z = ComplexArray(2, 2, [](int x, int y) { return cf(float(x) - 1.0f, float(y) + 1.0f); });
    z.SetStorage(1);
    TArray re(z), im(z), mod(z), mod2(z);
    // With true the result is also brought to real-space order and its flag cleared; with false,
    // as in the calls below, the pixels stay where they are.
    re.Real(true);
    EXPECT_FALSE(re.IsComplex());
    EXPECT_EQ(re.Storage(), 0);
    EXPECT_EQ(*re.At(0, 0), 0.0f); // stored (1, 1) moved to the origin's display place
    im.Imaginary(false);
    EXPECT_EQ(*im.At(1, 1), 2.0f);
    mod.Modulus(false);
    // Pixel (0, 1) is -1+2i, so its modulus is the square root of 5 and its square 5.
    EXPECT_FLOAT_EQ(*mod.At(0, 1), std::sqrt(5.0f));
    mod2.ModulusSquared(false);
    EXPECT_FLOAT_EQ(*mod2.At(0, 1), 5.0f);
    // The complex z takes 4 * 8 = 32 bytes and the four copies 16 each after becoming real, so
    // their complex buffers must no longer be counted.
    EXPECT_EQ(ArrayMemory() - before, 32 + 4 * 16);

    TArray r = RealArray(2, 1, [](int x, int) { return float(x) - 2.0f; });
    r.SetStorage(1);
    r.Modulus(true);
    EXPECT_EQ(*r.At(0, 0), -2.0f); // a real array stays as it is
    // On an array that is already real, the request for real-space order is ignored too, and the
    // flag stays 1. ModulusSquared, in contrast, does square a real array.
    r.Real(true);
    EXPECT_EQ(r.Storage(), 1);
    r.ModulusSquared(false);
    EXPECT_EQ(*r.At(0, 0), 4.0f);
    r.Phase(false);
    EXPECT_EQ(*r.At(0, 0), 0.0f);

    TArray a = One(cf(-1.0f, -1.0f));
    a.Atan2();
    EXPECT_FLOAT_EQ(*a.At(0, 0), std::atan2(-1.0f, -1.0f));
}

TEST(ArrayFunctions, PhaseOnFullCircle)
{
    auto phases = [](bool full, std::vector<cf> v) {
        TArray a = ComplexArray(int(v.size()), 1, [&](int x, int) { return v[std::size_t(x)]; });
        a.Phase(full);
        return std::vector<float>(a.Data(), a.Data() + a.Count());
    };
    const cf minusOne = std::polar(1.0f, -1.0f), plusHalf = std::polar(1.0f, 0.5f);
    // Without the full circle, phases follow atan2 and may be negative, and a zero pixel has phase
    // 0.
    auto half = phases(false, {minusOne, plusHalf, cf(0, -2), cf(0, 0)});
    EXPECT_FLOAT_EQ(half[0], -1.0f);
    EXPECT_FLOAT_EQ(half[2], -kPiF / 2);
    EXPECT_EQ(half[3], 0.0f);
    // phases all within [-1, 1]: negative atan2 phases become 0, the negative
    // imaginary axis still gets a full turn added
    auto low = phases(true, {minusOne, plusHalf, cf(0, -2), cf(0, 3), cf(0, 0)});
    // No phase here passes pi/2 in a way that lifts the others, so -1 is cut to 0 while -2i
    // becomes 1.5 pi.
    EXPECT_EQ(low[0], 0.0f);
    EXPECT_FLOAT_EQ(low[1], 0.5f);
    EXPECT_FLOAT_EQ(low[2], 1.5f * kPiF);
    EXPECT_FLOAT_EQ(low[3], kPiF / 2);
    EXPECT_EQ(low[4], 0.0f);
    // one pixel of phase 3.1 lifts every negative phase by a full turn
    auto full = phases(true, {minusOne, plusHalf, cf(0, -2), std::polar(1.0f, 3.1f)});
    // The same pixel that gave 0 above now gives 2 pi - 1, about 5.28: the result for one pixel
    // depends on the others in the array.
    EXPECT_FLOAT_EQ(full[0], 2 * kPiF - 1.0f);
    EXPECT_FLOAT_EQ(full[1], 0.5f);
    EXPECT_FLOAT_EQ(full[2], 1.5f * kPiF);
    EXPECT_FLOAT_EQ(full[3], 3.1f);
}

TEST(ArrayFunctions, PolarForms)
{
    TArray a = One(cf(0.0f, -2.0f));
    // For a complex array the polar form keeps the shape and stores the modulus in the real part
    // and the phase in the imaginary part. Rect undoes this, and the log forms store ln 2 in place
    // of 2.
    a.Polar();
    ExpectNearArrayFunctions(Pixel(a, 0, 0), cf(2.0f, -kPiF / 2));
    a.Rect();
    ExpectNearArrayFunctions(Pixel(a, 0, 0), cf(0.0f, -2.0f));
    a.LogPolar();
    ExpectNearArrayFunctions(Pixel(a, 0, 0), cf(std::log(2.0f), -kPiF / 2));
    a.LogRect();
    ExpectNearArrayFunctions(Pixel(a, 0, 0), cf(0.0f, -2.0f));

    // The polar map of a real image keeps the total of the values it maps
    // and is counted like any array while it is built.
    const std::int64_t before = ArrayMemory();
    // A real array is instead remapped as an image. The single bright pixel makes it possible to
    // follow one value: radius 4 at half a pixel per column lands in column 8 of row 0.
    TArray img = RealArray(16, 16, [](int x, int y) { return x == 12 && y == 8 ? 1.0f : 0.0f; });
    img.Polar();
    EXPECT_EQ(img.Width(), 16);
    EXPECT_FALSE(img.IsComplex());
    EXPECT_FLOAT_EQ(img.GetSum(), 1.0f);
    // the pixel 4 to the right of the centre lies at angle 0, radius 4 / (8/16)
    EXPECT_EQ(*img.At(8, 0), 1.0f);
    img.Rect();
    img.LogPolar();
    img.LogRect();
    TArray wide = RandomArray(40, 8, false, 2); // radius indices past the last column are dropped
    wide.LogPolar();
    // The two images still alive take 1024 and 1280 bytes. Any buffer left over from the
    // remappings would raise the count above their sum.
    EXPECT_EQ(ArrayMemory() - before, 16 * 16 * 4 + 40 * 8 * 4);
}

TEST(ArrayFunctions, ExpIAndSorts)
{
    TArray zeros(3, 1, TArray::kReal);
    TArray e = ExpI(zeros);
    EXPECT_TRUE(e.IsComplex());
    EXPECT_EQ(Pixel(e, 2, 0), cf(1.0f, 0.0f));
    // The argument is multiplied by i before the exponential, so i gives exp(-1), a real number.
    TArray e2 = ExpI(One(cf(0.0f, 1.0f)));
    ExpectNearArrayFunctions(Pixel(e2, 0, 0), cf(std::exp(-1.0f), 0.0f));

    float f[] = {3, 1, 2};
    ShellSortFloats(f, 3);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{1, 2, 3}));
    double d[] = {3, 1, 2};
    ShellSortDoubles(d, 3, false);
    EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{3, 2, 1}));
    // The pairs 3+4i, 1 and 2i have moduli 5, 1 and 2. Each pair must move as a unit, which gives
    // 1, 2i, 3+4i.
    double p[] = {3, 4, 1, 0, 0, 2};
    ShellSortComplexByModulus(p, 3, true);
    EXPECT_EQ(std::vector<double>(p, p + 6), (std::vector<double>{1, 0, 0, 2, 3, 4}));

    TArray s = RealArray(4, 1, [](int x, int) { return std::array<float, 4>{3, std::nanf(""), 1, 2}[std::size_t(x)]; });
    // NaN has no place in the order, so it goes behind the numbers and must not disturb their
    // sorting.
    s.Sort();
    EXPECT_EQ(*s.At(0, 0), 1.0f);
    EXPECT_EQ(*s.At(2, 0), 3.0f);
    EXPECT_TRUE(std::isnan(*s.At(3, 0)));
}

TEST(ArrayKernels, EdgeCases)
{
    const float nanv = std::nanf("");
    float v[] = {1.0f, nanv, 3.0f};
    float r = 0;
    // The NaN in the middle is passed over and must not become the maximum.
    StridedMaximum(v, 1, &r, 3);
    EXPECT_EQ(r, 3.0f);
    // For zero elements the extremes return fixed start values of -1e20 and 1e20, the mean NaN and
    // the sum 0. Callers must handle an empty range themselves if these are not wanted.
    StridedMaximum(v, 1, &r, 0);
    EXPECT_EQ(r, -1e20f);
    StridedMinimum(v, 1, &r, 0);
    EXPECT_EQ(r, 1e20f);
    StridedMean(v, 1, &r, 0);
    EXPECT_TRUE(std::isnan(r));
    StridedSum(v, 1, &r, 0);
    EXPECT_EQ(r, 0.0f);

    float s[] = {1, 10, 2, 20, 3, 30};
    StridedMean(s, 2, &r, 3);
    EXPECT_EQ(r, 2.0f);
    const float add = 5.0f;
    // With stride 2 only s[0], s[2] and s[4] are changed; the values in between must survive.
    StridedAddScalar(s, 2, &add, s, 2, 3);
    EXPECT_EQ(s[0], 6.0f);
    EXPECT_EQ(s[1], 10.0f);
    float b[] = {1, 2, 3};
    float a[] = {10, 0, 20, 0, 30, 0};
    float c[6] = {};
    // The first argument is subtracted from the second, so the last result is 30 - 3 = 27.
    // Swapping them changes the sign.
    StridedSubtract(b, 1, a, 2, c, 2, 3);
    EXPECT_EQ(c[4], 27.0f);

    float z[] = {0, 1};
    float w[] = {0, 1};
    // The conjugate belongs to one factor: i times -i is 1, whereas the plain product would be -1.
    // The result replaces w.
    ComplexMultiplyByConjugate(z, 1, w);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 0.0f);
    float zr[] = {3, 4};
    const float one = 1.0f;
    ComplexSubtractRealArray(zr, &one, zr, 1);
    EXPECT_EQ(zr[0], 2.0f);
    EXPECT_EQ(zr[1], 4.0f);
    float neg = -0.0f;
    ArrayAbs(&neg, 1, &neg);
    // The sign bit is tested because -0.0 == 0.0, so an equality check could not tell whether it
    // was cleared.
    EXPECT_FALSE(std::signbit(neg));
    const float sq[] = {3, 4};
    EXPECT_EQ(ArraySumOfSquares(sq, 2), 25.0f);
    EXPECT_EQ(ArraySumOfSquares(sq, 0), 0.0f);

    testsupport::AlertRecorder alerts;
    // A successful allocation stays silent. The size is given in floats, so 1000 is reported as
    // 4000 bytes.
    CheckAllocation(true, 1000);
    CheckAllocation(false, 1000);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], "Memory Failure: Failed to allocate 4000 bytes");
}

// The one complex product of the program (arrays, the multislice and STEM
// steps): against std::complex in double, in place and into another buffer,
// for every length up to past two vector widths (the vector body and every
// tail), and nothing written past the end.
TEST(ArrayKernels, ComplexProductMatchesTheComplexProductInPlaceAndOut)
{
    for (int n = 0; n <= 40; ++n) {
        std::vector<float> a(2 * std::size_t(n) + 2), b(a.size()), out(a.size(), 7.0f);
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = float(std::sin(1.3 * double(i) + 0.2 * n));
            b[i] = float(std::cos(0.7 * double(i) - 0.1 * n)) * 2.0f;
        }
        // The spare pair at the end is set to 7 and serves as a guard, as it does in out. A kernel
        // that ran one pair too far would overwrite it with a product.
        a[2 * n] = a[2 * n + 1] = 7.0f;
        std::vector<float> inPlace = a;
        ComplexMultiplyArrays(a.data(), b.data(), out.data(), n);
        ComplexMultiplyArrays(inPlace.data(), b.data(), inPlace.data(), n);
        for (int i = 0; i < n; ++i) {
            const std::complex<double> want = std::complex<double>(a[2 * i], a[2 * i + 1]) *
                                              std::complex<double>(b[2 * i], b[2 * i + 1]);
            EXPECT_NEAR(out[2 * i], want.real(), 1e-6) << n << " at " << i;
            EXPECT_NEAR(out[2 * i + 1], want.imag(), 1e-6) << n << " at " << i;
            // The in-place result must equal the separate one exactly, so both calls have to round
            // alike at every length.
            EXPECT_EQ(inPlace[2 * i], out[2 * i]) << n << " at " << i;
            EXPECT_EQ(inPlace[2 * i + 1], out[2 * i + 1]) << n << " at " << i;
        }
        EXPECT_EQ(out[2 * n], 7.0f) << n;
        EXPECT_EQ(inPlace[2 * n + 1], 7.0f) << n;
    }
}

// Buffers that overlap other than exactly run element by element in
// increasing order: each output is made from the values already written
// before it, as a sequential loop gives, never from stale inputs.
TEST(ArrayKernels, PartlyOverlappingBuffersRunInOrder)
{
    for (int n : {3, 8, 17, 64}) {
        // dst one element after src: a doubling cascade.
        std::vector<float> p(std::size_t(n) + 1, 0.0f);
        // Each step reads what the step before wrote, so p[i] becomes 2 to the power i. A loop
        // that loaded several inputs ahead would read zeros that have not yet been replaced.
        // Powers of two are exact in float, up to 2^64 here.
        p[0] = 1.0f;
        ArrayScale(p.data(), 2.0f, p.data() + 1, n);
        for (int i = 0; i <= n; ++i)
            ASSERT_EQ(p[std::size_t(i)], std::ldexp(1.0f, i)) << n << " at " << i;

        // An element function shifted by one: repeated squaring.
        std::vector<float> q(std::size_t(n) + 1, 0.0f);
        q[0] = 1.0001f;
        ArraySquare(q.data(), n, q.data() + 1);
        float want = 1.0001f;
        for (int i = 1; i <= n; ++i) {
            // For the longer lengths the value overflows to infinity after about twenty squarings.
            // Infinity squared stays infinity and compares equal, so the check still holds.
            want = want * want;
            ASSERT_EQ(q[std::size_t(i)], want) << n << " at " << i;
        }

        // A complex product whose output runs one pair behind its first factor.
        std::vector<float> z(2 * std::size_t(n) + 2, 0.0f), w(2 * std::size_t(n), 0.0f);
        z[0] = 1.0f;
        for (int i = 0; i < n; ++i) {
            w[2 * std::size_t(i)] = 0.0f; // multiply by i
            w[2 * std::size_t(i) + 1] = 1.0f;
        }
        // The output starts one pair after the first factor, so each product is the next input and
        // pair i ends as i to the power i: 1, i, -1, -i and round again.
        ComplexMultiplyArrays(z.data(), w.data(), z.data() + 2, n);
        for (int i = 0; i <= n; ++i) {
            const std::complex<float> expected = std::pow(std::complex<float>(0.0f, 1.0f), i);
            ASSERT_NEAR(z[2 * std::size_t(i)], expected.real(), 1e-6f) << n << " at " << i;
            ASSERT_NEAR(z[2 * std::size_t(i) + 1], expected.imag(), 1e-6f) << n << " at " << i;
        }
    }
}
