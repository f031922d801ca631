#pragma once
// The chemical energies of a specimen's unit-cell atoms (what the simulation's script
// object reports); the specimen's Optimize... members relax them here. No periodic
// images: atoms on opposite faces of the cell are as far apart as their Cartesian
// positions.
#include "simulation/engine/energy/StructureOptimiser.h"

class TSpecimen;

// The specimen's atoms as Cartesian positions with their radii, labels and the optimum
// distances set for element pairs (bondLengths: copied into the model).
TMolecularModel MolecularModelOf(TSpecimen& specimen, const std::vector<TBondLengthEntry>& bondLengths = {});

// Writes relaxed Cartesian positions back as fractional coordinates wrapped into [0, 1).
void StorePositions(TSpecimen& specimen, const TMolecularModel& model);
