/*
 * Checks the computed transfer-function map against an independent double-precision formula, then
 * against symmetries and identities that need no reference values. In each test a TMicroscope and
 * a TCTFMapOptions go into Calculate, which fills a TCTFMap that is then read by row and column,
 * as a flat array or as a profile. Maps and option objects are reused inside a test, so each check
 * depends on the latest Calculate and on the option fields set before it.
 */
#include <gtest/gtest.h>
#include <numbers>

#include <cmath>

#include "image/TImage.h"
#include "microscope/CTFMap.h"
#include "microscope/TMicroscope.h"

namespace ctfmaptest {


// The damped transfer function at (gx, gy) from the physical formulas, in double.
double ReferenceImaginary(const TMicroscope& m, double gx, double gy)
{
    // At the origin atan2(0, 0) gives 0 and g2 is 0, so every aberration term vanishes and only
    // the phase shift is left.
    const double l = m.wavelength, g2 = gx * gx + gy * gy, phi = std::atan2(gy, gx);
    const double deg = std::numbers::pi / 180.0;
    double chi = std::numbers::pi * l * m.focus * g2 + 0.5 * std::numbers::pi * m.cs3 * l * l * l * g2 * g2
                 + std::numbers::pi / 3 * m.cs5 * std::pow(l, 5) * g2 * g2 * g2
                 + 0.5 * std::numbers::pi * l * m.astigmatism2FoldMagnitude * g2 * std::cos(2 * (phi - m.astigmatism2FoldAngle * deg))
                 + 2 * std::numbers::pi / 3 * l * l * m.astigmatism3FoldMagnitude * std::pow(g2, 1.5)
                       * std::cos(3 * (phi - m.astigmatism3FoldAngle * deg))
                 + std::numbers::pi * l * l * m.comaMagnitude * std::pow(g2, 1.5) * std::cos(phi - m.comaAngle * deg);
    const double a2 = m.divergence * m.divergence / std::log(2.0);
    // The bracket comes from the slope of chi due to focus and cs3 alone; cs5, astigmatism and
    // coma do not enter the spatial damping.
    const double Es = std::exp(-std::numbers::pi * std::numbers::pi * a2 * g2 * std::pow(m.focus + l * l * m.cs3 * g2, 2));
    const double Et = std::exp(-std::numbers::pi * std::numbers::pi * l * l * m.focusSpread * m.focusSpread * g2 * g2 / (4 * std::log(2.0)));
    // phaseShift counts in units of pi, so 0.5 turns the sine into a cosine.
    return Es * Et * std::sin(chi + std::numbers::pi * m.phaseShift);
}

}  // namespace ctfmaptest

TEST(CTFMap, PixelsMatchThePhysicalFormulaWithEveryAberration)
{
    TMicroscope m;
    m.astigmatism2FoldMagnitude = 40;
    m.astigmatism2FoldAngle = 30;
    m.astigmatism3FoldMagnitude = 500;
    m.astigmatism3FoldAngle = -20;
    m.comaMagnitude = 800;
    m.comaAngle = 75;
    m.cs5 = 2e7f;
    TCTFMap map;
    QString error;
    ASSERT_TRUE(map.Calculate(m, TCTFMapOptions{}, error));
    const float s = map.Step();
    EXPECT_FLOAT_EQ(s, 1.25f / 256);
    // Pairs are row, column. They cover the centre, a point on the horizontal axis and general
    // directions where the angular terms differ.
    const int points[][2] = {{256, 256}, {256, 300}, {100, 256}, {180, 333}, {400, 20}, {10, 500}};
    for (const auto& p : points) {
        // Rows grow downwards while gy grows upwards, hence the opposite sign. Column 300 gives gx
        // = 44 * 1.25 / 256, about 0.215.
        const double gx = (p[1] - 256) * double(s), gy = (256 - p[0]) * double(s);
        EXPECT_NEAR(map.At(p[0], p[1]), ctfmaptest::ReferenceImaginary(m, gx, gy), 2e-3) << p[0] << "," << p[1];
    }
    // The profile starts at the centre pixel and runs right along row 256. Its last entry lies one
    // step short of the maximum frequency.
    EXPECT_EQ(map.Profile()[0], map.At(256, 256));
    EXPECT_EQ(map.Profile()[40], map.At(256, 296));
    EXPECT_FLOAT_EQ(map.ProfileAxis()[255], 1.25f - s);
}

