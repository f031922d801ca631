// The shared pieces of a scan: output thicknesses on whole cells, the grids,
// the focussed probe (normalisation, symmetry, the Airy radius of an ideal
// lens, the band limit), the vacuum propagation against the probe at a
// larger focus, and the settings' refusals of input that would make a run
// empty, endless or undefined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <tuple>
#include <vector>

#include "simulation/stemcbed/STEMProbe.h"
#include "simulation/stemcbed/STEMScan.h"
#include "simulation/stemcbed/TSTEMSimulation.h"

namespace stem_probe_test {

// Relativistic wavelength (A) from h, m0, e, c.
double Wavelength(double kilovolts)
{
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = kilovolts * 1e3;
    return h / std::sqrt(2.0 * m0 * e * V * (1.0 + e * V / (2.0 * m0 * c * c))) * 1e10;
}

TSTEMParameters IdealLens(float focus = 0.0f, float cs = 0.0f)
{
    TSTEMParameters p;
    p.microscope.SetVoltage(300.0f);
    p.microscope.focus = focus;
    p.microscope.cs3 = cs;
    p.microscope.cs5 = 0;
    p.samplingPoints = 128;
    p.probeSampling = 0.0625f;
    p.probeAngle = 23.0f;
    return p;
}

double Intensity(const TArray& a, int x, int y)
{
    const float* p = a.At(x, y);
    return double(p[0]) * p[0] + double(p[1]) * p[1];
}

// The transmission function of an empty slice: 1 everywhere.
std::shared_ptr<TArray> Vacuum(const TSTEMGrid& g)
{
    auto empty = std::make_shared<TArray>(g.Nx, g.Ny, TArray::kComplex);
    for (int y = 0; y < g.Ny; ++y)
        for (int x = 0; x < g.Nx; ++x)
            empty->At(x, y)[0] = 1.0f;
    return empty;
}

} // namespace stem_probe_test

using namespace stem_probe_test;

TEST(STEMThicknesses, SnapToWholeCells)
{
    struct Case {
        double c, t0, t1, s;
        float start, step, end;
        int count;
    };
    const Case cases[] = {
        {5.0, 0.0, 100.0, 0.0, 5.0f, 0.0f, 5.0f, 1},    // no step: one output, at least one cell
        {5.0, 12.0, 40.0, 7.0, 10.0f, 5.0f, 40.0f, 7},  // 10, 15, ..., 40
        {3.905, 20.0, 20.0, 0.0, 19.525f, 0.0f, 19.525f, 1},
        // 20 to 100 by 20 on an 11.12 A repeat: whole steps of two repeats from 22.24, the last
        // the whole step nearest the end: 100 is 3.496 steps from 22.24, 105 is 3.72.
        {11.12, 20.0, 100.0, 20.0, 22.24f, 22.24f, 88.96f, 4},
        {11.12, 20.0, 105.0, 20.0, 22.24f, 22.24f, 111.2f, 5},
        {11.12, 20.0, 10.0, 20.0, 22.24f, 22.24f, 22.24f, 1},  // an end before the start: one output
    };
    for (const Case& k : cases) {
        const TSTEMThicknesses t = SnapSTEMThicknesses(k.c, k.t0, k.t1, k.s);
        EXPECT_NEAR(t.start, k.start, 1e-4) << k.t0;
        EXPECT_NEAR(t.step, k.step, 1e-4) << k.s;
        EXPECT_NEAR(t.end, k.end, 1e-4) << k.t1;
        EXPECT_EQ(t.count, k.count);
    }
}

TEST(STEMGrid, ProbePixelsAreSpecimenPixels)
{
    TSTEMParameters p = IdealLens();
    TSTEMGrid g;
    QString error;
    ASSERT_TRUE(SetUpSTEMGrid(p, 20.0, 12.0, 90.0, g, error)) << error.toStdString();
    EXPECT_EQ(g.Nx, 320);
    EXPECT_EQ(g.Ny, 192);
    EXPECT_NEAR(g.sx * g.Nx, 20.0, 1e-9);
    EXPECT_NEAR(g.sy * g.Ny, 12.0, 1e-9);
    EXPECT_FLOAT_EQ(p.samplingX, float(g.sx));
    EXPECT_NEAR(p.reciprocalSamplingX, 1.0 / (128 * g.sx), 1e-6);
    EXPECT_NEAR(p.probeWidth, 8.0, 1e-4);
    // Two thirds of the Nyquist frequency 1/(2 x 0.0625).
    EXPECT_NEAR(g.gMax, 16.0 / 3.0, 1e-6);

    // A window larger than the cell would join unrelated edges in the wrap.
    QString refusal;
    EXPECT_FALSE(SetUpSTEMGrid(p, 3.905, 3.905, 90.0, g, refusal));
    EXPECT_TRUE(refusal.contains(QStringLiteral("Sampling Points"))) << refusal.toStdString();
}

