// Geometric phase analysis against lattices made here: fringes whose
// reflection sits on or between Fourier pixels, a lattice expanded by 2 % in
// its right half (square pixels, and a non-square image of non-square
// Angstrom pixels), the displacement equations, unwrapping and the moire and
// refinement steps.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "analysis/gpa/GeometricPhaseCorrections.h"
#include "analysis/gpa/GeometricPhaseDisplacement.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/gpa/GeometricPhaseState.h"
#include "analysis/gpa/GeometricPhaseStrain.h"
#include "analysis/gpa/PhaseRowKernels.h"
#include "analysis/gpa/PhaseStepFunctions.h"
#include "analysis/gpa/SpotCenter.h"
#include "analysis/phase/PhaseUnwrap.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"

namespace gpa_geometric_phase_test {

constexpr double kTwoPi = 2.0 * M_PI;

std::unique_ptr<TImage> PatternImage(int w, int h, const std::function<double(int, int)>& f)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(f(x, y)));
    return image;
}

TGeometricPhaseState StateOf(const TImage& image)
{
    TGeometricPhaseState state;
    QString message;
    EXPECT_TRUE(MakeGeometricPhaseState(image, &state, &message)) << message.toStdString();
    return state;
}

std::unique_ptr<TImage> Phase(const TGeometricPhaseState& state, int reflection, float radius,
                              TPhaseImageResults* all = nullptr)
{
    TGeometricPhaseOptions options;
    options.maskRadius = radius;
    TPhaseImageResults local;
    TPhaseImageResults& results = all ? *all : local;
    QString log, message;
    EXPECT_TRUE(CalculatePhaseImage(state, reflection, options, &results, &log, &message)) << message.toStdString();
    return std::move(results.phase);
}

// Largest |value - expected| over the box [x0, x1) x [y0, y1).
double MaxDeviation(const TImage& image, int x0, int x1, int y0, int y1, double expected)
{
    double worst = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            worst = std::max(worst, std::fabs(image.GetPixelValue(x, y) - expected));
    return worst;
}

