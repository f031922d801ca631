#pragma once
// The steps the phase correlations share on their spectra: the frequency
// steps and cut-off radius that the two images' calibrations give, and the
// whitening of the cross-power spectrum.
class TArray;

struct TCorrelationFrequencies {
    float dx = 0.0f, dy = 0.0f; // frequency steps of the w x h transform
    float radius = 0.0f;        // coefficients with k^2 above radius^2 are dropped
};
// From whichever image is calibrated in a length (A or nm, the first
// preferred; its x scale serves both axes): steps 1 / (w s), 1 / (h s) and
// the cut-off in 1/A. Otherwise in pixels: 1 / w, 1 / h and half the
// cut-off; otherwise (reciprocal or energy units) steps of 0.
TCorrelationFrequencies CorrelationFrequencies(int w, int h, int firstUnit, float firstScale, int secondUnit,
                                               float secondScale, float cutoff);

// X / (|X| + e) for every coefficient of a complex array. e is a millionth
// of the largest |X|, so that the result does not depend on the images'
// scale (a weak image's spectrum counts as much as a strong one's) while
// coefficients at the level of rounding stay small. An all-zero X stays 0.
void WhitenCrossPower(TArray& x);
