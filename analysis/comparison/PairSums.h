#pragma once
// The sums every real-space figure of merit is made of, gathered in one pass
// over two equal-size real pixel buffers (and an optional weight taken from
// a standard-deviation buffer) inside a rectangle. Values are summed less a
// pilot value per buffer (read from a sparse sample first), so that the
// centred moments keep their precision for images with a large mean. Bands
// of rows run on all cores; the bands' sums are added in band order, so the
// result does not depend on which thread ran which band.
#include "core/ValueTypes.h"

struct TPairSums {
    double n = 0.0;
    double pilotA = 0.0, pilotB = 0.0;    // x = a - pilotA, y = b - pilotB
    double x = 0.0, y = 0.0;              // sums of x and y
    double xx = 0.0, yy = 0.0, xy = 0.0;  // sums of products
    // Weighted by w = 1 / s^2 of each pixel's standard deviation s (only
    // when a weight buffer was given).
    double w = 0.0, wx = 0.0, wy = 0.0, wxx = 0.0, wyy = 0.0, wxy = 0.0;

    double MeanA() const { return n > 0 ? pilotA + x / n : 0.0; }
    double MeanB() const { return n > 0 ? pilotB + y / n : 0.0; }
    // Centred sums of squares and products, never below 0 for the squares.
    double CentredAA() const;
    double CentredBB() const;
    double CentredAB() const;
    // Population standard deviations.
    double SigmaA() const;
    double SigmaB() const;
    // Sum of r^2 (weighted when weights were gathered) with the residual
    // r = a - scale b - offset.
    double ResidualSquares(double scale, double offset, bool weighted) const;
};

// How a standard-deviation pixel becomes a weight: s when above the
// threshold, otherwise 1.
struct TSigmaWeights {
    const float* sigma = nullptr; // null: no weights
    int stride = 1;               // 2 for a complex buffer (its real parts)
    float threshold = 0.01f;
};

// Buffers of width x height values, `stride` floats apart (2 reads the real
// parts of a complex buffer); the rectangle is clamped to the image.
TPairSums GatherPairSums(const float* a, const float* b, int width, int height, const TIntRect& rect, int stride = 1,
                         const TSigmaWeights& weights = {});

// The unweighted sums over the whole image (those GatherPairSums makes) and,
// in the same read of the pixels, the sums over an inner rectangle (weighted
// when weights are given) into `inside`: for a figure matched by whole-image
// statistics over a region. The inner sums differ from their own
// GatherPairSums only in how rows are grouped before they are added. Unit
// stride.
TPairSums GatherWholeAndInnerPairSums(const float* a, const float* b, int width, int height, const TIntRect& inner,
                                      const TSigmaWeights& innerWeights, TPairSums* inside);

// The mean and population standard deviation of one buffer over the whole image.
void BufferStatistics(const float* a, int width, int height, int stride, double* mean, double* sigma);

// The widest registers the gatherers may use: 2 any the processor has, 1 at
// most 256 bits, 0 the portable loops only. Every choice gives the same sums
// to the bit; tests compare them.
void LimitPairSumsRegisters(int widest);
