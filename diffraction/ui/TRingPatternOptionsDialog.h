#pragma once
// Set-up of a ring (polycrystal) pattern (kind 1), edited in place: the
// reflection limits, whole rings, arcs or half rings on one side, the centre
// spot, ring labels, grey scale, white on black and three colours. OK
// writes every control back; a g limit not above zero, a negative structure
// factor limit or a table that would not fit are refused with a message.
#include <QDialog>

#include "core/ValueTypes.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class TColorButton;
class TRecipLattice;

class TRingPatternOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TRingPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent = nullptr);

    // What OK would refuse, or empty when the controls can be stored.
    QString CheckValues() const;

public slots:
    void changeLineColor(QColor color);
    void changeTextColor(QColor color);
    void changeWindowColor(QColor color);
    void drawPartialCirclesToggled(bool on);
    void showDSpacingsToggled(bool on);
    void drawSemiCirclesClicked();
    void drawArcsClicked();
    void accept() override;

private:
    void BuildForm();
    void FillFromPattern();

    TRecipLattice* fPattern = nullptr; // borrowed
    TRGBAColor fLineColor{0, 0, 0, 1}, fTextColor{0, 0, 0, 1}, fWindowColor{0, 0, 0, 1};

    QLineEdit *maxGVector, *minStructureFactor;
    QCheckBox *drawCenterSpot, *grayScale, *drawWhiteOnBlack, *drawPartialRings, *indexDiffractionSpots,
        *showDSpacings;
    QRadioButton *drawArcs, *drawSemiCircles, *drawRightSideCircles, *drawLeftSideCircles, *dspacingRealUnits,
        *dspacingReciprocaUnits;
    TColorButton *lineColor, *textColor, *windowColor;
    QDialogButtonBox* buttonBox;
};
