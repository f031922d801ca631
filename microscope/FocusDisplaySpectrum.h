#pragma once
// The picture the focus window shows beside the ring profile: the log power
// spectrum log2(|F|^2 + 1) of an image's transform resampled onto 512 x 512
// (rows: vertical frequency from -255 to +255 display steps, columns: horizontal
// frequency from 0), reaching min(0.75 1/A, Nyquist); then levelled against
// the ring profile, whose values are painted as a wedge into its upper part.
#include <vector>

struct TFocusDisplaySpectrum {
    static constexpr int kSize = 512;
    std::vector<float> values;  // kSize x kSize, row-major
    float upper = 0, lower = 0;  // 1/A: the reach and the inner limit of the band statistics
    float displayStep = 0;       // 1/A per display pixel
    float frequencyStep = 0;     // 1/A per Fourier pixel
    float bandMaximum = 0;       // Jmax: largest value between lower and upper
    double bandSum = 0;
    int bandCount = 0;
};

// transform: complex N (wide) x M, forward-FFT order; its zero frequency does
// not enter the picture. False (display untouched) for unusable sizes or step.
bool BuildFocusDisplaySpectrum(const float* transform, int N, int M, float frequencyStep,
                               TFocusDisplaySpectrum& display);

// Levels the picture to 0 .. Jmax against the ring profile (noise level K as
// the profile stage returned it) and paints the profile wedge. A picture with
// no contrast to level becomes 0.
void LevelFocusDisplaySpectrum(TFocusDisplaySpectrum& display, const std::vector<float>& profile, int count,
                               float noise);
