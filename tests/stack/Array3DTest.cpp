// The three-dimensional array: storage, access, statistics, transforms,
// conversions, operators and element-wise functions.
#include <gtest/gtest.h>
#include <stdexcept>
#include <limits>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "image/ArrayMemory.h"
#include "stack/TArray3D.h"
#include "support/TestSupport.h"

namespace {

using C = std::complex<float>;

// Each float holds its own storage index, so a value read back names the place it came from: voxel
// (x, y, z) holds x + nx * (y + ny * z). Tests derive their expected numbers from this rule.
TArray3D Ramp(int nx, int ny, int nz)
{
    TArray3D a(nx, ny, nz);
    for (std::int64_t i = 0; i < a.Count(); ++i)
        a.Data()[i] = float(i);
    return a;
}

// Reads a voxel of either kind as a complex number, with a zero imaginary part for a real array,
// so the operator tests can compare results without knowing whether the array has turned complex.
C At(TArray3D& a, int x, int y, int z)
{
    const float* p = a.At(x, y, z);
    return a.IsComplex() ? C(p[0], p[1]) : C(p[0], 0.0f);
}

TEST(Array3D, IndexRuleAndCentredValues)
{
    TArray3D a = Ramp(4, 3, 2);
    // x runs fastest, then y, then z: 1 + 4 * (2 + 3 * 1) = 21.
    EXPECT_EQ(*a.At(1, 2, 1), 1 + 4 * (2 + 3 * 1));
    EXPECT_EQ(a.GetValue(1, 2, 1), 21.0);
    // Reciprocal order: display centre (2, 1, 1) is stored at index 0.
    a.SetStorage(1);
    EXPECT_EQ(a.GetValue(2, 1, 1), 0.0);
    // Display coordinates are shifted by half of each size and wrap around: with the centre at (2,
    // 1, 1), display (0, 0, 0) is offset (-2, -1, -1), stored at (4 - 2, 3 - 1, 2 - 1) = (2, 2,
    // 1).
    EXPECT_EQ(a.GetValue(0, 0, 0), *a.At(2, 2, 1));
    TArray3D c(2, 1, 1, TArray3D::kComplex);
    c.Data()[0] = 3;
    c.Data()[1] = 4;
    // A complex voxel is read as its modulus: 3 + 4i gives 5.
    EXPECT_DOUBLE_EQ(c.GetValue(0, 0, 0), 5.0);
}

TEST(Array3D, InvalidSizesThrowAStandardError)
{
    // Zero is refused as well as a negative size, so no empty array can be made this way.
    EXPECT_THROW(TArray3D(0, 4, 4), std::invalid_argument);
    EXPECT_THROW(TArray3D(4, -1, 4), std::invalid_argument);
}

TEST(Array3D, InterpolationReadAndWrite)
{
    TArray3D a = Ramp(4, 4, 4);
    // At whole coordinates the full weight falls on one voxel.
    EXPECT_FLOAT_EQ(a.GetInterpolatedValue(1, 2, 3), *a.At(1, 2, 3));
    // Linear data interpolate exactly.
    EXPECT_NEAR(a.GetInterpolatedValue(1.5f, 2.25f, 0.5f), 1.5 + 4 * 2.25 + 16 * 0.5, 1e-4);
    // The last column is its own neighbour.
    EXPECT_FLOAT_EQ(a.GetInterpolatedValue(3.0f, 0, 0), 3.0f);

    TArray3D b(5, 5, 3);
    b = 9.0f;
    // Writing spreads the value over four voxels in x and y only; z is cut down to its whole part,
    // so 1.7 writes plane 1 and leaves plane 2 at 9. The weighted values replace the old ones: at
    // whole x and y the three neighbours have weight 0 and become 0 instead of keeping 9.
    b.SetInterpolatedValue(2, 3, 1.7f, 4.0f);
    EXPECT_EQ(*b.At(2, 3, 1), 4.0f);
    EXPECT_EQ(*b.At(3, 3, 1), 0.0f);
    EXPECT_EQ(*b.At(2, 4, 1), 0.0f);
    EXPECT_EQ(*b.At(3, 4, 1), 0.0f);
    EXPECT_EQ(*b.At(2, 3, 2), 9.0f);
    b.SetInterpolatedValue(-0.5f, 1, 1, 1.0f); // ignored
    b.SetInterpolatedValue(1, 1, 2.5f, 1.0f);  // beyond nz - 1: ignored
    EXPECT_EQ(*b.At(0, 1, 1), 9.0f);
    // Halfway in both directions each of the four voxels gets 0.5 * 0.5 of the value, 8 * 0.25 =
    // 2.
    b.SetInterpolatedValue(1.5f, 0.5f, 0, 8.0f);
    EXPECT_FLOAT_EQ(*b.At(1, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(*b.At(2, 1, 0), 2.0f);
}

TEST(Array3D, Statistics)
{
    TArray3D a(3, 2, 2);
    // In a 3 x 2 x 2 array, index 1 is voxel (1, 0, 0), index 3 is (0, 1, 0) and index 4 is (1, 1,
    // 0). The 5 stands twice on purpose, to show which one is reported.
    float values[12] = {1, 5, 2, 5, -3, 0, 0, 0, 0, 0, 0, 4};
    std::copy(values, values + 12, a.Data());
    int x, y, z;
    EXPECT_EQ(a.Maximum(&x, &y, &z), 5.0f); // first occurrence wins
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(a.Minimum(&x, &y, &z), -3.0f);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(z, 0);
    double ext[2];
    // The smallest value comes first in the pair, the largest second.
    a.Extrema(ext);
    EXPECT_EQ(ext[0], -3.0);
    EXPECT_EQ(ext[1], 5.0);
    EXPECT_FLOAT_EQ(a.Mean(), 14.0f / 12);
    // The deviation divides by the count of 12, not by 11. The twelve values add up to 14, which
    // gives the mean of 14 / 12.
    double ss = 0;
    for (float v : values)
        ss += (v - 14.0 / 12) * (v - 14.0 / 12);
    EXPECT_NEAR(a.StandardDeviation(), std::sqrt(ss / 12), 1e-6);
    // The norm is the root of the sum of squares, without division by the count.
    EXPECT_NEAR(a.GetNorm(), std::sqrt(1 + 25 + 4 + 25 + 9 + 16.0), 1e-9);

    TArray3D c(2, 1, 1, TArray3D::kComplex);
    // Two voxels, 3 + 4i and -1 + 0i, with moduli 5 and 1. The second supplies the smallest real
    // part and the phase of pi.
    float cv[4] = {3, 4, -1, 0};
    std::copy(cv, cv + 4, c.Data());
    TComplexExtrema e;
    c.ComplexExtrema(e);
    EXPECT_DOUBLE_EQ(e.maxModulus, 5.0);
    EXPECT_DOUBLE_EQ(e.minModulus, 1.0);
    EXPECT_DOUBLE_EQ(e.minReal, -1.0);
    EXPECT_DOUBLE_EQ(e.maxImaginary, 4.0);
    EXPECT_FLOAT_EQ(e.maxPhase, float(M_PI));
    // On complex data the maximum and the mean work on moduli, max(5, 1) = 5 and (5 + 1) / 2 = 3.
    // Null may be passed for positions that aren't wanted.
    EXPECT_FLOAT_EQ(c.Maximum(nullptr, nullptr, nullptr), 5.0f);
    EXPECT_FLOAT_EQ(c.Mean(), 3.0f);
}

TEST(Array3D, ComplexExtremaPhasesAreTheArctangentsExtremes)
{
    // Random phases in bands over the cores, and values on the axes whose
    // arctangent turns on the sign of a zero; the extreme phases must be
    // exactly the extremes of atan2 over every voxel.
    // In the fourth, the extreme phases sit on voxels far from unit size
    // (near the largest float, and subnormal), among phases of a narrow band.
    const float specials[][2] = {{-1, 0}, {-1, -0.0f}, {-0.0f, -0.0f}, {0, 0}, {2, -0.0f}, {-0.0f, 3}, {0, -3}};
    // Run 0 has phases all round the circle, run 1 adds the special values and a NaN, run 2 has a
    // narrow band of phases, and run 3 puts two outliers into such a band.
    for (int which = 0; which < 4; ++which) {
        TArray3D c(64, 64, 24, TArray3D::kComplex);
        std::mt19937 rng(which);
        const bool narrow = which >= 2;
        // The wide range of 3.2 goes slightly past pi, so some phases wrap around and both ends
        // near -pi and pi are populated.
        std::uniform_real_distribution<float> phase(narrow ? -0.5f : -3.2f, narrow ? 0.5f : 3.2f), mod(0.1f, 2);
        float* d = c.Data();
        for (std::int64_t i = 0; i < c.Count(); ++i) {
            const float m = mod(rng), p = phase(rng);
            d[2 * i] = m * std::cos(p);
            d[2 * i + 1] = m * std::sin(p);
        }
        if (which == 1)
            for (std::size_t k = 0; k < std::size(specials); ++k) {
                // Special value k goes to voxel 1000 * k, the last one to voxel 6000, well inside
                // the 98304 voxels. The factor 2 steps over real and imaginary parts.
                d[2 * 1000 * k] = specials[k][0];
                d[2 * 1000 * k + 1] = specials[k][1];
            }
        if (which == 1)
            d[2 * 1234] = std::numeric_limits<float>::quiet_NaN(); // passed over
        if (which == 3) {
            // Phases 1.2 and -1.0 lie outside the band of -0.5 to 0.5, so these two voxels must
            // supply the extremes. Their squared moduli, near 1e76 and 1e-78, don't fit a float:
            // one would overflow and the other would vanish to zero.
            const std::complex<float> large = std::polar(1e38f, 1.2f), small = std::polar(1e-39f, -1.0f);
            d[2 * 5001] = large.real();
            d[2 * 5001 + 1] = large.imag();
            d[2 * 7003] = small.real();
            d[2 * 7003 + 1] = small.imag();
        }
        float lo = INFINITY, hi = -INFINITY;
        for (std::int64_t i = 0; i < c.Count(); ++i) {
            // The running extreme must stay the first argument: std::min and std::max return their
            // first argument when the comparison with a NaN fails. Swapped, a single NaN would
            // replace the result so far.
            lo = std::min(lo, std::atan2(d[2 * i + 1], d[2 * i]));
            hi = std::max(hi, std::atan2(d[2 * i + 1], d[2 * i]));
        }
        // Every other extreme against a plain pass in double precision.
        double m2lo = 1e20, m2hi = -1e20, relo = 1e20, rehi = -1e20, imlo = 1e20, imhi = -1e20;
        for (std::int64_t i = 0; i < c.Count(); ++i) {
            const double re = d[2 * i], im = d[2 * i + 1];
            // Leaving out the voxel whole also keeps its imaginary part, an ordinary number, away
            // from imlo and imhi. The comparisons alone would pass over just the terms that are
            // NaN.
            if (std::isnan(re))
                continue;
            m2lo = std::min(m2lo, re * re + im * im);
            m2hi = std::max(m2hi, re * re + im * im);
            relo = std::min(relo, re);
            rehi = std::max(rehi, re);
            imlo = std::min(imlo, im);
            imhi = std::max(imhi, im);
        }
        TComplexExtrema e;
        c.ComplexExtrema(e);
        EXPECT_EQ(e.minPhase, lo) << which;
        EXPECT_EQ(e.maxPhase, hi) << which;
        // The root is taken once, after the search over squares in double precision, which is why
        // exact equality can be asked for here.
        EXPECT_EQ(e.minModulus, std::sqrt(m2lo)) << which;
        EXPECT_EQ(e.maxModulus, std::sqrt(m2hi)) << which;
        EXPECT_EQ(e.minReal, relo) << which;
        EXPECT_EQ(e.maxReal, rehi) << which;
        EXPECT_EQ(e.minImaginary, imlo) << which;
        EXPECT_EQ(e.maxImaginary, imhi) << which;
    }
}

TEST(Array3D, FourierRoundTripAndDelta)
{
    // The sizes include a single row, a single plane with sides that aren't powers of two, and a
    // volume one voxel high but several planes deep.
    for (auto [nx, ny, nz] : {std::tuple{16, 8, 4}, std::tuple{8, 1, 1}, std::tuple{6, 5, 1}, std::tuple{8, 1, 4}}) {
        SCOPED_TRACE(testing::Message() << nx << "x" << ny << "x" << nz);
        TArray3D a(nx, ny, nz);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1, 1);
        for (std::int64_t i = 0; i < a.Count(); ++i)
            a.Data()[i] = u(rng);
        // The transform replaces the array's own data, so the start values have to be copied
        // first.
        TArray3D start(a);
        a.FFT();
        EXPECT_TRUE(a.IsComplex());
        EXPECT_EQ(a.Storage(), 1);
        // The inverse brings back a real array in ordinary order and carries the division by the
        // voxel count: the values match the start without further scaling.
        a.IFFT(false, true);
        EXPECT_FALSE(a.IsComplex());
        EXPECT_EQ(a.Storage(), 0);
        for (std::int64_t i = 0; i < a.Count(); ++i)
            ASSERT_NEAR(a.Data()[i], start.Data()[i], 1e-5);
    }
    TArray3D d(4, 4, 4);
    // The rest of the new array counts as zero. A single 1 at index 0 has the phase factor 1 at
    // each frequency, so each voxel of the transform is 1 + 0i.
    d.Data()[0] = 1;
    d.FFT();
    for (std::int64_t i = 0; i < d.Count(); ++i) {
        ASSERT_FLOAT_EQ(d.Data()[2 * i], 1.0f);
        ASSERT_FLOAT_EQ(d.Data()[2 * i + 1], 0.0f);
    }
    // Parseval: sum |F|^2 = N sum |f|^2 for a Gaussian.
    TArray3D g(8, 8, 8);
    double e = 0;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const float v = std::exp(-((x - 4) * (x - 4) + (y - 4) * (y - 4) + (z - 4) * (z - 4)) / 4.0f);
                *g.At(x, y, z) = v;
                // The sum uses the float that was stored, not the unrounded exponential, so both
                // sides of the comparison describe the same data.
                e += double(v) * v;
            }
    g.FFT();
    // The forward transform is unscaled, hence the factor N = 8 * 8 * 8 = 512. The tolerance is
    // relative, a thousandth of the expected sum.
    EXPECT_NEAR(g.GetNorm() * g.GetNorm(), 512 * e, 1e-3 * 512 * e);
}

TEST(Array3D, Conversions)
{
    TArray3D c(3, 1, 1, TArray3D::kComplex);
    // Three voxels: 0, 2i and 3 - 4i. The conversions work in place, so each one below gets its
    // own copy.
    float v[6] = {0, 0, 0, 2, 3, -4};
    std::copy(v, v + 6, c.Data());
    TArray3D ph(c);
    ph.Phase();
    EXPECT_FALSE(ph.IsComplex());
    // Phase() gives a zero voxel -pi/2, unlike std::atan2(0, 0), which is 0.
    EXPECT_FLOAT_EQ(ph.Data()[0], -float(M_PI / 2));
    EXPECT_FLOAT_EQ(ph.Data()[1], float(M_PI / 2));
    EXPECT_FLOAT_EQ(ph.Data()[2], std::atan2(-4.0f, 3.0f));
    TArray3D in(c);
    in.Intensity();
    EXPECT_FLOAT_EQ(in.Data()[2], 25.0f);
    TArray3D mo(c);
    mo.Modulus();
    EXPECT_FLOAT_EQ(mo.Data()[2], 5.0f);
    TArray3D im(c);
    im.ImaginaryPart();
    EXPECT_FLOAT_EQ(im.Data()[2], -4.0f);

    TArray3D r = Ramp(3, 1, 1);
    // On a real array these three calls change nothing: even the imaginary part leaves the voxels
    // as they are. Phase() below does replace them, here 2 by 0.
    r.ImaginaryPart();
    r.RealPart();
    r.Modulus();
    EXPECT_EQ(r.Data()[2], 2.0f);
    r.Phase();
    EXPECT_EQ(r.Data()[2], 0.0f);
}

TEST(Array3D, ReciprocalStorageAndBoxCopies)
{
    TArray3D a = Ramp(4, 4, 2);
    TArray3D r(a);
    r.ConvertToReciprocalSpaceStorage();
    EXPECT_EQ(r.Storage(), 1);
    // Display coordinate (x, y, z) reads what was stored at (x, y, z).
    EXPECT_EQ(r.GetValue(1, 3, 1), *a.At(1, 3, 1));
    // The centre voxel (4/2, 4/2, 2/2) = (2, 2, 1) moves to index 0; its ramp value is 2 + 4 * (2
    // + 4 * 1) = 26.
    EXPECT_EQ(*r.At(0, 0, 0), *a.At(2, 2, 1));

    TIntBox box;
    // The upper corner is exclusive here: x from 1 to 3 gives 2 columns and y from 1 to 4 gives 3
    // rows. Voxel (1, 2, 0) of the copy is (1 + 1, 1 + 2, 0) of the source.
    SetIntBox(&box, 1, 1, 0, 3, 4, 2);
    TArray3D sub(&a, &box);
    EXPECT_EQ(sub.Nx(), 2);
    EXPECT_EQ(sub.Ny(), 3);
    EXPECT_EQ(*sub.At(0, 0, 1), *a.At(1, 1, 1));
    EXPECT_EQ(*sub.At(1, 2, 0), *a.At(2, 3, 0));

    // Box centred on the display centre of a reciprocal-order volume.
    SetIntBox(&box, 1, 1, 0, 3, 3, 2);
    TArray3D rsub(&r, &box);
    EXPECT_EQ(rsub.Storage(), 1);
    // The box is 2 x 2 x 2 from (1, 1, 0), so its own centre is (2, 2, 1), the display centre of
    // the volume. Both arrays therefore keep the same voxel at index 0.
    EXPECT_EQ(*rsub.At(0, 0, 0), *r.At(0, 0, 0));
}

TEST(Array3D, RepeatTiles)
{
    TArray3D a = Ramp(4, 4, 2);
    // The arguments are copies along x, y and z. The array grows in place and each voxel repeats
    // its source at x % 4, y and z % 2.
    a.Repeat(2, 1, 3);
    EXPECT_EQ(a.Nx(), 8);
    EXPECT_EQ(a.Ny(), 4);
    EXPECT_EQ(a.Nz(), 6);
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(*a.At(x, y, z), float(x % 4 + 4 * (y + 4 * (z % 2))));
}

TEST(Array3D, Operators)
{
    testsupport::AlertRecorder alerts;
    TArray3D c(2, 2, 1, TArray3D::kComplex);
    c = 3.0f;
    EXPECT_EQ(At(c, 1, 1, 0), C(3, 0));
    c += 2.0f;
    EXPECT_EQ(At(c, 0, 1, 0), C(5, 0));
    c += C(1, 1);
    EXPECT_EQ(At(c, 1, 0, 0), C(6, 1));

    TArray3D r(2, 2, 1);
    r = 2.0f;
    r += 0.0f;
    r -= 0.0f;
    // Division by a real zero leaves the array unchanged instead of filling it with infinities,
    // while multiplying by zero below does clear it.
    r /= 0.0f;
    EXPECT_EQ(*r.At(1, 1, 0), 2.0f);
    r *= 0.0f;
    EXPECT_EQ(*r.At(1, 1, 0), 0.0f);

    r = 2.0f;
    // A complex operand turns a real array complex: 2 - (1 + i) = 1 - i. In the same way 4 / 2i =
    // -2i below.
    r -= C(1, 1);
    EXPECT_EQ(At(r, 0, 0, 0), C(1, -1));
    TArray3D q(2, 2, 1);
    q = 4.0f;
    q /= C(0, 2);
    EXPECT_EQ(At(q, 0, 0, 0), C(0, -2));

    TArray3D a(2, 2, 1), b(2, 2, 1, TArray3D::kComplex);
    a = 2.0f;
    b = C(1, 1);
    a *= b;
    EXPECT_EQ(At(a, 1, 1, 0), C(2, 2));
    // Dividing back restores the value 2, but the array stays complex with a zero imaginary part.
    a /= b;
    EXPECT_EQ(At(a, 1, 1, 0), C(2, 0));
    TArray3D three(2, 2, 1);
    three = 3.0f;
    b += three;
    EXPECT_EQ(At(b, 0, 0, 0), C(4, 1));

    // Equal counts of other shapes combine voxel by voxel.
    TArray3D flat(4, 1, 1);
    flat = 1.0f;
    three += flat;
    EXPECT_EQ(*three.At(1, 1, 0), 4.0f);
    EXPECT_TRUE(alerts.Alerts().isEmpty());

    TArray3D other(3, 1, 1);
    // Three voxels against four: each operation reports its own message and leaves the target as
    // it was, so the 4 from the last valid sum is still there at the end.
    three += other;
    three /= other;
    three = other;
    ASSERT_EQ(alerts.Alerts().size(), 3);
    EXPECT_EQ(alerts.Alerts()[0], "Trying to add two different size 3D Arrays");
    EXPECT_EQ(alerts.Alerts()[1], "Trying to divide two different size 3D Arrays");
    EXPECT_EQ(alerts.Alerts()[2], "trying to equate two different size 3D Arrays");
    EXPECT_EQ(*three.At(1, 1, 0), 4.0f);
}

TEST(Array3D, ElementFunctionsOnComplexVoxels)
{
    struct Case {
        const char* name;
        void (*apply)(TArray3D&);
        C in, out;
    };
    const float pi = float(M_PI);
    // abs takes each part by itself, so -3 - 4i becomes 3 + 4i. log10 scales only the real part
    // and keeps the phase in radians: i gives i * pi/2. ceiling and floor act on the modulus and
    // keep the phase: 3 + 4i has modulus 5, so a ceiling of 2 multiplies by 0.4. Zero has no
    // phase, and a floor makes it real.
    const Case cases[] = {
        {"abs", [](TArray3D& a) { a.abs(); }, C(-3, -4), C(3, 4)},
        {"log10 i", [](TArray3D& a) { a.log10(); }, C(0, 1), C(0, pi / 2)},
        {"log10 10", [](TArray3D& a) { a.log10(); }, C(10, 0), C(1, 0)},
        {"log", [](TArray3D& a) { a.log(); }, C(0, std::exp(1.0f)), C(1, pi / 2)},
        {"log2", [](TArray3D& a) { a.log2(); }, C(8, 0), C(3, 0)},
        {"sqrt", [](TArray3D& a) { a.sqrt(); }, C(-4, 0), C(0, 2)},
        {"sqr", [](TArray3D& a) { a.sqr(); }, C(0, 1), C(-1, 0)},
        {"exp", [](TArray3D& a) { a.exp(); }, C(0, pi), C(-1, 0)},
        {"pow10", [](TArray3D& a) { a.pow10(); }, C(2, 0), C(100, 0)},
        {"pow2", [](TArray3D& a) { a.pow2(); }, C(0, pi / float(M_LN2)), C(-1, 0)},
        {"pow", [](TArray3D& a) { a.pow(3); }, C(0, 1), C(0, -1)},
        {"ceiling keeps", [](TArray3D& a) { a.ceiling(2); }, C(1, 1), C(1, 1)},
        {"ceiling scales", [](TArray3D& a) { a.ceiling(2); }, C(3, 4), C(1.2f, 1.6f)},
        {"floor scales", [](TArray3D& a) { a.floor(10); }, C(3, 4), C(6, 8)},
        {"floor of zero", [](TArray3D& a) { a.floor(2); }, C(0, 0), C(2, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TArray3D a(1, 1, 1, TArray3D::kComplex);
        a = k.in;
        k.apply(a);
        // The tolerance grows with the expected size above 1: for pow10 with its result of 100 it
        // is 2e-3.
        EXPECT_NEAR(a.Data()[0], k.out.real(), 2e-5 * std::max(1.0f, std::abs(k.out.real())));
        EXPECT_NEAR(a.Data()[1], k.out.imag(), 2e-5 * std::max(1.0f, std::abs(k.out.imag())));
    }
    TArray3D t(2, 1, 1, TArray3D::kComplex);
    t.Data()[0] = 1;
    t.Data()[3] = 1;
    // The real part is the first argument: 1 + 0i gives atan2(1, 0) = pi/2 and 0 + 1i gives
    // atan2(0, 1) = 0. The result is a real array.
    t.atan2();
    EXPECT_FALSE(t.IsComplex());
    EXPECT_FLOAT_EQ(t.Data()[0], float(M_PI / 2));
    EXPECT_FLOAT_EQ(t.Data()[1], 0.0f);
}

TEST(Array3D, ElementFunctionsOnRealVoxels)
{
    TArray3D a(4, 1, 1);
    float v[4] = {-1, 0, 0.5f, 4};
    std::copy(v, v + 4, a.Data());
    TArray3D s(a);
    // Values outside a function's domain follow floating-point rules instead of raising an error:
    // the root of -1 is NaN and the logarithm of 0 is infinite.
    s.sqrt();
    EXPECT_TRUE(std::isnan(s.Data()[0]));
    EXPECT_EQ(s.Data()[3], 2.0f);
    TArray3D l(a);
    l.log();
    EXPECT_TRUE(std::isinf(l.Data()[1]));
    TArray3D c(a);
    // On real voxels the limits compare signed values: 4 comes down to 0.25, then -1 goes up to
    // -0.5.
    c.ceiling(0.25f);
    c.floor(-0.5f);
    EXPECT_EQ(c.Data()[0], -0.5f);
    EXPECT_EQ(c.Data()[3], 0.25f);
    TArray3D p(a);
    p.pow10();
    EXPECT_FLOAT_EQ(p.Data()[3], 10000.0f);
    TArray3D t(a);
    // On a real array atan2 leaves the voxels as they are.
    t.atan2();
    EXPECT_EQ(t.Data()[3], 4.0f);
    TArray3D cs(a);
    cs.cos();
    EXPECT_FLOAT_EQ(cs.Data()[1], 1.0f);
}

TEST(Array3D, MemoryCounterReturnsToStart)
{
    // The counter may already hold other arrays, so only differences from this start are checked.
    const std::int64_t start = ArrayMemory();
    {
        TArray3D a(8, 4, 2);
        // 64 voxels take 256 bytes as real floats and 512 as complex ones. The inverse transform
        // to a real array must give the second half back.
        EXPECT_EQ(ArrayMemory() - start, 8 * 4 * 2 * 4);
        a.MakeComplex();
        EXPECT_EQ(ArrayMemory() - start, 8 * 4 * 2 * 8);
        a.FFT();
        a.IFFT(false, true);
        EXPECT_EQ(ArrayMemory() - start, 8 * 4 * 2 * 4);
        TArray3D b(a);
        b.Repeat(2, 2, 1);
        b *= C(1, 1);
        b.Phase();
        TArray3D c(a, a);
        c.Intensity();
        c.atan2();
    }
    // The arrays went out of scope with the inner block, so their destructors have run before this
    // check.
    EXPECT_EQ(ArrayMemory(), start);
}

} // namespace
