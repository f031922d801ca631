#pragma once
// The finite source of a scanned probe: each output image convolved with a
// Gaussian exp(-r^2/w^2), w = FWHM / (2 sqrt(ln 2)), on the image's own
// (possibly oblique) grid, periodic like the scan. Done as a product in
// Fourier space; the mean is kept. A one-row image (line scan) blurs along
// its length only.
#include "image/TArray.h"

// px, py: pixel sizes (A); gammaDegrees: angle between the image's x and y
// axes; fwhm <= 0 leaves the image as it is.
void ApplySTEMSourceSize(TArray& image, double px, double py, double gammaDegrees, double fwhm);
