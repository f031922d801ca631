// Random built-ins: moments of many draws from fixed generator states,
// displacements inside their range, and the shapes random() takes from the
// assignment target.
#include "BuiltinTestSupport.h"
#include "core/numerics/Random.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>
#include <gtest/gtest.h>

namespace random_draws_test {

using builtin_test_support::RunBuiltinScript;

// Mean and variance of n draws of expression written into image row 0.
struct Moments {
    // Both stay 0 when the script did not complete.
    double mean = 0, variance = 0;
};

// The setup text runs once before the loop; the draw text runs n times and must itself store its
// result in pixel (i, 0) of d. The variables x, y and z are declared for it. n must be at least 2,
// as the variance divides by n - 1.
Moments DrawMoments(const QString& setup, const QString& draw, int n)
{
    // All the generator state is reset on each call, so a result does not depend on which draws
    // came before and the statistical bounds give the same verdict on every run.
    SeedRan1(4711);
    SetStreamGeneratorState(97531);
    ForgetStoredGaussianDeviates();
    // The first arg() fills both places of %1 with n; the two-argument arg() then replaces %2 and
    // %3 in one pass, so a marker inside the inserted text is not expanded again.
    const auto run = RunBuiltinScript(
        QStringLiteral("image d(%1, 1) = 0\nnumber x = 0\nnumber y = 0\nnumber z = 0\n%2\nnumber i\n"
                       "for (i = 0; i < %1; i++) {\n%3\n}\n")
            .arg(n)
            .arg(setup, draw),
        {"d"});
    // ASSERT_TRUE cannot be used in a function that returns a value, hence the separate early
    // return below.
    EXPECT_TRUE(run.completed) << run.FirstAlert().toStdString();
    Moments m;
    if (!run.completed)
        return m;
    const TImage* d = run["d"]->Image();
    for (int i = 0; i < n; ++i)
        m.mean += d->GetPixelValue(i, 0);
    m.mean /= n;
    for (int i = 0; i < n; ++i)
        m.variance += std::pow(d->GetPixelValue(i, 0) - m.mean, 2);
    m.variance /= n - 1;
    return m;
}

TEST(RandomBuiltins, PoissonAndGaussianMoments)
{
    const int n = 20000;
    // Poisson: mean and variance both m (standard error of the mean ~ 0.02).
    for (double mean : {0.7, 4.0, 25.0, 1e5}) {
        // The mean may be off by five standard errors: for mean 4 that is 5 * sqrt(4 / 20000),
        // about 0.07.
        const Moments p = DrawMoments({}, QStringLiteral("setpixel(d, i, 0, poisson(%1))").arg(mean), n);
        EXPECT_NEAR(p.mean, mean, 5 * std::sqrt(mean / n)) << mean;
        EXPECT_NEAR(p.variance, mean, 0.05 * mean + 0.02) << mean;
    }
    // ran1gaussian draws with the standard deviation it is given.
    const Moments g = DrawMoments({}, QStringLiteral("ran1gaussian(2.5, x)\nsetpixel(d, i, 0, x)"), n);
    EXPECT_NEAR(g.mean, 0.0, 5 * 2.5 / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(g.variance), 2.5, 0.05);
    // ran2gaussian and ran3gaussian: sigma is the root-mean-square length.
    const Moments g2 = DrawMoments({}, QStringLiteral("ran2gaussian(3, x, y)\nsetpixel(d, i, 0, x*x + y*y)"), n);
    EXPECT_NEAR(std::sqrt(g2.mean), 3.0, 0.05);
    const Moments g3 =
        DrawMoments({}, QStringLiteral("random3dgaussiandisplacement(2, x, y, z)\nsetpixel(d, i, 0, x*x + y*y + z*z)"), n);
    EXPECT_NEAR(std::sqrt(g3.mean), 2.0, 0.04);
    // Uniform draws in (0, 1): mean 1/2, variance 1/12.
    const Moments u = DrawMoments({}, QStringLiteral("setpixel(d, i, 0, ran1())"), n);
    EXPECT_NEAR(u.mean, 0.5, 0.01);
    EXPECT_NEAR(u.variance, 1.0 / 12, 0.003);
    // poisson(100) counts exponential deviates of the stream (its recurrence
    // worked out here) while their sum stays below the mean.
    std::int64_t state = 97531;
    SetStreamGeneratorState(std::int32_t(state));
    const auto counted = RunBuiltinScript(QStringLiteral("number k = poisson(100)\n"), {"k"});
    ASSERT_TRUE(counted.completed) << counted.FirstAlert().toStdString();
    double sum = 0.0;
    int count = 0;
    do {
        state = (48271 * state) % 2147483647;
        sum += -std::log(1.0 - double(state) / 2147483647.0);
        ++count;
    } while (sum < 100.0);
    // The loop also counts the deviate that brings the sum to 100 or beyond, so one is taken off.
    EXPECT_EQ(counted.Number("k"), float(count - 1));
    // poisson of a mean not above 0 is -1, an int.
    const auto negative = RunBuiltinScript(QStringLiteral("number a = poisson(0)\nnumber b = poisson(-3)\n"), {"a", "b"});
    ASSERT_TRUE(negative.completed);
    EXPECT_EQ(negative.Number("a"), -1.0f);
    EXPECT_EQ(negative.Number("b"), -1.0f);
}

TEST(RandomBuiltins, DisplacementsStayInTheirRangeAndDrawTheirAnglesUniformly)
{
    const int n = 20000;
    // Radius within the range; written variables become numbers.
    const Moments r2 =
        DrawMoments({}, QStringLiteral("ran2(5, x, y)\nsetpixel(d, i, 0, sqrt(x*x + y*y))"), n);
    EXPECT_LE(r2.mean, 5.0);
    EXPECT_NEAR(r2.mean, 2.5, 0.05); // radius uniform in (0, 5)
    // 3D: azimuth, polar angle and length each uniform, so <cos^2 theta> = 1/2.
    const Moments c3 = DrawMoments(
        {}, QStringLiteral("ran3(2, x, y, z)\nsetpixel(d, i, 0, z*z / (x*x + y*y + z*z))"), n);
    EXPECT_NEAR(c3.mean, 0.5, 0.01);
    // The first draw after seeding, from three Ran1 values in that order.
    SeedRan1(4711);
    // Declarators are initialised from left to right, so the draws go to phi, theta and length in
    // that order; reordering them breaks the comparison.
    const double phi = 2.0 * M_PI * Ran1(), theta = M_PI * Ran1(), length = 2.0 * Ran1();
    // Seeding again hands the script the same three values that were just taken.
    SeedRan1(4711);
    const auto one =
        RunBuiltinScript(QStringLiteral("number x, y, z\nrandom3ddisplacement(2, x, y, z)\n"), {"x", "y", "z"});
    ASSERT_TRUE(one.completed) << one.FirstAlert().toStdString();
    EXPECT_NEAR(one.Number("x"), length * std::cos(phi) * std::sin(theta), 1e-6);
    EXPECT_NEAR(one.Number("y"), length * std::sin(phi) * std::sin(theta), 1e-6);
    EXPECT_NEAR(one.Number("z"), length * std::cos(theta), 1e-6);
    // dx starts as a string to show that an output variable changes its type to number.
    const auto run = RunBuiltinScript(QStringLiteral("string dx = \"a\"\nnumber dy = 0\nran2(5, dx, dy)\n"), {"dx", "dy"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run["dx"]->Type(), kScriptNumber);
    EXPECT_LE(std::hypot(run.Number("dx"), run.Number("dy")), 5.0f);
}

TEST(RandomBuiltins, RandomTakesItsShapeFromTheTarget)
{
    // Without sizes, random() fills the shape of the variable assigned to; for the volume v, the
    // single argument 2 is the amplitude. No generator is seeded here, so the checks are ranges
    // and loose statistics rather than exact values.
    const auto run = RunBuiltinScript(
        QStringLiteral("image a(64, 32) = 0\na = random()\nimage b = random(100, 50)\nimage c = random(100, 50)\n"
                       "compleximage k(8, 4) = 0\nk = random(8, 4)\nimage3d v(4, 3, 2) = 0\nv = random(2)\n"
                       "complexnumber z = complex(0, 0)\nz = random()\nnumber x = random(3)\n"),
        {"a", "b", "c", "k", "v", "z", "x"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* a = run["a"]->Image();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Width(), 64);
    EXPECT_EQ(a->Height(), 32);
    const TImage* b = run["b"]->Image();
    const TImage* c = run["c"]->Image();
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->Width(), 100);
    EXPECT_EQ(b->Height(), 50);
    EXPECT_FALSE(b->IsComplex());
    // Two images made in the same second differ.
    int equal = 0;
    double sum = 0;
    for (int i = 0; i < 100 * 50; ++i) {
        const float p = b->GetArray()->Data()[i];
        EXPECT_TRUE(p >= 0.0f && p < 1.0f);
        // The comparison adds 1 for each pixel that is the same in both images; fewer than 10 of
        // 5000 may agree.
        equal += p == c->GetArray()->Data()[i];
        sum += p;
    }
    EXPECT_LT(equal, 10);
    EXPECT_NEAR(sum / 5000, 0.5, 0.02);
    EXPECT_TRUE(run["k"]->Image()->IsComplex());
    const TImage3D* v = run["v"]->Image3D();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetData()->Nx(), 4);
    float largest = 0;
    for (int i = 0; i < 4 * 3 * 2; ++i)
        largest = std::max(largest, v->GetData()->Data()[i]);
    // If the 24 values are uniform in (0, 2), the chance that none exceeds 1 is 2^-24.
    EXPECT_GT(largest, 1.0f); // amplitude 2
    EXPECT_LE(largest, 2.0f);
    const std::complex<float> z = run["z"]->ComplexValue();
    // Both parts are drawn; a real draw would leave the imaginary part at 0.
    EXPECT_TRUE(z.real() > 0 && z.real() < 1 && z.imag() > 0 && z.imag() < 1);
    EXPECT_TRUE(run.Number("x") > 0 && run.Number("x") < 3);
}

TEST(RandomBuiltins, WrongCountsTypesAndTargetsAreRefused)
{
    // Among the cases, ran2 writes its results back and so refuses the literal 3 as a target, and
    // an image variable without contents has no dimensions for random() to take.
    const builtin_test_support::TStopCase cases[] = {
        {"number x\nran1gaussian(1)", "Wrong Number of arguments to ran1Gaussian (number sigma, number x)"},
        {"number x\nran2(1, x)", "Wrong Number of arguments to random2ddisplacement / ran2"},
        {"number x\nrandom2dgaussiandisplacement(1, x)", "Wrong Number of arguments to random2ddisplacement / ran2"},
        {"number x\nran3(1, x, x)", "Wrong Number of arguments to randomddisplacement/ran3"},
        {"number x = poisson()", "Wrong number of arguments to number Poisson(number sigma)"},
        {"string s = \"a\"\nnumber x = poisson(s)", "Wrong type of argument to number Poisson(number sigma)"},
        {"number x = poisson(3e9)", "Poisson: the mean must be below 2147483647"},
        {"number x\nran2(1, x, 3)", "ran2: argument 3 must be a variable"},
        {"image a\na = random()", "Unknown Image Dimensions"},
        {"image a = random(0, 5)", "random: the width must be between 1"},
        {"number x = ran1(1, 2)", "parentheses expected"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace random_draws_test
