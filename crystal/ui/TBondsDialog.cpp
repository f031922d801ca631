/*
 * Edits a crystal's bond rules live: there is no OK or Cancel, and an accepted change goes
 * straight into crystal->bonds. Row k of the table stands for rule k of that list, so rows and
 * rules must stay in step. Code that writes cells clears mReady so that itemChanged does not take
 * the new text for typing. ShowRule makes a row the selected one and loads its values into the
 * input fields, which addBond reads for a new rule. Where both are needed, Recompute runs before
 * Redraw.
 */
#include "crystal/ui/TBondsDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/BondList.h"
#include "crystal/model/TAtom.h"

namespace {

QString ElementText(int z)
{
    const char* s = ElementSymbolFor(z);
    return QString::fromLatin1(s ? s : "?");
}

bool ValidElement(int z) { return z >= 1 && z <= 92; }

float CellFloat(const QString& text, bool* ok)
{
    return text.trimmed().toFloat(ok);
}

} // namespace

TBondsDialog::TBondsDialog(TCrystalObject* crystal, QWidget* parent) : QDialog(parent), mCrystal(crystal)
{
    setWindowTitle(QStringLiteral("Edit Bond Properties: ") + QString::fromLatin1(crystal ? crystal->name : ""));
    auto* v = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    for (int c = 0; c < 2; ++c) {
        auto* caption = new QLabel(c == 0 ? QStringLiteral("From") : QStringLiteral("To"), this);
        SetPointSize(caption, 9);
        top->addWidget(caption, 0, c);
    }
    fromAtom = new QComboBox(this);
    fromAtom->setObjectName(QStringLiteral("fromAtom"));
    toAtom = new QComboBox(this);
    toAtom->setObjectName(QStringLiteral("toAtom"));
    minBondLength = new QLineEdit(QStringLiteral("0.00"), this);
    minBondLength->setObjectName(QStringLiteral("minBondLength"));
    QFont arial = minBondLength->font();
    arial.setFamily(QStringLiteral("Arial"));
    arial.setPointSize(8);
    minBondLength->setFont(arial);
    maxBondLength = new QLineEdit(QStringLiteral("2.35"), this);
    maxBondLength->setObjectName(QStringLiteral("maxBondLength"));
    addBondButton = new QPushButton(QStringLiteral("+"), this);
    addBondButton->setObjectName(QStringLiteral("addBond"));
    top->addWidget(fromAtom, 1, 0);
    top->addWidget(toAtom, 1, 1);
    top->addWidget(minBondLength, 1, 2);
    top->addWidget(maxBondLength, 1, 3);
    top->addWidget(addBondButton, 1, 4);
    v->addLayout(top);
    mTable = new QTableWidget(this);
    mTable->setObjectName(QStringLiteral("bondTable"));
    SetPointSize(mTable, 8);
    mTable->setColumnCount(6);
    mTable->setHorizontalHeaderLabels({QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Min"),
                                       QStringLiteral("Max"), QStringLiteral("Width"), QStringLiteral("Draw")});
    mTable->horizontalHeader()->setDefaultSectionSize(50);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->verticalHeader()->setDefaultSectionSize(20);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(mTable);
    auto* bottom = new QHBoxLayout;
    auto* deactivate = new QPushButton(QStringLiteral("Deactivate All"), this);
    deactivate->setObjectName(QStringLiteral("deactivateAll_2"));
    auto* activate = new QPushButton(QStringLiteral("Activate All"), this);
    activate->setObjectName(QStringLiteral("activateAll"));
    deleteBondButton = new QPushButton(QStringLiteral("-"), this);
    deleteBondButton->setObjectName(QStringLiteral("deleteBond"));
    bottom->addWidget(deactivate);
    bottom->addWidget(activate);
    bottom->addStretch();
    bottom->addWidget(deleteBondButton);
    v->addLayout(bottom);
    // QDialog makes its push buttons auto-default, so Enter in a length field could otherwise
    // press one of these.
    for (QPushButton* b : {addBondButton, deleteBondButton, activate, deactivate})
        b->setAutoDefault(false);
    // The window can be resized only a little: from the size its contents
    // want to an eighth more each way.
    const QSize start = sizeHint();
    resize(start);
    setMinimumSize(start);
    setMaximumSize(start + QSize(start.width() / 8, start.height() / 8));
    SetTabOrderByName(this, {"bondTable", "fromAtom", "toAtom", "minBondLength", "maxBondLength", "addBond",
                             "deactivateAll_2", "activateAll", "deleteBond"});

    connect(addBondButton, &QPushButton::clicked, this, &TBondsDialog::addBond);
    connect(deleteBondButton, &QPushButton::clicked, this, &TBondsDialog::deleteBond);
    connect(mTable, &QTableWidget::cellClicked, this, &TBondsDialog::drawClicked);
    connect(mTable, &QTableWidget::itemSelectionChanged, this, &TBondsDialog::tableClicked);
    connect(mTable, &QTableWidget::itemChanged, this, &TBondsDialog::itemChanged);
    connect(activate, &QPushButton::clicked, this, &TBondsDialog::activateAll);
    connect(deactivate, &QPushButton::clicked, this, &TBondsDialog::deactivateAll);

    mSelectedRow = -1;
    deleteBondButton->setEnabled(false);
    // The signals are already connected while the table is filled; mReady is still false, so
    // itemChanged ignores the cells written below.
    const int rules = RuleCount();
    mTable->setRowCount(rules);
    if (crystal && crystal->atomTypeCount > 0 && crystal->atomTypeNumbers)
        for (int t = 0; t < crystal->atomTypeCount; ++t)
            mElements.push_back(crystal->atomTypeNumbers[t]);
    // Without atom types the choice lists are built from the rules, in order of first use and
    // without repeats: rules Na-Cl and Cl-Cs give Na, Cl, Cs.
    const bool fromRules = mElements.empty();
    for (int k = 0; k < rules; ++k) {
        TBondData* rule = GetBond(crystal->bonds, k);
        // An element outside 1 to 92 is replaced by 29, copper, in the crystal's own rule. This
        // has to come before the number goes into mElements and into the row.
        if (!ValidElement(rule->element1))
            rule->element1 = 29;
        if (!ValidElement(rule->element2))
            rule->element2 = 29;
        if (fromRules)
            for (int z : {int(rule->element1), int(rule->element2)})
                if (std::find(mElements.begin(), mElements.end(), z) == mElements.end())
                    mElements.push_back(z);
        FillRow(k, *rule);
    }
    for (QComboBox* list : {fromAtom, toAtom}) {
        list->clear();
        for (int z : mElements)
            list->addItem(ElementText(z));
    }
    // The lists must be filled by now, because ShowRule looks up the rule's elements in them. With
    // no rules, row 0 does not exist and deleteBond refuses it, since 0 is not below RuleCount().
    mSelectedRow = 0;
    if (rules > 0) {
        mTable->selectRow(0);
        ShowRule(0);
    }
    UpdateAddButton();
    mReady = true;
}

