/*
 * Converts between a beam direction, given as tilt and azimuth, and a position (h, k). One set of
 * functions treats h and k as perpendicular with a common scale; the other works through the
 * reciprocal metric of a cell. Both take their azimuth from the same helper.
 */
#include "microscope/BeamTilt.h"

#include "microscope/TMicroscope.h"

#include <cmath>

namespace {
// asin(1) is pi/2, so this is 180/pi, about 57.2958.
const double kDegreesPerRadian = 90.0 / std::asin(1.0);

// atan alone covers -90 to 90, so a negative x adds 180: (-1, -1) gives 45 + 180 = 225, while (1,
// -1) stays at -45. The origin answers 0.
double AzimuthDegrees(double x, double y)
{
    if (x != 0.0) {
        double a = std::atan(y / x) * kDegreesPerRadian;
        if (x < 0)
            a += 180.0;
        return a;
    }
    if (y > 0)
        return 90.0;
    if (y < 0)
        return -90.0;
    return 0.0;
}
}  // namespace

float BeamTiltAzimuth(float h, float k, float scale)
{
    return static_cast<float>(AzimuthDegrees(h * scale, k * scale));
}

float BeamTiltAngle(float h, float k, float wavelength, float scale)
{
    // The product must not exceed 1, or asin gives NaN.
    return std::asin(std::sqrt(h * h + k * k) * scale * wavelength);
}

float BeamTiltToHK(float tiltMrad, float azimuthDeg, float wavelength, float scale, float* h, float* k)
{
    const double s = std::sin(0.001 * tiltMrad);
    const double phi = azimuthDeg / kDegreesPerRadian;
    *h = static_cast<float>(std::cos(phi) * s / wavelength / scale);
    *k = static_cast<float>(std::sin(phi) * s / wavelength / scale);
    return *k;
}

float ComputeTiltAngleFromHK(float h, float k, float wavelength, const TCellGeometry& cell)
{
    const double as = cell.aStar, bs = cell.bStar;
    // Squared length of h a* + k b*; the last term vanishes when a* and b* are perpendicular.
    const double g2 = as * as * h * h + bs * bs * k * k + 2.0 * h * k * as * bs * cell.cosGammaStar;
    return static_cast<float>(std::asin(wavelength * std::sqrt(g2)));
}

float ComputeAzimuthFromHK(float h, float k, const TCellGeometry& cell)
{
    // Component perpendicular to b*: h a* sin(gamma*), which is h/a when alpha = beta = 90.
    const double x = h * cell.aStar * cell.sinGammaStar;
    // Component along b*, to which a* adds its projection when the axes are oblique.
    const double y = h * cell.aStar * cell.cosGammaStar + k * cell.bStar;
    return static_cast<float>(AzimuthDegrees(x, y));
}

void ComputeHKFromTiltAndAzimuth(double tilt, double azimuthDeg, double wavelength, const TCellGeometry& cell,
                                 double* h, double* k)
{
    const double g = std::sin(tilt) / wavelength;
    const double phi = azimuthDeg / kDegreesPerRadian;
    // b* has no part in x, so h follows from x alone; its share of y must then be taken off before
    // k can be found.
    const double x = g * std::cos(phi), y = g * std::sin(phi);
    *h = x / (cell.aStar * cell.sinGammaStar);
    *k = (y - *h * cell.aStar * cell.cosGammaStar) / cell.bStar;
}

void RederiveCentreTilts(TMicroscope& m, const TCellGeometry& cell)
{
    // Written as a negation so that NaN is refused too; the old tilts then stay.
    if (!(m.wavelength > 0))
        return;
    const float oh = float(m.opticAxisHK[0]), ok = float(m.opticAxisHK[1]);
    // Tilts are stored in radians, azimuths in degrees.
    m.opticAxisTilt = ComputeTiltAngleFromHK(oh, ok, m.wavelength, cell);
    m.opticAxisAngle = ComputeAzimuthFromHK(oh, ok, cell);
    const float ah = float(m.apertureCenterHK[0]), ak = float(m.apertureCenterHK[1]);
    m.apertureCenterTilt = ComputeTiltAngleFromHK(ah, ak, m.wavelength, cell);
    m.apertureCenterAngle = ComputeAzimuthFromHK(ah, ak, cell);
}
