#pragma once
// Short reciprocal vectors g = (h,k,l) perpendicular to a zone axis [u v w].
#include "crystal/model/CellGeometry.h"

// Shortest non-zero g in the zone; [100], [010], [001] give (001), (100), (010) directly.
bool FindShortestZoneGVector(const TCellGeometry& cell, const double zone[4], double g[4]);
// Two vectors spanning the zone: g1 along the preferred direction given in g1 when one
// of the 31 shortest agrees, g2 the first at 0 < cos < 0.8 whose g1 x g2 follows the zone.
bool FindZoneGVectorPair(const TCellGeometry& cell, const double zone[4], double g1[4], double g2[4]);
