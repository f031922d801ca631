#include <gtest/gtest.h>

#include <cmath>

#include "core/ElectronWavelength.h"

// Against λ = h / sqrt(2 m e V (1 + e V / (2 m c²))) from the SI constants.
TEST(ElectronWavelength, MatchesThePhysicalConstantsAndRefusesNoVoltage)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    for (double kv : {60.0, 120.0, 200.0, 300.0, 1250.0}) {
        const double V = kv * 1000.0;
        const double lambda = h / std::sqrt(2.0 * m * e * V * (1.0 + e * V / (2.0 * m * c * c))) * 1e10;
        EXPECT_NEAR(ElectronWavelength(kv), lambda, 1e-4 * lambda) << kv << " kV";
        EXPECT_NEAR(ElectronWavelength(kv, kAnalysisWavelengthCoefficient), lambda, 1e-4 * lambda) << kv << " kV";
        EXPECT_NEAR(ElectronWavelengthSingle(float(kv)), lambda, 1e-4 * lambda) << kv << " kV";
    }
    for (double kv : {0.0, -200.0, std::nan(""), double(INFINITY)}) {
        EXPECT_TRUE(std::isnan(ElectronWavelength(kv))) << kv;
        EXPECT_TRUE(std::isnan(ElectronWavelength(kv, kAnalysisWavelengthCoefficient))) << kv;
        EXPECT_TRUE(std::isnan(ElectronWavelengthSingle(float(kv)))) << kv;
    }
}

// The two coefficients, each against 12.263652 / sqrt(1000 V (1 + c V)) written
// out here, and the single-precision form against the same steps in float.
TEST(ElectronWavelength, EachCoefficientGivesItsOwnWavelength)
{
    auto inDouble = [](double kv, double c) { return 12.263652 / std::sqrt(1000.0 * kv * (1.0 + c * kv)); };
    auto inFloat = [](float kv) {
        const float E = (kv * 0.0009785024f * kv + kv) * 1000.0f;
        return 12.263652f / std::sqrt(E);
    };
    EXPECT_EQ(kMicroscopeWavelengthCoefficient, 0.0009785024);
    EXPECT_EQ(kAnalysisWavelengthCoefficient, 0.0009785025);
    for (double kv : {100.0, 150.0, 200.0, 280.0, 300.0, 400.0, 1000.0}) {
        const double micro = inDouble(kv, 0.0009785024), analysis = inDouble(kv, 0.0009785025);
        EXPECT_NEAR(ElectronWavelength(kv), micro, 1e-15) << kv << " kV";
        EXPECT_NEAR(ElectronWavelength(kv, kAnalysisWavelengthCoefficient), analysis, 1e-15) << kv << " kV";
        // The coefficients differ by 1e-10: the wavelengths by about 0.5e-10 V / (1 + c V) of λ.
        const double shift = 0.5e-10 * kv / (1.0 + 0.0009785024 * kv);
        EXPECT_NEAR((micro - analysis) / micro, shift, 1e-3 * shift) << kv << " kV";
        EXPECT_EQ(ElectronWavelengthSingle(float(kv)), inFloat(float(kv))) << kv << " kV";
    }
    // The values the reference tables quote.
    EXPECT_NEAR(ElectronWavelength(200.0, kAnalysisWavelengthCoefficient), 0.025078041, 5e-10);
    EXPECT_EQ(float(ElectronWavelength(300.0, kAnalysisWavelengthCoefficient)), 0.019686453f);
    EXPECT_NEAR(ElectronWavelengthSingle(200.0f), 0.0250780, 5e-8);
    EXPECT_NEAR(ElectronWavelengthSingle(400.0f), 0.0164386, 5e-8);
    // At 150 kV the two differ even as floats.
    EXPECT_NE(float(ElectronWavelength(150.0)), float(ElectronWavelength(150.0, kAnalysisWavelengthCoefficient)));
}
