#pragma once
// The option dialogs of the diffraction window: kinematical CBED, spot/ring pattern and
// data output. Each returns true when the user pressed OK and the lattice took the values.
class QWidget;
class TRecipLattice;

bool RunKCBEDPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent);
bool RunReciprocalPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent);
bool RunDiffractionDataOutputOptionsDialog(QWidget* parent);
