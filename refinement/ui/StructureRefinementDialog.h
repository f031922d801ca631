#pragma once
// "Structure Refinement ( Simulated Thermal Annealing )": the settings of a
// structure refinement before it starts: the annealing schedule, the
// largest shift, which quantities of the atoms move, what is compared (the
// image, or the exit wave's amplitude, phase or the complex wave itself when
// the experimental image is an exit wave) and by which measure, the stop
// value, the local image match, the bond-distance, bond-valence and
// minimisation constraints, the log file and the movie, and the settings of
// an earlier run loaded from its file. The buttons of "Active Atom
// Parameters" open the active elements, the comparison area and atoms (with
// the sparse image), the chemical constraints and the bond valences.
//
// The form has fixed places 677 x 881 pixels large; it sits in a scroll
// area, so that on a screen lower than the form every control stays
// reachable. Refine is refused (with the reason shown in the dialog) without
// an active element or anything to move, for a schedule that cannot cool and
// with no quantity to refine; the engine takes the fields only on Refine.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class StructureRefinement;

class TStructureRefinementDialog : public QDialog {
public:
    explicit TStructureRefinementDialog(StructureRefinement& engine, QWidget* parent = nullptr);
    void accept() override;

    static constexpr int kFormWidth = 677;
    static constexpr int kFormHeight = 881;

    // "Load Refinement Data From File...": the settings of an earlier run on
    // this structure.
    void loadSettings();
    void setActiveElements();
    void setActiveAtoms();
    void setChemicalConstraints();
    void setBondValences();
    void compareImageClicked();
    void compareAmplitudeClicked();
    void comparePhaseClicked();
    void compareComplexWaveClicked();
    void compareUseXCFClicked();
    void compareUseChiSquareClicked();
    void compareUseEntropyClicked();

    // The engine has active elements and atoms to move.
    bool CanRefine() const;
    QPushButton* RefineButton() const { return fRefine; }

    QWidget* fForm = nullptr;
    QScrollArea* fScroll = nullptr;
    QLineEdit* fStart = nullptr;
    QLineEdit* fEnd = nullptr;
    QLineEdit* fFactor = nullptr;
    QLineEdit* fAttempts = nullptr;
    QLineEdit* fSuccessful = nullptr;
    QLineEdit* fShift = nullptr;
    QLineEdit* fCutoff = nullptr;
    QLabel* fImageFitLabel = nullptr;
    QRadioButton* fCompareImage = nullptr;
    QRadioButton* fCompareAmplitude = nullptr;
    QRadioButton* fComparePhase = nullptr;
    QRadioButton* fCompareExitWave = nullptr;
    QRadioButton* fUseChiSquare = nullptr;
    QRadioButton* fUseXCF = nullptr;
    QRadioButton* fUseEntropy = nullptr;
    QGroupBox* fComplexFitting = nullptr;
    QRadioButton* fAmplitudePhase = nullptr;
    QRadioButton* fRealImaginary = nullptr;
    QCheckBox* fFlags[5] = {};
    QLabel* fMessage = nullptr;

    QGroupBox* fUseLocalMatch = nullptr;
    QLineEdit* fLocalAreaSize = nullptr;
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

private:
    void BuildTemperature(QWidget* form);
    void BuildActiveAtoms(QWidget* form);
    void BuildFittingMethod(QWidget* form);
    void BuildOutput(QWidget* form);
    void Connect();
    // Every field from the engine (opening).
    void ShowSettings();
    // The comparison type and the fitting method as opening shows them.
    void ShowComparison();
    // The bond-distance, minimisation and bond-valence groups from the engine
    // (opening and after a load).
    void ShowBondGroups();
    // Only the bond-distance and minimisation controls (after the chemical constraints).
    void ShowBondDistanceGroup();
    // The bond-valence table has an entry the refinement uses.
    bool HasActiveBondValence() const;
    bool ExperimentIsComplex() const;
    // Refine on (default, focused) when there is something to refine, else off.
    void UpdateRefine();
    // A sparse image compares by cross correlation, never the phase.
    void ApplySparseImageRules();
    // The three method slots: start and end temperature, stop label and value.
    void ChooseMethod(int method);

    StructureRefinement& fEngine;
    QPushButton* fRefine = nullptr;
};
