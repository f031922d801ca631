/*
 * Evaluates the closed-form damping factor for a pair of interfering beams. Two equal beams give
 * exponent 0 and so 1, whatever the focus.
 */
#include "microscope/PairCoherenceEnvelope.h"

#include <cmath>

float PairCoherenceEnvelope(float h1, float k1, float h2, float k2, float s1Squared, float s2Squared, float W,
                            float K, float tau, float aa, float bb, float ab)
{
    // The dot product g1 . g2, written out for oblique axes.
    const float P = h1 * h2 * aa + k1 * k2 * bb + (k1 * h2 + h1 * k2) * ab;
    const float u = W + K * s1Squared, t = W + K * s2Squared;
    const float d = s1Squared - s2Squared;
    return std::exp(tau * d * d - (u * u * s1Squared + t * t * s2Squared - 2 * u * t * P));
}
