/*
 * Edits the motif on a private vector of atoms that runs parallel to the table: row i shows
 * mAtoms[i], so both must grow and shrink together. Edits arrive through the table's textChanged
 * and colorChanged signals and go into the vector, while mReady is false during fills made by code
 * so that they are not read back as typing. Atoms with an equal type form one kind. accept commits
 * an open editor, checks numbers and labels, and then replaces the crystal's array as a whole.
 */
#include "crystal/ui/TBasisAtomsDialog.h"

#include "crystal/ui/CrystalNumberFields.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/DrawingHelpers.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TAtomTable.h"

namespace {

QColor AtomQColor(const TAtom& atom)
{
    QColor c;
    RGB16ToQColor(&atom.color, &c);
    return c;
}

QString Fixed4(double v) { return QString::asprintf("%.4f", v); }


} // namespace

TBasisAtomsDialog::TBasisAtomsDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent), mCrystal(crystal)
{
    setWindowTitle(QStringLiteral("Atoms in the Motif"));
    auto* v = new QVBoxLayout(this);
    mTable = new TAtomTable(this);
    mTable->setObjectName(QStringLiteral("tableWidget"));
    mTable->SetupAtomColumns();
    mTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
    mTable->verticalHeader()->setDefaultSectionSize(20);
    v->addWidget(mTable);
    auto* row = new QHBoxLayout;
    QFont big = font();
    big.setPointSize(12);
    addAtomButton = new QPushButton(QStringLiteral("+"), this);
    addAtomButton->setObjectName(QStringLiteral("addAtom"));
    deleteAtomButton = new QPushButton(QStringLiteral("-"), this);
    deleteAtomButton->setObjectName(QStringLiteral("deleteAtom"));
    for (QPushButton* b : {addAtomButton, deleteAtomButton}) {
        b->setFont(big);
        // An auto-default button that has the focus would take Enter, and so add or delete an atom
        // instead of leaving the key to OK.
        b->setAutoDefault(false);
        b->setFixedSize(32, 28);
    }
    row->addWidget(addAtomButton);
    row->addSpacing(12);
    row->addWidget(deleteAtomButton);
    row->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    SetPointSize(box, 8);
    row->addWidget(box);
    v->addLayout(row);
    connect(box, &QDialogButtonBox::accepted, this, &TBasisAtomsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(addAtomButton, &QPushButton::clicked, this, &TBasisAtomsDialog::addAtom);
    connect(deleteAtomButton, &QPushButton::clicked, this, &TBasisAtomsDialog::deleteAtom);
    connect(mTable, &QTableWidget::cellClicked, this, &TBasisAtomsDialog::clickedAtom);

    mAtomCount = crystal && crystal->basisAtoms ? std::max(0, crystal->basisAtomCount) : 0;
    // fNextType must lie above each type in use, or a new atom would join an existing kind by
    // accident. With atomTypeCount 2 and atoms of types 1, 2 and 5 it starts at 3 and ends at 6.
    fNextType = crystal ? crystal->atomTypeCount + 1 : 1;
    for (int i = 0; i < mAtomCount; ++i)
        fNextType = std::max(fNextType, crystal->basisAtoms[i].type + 1);
    mTable->setRowCount(mAtomCount);
    for (int i = 0; i < mAtomCount; ++i) {
        mAtoms.push_back(crystal->basisAtoms[i]);
        FillRow(i);
        // Rows filled at opening show the occupancy as it was read.
        mTable->item(i, 5)->setText(QString::asprintf("%.2f", mAtoms[i].occupancy));
    }
    mReady = true;
    mChanged = false;
    connect(mTable, &TAtomTable::colorChanged, this, &TBasisAtomsDialog::handleColorChanged);
    connect(mTable, &TAtomTable::textChanged, this, &TBasisAtomsDialog::handleTextChanged);
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
        ok->setDefault(true);
        ok->setAutoDefault(true);
        ok->setFocus();
    }
    // Every column as wide as its header and values (the occupancy column was cut
    // off), and the dialog as wide as the table.
    mTable->resizeColumnsToContents();
    // Coordinates are typed into the cells: room for a signed value with
    // five decimals beside the editor's margins.
    const int typed = mTable->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000")) + 16;
    for (int c = 1; c <= 6; ++c)
        mTable->setColumnWidth(c, std::max(mTable->columnWidth(c), typed));
    int width = mTable->verticalHeader()->sizeHint().width() + 2 * mTable->frameWidth() + 24;
    for (int c = 0; c < mTable->columnCount(); ++c)
        width += mTable->columnWidth(c);
    resize(std::max(560, width + 24), 320);
    // Headers and scroll bar as the laid-out table has them.
    layout()->activate();
    // The width worked out above can fall short of what the columns need. With columns of 640 in a
    // viewport of 625 the dialog grows by 15 before its size is fixed.
    const int missing = mTable->horizontalHeader()->length() - mTable->viewport()->width();
    if (missing > 0)
        resize(this->width() + missing, height());
    setFixedSize(size());
}