// The vector forms of sin and atan2 the per-pixel passes use, against the
// library in double precision: phase steps over several turns, and angles
// all round the circle at radii from tiny to large, the axes and the
// diagonals included.
TEST(GeometricPhaseFunctions, SineAndAngleAgreeWithTheLibrary)
{
    double worstSine = 0.0;
    for (int i = -400000; i <= 400000; ++i) {
        const float v = float(i) * 2.5e-5f; // -10 .. 10 rad
        worstSine = std::max(worstSine, std::fabs(double(PhaseStepSine(v)) - std::sin(double(v))));
    }
    EXPECT_LT(worstSine, 2e-7);
    double worstAngle = 0.0;
    for (const float radius : {1e-6f, 0.37f, 1.0f, 4096.0f})
        for (int i = 0; i < 36000; ++i) {
            const double a = -M_PI + 2.0 * M_PI * i / 36000.0;
            const float y = float(radius * std::sin(a)), x = float(radius * std::cos(a));
            double e = std::fabs(double(PhaseAngle(y, x)) - std::atan2(double(y), double(x)));
            e = std::min(e, 2.0 * M_PI - e); // -pi and pi are one angle
            worstAngle = std::max(worstAngle, e);
        }
    EXPECT_LT(worstAngle, 3e-7);
    EXPECT_EQ(PhaseAngle(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(PhaseAngle(1.0f, 0.0f), float(M_PI / 2));
    EXPECT_FLOAT_EQ(PhaseAngle(-1.0f, 0.0f), float(-M_PI / 2));
    EXPECT_FLOAT_EQ(PhaseAngle(0.0f, -2.0f), float(M_PI));
}

// The row kernels run as vector code (a wider copy on AVX2 processors): they
// must give the scalar functions' values to the bit, at every position of a
// row whose length is no multiple of the vector width, with the tail, with
// steps over several turns and with zero products (angle 0).
TEST(GeometricPhaseFunctions, RowKernelsEqualThePlainFunctionsToTheBit)
{
    const int n = 1031;
    std::vector<float> p(std::size_t(n) + 1), v(2 * std::size_t(n));
    std::vector<std::complex<float>> f(static_cast<std::size_t>(n));
    for (int i = 0; i <= n; ++i)
        p[std::size_t(i)] = float(9.0 * std::sin(0.37 * i) + 0.01 * i);
    for (int i = 0; i < n; ++i) {
        v[2 * std::size_t(i)] = i % 97 == 0 ? 0.0f : float(std::cos(1.3 * i) * (1 + i % 5));
        v[2 * std::size_t(i) + 1] = i % 97 == 0 ? 0.0f : float(std::sin(0.7 * i) - 0.2);
        f[std::size_t(i)] = std::polar(1.0f, float(-0.011 * i));
    }
    const std::complex<float> e = std::polar(1.0f, 2.5f);
    std::vector<float> steps(static_cast<std::size_t>(n)), angles(steps);
    PhaseStepSineRow(p.data(), p.data() + 1, n, steps.data());
    ReferencedPhaseRow(v.data(), f.data(), e, n, angles.data());
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(steps[std::size_t(i)], PhaseStepSine(p[std::size_t(i) + 1] - p[std::size_t(i)])) << i;
        const float uRe = f[std::size_t(i)].real(), uIm = f[std::size_t(i)].imag();
        const float er = uRe * e.real() - uIm * e.imag(), ei = uRe * e.imag() + uIm * e.real();
        const float a = v[2 * std::size_t(i)], b = v[2 * std::size_t(i) + 1];
        ASSERT_EQ(angles[std::size_t(i)], PhaseAngle(a * ei + b * er, a * er - b * ei)) << i;
    }
}

TEST(GeometricPhaseImages, FringeOnItsReflectionHasAConstantPhaseAndOffByAQuarterARamp)
{
    // 16 periods across 256 pixels: the reflection at (128 + 16, 128).
    auto on = PatternImage(256, 256, [](int x, int) { return std::cos(kTwoPi * 16 * x / 256.0); });
    TGeometricPhaseState state = StateOf(*on);
    state.g1Center = {144, 128};
    TGeometricPhaseOptions options;
    options.maskRadius = 6;
    options.showLocalGVector = options.showAmplitudeImage = options.showBraggFilteredImage = true;
    TPhaseImageResults r;
    QString log, message;
    ASSERT_TRUE(CalculatePhaseImage(state, 0, options, &r, &log, &message));
    EXPECT_TRUE(log.contains(QStringLiteral("G (Gx,Gy) : (16.00,0.00)"))) << log.toStdString();
    EXPECT_EQ(r.phase->GetName(), QStringLiteral("Phase Image 1"));
    EXPECT_LT(MaxDeviation(*r.phase, 0, 256, 0, 256, 0.0), 1e-4);
    EXPECT_LT(MaxDeviation(*r.localGx, 0, 256, 0, 256, 16.0), 1e-3);
    EXPECT_LT(MaxDeviation(*r.localGy, 0, 256, 0, 256, 0.0), 1e-3);
    // cos = (e^{i t} + e^{-i t}) / 2: |B| = 1/2 and 2 Re B is the fringe itself.
    EXPECT_LT(MaxDeviation(*r.amplitude, 0, 256, 0, 256, 0.5), 1e-4);
    double bragg = 0.0;
    for (int x = 0; x < 256; ++x)
        bragg = std::max(bragg, double(std::fabs(r.braggFiltered->GetPixelValue(x, 77) - on->GetPixelValue(x, 77))));
    EXPECT_LT(bragg, 1e-4);

    // On a large mean, a Gaussian mask of half the reflection's distance
    // reaches the zero frequency; the mean must not enter the phase.
    auto bright = PatternImage(256, 256, [](int x, int) { return 1000.0 + std::cos(kTwoPi * 16 * x / 256.0); });
    TGeometricPhaseState brightState = StateOf(*bright);
    brightState.g1Center = {144, 128};
    TPhaseImageResults rb;
    options.maskRadius = 8.05f;
    options.showLocalGVector = options.showAmplitudeImage = options.showBraggFilteredImage = false;
    ASSERT_TRUE(CalculatePhaseImage(brightState, 0, options, &rb, &log, &message));
    EXPECT_LT(MaxDeviation(*rb.phase, 0, 256, 0, 256, 0.0), 2e-3);

    // 16.25 periods: the phase climbs 2 pi 0.25 / 256 per column.
    auto off = PatternImage(256, 256, [](int x, int) { return std::cos(kTwoPi * 16.25 * x / 256.0); });
    TGeometricPhaseState offState = StateOf(*off);
    offState.g1Center = {144, 128};
    std::unique_ptr<TImage> ramp = Phase(offState, 0, 6);
    const double slope = kTwoPi * 0.25 / 256;
    for (int x = 80; x < 176; x += 8)
        EXPECT_NEAR(ramp->GetPixelValue(x + 1, 100) - ramp->GetPixelValue(x, 100), slope, 2e-4) << x;

    // Refinement over a central selection moves g by 0.25 and flattens the phase.
    QString refineLog;
    ASSERT_TRUE(RefineGVector(&offState, 0, ramp.get(), TIntRect{64, 64, 192, 192}, &refineLog, &message));
    EXPECT_NEAR(offState.g1Center.x, 144.25, 0.01);
    EXPECT_NEAR(offState.g1Center.y, 128.0, 0.01);
    EXPECT_LT(MaxDeviation(*ramp, 64, 192, 64, 192, 0.0), 0.02);
    EXPECT_EQ(refineLog.count(QLatin1Char('\n')), 10) << refineLog.toStdString();
    EXPECT_TRUE(refineLog.contains(QStringLiteral("New (gx,gy) = 16.2"))) << refineLog.toStdString();
    // The phase of the moved reflection is flat at once.
    std::unique_ptr<TImage> flat = Phase(offState, 0, 6);
    EXPECT_LT(MaxDeviation(*flat, 32, 224, 32, 224, flat->GetPixelValue(128, 128)), 5e-3);
    EXPECT_LT(std::fabs(flat->GetPixelValue(128, 128)), 0.05);
}

// A 32 x 32 lattice with one value that is not a finite number: the
// analysis refuses the image and names the pixel; a spot search over such a
// value keeps a finite point; a reflection placed at no finite position is
// refused instead of being cut into whole pixels.
TEST(GeometricPhaseImages, ValuesThatAreNotFiniteNumbersAreRefused)
{
    const auto lattice = [](int x, int y) { return std::cos(kTwoPi * x / 8) + std::cos(kTwoPi * y / 8); };
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
        auto image = PatternImage(32, 32, lattice);
        image->SetPixel(5, 9, bad);
        TGeometricPhaseState state;
        QString message;
        EXPECT_FALSE(MakeGeometricPhaseState(*image, &state, &message)) << bad;
        EXPECT_EQ(message.toStdString(),
                  "The image holds values that are not finite numbers (the first at x = 5, y = 9)");
        EXPECT_FALSE(state.fourierTransform);
    }

    // A spot at (20, 16) with a NaN beside it.
    auto spectrum = PatternImage(32, 32, [](int x, int y) { return 1.0 / (1.0 + (x - 20) * (x - 20) + (y - 16) * (y - 16)); });
    spectrum->SetPixel(21, 16, std::numeric_limits<float>::quiet_NaN());
    FPoint p{20.3, 16.2};
    EXPECT_EQ(FindSpotCenter(*spectrum, p, 3, 3), 0.0f);
    EXPECT_EQ(p.x, 20.0);
    EXPECT_EQ(p.y, 16.0);

    TGeometricPhaseState state = StateOf(*PatternImage(32, 32, lattice));
    TGeometricPhaseOptions options;
    options.maskRadius = 2.0f;
    TPhaseImageResults results;
    QString log, message;
    for (const double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        state.g1Center = FPoint{x, 16.0};
        EXPECT_FALSE(CalculatePhaseImage(state, 0, options, &results, &log, &message));
        EXPECT_EQ(message.toStdString(), "The position of reflection 1 is not a finite number");
        EXPECT_FALSE(results.phase);
    }
}

