// The tabulated complex electron scattering factor: codes, the published
// hydrogen and helium values, the last interpolation window, and the
// absorptive part against the published hydrogen ratios.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/stemcbed/ComplexScatteringFactor.h"

namespace {

struct TCodeCase {
    const char* symbol;
    double B, s, V;
    int code;
};

} // namespace

TEST(CbedComplexScatteringFactor, CodesAndTheirPrecedenceLeaveBothOutputsZero)
{
    const TCodeCase cases[] = {
        {"H", 2.5, 0.1, 100, 2},   {"H", -0.1, 0.1, 100, 2}, {"Xx", 0.5, 0.1, 100, 1},
        {"Xx", 0.5, -0.1, 100, 3}, {"Xx", 3.0, 0.1, 100, 2}, {"H", 0.5, 0.1, 10001, 4},
        {"Xx", 3.0, -1, -5, 4},    {"H", 0.5, 6.5, 100, 0},  {"Cu", 1.0, 2.5, 100, 0} /* M = 6.25 > 6 */,
    };
    for (const TCodeCase& c : cases) {
        double fe = 99, fa = 99;
        EXPECT_EQ(CalculateComplexScatteringFactor(c.symbol, c.B, c.s, c.V, &fe, &fa), c.code) << c.symbol << " " << c.s;
        EXPECT_EQ(fe, 0.0) << c.symbol << " " << c.s;
        EXPECT_EQ(fa, 0.0) << c.symbol << " " << c.s;
    }
}

TEST(CbedComplexScatteringFactor, PublishedElasticValuesAtTheNodes)
{
    double fe = 0, fa = 0;
    ASSERT_EQ(CalculateComplexScatteringFactor("H", 0, 0, 100, &fe, &fa), 0);
    EXPECT_NEAR(fe, 0.529, 1e-12);
    EXPECT_EQ(fa, 0.0);
    // B below the absorptive grid: no absorptive part, elastic damped by e^(-B s^2)
    ASSERT_EQ(CalculateComplexScatteringFactor("H", 0.04, 0.5, 100, &fe, &fa), 0);
    EXPECT_NEAR(fe, 0.089 * std::exp(-0.04 * 0.25), 1e-12);
    EXPECT_EQ(fa, 0.0);
    const double heS[3] = {0, 0.05, 0.10}, heF[3] = {0.418, 0.410, 0.390};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(CalculateComplexScatteringFactor("He", 0, heS[i], 200, &fe, &fa), 0);
        EXPECT_NEAR(fe, heF[i], 2e-3) << heS[i];
    }
}

TEST(CbedComplexScatteringFactor, LastWindowInterpolatesTheHydrogenTail)
{
    // Nodes 3.5, 4.0, 5.0, 6.0 hold 2, 1, 1, 1 (1e-3 A): the cubic through them at 5.5
    const double x = 5.5, n[4] = {3.5, 4.0, 5.0, 6.0}, y[4] = {2, 1, 1, 1};
    double expected = 0;
    for (int i = 0; i < 4; ++i) {
        double t = y[i];
        for (int k = 0; k < 4; ++k)
            if (k != i)
                t *= (x - n[k]) / (n[i] - n[k]);
        expected += t;
    }
    double fe = 0, fa = 0;
    ASSERT_EQ(CalculateComplexScatteringFactor("H", 0, 5.5, 100, &fe, &fa), 0);
    EXPECT_NEAR(fe, expected / 1000, 1e-12);
}

TEST(CbedComplexScatteringFactor, AbsorptiveRatioKeepsThePublishedHydrogenRows)
{
    // Published hydrogen: r = (10/o T - t 1e-6) e^M with o = 3459366, t = 672, rows
    // M = 0 and M = 2.0 over the B-nodes. At a node the interpolation returns the node.
    const double o = 3459366, t = 672;
    const double B[6] = {0.05, 0.15, 0.3, 0.7, 1.3, 2.0};
    const double rowM0[6] = {264, 307, 358, 457, 563, 657}, rowM2[6] = {156, 0, 121, 226, 236, 256};
    for (int j = 0; j < 6; ++j) {
        const double published = 10.0 / o * rowM0[j] - t * 1e-6;
        double fe = 0, fa = 0;
        ASSERT_EQ(CalculateComplexScatteringFactor("H", B[j], 0, 0, &fe, &fa), 0);
        EXPECT_NEAR(fa / fe, published, 1e-12) << "M = 0, B = " << B[j]; // beta = 1 at V = 0
    }
    for (int j = 1; j < 6; ++j) { // B = 0.05 reaches M = 2 only beyond s = 6
        const double published = (10.0 / o * rowM2[j] - t * 1e-6) * std::exp(2.0);
        double fe = 0, fa = 0;
        ASSERT_EQ(CalculateComplexScatteringFactor("H", B[j], std::sqrt(2.0 / B[j]), 0, &fe, &fa), 0);
        ASSERT_GT(fe, 0.0);
        EXPECT_NEAR(fa / fe, published, 1e-9) << "M = 2, B = " << B[j];
    }
    // The relativistic factor divides the absorptive part: 100 kV gives beta = 0.548
    double fe0 = 0, fa0 = 0, fe1 = 0, fa1 = 0;
    CalculateComplexScatteringFactor("Cu", 0.5, 0.3, 0, &fe0, &fa0);
    CalculateComplexScatteringFactor("Cu", 0.5, 0.3, 100, &fe1, &fa1);
    const double beta = std::sqrt(1 - 261127.0 / ((100 + 1022.0) * 100 + 261127));
    EXPECT_NEAR(fe0, fe1, 1e-15);
    EXPECT_NEAR(fa1, fa0 / beta, 1e-12);
}

TEST(CbedComplexScatteringFactor, AbsorptionGrowsWithTemperatureFactorAndIsSmooth)
{
    // Heavier vibration absorbs more at s = 0, and the two interpolation
    // schemes (3 x 3 stencils below M = 2, 4 x 4 above) meet within 12 %.
    double last = 0;
    for (double B : {0.1, 0.4, 0.9, 1.5, 1.9}) {
        double fe = 0, fa = 0;
        ASSERT_EQ(CalculateComplexScatteringFactor("Au", B, 0, 200, &fe, &fa), 0);
        EXPECT_GT(fa, last) << B;
        last = fa;
    }
    double feBelow = 0, faBelow = 0, feAbove = 0, faAbove = 0;
    const double B = 1.0, sBelow = std::sqrt(1.999 / B), sAbove = std::sqrt(2.001 / B);
    CalculateComplexScatteringFactor("Si", B, sBelow, 200, &feBelow, &faBelow);
    CalculateComplexScatteringFactor("Si", B, sAbove, 200, &feAbove, &faAbove);
    EXPECT_NEAR(faBelow / feBelow, faAbove / feAbove, 0.12 * std::fabs(faBelow / feBelow));
}
