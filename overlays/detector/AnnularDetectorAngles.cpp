/*
 * Turns ring radii in pattern pixels into spatial frequencies and scattering angles. A pattern's
 * scale is first brought to 1/A per pixel; the radii are then multiplied by it, checked against
 * the largest possible frequency and passed through the arcsine. The caller's struct is written
 * only on success.
 */
#include "overlays/detector/AnnularDetectorAngles.h"

#include <cmath>

bool DetectorCalibrationFromScale(float xScale, int unit, double wavelength, TDetectorCalibration* out,
                                  QString& error)
{
    if (!out)
        return false;
    double perPixel = 0.0;
    if (unit == 4)
        perPixel = xScale;
    else if (unit == 5)
        perPixel = xScale / 10.0; // 1/nm to 1/A
    // The negated test also refuses NaN, and a unit other than 4 or 5 leaves 0 and ends here too.
    if (!(perPixel > 0.0) || !std::isfinite(perPixel)) {
        error = QStringLiteral("The pattern has no reciprocal calibration (1/A or 1/nm per pixel).");
        return false;
    }
    out->reciprocalPerPixel = perPixel;
    // An unusable wavelength becomes 0 and the call still succeeds, so frequencies stay available
    // without angles.
    out->wavelength = wavelength > 0.0 && std::isfinite(wavelength) ? wavelength : 0.0;
    return true;
}

double ScatteringAngleMrad(double q, double wavelength)
{
    // Needs wavelength * q of at most 2, else asin gives NaN. For 0.025 A and 1 1/A: 2000 *
    // asin(0.0125) = 25.0 mrad.
    return 2000.0 * std::asin(0.5 * wavelength * q);
}

bool DetectorAnglesFromRadii(double innerPixels, double outerPixels, const TDetectorCalibration& c,
                             TAnnularDetectorAngles* out, QString& error)
{
    if (!out)
        return false;
    if (!(c.reciprocalPerPixel > 0.0)) {
        error = QStringLiteral("The detector lies on a pattern without reciprocal calibration.");
        return false;
    }
    if (!(c.wavelength > 0.0)) {
        error = QStringLiteral("The wavelength is not known, so the detector has no angles.");
        return false;
    }
    TAnnularDetectorAngles a;
    a.innerReciprocal = std::abs(innerPixels) * c.reciprocalPerPixel;
    a.outerReciprocal = std::abs(outerPixels) * c.reciprocalPerPixel;
    const double limit = 2.0 / c.wavelength;
    if (a.innerReciprocal > limit || a.outerReciprocal > limit) {
        error = QStringLiteral("The detector reaches beyond the largest scattering angle (2/wavelength).");
        return false;
    }
    a.innerMrad = ScatteringAngleMrad(a.innerReciprocal, c.wavelength);
    a.outerMrad = ScatteringAngleMrad(a.outerReciprocal, c.wavelength);
    *out = a;
    return true;
}
