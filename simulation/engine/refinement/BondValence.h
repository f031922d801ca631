#pragma once
// Bond-valence sums and the bond-valence energy with which the structure
// refinement penalises chemically unlikely bonding. The bond valence of a
// bond of length r is exp((R0 - r) / b); an atom's sum over its bond
// partners should lie within the tolerance around its expected valence.
//
// Lengths in A. Distances follow the minimum image when a cell is given, so
// a partner across a cell face is as near as its image. Pure functions; any
// thread.
#include <array>
#include <vector>

#include "simulation/engine/energy/MolecularModel.h"

constexpr int kBondPartnerSlots = 12;
using TBondPartners = std::array<int, kBondPartnerSlots>;  // -1 ends the list

// One row of the refinement's bond-strength table.
struct TBondValenceEntry {
    bool set = true, active = true;
    int firstAtomNdx = 0;           // atomic number of the atoms the entry governs
    float valenceSum = 0.0f;        // expected valence
    float valenceTolerance = 0.0f;  // half-width of the accepted band
    float bondParameter = 1.815f;   // R0, A
    float bondValenceBParameter = 0.37f;  // b, A
    float weight = 1.0f;
};

// Cartesian cell edges (rows a, b, c) for minimum-image distances; empty: none.
struct TBondCell {
    bool periodic = false;
    double edges[3][3] = {};
};

struct TBondValenceModel {
    const TMolecularModel* atoms = nullptr;
    std::vector<TBondPartners> partners;
    TBondCell cell;
    std::vector<TBondValenceEntry> table;
    bool enabled = true;       // the refinement's "calculate bond strengths" option
    double overallWeight = 1;  // the refinement's bond-valence weight
};

// Distance of atoms i and j (minimum image in a periodic cell).
double BondDistance(const TBondValenceModel& model, int i, int j);

// Up to twelve partners per atom: the nearest atoms closer than cutoff,
// nearest first. A periodic cell needs cutoff below half its shortest height.
std::vector<TBondPartners> FindBondPartners(const TMolecularModel& atoms, const TBondCell& cell, double cutoff);

// The first set and active entry for the atomic number; -1 when there is none.
int BondValenceEntryOf(const TBondValenceModel& model, int atomicNumber);

// Sum of exp((R0 - r) / b) over the atom's partners under entry; an atom
// without bonds counts as exactly at its expected valence.
float BondValenceSum(const TBondValenceModel& model, int atom, int entry);

// The atom's own sum plus those of its partners that have an entry; 0 when
// switched off, without a table or without an entry for the atom.
double LocalBondValenceSum(const TBondValenceModel& model, int atom);

// Sum over atoms with an entry of weight x (distance of the sum outside the
// tolerance band)^2, times the overall weight. `unweighted` (optional) gets
// the sum before the overall weight.
double BondValenceEnergy(const TBondValenceModel& model, double* unweighted = nullptr);
