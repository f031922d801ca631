#include "core/ElectronWavelength.h"

#include <cmath>
#include <limits>

namespace {

// h / sqrt(2 m e V (1 + e V / (2 m c^2))), with V in volts and lambda in A.
template <typename Real>
Real Wavelength(Real kilovolts, double coefficient)
{
    if (!(kilovolts > Real(0)) || !std::isfinite(kilovolts))
        return std::numeric_limits<Real>::quiet_NaN();
    const Real V = kilovolts, c = Real(coefficient);
    return Real(12.263652) / std::sqrt((V * c * V + V) * Real(1000));
}

} // namespace

double ElectronWavelength(double kilovolts, double coefficient) { return Wavelength<double>(kilovolts, coefficient); }

float ElectronWavelengthSingle(float kilovolts, double coefficient) { return Wavelength<float>(kilovolts, coefficient); }
