#pragma once
// Relaxes a structure to a minimum of a model energy by steepest descent with a halving
// line search and a secant step: Lennard-Jones pairs (lists within 8 A), Tersoff carbon
// (2.1 A) with a restraint holding atoms across the beam, or Tersoff inside blocks of
// atoms plus pairs between the blocks. The restraint only adds to the forces (and so to
// the search direction); the energy printed and tested leaves it out.
#include "simulation/engine/energy/MolecularModel.h"
#include <atomic>
#include <functional>
#include <QString>

enum class TOptimiserKind { LennardJones, Tersoff, TersoffInBlocks };

struct TOptimiserResult {
    int iterations = 0;    // line searches done
    int evaluations = 0;   // energy evaluations in the line searches
    double energy = 0.0;   // final energy, eV
    bool stopped = false;  // ended by the stop flag
};

// One line per iteration, "%5d%15.5f\n" (iteration, energy) and a final line.
using TOptimiserLog = std::function<void(const QString&)>;

// Blocks of the block-wise optimiser: 748, 60, 60, 60, 60 for the 988-atom model it was
// made for; any other count keeps four trailing blocks of 60 when there are more than
// 240 atoms, else one block.
std::vector<int> TersoffBlockSizes(int atomCount);

// Moves model.xyz to the relaxed positions.
TOptimiserResult OptimizeStructure(TMolecularModel& model, TOptimiserKind kind, double forceConstant,
                                   const TOptimiserLog& log = {}, const std::atomic<bool>* stop = nullptr);