TBondsDialog::~TBondsDialog()
{
    // The crystal's pointer is cleared only while it still refers to this dialog, so another
    // window registered there is kept. The crystal must outlive the dialog, as it is read here.
    if (mCrystal && mCrystal->bondsWindow == this)
        mCrystal->bondsWindow = nullptr;
}

int TBondsDialog::RuleCount() const { return mCrystal ? CountBonds(mCrystal->bonds) : 0; }

void TBondsDialog::FillRow(int row, const TBondData& rule)
{
    // The old value is put back instead of true, because the constructor calls this while mReady
    // has to stay false.
    const bool ready = mReady;
    mReady = false;
    const QString cells[5] = {ElementText(rule.element1), ElementText(rule.element2),
                              QString::asprintf("%.2f", rule.minDistance), QString::asprintf("%.2f", rule.maxDistance),
                              QString::asprintf("%.3f", rule.width)};
    for (int c = 0; c < 5; ++c)
        mTable->setItem(row, c, new QTableWidgetItem(cells[c]));
    auto* draw = new QTableWidgetItem;
    draw->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    draw->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
    mTable->setItem(row, 5, draw);
    mReady = ready;
}

// Loading the fields does not alter the rule; they become the starting values for "+". A row
// without a rule leaves everything as it was.
void TBondsDialog::ShowRule(int row)
{
    const TBondData* rule = mCrystal ? GetBond(mCrystal->bonds, row) : nullptr;
    if (!rule)
        return;
    mSelectedRow = row;
    minBondLength->setText(QString::asprintf("%.2f", rule->minDistance));
    maxBondLength->setText(QString::asprintf("%.2f", rule->maxDistance));
    deleteBondButton->setEnabled(true);
    for (auto [list, z] : {std::pair{fromAtom, int(rule->element1)}, std::pair{toAtom, int(rule->element2)}}) {
        const QString symbol = ElementText(z);
        // Searching from the end picks the last of equal entries: in a list of Cu, O, Cu a copper
        // rule selects index 2.
        for (int i = list->count() - 1; i >= 0; --i)
            if (list->itemText(i) == symbol) {
                list->setCurrentIndex(i);
                break;
            }
    }
}

