#pragma once
// How a CIF reader asks which of several structures (one per data block) to
// take. The windowed program installs a chooser; without one the first
// structure is taken. The candidates stay the caller's: the chooser never
// keeps or deletes them.
#include <vector>

class TCrystal;

// The index of the chosen candidate, or -1 when the user gives the file up.
using TCifStructureChooser = int (*)(const std::vector<TCrystal*>& candidates);

void SetCifStructureChooser(TCifStructureChooser chooser);
// 0 for a single candidate (nothing is asked), -1 for none.
int ChooseCifStructure(const std::vector<TCrystal*>& candidates);
