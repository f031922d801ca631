#pragma once
// "Structure Refinement Control": the part of the experimental image the
// refinement compares and the atoms it moves. The experimental image (with
// its comparison area) and the structure model sit side by side, with a
// column of tool buttons that set the application's current tool for both.
// The comparison area is dragged on the image, or a rubber band drawn there
// with the selection tool is adopted, with "Use Active Selection" (or the
// whole image). Atoms are picked on the model: one by one with the "+" tool,
// by a rectangle drawn on the model ("Add Selection", "Add and Group
// Selection"), by the numeric tag of their labels, or under the comparison
// area ("Add Atoms in Comp. Rgn": the atoms of the active elements whose
// positions in the cell lie under the area, as the simulated image spans
// the cell). "Optimize..." fixes the list and opens the per-atom choice of
// x, y, z, Debye-Waller factor and occupancy. The sparse-image group sets
// how the simulated image is turned into electron counts. OK turns the picks
// into the list of atoms the run moves (saying so when it is empty) and
// writes the comparison area, the sparse-image and grouping fields; the
// symmetry switch and a chosen starting sparse image reach the engine at once.
// Cancel leaves the model marked as the engine's list has it.
#include <QDialog>

#include <cstdint>
#include <vector>

#include "core/TListener.h"
#include "core/ValueTypes.h"

class CCrystalWidget;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class StructureRefinement;
class TImage;
class TImageComparisonWidget;

class TRefinementDialog : public QDialog, public TListener {
public:
    TRefinementDialog(StructureRefinement& engine, QWidget* parent = nullptr);
    ~TRefinementDialog() override;
    void accept() override;
    // Cancel drops the marks made since the engine's list last changed.
    void reject() override;
    bool HandleMessage(TMessage* message) override;

    void setOptimizeOptions();
    void setUseSelection();
    void setUseEntireImage();
    void addSelection();
    void addGroupSelection();
    void addTagGroup();
    void addTagAtoms();
    void useAtomsInRegion();
    void deselectAll();
    void resetView();
    void viewModel();
    void doSelectSparseImage();
    void selectPointerTool();
    void selectSelectionTool();
    void selectRotateTool();
    void selectZoomTool();
    void selectQuestionTool();
    void selectRulerTool();
    void selectAngleTool();
    void selectAddAtomTool();
    void selectDeleteAtomTool();
    void setUseSymmetries(bool on);
    void setMoveCloseAtomsAsGroup(bool on);
    void setElectronDose(bool fromExperiment);
    void setSparseImage(bool on);

    // The comparison area as fractions of the image (top, left, bottom, right).
    TDoubleRect ComparisonFractions() const { return fRect; }
    // The tag number the next tag command proposes (one for the whole process).
    static int NextProposedTag();

    TImageComparisonWidget* fImageView = nullptr;
    CCrystalWidget* fModelView = nullptr;
    QPushButton* fSelection = nullptr;
    QRadioButton* fCompareSelection = nullptr;
    QRadioButton* fCompareEntire = nullptr;
    QPushButton* fAddSelection = nullptr;
    QPushButton* fAtomsInRegion = nullptr;
    QPushButton* fAddTagGroup = nullptr;
    QPushButton* fAddGroupSelection = nullptr;
    QPushButton* fGroupTagGroup = nullptr;
    QPushButton* fOptimize = nullptr;
    QPushButton* fDeselectAll = nullptr;
    QPushButton* fResetView = nullptr;
    QPushButton* fViewModel = nullptr;
    QLineEdit* fZone[3] = {};
    QToolButton* fPointerButton = nullptr;
    QToolButton* fSelectionRectButton = nullptr;
    QToolButton* fRotateButton = nullptr;
    QToolButton* fQuestionButton = nullptr;
    QToolButton* fZoomButton = nullptr;
    QToolButton* fRulerButton = nullptr;
    QToolButton* fAngleButton = nullptr;
    QToolButton* fAddAtomButton = nullptr;
    QToolButton* fDeleteAtomButton = nullptr;
    QLabel* fInfo = nullptr;
    QGroupBox* fSparseImage = nullptr;
    QCheckBox* fRecalculateSparseImage = nullptr;
    QLineEdit* fElectronCount = nullptr;
    QCheckBox* fUseExperimentalDose = nullptr;
    QCheckBox* fSmoothImage = nullptr;
    QLineEdit* fFrequencyLimit = nullptr;
    QCheckBox* fStartFromSparseImage = nullptr;
    QPushButton* fSelectSparseImage = nullptr;
    QCheckBox* fUseSymmetry = nullptr;
    QCheckBox* fMoveTogether = nullptr;
    QLineEdit* fColumnSpread = nullptr;

private:
    void BuildForm();
    void Connect();
    // The model's marks as they agree with the engine's list: kept whenever the
    // list changes, put back by Cancel.
    void KeepMarks();
    void RestoreMarks();
    // The start-over question when the engine holds a list; false: leave things.
    bool StartOver();
    void ShowChosenAtoms();
    // A list fixed earlier marks the model; without one the marks become the list
    // (confirmed first when confirm). False: the user abandoned it.
    bool FixRefinementList(bool confirm);
    // Alerts for no active element and no atom to move (the first ends the check
    // unless reportBoth); true when the list has something to move.
    bool HasAtomsToMove(bool reportBoth) const;
    int ImageWidth() const;
    int ImageHeight() const;
    // Removes the model view's rectangle (disabling the two add buttons).
    void ClearModelSelection();
    // The model view's rectangle in its own pixels; false without one.
    bool ModelSelection(TIntRect& rect) const;
    void ShowModelSelection();
    void ShowImageSelection();
    // Marks the atoms under the model view's rectangle, alone or as one group.
    void AddFromRect(bool grouped);
    // Marks the atoms of a tag group, alone or as one group.
    void AddTag(bool grouped);
    void ChooseTool(int tool, QToolButton* button, const char* info);
    // Electrons over the whole image for a dose per square angstrom.
    double ImageArea(const TImage* image) const;
    // Electrons per square angstrom of an image of counts (its mean over a pixel's area).
    double DoseOf(TImage& image) const;

    StructureRefinement& fEngine;
    TDoubleRect fRect{0.0, 0.0, 1.0, 1.0};

private:
    struct TKeptMark {
        int state = 0;
        int group = -1;
        std::uint8_t flags = 0;
    };
    std::vector<TKeptMark> fKeptMarks;
    int fKeptNextGroup = 1;
};

// "Comparison Area / Active Atoms...": the dialog needs the registered
// experimental image and the engine's structure.
bool CanEditActiveAtoms(const StructureRefinement& engine);
// Runs the dialog on the engine; true when it was accepted.
bool EditActiveAtoms(StructureRefinement& engine);
