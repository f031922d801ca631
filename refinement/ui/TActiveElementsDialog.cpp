/*
 * Fills an inactive and an active list of element symbols from the engine, moves entries between
 * them at the press of a button, and writes the active list back to the engine. While the dialog
 * is open the two list widgets hold the only working state, as symbol text. The engine is read in
 * the constructor and written in accept() alone, so closing with Cancel leaves it as it was.
 */
#include "refinement/ui/TActiveElementsDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/ui/DialogRunner.h"
#include "crystal/model/AtomTypes.h"
#include "refinement/StructureRefinement.h"
#include "refinement/ui/RefinementAtomTypes.h"

namespace active_elements_dialog {

// Guards the index z - 1 into ElementSymbols. Atomic numbers start at 1, so 1 reads entry 0 and
// kElementTableSize reads the last one; 0 or a negative number would read before the table.
bool Listed(int z) { return z >= 1 && z <= kElementTableSize; }

// Moves the current entry of one list to the end of the other.
void MoveCurrent(QListWidget* from, QListWidget* to)
{
    // The row is -1 when the list has no current entry, for instance once it has been emptied, and
    // nothing moves then.
    const int row = from->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership of the entry to this function, which is why it is deleted below.
    // Only its text goes across, in a new entry the other list owns.
    QListWidgetItem* item = from->takeItem(row);
    to->addItem(item->text());
    delete item;
}

} // namespace active_elements_dialog

using namespace active_elements_dialog;

TActiveElementsDialog::TActiveElementsDialog(StructureRefinement& engine, QWidget* parent)
    : QDialog(parent), fEngine(engine)
{
    setObjectName(QStringLiteral("TActiveElementsDialog"));
    setWindowTitle(QStringLiteral("Define Active Atoms"));
    resize(400, 300);
    auto* group = new QGroupBox(QStringLiteral("Active Refinement Atoms"));
    group->setObjectName(QStringLiteral("groupBox"));
    fInactive = new QListWidget;
    fInactive->setObjectName(QStringLiteral("inactiveAtoms"));
    fActive = new QListWidget;
    fActive->setObjectName(QStringLiteral("activeAtoms"));
    fMakeInactive = new QPushButton(QStringLiteral("Make Inactive"));
    fMakeInactive->setObjectName(QStringLiteral("makeInactive"));
    fMakeActive = new QPushButton(QStringLiteral("Make Active"));
    fMakeActive->setObjectName(QStringLiteral("makeActive"));
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Inactive")));
    left->addWidget(fInactive);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(fMakeInactive);
    middle->addWidget(fMakeActive);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Active")));
    right->addWidget(fActive);
    auto* lists = new QHBoxLayout(group);
    lists->addLayout(left);
    lists->addLayout(middle);
    lists->addLayout(right);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    connect(fActive, &QListWidget::itemClicked, this, &TActiveElementsDialog::selectActiveAtom);
    connect(fInactive, &QListWidget::itemClicked, this, &TActiveElementsDialog::selectInactiveAtom);
    connect(fMakeActive, &QPushButton::clicked, this, &TActiveElementsDialog::makeActive);
    connect(fMakeInactive, &QPushButton::clicked, this, &TActiveElementsDialog::makeInactive);
    connect(buttons, &QDialogButtonBox::accepted, this, &TActiveElementsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The count and the vector are separate members of the engine and may disagree. Clamping keeps
    // the copy below within the vector: a count of 5 with 3 numbers stored gives 3, a negative
    // count gives 0.
    const int count = std::clamp(engine.mNumActiveElements, 0, int(engine.mActiveElementNumber.size()));
    const std::vector<int> active(engine.mActiveElementNumber.begin(), engine.mActiveElementNumber.begin() + count);
    // The inactive side is the structure's atom types less the active ones. The active side comes
    // straight from the engine's list, in its order, so an active element stays listed even when
    // the structure has no such atom.
    for (const TRefinementAtomType& type : RefinementAtomTypes(engine)) {
        const int z = type.atomicNumber;
        if (Listed(z) && std::find(active.begin(), active.end(), z) == active.end())
            fInactive->addItem(QString::fromLatin1(ElementSymbols[z - 1]));
    }
    for (int z : active)
        if (Listed(z))
            fActive->addItem(QString::fromLatin1(ElementSymbols[z - 1]));
    // Both move buttons wait for a click on an entry of the list they take from; the two select
    // slots enable them.
    fMakeActive->setEnabled(false);
    fMakeInactive->setEnabled(false);
}

void TActiveElementsDialog::selectActiveAtom(QListWidgetItem* item) { fMakeInactive->setEnabled(item != nullptr); }
void TActiveElementsDialog::selectInactiveAtom(QListWidgetItem* item) { fMakeActive->setEnabled(item != nullptr); }
void TActiveElementsDialog::makeActive() { MoveCurrent(fInactive, fActive); }
void TActiveElementsDialog::makeInactive() { MoveCurrent(fActive, fInactive); }

void TActiveElementsDialog::accept()
{
    // The list grows with the entries: every active element is kept.
    std::vector<int> numbers;
    // Symbols are turned back into atomic numbers in the order shown. A number outside the element
    // table is dropped.
    for (int i = 0; i < fActive->count(); ++i) {
        const int z = AtomicNumberFromSymbol(fActive->item(i)->text().toLatin1().constData());
        if (Listed(z))
            numbers.push_back(z);
    }
    // The vector and its count are replaced together, since the constructor reads the list through
    // both.
    fEngine.mActiveElementNumber = numbers;
    fEngine.mNumActiveElements = int(numbers.size());
    QDialog::accept();
}

bool EditActiveElements(StructureRefinement& engine)
{
    TActiveElementsDialog dialog(engine, nullptr);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
