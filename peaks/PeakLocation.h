#pragma once
// Locating one peak at a time: the brightest pixel of a rectangle, the
// extreme near a point, a centre of mass; pixel reads at displayed
// coordinates whatever the storage order; the image of fitted Gaussian
// peaks; and the process-wide settings of the diffraction-spot measurement.
// Failures give the value 0 with the position set back to the centre.
#include <cstdint>

#include "core/ValueTypes.h"

class TArray;
class TImage;

// How FindPeakInRectangle reports a peak: 1 the pixel, 4 interpolated
// (position + sub-pixel offsets, value 8 p J(dx) J(dy)).
extern int PeakPositionMode;

struct TSpotMeasurementSettings {
    float saturationLevel = 65534.1f;
    float maxShiftSquared = 24.99f;
    float minPeakValue = 4.0f;
    float motifSizeFraction = 0.75f;
    float maskRadiusFraction = 0.75f;
    float biweightConstant = 4.685f;
    std::uint8_t robustFit = 1;
    std::int32_t measurementMethod = 1;
    std::int32_t measurementCriteria = 1;
    std::uint8_t useAllPeaks = 0;
};

void SetSpotMeasurementSettings(const TSpotMeasurementSettings& settings);
const TSpotMeasurementSettings& SpotMeasurementSettings();
// 1 / c^2 of the biweight constant (single precision).
float SpotBiweightInverseSquare();
void SetSpotUseAllPeaks(std::uint8_t on);
std::uint8_t GetSpotUseAllPeaks();
// The background-plane fit options of the spot settings, with the given
// last re-weighting pass.
struct TPlaneFitOptions;
TPlaneFitOptions SpotPlaneFitOptions(int iterationLimit);

// The value at a displayed pixel: real arrays in real-space order directly,
// arrays in FFT order and complex arrays at the centred stored position
// (modulus when complex).
double GetPixelModulus(const TArray& array, int x, int y);
// The image's pixel itself when its real-space flag is set.
float GetPixelModulus(const TImage& image, int x, int y);
// The mean over the rectangle taken as fractions of the image's size: its
// last row and column fall outside (0 for an empty region).
double GetMeanInRect(TImage& image, const TIntRect& rect);

// The brightest pixel of rect (all sides inclusive). position receives the
// peak or, when refused, the rectangle's centre. With rejectBelowMean a
// rectangle darker than the image mean is refused. The image mean is kept
// as the image's last mean. mode < 0 reads PeakPositionMode.
float FindPeakInRectangle(TImage& image, const TIntRect& rect, double position[2], bool rejectBelowMean,
                          int mode = -1);
// The brightest (or, below the square's mean, darkest) pixel in the square
// of half size a around point; mode 1 the pixel, 3 a centre of mass. 0 when
// the square leaves the image or the peak lies too far off.
float FindPeakNearPoint(TImage& image, double point[2], std::int16_t halfSize, int mode);
// Centre of mass of the window of half size a around (x, y), clipped to the
// array, and the value there (bilinear inside, else the pixel's).
void FindCentreOfMass(const TArray& array, int x, int y, int halfSize, float* cx, float* cy, float* value);

// A new image of this size with the fitted Gaussians of the table (columns
// 2 x, 3 y, 4 amplitude, 5 sigma, 6 baseline, 7 chi-square) whose
// chi-square is below the limit (every row of a one-row table) drawn on
// their mean baseline. Rows with a width of 0 are left out; no used row
// gives zeros. Null when the image or table is empty.
TImage* CreateFittedPeaksImage(const TImage& image, const TImage& table, float maxChiSquare);
