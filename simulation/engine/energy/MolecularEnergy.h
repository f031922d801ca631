#pragma once
// Chemical plausibility of a structure: the Lennard-Jones pair energy around the optimum
// distances and the Tersoff bond-order energy of carbon, with their forces (the exact
// negative gradients) and the harmonic restraint that holds atoms across the beam.
// Energies in eV, forces in eV/Angstrom, 3 values per atom.
#include <vector>

#include "simulation/engine/energy/MolecularModel.h"
#include "simulation/engine/energy/NeighbourLists.h"

constexpr double kLennardJonesListCutoff = 8.0;  // Angstrom

// Whole structure and around one atom (the atom and its neighbours within 8 A; each pair
// of two such atoms once, a pair with an outside atom when that atom has the higher index).
double LennardJonesEnergy(const TMolecularModel& model);
double LennardJonesEnergyOfAtom(const TMolecularModel& model, int index);
double TersoffEnergy(const TMolecularModel& model);
double TersoffEnergyOfAtom(const TMolecularModel& model, int index);
// The same around each of several atoms (each entry as ...OfAtom gives it), under one
// neighbour list: a moved group costs one list, not one per atom.
std::vector<double> LennardJonesEnergiesOfAtoms(const TMolecularModel& model, const std::vector<int>& indices);
std::vector<double> TersoffEnergiesOfAtoms(const TMolecularModel& model, const std::vector<int>& indices);

// Tersoff energy of atoms 0..atomCount-1 at xyz under lists indexed the same way; forces
// (3 per atom, atomCount atoms) are overwritten. Returns the energy.
double TersoffForces(const double* xyz, int atomCount, const TNeighbourLists& lists, double* forces);

// Pair energy and forces under the lists (symmetric lists: pairs j > i listed for i;
// one-sided lists, half lists among them, count every listed pair), each pair with
// its model term (TMolecularModel::PairTermOf). A model with a chemical bond table
// (a structure a refinement drives) has the table's pair energy and zero forces.
double PairPotentialForces(const TMolecularModel& model, const double* xyz, const TNeighbourLists& lists,
                           double* forces);

// Force -k * (position - reference) with the component along the beam (z) dropped; returns
// the restraint's energy k/2 * |delta_xy|^2.
double RestraintForces(const double* xyz, const double* reference, int n, double forceConstant, double* forces);

// Neighbour tags of the model (none unless useTagGroups).
TNeighbourTags TagsOf(const TMolecularModel& model);
