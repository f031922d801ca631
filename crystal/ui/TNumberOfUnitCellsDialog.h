#pragma once
// How many unit cells a crystal view draws along a, b and c. OK asks the
// crystal whether it can draw that many before anything is allocated and
// stays open with the reason when it cannot. Interface thread only.
#include <QDialog>

class QLineEdit;
class TCrystal;

class TNumberOfUnitCellsDialog : public QDialog {
    Q_OBJECT
public:
    // crystal (may be null) judges whether the counts can be drawn.
    TNumberOfUnitCellsDialog(int na, int nb, int nc, QWidget* parent = nullptr, const TCrystal* crystal = nullptr);

    int cellsA = 1, cellsB = 1, cellsC = 1;

public slots:
    void accept() override;

private:
    QLineEdit* fFields[3] = {};
    const TCrystal* fCrystal = nullptr;
};

// The context-menu command: runs the dialog on the crystal's counts and, when
// accepted with other counts, draws that many cells. True when the view changed.
bool RunNumberOfUnitCellsDialog(TCrystal& crystal, QWidget* parent);
