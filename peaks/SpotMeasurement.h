#pragma once
// Intensities of the spots of a diffraction pattern at the points of a
// lattice: each spot's patch is freed of its background plane, compared with
// a motif (the average spot) by circular cross-correlation, followed when it
// lies off the predicted point, and valued by the measurement method of the
// spot settings: the correlation ("XCF", "XCF+Mask", "XCF+Estimate") or the
// integrated background-corrected patch ("Integration", "Integration BZM",
// "Integration BZ").
//
// Spot quality has one definition everywhere: the normalised correlation
// coefficient of motif and patch, sum(m p) / (|m| |p|), from -1 to 1.
// Pixel values are read at displayed coordinates (modulus when complex).
// Settings come from SpotMeasurementSettings() and the motif sum from
// MotifSumNormaliser (a sum of 0 leaves integrated values unnormalised).
// Spot records carry the lattice indices in h and k, the background (the
// mean of the final corrected patch) in aux1 and the quality in aux2.
#include <memory>

#include "core/ValueTypes.h"

class TArray;
class TImage;
class TLattice;
class TPeakList;
struct TPeak;

// Masks of the motif's size, 1 on the background and 0 on the spot, centred
// at c = width / 2: the inner disc (radius^2 below round((c / 2)^2)) and the
// measuring disc (radius c times the mask radius fraction).
TArray SpotInnerDiscMask(int width, int height);
TArray SpotMeasuringMask(int width, int height, float maskRadiusFraction);

// The simple criteria of the first pass: 0 "Mean", 1 "Local Mean", 2 "None".
// The point may move (Local Mean); 0 when rejected.
float SpotValueAtLatticePoint(const TImage& pattern, double point[2], float radius, int criterion);
// Spots at the lattice points inside the search circle whose value passes;
// null when none (or the lattice vectors are zero or parallel).
std::unique_ptr<TPeakList> FindDiffractionSpotsAtLatticePoints(const TImage& pattern, const TLattice& lattice);

// One spot against the motif; point moves to the spot. 0 when rejected.
float MatchDiffractionSpot(const TImage& pattern, double point[2], const TImage& motif, const TArray& mask,
                           float threshold, float maxDisplacementSquared);
float MeasureDiffractionSpot(const TImage& pattern, double point[2], const TImage& motif, const TArray& mask,
                             float threshold, float* quality, float* background);

std::unique_ptr<TPeakList> MatchDiffractionSpotsOnLattice(const TImage& pattern, const TLattice& lattice,
                                                          const TImage& motif, float threshold);
std::unique_ptr<TPeakList> MeasureDiffractionSpotsOnLattice(const TImage& pattern, const TLattice& lattice,
                                                            const TImage& motif, float threshold);
// Positions x = cx0 + cx1 i + cx2 j + cx3 i^2 + cx4 j^2 + cx5 i j, y likewise.
std::unique_ptr<TPeakList> MeasureDiffractionSpotsOnDistortedLattice(const TImage& pattern, const TLattice& lattice,
                                                                     const TImage& motif, float threshold,
                                                                     const float cx[6], const float cy[6]);
// The same with the 13 terms of the cubic model (EvaluateCubicDistortion).
std::unique_ptr<TPeakList> MeasureDiffractionSpotsOnCubicLattice(const TImage& pattern, const TLattice& lattice,
                                                                 const TImage& motif, float threshold,
                                                                 const float cx[13], const float cy[13]);

// One spot at a clicked point (the add-spot tool), with one log entry per
// spot that could be measured; null when rejected.
std::unique_ptr<TPeak> MeasureSpotWithMask(const TImage& pattern, const double point[2], const TImage& motif,
                                           const TArray& mask, const TLattice& lattice);
std::unique_ptr<TPeak> MeasureSpotAtPoint(double x, double y, const TImage& pattern, const TLattice& lattice,
                                          const TImage& motif);
