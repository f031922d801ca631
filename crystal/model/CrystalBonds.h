#pragma once
// Bond types of a crystal found from its unit-cell atoms: one distance window per
// pair of elements, taken from the first qualifying pair of atoms.
#include "crystal/model/BondList.h"
#include "crystal/model/TAtom.h"

#include <vector>

struct TBondSearchResult {
    std::vector<TBondData> types;   // in list order: index 0 is the newest type
    float shortestDistance = 10100.0f;
    // The shortest distance as searched (ShortestInteratomicDistance), before the
    // 1 % margin; negative when there was none.
    double shortestInteratomic = -1.0;
};

// lattice: rows are the Cartesian edge vectors a, b, c (Angstrom). Distances are
// those of the nearest periodic images, so bonds across the cell faces count.
// Searched on all cores; the types are those of a search atom by atom.
TBondSearchResult FindBondTypes(const TAtom* atoms, int count, const double lattice[3][3]);

// How far two atoms of covalent radii rA and rB may lie apart and still be
// neighbours of the crystal's neighbour lists (shortest: the shortest
// interatomic distance with its 1 % margin).
inline double NeighbourReach(double shortest, float rA, float rB)
{
    return shortest > 1.35 * (double(rA) + double(rB)) ? shortest : 1.35 * (double(rA) + double(rB));
}

class TCrystal;
// The types found become the crystal's bonds, with its shortest distance.
void TakeBondTypes(TCrystal& crystal, const TBondSearchResult& found);
