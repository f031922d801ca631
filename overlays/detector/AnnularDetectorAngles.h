#pragma once
// What a scanning (STEM) calculation reads of an annular detector: its inner
// and outer collection angles. Radii come in pixels of a diffraction pattern
// whose x scale is reciprocal (1/A, unit 4, or 1/nm, unit 5); the full
// scattering angle of a spatial frequency q is 2 asin(lambda q / 2).
#include <QString>

struct TDetectorCalibration {
    double reciprocalPerPixel = 0.0; // 1/A per pattern pixel; 0: not calibrated
    double wavelength = 0.0;         // A; 0: angles unknown
};

struct TAnnularDetectorAngles {
    double innerReciprocal = 0.0; // 1/A
    double outerReciprocal = 0.0; // 1/A
    double innerMrad = 0.0;
    double outerMrad = 0.0;
};

// The calibration of a pattern's x scale and unit code; false with a message
// for a pattern that is not in reciprocal units or has no scale.
bool DetectorCalibrationFromScale(float xScale, int unit, double wavelength, TDetectorCalibration* out,
                                  QString& error);
// Radii (pattern pixels) to angles; false with a message when not calibrated
// or a frequency lies beyond 2/lambda (no real angle).
bool DetectorAnglesFromRadii(double innerPixels, double outerPixels, const TDetectorCalibration& c,
                             TAnnularDetectorAngles* out, QString& error);
// mrad of the full scattering angle of spatial frequency q (1/A).
double ScatteringAngleMrad(double q, double wavelength);