TEST(STEMProbe, NormalisedAndAiryRadiusOfAnIdealLens)
{
    TSTEMParameters p = IdealLens();
    TSTEMGrid g;
    QString error;
    ASSERT_TRUE(SetUpSTEMGrid(p, 20.0, 20.0, 90.0, g, error));
    TArray probe(1, 1, TArray::kComplex);
    ASSERT_TRUE(CalculateFocussedSTEMProbe(p, g, probe, error)) << error.toStdString();
    const int N = g.N;
    double sum = 0;
    int peakX = 0, peakY = 0;
    double peak = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double i = Intensity(probe, x, y);
            sum += i;
            if (i > peak) {
                peak = i;
                peakX = x;
                peakY = y;
            }
        }
    EXPECT_NEAR(sum / (double(N) * N), 1.0, 1e-4) << "mean intensity 1, so sum / (W H) is a unit probe";
    EXPECT_EQ(peakX, N / 2);
    EXPECT_EQ(peakY, N / 2);
    // First zero of the Airy pattern: 0.61 lambda / alpha.
    const double airy = 0.61 * Wavelength(300.0) / std::tan(0.023);
    int first = 0;
    for (int i = 1; i < N / 2 - 1 && !first; ++i)
        if (Intensity(probe, N / 2 + i, N / 2) < Intensity(probe, N / 2 + i - 1, N / 2) &&
            Intensity(probe, N / 2 + i, N / 2) <= Intensity(probe, N / 2 + i + 1, N / 2))
            first = i;
    ASSERT_GT(first, 0);
    EXPECT_NEAR(first * g.sx, airy, g.sx);
    EXPECT_LT(Intensity(probe, N / 2 + first, N / 2), 0.01 * peak);
}

TEST(STEMProbe, FocusAndCsKeepFourfoldSymmetryTwofoldAstigmatismBreaksIt)
{
    TSTEMParameters p = IdealLens(-343.0f, 6e6f);
    TSTEMGrid g;
    QString error;
    ASSERT_TRUE(SetUpSTEMGrid(p, 20.0, 20.0, 90.0, g, error));
    TArray probe(1, 1, TArray::kComplex);
    ASSERT_TRUE(CalculateFocussedSTEMProbe(p, g, probe, error));
    const int c = g.N / 2;
    double worst = 0, peak = Intensity(probe, c, c);
    for (int j = -20; j <= 20; ++j)
        for (int i = -20; i <= 20; ++i) {
            const double v = Intensity(probe, c + i, c + j);
            worst = std::max({worst, std::abs(v - Intensity(probe, c - i, c + j)),
                              std::abs(v - Intensity(probe, c + j, c + i)),
                              std::abs(v - Intensity(probe, c - j, c - i))});
        }
    EXPECT_LT(worst, 1e-4 * peak);

    // Astigmatism acts on the axes' pixels too (every k but 0): x and y differ.
    p.microscope.astigmatism2FoldMagnitude = 100.0f;
    p.microscope.astigmatism2FoldAngle = 0.0f;
    ASSERT_TRUE(CalculateFocussedSTEMProbe(p, g, probe, error));
    double diff = 0;
    for (int i = 1; i < 15; ++i)
        diff = std::max(diff, std::abs(Intensity(probe, c + i, c) - Intensity(probe, c, c + i)));
    EXPECT_GT(diff, 1e-3 * Intensity(probe, c, c));
    // The phase at a pixel on the kx axis carries the astigmatic term.
    const double lambda = Wavelength(300.0), k = 5 * g.dkx;
    const double expected = 3.14159265358979 * lambda * k * k * (-343.0 + 0.5 * 100.0) +
                            0.5 * 3.14159265358979 * 6e6 * std::pow(lambda, 3) * std::pow(k, 4);
    EXPECT_NEAR(STEMAberrationPhase(p.microscope, lambda, k, 0.0), expected, 1e-6);
}

