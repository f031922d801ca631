#pragma once
// Bond types of a crystal found from its unit-cell atoms: one distance window per
// pair of elements, taken from the first qualifying pair of atoms.
#include "crystal/model/BondList.h"
#include "crystal/model/TAtom.h"

#include <vector>

struct TBondSearchResult {
    std::vector<TBondData> types;   // in list order: index 0 is the newest type
    float shortestDistance = 10100.0f;
};

// lattice: rows are the Cartesian edge vectors a, b, c (Angstrom). Distances are
// those of the nearest periodic images, so bonds across the cell faces count.
TBondSearchResult FindBondTypes(const TAtom* atoms, int count, const double lattice[3][3]);