TEST(GeometricPhaseImages, MasksAtTheirEdgesAndRefusedRadii)
{
    struct Case {
        int type;
        float dx, dy, expected;
    } cases[] = {
        {TGeometricPhaseOptions::kSharpCircularMask, 3, 4, 1.0f},   // d = r: inside
        {TGeometricPhaseOptions::kSharpCircularMask, 3, 4.01f, 0.0f},
        {TGeometricPhaseOptions::kGaussianMask, 6, 8, 0.0f},        // d^2 = 4 r^2: outside
        {TGeometricPhaseOptions::kGaussianMask, 3, 4, float(std::exp(-1.0))},
        {TGeometricPhaseOptions::kSoftCircularMask, 4, 0, 1.0f},    // d = 0.8 r: continuous
        {TGeometricPhaseOptions::kSoftCircularMask, 5, 0, float(std::exp(-1.0))},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GeometricPhaseMask(c.type, 5.0f, c.dx, c.dy), c.expected, 1e-6) << c.type << " " << c.dx;

    auto image = PatternImage(64, 64, [](int x, int) { return std::cos(kTwoPi * 8 * x / 64.0); });
    TGeometricPhaseState state = StateOf(*image);
    state.g1Center = {40, 32};
    TGeometricPhaseOptions options;
    TPhaseImageResults r;
    QString log, message;
    for (float radius : {0.0f, -2.0f, float(NAN)}) {
        options.maskRadius = radius;
        EXPECT_FALSE(CalculatePhaseImage(state, 0, options, &r, &log, &message)) << radius;
        EXPECT_FALSE(r.phase);
    }
    // A mask reaching far beyond the transform is clipped to it.
    options.maskRadius = 500;
    options.maskType = TGeometricPhaseOptions::kSharpCircularMask;
    EXPECT_TRUE(CalculatePhaseImage(state, 0, options, &r, &log, &message));
    ASSERT_TRUE(r.phase);
}

