#pragma once
// The starting values of a lattice fit: vectors u and v, origin and the
// tolerance (fraction of the lattice constant) within which a peak counts.
// OK writes all of them into the lattice and the tolerance; Cancel leaves
// both. Callers hand it a working copy so the shown lattice changes only
// after OK.
#include <QDialog>

class QLineEdit;
class TLattice;

class TRefineLatticeDialog : public QDialog {
    Q_OBJECT
public:
    TRefineLatticeDialog(TLattice* lattice, float* tolerance, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    TLattice* fLattice;
    float* fTolerance;
    QLineEdit* fUx = nullptr;
    QLineEdit* fUy = nullptr;
    QLineEdit* fVx = nullptr;
    QLineEdit* fVy = nullptr;
    QLineEdit* fOx = nullptr;
    QLineEdit* fOy = nullptr;
    QLineEdit* fToleranceEdit = nullptr;
};