// "+" needs an element in each list; a crystal without types or rules offers none.
void TBondsDialog::UpdateAddButton() { addBondButton->setEnabled(mCrystal && !mElements.empty()); }

void TBondsDialog::Recompute()
{
    if (mCrystal)
        mCrystal->ComputeNeighbourDistances();
}

void TBondsDialog::Redraw()
{
    if (mCrystal)
        mCrystal->Invalidate();
}

void TBondsDialog::addBond()
{
    // Both lists were filled from mElements in order, so a list index is also an index into it; -1
    // means that nothing is chosen.
    const int from = fromAtom->currentIndex(), to = toAtom->currentIndex();
    if (!mCrystal || from < 0 || to < 0 || from >= int(mElements.size()) || to >= int(mElements.size()))
        return;
    bool okMin = false, okMax = false;
    const float lo = CellFloat(minBondLength->text(), &okMin);
    const float hi = CellFloat(maxBondLength->text(), &okMax);
    // A rule whose range is empty or unreadable would never draw a bond.
    if (!okMin || !okMax || lo < 0 || hi <= 0 || lo >= hi) {
        ShowAlert(QStringLiteral("A bond needs a shortest length of 0 or more below its longest length."));
        return;
    }
    auto* rule = new TBondData;
    rule->element1 = short(mElements[std::size_t(from)]);
    rule->element2 = short(mElements[std::size_t(to)]);
    rule->minDistance = lo;
    rule->maxDistance = hi;
    if (!mCrystal->bonds)
        CreateBondList(mCrystal->bonds);
    AddBond(mCrystal->bonds, rule);
    // The new rule is taken to be the last of the list: with two rules before, the count is now 3
    // and the row is 2. The rule must be in the list before selectRow, because tableClicked
    // compares the row with RuleCount.
    const int row = RuleCount() - 1;
    mTable->setRowCount(row + 1);
    FillRow(row, *GetBond(mCrystal->bonds, row));
    mTable->selectRow(row);
    mSelectedRow = row;
    Recompute();
    Redraw();
}

void TBondsDialog::deleteBond()
{
    if (mSelectedRow < 0 || mSelectedRow >= RuleCount())
        return;
    mTable->removeRow(mSelectedRow);
    DeleteBond(mCrystal->bonds, mSelectedRow);
    mSelectedRow = -1;
    deleteBondButton->setEnabled(false);
    Recompute();
    Redraw();
}

