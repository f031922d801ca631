#pragma once
// The crystal views' reciprocal-lattice commands: choosing the lattice view and
// editing the lattice's settings. The settings dialog belongs to the diffraction
// windows, which sit above the crystal windows, so the program installs it at
// start; until then "Reciprocal Lattice Options..." is disabled.
#include <QString>
#include <functional>

class QWidget;
class TCrystal;
class TObject;

// Runs the modal settings dialog of the lattice under the given title; true when accepted.
using TReciprocalLatticeOptionsEditor = std::function<bool(TObject& lattice, QWidget* parent, const QString& title)>;

void SetReciprocalLatticeOptionsEditor(TReciprocalLatticeOptionsEditor editor);
const TReciprocalLatticeOptionsEditor& ReciprocalLatticeOptionsEditor();

// Runs the lattice's own settings dialog (the one of its pattern kind) and repaints
// the lattice's window: what the crystal display widget offers.
using TReciprocalLatticeOwnEditor = std::function<void(TObject& lattice)>;

void SetReciprocalLatticeOwnEditor(TReciprocalLatticeOwnEditor editor);

// Lattice view 0, 1 or 2 as a command sets it; true when the view changed.
bool ChooseLatticeView(TCrystal& crystal, int view);
// "Settings for Reciprocal Lattice", then " of " and the name when the crystal has one.
QString ReciprocalLatticeOptionsTitle(const TCrystal& crystal);
// Whether the items that make the lattice can work: a maker is installed or the lattice exists.
bool CanViewReciprocalLattice(const TCrystal& crystal);
// Whether "Reciprocal Lattice Options..." can run: lattice view 1 or 2 with a lattice and the editor.
bool CanEditReciprocalLatticeOptions(const TCrystal& crystal);
// The settings dialog on the crystal's lattice; false when it cannot run or was cancelled.
bool EditReciprocalLatticeOptions(TCrystal& crystal, QWidget* parent);
// Lattice view 1 or 2 with a lattice and the lattice's own editor installed.
bool CanEditReciprocalLatticeOwnSettings(const TCrystal& crystal);
// The lattice's own settings dialog; false when it cannot run.
bool EditReciprocalLatticeOwnSettings(TCrystal& crystal);
