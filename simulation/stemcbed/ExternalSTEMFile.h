#pragma once
// The specimen as an input file of an external STEM simulator (".xyz"):
// the file's path, the cell lengths of the written cell, one line per atom
// (atomic number, Cartesian x, y, z in A, occupancy, thermal displacement
// 0.075 A) and the end mark "-1". The cell is repeated na x nb in the plane
// and nc times along the beam (each count at least 1).
#include <QString>

#include "simulation/engine/ProjectedPotential.h"

// Repeats along the beam that reach `thickness` (A): rnd(thickness / c), at least 1.
int ExternalFileCellRepeats(double thickness, double c);

// Writes the file; false with a message when the file may not be written or
// cannot be opened (nothing is then changed).
bool WriteExternalSTEMFile(const TPotentialModel& cell, int na, int nb, int nc, const QString& path,
                           QString& error);