TEST(STEMProbe, ApertureBeyondTheBandLimitIsCutAtHalfNyquist)
{
    TSTEMParameters p = IdealLens();
    p.probeAngle = 200.0f;  // 10 1/A, beyond the band limit 1/(4 x 0.0625) = 4 1/A
    TSTEMGrid g;
    QString error;
    ASSERT_TRUE(SetUpSTEMGrid(p, 20.0, 20.0, 90.0, g, error));
    TArray probe(1, 1, TArray::kComplex);
    ASSERT_TRUE(CalculateFocussedSTEMProbe(p, g, probe, error));
    // Back to reciprocal space: nothing beyond N/4 pixels from the origin.
    TArray spectrum(probe);
    CentreFourierOrder(spectrum);  // puts the probe's centre at (0, 0) before the transform
    spectrum.FFT();
    const int N = g.N;
    double outside = 0, inside = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int u = SignedIndex(x, N), v = SignedIndex(y, N);
            const double r = std::hypot(u, v);
            (r > N / 4 + 1 ? outside : inside) += Intensity(spectrum, x, y);
        }
    EXPECT_LT(outside, 1e-8 * inside);
    EXPECT_GT(inside, 0.0);
}

TEST(STEMProbe, VacuumPropagationIsTheProbeAtLargerFocus)
{
    TSTEMParameters p = IdealLens(-100.0f, 6e6f);
    TSTEMGrid g;
    QString error;
    ASSERT_TRUE(SetUpSTEMGrid(p, 20.0, 20.0, 90.0, g, error));
    TArray probe(1, 1, TArray::kComplex), propagator(1, 1, TArray::kComplex), mask(1, 1, TArray::kReal);
    ASSERT_TRUE(CalculateFocussedSTEMProbe(p, g, probe, error));
    const double dz = 2.0;
    ASSERT_TRUE(CalculateSTEMPropagator(g, Wavelength(300.0), dz, propagator, error)) << error.toStdString();
    MakeFixedDetector(p, g, Wavelength(300.0), mask);
    TSTEMScanJob job = MakeSTEMScanJob(g, probe, propagator, mask);
    job.gratings = {Vacuum(g)};
    job.slicesToPropagate = 3;
    TSTEMProbePropagation run;
    ASSERT_TRUE(PropagateSTEMProbe(job, 40, 70, 3, run));
    ASSERT_TRUE(run.volume);
    ASSERT_EQ(run.volume->Nz(), 3);
    for (int s = 0; s < 3; ++s) {
        TSTEMParameters q = p;
        q.microscope.focus = p.microscope.focus + float((s + 1) * dz);
        TArray expected(1, 1, TArray::kComplex);
        ASSERT_TRUE(CalculateFocussedSTEMProbe(q, g, expected, error));
        double worst = 0;
        for (int y = 0; y < g.N; ++y)
            for (int x = 0; x < g.N; ++x) {
                const std::complex<double> a(run.volume->At(x, y, s)[0], run.volume->At(x, y, s)[1]);
                const std::complex<double> b(expected.At(x, y)[0], expected.At(x, y)[1]);
                worst = std::max(worst, std::abs(a - b));
            }
        EXPECT_LT(worst, 1e-3) << "section " << s << " (probe amplitude at the centre is about 10)";
    }
}

