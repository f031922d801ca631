#pragma once
// The display window's kinematical SAD ('sadp') and ring ('ring') patterns:
// a pattern over a copy of the document's crystal, its options dialog, then
// a diffraction window of its own. Interface thread only.
#include <cstdint>

class TDisplayWindow;
class TRecipLattice;
class TSimulation;

// Connects Calculate > SAD Pattern and Ring Pattern to the window's command.
void ConnectSADAndRingCommands(TDisplayWindow& window);
// The rule of both items: a document of one crystal (not layered) with atoms.
bool SADAndRingAvailable(const TDisplayWindow& window);
// Shows an accepted pattern in the front display window; it listens to the
// first commander the simulation is registered with.
void ShowPatternOfSimulation(TRecipLattice* pattern, TSimulation& sim);
// Runs the command of code ('sadp' or 'ring'); false when nothing was shown.
bool RunSADOrRingCommand(TDisplayWindow& window, std::uint32_t code);
