#include "core/ElectronWavelength.h"

#include <cmath>
#include <limits>

double ElectronWavelength(double kilovolts)
{
    if (!(kilovolts > 0.0) || !std::isfinite(kilovolts))
        return std::numeric_limits<double>::quiet_NaN();
    // h / sqrt(2 m e V (1 + e V / (2 m c^2))), with V in volts and λ in Å.
    return 12.263652 / std::sqrt(1000.0 * kilovolts * (1.0 + 0.0009785024 * kilovolts));
}
