/*
 * Checks the live transfer function in TLiveCTF and the free functions that turn a thickness,
 * tilt, typed text, image kind or phase shift into control values. Expected numbers are either
 * fixed or worked out here from the physical formulas. Several tests carry one object from step to
 * step, so the order of their checks matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "microscope/LiveCTF.h"
#include "microscope/LiveControlModel.h"
#include "microscope/TMicroscope.h"

TEST(LiveCTF, DefaultMicroscopeProfile)
{
    TLiveCTF ctf;
    QString error;
    ASSERT_TRUE(ctf.Compute(TMicroscope(), error));
    const auto& p = ctf.Profile();
    ASSERT_EQ(p.size(), 64u);
    EXPECT_NEAR(p[0], 0.0f, 1e-7);
    EXPECT_NEAR(p[8], -0.715f, 2e-3);
    EXPECT_NEAR(p[32], 0.705f, 2e-3);
    EXPECT_NEAR(p[63], 0.0067f, 5e-4);
    // Samples are 1.2/64 = 0.01875 apart, so the last lies at 63 * 0.01875 = 1.18125 and p[32] at
    // q = 0.6, the point recomputed below.
    EXPECT_FLOAT_EQ(ctf.ProfileAxis()[63], 1.18125f);
    // Zero frequency sits at row 64, column 64 of a map 128 wide, so k = 63 ends on the last
    // column, 127.
    for (int k = 0; k < 64; ++k)
        EXPECT_FLOAT_EQ(ctf.SquareMap()[std::size_t(64 * 128 + 64 + k)], p[std::size_t(k)] * p[std::size_t(k)]);

    // Independent check of one point: un-normalised envelopes.
    const double pi = std::acos(-1.0), l = TMicroscope().wavelength, q = 0.6, f = -600, cs = 6e6;
    const double chi = pi * l * f * q * q + 0.5 * pi * cs * l * l * l * std::pow(q, 4);
    const double Es = std::exp(-pi * pi * 1.5e-4 * 1.5e-4 * q * q * std::pow(f + l * l * cs * q * q, 2));
    const double Et = std::exp(-0.5 * pi * pi * l * l * 400 * std::pow(q, 4));
    EXPECT_NEAR(p[32], Es * Et * std::sin(chi), 1e-4);
}

TEST(LiveCTF, PhaseShiftActsOnTheCentreOnlyAndUnusedFieldsChangeNothing)
{
    TLiveCTF a, b;
    QString error;
    TMicroscope m;
    ASSERT_TRUE(a.Compute(m, error));
    m.phaseShift = 0.5f;
    ASSERT_TRUE(b.Compute(m, error));
    // The shift counts in units of pi: at q = 0 only sin(0.5 pi) = 1 is left.
    EXPECT_FLOAT_EQ(b.Profile()[0], 1.0f);
    EXPECT_FLOAT_EQ(b.SquareMap()[64 * 128 + 64], 1.0f);
    for (std::size_t i = 0; i < a.SquareMap().size(); ++i)
        if (i != 64 * 128 + 64) {
            ASSERT_EQ(a.SquareMap()[i], b.SquareMap()[i]) << i;
        }

    TMicroscope n;
    n.cs5 = 1e7f;
    n.vibrationSigmaA = 3;
    n.objectiveApertureOuter = 0.2f;
    ASSERT_TRUE(b.Compute(n, error));
    EXPECT_EQ(a.SquareMap(), b.SquareMap());

    n.astigmatism3FoldMagnitude = 2000;
    ASSERT_TRUE(b.Compute(n, error));
    // Three-fold symmetry about the x axis: (gx, gy) and (gx, -gy) agree.
    EXPECT_NEAR(b.SquareMap()[50 * 128 + 80], b.SquareMap()[78 * 128 + 80], 1e-6);

    TMicroscope off;
    off.SetVoltage(0);
    EXPECT_FALSE(b.Compute(off, error));
}

TEST(LiveControl, ThicknessSnapsToWholeSlices)
{
    double applied = 0;
    // 37 / 2 = 18.5 slices rounds up to 19, giving 38; 36.9 / 2 = 18.45 rounds down to 18, giving
    // 36.
    ASSERT_TRUE(SnapThicknessToSlices(37, 2, &applied));
    EXPECT_DOUBLE_EQ(applied, 38);
    ASSERT_TRUE(SnapThicknessToSlices(36.9, 2, &applied));
    EXPECT_DOUBLE_EQ(applied, 36);
    EXPECT_FALSE(SnapThicknessToSlices(37, 0, &applied));
}

TEST(LiveControl, TiltPositionsAndFieldTexts)
{
    const float lambda = TMicroscope().wavelength;
    const double t = 0.005, a = 5.43, b = 7.0;
    double h0, k0;
    // The tilt is in radians, the azimuth in degrees. sin(0.005)/lambda is about 0.254 per
    // angstrom, hence h0 near 1.38 along a and k0 near 1.78 along b.
    LiveTiltToHK(t, 0, lambda, a, 0, 1 / a, 1 / b, &h0, &k0);
    EXPECT_NEAR(h0, std::sin(t) / lambda * a, 1e-4);
    EXPECT_NEAR(k0, 0, 1e-6);
    LiveTiltToHK(t, 90, lambda, a, 0, 1 / a, 1 / b, &h0, &k0);
    EXPECT_NEAR(h0, 0, 1e-5);
    EXPECT_NEAR(k0, std::sin(t) / lambda * b, 1e-4);

    // A whole number must fill the text apart from blanks, or the result is 0; the leading reader
    // accepts a numeric start, exponent included.
    EXPECT_DOUBLE_EQ(ReadWholeNumber(QStringLiteral(" 1 ")), 1);
    EXPECT_DOUBLE_EQ(ReadWholeNumber(QStringLiteral("1abc")), 0);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber(QStringLiteral("0.5abc")), 0.5);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber(QStringLiteral("-2.5e1x")), -25);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber(QStringLiteral("")), 0);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber(QStringLiteral("abc")), 0);
}

TEST(LiveControl, ModesPhaseShiftAndBeamGeometry)
{
    struct Case {
        bool bound;
        int kind;
        bool layered;
        int mode;
        bool lens, thickness;
    } cases[] = {{true, 6, false, 3, true, true}, {true, 5, false, 1, false, true}, {true, 3, true, 4, false, false},
                 {true, 0, false, 3, true, true}, {false, 6, false, 0, false, false}};
    // Without a bound image the kind is ignored: kind 6 gives mode 3 when bound, but mode 0 when
    // not.
    for (const Case& c : cases) {
        const TLiveMode m = LiveModeForImage(c.bound, c.kind, c.layered);
        EXPECT_EQ(m.mode, c.mode) << c.kind;
        EXPECT_EQ(m.lensEnabled, c.lens) << c.kind;
        EXPECT_EQ(m.ctfDisplaysActive, c.lens) << c.kind;
        EXPECT_EQ(m.thicknessEnabled, c.thickness) << c.kind;
        EXPECT_EQ(m.tiltEnabled, c.bound);
    }

    TMicroscope m;
    m.phaseShift = 0.3f;
    SynchronisePhaseShift(m);
    EXPECT_EQ(m.phaseShift, 0.3f);
    m.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.1f, 0.2f, 0, 0.0f);
    SynchronisePhaseShift(m);
    EXPECT_EQ(m.phaseShift, 0.5f);
    ApplyPhaseShiftChange(m, 0.7f);
    EXPECT_EQ(m.phasePlate->phaseShift, 0.7f);
    // An inactive plate keeps its own 0.7 while the change goes to the microscope alone;
    // synchronising then sets the microscope's shift to 0 instead of leaving 0.9.
    m.phasePlate->active = false;
    ApplyPhaseShiftChange(m, 0.9f);
    EXPECT_EQ(m.phaseShift, 0.9f);
    EXPECT_EQ(m.phasePlate->phaseShift, 0.7f);
    SynchronisePhaseShift(m);
    EXPECT_EQ(m.phaseShift, 0.0f);

    // 10 mrad at 300 kV on a surface 201 pixels wide.
    TBeamGeometry g;
    ASSERT_TRUE(LiveBeamGeometry(0, 0, 200, 127, 0.01, TMicroscope().wavelength, 1.25f, g));
    EXPECT_EQ(g.halfWidth, 100);
    // sin(0.01)/lambda = 0.508, times 100/1.25 pixels, gives 40.6, rounded to 41. The radius is
    // then sqrt(41 * 41 + 160 * 160), about 165.
    EXPECT_EQ(g.dx, 41);
    EXPECT_EQ(g.dy, 160);
    EXPECT_EQ(g.radius, 165);
    ASSERT_TRUE(LiveBeamGeometry(0, 0, 200, 127, 0, TMicroscope().wavelength, 1.25f, g));
    EXPECT_EQ(g.dx, 0);
    EXPECT_EQ(g.radius, 160);
    EXPECT_FALSE(LiveBeamGeometry(0, 0, 200, 127, 0.01, INFINITY, 1.25f, g));
}
