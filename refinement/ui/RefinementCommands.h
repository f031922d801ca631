#pragma once
// The Quantitative menu's Refine Parameters: a parameter refinement of the
// current simulation against the experimental image. The current
// simulation is that of the only simulation window when exactly one is
// open, else the one last made current while its window is still open.
class TDisplayWindow;

// The simulation window a refinement would start from (null: none).
TDisplayWindow* RefinementSimulationWindow();
// The menu's rule: a current simulation whose window is not calculating.
bool CanRefineParameters();
// Builds the record, runs the settings dialog, checks and prepares the run
// and opens the progress window, which then owns the record and runs it.
// Failures are shown; a cancelled dialog ends it without a message.
void StartParameterRefinement();
// Registers the menu's commands (called once at start).
void InstallRefinementWindows();
