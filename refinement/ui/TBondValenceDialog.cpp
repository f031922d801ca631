/*
 * Edits the engine's list of bond-valence entries in a table, with two element lists and seven
 * number fields as the form for one entry. Clicking a row copies it into the form; Add and Modify
 * copy the form into a row. The table is the working copy and holds everything as text, so the
 * engine stays unchanged until accept() parses all rows and replaces the whole list. The overall
 * weight of the term is edited beside it and stored at the same moment.
 */
#include "refinement/ui/TBondValenceDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ui/DialogRunner.h"
#include "crystal/model/AtomTypes.h"
#include "refinement/StructureRefinement.h"
#include "refinement/ui/ElementPairPicker.h"
#include "refinement/ui/RefinementAtomTypes.h"

namespace bond_valence_dialog {



// Column 0 is the active box, columns 1 and 2 are the element symbols and columns 3 to 9 the seven
// numbers. The numbers keep the order of fFields, so field i belongs to column 3 + i; a change of
// order must be made in the headers, widths, fields, FillBondTable and accept() together.
constexpr int kColumns = 10;
const char* const kHeaders[kColumns] = {"Active",    "From",           "To",            "Minimum", "Maximum",
                                        "Valence",   "Tolerance",      "Bond Parameter", "Bond Constant", "Weight"};
constexpr int kWidths[kColumns] = {50, 50, 50, 80, 80, 80, 80, 100, 100, 60};

} // namespace bond_valence_dialog

using namespace bond_valence_dialog;

