#pragma once
// "Structure Refinement ( Simulated Thermal Annealing )": the settings of a
// structure refinement before it starts: the annealing schedule, the
// largest shift, what is compared and how, the stop criterion, which
// quantities of the atoms move, the local image match, sparse images, the
// bond-distance, bond-valence and minimisation constraints, the log file
// and the movie, and the settings of an earlier run loaded from its file.
// Refine is refused (with the reason shown in the dialog) for a schedule
// that cannot cool; the engine takes the values only on Refine, except the
// settings loaded from a file, which hold for this run.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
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

    QGroupBox* fUseLocalMatch = nullptr;
    QLineEdit* fLocalAreaSize = nullptr;
    QGroupBox* fSparseImage = nullptr;
    QLineEdit* fElectronDose = nullptr;
    QCheckBox* fRecalculateSparseImage = nullptr;
    QGroupBox* fIncludeBondDistance = nullptr;
    QLineEdit* fMaxBondEnergyChange = nullptr;
    QCheckBox* fMaintainSomeBonds = nullptr;
    QLineEdit* fMinNumBonds = nullptr;
    QLineEdit* fNeighborRadius = nullptr;
    QCheckBox* fEnforceTagGroup = nullptr;
    QGroupBox* fIncludeBondValence = nullptr;
    QLineEdit* fMaxBondValenceSumChange = nullptr;
    QGroupBox* fMolecularMinimization = nullptr;
    QLineEdit* fNumSuccessiveIncreases = nullptr;
    QLineEdit* fForceConstant = nullptr;
    QLineEdit* fMaxCycles = nullptr;
    QLineEdit* fDeltaCycle = nullptr;
    QLineEdit* fDeltaForceConstant = nullptr;
    QCheckBox* fCreateLogFile = nullptr;
    QCheckBox* fShowRefinedStructure = nullptr;
    QCheckBox* fCreateMovieFile = nullptr;
    QLineEdit* fFrameInterval = nullptr;
    QPushButton* fLoadSettings = nullptr;
    QPushButton* fSetActiveElements = nullptr;
    QPushButton* fSetActiveAtoms = nullptr;
    QPushButton* fSetChemicalConstraints = nullptr;
    QPushButton* fSetBondValences = nullptr;

    // "Load Refinement Data From File...": the settings of an earlier run on
    // this structure.
    void loadSettings();

private:
    QGroupBox* BuildConstraints();
    QGroupBox* BuildOutput();
    // The constraint fields and groups from the engine (opening).
    // Every field from the engine's settings.
    void ShowSettings();
    void ShowConstraints();
    // The bond-distance, minimisation and bond-valence groups from the engine
    // (opening, after the chemical constraints and after a load).
    void ShowBondGroups();
    // The bond-valence table has an entry the refinement uses.
    bool HasActiveBondValence() const;

    StructureRefinement& fEngine;
};
