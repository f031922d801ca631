/*
 * Two independent integer generators feed the variates here. Ran1 drives the displacements and the
 * polar-method Gaussians, while StreamUniform drives the exponential, normal and Poisson draws, so
 * using one family does not shift the sequence of the other. The Gaussian functions make values in
 * pairs and keep one back, so a repeatable Gaussian sequence needs SeedRan1 followed by
 * ForgetStoredGaussianDeviates. The order of draws within each function is part of its result for
 * a given seed.
 */
#include "core/numerics/Random.h"
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

constexpr std::int32_t kModulus = 2147483647;    // 2^31 - 1
// The largest quotient would round to 1.0 when converted to float; this cap stays below 1 in
// single precision too.
constexpr double kMaxRan1 = 0.99999988;
constexpr double kDegToRad = M_PI / 180.0;

// Minus half the calendar time in seconds: a negative seed, so the first
// draw initialises the table from the clock.
std::int32_t ClockStartSeed()
{
    const std::int64_t half = std::int64_t(std::time(nullptr)) / 2;
    return -std::int32_t(half & 0x7fffffff);
}

// One state per thread: a refinement on a worker draws while the interface
// thread draws too, and a shared state would race and mix their sequences.
// Each thread starts from the clock, so no run repeats the one before.
thread_local std::int32_t gRan1Seed = ClockStartSeed();
// Zero means the table is not filled yet. Generator states are nonzero, so a running sequence does
// not produce this mark by itself.
thread_local std::int32_t gRan1Last = 0;
thread_local std::int32_t gRan1Table[32] = {};

thread_local int gGaussStored = 0;
thread_local double gGaussValue = 0.0;
// Kept apart from the pair above, so the two Gaussian functions do not consume each other's spare
// value.
thread_local int gScaledStored = 0;
thread_local float gScaledValue = 0.0f;

thread_local std::int32_t gStreamState = 123456789;

// Schrage's factorisation of 16807 * seed mod (2^31 - 1).
inline void Ran1Step()
{
    // 127773 and 2836 are the quotient and remainder of 2^31 - 1 by 16807, which keeps both
    // products within 32 bits. Seed 127773 gives k = 1 and -2836, and adding the modulus yields
    // 2147480811.
    const std::int32_t k = gRan1Seed / 127773;
    gRan1Seed = 16807 * (gRan1Seed - k * 127773) - 2836 * k;
    if (gRan1Seed < 0)
        gRan1Seed += kModulus;
}

inline double StreamUniform()
{
    // The same factorisation for 48271. A state in 1..2^31 - 2 stays in that range, so the result
    // lies strictly between 0 and 1 and callers can take the logarithm of u or 1 - u.
    std::int32_t s = 48271 * (gStreamState % 44488) - 3399 * (gStreamState / 44488);
    if (s <= 0)
        s += kModulus;
    gStreamState = s;
    return double(s) / double(kModulus);
}

} // namespace

double Ran1()
{
    if (gRan1Seed <= 0 || gRan1Last == 0) {
        // Negated in 64 bits because INT32_MIN has no 32-bit opposite. It becomes 2^31, which the
        // modulus reduces to 1.
        const std::int64_t negated = -std::int64_t(gRan1Seed);
        // A seed of 2^31 - 1 would lock the generator at zero.
        gRan1Seed = negated < 1 ? 1 : std::int32_t(negated >= kModulus ? negated % kModulus : negated);
        if (gRan1Seed == 0)
            gRan1Seed = 1;
        // The first eight steps only warm up the generator; the remaining 32 fill the table from
        // the top down.
        for (int j = 39; j >= 0; --j) {
            Ran1Step();
            if (j < 32)
                gRan1Table[j] = gRan1Seed;
        }
        gRan1Last = gRan1Table[0];
    }
    Ran1Step();
    // 67108864 is 2^26, so a value below 2^31 selects a slot from 0 to 31. The previous output
    // picks the slot, and the fresh step replaces what is taken out.
    const int j = gRan1Last / 67108864;
    gRan1Last = gRan1Table[j];
    gRan1Table[j] = gRan1Seed;
    const double v = gRan1Last * (1.0 / 2147483647.0);
    return v > kMaxRan1 ? kMaxRan1 : v;
}

