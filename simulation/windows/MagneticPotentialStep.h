#pragma once
// The magnetic step of a potential calculation: before the potentials of a
// specimen are computed, its magnetic vector potential (moments in-plane at
// 45 degrees) is mapped at the simulation's sampling and shown, projected
// along c as an image and over the cell as a volume. Asked for by holding
// Alt when the calculation starts, or by its own Calculate item for desktops
// whose window manager keeps Alt-clicks. Interface thread only.
#include <QString>

class TSimulation;

// Computes and shows both maps; false with a message when the simulation
// has no specimen or sampling, or the maps cannot be made.
bool ShowMagneticVectorPotential(TSimulation& sim, QString& error);