TEST(CTFMap, SymmetriesOfTheAberrations)
{
    TCTFMap map(64, 1.0f);
    QString error;
    TMicroscope m;
    ASSERT_TRUE(map.Calculate(m, TCTFMapOptions{}, error));
    EXPECT_NEAR(map.At(32, 42), map.At(42, 32), 1e-6);  // rotation by 90 degrees
    EXPECT_NEAR(map.At(32, 42), map.At(22, 32), 1e-6);

    // At angle 0 the astigmatism term has opposite signs on the x and y axes, so the quarter-turn
    // symmetry must fail while the mirror and the half turn survive.
    m.astigmatism2FoldMagnitude = 200;
    m.astigmatism2FoldAngle = 0;
    ASSERT_TRUE(map.Calculate(m, TCTFMapOptions{}, error));
    // With the centre at (32, 32), (30, 40) is 8 right and 2 up, (34, 40) is 8 right and 2 down,
    // and (34, 24) is 8 left and 2 down.
    EXPECT_NEAR(map.At(30, 40), map.At(34, 40), 1e-6);  // mirror about the x axis
    EXPECT_NEAR(map.At(30, 40), map.At(34, 24), 1e-6);  // half turn
    EXPECT_GT(std::fabs(map.At(32, 42) - map.At(42, 32)), 1e-3);

    // Astigmatism is cleared so that the broken half turn can come only from coma, whose cos(phi)
    // changes sign under it.
    m.astigmatism2FoldMagnitude = 0;
    m.comaMagnitude = 3000;
    ASSERT_TRUE(map.Calculate(m, TCTFMapOptions{}, error));
    EXPECT_GT(std::fabs(map.At(30, 40) - map.At(34, 24)), 1e-3);  // coma breaks the half turn
}

TEST(CTFMap, PhaseShiftModulusSquareAndDampingSelections)
{
    TCTFMap plain(128, 1.25f), shifted(128, 1.25f);
    QString error;
    TMicroscope m, p;
    // Half a unit adds pi/2 to chi, and cos(chi + pi/2) = -sin(chi), so the shifted real part must
    // be the negated plain map.
    p.phaseShift = 0.5f;
    TCTFMapOptions real;
    real.display = CTFMapDisplay::RealPart;
    ASSERT_TRUE(plain.Calculate(m, TCTFMapOptions{}, error));
    ASSERT_TRUE(shifted.Calculate(p, real, error));
    // The stride is odd, so the samples drift through all 128 columns instead of staying in a few.
    for (int i = 0; i < 128 * 128; i += 37)
        EXPECT_NEAR(shifted.Map()[std::size_t(i)], -plain.Map()[std::size_t(i)], 1e-5);

    TCTFMapOptions squared = real;
    squared.modulusSquare = true;
    TCTFMap sq(128, 1.25f);
    // This overwrites the sine map in plain with the real part, the quantity that is squared in
    // sq.
    ASSERT_TRUE(plain.Calculate(m, real, error));
    ASSERT_TRUE(sq.Calculate(m, squared, error));
    for (int i = 0; i < 128 * 128; i += 41)
        EXPECT_NEAR(sq.Map()[std::size_t(i)], plain.Map()[std::size_t(i)] * plain.Map()[std::size_t(i)], 1e-6);

    // Damping choices: both = temporal x spatial.
    TCTFMapOptions d;
    d.display = CTFMapDisplay::Damping;
    TCTFMap both(128, 1.25f), temporal(128, 1.25f), spatial(128, 1.25f);
    // Must run before d.damping is changed, because this map relies on the default selection
    // covering both envelopes.
    ASSERT_TRUE(both.Calculate(m, d, error));
    d.damping = CTFMapDamping::Temporal;
    ASSERT_TRUE(temporal.Calculate(m, d, error));
    d.damping = CTFMapDamping::Spatial;
    ASSERT_TRUE(spatial.Calculate(m, d, error));
    for (int i = 0; i < 128 * 128; i += 29)
        EXPECT_NEAR(both.Map()[std::size_t(i)], temporal.Map()[std::size_t(i)] * spatial.Map()[std::size_t(i)], 1e-6);
}