TBondValenceDialog::TBondValenceDialog(StructureRefinement& engine, QWidget* parent)
    : QDialog(parent), fEngine(engine)
{
    setObjectName(QStringLiteral("TBondValenceDialog"));
    setWindowTitle(QStringLiteral("Bond Distance 'Energy'"));
    resize(777, 387);
    auto* group = new QGroupBox(QStringLiteral("Chemical Constraint"));
    group->setObjectName(QStringLiteral("groupBox"));
    // The picker supplies the two element lists and the three buttons ready made; adding them to
    // the group's grid below gives them their parent.
    const TElementPairPicker picker = MakeElementPairPicker(engine);
    fFirstAtom = picker.first;
    fSecondAtom = picker.second;
    fAddBond = picker.add;
    fDeleteBond = picker.remove;
    fModifyBond = picker.modify;
    // Position decides what a field means, not its object name. Field 4 is labelled "Bond
    // Parameter:" and ends up in bondValenceR0, field 5 is labelled "Bond Constant:" and ends up
    // in bondValenceBParameter.
    const char* names[7] = {"minDistance", "maxDistance", "valence", "valenceTolerance", "bondConstant", "bFactor",
                            "weight"};
    const QString labels[7] = {QString::fromUtf8("Min Distance [\u00c5] :"), QString::fromUtf8("Max Distance [\u00c5] :"),
                               QStringLiteral("Valence:"),        QStringLiteral("Tolerance"),
                               QStringLiteral("Bond Parameter:"), QStringLiteral("Bond Constant:"),
                               QStringLiteral("Weight:")};
    // The element lists and the line between them span rows 1 to 7, beside the seven fields, and
    // the buttons take row 8.
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Bond between")), 0, 0);
    grid->addWidget(fFirstAtom, 1, 0, 7, 1);
    auto* between = new QFrame;
    between->setObjectName(QStringLiteral("line"));
    between->setFrameShape(QFrame::HLine);
    between->setFrameShadow(QFrame::Sunken);
    between->setFixedWidth(16);
    grid->addWidget(between, 1, 1, 7, 1);
    grid->addWidget(fSecondAtom, 1, 2, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("Bond Criteria")), 0, 3);
    for (int i = 0; i < 7; ++i) {
        fFields[i] = new QLineEdit;
        fFields[i]->setObjectName(QLatin1String(names[i]));
        fFields[i]->setMaximumWidth(60);
        auto* label = new QLabel(labels[i]);
        if (i == 6)
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, 1 + i, 3);
        grid->addWidget(fFields[i], 1 + i, 4);
    }
    grid->addWidget(fAddBond, 8, 0);
    grid->addWidget(fDeleteBond, 8, 2);
    grid->addWidget(fModifyBond, 8, 3);

    auto* tableBox = new QGroupBox;
    tableBox->setObjectName(QStringLiteral("groupBox_2"));
    fTable = new QTableWidget(0, kColumns);
    fTable->setObjectName(QStringLiteral("tableWidget"));
    QStringList headers;
    for (const char* h : kHeaders)
        headers << QString::fromLatin1(h);
    fTable->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < kColumns; ++c)
        fTable->setColumnWidth(c, kWidths[c]);
    // The weight of the whole bond-valence term in the run's configuration energy.
    fGlobalWeight = new QLineEdit(QString::number(engine.mBondValenceWeight, 'g', 6));
    fGlobalWeight->setObjectName(QStringLiteral("globalWeight"));
    fGlobalWeight->setMaximumWidth(60);
    auto* tableLayout = new QVBoxLayout(tableBox);
    tableLayout->addWidget(fTable);
    auto* overall = new QHBoxLayout;
    overall->addWidget(new QLabel(QStringLiteral("Overall Weight")));
    overall->addWidget(fGlobalWeight);
    overall->addStretch(1);
    tableLayout->addLayout(overall);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(tableBox);
    layout->addWidget(buttons);

    // The form starts from the first entry, or from defaults when the list is empty. The first
    // four fields show two decimals and the last three show three, so that a value such as 1.815
    // is not cut short.
    if (!engine.mBondStrengthList.empty()) {
        const TBondStrength& b = engine.mBondStrengthList.front();
        const double values[7] = {b.minBondLength, b.maxBondLength, b.valenceSum, b.valenceTolerance,
                                  b.bondValenceR0, b.bondValenceBParameter, b.weight};
        for (int i = 0; i < 7; ++i)
            fFields[i]->setText(QString::asprintf(i < 4 ? "%.2f" : "%.3f", values[i]));
    } else {
        // The starting weight depends on the fitting method: "1.000" for method 1, "0.100" for the
        // others.
        const double values[7] = {1.0, 3.0, 2.0, 0.5, 1.815, 0.37, engine.mAnnealing.fittingMethod == 1 ? 1.0 : 0.1};
        for (int i = 0; i < 7; ++i)
            fFields[i]->setText(QString::asprintf(i < 4 ? "%.2f" : "%.3f", values[i]));
    }
    FillBondTable();
    connect(fFirstAtom, &QListWidget::itemClicked, this, &TBondValenceDialog::selectFirstAtom);
    connect(fSecondAtom, &QListWidget::itemClicked, this, &TBondValenceDialog::selectSecondAtom);
    connect(fTable, &QTableWidget::itemClicked, this, &TBondValenceDialog::selectBond);
    connect(fAddBond, &QPushButton::clicked, this, &TBondValenceDialog::doAddBond);
    connect(fDeleteBond, &QPushButton::clicked, this, &TBondValenceDialog::doDeleteBond);
    connect(fModifyBond, &QPushButton::clicked, this, &TBondValenceDialog::doModifyBond);
    connect(buttons, &QDialogButtonBox::accepted, this, &TBondValenceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Writes columns 1 to 9 from the two symbols followed by the numbers, so column c takes text c - 1
// and column 3 the first number. Column 0 is left alone, which lets a modified row keep its active
// box. The cells cannot be edited in place; changes go through the form. Should a text be missing,
// value() yields an empty cell.
void TBondValenceDialog::SetRow(int row, const QString& first, const QString& second, const QStringList& numbers)
{
    const QStringList texts = QStringList{first, second} + numbers;
    for (int c = 1; c < kColumns; ++c) {
        auto* item = new QTableWidgetItem(texts.value(c - 1));
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        fTable->setItem(row, c, item);
    }
}

// Rebuilds the rows from the engine's list, in its order. Numbers are written with six significant
// digits, which hides the float's rounding tail: 0.37 stored as a float shows as 0.37. accept()
// reads these texts back, so six digits is also the precision an untouched row keeps.
void TBondValenceDialog::FillBondTable()
{
    const std::vector<TBondStrength>& list = fEngine.mBondStrengthList;
    fTable->setRowCount(int(list.size()));
    for (int i = 0; i < int(list.size()); ++i) {
        const TBondStrength& b = list[std::size_t(i)];
        auto* box = new QTableWidgetItem;
        box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        box->setCheckState(b.active ? Qt::Checked : Qt::Unchecked);
        fTable->setItem(i, 0, box);
        SetRow(i, RefinementElementSymbol(b.firstAtomNdx), RefinementElementSymbol(b.secondAtomNdx),
               {QString::number(double(b.minBondLength), 'g', 6), QString::number(double(b.maxBondLength), 'g', 6), QString::number(double(b.valenceSum), 'g', 6), QString::number(double(b.valenceTolerance), 'g', 6),
                QString::number(double(b.bondValenceR0), 'g', 6), QString::number(double(b.bondValenceBParameter), 'g', 6), QString::number(double(b.weight), 'g', 6)});
    }
    // The unique connection keeps a second fill from connecting the header again, which would run
    // rowClicked twice for each click.
    connect(fTable->verticalHeader(), &QHeaderView::sectionClicked, this, &TBondValenceDialog::rowClicked,
            Qt::UniqueConnection);
}

// Remembers the clicked symbol for doAddBond. Add becomes available only when both lists have been
// clicked, in either order; the same element may be chosen on both sides.
void TBondValenceDialog::selectFirstAtom(QListWidgetItem* item)
{
    fFirstChosen = false;
    if (!item)
        return;
    fFirstSymbol = item->text();
    fFirstChosen = true;
    fAddBond->setEnabled(fSecondChosen);
}

void TBondValenceDialog::selectSecondAtom(QListWidgetItem* item)
{
    fSecondChosen = false;
    if (!item)
        return;
    fSecondSymbol = item->text();
    fSecondChosen = true;
    fAddBond->setEnabled(fFirstChosen);
}

// Appends a row from the last clicked symbols and the current field texts. Neither the numbers nor
// a pair already in the table is checked here, so adding the same pair twice gives two rows.
void TBondValenceDialog::doAddBond()
{
    const int row = fTable->rowCount();
    fTable->insertRow(row);
    auto* box = new QTableWidgetItem;
    box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    box->setCheckState(Qt::Unchecked);  // a new entry starts inactive
    fTable->setItem(row, 0, box);
    QStringList numbers;
    for (QLineEdit* f : fFields)
        numbers << f->text();
    SetRow(row, fFirstSymbol, fSecondSymbol, numbers);
}

// Reached from the row header directly and from a cell through selectBond, so either click enables
// Modify and Delete and loads the row into the form.
void TBondValenceDialog::rowClicked(int row)
{
    fModifyBond->setEnabled(true);
    fDeleteBond->setEnabled(true);
    ShowBond(row);
}

void TBondValenceDialog::selectBond(QTableWidgetItem* item)
{
    if (item)
        rowClicked(item->row());
}

// Copies a row into the form. Making an entry current does not emit itemClicked, so the symbols
// remembered for Add stay those last clicked, while Modify reads the entries made current here.
void TBondValenceDialog::ShowBond(int row)
{
    if (row < 0 || row >= fTable->rowCount())
        return;
    auto text = [this, row](int c) { return fTable->item(row, c) ? fTable->item(row, c)->text() : QString(); };
    // Each list is searched for the symbol in its own column and stops at the first match. A
    // symbol the list does not hold leaves its current entry as it is.
    for (auto [list, column] : {std::pair{fFirstAtom, 1}, std::pair{fSecondAtom, 2}})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == text(column)) {
                list->setCurrentRow(i);
                break;
            }
    for (int i = 0; i < 7; ++i)
        fFields[i]->setText(text(3 + i));
}

