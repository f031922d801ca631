#pragma once
// Simpler bases of the same lattice: a basis found from measured spots is
// often oblique though the lattice has a rectangular, square or hexagonal
// one. Bases are classified in single precision, as the vectors were
// measured: rectangular when the angle is within 2 degrees of 90, square
// when also the lengths differ by less than 2 %, hexagonal when the lengths
// agree so and the angle is within 2 degrees of 60 (not 120).
#include <vector>

struct TLatticeBasisFlags {
    int rectangular = 0;
    int square = 0;
    int hexagonal = 0;
};

// The two vectors as the columns {U.x, V.x, U.y, V.y}.
struct TLatticeBasis {
    float ux = 0.0f, vx = 0.0f, uy = 0.0f, vy = 0.0f;
};

TLatticeBasisFlags ClassifyLatticeBasis(const TLatticeBasis& basis);

// (U + i V, V) for i = -8 ... 8 without 0, then (U, V + i U), each kept when
// it has a flag the given basis lacks, in that order. All of them are
// returned (no limit of eight).
std::vector<TLatticeBasis> FindSymmetricBases(float ux, float uy, float vx, float vy);
