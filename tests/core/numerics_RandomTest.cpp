#include "core/numerics/Random.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <ctime>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

struct Moments {
    double mean = 0.0;
    double variance = 0.0;
};

Moments MomentsOf(int n, const std::function<double()>& draw)
{
    double sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = draw();
        sum += v;
        sum2 += v * v;
    }
    Moments m;
    m.mean = sum / n;
    m.variance = sum2 / n - m.mean * m.mean;
    return m;
}

double FirstStreamUniform()
{
    const std::int64_t modulus = 2147483647;
    return double((48271LL * 123456789LL) % modulus) / double(modulus);
}

} // namespace

TEST(NumericsRandom, Ran1FromTheZeroStateStartsAtTheKnownValue)
{
    SeedRan1(0);
    EXPECT_NEAR(Ran1(), 0.41599935685, 1e-11);
    // Seeding with 1 is the same start, so the sequence repeats.
    const double second = Ran1();
    SeedRan1(1);
    EXPECT_NEAR(Ran1(), 0.41599935685, 1e-11);
    EXPECT_EQ(Ran1(), second);
}

TEST(NumericsRandom, Ran1StaysInsideTheOpenUnitInterval)
{
    SeedRan1(12345);
    double lo = 1.0, hi = 0.0;
    const Moments m = MomentsOf(200000, [&] {
        const double v = Ran1();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        return v;
    });
    EXPECT_GT(lo, 0.0);
    EXPECT_LE(hi, 0.99999988);
    EXPECT_NEAR(m.mean, 0.5, 0.005);
    EXPECT_NEAR(m.variance, 1.0 / 12.0, 0.002);
}

TEST(NumericsRandom, ClockSeedingReinitialisesAndRepeatsWithinASecond)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        SeedRandomGenerators();
        const double a = Ran1();
        const double a2 = Ran1();
        SeedRandomGenerators();
        const double b = Ran1();
        const double b2 = Ran1();
        if (std::time(nullptr) != before)
            continue;   // crossed a second boundary; try again
        EXPECT_EQ(a, b);
        EXPECT_EQ(a2, b2);
        return;
    }
}

TEST(NumericsRandom, UniformFormsAdvanceRan1EvenWithRangeZero)
{
    SeedRan1(5);
    EXPECT_EQ(UniformRandom(0.0), 0.0);
    EXPECT_EQ(SymmetricUniformRandom(0.0), 0.0);
    const double third = Ran1();
    SeedRan1(5);
    Ran1();
    Ran1();
    EXPECT_EQ(Ran1(), third);
}

TEST(NumericsRandom, GaussianDeviateDrawsOnlyOnEveryOtherCall)
{
    ForgetStoredGaussianDeviates();
    SeedRan1(7);
    const double first = GaussianDeviate();
    GaussianDeviate();   // the stored value: no draw
    const double after = Ran1();

    ForgetStoredGaussianDeviates();
    SeedRan1(7);
    EXPECT_EQ(GaussianDeviate(), first);
    EXPECT_EQ(Ran1(), after);
}

TEST(NumericsRandom, ScaledGaussianStoresTheUnitDeviateAndScalesOnReturn)
{
    ForgetStoredGaussianDeviates();
    SeedRan1(3);
    ScaledGaussianDeviate(1.0);
    const double withWidth2 = ScaledGaussianDeviate(2.0);
    ForgetStoredGaussianDeviates();
    SeedRan1(3);
    ScaledGaussianDeviate(1.0);
    const double withWidth1 = ScaledGaussianDeviate(1.0);
    EXPECT_EQ(withWidth2, 2.0 * withWidth1);
    EXPECT_EQ(double(float(withWidth1)), withWidth1);   // a single-precision value
}

