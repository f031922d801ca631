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
