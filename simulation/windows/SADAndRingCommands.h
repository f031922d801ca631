#pragma once
// The display window's kinematical SAD ('sadp') and ring ('ring') patterns:
// a pattern over a copy of the document's crystal, its options dialog, then
// a diffraction window of its own. Interface thread only.
#include <cstdint>

class TDisplayWindow;
class TListener;
class TRecipLattice;
class TSimulation;

// Connects Calculate > SAD Pattern and Ring Pattern to the window's command.
void ConnectSADAndRingCommands(TDisplayWindow& window);
// The rule of both items: a document of one crystal (not layered) with atoms.
bool SADAndRingAvailable(const TDisplayWindow& window);
// Registers a shown pattern with the first commander the simulation is
// registered with (the document window), so it hears what the simulation hears.
void ListenLikeSimulation(TListener* pattern, const TSimulation& sim);
// Shows an accepted pattern in the front display window; it listens to the
// first commander the simulation is registered with.
void ShowPatternOfSimulation(TRecipLattice* pattern, TSimulation& sim);
// Runs the command of code ('sadp' or 'ring'); false when nothing was shown.
bool RunSADOrRingCommand(TDisplayWindow& window, std::uint32_t code);
