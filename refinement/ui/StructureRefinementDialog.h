#pragma once
// The settings of a structure refinement before it starts: the annealing
// schedule, the largest shift, what is compared and how, the stop criterion
// and which quantities of the atoms move. OK is refused (with the reason
// shown in the dialog) for a schedule that cannot cool.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class StructureRefinement;
class TRefinementAtomsBox;

class TStructureRefinementDialog : public QDialog {
public:
    explicit TStructureRefinementDialog(StructureRefinement& engine, QWidget* parent = nullptr);
    void accept() override;

    QDoubleSpinBox* fStart = nullptr;
    QDoubleSpinBox* fEnd = nullptr;
    QDoubleSpinBox* fFactor = nullptr;
    QSpinBox* fAttempts = nullptr;
    QDoubleSpinBox* fShift = nullptr;
    QDoubleSpinBox* fCutoff = nullptr;
    QComboBox* fObject = nullptr;
    QComboBox* fMethod = nullptr;
    QCheckBox* fFlags[5] = {};
    QLabel* fMessage = nullptr;
    TRefinementAtomsBox* fAtoms = nullptr;

private:
    StructureRefinement& fEngine;
};
