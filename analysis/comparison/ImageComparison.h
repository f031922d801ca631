#pragma once
// Measures of how far one image is from another, used by refinements and the
// script. Both return false with a message instead of dividing by zero.
#include <QString>

class TImage;
struct TDoubleRect;

// With l = sigma(other) / sigma(image) and m = mean(other) - l mean(image):
// (1/N) sum ((other - l image - m) / s)^2, s the error image's pixel where it
// is above 0.01 (else 1), or 0.1 sigma(other) without an error image. Complex
// images add the measure of their real and imaginary parts. Images of
// different sizes, a flat image (sigma 0) and, without an error image, a flat
// other image are refused.
bool ChiSquare(const TImage& image, const TImage& other, const TImage* error, double* result, QString* message);

// Both images scaled to unit sum over the region (fractions top, left,
// bottom, right, turned into pixels rounded half away from zero; null for
// all), then -sum p ln q over pixels where q > 0.
// Real images of one size with a positive sum are required.
bool CrossEntropy(const TImage& p, const TImage& q, const TDoubleRect* region, double* result, QString* message);

// Kullback-Leibler divergence sum p (ln p - ln q) of the two images scaled
// to unit sum over the region, the logarithm of a value not above 0 taken
// as 0. The same requirements as CrossEntropy.
bool RelativeEntropy(const TImage& p, const TImage& q, const TDoubleRect* region, double* result, QString* message);
