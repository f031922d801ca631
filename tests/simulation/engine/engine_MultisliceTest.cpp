// Propagator, phase gratings and multislice on potentials made in the test,
// checked against the weak-phase-object wave, intensity conservation, Friedel
// symmetry and the Bragg condition of a tilted beam.
#include <gtest/gtest.h>
#include <numbers>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/Multislice.h"

namespace {


// 300 kV from physical constants: lambda in A, sigma in rad/(V A).
void Electron300kV(double& lambda, double& sigma)
{
    // SI units throughout. The momentum is relativistic: e V / (m c^2) is about 0.587 at 300 kV,
    // which brings lambda to about 0.0197 A.
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0, V = 300e3;
    const double p = std::sqrt(2.0 * m * e * V * (1.0 + e * V / (2.0 * m * c * c)));
    lambda = h / p * 1e10;
    // This is 2 pi m e lambda / h^2 with the relativistic mass. The inner 1e-10 turns lambda back
    // into metres, the last one turns rad/(V m) into rad/(V A), giving about 6.5e-4.
    sigma = 2.0 * std::numbers::pi * m * (1.0 + e * V / (m * c * c)) * e * (lambda * 1e-10) / (h * h) * 1e-10;
}

// A square cell of edge cell in A with n x n samples, one slice dz thick. Tilt and absorption keep
// their defaults unless a test sets them afterwards.
TMultisliceSetup MakeSetup(int n, double cell, double dz)
{
    TMultisliceSetup s;
    s.width = s.height = n;
    s.aStar = s.bStar = 1.0 / cell;
    // Integer division: n = 64 gives 21 orders, so g-max is 2.1 in a 10 A cell, well below the 3.2
    // of the highest frequency sampled.
    s.gMax = (n / 3) / cell;
    s.sliceThickness = dz;
    Electron300kV(s.wavelength, s.sigma);
    return s;
}

using PotentialFn = double (*)(double x, double y);  // fractional coordinates, V

// Samples f at x / n and y / n, which leaves out 1.0, the periodic image of 0. Only the real part
// is written. The parameter is a plain function pointer, so a lambda passed here cannot capture
// anything.
std::shared_ptr<const TArray> Potential(int n, PotentialFn f)
{
    auto a = std::make_shared<TArray>(n, n, TArray::kComplex);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            a->At(x, y)[0] = float(f(double(x) / n, double(y) / n));
    return a;
}

// Mean of the squared modulus per sample: a plane wave of amplitude 1 gives 1, whatever the array
// size.
double Intensity(const TArray& wave)
{
    double sum = 0;
    for (int i = 0; i < wave.Count(); ++i)
        sum += double(wave.Data()[2 * i]) * wave.Data()[2 * i] + double(wave.Data()[2 * i + 1]) * wave.Data()[2 * i + 1];
    return sum / wave.Count();
}

// Complex amplitude of beam (h, k), negative orders allowed. The transform works on a copy,
// leaving the caller's wave in real space, and the division by the sample count makes a unit plane
// wave give 1 for beam (0, 0).
std::complex<double> BeamMultislice(const TArray& realSpaceWave, int h, int k)
{
    TArray f(realSpaceWave);
    f.FFT();
    const float* p = f.AtWrapped(h, k);
    return std::complex<double>(p[0], p[1]) / double(f.Count());
}

// A light atom: a narrow Gaussian of 8 V at the cell centre.
double LightAtom(double x, double y)
{
    const double r2 = ((x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5)) * 100.0;  // A^2 in a 10 A cell
    // Falls to 1/e at about 0.7 A. At the cell edge, 5 A away, it is exp(-50), so periodic images
    // can be left out.
    return 8.0 * std::exp(-r2 / 0.5);
}

// Centrosymmetric: an atom at the origin and a pair at +-r0 (periodic images included).
double CentrosymmetricPair(double x, double y)
{
    struct Site { double x, y, v; };
    double v = 0;
    // The sum over the neighbouring cells makes the potential periodic: for x = 0.98 the atom at
    // the origin acts through dx = 1, at a distance of -0.02. Sites at r0 and -r0 need equal
    // strengths, or the inversion symmetry is lost.
    for (Site a : {Site{0, 0, 40}, Site{0.21, 0.13, 60}, Site{-0.21, -0.13, 60}})
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const double px = x - a.x - dx, py = y - a.y - dy;
                v += a.v * std::exp(-(px * px + py * py) * 100.0 / 0.4);
            }
    return v;
}

