#pragma once
// Moving a complex electron wave through focus with the Fresnel propagator
// exp(-i pi lambda df q^2), applied to the wave's Fourier transform.
// Samplings are in Angstrom per pixel, voltages in kV, focus in Angstrom.
#include <QString>

class TImage;
class TImage3D;

struct TWaveOptics {
    float kilovolts = 300.0f;
    float samplingX = 0.2f;
    float samplingY = 0.2f;
};

// The given optics, with the sampling replaced by the wave's own when it is
// calibrated in Angstrom or nm.
TWaveOptics WaveOpticsFromCalibration(const TImage& wave, TWaveOptics given);

// False with a message for a voltage or sampling that is not a positive
// finite number.
bool CheckWaveOptics(const TWaveOptics& optics, QString* message);

// Propagates the complex image in place by the focus change.
bool ShiftWaveFocus(TImage& wave, float focusShift, const TWaveOptics& optics, QString* message);

// A new complex image: the wave with a focus change that varies over the
// field as the focus-shift image (same size as the wave) gives. Each pixel is
// interpolated between the wave propagated to the two nearest of a set of
// focus levels spanning the image's range (one level per Angstrom, at most 65).
TImage* ApplyFocusPlateToWave(const TImage& wave, const TImage& focusShift, const TWaveOptics& optics,
                              QString* message);

// Focal series: m = (end - start)/step rounded half away from zero, m + 1
// slices, slice i at focus f = start + i (end - start)/m, the wave's spectrum
// times exp(+i pi lambda f q^2) (a focus shift by -f); z sampling = step. Complex
// waves, or their intensities when intensities is set. A zero or non-finite
// step and equal ends are refused (the series would have no spacing).
TImage3D* PropagateExitWave(const TImage& wave, float start, float end, float step, const TWaveOptics& optics,
                            bool intensities, QString* message);
