#pragma once
// "Atom Refinement Parameters": one row per atom of the refinement's groups
// (an atom listed in two groups has two rows, the later one deciding) with
// its element, x, y, z, Debye-Waller factor and occupancy, each with a box
// that lets the refinement change it; a click on an "On" header turns that
// column all on or all off. "Test each variable separately" is the engine's
// one-quantity-per-trial choice. Cancel changes nothing.
#include <QDialog>

#include <array>
#include <cstdint>

class CCrystal;
class QCheckBox;
class QTableWidget;
struct TRefinementList;

class TAtomRefinementDialog : public QDialog {
public:
    TAtomRefinementDialog(bool* modifyOneByOne, QWidget* parent = nullptr);

    void FillAtomTable(const CCrystal& model, const TRefinementList& list);
    // The boxes back into the atoms' flags (bits 1, 2, 4, 8, 16; the others kept)
    // and into the groups' copies of them.
    void StoreRefinementFlags(CCrystal& model, TRefinementList& list) const;
    void accept() override;

    // Header click: columns 2, 4, 6, 8 and 10 toggle all their boxes.
    void columnClicked(int column);

    QTableWidget* fTable = nullptr;
    QCheckBox* fTestEach = nullptr;

private:
    bool* fModifyOneByOne;
    std::array<bool, 5> fAllOn{};
};
