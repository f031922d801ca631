/*
 * Checks TNonLinearContributions, which holds pairs of reflections and computes for each how
 * strongly the imaging conditions let the two beams interfere. Two tests compare the values with
 * closed formulas: LinearTerm when one partner is the zero beam, and the cosine of a phase
 * difference when damping is off. Pairs are added first and their values read after Calculate has
 * succeeded. The last test covers pair bookkeeping, row text and plot ranges.
 */
#include <gtest/gtest.h>
#include <numbers>

#include <cmath>

#include "microscope/NonLinearContributions.h"
#include "microscope/TMicroscope.h"

namespace nonlineartest {


// A cubic crystal seen along [001]: the zone cell is the crystal's own.
TNonLinearSpecimen CubicAlong001(double a)
{
    TNonLinearSpecimen s;
    s.sourceCell.SetCell(a, a, a, 90, 90, 90);
    s.aStar = s.bStar = 1 / a;
    s.cosGammaStar = 0;
    return s;
}

// The linear transfer term E cos(chi) of one beam of length q along image
// direction phi, from the physical formulas.
double LinearTerm(const TMicroscope& m, double q, double phi)
{
    const double l = m.wavelength, z = m.focus, cs = m.cs3;
    // Both settings are taken as half widths at half maximum: exp(-x*x/(2*d*d)) falls to 1/2 at x
    // = d sqrt(2 ln 2), and exp(-x*x/(a*a)) at x = a sqrt(ln 2), so these divisions give the d and
    // a of the envelopes.
    const double d = m.focusSpread / std::sqrt(2 * std::log(2.0)), a = m.divergence / std::sqrt(std::log(2.0));
    const double chi = std::numbers::pi * l * z * q * q + 0.5 * std::numbers::pi * l * l * l * cs * std::pow(q, 4)
                       + 0.5 * std::numbers::pi * l * m.astigmatism2FoldMagnitude * q * q
                             * std::cos(2 * (phi - m.astigmatism2FoldAngle * std::numbers::pi / 180));
    const double Et = std::exp(-0.5 * std::numbers::pi * std::numbers::pi * l * l * d * d * std::pow(q, 4));
    const double Es = std::exp(-std::numbers::pi * std::numbers::pi * a * a * q * q * std::pow(z + cs * l * l * q * q, 2));
    return Et * Es * std::cos(chi);
}

}  // namespace nonlineartest

