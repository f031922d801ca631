#pragma once
// The kernels behind a crystal's unit cell: expansion of the basis by the symmetry
// operators with coincident positions removed, and the shortest interatomic distance.
// Both use a cell list, so their cost grows linearly with the number of atoms.
#include "crystal/model/TAtom.h"

struct TExpansionCounts {
    int made = 0;
    int skippedSites = 0;   // basis atoms refused because their site is taken
    int duplicates = 0;     // images dropped as duplicates
};

// lattice: rows are the Cartesian edge vectors a, b, c (Angstrom).
// Writes at most capacity unit-cell atoms into out and returns how many were made.
// Tests (site within 0.1 A, duplicate within 0.001 A along each axis) compare the
// nearest periodic images, so positions near 0 and near 1 meet; they are skipped
// for a single operator with more than 1000 basis atoms.
int ExpandBasisToUnitCell(const TAtom* basis, int basisCount, const double (*ops)[4][4], int opCount,
                          const double lattice[3][3], TAtom* out, int capacity, TExpansionCounts* counts = nullptr);

// Shortest distance between two atoms of the periodic crystal (images included), or
// 10000 when there is none within reach.
double ShortestPeriodicDistance(const TAtom* atoms, int count, const double lattice[3][3]);

// Wraps into [0,1); within 1e-9 of a whole number gives 0.
double WrapUnit(double x);
