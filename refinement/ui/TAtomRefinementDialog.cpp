/*
 * Shows the refinement flags of the atoms in a list of groups as check boxes, and copies the boxes
 * back into the atoms and groups on request. Table rows carry no atom index: FillAtomTable and
 * StoreRefinementFlags find an atom's row by walking the groups in the same order. The caller must
 * therefore fill the table first and store with an unchanged list and model. accept() itself
 * writes only the choice to test variables separately.
 */
#include "refinement/ui/TAtomRefinementDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "crystal/model/CCrystal.h"
#include "crystal/model/RefinementCrystalLink.h"
#include "refinement/ui/RefinementAtomTypes.h"

TAtomRefinementDialog::TAtomRefinementDialog(bool* modifyOneByOne, QWidget* parent)
    : QDialog(parent), fModifyOneByOne(modifyOneByOne)
{
    setWindowTitle(QStringLiteral("Atom Refinement Parameters"));
    resize(614, 328);
    auto* top = new QLabel(QStringLiteral("Optimize checked properties for atoms in the selected list"));
    top->setObjectName(QStringLiteral("label_8"));
    fTable = new QTableWidget(0, 11);
    fTable->setObjectName(QStringLiteral("tableWidget"));
    QFont font = fTable->font();
    font.setPointSize(8);
    fTable->setFont(font);
    fTable->horizontalHeader()->setDefaultSectionSize(50);
    // Column 0 is the element; then each quantity q from 0 to 4 has its value in column 1 + 2q and
    // its box in column 2 + 2q. Filling, storing and header clicks all rely on this layout.
    fTable->setHorizontalHeaderLabels({"Name", "X", "On", "Y", "On", "Z", "On", "Dw", "On", "Occ", "On"});
    auto* bottom = new QLabel(QString::fromUtf8("Clicking on the text \u201cOn\u201d toggles refinement on/off for all atoms"));
    bottom->setObjectName(QStringLiteral("label"));
    fTestEach = new QCheckBox(QStringLiteral("Test each variable separately"));
    fTestEach->setObjectName(QStringLiteral("testEach"));
    // The pointer may be null; the box then starts unchecked and accept() writes nothing through
    // it.
    fTestEach->setChecked(modifyOneByOne && *modifyOneByOne);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(fTable);
    layout->addWidget(bottom);
    layout->addWidget(fTestEach);
    layout->addWidget(buttons);
    connect(fTable->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { columnClicked(c); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TAtomRefinementDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TAtomRefinementDialog::FillAtomTable(const CCrystal& model, const TRefinementList& list)
{
    int rows = 0;
    // A group counts as many rows as it has both claimed members and stored indices: numInGroup 4
    // with 3 indices gives 3 rows. A negative numInGroup counts as 0, so it cannot reduce the
    // total.
    for (const TRefinementGroup& g : list.groups)
        rows += std::max(0, std::min(g.numInGroup, int(g.atomIndex.size())));
    fTable->setRowCount(rows);
    fAllOn.fill(true);
    int row = 0;
    for (const TRefinementGroup& g : list.groups)
        for (int k = 0; k < std::min(g.numInGroup, int(g.atomIndex.size())); ++k, ++row) {
            const int index = g.atomIndex[std::size_t(k)];
            // An index outside the model leaves its row blank, but the loop still advances the
            // row. StoreRefinementFlags skips in the same way, so the rows after it stay matched
            // to their atoms.
            if (index < 0 || index >= model.mNumberOfAtoms)
                continue;
            const TAtom& atom = model.mUnitCellAtoms[index];
            auto text = [this, row](int column, const QString& s) {
                auto* item = new QTableWidgetItem(s);
                fTable->setItem(row, column, item);
            };
            text(0, RefinementElementSymbol(atom.atomicNumber));
            const double values[5] = {atom.x, atom.y, atom.z, atom.b, atom.occupancy};
            for (int q = 0; q < 5; ++q) {
                text(1 + 2 * q, QString::asprintf("%2.4f", values[q]));
                auto* box = new QTableWidgetItem;
                box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                // Bit q of the flags belongs to quantity q; for the Debye-Waller factor q is 3, so
                // the bit tested is 8 and the box is in column 8.
                const bool on = (atom.refineFlags & (1u << q)) != 0;
                box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
                // Stays true only while every atom so far has this quantity on, so the first
                // header click turns a full column off and a mixed one on.
                fAllOn[std::size_t(q)] = fAllOn[std::size_t(q)] && on;
                fTable->setItem(row, 2 + 2 * q, box);
            }
        }
}

void TAtomRefinementDialog::columnClicked(int column)
{
    // Only the "On" headers act. Column 6 gives index 6 / 2 - 1 = 2, the entry for z.
    if (column < 2 || column > 10 || column % 2 != 0)
        return;
    bool& on = fAllOn[std::size_t(column / 2 - 1)];
    on = !on;
    // Rows skipped while filling have no box, hence the test for null.
    for (int row = 0; row < fTable->rowCount(); ++row)
        if (QTableWidgetItem* box = fTable->item(row, column))
            box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    fTable->viewport()->update();
}

void TAtomRefinementDialog::StoreRefinementFlags(CCrystal& model, TRefinementList& list) const
{
    int row = 0;
    for (TRefinementGroup& g : list.groups)
        for (int k = 0; k < std::min(g.numInGroup, int(g.atomIndex.size())); ++k, ++row) {
            const int index = g.atomIndex[std::size_t(k)];
            if (index < 0 || index >= model.mNumberOfAtoms)
                continue;
            TAtom& atom = model.mUnitCellAtoms[index];
            // Clears the five refinement bits and keeps the upper three. Flags 0x23 with only the
            // X and Occ boxes checked become 0x20, then 0x21, then 0x31.
            std::uint8_t flags = atom.refineFlags & std::uint8_t(~0x1Fu);
            for (int q = 0; q < 5; ++q) {
                const QTableWidgetItem* box = fTable->item(row, 2 + 2 * q);
                if (box && box->checkState() == Qt::Checked)
                    flags = std::uint8_t(flags | (1u << q));
            }
            atom.refineFlags = flags;
            // The group's flag array may be shorter than its index array; the atom still gets its
            // flags then.
            if (std::size_t(k) < g.refinementFlag.size())
                g.refinementFlag[std::size_t(k)] = flags;
        }
}

void TAtomRefinementDialog::accept()
{
    if (fModifyOneByOne)
        *fModifyOneByOne = fTestEach->isChecked();
    QDialog::accept();
}