// A square lattice of period a (pixels) whose right half, from column x0, is
// expanded along x by the factor s: local period s a there.
double ExpandedLattice(int x, int y, double a, double ay, int x0, double s)
{
    const double X = x < x0 ? x : x0 + (x - x0) / s;
    return std::cos(kTwoPi * X / a) + std::cos(kTwoPi * y / ay);
}

struct StrainFixture {
    std::unique_ptr<TImage> image;
    TGeometricPhaseState state;
    std::unique_ptr<TImage> p1, p2;
};

StrainFixture Analysed(int w, int h, double a, double ay, float radius, double sx, double sy, int unit)
{
    StrainFixture f;
    f.image = PatternImage(w, h, [&](int x, int y) { return ExpandedLattice(x, y, a, ay, w / 2, 1.02); });
    if (unit != kUnitPixels) {
        f.image->SetCalibrationUnit(unit);
        f.image->SetScale(float(sx), float(sy));
        f.image->UpdateUnitStrings();
    }
    f.state = StateOf(*f.image);
    // The reference lattice is the unstrained left half's.
    f.state.g1Center = {w / 2 + w / a, double(h / 2)};
    f.state.g2Center = {double(w / 2), h / 2 + h / ay};
    f.p1 = Phase(f.state, 0, radius);
    f.p2 = Phase(f.state, 1, radius);
    return f;
}