TEST(STEMDetector, VacuumReadsNothingOnTheAnnulusAndTheRingsHoldTheWholeProbe)
{
    TSTEMParameters p = IdealLens(-50.0f, 6e6f);
    TSTEMGrid g;
    QString error;
    ASSERT_TRUE(SetUpSTEMGrid(p, 16.0, 16.0, 90.0, g, error));
    const double lambda = Wavelength(300.0);
    TArray probe(1, 1, TArray::kComplex), propagator(1, 1, TArray::kComplex), fixed(1, 1, TArray::kReal),
        rings(1, 1, TArray::kReal);
    ASSERT_TRUE(CalculateFocussedSTEMProbe(p, g, probe, error));
    ASSERT_TRUE(CalculateSTEMPropagator(g, lambda, 3.0, propagator, error));
    p.innerAperture = 30.0f;
    p.outerAperture = 200.0f;
    MakeFixedDetector(p, g, lambda, fixed);
    MakeRingDetector(g, rings);
    TSTEMScanJob job = MakeSTEMScanJob(g, probe, propagator, fixed);
    job.gratings = {Vacuum(g)};
    job.slicesToPropagate = 4;
    job.outputAfter = {1, 3};
    // Positions at the edge wrap round the grid.
    const std::vector<TSTEMPosition> positions = {{0, 0, 0, 0}, {g.Nx - 1, 5, 1, 0}};

    job.detector = &fixed;
    TSTEMScanOutput annulus;
    ASSERT_TRUE(AllocateSTEMScanOutput(job, 2, 1, annulus));
    ASSERT_TRUE(CalculateSTEMPositions(job, positions, annulus));
    for (const auto& v : annulus.values)
        for (float x : v)
            EXPECT_LT(x, 1e-6f);

    job.detector = &rings;
    job.rings = true;
    job.numRings = STEMDetectorRingCount(g);
    TSTEMScanOutput resolved;
    ASSERT_TRUE(AllocateSTEMScanOutput(job, 2, 1, resolved));
    ASSERT_TRUE(CalculateSTEMPositions(job, positions, resolved));
    for (const auto& v : resolved.values)
        for (int pos = 0; pos < 2; ++pos) {
            double sum = 0;
            for (int r = 0; r < job.numRings; ++r)
                sum += v[size_t(r) * 2 + pos];
            EXPECT_NEAR(sum, 1.0, 1e-4);
        }
}

TEST(STEMParameters, RefusalsNameTheField)
{
    struct Case {
        const char* field;
        void (*change)(TSTEMParameters&);
    };
    const Case cases[] = {
        {"Scan Increment", [](TSTEMParameters& p) { p.scanIncrement = 0; }},
        {"Number of Slices", [](TSTEMParameters& p) { p.numSlices = 0; }},
        {"Number of Configurations",
         [](TSTEMParameters& p) {
             p.useFrozenPhonons = true;
             p.numConfigurations = 0;
         }},
        {"Extend Cells",
         [](TSTEMParameters& p) {
             p.extendSpecimen = true;
             p.extendCellsWide = 0;
         }},
        {"Sampling Points", [](TSTEMParameters& p) { p.samplingPoints = 16; }},
        {"Inner Detector Angle", [](TSTEMParameters& p) { p.innerAperture = 200.0f; }},
        {"Probe Angle", [](TSTEMParameters& p) { p.probeAngle = 0.0f; }},
        {"Scan Area", [](TSTEMParameters& p) { p.scanArea.right = p.scanArea.left; }},
        {"Scan Area", [](TSTEMParameters& p) { p.scanArea.bottom = 1.5; }},
        {"Line Scan",
         [](TSTEMParameters& p) {
             p.scanMode = kSTEMLineScan;
             p.lineEnd = {0.001, 0.5};
             p.lineStart = {0.0, 0.5};
         }},
        {"Scan Mode", [](TSTEMParameters& p) { p.scanMode = 7; }},
    };
    for (const Case& k : cases) {
        TSTEMParameters p;
        QString error;
        ASSERT_TRUE(CheckSTEMParameters(p, 20.0, 20.0, error)) << error.toStdString();
        k.change(p);
        EXPECT_FALSE(CheckSTEMParameters(p, 20.0, 20.0, error)) << k.field;
        EXPECT_TRUE(error.contains(QLatin1String(k.field))) << error.toStdString();
    }
}

TEST(STEMParameters, CopiesAreIndependent)
{
    TSTEMParameters p;
    EXPECT_EQ(p.samplingPoints, 128);
    EXPECT_EQ(p.scanIncrement, 4);
    EXPECT_FLOAT_EQ(p.outerAperture, 200.0f);
    EXPECT_TRUE(p.dynamicCalculation);
    p.microscope.focus = -200.0f;
    p.numSlices = 3;
    TSTEMParameters copy(p);
    EXPECT_FLOAT_EQ(copy.microscope.focus, -200.0f);
    EXPECT_EQ(copy.numSlices, 3);
    copy.microscope.focus = 10.0f;
    EXPECT_FLOAT_EQ(p.microscope.focus, -200.0f);
}