// Only the orders (2, 0), (0, 3) and (1, 1) with their opposites, all far inside the aperture, so
// single scattering loses nothing there. The mean over the cell is zero, with values of both
// signs.
double SmoothLattice(double x, double y)
{
    return 25.0 * (std::cos(2 * std::numbers::pi * 2 * x) + std::cos(2 * std::numbers::pi * 3 * y) + 0.5 * std::cos(2 * std::numbers::pi * (x + y)));
}

// Fourier components (+-4, 0) and (+-1, 0): the (4, 0) beam is the one followed.
double RowsOfFour(double x, double)
{
    // Does not depend on y; the unnamed second parameter is there to match PotentialFn.
    return 0.5 * std::cos(2 * std::numbers::pi * 4 * x) + 0.2 * std::cos(2 * std::numbers::pi * x);
}

class MultisliceTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so none of them depends on the planning rigor another
    // test left behind.
    void SetUp() override { SetFFTPlanningRigor(FFTRigor::Estimate); }
};

TEST_F(MultisliceTest, ThinSliceOfALightAtomGivesTheWeakPhaseObjectWave)
{
    const TMultisliceSetup s = MakeSetup(64, 10.0, 0.5);
    auto v = Potential(64, LightAtom);
    TArray wave(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(RunMultislice(s, {v}, 1, wave, TMultisliceControl{1}, error)) << error.toStdString();
    // Phase at the centre of the atom, about 0.0026 rad, which is the scale the error is judged
    // by.
    const double peak = s.sigma * s.sliceThickness * 8.0;
    double worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // First order of exp(i phi), that is 1 + i phi. The neglected phi^2 / 2 is about 3e-6
            // at the peak, far below the permitted 5 percent of the peak, about 1.3e-4.
            const std::complex<double> expected(1.0, s.sigma * s.sliceThickness * LightAtom(x / 64.0, y / 64.0));
            const std::complex<double> got(wave.At(x, y)[0], wave.At(x, y)[1]);
            worst = std::max(worst, std::abs(got - expected));
        }
    EXPECT_LT(worst, 0.05 * peak);
    EXPECT_GT(peak, 1e-3);  // the check is not trivially met
}

TEST_F(MultisliceTest, IntensityIsConservedThroughAHundredSlicesWithoutAbsorption)
{
    const TMultisliceSetup s = MakeSetup(64, 10.0, 2.0);
    TArray wave(1, 1, TArray::kComplex);
    QString error;
    // One potential is given for 100 slices and is repeated through the whole 200 A.
    ASSERT_TRUE(RunMultislice(s, {Potential(64, SmoothLattice)}, 100, wave, TMultisliceControl{}, error));
    // Without absorption both factors of a step only turn phases, except that the propagator cuts
    // off beams beyond the aperture. The tolerance leaves room for that loss and for float
    // rounding.
    EXPECT_NEAR(Intensity(wave), 1.0, 1e-4);
    // The wave did scatter: the central beam lost a real part of its intensity.
    EXPECT_LT(std::norm(BeamMultislice(wave, 0, 0)), 0.95);
}

