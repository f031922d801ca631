#pragma once
// The program's own uniform generators and the variates built on them.
// Ran1: Lehmer 16807 with a 32-entry shuffle; its state starts from the clock
// (minus half the time in seconds) and start-up reseeds it from the clock.
// Stream generator: Lehmer 48271, never reseeded, so the exponential, normal and
// Poisson variates repeat from run to run. Each thread has its own state of
// both generators: seeding and drawing on one thread never disturbs another.
// Work that needs a fixed sequence seeds it itself (SeedRan1).
#include <cmath>
#include <cstdint>
#include <vector>

double Ran1();
void SeedRandomGenerators();
double UniformRandom(double range);
double SymmetricUniformRandom(double range);

double GaussianDeviate();
double ScaledGaussianDeviate(double width);

void RandomDisplacement2D(float range, float* dx, float* dy);
void RandomDisplacement2D(double range, double* dx, double* dy);
void RandomDisplacement3D(double range, double* dx, double* dy, double* dz);
// The same displacement from another uniform source in [0, 1), for work that
// draws from a generator of its own: azimuth, polar angle and length, each
// uniform, drawn in that order.
template <class Uniform>
void RandomDisplacement3D(double range, Uniform&& uniform, double* dx, double* dy, double* dz)
{
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
    const double phi = 360.0 * uniform() * kDegToRad;
    const double theta = 180.0 * uniform() * kDegToRad;
    const double r = range * uniform();
    const float st = float(std::sin(theta));
    *dx = double(float(r * std::cos(phi) * st));
    *dy = double(float(r * std::sin(phi) * st));
    *dz = double(float(r * std::cos(theta)));
}
void RandomGaussianDisplacement2D(float width, float* dx, float* dy);
void RandomGaussianDisplacement3D(double width, double* dx, double* dy, double* dz);
void RandomGaussian2D(float sigma, float* dx, float* dy);
void RandomGaussian3D(double sigma, double* dx, double* dy, double* dz);

double ExponentialDeviate(double mean);
double NormalDeviate(double mean, double sigma);
// Means below kPoissonCountingLimit count exponential deviates of the stream;
// larger ones draw by transformed rejection from the same stream.
constexpr double kPoissonCountingLimit = 1000.0;
std::int32_t PoissonDeviate(double mean);

// n uniforms in [0, 1) from the runtime generator, seeded from the clock first.
std::vector<double> RandomUniformArray(std::int64_t n);

// Reproducible starts: the next Ran1 draw re-initialises from seed (below 1
// counts as 1); the stream state and the stored Gaussian deviates as given.
void SeedRan1(std::int32_t seed);
std::int32_t StreamGeneratorState();
void SetStreamGeneratorState(std::int32_t state);
void ForgetStoredGaussianDeviates();
