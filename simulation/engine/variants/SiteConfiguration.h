#pragma once
// Random snapshots of the specimen's atoms for calculations that average over them
// instead of damping the scattering factors: one atom per partially occupied site,
// optionally shifted in the plane by its thermal width (TSpecimen::MakeSiteConfiguration),
// and the uniform random shift of every atom offered to scripts
// (TSpecimen::RandomizeAtomPositions).
//
// The draws come from a std::mt19937_64 the caller may pass; without one, from a
// generator seeded once per run and thread (clock in nanoseconds and the system's
// entropy), so consecutive configurations always differ and a caller wanting
// repeatable runs passes a seeded generator. Lengths in Angstrom, B in A^2.
#include <random>
#include <vector>

#include "simulation/engine/TSpecimen.h"

// The generator used when a caller passes none.
std::mt19937_64& SiteConfigurationGenerator();

// An atom's in-plane thermal shift: x and y each a Gaussian of the Debye-Waller width
// sqrt(B / (8 pi^2)) (ThermalDisplacementWidth, the frozen phonons' width; B = 0 taken
// as 0.5), so that the mean of exp(2 pi i g.u) is the atom's temperature factor.
void SiteThermalShift(double B, std::mt19937_64& rng, double& dx, double& dy);

// The draw by occupancy over a site's atoms: the first whose occupancy is at least r
// (r uniform in [0, 1), reduced by each occupancy passed); -1 past every atom (a vacancy).
int SiteAtomByOccupancy(const std::vector<double>& occupancies, double r);

// One atom of a site group: index 0..count-1 gives that atom; a negative index draws
// one by occupancy (r uniform in [0, 1); the first atom whose occupancy is at least r,
// r reduced by each occupancy passed), a group of one atom always giving it. Null for
// an empty group, an index past the end, or a draw past every atom (a vacancy, with
// probability 1 - the sum of the occupancies).
const TAtom* PickSiteAtom(const TSpecimenSiteGroup& group, int index, std::mt19937_64& rng);
