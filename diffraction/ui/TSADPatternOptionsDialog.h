#pragma once
// Set-up of a kinematical selected-area pattern (kind 0), edited in place:
// orientation (zone axis, x-axis, two initial turns), scale, voltage, spot
// limits, labels, Kikuchi lines, colours and locks. OK writes every control
// back and re-orients the pattern when the orientation changed; values that
// cannot be drawn (camera length, voltage, g limit or excitation error not
// above zero, zone [0 0 0], a table that would not fit) are refused with a
// message and the dialog stays open.
#include <QDialog>

#include "core/ValueTypes.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QDialogButtonBox;
class TColorButton;
class TRecipLattice;

class TSADPatternOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TSADPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent = nullptr);

    // What OK would refuse, or empty when the controls can be stored.
    QString CheckValues() const;

public slots:
    void zoneAxisChanged(const QString& text);
    void changeSpotColor(QColor color);
    void changeLineColor(QColor color);
    void changeTextColor(QColor color);
    void changeWindowColor(QColor color);
    void drawKikuchiLinesToggled(bool on);
    void showDSpacingsToggled(bool on);
    void resetZoneAxis();
    void accept() override;

private:
    void BuildForm();
    void FillFromPattern();

    TRecipLattice* fPattern = nullptr; // borrowed
    TRGBAColor fSpotColor{0, 0, 0, 1}, fLineColor{0, 0, 0, 1}, fTextColor{0, 0, 0, 1}, fWindowColor{0, 0, 0, 1};
    TVector fZoneAtOpening{0, 0, 0, 0};
    bool fZoneReset = false;

    QLineEdit *zoneU, *zoneV, *zoneW, *xaxisH, *xaxisK, *xaxisL, *rotationX, *rotationY;
    QLineEdit *cameraLength, *voltage, *diskRadius, *maxExcitationError, *maxGVector, *minStructureFactor;
    QCheckBox *indexDiffractionSpots, *includeStructureFactors, *showDSpacings, *drawKikuchiLines,
        *includeHOLZLines, *indexKikuchiLines, *grayScale, *drawWhiteOnBlack, *lockCameraLength, *lockDiskRadius;
    QRadioButton *dspacingRealUnits, *dspacingReciprocaUnits;
    QLabel* currentZone;
    QPushButton* resetZonw;
    TColorButton *spotColor, *lineColor, *textColor, *windowColor;
    QDialogButtonBox* buttonBox;
};
