#pragma once
// The basis (motif) atoms of a crystal, edited on working copies. OK writes
// the copies back when something was edited: rows never touched keep their
// values at full precision. The opener rebuilds types and unit cell when
// mChanged is set. Interface thread only.
#include <QDialog>
#include <vector>

#include "crystal/model/TAtom.h"

class QPushButton;
class TAtomTable;
class TCrystal;

class TBasisAtomsDialog : public QDialog {
    Q_OBJECT
public:
    TBasisAtomsDialog(TCrystal* crystal, QWidget* parent = nullptr);

    QPushButton* addAtomButton = nullptr;
    QPushButton* deleteAtomButton = nullptr;
    TAtomTable* mTable = nullptr;
    TCrystal* mCrystal = nullptr;
    int mAtomCount = 0;
    bool mReady = false;
    bool mChanged = false;
    std::vector<TAtom> mAtoms; // item i belongs to row i

public slots:
    void addAtom();
    void deleteAtom();
    void clickedAtom(int row, int col);
    void handleColorChanged(int row, QColor color);
    void handleTextChanged(int row, int column, QString text);
    void accept() override;

private:
    void CommitEditor();
    void FillRow(int row);
    int fNextType = 0;
};