void TBondValenceDialog::doModifyBond()
{
    // Works on the table's selection rather than on the row last shown, and does nothing when no
    // cell is selected. With several cells selected, the row of the first one is used.
    const QList<QTableWidgetItem*> selected = fTable->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = selected.front()->row();
    // A list without a current element keeps the row's own symbol.
    auto symbol = [this, row](QListWidget* list, int column) {
        if (QListWidgetItem* current = list->currentItem())
            return current->text();
        return fTable->item(row, column) ? fTable->item(row, column)->text() : QString();
    };
    QStringList numbers;
    for (QLineEdit* f : fFields)
        numbers << f->text();
    // Only the symbols and numbers are replaced, so an active entry stays active after a change.
    SetRow(row, symbol(fFirstAtom, 1), symbol(fSecondAtom, 2), numbers);
}

void TBondValenceDialog::doDeleteBond()
{
    const QList<QTableWidgetItem*> selected = fTable->selectedItems();
    // Removes one row of the table; the engine loses the entry only when the dialog is accepted.
    if (!selected.isEmpty())
        fTable->removeRow(selected.front()->row());
}

// Builds a new list with one entry per row, in table order, then swaps it in for the old one.
// Nothing of an old entry carries over except what its cells hold, so a new member of
// TBondStrength needs a column or has to be carried across here.
void TBondValenceDialog::accept()
{
    std::vector<TBondStrength> list;
    for (int row = 0; row < fTable->rowCount(); ++row) {
        // A missing cell reads as empty text, which the number columns turn into 0.
        auto text = [this, row](int c) { return fTable->item(row, c) ? fTable->item(row, c)->text() : QString(); };
        TBondStrength b;
        // Written set: the bond-valence energy counts only set, active entries.
        b.set = true;
        b.active = fTable->item(row, 0) && fTable->item(row, 0)->checkState() == Qt::Checked;
        b.firstAtomNdx = std::int16_t(AtomicNumberFromSymbol(text(1).toLatin1().constData()));
        b.secondAtomNdx = std::int16_t(AtomicNumberFromSymbol(text(2).toLatin1().constData()));
        // toFloat gives 0 for text it cannot parse and expects a decimal point whatever the
        // locale, so "1,5" is stored as 0. No range or order is enforced between minimum and
        // maximum.
        b.minBondLength = text(3).toFloat();
        b.maxBondLength = text(4).toFloat();
        b.valenceSum = text(5).toFloat();
        b.valenceTolerance = text(6).toFloat();
        b.bondValenceR0 = text(7).toFloat();
        b.bondValenceBParameter = text(8).toFloat();
        b.weight = text(9).toFloat();
        list.push_back(b);
    }
    fEngine.mBondStrengthList = std::move(list);
    bool number = false;
    const double weight = fGlobalWeight->text().trimmed().toDouble(&number);
    // Text that is not a number, or a negative one, leaves the engine's present weight in place
    // while the dialog still closes. Zero is accepted.
    if (number && weight >= 0.0)
        fEngine.mBondValenceWeight = weight;
    QDialog::accept();
}

bool EditBondValences(StructureRefinement& engine)
{
    // The engine is passed by reference and changed before the call returns true; on false it is
    // as it was.
    TBondValenceDialog dialog(engine, nullptr);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