TEST(STEMDetector, SegmentsDivideTheAnnulusIntoQuadrants)
{
    TSTEMParameters p = IdealLens();
    p.innerAperture = 30.0f;
    p.outerAperture = 60.0f;
    TSTEMGrid g;
    QString error;
    ASSERT_TRUE(SetUpSTEMGrid(p, 20.0, 20.0, 90.0, g, error));
    TArray annulus(1, 1, TArray::kReal);
    MakeFixedDetector(p, g, Wavelength(300.0), annulus);
    CentreFourierOrder(annulus);
    const std::vector<TArray> segments = MakeDetectorSegments(p, g, Wavelength(300.0));
    ASSERT_EQ(segments.size(), 4u);
    const int N = g.N, c = N / 2;
    double counts[4] = {};
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            float sum = 0;
            for (int s = 0; s < 4; ++s) {
                sum += *segments[size_t(s)].At(x, y);
                counts[s] += *segments[size_t(s)].At(x, y);
            }
            EXPECT_EQ(sum, *annulus.At(x, y)) << x << "," << y;
            if (*segments[0].At(x, y) > 0) {
                EXPECT_GE(x - c, 1);
                EXPECT_GE(y - c, 1);
            }
            if (*segments[2].At(x, y) > 0) {
                EXPECT_LE(x - c, 0);
                EXPECT_LE(y - c, 0);
            }
        }
    for (double n : counts)
        EXPECT_NEAR(n, counts[0], 0.1 * counts[0]) << "four quarters, equal but for the axes the rule hands out";

    // An outer angle past g-max: the segments reach to the Nyquist frequency (N/2) dk,
    // where the scan's detector stops at g-max. On a cell of 60 degrees the axes'
    // metric (no oblique grid) gives the round annulus of |k|^2 = (u dk)^2 + (v dk)^2.
    p.outerAperture = 250.0f;
    TSTEMGrid h;
    ASSERT_TRUE(SetUpSTEMGrid(p, 20.0, 20.0, 60.0, h, error));
    const double lambda = Wavelength(300.0), dk = std::min(h.dkx, h.dky);
    const double ki = std::tan(0.03) / lambda, ko = std::tan(0.25) / lambda, nyquist = 0.5 * h.N * dk;
    ASSERT_GT(ko, h.gMax);
    const std::vector<TArray> round = MakeDetectorSegments(p, h, lambda, false);
    int beyond = 0, wrong = 0;
    for (int y = 0; y < h.N; ++y)
        for (int x = 0; x < h.N; ++x) {
            const double k2 = (std::pow(x - h.N / 2, 2) + std::pow(y - h.N / 2, 2)) * dk * dk;
            float sum = 0;
            for (const TArray& s : round)
                sum += *s.At(x, y);
            const bool inside = k2 >= ki * ki && k2 <= ko * ko && k2 < nyquist * nyquist;
            wrong += sum != (inside ? 1.0f : 0.0f);
            beyond += sum > 0 && k2 > h.gMax * h.gMax;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(beyond, 0);
}

TEST(STEMProbe, RadialFormIsNormalisedWithTheAiryZeroAndFeelsAstigmatism)
{
    TSTEMParameters p = IdealLens();
    p.probeWidth = p.samplingPoints * p.probeSampling;
    const int N = p.samplingPoints, n = N / 2;
    TArray probe(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateRadialSTEMProbe(p, probe, error)) << error.toStdString();
    ASSERT_EQ(probe.Width(), N);
    double sum = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            sum += Intensity(probe, x, y);
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // Rotationally symmetric about (n, n) and brightest there.
    EXPECT_NEAR(Intensity(probe, n + 5, n), Intensity(probe, n, n - 5), 1e-9);
    EXPECT_NEAR(Intensity(probe, n + 3, n + 4), Intensity(probe, n + 5, n), 1e-9);
    // First zero of the ideal lens at the Airy radius 0.61 lambda / alpha.
    int zero = 1;
    while (zero < n - 1 && Intensity(probe, n + zero + 1, n) < Intensity(probe, n + zero, n))
        ++zero;
    const double airy = 0.61 * Wavelength(300.0) / std::tan(0.001 * p.probeAngle) / p.probeSampling;
    EXPECT_NEAR(zero, airy, 1.0);

    // Two-fold astigmatism keeps the intensity but breaks the symmetry: at
    // -50 A focus it cancels the defocus along x and doubles it along y.
    p.microscope.focus = -50.0f;
    p.microscope.astigmatism2FoldMagnitude = 50.0f;
    p.microscope.astigmatism2FoldAngle = 0.0f;
    ASSERT_TRUE(CalculateRadialSTEMProbe(p, probe, error)) << error.toStdString();
    sum = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            sum += Intensity(probe, x, y);
    EXPECT_NEAR(sum, 1.0, 1e-3);
    EXPECT_GT(std::abs(Intensity(probe, n + 6, n) - Intensity(probe, n, n + 6)), 1e-2 * Intensity(probe, n, n));

    p.probeAngle = 0.0f;
    EXPECT_FALSE(CalculateRadialSTEMProbe(p, probe, error));
    EXPECT_FALSE(error.isEmpty());
}