TEST(NumericsRandom, DeviatesHaveTheirMeanAndVariance)
{
    ForgetStoredGaussianDeviates();
    SeedRan1(2024);
    SetStreamGeneratorState(123456789);
    const int n = 200000;
    const double s = 1.0 / std::sqrt(std::log(2.0));
    struct Case {
        const char* name;
        std::function<double()> draw;
        double mean, variance, tolMean, tolVar;
    } cases[] = {
        {"Gaussian", [] { return GaussianDeviate(); }, 0.0, 1.0, 0.01, 0.02},
        {"ScaledGaussian", [] { return ScaledGaussianDeviate(1.0); }, 0.0, s * s, 0.01, 0.03},
        {"Normal", [] { return NormalDeviate(5.0, 2.0); }, 5.0, 4.0, 0.02, 0.08},
        {"Exponential", [] { return ExponentialDeviate(3.0); }, 3.0, 9.0, 0.03, 0.3},
        {"Poisson", [] { return double(PoissonDeviate(4.5)); }, 4.5, 4.5, 0.03, 0.1},
        {"Poisson large", [] { return double(PoissonDeviate(60.0)); }, 60.0, 60.0, 0.1, 1.5},
        // One that counting would take 10^7 draws for.
        {"Poisson huge", [] { return double(PoissonDeviate(1e7)); }, 1e7, 1e7, 40.0, 2e5},
    };
    for (const Case& c : cases) {
        const Moments m = MomentsOf(n, c.draw);
        EXPECT_NEAR(m.mean, c.mean, c.tolMean) << c.name;
        EXPECT_NEAR(m.variance, c.variance, c.tolVar) << c.name;
    }
    // Means on both sides of the switch of method (fewer draws: counting is slow there).
    for (const double mean : {kPoissonCountingLimit - 1.0, kPoissonCountingLimit + 1.0}) {
        const int draws = 20000;
        const Moments m = MomentsOf(draws, [mean] { return double(PoissonDeviate(mean)); });
        EXPECT_NEAR(m.mean, mean, 5.0 * std::sqrt(mean / draws)) << mean;
        EXPECT_NEAR(m.variance, mean, 5.0 * mean * std::sqrt(2.0 / draws)) << mean;
    }
}

// Below the limit a Poisson draw is the count of exponential deviates of the
// stream whose sum stays below the mean, worked out here from the stream's
// own recurrence: the same values, and the stream left where they leave it.
TEST(NumericsRandom, PoissonBelowTheLimitCountsExponentialsOfTheStream)
{
    const std::int64_t modulus = 2147483647;
    for (const double mean : {0.3, 4.5, 29.0, 100.0, 750.0}) {
        std::int64_t state = 246813579;
        SetStreamGeneratorState(std::int32_t(state));
        for (int draw = 0; draw < 20; ++draw) {
            double sum = 0.0;
            int count = 0;
            do {
                state = (48271 * state) % modulus;
                sum += -std::log(1.0 - double(state) / double(modulus));
                ++count;
            } while (sum < mean);
            ASSERT_EQ(PoissonDeviate(mean), count - 1) << "mean " << mean << ", draw " << draw;
            ASSERT_EQ(StreamGeneratorState(), std::int32_t(state)) << "mean " << mean << ", draw " << draw;
        }
    }
}

TEST(NumericsRandom, StreamGeneratorStartsAtItsFixedState)
{
    SetStreamGeneratorState(123456789);
    const double u = FirstStreamUniform();
    EXPECT_NEAR(u, 0.0538032, 5e-8);
    EXPECT_DOUBLE_EQ(ExponentialDeviate(2.0), -2.0 * std::log(1.0 - u));
}

TEST(NumericsRandom, PoissonRefusesMeansNotAboveZeroWithoutDrawing)
{
    SetStreamGeneratorState(4711);
    EXPECT_EQ(PoissonDeviate(0.0), -1);
    EXPECT_EQ(PoissonDeviate(-3.0), -1);
    EXPECT_EQ(PoissonDeviate(std::nan("")), -1);
    EXPECT_EQ(StreamGeneratorState(), 4711);
    int zeros = 0;
    for (int i = 0; i < 1000; ++i)
        zeros += PoissonDeviate(0.1) == 0;
    EXPECT_GT(zeros, 850);   // e^-0.1 = 0.905
    // Means beyond the int range give the largest int at once.
    EXPECT_EQ(PoissonDeviate(1e300), INT32_MAX);
    EXPECT_EQ(PoissonDeviate(std::numeric_limits<double>::infinity()), INT32_MAX);
}

TEST(NumericsRandom, DisplacementsHaveTheirLengths)
{
    SeedRan1(99);
    ForgetStoredGaussianDeviates();
    double sum2D = 0.0, sum3D = 0.0;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        float fx, fy;
        RandomDisplacement2D(2.0f, &fx, &fy);
        ASSERT_LE(std::hypot(fx, fy), 2.0f + 1e-6f);
        double x, y, z;
        RandomDisplacement3D(1.5, &x, &y, &z);
        ASSERT_LE(std::sqrt(x * x + y * y + z * z), 1.5 + 1e-6);
        float gx, gy;
        RandomGaussian2D(3.0f, &gx, &gy);
        sum2D += double(gx) * gx + double(gy) * gy;
        RandomGaussian3D(2.0, &x, &y, &z);
        sum3D += x * x + y * y + z * z;
    }
    // Root-mean-square length is sigma.
    EXPECT_NEAR(std::sqrt(sum2D / n), 3.0, 0.05);
    EXPECT_NEAR(std::sqrt(sum3D / n), 2.0, 0.03);
    float zx = 1.0f, zy = 1.0f;
    RandomDisplacement2D(0.0f, &zx, &zy);
    EXPECT_EQ(zx, 0.0f);
    EXPECT_EQ(zy, 0.0f);
}

