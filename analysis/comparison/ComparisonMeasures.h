#pragma once
// The figures of merit by which the workbench says how well two images
// agree (experimental against simulated, or two recorded images). Images
// are borrowed and never changed. Sums run in double precision over the
// single-precision pixels; figures come back in single precision.
//
// A figure that cannot be formed (images of different sizes or kinds, a
// flat image where a correlation or a scale needs contrast, an empty region,
// a zero denominator) comes back as NaN: never a value that would read as a
// good match. The first image is the reference; its standard deviation (or
// the experimental image's stored one) sets the scale.
//
// Regions are fractions of the first image (ComparisonSettings.h); a region
// exactly {0, 0, 1, 1}, or none, is the whole image.
#include <memory>

#include "core/ValueTypes.h"

class TImage;

// Complex pairs are compared as two real pairs: real and imaginary parts
// (mode 0), or moduli and phases (mode 1).
enum ComplexSplitMode : int { kSplitRealImaginary = 0, kSplitModulusPhase = 1 };

// Sum d1 d2 / sqrt(sum d1^2 sum d2^2) of the pixels less their means over
// the region (truncated bounds). Complex pairs: the mean of the coefficients
// of the two split pairs.
float StatisticalCrossCorrelation(const TImage& first, const TImage& second, const TDoubleRect* region,
                                  int splitMode);

// The same coefficient over the Fourier coefficients of two mean-free
// images (forward transforms in reciprocal storage order, zero frequency
// first), over the unique half plane. exact: Re(F1 conj F2) / (|F1| |F2|)
// sums; otherwise amplitudes only, |F1| |F2|, and with estimateShift the
// shift of the second image's content against the first is estimated from
// the phases of strong reflections into shiftX and shiftY (an axis without a
// usable reflection keeps the value passed in, reduced modulo the size).
float FourierCrossCorrelation(const TImage& firstTransform, const TImage& secondTransform, int* shiftX, int* shiftY,
                              bool exact = true, bool estimateShift = false);

// Chi-square of the second image matched to the first (scale = s1 / s2,
// offset = m1 - m2 scale, from whole-image statistics; a flat second image
// is matched by its mean alone), over the region: sum of (residual / s)^2
// divided by max(1, n - degrees of freedom). s is the sigma pixel where it
// exceeds 0.001 in a region (0.01 over the whole image), else 1, or 0.1 x
// the first image's standard deviation without a sigma image. Complex pairs:
// the sum of ChiSquareOfDifference of the two split pairs.
float ChiSquareInRect(const TImage& first, const TImage& second, const TImage* sigma, const TDoubleRect* region,
                      int degreesOfFreedom, int splitMode);

// Unmatched: sum of ((a - b) / s)^2 / max(1, n - degrees of freedom), s the
// sigma pixel above 0.0001 (else 1) or 0.1 x the second image's standard
// deviation.
double ChiSquareOfDifference(const TImage& first, const TImage& second, const TImage* sigma, int degreesOfFreedom);

// Chi-square of the second image against the first over a pixel rectangle
// (null: whole image), without a sigma image: what the propagation and
// reconstruction windows compare their images with.
double CompareImagesInRect(const TImage& first, const TImage& second, const TIntRect* rect, int splitMode);

// With raw, the plain difference a - b; otherwise the second image is
// matched to the stored experimental statistics (ExperimentalImages.h):
// scale = stored sigma / sigma(b), offset = stored mean - mean(b) scale.
// Statistics of b cached on its array are used as they stand.
// RMSD = sqrt(sum r^2 / n); FMAD = sum |r| / sum |a|, over the region.
float RootMeanSquareDifference(const TImage& experimental, const TImage& second, const TDoubleRect& region, bool raw);
float FractionalMeanAbsoluteDifference(const TImage& experimental, const TImage& second, const TDoubleRect& region,
                                       bool raw);

// Fills output (the experimental image's size) with (a - scale b - offset) / s
// over the whole image, matched as RootMeanSquareDifference does and s as
// ChiSquareInRect takes it over the whole image (0.1 x the stored standard
// deviation without a sigma image); answers ChiSquareInRect of the pair.
float NormalizedResidualImage(const TImage& experimental, const TImage& simulated, const TImage* sigma,
                              const TDoubleRect& region, TImage& output, int degreesOfFreedom);

// The difference a - b of two images over the region (rounded bounds) into
// a new output image, zero where |d| is below the sigma pixel (complex:
// moduli); answers the chi-square of the two region copies.
float ThresholdedDifferenceImage(const TImage& first, const TImage& second, const TImage* sigma,
                                 const TDoubleRect* region, std::unique_ptr<TImage>& output);

// A real copy of the source over the rectangle (clamped; null: whole image)
// holding its real part, imaginary part, modulus or phase in (-pi, pi]; a
// real source is copied as it is.
std::unique_ptr<TImage> RealPartImage(const TImage& source, const TIntRect* rect);
std::unique_ptr<TImage> ImaginaryPartImage(const TImage& source, const TIntRect* rect);
std::unique_ptr<TImage> ModulusImage(const TImage& source, const TIntRect* rect);
std::unique_ptr<TImage> PhaseImage(const TImage& source, const TIntRect* rect);
