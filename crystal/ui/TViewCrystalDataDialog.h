#pragma once
// The crystal data editor: cell lengths and angles, the space group (through
// the choosers) and the basis, operator and unit-cell lists, all on a private
// copy of the crystal. The opener adopts the copy's structure when the dialog
// was accepted with mChanged set; Cancel discards everything.
// Interface thread only.
#include <QDialog>

#include "crystal/model/CrystalDataRules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TCrystal;

class TViewCrystalDataDialog : public QDialog {
    Q_OBJECT
public:
    TViewCrystalDataDialog(TCrystal* crystal, QWidget* parent = nullptr);
    ~TViewCrystalDataDialog() override;

    TCrystal* mWorkingCrystal = nullptr; // owned
    TCrystal* mOriginalCrystal = nullptr;
    QLineEdit* aAxis = nullptr;
    QLineEdit* bAxis = nullptr;
    QLineEdit* cAxis = nullptr;
    QLineEdit* alpha = nullptr;
    QLineEdit* beta = nullptr;
    QLineEdit* gamma = nullptr;
    bool mReady = false;
    bool mChanged = false;

public slots:
    void showBasis();
    void showSymmops();
    void showAtoms();
    void textHasChanged();
    void textIsBeingEdited(const QString& text);
    void accept() override;
    void setSpacegroup(int index);

private:
    // The six lattice fields as single-precision numbers (0 for a text that is none).
    TLatticeValues ShownLattice() const;
    void ShowCounts();
    void ApplyLocks();
    void RegenerateUnitCell();
    // The group chosen in a chooser or typed into the number field, with the cell
    // locked to it.
    void ApplySpaceGroup(int number, std::uint8_t setting);
    void ApplyTypedSpaceGroup();
    // The chooser list: Triclinic first, then the six systems of the choosers.
    static int ChooserIndexOf(int spaceGroup);

    QComboBox* fChooser = nullptr;
    QLineEdit* fNumber = nullptr;
    QLabel* fBasisCount = nullptr;
    QLabel* fCellCount = nullptr;
    QLabel* fOperatorCount = nullptr;
};

// Runs the editor on the crystal with the given title; when the user accepted a
// change the crystal takes the edited structure over (and is rebuilt). True then.
bool EditCrystalStructure(TCrystal* crystal, const QString& title, QWidget* parent);