void ExpectUniformExpansion(const StrainFixture& f, int w, int h)
{
    TGeometricPhaseStrainOptions options;
    options.showRigidRotation = true;
    std::vector<std::unique_ptr<TImage>> maps;
    QString message;
    ASSERT_TRUE(CalculateStrain(f.state, *f.p1, *f.p2, options, &maps, &message)) << message.toStdString();
    ASSERT_EQ(maps.size(), 6u);
    const char* names[6] = {"exx'", "exy'", "eyy'", "Rigid Rotation Angle [rad]", "e1", "e2"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(maps[std::size_t(i)]->GetName(), QLatin1String(names[i]));
    // Measured against the left half's lattice, a period 1.02 a has
    // du/dx = 1 - 1/1.02 = 0.0196.
    const int x0 = w / 2 + w / 8, x1 = w - w / 8, y0 = h / 5, y1 = h - h / 5;
    EXPECT_LT(MaxDeviation(*maps[0], x0, x1, y0, y1, 1.0 - 1.0 / 1.02), 0.002);
    EXPECT_LT(MaxDeviation(*maps[1], x0, x1, y0, y1, 0.0), 0.002);
    EXPECT_LT(MaxDeviation(*maps[2], x0, x1, y0, y1, 0.0), 0.002);
    EXPECT_LT(MaxDeviation(*maps[3], x0, x1, y0, y1, 0.0), 0.002);
    // The left half is the reference: no strain.
    EXPECT_LT(MaxDeviation(*maps[0], w / 8, w / 2 - w / 8, y0, y1, 0.0), 0.002);
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3)
            ASSERT_GE(maps[4]->GetPixelValue(x, y), maps[5]->GetPixelValue(x, y));
}

TEST(GeometricPhaseStrain, TwoPercentExpansionInTheRightHalf)
{
    const StrainFixture f = Analysed(512, 512, 8.0, 8.0, 12, 1, 1, kUnitPixels);
    ExpectUniformExpansion(f, 512, 512);
}

TEST(GeometricPhaseStrain, NonSquareImageOfNonSquareAngstromPixels)
{
    // 512 x 250 pixels of 0.25 x 0.2 A: a square 2 A lattice is 8 pixels
    // across and 10 down. Strain and the local lattice are physical.
    const int w = 512, h = 250;
    const StrainFixture f = Analysed(w, h, 8.0, 10.0, 10, 0.25, 0.2, kUnitAngstrom);
    ExpectUniformExpansion(f, w, h);
    TGeometricPhaseLatticeOptions options;
    std::array<std::unique_ptr<TImage>, 4> lattice;
    QString message;
    ASSERT_TRUE(CalculateLocalLattice(f.state, *f.p1, *f.p2, options, &lattice, &message)) << message.toStdString();
    EXPECT_EQ(lattice[0]->GetName(), QStringLiteral("ax"));
    EXPECT_EQ(lattice[0]->GetCalibrationUnit(), int(kUnitAngstrom));
    EXPECT_FLOAT_EQ(lattice[0]->XScale(), 0.25f);
    const int y0 = h / 5, y1 = h - h / 5;
    EXPECT_LT(MaxDeviation(*lattice[0], w / 2 + w / 8, w - w / 8, y0, y1, 2.0 * 1.02), 0.004);
    EXPECT_LT(MaxDeviation(*lattice[0], w / 8, w / 2 - w / 8, y0, y1, 2.0), 0.004);
    EXPECT_LT(MaxDeviation(*lattice[1], w / 8, w - w / 8, y0, y1, 0.0), 0.004);
    EXPECT_LT(MaxDeviation(*lattice[2], w / 8, w - w / 8, y0, y1, 0.0), 0.004);
    // b points down the image; the y components are reported upwards.
    EXPECT_LT(MaxDeviation(*lattice[3], w / 8, w - w / 8, y0, y1, -2.0), 0.004);
}