TEST(CTFMap, NonLinearEnvelopesAreOneWhereTheBeamsAgree)
{
    TCTFMap map(128, 1.25f), linear(128, 1.25f);
    QString error;
    TMicroscope m;
    TCTFMapOptions o;
    o.display = CTFMapDisplay::Damping;
    o.linear = false;
    ASSERT_TRUE(map.Calculate(m, o, error));
    // Starts at 1 because r = 0 would ask for column 128, outside the map.
    for (int r = 1; r < 128; r += 9)
        EXPECT_NEAR(map.At(r, 128 - r), 1.0f, 1e-5) << r;  // g1 = g2 on the anti-diagonal
    EXPECT_FLOAT_EQ(map.Profile()[0], 1.0f);
    TCTFMapOptions lin = o;
    lin.linear = true;
    ASSERT_TRUE(linear.Calculate(m, lin, error));
    // The profile must match the linear envelope, as expected when one of the two beams stays at
    // zero frequency.
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(map.Profile()[std::size_t(k)], linear.Profile()[std::size_t(k)], 1e-5) << k;

    // At (10, 10) the coordinates are -54 and +54 steps; the 180 degree angle cancels the opposite
    // signs, so the spatial envelope stays 1 on this diagonal.
    o.g1g2Angle = 180;
    o.damping = CTFMapDamping::Spatial;
    ASSERT_TRUE(map.Calculate(m, o, error));
    for (int r = 1; r < 128; r += 9)
        EXPECT_NEAR(map.At(r, r), 1.0f, 1e-5) << r;  // g1 = -g2
    // The temporal envelope depends on the lengths of the two beams, not their directions, so it
    // is 1 on both diagonals; squaring 1 changes nothing.
    o.damping = CTFMapDamping::Temporal;
    o.modulusSquare = true;
    ASSERT_TRUE(map.Calculate(m, o, error));
    EXPECT_NEAR(map.At(10, 10), 1.0f, 1e-6);
    EXPECT_NEAR(map.At(10, 118), 1.0f, 1e-6);
}

TEST(CTFMap, RangeWavelengthAndImageCreation)
{
    TCTFMap map;
    QString error;
    // Zero and NaN are refused with a message, and the earlier range of 1.25 stays in force.
    EXPECT_FALSE(map.SetGMax(0, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(map.SetGMax(NAN, error));
    EXPECT_FLOAT_EQ(map.GMax(), 1.25f);
    // The label is the reciprocal of the range with two decimals: 1 / 1.25 = 0.80, and 1 / 0.5 =
    // 2.00 below.
    EXPECT_EQ(map.FrequencyLabel(), QStringLiteral("0.80"));
    // The axis follows the new range at once; no Calculate has run on this map yet.
    ASSERT_TRUE(map.SetGMax(0.5f, error));
    EXPECT_EQ(map.FrequencyLabel(), QStringLiteral("2.00"));
    EXPECT_FLOAT_EQ(map.ProfileAxis()[1], 0.5f / 256);

    TMicroscope broken;
    broken.SetVoltage(0);  // wavelength not finite
    EXPECT_FALSE(map.Calculate(broken, TCTFMapOptions{}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("wavelength")));

    // A new voltage is taken up without an explicit coefficient update.
    TMicroscope m200;
    m200.SetVoltage(200);
    TCTFMap a(64, 1.0f), b(64, 1.0f);
    // Map a is first filled at the default voltage, so anything kept from that run would make it
    // differ from b, which sees only 200 kV.
    ASSERT_TRUE(a.Calculate(TMicroscope(), TCTFMapOptions{}, error));
    ASSERT_TRUE(a.Calculate(m200, TCTFMapOptions{}, error));
    ASSERT_TRUE(b.Calculate(m200, TCTFMapOptions{}, error));
    EXPECT_EQ(a.Map(), b.Map());

    TCTFMapOptions o;
    o.display = CTFMapDisplay::Damping;
    o.linear = false;
    o.damping = CTFMapDamping::Temporal;
    o.modulusSquare = true;
    // The match is exact, including the double space before "Damping", which the name without the
    // modulus square does not have.
    EXPECT_EQ(CTFMapImageName(o), QStringLiteral("Modulus-square Non-Linear Temporal Coherence  Damping Envelope"));
    o.modulusSquare = false;
    EXPECT_EQ(CTFMapImageName(o), QStringLiteral("Non-Linear Temporal Coherence Damping Envelope"));
    EXPECT_EQ(CTFMapImageName(TCTFMapOptions{}), QStringLiteral("Sin[Chi]"));
    ASSERT_TRUE(map.Calculate(TMicroscope(), o, error));
    auto image = map.CreateImage(o);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetName(), CTFMapImageName(o));
    // The image spans -0.5 to 0.5 over 512 pixels, using the range set earlier in this test.
    EXPECT_FLOAT_EQ(image->XScale(), 2 * 0.5f / 512);
    EXPECT_EQ(image->GetCalibrationUnit(), int(kUnitReciprocalAngstrom));
    EXPECT_EQ(image->GetArray()->Data()[1000], map.Map()[1000]);
}
