// Special functions against known values and closed forms computed here,
// random numbers against the stream generator's recurrence.
#include "BuiltinTestSupport.h"
#include "core/numerics/Random.h"
#include "image/TImage.h"
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace special_functions_test {

using builtin_test_support::RunBuiltinScript;

// The check adds a relative margin of 1e-6 to the tolerance, so a row with tolerance 0 still
// allows for rounding unless its expected value is 0 too.
struct Case {
    const char* expression;
    double expected;
    double tolerance;
};

// Each row runs as a script of its own, so one row cannot disturb the next. The order -3 in the
// table relies on P(-n-1) = P(n), which gives P(2) at 0.5 = (3 * 0.25 - 1) / 2 = -0.125.
TEST(SpecialBuiltins, KnownValues)
{
    // Must stay equal to the 1.7 written inside the script expressions, since the C library values
    // are taken at x.
    const double x = 1.7;
    const Case cases[] = {
        {"airyai(0)", 0.3550280539, 1e-7},
        // Bi(0) = Ai(0) * sqrt(3).
        {"airybi(0)", 0.3550280539 * std::sqrt(3.0), 1e-6},
        {"airybi(-1)", 0.1039973894969446, 1e-6},
        {"legendre(2, 0.5)", -0.125, 1e-7},
        {"legendrePolynomial(3, 0.5)", 0.5 * (5 * 0.125 - 3 * 0.5), 1e-7},
        {"legendre(-3, 0.5)", -0.125, 1e-7},
        {"binomialcoefficient(5, 2)", 10, 0},
        {"binomialcoefficient(30, 15)", 155117520, 20},
        // Large n: C(n, 1) = n, C(n, 2) = n (n - 1) / 2.
        {"binomialcoefficient(200000, 1)", 200000, 0},
        {"binomialcoefficient(200000, 2)", 199999.0 * 100000.0, 4e3},
        {"gammap(1, 1) + gammaq(1, 1)", 1, 1e-6},
        // P(1, z) = 1 - exp(-z).
        {"gammap(1, 2)", 1 - std::exp(-2.0), 1e-6},
        {"besselj0(0)", 1, 0},
        {"besselj0(2.4048255577)", 0, 1e-6},
        {"besselj1(1.7)", ::j1(x), 1e-6},
        {"besselj(3, 1.7)", ::jn(3, x), 1e-6},
        {"bessely0(1.7)", ::y0(x), 1e-6},
        {"bessely(2, 1.7)", ::yn(2, x), 1e-6},
        {"besselyn(3, 1.7)", ::yn(3, x), 1e-6},
        // I_0(x) and K_0(x) from their integrals, by the midpoint rule here.
        {"besseli(0, 1)", 1.2660658777520082, 1e-6},
        {"besselk(0, 1)", 0.42102443824070834, 1e-6},
        {"gamma(5)", 24, 1e-5},
        {"loggamma(10)", std::log(362880.0), 1e-5},
        {"erf(0.5)", std::erf(0.5), 1e-6},
        {"erfc(0.5)", std::erfc(0.5), 1e-6},
        {"sphericalbesselj(0, 0)", 1, 0},
        {"sphericalbesselj(1, 1.7)", std::sin(x) / (x * x) - std::cos(x) / x, 1e-6},
        {"sphericalbessely(0, 1.7)", -std::cos(x) / x, 1e-6},
        {"sphericalbesselj(5, 1)", 0, 0},
    };
    for (const Case& c : cases) {
        // The expression is pasted in unquoted, so the script evaluates it and does not see a
        // string.
        const auto run = RunBuiltinScript(QStringLiteral("number v = %1\n").arg(QLatin1String(c.expression)), {"v"});
        ASSERT_TRUE(run.completed) << c.expression << ": " << run.FirstAlert().toStdString();
        // C(30, 15) may be off by 20 + 155.1, about 175. Where both expected value and tolerance
        // are 0, as for besselj0(0)'s neighbours at order 5, only an exact 0 passes.
        EXPECT_NEAR(run.Number("v"), c.expected, c.tolerance + 1e-6 * std::fabs(c.expected)) << c.expression;
    }
}

// The four-argument form makes a square image of the given size, with the radius running from 0 to
// 20 in steps of 20 / 64 per pixel away from the centre (32, 32).
TEST(SpecialBuiltins, RadialBesselImage)
{
    const auto run = RunBuiltinScript(QStringLiteral("image b = besselj(2, 64, 0, 20)\n"), {"b"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* b = run["b"]->Image();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Width(), 64);
    // The centre has a check of its own because the closed form below divides by r, which is 0
    // there.
    EXPECT_FLOAT_EQ(b->GetPixelValue(32, 32), 0);
    for (int d : {3, 10, 25}) {
        const double r = 20.0 * d / 64;
        // This is the spherical Bessel function of order 2, so the image form of besselj is held
        // to that, while the number form above is compared with the cylindrical jn.
        const double j2 = (3 / (r * r) - 1) * std::sin(r) / r - 3 * std::cos(r) / (r * r);
        EXPECT_NEAR(b->GetPixelValue(32 + d, 32), j2, 1e-5) << d;
    }
}

// rmax below rmin: r falls from rmin by |s| per pixel of distance.
TEST(SpecialBuiltins, RadialImageWithFallingRadius)
{
    const auto run = RunBuiltinScript(QStringLiteral("image b = sphericalbesselj(0, 16, 5, 1)\n"
                                                     "image z = besselj(-1, 8, 0, 10)\n"),
                                      {"b", "z"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* b = run["b"]->Image();
    ASSERT_TRUE(b);
    // The step is negative: -4 / 16 = -0.25 per pixel, so d = 3 gives r = 4.25 and d = 7 gives r =
    // 3.25.
    const double s = (1.0 - 5.0) / 16;
    for (int d : {0, 3, 7}) {
        const double r = 5 + s * d;
        EXPECT_NEAR(b->GetPixelValue(8 + d, 8), std::sin(r) / r, 1e-5) << d;
        // The same distance straight up from the centre must give the same value. With d at most
        // 7, both 8 + d and 8 - d stay inside the 16 pixels.
        EXPECT_NEAR(b->GetPixelValue(8, 8 - d), std::sin(r) / r, 1e-5) << d;
    }
    const double r = 5 + s * 5; // distance 5 along the diagonal (3, 4)
    EXPECT_NEAR(b->GetPixelValue(11, 12), std::sin(r) / r, 1e-5);
    // A negative order leaves the zeros.
    const TImage* z = run["z"]->Image();
    ASSERT_TRUE(z);
    // Stepping the row by 3 modulo 8 visits each row and each column once, the centre (4, 4)
    // included.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(z->GetPixelValue(i, (i * 3) % 8), 0.0f) << i;
}

TEST(SpecialBuiltins, ErrorsEndTheScript)
{
    // An integer literal passes as a number, as besselj(3, 1.7) does above, but an int variable
    // does not. Among the overflow rows, I_0(800) is near 1e345, beyond the range of a double, and
    // 5000000000 does not fit in 32 unsigned bits.
    const builtin_test_support::TStopCase cases[] = {
        {"number v = besselj0(\"a\")", "Wrong type of argument to BesselJ0(number)"},
        // The number form takes a number only: an int variable is refused.
        {"int k = 1\nnumber v = besselj0(k)", "Wrong type of argument to BesselJ0(number)"},
        {"int k = 1\nnumber v = gamma(k)", "Wrong type of argument to Gamma(number)"},
        {"int k = 1\nnumber v = sphericalbesselj(k, 1)", "Wrong type of argument to SphericalBesselJ"},
        {"number v = bessely(5, 64, 1)", "Only order up to 3"},
        // The number form of Y_n holds to the same orders as its image form.
        {"number v = bessely(4, 1.0)", "Only order up to 3 for Image BesselYN(number n, number sizeOfImage"},
        {"int k = 2\nnumber v = besselj(k, 1)", "Wrong type of argument to BesselJN(number n, number argument)"},
        {"number v = besseljn(\"a\", 1)", "Wrong type of argument to BesselJN(number n, number argument)"},
        {"number v = binomialcoefficient(2, 5)", "must satisfy k <= n"},
        {"number v = binomialcoefficient(5)", "Wrong number of arguments to binomialCoefficient"},
        {"number v = gammap(-1, 1)", "must be non-negative"},
        {"number v = airybi(4)", "must be less than 4"},
        {"number v = gaussianrandom()", "GaussianRandom(number sigma)"},
        {"number v = binomialrandom()", "NOT YET implemented"},
        {"image v = sphericalbessely()", "Wrong type of argument to SphericalBesselY"},
        {"image v = besselj(4)", "Only order up to 3 for Image BesselJN"},
        {"number v = binomialcoefficient(\"a\", 2)", "Argument to binomialCoefficient(int n,int k) must be a number)"},
        // Library domain errors and overflow become script errors.
        {"number v = besselk(0, -1)", "BesselK: "},
        {"number v = legendre(2, 3)", "legendre: "},
        {"number v = besseli(0, 800)", "BesselI: "},
        {"number v = gammap(0, 1)", "gammap: "},
        {"number v = binomialcoefficient(200000, 100000)", "binomialCoefficient: "},
        {"number v = binomialcoefficient(5000000000, 1)", "the largest the library takes"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// One argument or none is an image form missing its size: the number check
// of that argument stops the script with its own text.
TEST(SpecialBuiltins, NumberChecksStopTheScript)
{
    const builtin_test_support::TStopCase cases[] = {
        {"image v = besselj(2)", "Variable 'arg' is expected to be of type NUMBER"},
        {"image v = bessely(1)", "Variable 'arg' is expected to be of type NUMBER"},
        {"image v = besselj0()", "Variable 'arg' is expected to be of type NUMBER"},
        {"image v = sphericalbesselj(1.0)", "Variable 'arg' is expected to be of type NUMBER"},
        {"number v = binomialcoefficient(5, \"a\")",
         "Line 1: 'number v = binomialcoefficient(5, \"a\")'\nExpected a Number. Encountered the string: 'a'"},
    };
    for (const auto& c : cases) {
        // The print is on a line after the failing one, so its text reaches the log only if the
        // script went on past the error.
        const auto run = RunBuiltinScript(QString::fromLatin1(c.script) + QStringLiteral("\nprint(\"went on\")\n"));
        // The whole alert is compared here, so any change in its wording fails the test.
        EXPECT_EQ(run.FirstAlert(), QLatin1String(c.message)) << c.script;
        EXPECT_FALSE(run.log.contains(QStringLiteral("went on"))) << c.script;
    }
}

TEST(SpecialBuiltins, DeviatesFollowTheStreamGenerator)
{
    // The state is set just before the run, and exponentialrandom comes first in the script
    // because the expected value is built from the first deviate after this seed.
    SetStreamGeneratorState(123456789);
    const auto run = RunBuiltinScript(QStringLiteral("number e = exponentialrandom()\nnumber u = uniformrandom(\"x\")\n"),
                                      {"e", "u"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const std::int64_t m = 2147483647;
    // The product is about 5.96e12, so it needs 64 bits before the modulus is taken. The remainder
    // 115541394 over m gives 0.0538.
    const double u = double((std::int64_t(123456789) * 48271) % m) / double(m);
    // Checks the recurrence as computed in this test, before the script's value is held against
    // it.
    EXPECT_NEAR(u, 0.0538032, 1e-6);
    // The exponential deviate comes from inverting the distribution with 1 - u, here about 0.0553.
    // Using u itself would give about 2.92.
    EXPECT_NEAR(run.Number("e"), -std::log(1 - u), 1e-6);
    // Only the open range (0, 1) is asked of the second deviate. The string argument does not stop
    // the script.
    EXPECT_GT(run.Number("u"), 0);
    EXPECT_LT(run.Number("u"), 1);
}

} // namespace special_functions_test