TEST(NonLinearContributions, LimitsOfThePairCoefficient)
{
    using namespace nonlineartest;
    TMicroscope m;
    m.focus = -700;
    TNonLinearContributions nl(m, CubicAlong001(4.0), 100);
    const int g[3] = {2, 1, 0}, zero[3] = {0, 0, 0};
    // This reference is read after a second pair has been added, so what AddPair returns must stay
    // valid as more pairs arrive.
    TGVectorPair& same = nl.AddPair(g, g);
    TGVectorPair& linear = nl.AddPair(g, zero);
    ASSERT_TRUE(nl.Calculate());
    // Equal beams have no phase difference, so the value is 1 despite the damping, and their
    // difference has length 0. Against the zero beam the length is that of (2,1,0), sqrt(5)/4 =
    // 0.559.
    EXPECT_NEAR(same.value, 1.0, 1e-6);
    EXPECT_NEAR(linear.value, LinearTerm(m, std::sqrt(5.0) / 4, std::atan2(1, 2)), 2e-5);
    EXPECT_FLOAT_EQ(same.lengthG, 0.0f);
    EXPECT_FLOAT_EQ(linear.lengthG, float(std::sqrt(5.0) / 4));

    // Swapped range ends give the same curve, starting at the lower end.
    nl.SetFocusRange(-2000, -2500);
    ASSERT_TRUE(nl.Calculate());
    // Copied, to be compared with the curve of the next Calculate. The step is 500/100 = 5, so the
    // second sample lies at -2495.
    const std::vector<float> curve = nl.FocusCurve();
    EXPECT_FLOAT_EQ(nl.FocusAxis()[0], -2500);
    EXPECT_FLOAT_EQ(nl.FocusAxis()[1], -2495);
    nl.SetFocusRange(-2500, -2000);
    ASSERT_TRUE(nl.Calculate());
    EXPECT_EQ(nl.FocusCurve(), curve);
    EXPECT_FLOAT_EQ(nl.FrequencyAxis()[99], 1.5f * 99 / 100);

    // Without damping T = cos(chi1 - chi2).
    nl.Microscope().focusSpread = 0;
    nl.Microscope().divergence = 0;
    // The second beam has a part along the viewing direction [001], and q2 = sqrt(2)/4 counts it.
    // With in-plane lengths alone both beams would be 0.25 long and the cosine would be 1.
    const int h[3] = {1, 0, 0}, k[3] = {0, 1, 1};
    TGVectorPair& pair = nl.AddPair(h, k);
    ASSERT_TRUE(nl.Calculate());
    const double l = m.wavelength, q1 = 0.25, q2 = std::sqrt(2.0) / 4;
    const double chi1 = std::numbers::pi * l * m.focus * q1 * q1 + 0.5 * std::numbers::pi * l * l * l * m.cs3 * std::pow(q1, 4);
    const double chi2 = std::numbers::pi * l * m.focus * q2 * q2 + 0.5 * std::numbers::pi * l * l * l * m.cs3 * std::pow(q2, 4);
    EXPECT_NEAR(pair.value, std::cos(chi1 - chi2), 1e-5);

    // Nothing selected freezes the results.
    nl.SelectPair(-1);
    nl.Microscope().focus = 0;
    EXPECT_FALSE(nl.Calculate());
    EXPECT_NEAR(pair.value, std::cos(chi1 - chi2), 1e-5);
}

