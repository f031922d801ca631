/*
 * Checks the wavelength and interaction constant that TMicroscope derives from its voltage, its
 * defaults, its copying and its filling from a structure file record, then the arms of a phase
 * plate and the conversions between beam tilt and reflection indices. Reference supplies physical
 * values computed apart from the class. The tilt tests go from indices to angle and azimuth and
 * back, so a unit or quadrant mismatch between the two directions shows up as a wrong index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"

namespace {

// Relativistic wavelength and interaction constant from the physical constants.
void Reference(double kilovolts, double* lambdaA, double* sigma)
{
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = kilovolts * 1000.0;
    // Relativistic momentum: at 300 kV the term eV/(2 m0 c c) is about 0.29, so leaving the
    // bracket out would make the wavelength some 14% too long.
    const double p = std::sqrt(2.0 * m0 * e * V * (1.0 + e * V / (2.0 * m0 * c * c)));
    const double lambda = h / p;  // m
    // The mass grows by the full eV/(m0 c c), twice the term used for the momentum: about 1.59 m0
    // at 300 kV.
    const double m = m0 * (1.0 + e * V / (m0 * c * c));
    const double pi = 2.0 * std::asin(1.0);
    *lambdaA = lambda * 1e10;
    *sigma = 2.0 * pi * m * e * lambda / (h * h) * 1e-10;  // rad/(V A)
}

TEST(MicroscopeWavelength, KnownValuesAndThePhysicalFormula)
{
    struct Case {
        float kv;
        double lambda, sigmaSet;
    } cases[] = {{100, 0.0370125, 0.00092449},
                 {200, 0.0250780, 0.00072894},
                 {300, 0.0196865, 0.00065272},
                 {400, 0.0164386, 0.00061225}};
    for (const auto& c : cases) {
        TMicroscope m;
        const float sigma = m.SetVoltage(c.kv);
        EXPECT_EQ(m.voltage, c.kv);
        EXPECT_NEAR(m.wavelength, c.lambda, 1e-7) << c.kv;
        EXPECT_NEAR(sigma, c.sigmaSet, 1e-8) << c.kv;
        EXPECT_EQ(sigma, m.interactionConstant);
        double lambda, sigmaRef;
        Reference(c.kv, &lambda, &sigmaRef);
        // The relative tolerance leaves room for slightly different constants: at 300 kV,
        // 0.0196865 against about 0.0196875 is a difference of 5e-5.
        EXPECT_NEAR(m.wavelength / lambda, 1.0, 1e-4) << c.kv;
        EXPECT_NEAR(m.interactionConstant / sigmaRef, 1.0, 2e-4) << c.kv;
        // Recomputing from the stored voltage gives the very same numbers.
        EXPECT_EQ(m.UpdateWavelength(), sigma) << c.kv;
        EXPECT_NEAR(m.wavelength, c.lambda, 1e-7) << c.kv;
    }
    TMicroscope m;
    m.SetVoltage(300);
    EXPECT_NEAR(m.wavelength, 0.019687, 1e-6);
    m.SetVoltage(200);
    EXPECT_NEAR(m.wavelength, 0.025079, 2e-6);
}

TEST(Microscope, Defaults)
{
    TMicroscope m;
    EXPECT_EQ(m.name, "CM300");
    EXPECT_EQ(m.voltage, 300.0f);
    EXPECT_NEAR(m.wavelength, 0.0196865, 1e-7);
    EXPECT_NEAR(m.interactionConstant, 0.00065272, 1e-8);
    EXPECT_EQ(m.cs3, 6.0e6f);
    EXPECT_EQ(m.divergence, 1.5e-4f);
    EXPECT_EQ(m.objectiveApertureOuter, 1.5f);
    EXPECT_EQ(m.focus, -600.0f);
    EXPECT_EQ(m.focusEnd, -600.0f);
    EXPECT_EQ(m.minimumLensIntensity, 8.0f);
    EXPECT_EQ(m.phasePlateInnerRadius, 0.001f);
    EXPECT_EQ(m.phasePlateOuterRadius, 0.001f);
    EXPECT_EQ(m.phasePlate, nullptr);
}

TEST(Microscope, CopiesOwnTheirPhasePlateAndAssignmentResetsLooseValues)
{
    TMicroscope m;
    m.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.1f, 0.2f, 3, 0.02f);
    m.phaseShift = 0.5f;
    m.phasePlateInnerRadius = 0.1f;
    m.phasePlateOuterRadius = 0.2f;
    m.SetVoltage(200);

    TMicroscope copy(m);
    ASSERT_NE(copy.phasePlate, nullptr);
    // The plate is held by unique_ptr, so a copy has to allocate its own; arm 1 changed in the
    // copy stays at 120 in the source.
    EXPECT_NE(copy.phasePlate.get(), m.phasePlate.get());
    EXPECT_EQ(copy.phasePlate->arms[2].angle, 240.0f);
    EXPECT_EQ(copy.phaseShift, 0.5f);
    EXPECT_EQ(copy.wavelength, m.wavelength);
    copy.phasePlate->arms[1].angle = 33.0f;
    EXPECT_EQ(m.phasePlate->arms[1].angle, 120.0f);

    // Assignment differs from copy construction: the loose shift and radii go back to 0 and 0.001
    // instead of taking 0.5, 0.1 and 0.2, while the plate and voltage do come across.
    TMicroscope target;
    target = m;
    EXPECT_EQ(target.phaseShift, 0.0f);
    EXPECT_EQ(target.phasePlateInnerRadius, 0.001f);
    EXPECT_EQ(target.phasePlateOuterRadius, 0.001f);
    ASSERT_NE(target.phasePlate, nullptr);
    EXPECT_EQ(target.phasePlate->outerRadius, 0.2f);
    EXPECT_EQ(target.voltage, 200.0f);
    target = target;  // self-assignment keeps the plate
    EXPECT_NE(target.phasePlate, nullptr);
    // Assigning from a microscope without a plate must also drop the one already held.
    TMicroscope plain;
    target = plain;
    EXPECT_EQ(target.phasePlate, nullptr);
}

TEST(PhasePlate, ArmAnglesByCount)
{
    // Rows are indexed by arm count. Two arms stand at 0 and 90 rather than opposite each other,
    // and counts 0, 1 and 5 leave the four angles at 0. The width is set on all four arms whatever
    // the count.
    const float expected[6][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 90, 0, 0}, {0, 120, 240, 0}, {0, 90, 180, 270}, {0, 0, 0, 0}};
    for (int n = 0; n <= 5; ++n) {
        TPhasePlate p(0.5f, 0.1f, 0.2f, static_cast<std::int16_t>(n), 0.03f);
        EXPECT_TRUE(p.active);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.arms[i].angle, expected[n][i]) << n << " " << i;
            EXPECT_EQ(p.arms[i].width, 0.03f);
        }
    }
}

TEST(BeamTilt, AzimuthQuadrantsAndRoundTrip)
{
    // The azimuth starts at -90 and the left half plane continues past 90, so (-1,-1) gives 225
    // and not -135.
    EXPECT_FLOAT_EQ(BeamTiltAzimuth(0, -1, 1), -90.0f);
    EXPECT_FLOAT_EQ(BeamTiltAzimuth(-1, 0, 1), 180.0f);
    EXPECT_FLOAT_EQ(BeamTiltAzimuth(0, 1, 1), 90.0f);
    EXPECT_FLOAT_EQ(BeamTiltAzimuth(0, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(BeamTiltAzimuth(-1, -1, 1), 225.0f);
    const float lambda = 0.0196865f, scale = 1.0f / (256 * 0.1f);
    const float points[][2] = {{3, 4}, {-7, 2}, {-5, -5}, {6, -1}, {0, 9}, {0, -2}, {-4, 0}};
    for (const auto& p : points) {
        // The points are in pixels and scale turns them into 1/angstrom: (3,4) has length 5/25.6 =
        // 0.195, which times lambda is about 3.85e-3 rad.
        const float tilt = BeamTiltAngle(p[0], p[1], lambda, scale);
        const float az = BeamTiltAzimuth(p[0], p[1], scale);
        float h, k;
        // BeamTiltToHK wants milliradians, hence the factor 1000, and returns k as well as storing
        // it. EXPECT_EQ takes its operands by reference, so k is read after the call has filled
        // it.
        EXPECT_EQ(BeamTiltToHK(1000.0f * tilt, az, lambda, scale, &h, &k), k);
        EXPECT_NEAR(h, p[0], 1e-3) << p[0] << "," << p[1];
        EXPECT_NEAR(k, p[1], 1e-3) << p[0] << "," << p[1];
    }
}

TEST(BeamTilt, CellRoundTripOnObliqueCells)
{
    struct Cell {
        double a, b, c, al, be, ga;
    } cells[] = {{4, 4, 4, 90, 90, 90}, {3.2, 3.2, 5.1, 90, 90, 120}, {5.1, 6.3, 7.2, 90, 90, 103},
                 {5.1, 6.3, 7.2, 82, 97, 109}, {4.0, 9.0, 3.0, 70, 80, 60}};
    const double points[][2] = {{1, 0}, {0, 1}, {2, -3}, {-1, -1}, {3, 5}, {-4, 1}};
    for (const auto& c : cells) {
        TCellGeometry cell;
        cell.SetCell(c.a, c.b, c.c, c.al, c.be, c.ga);
        for (const auto& p : points) {
            const float tilt = ComputeTiltAngleFromHK(float(p[0]), float(p[1]), 0.0250780f, cell);
            const float az = ComputeAzimuthFromHK(float(p[0]), float(p[1]), cell);
            double h, k;
            ComputeHKFromTiltAndAzimuth(tilt, az, 0.0250780, cell, &h, &k);
            EXPECT_NEAR(h, p[0], 2e-4) << c.ga << " (" << p[0] << "," << p[1] << ")";
            EXPECT_NEAR(k, p[1], 2e-4) << c.ga << " (" << p[0] << "," << p[1] << ")";
        }
        // With alpha = beta = 90 the azimuth is measured from a: (1,0) lies at 0 degrees
        // exactly when a* is perpendicular to b, i.e. always along x = h/a.
        if (c.al == 90 && c.be == 90) {
            const float az = ComputeAzimuthFromHK(1, 0, cell);
            // For the hexagonal cell x = 1/3.2 = 0.3125 and y = 0.3608 * 0.5 = 0.1804, which is 30
            // degrees. The factor 90/asin(1) turns radians into degrees.
            const double expect = std::atan2(cell.aStar * cell.cosGammaStar, 1.0 / c.a) * 90.0 / std::asin(1.0);
            EXPECT_NEAR(az, expect, 1e-3);
        }
    }
}

}  // namespace

#include "crystal/model/TStructureFileRecord.h"

namespace {

TEST(Microscope, FromStructureFileRecord)
{
    TStructureFileRecord r;
    r.SetMicroscopeName("ARM");
    r.voltage = 200;
    r.cs = 1.2f;
    r.cs5 = 2.0f;
    r.divergence = 0.5f;
    r.focusSpread = 40;
    r.apertureCenterH = 1.5f;
    r.opticAxisK = -2.0f;
    r.focusStart = -300;
    r.phaseShift = 0.5f;
    r.phasePlateInner = 0.1f;
    r.phasePlateOuter = 0.2f;
    r.numberOfArms = 3;
    r.armWidth = 0.01f;
    r.armAngle[0] = 10;
    r.armAngle[1] = 20;
    r.armAngle[2] = 30;
    r.armsOn = 0;
    TMicroscope m(r);
    EXPECT_EQ(m.name, "ARM");
    EXPECT_NEAR(m.wavelength, 0.0250780, 1e-7);
    // Units change on the way in: cs and cs5 go from millimetres to angstroms, a factor of 1e7,
    // and divergence from milliradians to radians.
    EXPECT_FLOAT_EQ(m.cs3, 1.2e7f);
    EXPECT_FLOAT_EQ(m.cs5, 2.0e7f);
    EXPECT_FLOAT_EQ(m.divergence, 5e-4f);
    EXPECT_EQ(m.apertureCenterHK[0], 1.5);
    EXPECT_EQ(m.opticAxisHK[1], -2.0);
    EXPECT_EQ(m.focus, -300.0f);
    ASSERT_NE(m.phasePlate, nullptr);
    // The record's own angle of 20 replaces the 120 that three arms get from the constructor. With
    // armsOn = 0 the plate is still built, but inactive.
    EXPECT_EQ(m.phasePlate->arms[1].angle, 20.0f);
    EXPECT_FALSE(m.phasePlate->active);

    r.phasePlateInner = 0;  // no plate whatever the shift
    EXPECT_EQ(TMicroscope(r).phasePlate, nullptr);
    // The inner radius is made non-zero again so that this case tests the equal radii and zero
    // shift, not the zero radius of the case before.
    r.phasePlateInner = r.phasePlateOuter = 0.2f;
    r.phaseShift = 0;  // no shift and equal radii: no plate
    EXPECT_EQ(TMicroscope(r).phasePlate, nullptr);
}

}  // namespace
