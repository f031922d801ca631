#pragma once
// The options dialogs of a reciprocal-lattice pattern, one per kind, run
// modally on the pattern in place.
class QWidget;
class TRecipLattice;

// SAD and ring patterns; true when accepted.
bool RunSADPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent);
bool RunRingPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent);
// The dialog of the pattern's kind; false for a kind without one.
bool RunPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent);