// The uniform 3D displacement draws azimuth, polar angle and length each
// uniformly, in that order: the values follow from three Ran1 draws, and the
// polar angle is uniform in angle, so <cos^2 theta> = 1/2 (not the 1/3 of
// directions uniform over the sphere).
TEST(NumericsRandom, ThreeDimensionalDisplacementDrawsItsAnglesUniformly)
{
    for (const std::int32_t seed : {3, 2024, 777777}) {
        SeedRan1(seed);
        const double phi = 2.0 * M_PI * Ran1(), theta = M_PI * Ran1(), r = 1.5 * Ran1();
        SeedRan1(seed);
        double x, y, z;
        RandomDisplacement3D(1.5, &x, &y, &z);
        EXPECT_NEAR(x, r * std::cos(phi) * std::sin(theta), 1e-6) << seed;
        EXPECT_NEAR(y, r * std::sin(phi) * std::sin(theta), 1e-6) << seed;
        EXPECT_NEAR(z, r * std::cos(theta), 1e-6) << seed;
    }
    SeedRan1(2024);
    const int n = 60000;
    double cos2 = 0.0;
    for (int i = 0; i < n; ++i) {
        double x, y, z;
        RandomDisplacement3D(1.0, &x, &y, &z);
        const double r2 = x * x + y * y + z * z;
        if (r2 > 0)
            cos2 += z * z / r2;
    }
    EXPECT_NEAR(cos2 / n, 0.5, 0.006);
}

TEST(NumericsRandom, RandomVectorIsInTheUnitInterval)
{
    const std::vector<double> v = RandomUniformArray(20000);
    ASSERT_EQ(v.size(), 20000u);
    double sum = 0.0;
    for (double e : v) {
        ASSERT_GE(e, 0.0);
        ASSERT_LT(e, 1.0);
        sum += e;
    }
    EXPECT_NEAR(sum / v.size(), 0.5, 0.02);
    EXPECT_TRUE(RandomUniformArray(0).empty());
    EXPECT_TRUE(RandomUniformArray(-5).empty());
}

// A refinement draws on its worker while the interface thread seeds and draws
// too: each thread's sequence must be the one it would draw alone.
TEST(NumericsRandom, ThreadsDrawIndependentSequences)
{
    auto sequence = [](int n) {
        std::vector<double> v;
        for (int i = 0; i < n; ++i)
            v.push_back(Ran1());
        v.push_back(GaussianDeviate());  // leaves one deviate stored
        return v;
    };
    SeedRan1(4711);
    std::vector<double> alone = sequence(500);
    const std::vector<double> aloneSecond = sequence(500);
    alone.insert(alone.end(), aloneSecond.begin(), aloneSecond.end());

    std::promise<void> firstHalfDone, mainDrew;
    std::future<void> mainDrewFuture = mainDrew.get_future();
    std::vector<double> worker;
    std::thread t([&] {
        SeedRan1(4711);
        worker = sequence(500);
        firstHalfDone.set_value();
        mainDrewFuture.wait();
        const std::vector<double> second = sequence(500);
        worker.insert(worker.end(), second.begin(), second.end());
    });
    firstHalfDone.get_future().wait();
    SeedRan1(99);
    const double mainFirst = Ran1();
    (void)GaussianDeviate();
    mainDrew.set_value();
    t.join();
    EXPECT_EQ(worker, alone);

    // The interface thread's own sequence went on undisturbed by the worker.
    SeedRan1(99);
    EXPECT_EQ(Ran1(), mainFirst);

}

// Without any seeding a thread's first draw comes from the clock (minus half
// the time in seconds), not from the fixed first state of seed 1.
TEST(NumericsRandom, UnseededThreadsStartFromTheClock)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        double fresh[2] = {};
        std::thread([&] { fresh[0] = Ran1(); fresh[1] = Ran1(); }).join();
        SeedRan1(std::int32_t(std::int64_t(before) / 2));
        const double expected0 = Ran1();
        const double expected1 = Ran1();
        if (std::time(nullptr) != before)
            continue;   // crossed a second boundary; try again
        EXPECT_EQ(fresh[0], expected0);
        EXPECT_EQ(fresh[1], expected1);
        EXPECT_NE(fresh[0], 0.41599935685);
        return;
    }
}
