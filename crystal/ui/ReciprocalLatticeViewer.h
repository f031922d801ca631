#pragma once
// Opening a crystal's reciprocal lattice, seen along the crystal's view
// direction, in a diffraction window of its own. The diffraction windows sit
// above the crystal windows, so the program installs the opener at start;
// until then the crystal's reciprocal-lattice items are disabled.
#include <functional>

class QWidget;
class TCrystal;

// True when a window opened.
using TReciprocalLatticeViewer = std::function<bool(TCrystal& crystal, QWidget* parent)>;

void SetReciprocalLatticeViewer(TReciprocalLatticeViewer viewer);
const TReciprocalLatticeViewer& ReciprocalLatticeViewer();