// Uniform displacement gradients written in the test: a simple shear
// u = (g y, 0) has |exy| = |omega| = g/2 and no normal strain; a rotation by
// t, u = (-t y, t x), has |omega| = t and no strain at all.
TEST(GeometricPhaseStrain, UniformShearAndRotation)
{
    struct Case {
        const char* what;
        double dxdy, dydx; // du_x/dy, du_y/dx
        double exy, omega; // expected magnitudes
    } cases[] = {{"shear", 0.02, 0.0, 0.01, 0.01}, {"rotation", -0.015, 0.015, 0.0, 0.015}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = 512;
        // The pattern at r is the reference lattice at r - u(r).
        auto image = PatternImage(n, n, [&](int x, int y) {
            const double X = x - c.dxdy * (y - n / 2), Y = y - c.dydx * (x - n / 2);
            return std::cos(kTwoPi * X / 8.0) + std::cos(kTwoPi * Y / 8.0);
        });
        TGeometricPhaseState state = StateOf(*image);
        state.g1Center = {n / 2 + n / 8.0, double(n / 2)};
        state.g2Center = {double(n / 2), n / 2 + n / 8.0};
        std::unique_ptr<TImage> p1 = Phase(state, 0, 12), p2 = Phase(state, 1, 12);
        TGeometricPhaseStrainOptions options;
        options.showRigidRotation = true;
        std::vector<std::unique_ptr<TImage>> maps;
        QString message;
        ASSERT_TRUE(CalculateStrain(state, *p1, *p2, options, &maps, &message)) << message.toStdString();
        ASSERT_EQ(maps.size(), 6u);
        const int a = n / 4, b = 3 * n / 4;
        EXPECT_LT(MaxDeviation(*maps[0], a, b, a, b, 0.0), 0.002); // exx
        EXPECT_LT(MaxDeviation(*maps[2], a, b, a, b, 0.0), 0.002); // eyy
        const double exy = maps[1]->GetPixelValue(n / 2, n / 2), omega = maps[3]->GetPixelValue(n / 2, n / 2);
        EXPECT_NEAR(std::fabs(exy), c.exy, 0.002);
        EXPECT_NEAR(std::fabs(omega), c.omega, 0.002);
        EXPECT_LT(MaxDeviation(*maps[1], a, b, a, b, exy), 0.002);
        EXPECT_LT(MaxDeviation(*maps[3], a, b, a, b, omega), 0.002);
        // Principal strains of a simple shear: +-g/2.
        EXPECT_NEAR(maps[4]->GetPixelValue(n / 2, n / 2), c.exy, 0.002);
        EXPECT_NEAR(maps[5]->GetPixelValue(n / 2, n / 2), -c.exy, 0.002);
    }
}

TEST(GeometricPhaseStrain, ConstantPhasesGiveNoStrainAndParallelReflectionsAreRefused)
{
    auto image = PatternImage(64, 64, [](int x, int y) { return std::cos(kTwoPi * (x + y) / 8.0); });
    TGeometricPhaseState state = StateOf(*image);
    state.g1Center = {40, 32};
    state.g2Center = {32, 40};
    TImage p1(64, 64, kPixelFloat32), p2(64, 64, kPixelFloat32);
    *p1.GetArray() = 0.7f;
    *p2.GetArray() = -2.0f;
    TGeometricPhaseStrainOptions all{true, true, true, true, true};
    std::vector<std::unique_ptr<TImage>> maps;
    QString message;
    ASSERT_TRUE(CalculateStrain(state, p1, p2, all, &maps, &message));
    ASSERT_EQ(maps.size(), 11u);
    const double expected[11] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 11; ++i)
        EXPECT_LT(MaxDeviation(*maps[std::size_t(i)], 0, 64, 0, 64, expected[i]), 1e-6) << i;

    state.g2Center = {48, 32}; // along g1
    EXPECT_FALSE(CalculateStrain(state, p1, p2, all, &maps, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("parallel")));
    std::unique_ptr<TImage> ux, uy;
    EXPECT_FALSE(CalculateDisplacements(state, p1, p2, TGeometricPhaseDisplacementOptions{}, &ux, &uy, &message));
    EXPECT_FALSE(ux);
    std::array<std::unique_ptr<TImage>, 4> lattice;
    EXPECT_FALSE(CalculateLocalLattice(state, p1, p2, TGeometricPhaseLatticeOptions{}, &lattice, &message));
    TImage small(32, 32, kPixelFloat32);
    state.g2Center = {32, 40};
    EXPECT_FALSE(CalculateStrain(state, small, p2, all, &maps, &message));
}

