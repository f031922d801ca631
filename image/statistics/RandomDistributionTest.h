#pragma once
// A check of the random-number generator: a million two-dimensional Gaussian
// displacements of width 30 pixels binned into a 512 x 512 histogram centred
// on pixel (256, 256), named "Distribution rms = %.4f" with the rms length of
// all the draws (those falling outside the square included). Reseeds the
// generators; interface thread only (the generators are not thread-safe).
class TImage;

constexpr int kRandomTestSide = 512;
constexpr int kRandomTestDraws = 1000000;

// The histogram image (caller owns it), or null when it cannot be allocated.
TImage* MakeRandomDistributionTest(int draws = kRandomTestDraws);
// The same, shown in its own window.
void ShowRandomDistributionTest();
