#pragma once
// "Lattice Parameters": the lattice's spanning vectors U and V (a lattice
// vector times its count), origin and counts. OK writes only what the user
// typed into, so values shown rounded to two decimals keep their precision;
// the lattice then derives its vectors from the spans and counts. A lattice
// over a line plot offers only U, the x origin and the count of U.
#include <QDialog>

class QLabel;
class QLineEdit;
class TLattice;

class TEditLatticeDialog : public QDialog {
    Q_OBJECT
public:
    TEditLatticeDialog(TLattice* lattice, QWidget* parent = nullptr);

public slots:
    void accept() override;
    void editU() { fEditedU = true; }
    void editV() { fEditedV = true; }
    void editOrigin() { fEditedOrigin = true; }
    void editNumU() { fEditedNumU = true; }
    void editNumV() { fEditedNumV = true; }

private:
    TLattice* fLattice;
    QLineEdit* fUx = nullptr;
    QLineEdit* fUy = nullptr;
    QLineEdit* fVx = nullptr;
    QLineEdit* fVy = nullptr;
    QLineEdit* fOx = nullptr;
    QLineEdit* fOy = nullptr;
    QLineEdit* fNumU = nullptr;
    QLineEdit* fNumV = nullptr;
    bool fEditedU = false;
    bool fEditedV = false;
    bool fEditedOrigin = false;
    bool fEditedNumU = false;
    bool fEditedNumV = false;
};

// The angle between the lattice's vectors in degrees (0 ... 180); exactly 90
// when they are perpendicular or one is zero.
double LatticeGamma(const TLattice& lattice);
