#pragma once
// Refining the position of one peak of an image by a least-squares fit of a
// round Gaussian a5 exp(-r^2 / a3^2) + a4 to the pixels about it.
#include "peaks/TPeak.h"

class TImage;


// Fits a Gaussian (shape 0, the only one here) in a box of peakSize pixels
// about the peak's rounded position, gathering pixels in a spiral from the
// centre until at least minPixels were taken and the flanks were reached.
// On success the peak gets the fitted centre, amplitude (value), baseline
// (aux1) and chi-square per pixel (aux2) and true is returned; otherwise the
// peak is unchanged. Sizes of 3 or less and fewer than 10 pixels are refused
// with an alert, as is a peak darker than its surroundings; a box that does
// not fit inside the image fails silently; rejected fits are logged.
bool FitGaussianToPeak(TPeak* peak, const TImage* image, float maxChiSquare, short peakSize, short minPixels,
                       short maxIterations, int shape = 0);
