#pragma once
// The option dialogs of the diffraction window: kinematical CBED, reciprocal-lattice
// pattern and data output. Each runs modally and returns true when the user pressed
// OK and the lattice took the values; a title replaces the dialog's own.
#include <QString>

class QWidget;
class TRecipLattice;

bool RunKCBEDPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title = QString());
bool RunReciprocalPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent, const QString& title = QString());
bool RunDiffractionDataOutputOptionsDialog(QWidget* parent);
