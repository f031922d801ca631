#pragma once
// Structure refinement with the crystal's symmetry: the moves act on the
// asymmetric unit (the engine's basis atoms) and every specimen atom is
// regenerated from its basis atom by the operator that made it, so that the
// symmetry copies of an atom move together.
#include <QString>

#include <vector>

#include "refinement/StructureRefinement.h"

// Brings the refinement crystal's view in line with mUseSymmetryElements (groups
// rebuilt from the marks when it changes). False with a message when there is no model.
bool MatchSymmetryView(StructureRefinement& engine, QString& error);
// Before a run in symmetry mode: which basis atom and operator every specimen atom
// comes from, the specimen regenerated once from the basis, the basis saved.
bool PrepareSymmetryRun(StructureRefinement& engine, QString& error);
// Specimen atoms := their operators applied to the basis atoms (wrapped into the cell);
// atoms that are no copy of a basis atom stay.
void RegenerateFromBasis(StructureRefinement& engine);
// The basis atoms := the mean of their copies carried back by the inverse operators
// (after a relaxation moved the specimen's atoms freely); then regenerated.
void SymmetriseFromSpecimen(StructureRefinement& engine);
// The part of a shift of basis atom b that keeps it on its site: the mean of the site's
// rotations applied to (dx, dy, dz); B and occupancy unchanged.
TTrialShift ShiftAtSite(const StructureRefinement& engine, int b, const TTrialShift& shift);
// Specimen atoms moved by group g: its atoms, or in symmetry mode every copy of them.
std::vector<int> SpecimenIndicesOfGroup(const StructureRefinement& engine, int g);
// After a run: the drawing follows the refined atoms; the saved basis is released.
void FinishRefinementRun(StructureRefinement& engine);
