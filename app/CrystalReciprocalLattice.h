#pragma once
// The crystal views' reciprocal lattice, as the program wires it: the crystal
// makes its lattice (a selected-area pattern drawn over the crystal itself,
// along its view) and edits it with the reciprocal-pattern settings dialog.
// Installed once at start.
void InstallCrystalReciprocalLattice();