TEST(GeometricPhaseDisplacement, SolvesThePhaseEquationsInPixelsOrLatticeUnits)
{
    // Phases of a known displacement u = (1.5, -0.75) pixels (y down) for
    // g1 = (16, 0)/128 and g2 = (4, 16)/128 cycles per pixel.
    auto image = PatternImage(128, 128, [](int x, int) { return std::cos(kTwoPi * x / 8.0); });
    TGeometricPhaseState state = StateOf(*image);
    state.g1Center = {64 + 16, 64};
    state.g2Center = {64 + 4, 64 + 16};
    const double ux = 1.5, uy = -0.75;
    const float P1 = float(-kTwoPi * (16 * ux + 0 * uy) / 128), P2 = float(-kTwoPi * (4 * ux + 16 * uy) / 128);
    TImage p1(128, 128, kPixelFloat32), p2(128, 128, kPixelFloat32);
    *p1.GetArray() = P1;
    *p2.GetArray() = P2;
    std::unique_ptr<TImage> x, y;
    QString message;
    ASSERT_TRUE(CalculateDisplacements(state, p1, p2, TGeometricPhaseDisplacementOptions{}, &x, &y, &message));
    EXPECT_NEAR(x->GetPixelValue(5, 9), ux, 1e-5);
    EXPECT_NEAR(y->GetPixelValue(5, 9), -uy, 1e-5); // reported upwards

    // Lattice units with (1, 0), (0, 1): ux = -P1 / 2 pi, uy = P2 / 2 pi.
    TGeometricPhaseDisplacementOptions lattice;
    lattice.units = TGeometricPhaseDisplacementOptions::kLatticeCoordinates;
    ASSERT_TRUE(CalculateDisplacements(state, p1, p2, lattice, &x, &y, &message));
    EXPECT_NEAR(x->GetPixelValue(100, 3), -P1 / kTwoPi, 1e-6);
    EXPECT_NEAR(y->GetPixelValue(100, 3), P2 / kTwoPi, 1e-6);
    lattice.g2H = 2;
    lattice.g2K = 0; // parallel to (1, 0)
    EXPECT_FALSE(CalculateDisplacements(state, p1, p2, lattice, &x, &y, &message));

    // An nm image gives Angstrom results with ten times the pixel size.
    image->SetCalibrationUnit(kUnitNanometre);
    image->SetScale(0.05f, 0.05f);
    TGeometricPhaseState nm = StateOf(*image);
    nm.g1Center = state.g1Center;
    nm.g2Center = state.g2Center;
    ASSERT_TRUE(CalculateDisplacements(nm, p1, p2, TGeometricPhaseDisplacementOptions{}, &x, &y, &message));
    EXPECT_EQ(x->GetCalibrationUnit(), int(kUnitAngstrom));
    EXPECT_FLOAT_EQ(x->XScale(), 0.5f);
    EXPECT_NEAR(x->GetPixelValue(5, 9), ux * 0.5, 1e-5); // 1.5 pixels of 0.5 A
}

