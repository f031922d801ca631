#pragma once
// Peaks at or near the points O + i a + j b of a lattice laid over an image.
// The lattice points inside the image are listed by LatticePointsInImage
// (shared by the motif and spot code). Each search returns a new peak list
// whose peaks carry their indices (h = i along u, k = j along v), or null
// when nothing was found.
#include <cstdint>
#include <vector>

#include <QString>

#include "core/ValueTypes.h"

class TArray;
class TImage;
class TLattice;
class TPeakList;

// Half size of the search circle around the origin (pixels).
extern float LatticeSearchRadius;
// The radius searched on a w x h image: LatticeSearchRadius, but never beyond
// the largest circle around the lattice origin that fits the image.
float LatticeSearchCircleRadius(const TLattice& lattice, int w, int h);
// Strictly inside that circle (squared distance from the origin taken in
// single precision); nothing is inside a radius of 0 or less.
bool InLatticeSearchCircle(const TLattice& lattice, float radius, double x, double y);

struct TLatticePoint {
    int i = 0, j = 0;
    double x = 0.0, y = 0.0;
};
// Points with 0 <= x <= W and 0 <= y <= H, i outer and j inner ascending;
// with allPairs every index pair of the ranges the image corners give, inside
// or not. False (nothing listed) for zero or parallel vectors.
bool LatticePointsInImage(const TLattice& lattice, int width, int height, std::vector<TLatticePoint>& points,
                          bool allPairs = false);

TPeakList* FindPeaksAlongLattice(TImage& image, const TLattice& lattice, std::int16_t maxDeviation);
// Walks the lattice rows from the origin, continuing from each peak found.
TPeakList* TrackPeaksAlongLattice(TImage& image, const TLattice& lattice, bool rejectBelowMean);
// The values at the exact lattice points of a Fourier transform that stand
// out (above the image mean and mu + 1.5 sigma of a 16 x 16 box); null with
// "Found 0 peaks" in message when none.
TPeakList* FindReflectionsAtLatticePoints(TImage& image, const TLattice& lattice, QString* message = nullptr);
// Amplitude and phase (radians) of the reflection at or next to a displayed
// pixel, interpolated; reads are clamped to the array.
void GetReflectionAmplitudeAndPhase(const TArray& array, int x, int y, float* amplitude, float* phase);