TEST(NonLinearContributions, AstigmatismAzimuthsAreImagePlaneDirections)
{
    using namespace nonlineartest;
    TMicroscope m;
    m.focusSpread = 0;
    m.divergence = 0;
    m.astigmatism2FoldMagnitude = 300;
    const int zero[3] = {0, 0, 0};

    // Hexagonal cell on [001]: b* lies along y, a* at 30 degrees.
    TNonLinearSpecimen hex;
    hex.sourceCell.SetCell(3.2, 3.2, 5.1, 90, 90, 120);
    hex.aStar = hex.sourceCell.aStar;
    hex.bStar = hex.sourceCell.bStar;
    hex.cosGammaStar = hex.sourceCell.cosGammaStar;
    // Both reflections have the same length, so just the azimuth separates them: cos 2(30 - 30) =
    // 1 along a*, cos 2(90 - 30) = -0.5 along b*.
    m.astigmatism2FoldAngle = 30;
    TNonLinearContributions h(m, hex);
    const int a100[3] = {1, 0, 0}, a010[3] = {0, 1, 0};
    TGVectorPair& along = h.AddPair(a100, zero);
    TGVectorPair& across = h.AddPair(a010, zero);
    ASSERT_TRUE(h.Calculate());
    const double s = hex.aStar;
    EXPECT_NEAR(along.value, LinearTerm(m, s, 30 * std::numbers::pi / 180), 2e-5);
    EXPECT_NEAR(across.value, LinearTerm(m, s, std::numbers::pi / 2), 2e-5);

    // Cubic crystal along [110]: zone cell a' = [001], b' = [1/2 -1/2 0]; (1-10)
    // points along y of the image, (002) along x.
    TNonLinearSpecimen zone = CubicAlong001(4.0);
    // Columns 0 and 1 hold (0,0,1) and (1,-1,0); in the cubic cell their lengths are 1/4 and
    // sqrt(2)/4 = 0.354, the aStar and bStar set below.
    const double M[4][4] = {{0, 1, 0.5, 0}, {0, -1, 0.5, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            zone.orientation[i][j] = M[i][j];
    zone.aStar = 0.25;
    zone.bStar = 1 / (4 * std::sqrt(0.5));
    zone.cosGammaStar = 0;
    // LinearTerm reads the angle from m, so this change has to come after the hexagonal checks and
    // before z is built.
    m.astigmatism2FoldAngle = 0;
    TNonLinearContributions z(m, zone);
    const int g1m10[3] = {1, -1, 0}, g002[3] = {0, 0, 2};
    TGVectorPair& y = z.AddPair(g1m10, zero);
    TGVectorPair& x = z.AddPair(g002, zero);
    ASSERT_TRUE(z.Calculate());
    EXPECT_NEAR(y.value, LinearTerm(m, std::sqrt(2.0) / 4, std::numbers::pi / 2), 2e-5);
    EXPECT_NEAR(x.value, LinearTerm(m, 0.5, 0), 2e-5);
}

TEST(NonLinearContributions, ColoursRemovalRowTextAndPlotRanges)
{
    using namespace nonlineartest;
    TNonLinearContributions nl(TMicroscope(), CubicAlong001(4.0));
    const int g[3] = {1, -1, -1}, z[3] = {0, 0, 0};
    // Eleven pairs reach one past index 9, where the colour becomes black. A newly added pair
    // becomes the selected one, hence 10 below.
    for (int i = 0; i < 11; ++i)
        nl.AddPair(g, z);
    EXPECT_FLOAT_EQ(nl.Pair(0).colour.red, 1.0f);
    EXPECT_FLOAT_EQ(nl.Pair(9).colour.blue, 1.0f);
    EXPECT_FLOAT_EQ(nl.Pair(9).colour.red, 0.5f);
    EXPECT_FLOAT_EQ(nl.Pair(10).colour.red + nl.Pair(10).colour.green + nl.Pair(10).colour.blue, 0.0f);
    EXPECT_EQ(nl.SelectedPair(), 10);
    // Removing pair 3 moves the selected pair down from index 10 to 9; removing the selected pair
    // itself leaves no selection, -1.
    EXPECT_TRUE(nl.RemovePair(3));
    EXPECT_EQ(nl.SelectedPair(), 9);
    EXPECT_TRUE(nl.RemovePair(9));
    EXPECT_EQ(nl.SelectedPair(), -1);
    EXPECT_FALSE(nl.RemovePair(20));
    EXPECT_EQ(nl.PairCount(), 9);

    const QString row = nl.PairRowText(nl.Pair(0));
    EXPECT_TRUE(row.startsWith(QStringLiteral("[1,-1,-1]  [1,-1,-1] / [0,0,0]  "))) << row.toStdString();
    // 0.43 is sqrt(3)/4, the length of (1,-1,-1); the final 0.00 is the value before any
    // Calculate.
    EXPECT_TRUE(row.endsWith(QStringLiteral("0.43,0.00  0.00"))) << row.toStdString();

    // The range is a power of ten above the largest magnitude, so 1.0 itself already needs 10.
    // All-zero data gets 1, which keeps the scale from collapsing.
    EXPECT_FLOAT_EQ(NonLinearCurveRange({0.5f, -0.2f}), 1.0f);
    EXPECT_FLOAT_EQ(NonLinearCurveRange({1.0f}), 10.0f);
    EXPECT_LE(NonLinearCurveRange({0.07f}), 0.1f);
    EXPECT_FLOAT_EQ(NonLinearCurveRange({0.0f, 0.0f}), 1.0f);
    // Bars get 20% of headroom instead: 0.5 * 1.2 = 0.6.
    EXPECT_FLOAT_EQ(NonLinearBarRange({0.5, -0.2}), 0.6f);
    EXPECT_FLOAT_EQ(NonLinearBarRange({0.0}), 1.0f);
    float lo, hi;
    NonLinearAxisRange({-2500, -2400, -2000}, &lo, &hi);
    EXPECT_EQ(lo, -2500.0f);
    EXPECT_EQ(hi, -2000.0f);
    NonLinearAxisRange({-2000, -2000}, &lo, &hi);  // equal range ends
    EXPECT_LT(lo, hi);
}