void SeedRandomGenerators()
{
    const std::time_t now = std::time(nullptr);
    const std::int32_t low = std::int32_t(std::uint32_t(std::uint64_t(now) & 0xffffffffu));
    gRan1Seed = low == INT32_MIN ? low : -low;
    std::srand(unsigned(std::uint64_t(now)));
}

void SeedRan1(std::int32_t seed)
{
    // A negative seed together with a cleared last value makes the next Ran1 call rebuild the
    // table.
    gRan1Seed = seed < 1 ? -1 : -seed;
    gRan1Last = 0;
}

std::int32_t StreamGeneratorState() { return gStreamState; }
// State 0 or the modulus would leave the recurrence stuck, so anything outside 1..2^31 - 2 becomes
// 1.
void SetStreamGeneratorState(std::int32_t state) { gStreamState = (state <= 0 || state >= kModulus) ? 1 : state; }

void ForgetStoredGaussianDeviates()
{
    gGaussStored = 0;
    gScaledStored = 0;
}

double UniformRandom(double range) { return range * Ran1(); }
double SymmetricUniformRandom(double range) { return range * (2.0 * Ran1() - 1.0); }

double GaussianDeviate()
{
    if (gGaussStored) {
        gGaussStored = 0;
        return gGaussValue;
    }
    double x1, x2, s;
    // Draws a point in the unit disc, rejecting the corners of the square and the origin, where
    // the logarithm is infinite.
    do {
        x1 = 2.0 * Ran1() - 1.0;
        x2 = 2.0 * Ran1() - 1.0;
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    gGaussValue = f * x1;
    gGaussStored = 1;
    return f * x2;
}

double ScaledGaussianDeviate(double width)
{
    // The standard deviation is width / sqrt(ln 2), about 1.2 times width. The spare is stored
    // unscaled, so a later call with another width applies its own factor.
    const float factor = float(width / std::sqrt(std::log(2.0)));
    if (gScaledStored) {
        gScaledStored = 0;
        return double(gScaledValue * factor);
    }
    float x1, x2, s;
    do {
        x1 = float(2.0 * Ran1() - 1.0);
        x2 = float(2.0 * Ran1() - 1.0);
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0f || s == 0.0f);
    const float f = float(std::sqrt(-2.0 * double(std::log(s)) / double(s)));
    gScaledValue = f * x1;
    gScaledStored = 1;
    return double((f * x2) * factor);
}

void RandomDisplacement2D(float range, float* dx, float* dy)
{
    // Angle first, then length. The length itself is uniform, so points lie denser towards the
    // centre than an even spread over the disc would.
    const double phi = 360.0 * Ran1() * kDegToRad;
    const double r = range * Ran1();
    *dx = float(r * std::cos(phi));
    *dy = float(r * std::sin(phi));
}

void RandomDisplacement2D(double range, double* dx, double* dy)
{
    const double phi = 360.0 * Ran1() * kDegToRad;
    const double r = range * Ran1();
    *dx = r * std::cos(phi);
    *dy = r * std::sin(phi);
}

void RandomDisplacement3D(double range, double* dx, double* dy, double* dz)
{
    RandomDisplacement3D(range, Ran1, dx, dy, dz);
}

void RandomGaussianDisplacement2D(float width, float* dx, float* dy)
{
    const float phi = float(360.0f * float(Ran1())) * float(kDegToRad);
    // The sign is dropped because the angle already covers the full circle.
    const float r = std::fabs(float(ScaledGaussianDeviate(width)));
    *dx = r * std::cos(phi);
    *dy = r * std::sin(phi);
}

void RandomGaussianDisplacement3D(double width, double* dx, double* dy, double* dz)
{
    const double phi = 360.0 * Ran1() * kDegToRad;
    const double theta = 180.0 * Ran1() * kDegToRad;
    const double r = std::fabs(ScaledGaussianDeviate(width));
    *dx = r * std::cos(phi) * std::sin(theta);
    *dy = r * std::sin(phi) * std::sin(theta);
    *dz = r * std::cos(theta);
}

void RandomGaussian2D(float sigma, float* dx, float* dy)
{
    const double g1 = GaussianDeviate();
    const double g2 = GaussianDeviate();
    // Dividing by sqrt(2) makes sigma the root mean square length of the whole displacement, not
    // the spread along one axis.
    const double s = double(sigma) / std::sqrt(2.0);
    *dx = float(s * g1);
    *dy = float(s * g2);
}

void RandomGaussian3D(double sigma, double* dx, double* dy, double* dz)
{
    const double g1 = GaussianDeviate();
    const double g2 = GaussianDeviate();
    const double g3 = GaussianDeviate();
    // For sigma = 3 each axis has variance 3, and the three add up to 9, the square of sigma.
    const double s = sigma / std::sqrt(3.0);
    *dx = s * g1;
    *dy = s * g2;
    *dz = s * g3;
}

// Inverts the exponential distribution: u = 0.5 with mean 2 gives 2 ln 2, about 1.39.
double ExponentialDeviate(double mean) { return -mean * std::log(1.0 - StreamUniform()); }

double NormalDeviate(double mean, double sigma)
{
    const double u = StreamUniform();
    // t comes from the smaller tail, and p / q corrects it into a normal quantile. The lower half
    // takes the opposite sign, so each call costs exactly one draw.
    const double t = u < 0.5 ? std::sqrt(-2.0 * std::log(u)) : std::sqrt(-2.0 * std::log(1.0 - u));
    const double p = 0.322232431088
                   + t * (1.0 + t * (0.342242088547 + t * (0.0204231210245 + t * 0.0000453642210148)));
    const double q = 0.099348462606
                   + t * (0.588581570495 + t * (0.531103462366 + t * (0.10353775285 + t * 0.0038560700634)));
    const double z = u < 0.5 ? p / q - t : t - p / q;
    return mean + sigma * z;
}

// Counting exponential deviates of the stream until their sum reaches the
// mean takes about mean draws, so a draw of a large mean would take seconds
// (and a noise image of high counts, drawn pixel by pixel, far longer). From
// kPoissonCountingLimit on, transformed rejection with squeeze (Hoermann 1993,
// valid from mean 10) draws the same distribution from the same stream in a
// few steps.
std::int32_t PoissonDeviate(double mean)
{
    // Written as a negation so that a NaN mean also returns -1.
    if (!(mean > 0.0))
        return -1;
    if (mean < kPoissonCountingLimit) {
        double sum = 0.0;
        std::int64_t count = 0;
        do {
            sum += -std::log(1.0 - StreamUniform());
            ++count;
        } while (sum < mean);
        // The deviate that reaches the mean is not counted: with mean 2 and deviates 0.9, 0.6, 0.8
        // the sum passes 2 at the third, giving 2.
        return std::int32_t(count - 1);
    }
    if (!(mean < 2147483647.0))
        return INT32_MAX;
    const double root = std::sqrt(mean), logMean = std::log(mean);
    const double b = 0.931 + 2.53 * root;
    const double a = -0.059 + 0.02483 * b;
    const double inverseAlpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2.0);
    for (;;) {
        const double u = StreamUniform() - 0.5;
        const double v = StreamUniform();
        // Distance of the draw from the nearer end of its interval. It is above 0 because
        // StreamUniform excludes 0 and 1, so the divisions by us hold.
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2.0 * a / us + b) * u + mean + 0.43);
        // Quick acceptance for the central region, which avoids the logarithms and lgamma below.
        if (us >= 0.07 && v <= vr)
            return k > 2147483647.0 ? INT32_MAX : std::int32_t(k);
        // A negative k is no valid count and has to be dropped before lgamma sees it.
        if (k < 0.0 || (us < 0.013 && v > us))
            continue;
        // The full test compares against the logarithm of the Poisson probability of k, since the
        // probability's own factors would overflow or underflow at such means.
        if (std::log(v) + std::log(inverseAlpha) - std::log(a / (us * us) + b) <= -mean + k * logMean - std::lgamma(k + 1.0))
            return k > 2147483647.0 ? INT32_MAX : std::int32_t(k);
    }
}

std::vector<double> RandomUniformArray(std::int64_t n)
{
    // A negative n gives an empty array.
    std::vector<double> v(std::size_t(n > 0 ? n : 0));
    std::srand(unsigned(std::time(nullptr)));
    // RAND_MAX is 2^31 - 1 here, not 2^15 - 1: scale by it to stay in [0, 1).
    for (double& e : v)
        e = std::rand() / (double(RAND_MAX) + 1.0);
    return v;
}
