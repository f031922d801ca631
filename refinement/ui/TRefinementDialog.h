#pragma once
// "Structure Refinement Control": the part of the experimental image the
// refinement compares and the atoms it moves. The comparison area is drawn
// on the experimental image and adopted with "Use Active Selection" (or the
// whole image); "Add Atoms in Comp. Rgn" picks the atoms of the active
// elements whose positions in the cell lie under the area (the simulated
// image spans the cell); "Optimize..." fixes the list of atoms and opens the
// per-atom choice of x, y, z, Debye-Waller factor and occupancy. OK writes
// the comparison area; the picks and the list reach the engine at once.
#include <QDialog>

#include "core/ValueTypes.h"

class QLabel;
class QPushButton;
class QRadioButton;
class StructureRefinement;
class TImageComparisonWidget;

class TRefinementDialog : public QDialog {
public:
    TRefinementDialog(StructureRefinement& engine, QWidget* parent = nullptr);
    void accept() override;

    void setUseSelection();
    void setUseEntireImage();
    void useAtomsInRegion();
    void setOptimizeOptions();
    void deselectAll();

    // The comparison area as fractions of the image (top, left, bottom, right).
    TDoubleRect ComparisonFractions() const { return fRect; }

    TImageComparisonWidget* fImageView = nullptr;
    QPushButton* fSelection = nullptr;
    QRadioButton* fCompareSelection = nullptr;
    QRadioButton* fCompareEntire = nullptr;
    QPushButton* fAtomsInRegion = nullptr;
    QPushButton* fOptimize = nullptr;
    QPushButton* fDeselectAll = nullptr;
    QLabel* fInfo = nullptr;

private:
    // The start-over question when the engine holds a list; false: leave things.
    bool StartOver();
    void ShowChosenAtoms();
    int ImageWidth() const;
    int ImageHeight() const;

    StructureRefinement& fEngine;
    TDoubleRect fRect{0.0, 0.0, 1.0, 1.0};
};

// "Comparison Area / Active Atoms...": the dialog needs the registered
// experimental image and the engine's structure.
bool CanEditActiveAtoms(const StructureRefinement& engine);
// Runs the dialog on the engine; true when it was accepted.
bool EditActiveAtoms(StructureRefinement& engine);