// The preview probe of the STEM dialogs under its own name: both forms centred
// on the window, the normal one the engine's probe (mean intensity 1), the
// radial one with unit summed intensity; an ideal lens gives them nearly the
// same width (the Airy disk of the aperture), and a window larger than the
// cell is no reason to refuse a preview.
TEST(STEMProbe, PreviewProbeInBothForms)
{
    using namespace stem_probe_test;
    const TSTEMParameters p = IdealLens();
    const int N = p.samplingPoints;
    TArray normal(1, 1, TArray::kComplex), radial(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(TSTEMSimulation::CalculateSTEMProbe(p, 90.0, false, normal, error)) << error.toStdString();
    ASSERT_TRUE(TSTEMSimulation::CalculateSTEMProbe(p, 90.0, true, radial, error)) << error.toStdString();
    ASSERT_EQ(normal.Width(), N);
    ASSERT_EQ(radial.Width(), N);
    double sumNormal = 0, sumRadial = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            sumNormal += Intensity(normal, x, y);
            sumRadial += Intensity(radial, x, y);
        }
    EXPECT_NEAR(sumNormal, double(N) * N, 1e-3 * N * N);
    EXPECT_NEAR(sumRadial, 1.0, 1e-3);
    // Half width at half maximum along the row through the centre.
    const auto halfWidth = [N](const TArray& a) {
        const double peak = Intensity(a, N / 2, N / 2);
        int x = N / 2;
        while (x < N - 1 && Intensity(a, x, N / 2) > 0.5 * peak)
            ++x;
        return x - N / 2;
    };
    for (int x = 0; x < N; ++x) {
        EXPECT_LE(Intensity(normal, x, N / 2), Intensity(normal, N / 2, N / 2) * (1 + 1e-5));
        EXPECT_LE(Intensity(radial, x, N / 2), Intensity(radial, N / 2, N / 2) * (1 + 1e-5));
    }
    // Airy: the half width at half maximum is 0.257 lambda / alpha (about 0.22 A, 3.5 pixels).
    const double expected = 0.257 * Wavelength(300.0) / 0.023 / p.probeSampling;
    EXPECT_NEAR(halfWidth(normal), expected, 1.5);
    EXPECT_NEAR(halfWidth(radial), expected, 1.5);
}

namespace stem_probe_test {

// The Fourier coefficients of a centred N x N probe (centre moved to the
// origin first): a separable DFT in double precision, row-major moduli.
std::vector<double> SpectrumModuli(const TArray& probe)
{
    const int N = probe.Width();
    std::vector<std::complex<double>> a(size_t(N) * N), b(a.size());
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float* z = probe.At((x + N / 2) % N, (y + N / 2) % N);
            a[size_t(y) * N + x] = {z[0], z[1]};
        }
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> turn(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        turn[size_t(i)] = std::polar(1.0, -2.0 * pi * i / N);
    for (int y = 0; y < N; ++y)
        for (int u = 0; u < N; ++u) {
            std::complex<double> s = 0;
            for (int x = 0; x < N; ++x)
                s += a[size_t(y) * N + x] * turn[size_t(u * x % N)];
            b[size_t(y) * N + u] = s;
        }
    std::vector<double> moduli(a.size());
    for (int v = 0; v < N; ++v)
        for (int u = 0; u < N; ++u) {
            std::complex<double> s = 0;
            for (int y = 0; y < N; ++y)
                s += b[size_t(y) * N + u] * turn[size_t(v * y % N)];
            moduli[size_t(v) * N + u] = std::abs(s);
        }
    return moduli;
}

struct TObliqueGridFlag {
    const bool saved = UseObliqueGrid.load();
    ~TObliqueGridFlag() { UseObliqueGrid = saved; }
};

} // namespace stem_probe_test

