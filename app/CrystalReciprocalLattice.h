#pragma once
// The crystal windows' "View Reciprocal Lattice": the crystal's pattern along
// its zone axis in a diffraction window. Installed once at start.
#include <QWidget>

class TCrystal;
class TDiffractionWindow;

// The window shows a copy of the crystal, so it outlives the crystal's window.
TDiffractionWindow* ShowCrystalReciprocalLattice(TCrystal& crystal, QWidget* parent = nullptr);
void InstallCrystalReciprocalLattice();
