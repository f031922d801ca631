#pragma once
// The part of the refinement settings that says which atoms move and which
// move together: all atoms of the active elements or those picked by their
// tag, groups by tag, atoms of one projected column as a group, and whether
// only the symmetry-independent atoms move (their copies following by the
// crystal's operators). Each control acts on the engine and its crystal model
// at once, as the model's marks do.
#include <QGroupBox>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class StructureRefinement;

class TRefinementAtomsBox : public QGroupBox {
public:
    explicit TRefinementAtomsBox(StructureRefinement& engine, QWidget* parent = nullptr);

    // The enabling rules of the controls.
    bool CanUseSymmetry() const;
    bool CanUseTags() const;
    bool CanDeselect() const;

    void SetUseSymmetry(bool on);
    void SetMoveCloseAtomsAsGroup(bool on);
    void AddTagAtoms();
    void AddTagGroup();
    void DeselectAll();
    // The controls and the summary from the engine (after another dialog changed it).
    void Refresh();

    QCheckBox* fAllAtoms = nullptr;
    QCheckBox* fUseSymmetry = nullptr;
    QCheckBox* fMoveClose = nullptr;
    QDoubleSpinBox* fSpread = nullptr;
    QSpinBox* fTag = nullptr;
    QPushButton* fTagAtoms = nullptr;
    QPushButton* fTagGroup = nullptr;
    QPushButton* fDeselect = nullptr;
    QLabel* fSummary = nullptr;

private:
    // The start-over question when the engine already holds groups; false: leave things.
    bool StartOver();
    void AddByTag(bool asGroup);
    void ShowSummary(const QString& note = QString());

    StructureRefinement& fEngine;
    bool fHasTags = false;
};