TEST_F(MultisliceTest, AbsorptionRemovesIntensity)
{
    TMultisliceSetup s = MakeSetup(64, 10.0, 2.0);
    s.absorption.type = TAbsorptionParameters::kPercentage;
    s.absorption.percentage = 10;
    // The lattice alone averages to zero, so damping proportional to the potential would be offset
    // by growth where it is negative. The added 20 V gives a net loss.
    auto v = Potential(64, [](double x, double y) { return 20.0 + SmoothLattice(x, y); });
    TArray wave(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(RunMultislice(s, {v}, 50, wave, TMultisliceControl{}, error));
    EXPECT_LT(Intensity(wave), 0.99);
}

TEST_F(MultisliceTest, CentrosymmetricCrystalOnZoneGivesFriedelSymmetricBeams)
{
    const TMultisliceSetup s = MakeSetup(64, 10.0, 2.0);
    TArray wave(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(RunMultislice(s, {Potential(64, CentrosymmetricPair)}, 40, wave, TMultisliceControl{}, error));
    // The beams are read from a transformed copy, with the transform's sum not divided by the
    // sample count.
    TArray f(wave);
    f.FFT();
    double strongest = 0, worst = 0;
    for (int k = -10; k <= 10; ++k)
        for (int h = -10; h <= 10; ++h) {
            const double a = std::abs(std::complex<double>(f.AtWrapped(h, k)[0], f.AtWrapped(h, k)[1]));
            const double b = std::abs(std::complex<double>(f.AtWrapped(-h, -k)[0], f.AtWrapped(-h, -k)[1]));
            // The undiffracted beam is left out: it would set the scale for the comparison below
            // and hide a crystal that hardly scatters.
            if (h != 0 || k != 0)
                strongest = std::max(strongest, a);
            worst = std::max(worst, std::abs(a - b));
        }
    // A unit plane wave puts f.Count() into the central beam, so this asks for a diffracted beam
    // of more than 5 percent in amplitude. Without it, symmetry between nearly empty beams would
    // prove little.
    EXPECT_GT(strongest, 0.05 * f.Count());
    EXPECT_LT(worst, 1e-4 * strongest);
}

TEST_F(MultisliceTest, BeamGrowsFastestAtTheTiltThatPutsItInTheBraggCondition)
{
    // Reflection g = (4, 0) is excited exactly when the Laue-circle centre sits at g / 2.
    std::vector<double> grown;
    // The propagator's phase for g = (4, 0) goes with (4 - tilt)^2 - tilt^2 = 16 - 8 * tilt, that
    // is 16, 8, 0 and -8. Only at tilt 2 does the beam stay in phase from slice to slice and keep
    // growing.
    for (double tilt : {0.0, 1.0, 2.0, 3.0}) {
        // Thick slices of a weak potential: the excitation error, not the potential, decides.
        TMultisliceSetup s = MakeSetup(64, 10.0, 20.0);
        s.tiltH = tilt;
        TArray wave(1, 1, TArray::kComplex);
        QString error;
        ASSERT_TRUE(RunMultislice(s, {Potential(64, RowsOfFour)}, 60, wave, TMultisliceControl{1}, error));
        grown.push_back(std::norm(BeamMultislice(wave, 4, 0)));
        // Shows that the beams exchange intensity and that the growth is not a gain from the
        // calculation itself.
        EXPECT_NEAR(Intensity(wave), 1.0, 1e-4) << tilt;
    }
    // Tilt 2 must beat its neighbours on both sides as well as the untilted beam, so a wrong sign
    // or a factor of two in the tilt would fail.
    EXPECT_GT(grown[2], 2.0 * grown[0]);
    EXPECT_GT(grown[2], 2.0 * grown[1]);
    EXPECT_GT(grown[2], 2.0 * grown[3]);
}

TEST_F(MultisliceTest, PropagatorIsTheFresnelPhaseInsideTheApertureAndZeroOutside)
{
    TMultisliceSetup s = MakeSetup(65, 10.0, 2.0);  // odd width
    // MakeSetup makes square arrays; the height is replaced to have one odd and one even dimension
    // in the same propagator.
    s.height = 32;
    s.gMax = 1.5;
    TArray p(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculatePropagator(s, p, true, error));
    // The propagator carries the factor 1 / (w * h), which makes up for a forward and inverse
    // transform that do not normalise.
    const double norm = 1.0 / (65.0 * 32.0);
    struct Sample { int h, k; };
    for (Sample q : {Sample{0, 0}, Sample{3, -2}, Sample{-7, 5}, Sample{10, 0}}) {
        // The 0.01 is aStar squared for the 10 A cell. For (3, -2) g2 is 13 * 0.01 = 0.13 and phi
        // about -0.016.
        const double g2 = (q.h * q.h + q.k * q.k) * 0.01;
        const double phi = -std::numbers::pi * s.wavelength * s.sliceThickness * g2;
        const float* v = p.AtWrapped(q.h, q.k);
        EXPECT_NEAR(v[0], norm * std::cos(phi), 1e-9) << q.h << "," << q.k;
        EXPECT_NEAR(v[1], norm * std::sin(phi), 1e-9) << q.h << "," << q.k;
    }
    // With w = 65 columns 0 to 31 hold the orders 0 to 31 and columns 33 to 64 the orders -32 to
    // -1. Column 32 belongs to neither half and must stay zero.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(p.At(32, k)[0], 0.0f) << "column w/2 of an odd width";
    EXPECT_EQ(p.AtWrapped(15, 0)[0], 0.0f);  // g = 1.5 = g-max: not strictly inside
    EXPECT_EQ(p.AtWrapped(12, 12)[0], 0.0f); // outside g-max

    // A g-max of zero is refused with a message, not answered with an empty propagator.
    s.gMax = 0;
    EXPECT_FALSE(CalculatePropagator(s, p, true, error));
    EXPECT_FALSE(error.isEmpty());
}

// Rows in parallel into a buffer that may come back from an earlier array
// holding other values: every sample is the formula's or zero, whatever the
// thread count, also for odd sizes (no frequency in the middle row or column)
// and a tilted, oblique cell.
TEST_F(MultisliceTest, PropagatorOnAnyThreadsIsEverySampleOfTheFormulaInAReusedBuffer)
{
    struct Size { int w, h; };
    // Both dimensions even, each of them odd in turn, then both odd.
    for (Size z : {Size{256, 256}, Size{257, 256}, Size{256, 259}, Size{255, 257}}) {
        TMultisliceSetup s = MakeSetup(z.w, 12.0, 2.0);
        s.height = z.h;
        s.bStar = 1.0 / 11.0;
        s.cosGammaStar = 0.2;
        s.tiltH = 1.5;
        s.tiltK = -0.75;
        // Set to 0.4 of the sampled width, below the half-width limits of both axes, so here g-max
        // decides where the aperture ends.
        s.gMax = 0.4 * z.w / 12.0;
        {
            // Freed arrays of this size are handed out again: leave one full of values.
            TArray stale(z.w, z.h, TArray::kComplex);
            stale = std::complex<float>(7.0f, -7.0f);
        }
        // Both start as 1 x 1, so the call has to give them their size; for the larger size it
        // must also clear whatever the storage held.
        TArray parallel(1, 1, TArray::kComplex), serial(1, 1, TArray::kComplex);
        QString error;
        ASSERT_TRUE(CalculatePropagator(s, parallel, true, error, 0)) << qPrintable(error);
        ASSERT_TRUE(CalculatePropagator(s, serial, true, error, 1));
        ASSERT_EQ(parallel.Width(), z.w);
        ASSERT_EQ(parallel.Height(), z.h);
        const int nx = z.w / 2, ny = z.h / 2;
        const double a = s.aStar, b = s.bStar, c = s.cosGammaStar;
        // Squared length of h a* + k b* in an oblique cell, the last term coming from the angle
        // between the axes. For (1, 1) this is 1/144 + 1/121 + 0.4/132, about 0.0182.
        auto metric = [&](double h, double k) { return h * h * a * a + k * k * b * b + 2.0 * h * k * a * b * c; };
        // The aperture is the smallest of three squared radii: the highest order along y, the one
        // along x, and g-max.
        const double limit = std::min({(ny * b) * (ny * b), (nx * a) * (nx * a), s.gMax * s.gMax});
        // Taking t2 off the tilted length makes the phase of the undiffracted beam zero for
        // whatever tilt: metric(-tiltH, -tiltK) equals t2.
        const double norm = 1.0 / (double(z.w) * z.h), t2 = metric(s.tiltH, s.tiltK);
        int inside = 0;
        for (int y = 0; y < z.h; ++y)
            for (int x = 0; x < z.w; ++x) {
                // Fourier order: h = x below w/2, x - w from w - w/2 on; nothing in between.
                const bool hasH = x < nx || x >= z.w - nx, hasK = y < ny || y >= z.h - ny;
                // For a width of 257, x = 127 is order 127 and x = 129 is order -128, while x =
                // 128 has no order. The h computed for it is discarded through hasH.
                const int h = x < nx ? x : x - z.w, k = y < ny ? y : y - z.h;
                float re = 0.0f, im = 0.0f;
                if (hasH && hasK && limit > metric(h, k)) {
                    const double phi = -std::numbers::pi * s.wavelength * s.sliceThickness *
                                       (metric(h - s.tiltH, k - s.tiltK) - t2);
                    // The product is formed in double and rounded to float once, at the end. The
                    // comparison below is exact, so a propagator that rounds earlier or in another
                    // order would fail.
                    re = float(norm * std::cos(phi));
                    im = float(norm * std::sin(phi));
                    ++inside;
                }
                const float* v = parallel.At(x, y);
                ASSERT_EQ(v[0], re) << z.w << "x" << z.h << " at " << x << "," << y;
                ASSERT_EQ(v[1], im) << z.w << "x" << z.h << " at " << x << "," << y;
            }
        // Guards against an aperture so small that the comparison would be mostly of zeros.
        EXPECT_GT(inside, z.w * z.h / 10);
        // Eight bytes per complex sample. Comparing bytes is stricter than comparing values, as it
        // also tells -0.0 from 0.0.
        EXPECT_EQ(std::memcmp(parallel.Data(), serial.Data(), std::size_t(z.w) * z.h * 8), 0);
    }
}

TEST_F(MultisliceTest, PhaseGratingFollowsTheAbsorptionType)
{
    // Passed as sigma with a thickness of 1.0, so that x alone is the product the grating depends
    // on.
    const double x = 0.01;  // sigma dz
    struct Case { int type; bool lenz; double amplitude; };
    // Type 1 ignores the imaginary part and keeps the modulus at 1. Type 3, and type 2 with
    // lenzModel, damp by the imaginary 5 V: exp(-0.05), about 0.951. Type 2 without it takes 10
    // percent of the real 40 V: exp(-0.04), about 0.961.
    for (Case c : {Case{1, false, 1.0}, Case{2, true, std::exp(-x * 5.0)}, Case{3, false, std::exp(-x * 5.0)},
                   Case{2, false, std::exp(-0.1 * x * 40.0)}}) {
        TArray v(1, 1, TArray::kComplex);
        v.Data()[0] = 40.0f;
        v.Data()[1] = 5.0f;
        TAbsorptionParameters a;
        a.type = c.type;
        a.lenzModel = c.lenz;
        a.percentage = 10;
        // Works in place: the potential in v is replaced by its transmission function, here with a
        // phase of 0.01 * 40 = 0.4 rad.
        MakePhaseGrating(v, x, 1.0, a);
        const double amp = c.amplitude;
        EXPECT_NEAR(v.Data()[0], amp * std::cos(x * 40.0), 1e-6) << c.type << c.lenz;
        EXPECT_NEAR(v.Data()[1], amp * std::sin(x * 40.0), 1e-6) << c.type << c.lenz;
    }
    TArray v(1, 1, TArray::kComplex);
    v.Data()[0] = 40.0f;
    TAbsorptionParameters other;
    other.type = 4;
    MakePhaseGrating(v, x, 1.0, other);
    // Type 4 is none of the cases above, and the potential is left as it was, without a phase
    // factor applied.
    EXPECT_EQ(v.Data()[0], 40.0f);
}

// The transmission functions a prepared multislice holds are, sample for
// sample, a copy of each distinct slice through MakePhaseGrating: for every
// absorption type, a height that leaves a short last band of rows, two
// distinct slices repeated, on several threads.
TEST_F(MultisliceTest, PreparedTransmissionsEqualThePhaseGratingsOfTheirSlices)
{
    TMultisliceSetup s = MakeSetup(48, 10.0, 2.0);
    s.height = 70;
    auto slice = [&](double phase) {
        auto a = std::make_shared<TArray>(s.width, s.height, TArray::kComplex);
        for (int i = 0; i < a->Count(); ++i) {
            // The phase argument makes the two slices differ. The values take both signs and vary
            // from sample to sample, so a shifted row or a swapped slice would show.
            a->Data()[2 * i] = float(30.0 * std::sin(0.37 * i + phase));
            a->Data()[2 * i + 1] = float(4.0 * std::cos(0.11 * i - phase));
        }
        return std::shared_ptr<const TArray>(a);
    };
    const auto first = slice(0.0), second = slice(1.3);
    struct Case { int type; bool lenz; };
    for (Case c : {Case{1, false}, Case{2, false}, Case{2, true}, Case{3, false}, Case{4, false}}) {
        s.absorption.type = c.type;
        s.absorption.lenzModel = c.lenz;
        s.absorption.percentage = 7;
        TMultislice ms;
        QString error;
        // The same two arrays are passed twice, so slices 0 and 2 share one potential and slices 1
        // and 3 the other.
        ASSERT_TRUE(ms.Prepare(s, {first, second, first, second}, TMultisliceControl{4}, error)) << error.toStdString();
        for (int k = 0; k < 4; ++k) {
            // A copy is needed because MakePhaseGrating overwrites its argument, while the slice
            // is const and is used again for the next k and the next case.
            TArray expected(k % 2 ? *second : *first);
            MakePhaseGrating(expected, s.sigma, s.sliceThickness, s.absorption);
            const TArray& got = ms.Transmission(k);
            ASSERT_EQ(got.Width(), s.width);
            ASSERT_EQ(got.Height(), s.height);
            ASSERT_TRUE(got.IsComplex());
            // Byte equality means the prepared functions must go through the same arithmetic as
            // MakePhaseGrating, not merely come close to it.
            EXPECT_EQ(std::memcmp(got.Data(), expected.Data(), std::size_t(expected.Bytes())), 0)
                << "type " << c.type << (c.lenz ? " (Lenz)" : "") << ", slice " << k;
        }
    }
}

TEST_F(MultisliceTest, StopEndsTheRunAndWrongSizesAreRefused)
{
    const TMultisliceSetup s = MakeSetup(32, 10.0, 2.0);
    // Set before the run begins, so the run has to look at the flag without waiting to finish its
    // five slices.
    std::atomic<bool> stop{true};
    TArray wave(1, 1, TArray::kComplex);
    QString error;
    EXPECT_FALSE(RunMultislice(s, {Potential(32, SmoothLattice)}, 5, wave, TMultisliceControl{1, &stop}, error));
    EXPECT_EQ(error, "Calculation Canceled");
    // A 16 x 16 potential against a setup of 32 x 32: the run is refused and the message has to
    // name the sampling.
    EXPECT_FALSE(RunMultislice(s, {Potential(16, SmoothLattice)}, 5, wave, TMultisliceControl{1}, error));
    EXPECT_TRUE(error.contains("sampling"));
}

TEST_F(MultisliceTest, ThreadedPropagationEqualsSerial)
{
    const TMultisliceSetup s = MakeSetup(128, 10.0, 2.0);
    TArray one(1, 1, TArray::kComplex), all(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(RunMultislice(s, {Potential(128, CentrosymmetricPair)}, 20, one, TMultisliceControl{1}, error));
    ASSERT_TRUE(RunMultislice(s, {Potential(128, CentrosymmetricPair)}, 20, all, TMultisliceControl{4}, error));
    double worst = 0;
    // Goes over the real and imaginary parts one by one. Unlike the byte comparisons above, this
    // one allows an absolute difference of up to 1e-4 for a wave of about unit amplitude.
    for (int i = 0; i < one.FloatCount(); ++i)
        worst = std::max(worst, double(std::abs(one.Data()[i] - all.Data()[i])));
    EXPECT_LT(worst, 1e-4);
}

} // namespace
