#pragma once
// "Analyze Displacements": checks and adjusts the lattice the displacement
// analysis measures against and chooses what the analysis produces. OK
// writes the run's settings and the caller's lattice record; Cancel changes
// neither. A lattice value shown rounded to two decimals keeps its full
// precision unless the user changes it by at least 0.01.
#include <QDialog>

#include "peaks/PeakDisplacements.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TDisplacementAnalysisDialog : public QDialog {
    Q_OBJECT
public:
    TDisplacementAnalysisDialog(TDisplacementLattice* record, QWidget* parent = nullptr);

public slots:
    void accept() override;
    void averagePlaneClicked(bool checked);

private:
    TDisplacementLattice* fRecord;
    QLineEdit* fLattice[6] = {}; // ux, uy, vx, vy, ox, oy
    QLineEdit* fMaxDeviation = nullptr;
    QLineEdit* fMagnification = nullptr;
    QLineEdit* fMinValue = nullptr;
    QLineEdit* fMaxValue = nullptr;
    QGroupBox* fCreateImage = nullptr;
    QGroupBox* fDrawArrowHeads = nullptr;
    QGroupBox* fAverageAlongPlane = nullptr;
    QGroupBox* fSaveDisplacements = nullptr;
    QRadioButton* fPlot[3] = {};
    QRadioButton* fAlongA = nullptr;
    QRadioButton* fAlongB = nullptr;
    QCheckBox* fHorizontal = nullptr;
    QCheckBox* fVertical = nullptr;
    QCheckBox* fInvertY = nullptr;
    QCheckBox* fIncludeDerivatives = nullptr;
};
