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
    }
    for (double kv : {0.0, -200.0, std::nan(""), double(INFINITY)})
        EXPECT_TRUE(std::isnan(ElectronWavelength(kv))) << kv;
}