void TBondsDialog::SetAllDrawn(bool drawn)
{
    const int n = RuleCount();
    // Each setCheckState that changes a box would otherwise enter itemChanged and recompute and
    // redraw for that row; this way both run once at the end.
    mReady = false;
    for (int k = 0; k < n; ++k) {
        GetBond(mCrystal->bonds, k)->enabled = drawn;
        if (QTableWidgetItem* item = mTable->item(k, 5))
            item->setCheckState(drawn ? Qt::Checked : Qt::Unchecked);
    }
    mReady = true;
    Recompute();
    Redraw();
}

void TBondsDialog::activateAll() { SetAllDrawn(true); }
void TBondsDialog::deactivateAll() { SetAllDrawn(false); }

// Runs for a click in any column. A click on the row already selected raises no selection change,
// so this is what reloads its values into the fields.
void TBondsDialog::drawClicked(int row, int)
{
    if (row < 0 || row >= RuleCount())
        deleteBondButton->setEnabled(false);
    else
        ShowRule(row);
    Recompute();
}

// Also follows selection changes made without a click, such as by the arrow keys or selectRow.
void TBondsDialog::tableClicked()
{
    const int row = mTable->currentRow();
    if (row >= 0 && row < RuleCount())
        ShowRule(row);
    else
        deleteBondButton->setEnabled(false);
}

// Handles typing and ticking alike. Input that fails a test returns early and leaves the rule's
// values as they were. Accepted numbers are stored as read and only shown rounded, so 2.456 stays
// in the rule while the cell reads 2.46.
void TBondsDialog::itemChanged(QTableWidgetItem* item)
{
    if (!mReady || !item || !mCrystal)
        return;
    const int row = item->row();
    TBondData* rule = GetBond(mCrystal->bonds, row);
    if (!rule)
        return;
    const int column = item->column();
    const bool ready = mReady;
    // setText can raise itemChanged again; with mReady false that nested call returns at once.
    auto show = [&](const QString& text) {
        mReady = false;
        item->setText(text);
        mReady = ready;
    };
    bool ok = false;
    switch (column) {
    case 0:
    case 1: {
        const int z = AtomicNumberFromElementName(item->text().trimmed().toLatin1().constData());
        if (!ValidElement(z))
            return;
        mSelectedRow = row;
        (column == 0 ? rule->element1 : rule->element2) = short(z);
        show(ElementText(z));
        Redraw();
        return;
    }
    case 2:
    case 3: {
        const float v = CellFloat(item->text(), &ok);
        // Written as !(v > 0) so that NaN, which compares false with everything, is refused as
        // well.
        if (!ok || !(v > 0))
            return;
        mSelectedRow = row;
        // The range must not become empty: in a rule from 0.50 to 2.35 a minimum of 2.40 is
        // refused, so moving it to 2.40 and 2.60 needs the maximum set first.
        if (column == 2 ? !(v < rule->maxDistance) : !(v > rule->minDistance))
            return;
        (column == 2 ? rule->minDistance : rule->maxDistance) = v;
        show(QString::asprintf("%.2f", v));
        Recompute();
        Redraw();
        return;
    }
    case 4: {
        const float v = CellFloat(item->text(), &ok);
        if (!ok || !(v > 0))
            return;
        mSelectedRow = row;
        rule->width = v;
        show(QString::asprintf("%.3f", v));
        Redraw();
        return;
    }
    case 5:
        mSelectedRow = row;
        rule->enabled = item->checkState() == Qt::Checked;
        Recompute();
        Redraw();
        return;
    default: return;
    }
}

TCrystalLinkedWindow* MakeBondsDialog(TCrystalObject* crystal, QWidget* parent)
{
    // The dialog does not enter itself in crystal->bondsWindow; its destructor clears that pointer
    // only if it has been set to this dialog. With a parent given, Qt deletes the dialog together
    // with the parent.
    auto* dialog = new TBondsDialog(crystal, parent);
    dialog->setWindowFlag(Qt::Window);
    return dialog;
}
