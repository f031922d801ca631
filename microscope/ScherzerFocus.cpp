/*
 * Derives the focus first, the first zero from it and the resolution as its inverse, writing
 * result only once both inputs have passed.
 */
#include "microscope/ScherzerFocus.h"

#include <cmath>

bool ComputeScherzerFocus(double csAngstrom, double wavelength, TScherzerFocus& result, QString& error)
{
    if (!(wavelength > 0) || !std::isfinite(wavelength)) {
        error = QStringLiteral("The wavelength is not a positive number (check the voltage).");
        return false;
    }
    if (csAngstrom == 0 || !std::isfinite(csAngstrom)) {
        error = QStringLiteral("Scherzer focus is undefined without spherical aberration (Cs = 0).");
        return false;
    }
    const double sign = csAngstrom > 0 ? 1.0 : -1.0;
    // Cs = 1.2e7 and lambda = 0.0197 give a focus near -583, a first zero near 0.50 and a
    // resolution near 2.0.
    result.focus = -sign * 1.2 * std::sqrt(std::fabs(csAngstrom) * wavelength);
    result.firstZero = std::sqrt(-2.0 * result.focus / (csAngstrom * wavelength * wavelength));
    result.pointResolution = 1.0 / result.firstZero;
    return true;
}
