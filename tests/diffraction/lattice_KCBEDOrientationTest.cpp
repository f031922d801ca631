// The three forms of a kinematical CBED beam tilt and the accept step that puts an
// edited orientation into the pattern, checked against tilts worked out by hand in
// orthogonal cells whose reciprocal axes have different lengths.
#include <gtest/gtest.h>

#include <cmath>

#include "diffraction/KCBEDOrientation.h"
#include "diffraction/TRecipLattice.h"
#include "LatticeFixtures.h"

namespace kcbed_orientation_test {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Tetragonal a = 4, c = 6 A looking down [100] with (0 1 0) along x: X* = 1/4, Y = Z x X = (0 0 1), Y* = 1/6.
struct TTetragonal {
    lattice_fixtures::TCrystalHolder holder =
        lattice_fixtures::MakeCrystal(4, 4, 6, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    std::unique_ptr<TRecipLattice> pattern;
    double zone[4] = {1, 0, 0, 0};
    double x[4] = {0, 1, 0, 0};
    TTetragonal()
    {
        pattern = std::make_unique<TRecipLattice>(holder.crystal.get(), TRecipLattice::kKinematicalCBED, false);
        pattern->SetVoltage(200);
        pattern->SetZoneAxis(zone);
        pattern->SetXAxis(x);
    }
};

} // namespace kcbed_orientation_test

using namespace kcbed_orientation_test;

TEST(KCBEDOrientation, TiltAnglesAndRotationsAgreeWithHandComputedValues)
{
    TTetragonal t;
    ASSERT_TRUE(t.holder.crystal);
    const double lambda = t.pattern->wavelength;
    ASSERT_NEAR(lambda, 0.025078, 1e-6);
    struct {
        double theta, phi;
    } cases[] = {{10, 0}, {10, 30}, {3, 135}, {2, 300}, {0.5, 270}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "theta " << c.theta << " phi " << c.phi);
        double tilt[4];
        ASSERT_TRUE(TiltFromAngles(*t.pattern, t.zone, t.x, c.theta, c.phi, tilt));
        // By hand: k = sin(theta)/lambda; along X = (0 1 0) in units of b* = 1/4, along Y = (0 0 1) of c* = 1/6.
        const double k = std::sin(c.theta * kDeg) / lambda;
        EXPECT_NEAR(tilt[0], 0, 1e-12);
        EXPECT_NEAR(tilt[1], 4 * k * std::cos(c.phi * kDeg), 1e-9);
        EXPECT_NEAR(tilt[2], 6 * k * std::sin(c.phi * kDeg), 1e-9);
        double theta = -1, phi = -1;
        ASSERT_TRUE(AnglesFromTilt(*t.pattern, tilt, &theta, &phi));
        EXPECT_NEAR(theta, c.theta, 1e-9);
        EXPECT_NEAR(phi, c.phi, 1e-7);
        // Turns about y and x: atan of the tilt's sine components (so 10 deg of tilt is 9.85 deg of turn).
        double rx = 0, ry = 0;
        ASSERT_TRUE(RotationsFromTilt(*t.pattern, t.zone, t.x, tilt, &rx, &ry));
        const double sx = std::sin(c.theta * kDeg) * std::cos(c.phi * kDeg);
        const double sy = std::sin(c.theta * kDeg) * std::sin(c.phi * kDeg);
        EXPECT_NEAR(ry, -std::atan(sx) / kDeg, 1e-4);
        EXPECT_NEAR(rx, std::atan(sy) / kDeg, 1e-4);
    }
    double rx = 0, ry = 0, tilt[4];
    ASSERT_TRUE(TiltFromAngles(*t.pattern, t.zone, t.x, 10, 0, tilt));
    ASSERT_TRUE(RotationsFromTilt(*t.pattern, t.zone, t.x, tilt, &rx, &ry));
    EXPECT_EQ(QString::asprintf("%.2f %.2f", rx, ry), QStringLiteral("0.00 -9.85"));
}

TEST(KCBEDOrientation, RotationsGiveTheirTiltAndAngles)
{
    TTetragonal t;
    const double lambda = t.pattern->wavelength;
    double tilt[4];
    // A turn of 4 deg about y alone: the tilt lies along -X with sin(4)/lambda.
    ASSERT_TRUE(TiltFromRotations(*t.pattern, t.zone, t.x, 0, 4, tilt));
    EXPECT_NEAR(tilt[1], -4 * std::sin(4 * kDeg) / lambda, 1e-4);
    EXPECT_NEAR(tilt[2], 0, 1e-9);
    double theta = 0, phi = 0;
    ASSERT_TRUE(AnglesFromTilt(*t.pattern, tilt, &theta, &phi));
    EXPECT_NEAR(theta, 4, 1e-4);
    EXPECT_NEAR(phi, 180, 1e-4);
    // One axis alone is shown as it was typed; both turn through the tilt.
    struct {
        double rx, ry, theta, phi;
    } single[] = {{5, 0, 5, 90}, {-5, 0, 5, -90}, {0, 5, 5, 180}, {0, -5, 5, 0}, {0, 0, 0, 0}};
    for (const auto& c : single) {
        ASSERT_TRUE(TiltFromRotations(*t.pattern, t.zone, t.x, c.rx, c.ry, tilt));
        ASSERT_TRUE(AnglesFromRotations(*t.pattern, c.rx, c.ry, tilt, &theta, &phi));
        EXPECT_NEAR(theta, c.theta, 1e-4) << c.rx << " " << c.ry;
        EXPECT_NEAR(phi, c.phi, 1e-4) << c.rx << " " << c.ry;
    }
    ASSERT_TRUE(TiltFromRotations(*t.pattern, t.zone, t.x, 3, 4, tilt));
    ASSERT_TRUE(AnglesFromRotations(*t.pattern, 3, 4, tilt, &theta, &phi));
    const double s3 = std::sin(3 * kDeg), s4 = std::sin(4 * kDeg);
    EXPECT_NEAR(theta, std::asin(std::hypot(s3, s4)) / kDeg, 1e-4);
    EXPECT_NEAR(phi, 180 - std::atan2(s3, s4) / kDeg, 1e-4);
}

