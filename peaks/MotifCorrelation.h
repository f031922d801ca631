#pragma once
// Circular cross-correlation of a motif with a patch of the same size, as the
// motif searches and the spot measurement use it: c(s) = sum motif(p) patch(p + s)
// for shifts s in (-w/2, w/2] x (-h/2, h/2]. Direct sums in double precision
// (patches are a few tens of pixels on a side).
class TArray;

struct TMotifCorrelation {
    double zero = 0.0; // at shift (0, 0)
    double peak = 0.0; // the maximum, the first of equal maxima in the storage order of its correlation image
    int dx = 0, dy = 0;  // its shift
    double quality = 0.0; // the maximum as a normalised coefficient, -1 .. 1
};

// normalised divides every value by the product of both Euclidean norms;
// otherwise the values are plain sums in the patch's units.
TMotifCorrelation CorrelateWithMotif(const TArray& motif, const TArray& patch, bool normalised);
