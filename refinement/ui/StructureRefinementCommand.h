#pragma once
// Quantitative ▸ Refine Structure: the atoms of the front simulation refined
// against the experimental image. Enabled while an experimental image is
// loaded and the front display window holds a simulation that is not
// calculating.
bool CanStartStructureRefinement();
// Asks for the settings, then runs the refinement in its progress window.
void StartStructureRefinement();
// Registers the command with the menus and the progress window of runs asked
// for with one (a script's run(1)); called once at start.
void InstallStructureRefinementCommand();
