#pragma once
// The sines of the neighbour steps of one or two wrapped phase images along
// one row: the phase gradients of the local-g, lattice and strain maps
// (radians per pixel, immune to the 2 pi jumps of a wrapped phase). The step
// at x is P(x+1) - P(x) and down a column P(y+1) - P(y); the last column and
// the last row repeat the step before them. Rows are kept per band of a
// parallel pass and filled in vector code.
#include <vector>

struct TPhaseGradientRows {
    std::vector<float> p1x, p1y, p2x, p2y;

    explicit TPhaseGradientRows(int width);
    // Row y of w x h images P1 and P2 (P2 may be null: only p1x, p1y).
    void Fill(const float* P1, const float* P2, int w, int h, int y);
};
