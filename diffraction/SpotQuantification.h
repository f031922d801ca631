#pragma once
// The headless steps of quantifying an experimental diffraction pattern: the
// reciprocal lattice from three marked and indexed spots, the plane groups its
// metric allows, the three-pass spot search that refines the lattice and the
// average spot shape, and the symmetrised pattern painted from that shape.
#include <array>
#include <memory>

#include <QString>

#include "peaks/LatticeFitting.h"
#include "peaks/SpotMeasurementOptions.h"

class TImage;
class TLattice;
class TPeakList;
class TPlaneGroupAnalysisData;

// Fit tolerance in lattice indices; each search uses t, 1.5 t and 2.5 t of it
// and leaves it as it was.
extern float LatticeIndexTolerance;
// Distortion terms of the last quadratic (6) or cubic (13) fit, x and y.
extern float LatticeDistortionX[14];
extern float LatticeDistortionY[14];

// Origin, a*, b* through the three spots; null with the user's message when the
// indices are dependent or the angle between a* and b* exceeds 94 degrees.
std::unique_ptr<TLattice> LatticeFromMarkedSpots(const TLatticeSpot spots[3], QString& error);
// 0.9 x half the shorter side (integer halving) of the pattern.
float QuantificationLatticeRadius(int width, int height);
// The first fit after marking: spots at the lattice points, fitted with 2.5 t
// and, when that fit was made, again with t.
void FitLatticeToLatticePointSpots(TImage& pattern, TLattice& lattice);
// Entry n - 1: plane group n is allowed by the metric (1 and 2 always).
std::array<bool, 22> PlaneGroupsAllowedByLattice(const TLattice& lattice);

struct TSpotSearchResult {
    std::unique_ptr<TPeakList> peaks; // null when the search found nothing
    std::unique_ptr<TImage> motif;    // the final average spot shape, when made
    bool cubicFitFailed = false;      // the last refinement fell back to quadratic
};
// The spot search: options applied, spots at the lattice points fitted, a first
// motif, spots matched and measured by the lattice model, refined, a final motif
// and the final measurement. The lattice is refined in place.
TSpotSearchResult FindDiffractionPeaks(TImage& pattern, TLattice& lattice, const TSpotMeasurementOptions& options,
                                       float threshold);

// The side of the square cut out centred on the origin, 2 min(distances to the
// edges) - 2; not positive when the origin is on or beyond an edge.
int CenteredExtractionSide(double originX, double originY, int width, int height);

// A width x height real image with motif x the reflection value painted at
// every lattice point of the record's reflections (h, k from -max to max - 1),
// centred on the image centre or the lattice origin; rectangles touching the
// border are left out. The motif's minimum is first subtracted from it.
std::unique_ptr<TImage> PaintSymmetrizedPattern(const TPlaneGroupAnalysisData& data, const TLattice& lattice,
                                                TImage& motif, int width, int height, bool centred);
