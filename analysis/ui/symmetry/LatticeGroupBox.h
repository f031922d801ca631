#pragma once
// The group box "Set Reciprocal Lattice" of the windows that define a
// reciprocal lattice over a power spectrum, with the controls
// TLatticeDefineControls looks up by name: the cell rows ("a* =   " aStar
// aStarLabel, "b* =   " bStar bStarLabel, "ga* =   " gammaStar "Deg.",
// "a =   " a aLabel, "b =   " b bLabel, "ga =   " gamma "Deg."), showLattice,
// deleteLattice, the tool rows (g1 g1h g1k, g2 g2h g2k, radius radiusValue
// radiusValueLabel), findLattice ("Refine  Lattice") and the reset button.
#include <QString>

class QAbstractButton;
class QGroupBox;
class QWidget;

struct TLatticeGroupBoxOptions {
    // The tools above the cell rows (the Fourier-analysis form), else below.
    bool toolsFirst = false;
    // The reset button's object name ("reset", or "resetLattice").
    QString resetName = QStringLiteral("reset");
    // A "Show Annotations" check box under the tools (checked).
    bool showAnnotations = false;
    // Hidden third index fields g1l and g2l and the hidden "3 Index hkl vs hk".
    bool thirdIndex = false;
    // Every text of the box at this size in points; 0 keeps the usual sizes
    // (9-point fields, larger captions and radius).
    int textPoints = 0;
};

QGroupBox* BuildLatticeGroupBox(QWidget* parent, const TLatticeGroupBoxOptions& options);

// A checked tool button drawn in the highlight colour: the style's own
// checked look is a shade darker than the unchecked one, too little to tell
// which tool is in use, and pressing the tool in use leaves it.
void ShowCheckedClearly(QAbstractButton* button);
