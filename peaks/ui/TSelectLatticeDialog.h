#pragma once
// "Select Lattice": one row per lattice of the list (the current basis
// first, then the alternatives found for it) with its vectors, lengths and
// angle; the user picks a row.
#include <QDialog>
#include <vector>

class QTableWidget;
class TLattice;

class TSelectLatticeDialog : public QDialog {
    Q_OBJECT
public:
    TSelectLatticeDialog(const std::vector<TLattice*>& lattices, QWidget* parent = nullptr);
    // The table's current row, -1 when none.
    int SelectedRow() const;

private:
    QTableWidget* fTable = nullptr;
};

// Offers the lattice's simpler bases beside its own and gives it the basis
// the user picks (vectors with counts 1 and scale 1; the origin and the
// lattice's place stay). No dialog when there is none; false when nothing
// changed.
bool SelectAlternativeLattice(TLattice* lattice);
