#pragma once
// The chemical energies and relaxation of a specimen's unit-cell atoms (what the
// simulation's script object reports and runs). No periodic images: atoms on opposite
// faces of the cell are as far apart as their Cartesian positions.
#include "simulation/engine/energy/StructureOptimiser.h"

class TSpecimen;

// The specimen's atoms as Cartesian positions with their radii, labels and the optimum
// distances set for element pairs (bondLengths: copied into the model).
TMolecularModel MolecularModelOf(TSpecimen& specimen, const std::vector<TBondLengthEntry>& bondLengths = {});

// Writes relaxed Cartesian positions back as fractional coordinates wrapped into [0, 1).
void StorePositions(TSpecimen& specimen, const TMolecularModel& model);

// Relaxes the specimen's atoms (log lines go to the log window unless a log is given),
// then makes them the crystal's basis in space group 1.
TOptimiserResult OptimizeSpecimen(TSpecimen& specimen, TOptimiserKind kind, double forceConstant,
                                  const std::vector<TBondLengthEntry>& bondLengths = {},
                                  const TOptimiserLog& log = {});

// The current atoms become the basis in space group 1 with the single operator "x,y,z".
void ResetToP1Basis(TSpecimen& specimen);