TEST(KCBEDOrientation, ConversionsRefuseAFrameWithoutLengthAndATiltBeyondTheSphere)
{
    TTetragonal t;
    double tilt[4] = {7, 7, 7, 0}, theta = 7, phi = 7, rx = 7, ry = 7;
    const double none[4] = {0, 0, 0, 0};
    const double alongZone[4] = {3, 0, 0, 0};
    EXPECT_FALSE(TiltFromAngles(*t.pattern, t.zone, none, 10, 0, tilt));
    EXPECT_FALSE(TiltFromAngles(*t.pattern, t.zone, alongZone, 10, 0, tilt));
    EXPECT_FALSE(RotationsFromTilt(*t.pattern, t.zone, none, tilt, &rx, &ry));
    EXPECT_FALSE(TiltFromRotations(*t.pattern, t.zone, alongZone, 1, 1, tilt));
    EXPECT_EQ(tilt[0], 7);
    EXPECT_EQ(rx, 7);
    // |t|* lambda > 1 has no angle.
    const double far[4] = {0, 4 / t.pattern->wavelength * 1.5, 0, 0};
    EXPECT_FALSE(AnglesFromTilt(*t.pattern, far, &theta, &phi));
    EXPECT_EQ(theta, 7);
    const double zero[4] = {0, 0, 0, 0};
    ASSERT_TRUE(AnglesFromTilt(*t.pattern, zero, &theta, &phi));
    EXPECT_EQ(theta, 0);
    EXPECT_EQ(phi, 0);
}

TEST(KCBEDOrientation, AcceptStepRunsOnlyOnAChangeAndKeepsAnXAxisOnlyInTheZone)
{
    TTetragonal t;
    TRecipLattice& p = *t.pattern;
    TKCBEDOrientationState before = KCBEDOrientationOf(p);
    p.needsRedraw = false;
    EXPECT_FALSE(ApplyKCBEDOrientation(p, before, false, t.zone, t.x));
    EXPECT_FALSE(p.needsRedraw);

    // Theta and phi typed: the tilt follows in the working frame, the angles are recomputed from it.
    p.rotationTheta = 2;
    p.rotationPhi = 30;
    ASSERT_TRUE(ApplyKCBEDOrientation(p, before, true, t.zone, t.x));
    const double k = std::sin(2 * kDeg) / p.wavelength;
    EXPECT_NEAR(p.tiltDirectionK, 4 * k * std::cos(30 * kDeg), 1e-4);
    EXPECT_NEAR(p.tiltDirectionL, 6 * k * std::sin(30 * kDeg), 1e-4);
    EXPECT_NEAR(p.rotationTheta, 2, 1e-4);
    EXPECT_NEAR(p.rotationPhi, 30, 1e-4);

    // A new zone and an x-axis out of it: the zone's own shortest reflection is kept.
    before = KCBEDOrientationOf(p);
    p.zoneU = 0, p.zoneV = 0, p.zoneW = 1;
    p.xaxisH = 1, p.xaxisK = 1, p.xaxisL = 1;
    p.rotationTheta = p.rotationPhi = 0;
    p.needsRedraw = false;
    const double zone[4] = {0, 0, 1, 0}, x[4] = {1, 0, 0, 0};
    ASSERT_TRUE(ApplyKCBEDOrientation(p, before, false, zone, x));
    EXPECT_TRUE(p.needsRedraw);
    EXPECT_EQ(p.xaxisH * 0 + p.xaxisK * 0 + p.xaxisL * 1, 0) << "x-axis in the zone";
    EXPECT_EQ(std::abs(p.xaxisH) + std::abs(p.xaxisK), 1);
    double z[4];
    p.GetZoneAxisIndices(z);
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[1], 0);
    EXPECT_NE(z[2], 0);
    EXPECT_EQ(p.tiltDirectionH, 0);
    EXPECT_EQ(p.tiltDirectionK, 0);
    EXPECT_EQ(p.tiltDirectionL, 0);

    // Typed x-axis in the zone is applied.
    before = KCBEDOrientationOf(p);
    p.xaxisH = 1, p.xaxisK = 1, p.xaxisL = 0;
    ASSERT_TRUE(ApplyKCBEDOrientation(p, before, false, zone, x));
    EXPECT_EQ(p.xaxisH, 1);
    EXPECT_EQ(p.xaxisK, 1);
    double s[3];
    p.ReflectionToScreen(1, 1, 0, s);
    EXPECT_GT(s[0], 0);
    EXPECT_NEAR(s[1], 0, 1e-6) << "(1 1 0) along +x";
}