// Writes all eight cells of a row from mAtoms and reuses items that exist. Writing columns 0 to 6
// can raise textChanged, so mReady must be false here; otherwise handleTextChanged would parse the
// rounded text and turn 0.333333 into 0.3333.
void TBasisAtomsDialog::FillRow(int row)
{
    const TAtom& a = mAtoms[row];
    const QString cells[7] = {AtomSymbolText(a), Fixed4(a.x), Fixed4(a.y), Fixed4(a.z),
                              Fixed4(a.b), Fixed4(a.occupancy), Fixed4(a.radius)};
    for (int c = 0; c < 7; ++c) {
        if (QTableWidgetItem* item = mTable->item(row, c))
            item->setText(cells[c]);
        else
            mTable->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    mTable->SetRowColor(row, AtomQColor(a));
}

void TBasisAtomsDialog::CommitEditor() { CommitOpenCellEditor(mTable); }

void TBasisAtomsDialog::addAtom()
{
    // Committing first lets the copy below include a value still being typed.
    CommitEditor();
    // The commit's Tab makes the first cell of a table without a current cell current, so
    // only an empty table takes a fresh default atom.
    if (!mTable->currentIndex().isValid() && mTable->rowCount() > 0 && mTable->columnCount() > 0)
        mTable->setCurrentCell(0, 0);
    const int r = mTable->currentRow();
    int at;
    if (r >= 0 && r < int(mAtoms.size())) {
        // The copy keeps its label and so stays of the copied atom's kind.
        at = r + 1;
        mAtoms.insert(mAtoms.begin() + at, TAtom(mAtoms[r]));
    } else {
        at = int(mAtoms.size());
        TAtom atom;
        atom.SetElementStyle();
        atom.type = fNextType++;
        mAtoms.push_back(atom);
    }
    // The row goes in at the index used for the vector: with row 1 current, the copy becomes
    // mAtoms[2] and table row 2.
    mTable->insertRow(at);
    const bool ready = mReady;
    mReady = false;
    FillRow(at);
    mReady = ready;
    ++mAtomCount;
    mChanged = true;
}

void TBasisAtomsDialog::deleteAtom()
{
    // Read before CommitEditor, whose Tab moves the current cell on, so that r stays the row the
    // user chose.
    const int r = mTable->currentRow();
    if (r < 0 || r >= int(mAtoms.size()))
        return;
    // A pending edit belongs to the row it was typed in, not to its successor.
    CommitEditor();
    mAtoms.erase(mAtoms.begin() + r);
    mTable->removeRow(r);
    --mAtomCount;
    mChanged = true;
}

void TBasisAtomsDialog::clickedAtom(int, int) {}

void TBasisAtomsDialog::handleColorChanged(int row, QColor color)
{
    if (!mReady || row < 0 || row >= int(mAtoms.size()))
        return;
    // The colour goes to the row and to every atom of its type: with types 1, 2, 1 a pick in row 0
    // also recolours row 2. The swatches are drawn from the converted value, so they show what is
    // stored. No mReady guard is needed, as the table sends no textChanged for the colour column.
    TRGB16Color c;
    QColorToRGB16(&color, &c);
    const int type = mAtoms[row].type;
    for (int i = 0; i < int(mAtoms.size()); ++i)
        if (i == row || mAtoms[i].type == type) {
            mAtoms[i].color = c;
            mTable->SetRowColor(i, AtomQColor(mAtoms[i]));
        }
    mChanged = true;
    update();
}

void TBasisAtomsDialog::handleTextChanged(int row, int column, QString text)
{
    if (!mReady || row < 0 || row >= int(mAtoms.size()))
        return;
    TAtom& atom = mAtoms[row];
    if (column == 0) {
        const QByteArray latin = text.trimmed().toLatin1();
        const int n = AtomicNumberFromElementName(latin.constData());
        if (n >= 1 && n <= 92) {
            // The whole cell text decides the kind, ignoring case. With rows "Cu1" and "O1",
            // typing "cu1" in a third row joins the first row's type and takes its element, colour
            // and radius, while "Cu2" finds no match and gets a new type.
            int match = -1;
            for (int i = 0; i < mTable->rowCount() && match < 0; ++i)
                if (i != row && i < int(mAtoms.size()) && mTable->item(i, 0) &&
                    mTable->item(i, 0)->text().compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                    match = i;
            if (match >= 0) {
                const TAtom& other = mAtoms[match];
                atom.element = other.element;
                atom.atomicNumber = other.atomicNumber;
                atom.color = other.color;
                atom.radius = other.radius;
                atom.type = other.type;
            } else {
                atom.SetElement(n);
                atom.ApplyElementTables();
                atom.SetElementStyle();
                atom.type = fNextType++;
            }
            char symbol[8], label[256];
            SplitElementName(latin.constData(), symbol, sizeof symbol, label, sizeof label);
            atom.SetLabel(label);
            // Setting the radius text would come back here as an edit of column 6 and store the
            // rounded number, 1.23456 as 1.2346.
            const bool ready = mReady;
            mReady = false;
            mTable->SetRowColor(row, AtomQColor(atom));
            if (QTableWidgetItem* radius = mTable->item(row, 6))
                radius->setText(Fixed4(atom.radius));
            mReady = ready;
        }
    } else if (column >= 1 && column <= 6) {
        // Letters are kept as typed and refused by OK, never taken as 0.
        double v = 0;
        // Column 1 maps to index 0, so column 4 (DW) writes b. On text that cannot be read the
        // atom keeps its previous value.
        double* fields[6] = {&atom.x, &atom.y, &atom.z, &atom.b, &atom.occupancy, &atom.radius};
        if (ReadCrystalNumber(text, v))
            *fields[column - 1] = v;
    }
    mChanged = true;
}

void TBasisAtomsDialog::accept()
{
    CommitEditor();
    // All number cells are checked before anything reaches the crystal, even when nothing was
    // changed. The first bad one, say "0.2x", becomes the current cell and the dialog stays open;
    // a blank cell passes.
    for (int i = 0; i < mTable->rowCount(); ++i)
        for (int c = 1; c <= 6; ++c) {
            const QTableWidgetItem* cell = mTable->item(i, c);
            double v = 0;
            if (cell && !cell->text().trimmed().isEmpty() && !ReadCrystalNumber(cell->text(), v)) {
                mTable->setCurrentCell(i, c);
                ShowAlert(ImproperNumberText(cell->text()));
                return;
            }
        }
    if (!mCrystal || !mChanged) {
        QDialog::accept();
        return;
    }
    // Labels are taken again from the cell text, so the length test sees the label as typed and
    // not the one stored in the atom. A failure in a later row leaves earlier labels changed in
    // mAtoms only, not in the crystal.
    for (int i = 0; i < int(mAtoms.size()); ++i) {
        const QTableWidgetItem* cell = mTable->item(i, 0);
        const QByteArray latin = cell ? cell->text().trimmed().toLatin1() : QByteArray();
        char symbol[256], label[256];
        SplitElementName(latin.constData(), symbol, sizeof symbol, label, sizeof label);
        if (std::strlen(label) > std::size_t(TAtom::kLabelSize - 1)) {
            ShowAlert(QStringLiteral("The label \"%1\" in row %2 is longer than %3 characters.")
                          .arg(QString::fromLatin1(label)).arg(i + 1).arg(TAtom::kLabelSize - 1));
            return;
        }
        mAtoms[i].SetLabel(label);
    }
    const int n = int(mAtoms.size());
    TAtom* block = n > 0 ? new TAtom[n] : nullptr;
    for (int i = 0; i < n; ++i)
        block[i] = mAtoms[i];
    // The new array is complete before the old one is freed. delete[] requires basisAtoms to come
    // from new[], and pointers into the old array dangle from here on. An empty motif is stored as
    // null with count 0.
    delete[] mCrystal->basisAtoms;
    mCrystal->basisAtoms = block;
    mCrystal->basisAtomCount = n;
    QDialog::accept();
}