// The dialogs' preview probe: without azimuthal aberrations the rotational
// average of an ideal lens's Airy probe (equal at equal distances from the
// centre, mean intensity 1, first zero at 0.61 lambda / alpha). With one,
// its spectrum is the hard aperture whose rim pixels weigh half, the
// weighted count of its pixels the aperture's area over the reciprocal
// pixel, which on the oblique grid of a 120 degree cell is dk^2 sin(gamma).
TEST(STEMProbe, PreviewProbeIsRoundWithAHalfWeightRimAndFollowsTheObliqueGrid)
{
    TObliqueGridFlag flag;
    UseObliqueGrid = false;
    TSTEMParameters p = IdealLens();
    const int N = p.samplingPoints, n = N / 2;
    TArray probe(1, 1, TArray::kComplex);
    QString error;
    ASSERT_TRUE(TSTEMSimulation::CalculateSTEMProbe(p, 90.0, false, probe, error)) << error.toStdString();
    const double peak = Intensity(probe, n, n);
    double sum = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            sum += Intensity(probe, x, y);
    EXPECT_NEAR(sum / (double(N) * N), 1.0, 1e-4);
    // Radius 5 and 10 pixels along the axes and off them (3-4-5, 6-8-10).
    for (auto [x, y, r] : {std::tuple{3, 4, 5}, std::tuple{-4, 3, 5}, std::tuple{6, -8, 10}, std::tuple{-8, -6, 10}})
        EXPECT_NEAR(Intensity(probe, n + x, n + y), Intensity(probe, n + r, n), 1e-5 * peak) << x << ", " << y;
    const double airy = 0.61 * Wavelength(300.0) / std::tan(0.023);
    int first = 0;
    for (int i = 1; i < n - 1 && !first; ++i)
        if (Intensity(probe, n + i, n) < Intensity(probe, n + i - 1, n) &&
            Intensity(probe, n + i, n) <= Intensity(probe, n + i + 1, n))
            first = i;
    EXPECT_NEAR(first * p.probeSampling, airy, p.probeSampling);

    // A little two-fold astigmatism keeps the grid's own probe; a 16 A
    // window puts about 1100 pixels in the aperture.
    p.microscope.astigmatism2FoldMagnitude = 1.0f;
    p.probeSampling = 0.125f;
    int rim = 0;
    const double kAlpha = std::tan(0.023) / Wavelength(300.0), dk = 1.0 / (N * p.probeSampling);
    const double pi = 3.14159265358979323846;
    struct TCase {
        double gamma;
        bool oblique;
        double pixelArea;  // of the reciprocal grid, in dk^2
    };
    for (const TCase& c : {TCase{90.0, false, 1.0}, TCase{120.0, false, 1.0}, TCase{120.0, true, std::sin(pi / 3.0)}}) {
        UseObliqueGrid = c.oblique;
        ASSERT_TRUE(TSTEMSimulation::CalculateSTEMProbe(p, c.gamma, false, probe, error)) << error.toStdString();
        const std::vector<double> moduli = SpectrumModuli(probe);
        const double full = *std::max_element(moduli.begin(), moduli.end());
        double weighted = 0;
        for (int v = 0; v < N; ++v)
            for (int u = 0; u < N; ++u) {
                const double m = moduli[size_t(v) * N + u] / full;
                weighted += m;
                if (m < 1e-4)
                    continue;
                // Every coefficient is whole or half; the half ones lie on the aperture's edge.
                const bool half = std::abs(m - 0.5) < 1e-3;
                EXPECT_TRUE(half || std::abs(m - 1.0) < 1e-3) << m << " at " << u << ", " << v;
                if (!half)
                    continue;
                ++rim;
                const int su = u <= n ? u : u - N, sv = v <= n ? v : v - N;
                const double gamma = c.gamma * pi / 180.0;
                const double kx = c.oblique ? (su + sv * std::cos(gamma)) * dk : su * dk;
                const double ky = c.oblique ? sv * std::sin(gamma) * dk : sv * dk;
                EXPECT_LT(std::abs(std::hypot(kx, ky) - kAlpha), dk) << u << ", " << v;
            }
        EXPECT_NEAR(weighted, pi * kAlpha * kAlpha / (dk * dk * c.pixelArea),
                    0.01 * pi * kAlpha * kAlpha / (dk * dk))
            << c.gamma << (c.oblique ? " oblique" : "");
    }
    EXPECT_GT(rim, 0);
}
