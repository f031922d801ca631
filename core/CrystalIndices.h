#pragma once
// Direction and plane indices: three- and four-index (hexagonal) notation
// and reduction to small whole numbers.

// (U, V, W) -> (u, v, W, -(u + v)) with u = (2U - V) / 3, v = (2V - U) / 3,
// reduced.
void ThreeToFourIndex(const double in[3], double out[4]);
// (u, v, w) -> (2u + v, 2v + u, w, 0), reduced.
void FourToThreeIndex(const double in[3], double out[4]);
// Snaps near-whole components, then divides by the smallest non-zero
// magnitude when that leaves whole numbers; otherwise keeps the snapped ones.
void ReduceIndices(double v[4]);
// Scales down when the largest magnitude exceeds 10, then rounds.
void RoundIndices3(double v[3]);
// Divides the first three components by the common factor of the rounded
// four (zero components do not take part).
void ReduceByCommonFactor4(double v[4]);
// A direction to small whole indices, at most maxIndex in magnitude.
void ReduceToSmallIndices(double v[3], int maxIndex);