TEST(GeometricPhaseUnwrapping, JumpsBeyondAWholeTurnLessTheTolerance)
{
    struct Case {
        std::vector<float> row;
        float tolerance;
        float expectedLast;
    } cases[] = {
        {{0.0f, 3.0f, -3.0f}, 0.4f, float(-3.0 + kTwoPi)},          // -6 is a jump (T = 5.883)
        {{0.0f, 5.5f}, 0.4f, 5.5f},                                 // 5.5 is not
        {{0.0f, 5.5f}, 1.0f, float(5.5 - kTwoPi)},                  // at T = 5.283 it is
        {{0.0f, float(2 * kTwoPi - 0.1)}, 0.4f, -0.1f},             // two turns
    };
    for (const Case& c : cases) {
        TImage row(int(c.row.size()), 1, kPixelFloat32, c.row.data());
        std::unique_ptr<TImage> u(UnwrapPhase(row, 0, c.tolerance));
        ASSERT_TRUE(u);
        EXPECT_NEAR(u->GetPixelValue(int(c.row.size()) - 1, 0), c.expectedLast, 1e-5) << c.tolerance;
    }
    // Rows first from the start, then columns; a start outside gives nothing.
    auto wrapped = PatternImage(40, 30, [](int x, int y) { return std::remainder(0.9 * x + 0.35 * y, kTwoPi); });
    std::unique_ptr<TImage> xy(UnwrapPhaseXY(*wrapped, 0, 0, 1.0f));
    std::unique_ptr<TImage> yx(UnwrapPhaseYX(*wrapped, 0, 0, 1.0f));
    ASSERT_TRUE(xy && yx);
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9) {
            EXPECT_NEAR(xy->GetPixelValue(x, y), 0.9 * x + 0.35 * y, 1e-4);
            EXPECT_NEAR(yx->GetPixelValue(x, y), 0.9 * x + 0.35 * y, 1e-4);
        }
    EXPECT_FALSE(UnwrapPhaseXY(*wrapped, 40, 0, 0.4f));
    EXPECT_FALSE(UnwrapPhaseYX(*wrapped, 0, 30, 0.4f));
}

TEST(GeometricPhaseCorrections, AddPhaseRewrapsAndMoireMagnifies)
{
    const float values[4] = {3.0f, float(M_PI), float(-M_PI), 0.5f};
    TImage phase(4, 1, kPixelFloat32, values);
    AddPhase(&phase, 1.0f);
    EXPECT_NEAR(phase.GetPixelValue(0, 0), 4.0 - kTwoPi, 1e-5); // -2.2832
    EXPECT_NEAR(phase.GetPixelValue(3, 0), 1.5, 1e-6);
    TImage edges(4, 1, kPixelFloat32, values);
    AddPhase(&edges, 0.0f);
    EXPECT_FLOAT_EQ(edges.GetPixelValue(1, 0), float(-M_PI)); // half turns away from zero
    EXPECT_FLOAT_EQ(edges.GetPixelValue(2, 0), float(M_PI));

    auto image = PatternImage(64, 64, [](int x, int) { return std::cos(kTwoPi * 8 * x / 64.0); });
    TGeometricPhaseState state = StateOf(*image);
    state.g1Center = {40, 32};
    TImage zero(64, 64, kPixelFloat32);
    std::unique_ptr<TImage> moire;
    QString message;
    // M = 1: the phase of the fringe itself, wrapped by truncation.
    ASSERT_TRUE(CreateMoireImage(state, 0, zero, 1, &moire, &message));
    EXPECT_EQ(moire->GetName(), QStringLiteral("Moire Image-G1"));
    for (int x : {3, 9, 20})
        EXPECT_NEAR(moire->GetPixelValue(x, 5), std::fmod(kTwoPi * 8 * x / 64.0, kTwoPi), 1e-4) << x;
    // M = 4: a fringe of four times the period.
    ASSERT_TRUE(CreateMoireImage(state, 0, zero, 4, &moire, &message));
    EXPECT_NEAR(moire->GetPixelValue(9, 5), kTwoPi * 8 * 9 / 64.0 / 4, 1e-4);
    EXPECT_FALSE(CreateMoireImage(state, 0, zero, 0, &moire, &message));
    // A selection one pixel wide has no slope.
    EXPECT_FALSE(RefineGVector(&state, 0, &zero, TIntRect{5, 5, 6, 20}, nullptr, &message));
    EXPECT_DOUBLE_EQ(state.g1Center.x, 40.0);
}

} // namespace gpa_geometric_phase_test
