#pragma once
// Noise filters on bare interleaved complex buffers against a ring-wise
// median model of the Fourier modulus, and the strided helpers they use.
//
// Frequency indices: column j gives u = j or j - width (j > width/2); row i
// gives v = i or i - height (i > height/2). Ring = round(sqrt(u^2 + v^2));
// only rings 0 .. width/2 - 1 exist. The ring statistics read the rows of
// non-negative v below width/2.
#include <fftw3.h>

// Whole background subtraction of one buffer (transform, subtract s x the
// ring median, transform back, all floats scaled by 1/(width x height)).
bool BackgroundSubtractSpectrum(float* data, int width, int height, float strength);
// With the caller's plans; only the real parts are scaled at the end.
bool BackgroundSubtractSpectrumWithPlans(float* data, int width, int height, float strength, fftwf_plan forward,
                                         fftwf_plan backward);
bool ThresholdSpectrum(float* data, int width, int height, float threshold);
bool WienerFilterSpectrum(float* data, int width, int height, float strength);
bool WienerFilterSpectrumWithPlans(float* data, int width, int height, float strength, fftwf_plan forward,
                                   fftwf_plan backward);

// polar: (modulus, phase) pairs of a width x height transform; profile has
// width/2 entries.
bool RadialMedianModulusProfile(const float* polar, int width, int height, float* profile, bool positiveOnly);
bool SubtractRadialProfile(float* polar, float* profile, int width, int height, float strength);
// modulus x max(0, (P - s N[ring]) / (P + 1)).
bool ApplyWienerWeights(float* polar, float* noise, const float* power, int width, int height, float strength);

// Steps count elements of their kind (complex pairs for the polar forms).
void ToPolarStrided(const float* source, int sourceStep, float* destination, int destinationStep, int n);
void FromPolarStrided(const float* source, int sourceStep, float* destination, int destinationStep, int n);
void CopyStrided(const float* source, int sourceStep, float* destination, int destinationStep, int n);
void ScaleStrided(const float* source, int sourceStep, float factor, float* destination, int destinationStep, int n);
void MultiplyStrided(const float* factors, int factorStep, float* values, int valueStep, int n);
