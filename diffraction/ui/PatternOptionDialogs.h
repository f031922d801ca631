#pragma once
// The options dialogs of a reciprocal-lattice pattern, one per kind, run
// modally on the pattern in place.
#include <QString>

class QWidget;
class TRecipLattice;

// SAD and ring patterns; true when accepted. An empty title keeps the form's own.
bool RunSADPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title = QString());
bool RunRingPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title = QString());
// The dialog of the pattern's kind (SAD, ring, kinematical CBED); false for a kind without one.
bool RunPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent);
