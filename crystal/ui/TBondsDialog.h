#pragma once
// The bond rules of a crystal object, edited live: every accepted change goes
// into the crystal's bond list at once and the crystal is redrawn. Modeless,
// one per crystal object, which owns it and cuts the link before deleting it
// (also when the crystal is rebuilt). Interface thread only.
#include <QDialog>
#include <vector>

#include "crystal/model/TCrystalObject.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class TBondsDialog : public QDialog, public TCrystalLinkedWindow {
    Q_OBJECT
public:
    TBondsDialog(TCrystalObject* crystal, QWidget* parent = nullptr);
    ~TBondsDialog() override;

    void DetachCrystal() override { mCrystal = nullptr; }
    QWidget* Widget() override { return this; }

    QPushButton* addBondButton = nullptr;
    QPushButton* deleteBondButton = nullptr;
    QTableWidget* mTable = nullptr;
    QComboBox* fromAtom = nullptr;
    QComboBox* toAtom = nullptr;
    QLineEdit* minBondLength = nullptr;
    QLineEdit* maxBondLength = nullptr;
    TCrystalObject* mCrystal = nullptr;
    int mSelectedRow = -1;
    std::vector<int> mElements;
    bool mReady = false;

public slots:
    void addBond();
    void deleteBond();
    void activateAll();
    void deactivateAll();
    void drawClicked(int row, int col);
    void tableClicked();
    void itemChanged(QTableWidgetItem* item);

private:
    int RuleCount() const;
    void FillRow(int row, const TBondData& rule);
    void ShowRule(int row);
    void Recompute();
    void Redraw();
    void UpdateAddButton();
    void SetAllDrawn(bool drawn);
};

// The maker the crystal model asks for its bonds window.
TCrystalLinkedWindow* MakeBondsDialog(TCrystalObject* crystal, QWidget* parent);
