/*
 * Edits a refinement's bond constraints as lines of text, with the list widget itself as the
 * working copy. The constructor turns the engine's table into lines, the slots add, rewrite or
 * delete lines, and accept() parses what is left into a fresh table that replaces the engine's.
 * ChemicalBondLine and ParseChemicalBondLine must therefore stay exact counterparts: a line that
 * does not parse is dropped on OK. The engine's mIncludeBondDistances is not buffered this way,
 * since doAddBond and specifyPotentialType write it directly and Cancel does not put it back.
 */
#include "refinement/ui/TChemicalBondDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/ui/DialogRunner.h"
#include "crystal/model/AtomTypes.h"
#include "refinement/StructureRefinement.h"
#include "refinement/ui/ElementPairPicker.h"
#include "refinement/ui/RefinementAtomTypes.h"

namespace chemical_bond_dialog {

const QString kLennardJones = QString::fromUtf8("\u2202E = \u03b5*(r0/r)**6*\n((r0/r)**6- 2) ");


// "%-2.2s": cut to two characters, padded on the right to two.
QString Two(const QString& s) { return s.left(2).leftJustified(2, QLatin1Char(' ')); }

} // namespace chemical_bond_dialog

using namespace chemical_bond_dialog;

// Three decimals are all that survives the trip through the list, so a distance of 1.42049 reaches
// the engine as 1.420 on OK even when its row was not touched. asprintf writes a decimal point in
// any locale, which is what toFloat in the parser expects. C and O at 1.43 with weight 1 in space
// give "C  - O  : 1.430 : 1.000 : 3d".
QString ChemicalBondLine(const QString& first, const QString& second, double distance, double weight, bool twoD)
{
    return QStringLiteral("%1 - %2 : %3 : %4 : %5")
        .arg(Two(first), Two(second), QString::asprintf("%.3f", distance), QString::asprintf("%.3f", weight),
             twoD ? QStringLiteral("2d") : QStringLiteral("3d"));
}

// The outputs are written only on a match, so a caller's own values stay otherwise. The padding of
// a one-letter symbol falls into the blanks after it: "C " is captured as "C" and can be compared
// with the texts of the atom lists.
bool ParseChemicalBondLine(const QString& line, QString* first, QString* second, float* distance, float* weight,
                           bool* twoD)
{
    // "%s - %s : %f : %f : %s"
    static const QRegularExpression form(QStringLiteral("^\\s*(\\S+)\\s+-\\s+(\\S+)\\s+:\\s*(\\S+)\\s*:\\s*(\\S+)\\s*:\\s*(\\S+)"));
    // The number fields match any run without blanks, so a non-numeric one still counts as a bond
    // line and toFloat turns it into 0.
    const QRegularExpressionMatch m = form.match(line);
    if (!m.hasMatch())
        return false;
    *first = m.captured(1);
    *second = m.captured(2);
    *distance = m.captured(3).toFloat();
    *weight = m.captured(4).toFloat();
    *twoD = m.captured(5) == QLatin1String("2d");
    return true;
}

TChemicalBondDialog::TChemicalBondDialog(StructureRefinement& engine, QWidget* parent)
    : QDialog(parent), fEngine(engine)
{
    setObjectName(QStringLiteral("TChemicalBondDialog"));
    setWindowTitle(QStringLiteral("Bond Distance 'Energy'"));
    resize(461, 377);
    auto* group = new QGroupBox(QStringLiteral("Chemical Constraint"));
    group->setObjectName(QStringLiteral("groupBox"));
    const TElementPairPicker picker = MakeElementPairPicker(engine);
    fFirstAtom = picker.first;
    fSecondAtom = picker.second;
    fAddBond = picker.add;
    fDeleteBond = picker.remove;
    fModifyBond = picker.modify;
    fBondList = new QListWidget;
    fBondList->setObjectName(QStringLiteral("bondList"));
    // Several rows can be marked for one Delete; Modify rewrites just one of them.
    fBondList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fDistance = new QLineEdit;
    fDistance->setObjectName(QStringLiteral("distance"));
    fEnergy = new QLineEdit;
    fEnergy->setObjectName(QStringLiteral("energy"));
    fPotentialType = new QComboBox;
    fPotentialType->setObjectName(QStringLiteral("potentialTypeChoice"));
    fPotentialType->addItems({QStringLiteral("Lennard Jones Potential"), QStringLiteral("Tersoff Potential"),
                              QStringLiteral("Simple Pair Potential")});
    fPotentialDescription = new QLabel;
    fPotentialDescription->setObjectName(QStringLiteral("potentialDescription"));
    fPotentialDescription->setWordWrap(true);
    fEnergyLabel = new QLabel;
    fEnergyLabel->setObjectName(QStringLiteral("energyLabel"));
    fEnergyLabel->setMinimumWidth(120);
    fEnergyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fTwoDBond = new QCheckBox(QStringLiteral("2d constraint (vs 3-d)"));
    fTwoDBond->setObjectName(QStringLiteral("twoDBond"));
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);

    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Bond between")), 0, 0);
    grid->addWidget(fFirstAtom, 1, 0);
    grid->addWidget(fSecondAtom, 1, 1);
    grid->addWidget(fBondList, 1, 2, 1, 2);
    grid->addWidget(line, 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Optimum distance")), 3, 0);
    grid->addWidget(new QLabel(QString::fromUtf8("r0 [\u00c5] :")), 3, 1);
    grid->addWidget(fDistance, 3, 2);
    grid->addWidget(fTwoDBond, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Energy contribution")), 4, 0);
    grid->addWidget(fPotentialType, 4, 1, 1, 2);
    grid->addWidget(fPotentialDescription, 5, 0, 1, 2);
    grid->addWidget(fEnergyLabel, 5, 2);
    grid->addWidget(fEnergy, 5, 3);
    grid->addWidget(fAddBond, 6, 1);
    grid->addWidget(fDeleteBond, 6, 2);
    grid->addWidget(fModifyBond, 6, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    setTabOrder(fDistance, fFirstAtom);
    setTabOrder(fFirstAtom, fSecondAtom);
    setTabOrder(fSecondAtom, fTwoDBond);
    setTabOrder(fTwoDBond, fAddBond);
    setTabOrder(fAddBond, fDeleteBond);
    setTabOrder(fDeleteBond, fModifyBond);
    setTabOrder(fModifyBond, fPotentialType);
    setTabOrder(fPotentialType, fBondList);

    // The labels show the Lennard-Jones texts whatever the stored type: a
    // choice by program does not describe the potential.
    fPotentialType->setCurrentIndex(0);
    fPotentialDescription->setText(kLennardJones);
    fEnergyLabel->setText(QStringLiteral("Epsilon:"));
    fPotentialType->setItemText(2, QStringLiteral("Tersoff+LennardJones"));
    fPotentialType->setCurrentIndex(std::clamp(engine.mBondingPotentialType, 0, 2));

    connect(fFirstAtom, &QListWidget::itemClicked, this, &TChemicalBondDialog::selectFirstAtom);
    connect(fSecondAtom, &QListWidget::itemClicked, this, &TChemicalBondDialog::selectSecondAtom);
    connect(fBondList, &QListWidget::itemClicked, this, &TChemicalBondDialog::selectBond);
    connect(fAddBond, &QPushButton::clicked, this, &TChemicalBondDialog::doAddBond);
    connect(fDeleteBond, &QPushButton::clicked, this, &TChemicalBondDialog::doDeleteBond);
    connect(fModifyBond, &QPushButton::clicked, this, &TChemicalBondDialog::doModifyBond);
    // activated fires for a user's choice and not for setCurrentIndex, so showing the stored type
    // does not overwrite the fields or the engine's flag.
    connect(fPotentialType, &QComboBox::activated, this, &TChemicalBondDialog::specifyPotentialType);
    connect(buttons, &QDialogButtonBox::accepted, this, &TChemicalBondDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    fTwoDBond->setChecked(false);

    // One entry per atom type of the structure.
    for (const TRefinementAtomType& type : RefinementAtomTypes(engine))
        fRadii.push_back(type.radius);
    // Clamped before it serves as the loop bound, so a stored count outside 0 to kMaxChemicalBonds
    // cannot index past the table.
    const int n = std::clamp(int(engine.mChemicalBondData.numberOfBonds), 0, kMaxChemicalBonds);
    double distance = 0.0, weight = 0.0;
    for (int i = 0; i < n; ++i) {
        const TChemicalBond& b = engine.mChemicalBondData.bonds[std::size_t(i)];
        fBondList->addItem(ChemicalBondLine(RefinementElementSymbol(b.typeAtom1), RefinementElementSymbol(b.typeAtom2),
                                            b.optimumDistance, b.weight, !b.use3Ddistance));
        distance += b.optimumDistance;
        weight += b.weight;
    }
    // The fields start with the averages over the listed bonds: distances 1.42 and 1.54 show
    // 1.480. An empty table would divide by zero, hence the fixed 2.0 and 1.0.
    fDistance->setText(QString::asprintf("%.3f", n > 0 ? distance / n : 2.0));
    fEnergy->setText(QString::asprintf("%.3f", n > 0 ? weight / n : 1.0));
}

// Called after each pick, but acts only once both atoms are chosen. fRadii is indexed by list row,
// so it must keep the order of the atom lists. Radii of 0.7 and 1.2 propose 1.900, replacing
// whatever was typed; a row beyond fRadii leaves the distance as it is, though Add is enabled all
// the same.
void TChemicalBondDialog::ChosenDistance()
{
    if (!fFirstChosen || !fSecondChosen)
        return;
    fAddBond->setEnabled(true);
    if (fFirstRow < int(fRadii.size()) && fSecondRow < int(fRadii.size()))
        fDistance->setText(QString::asprintf("%.3f", fRadii[std::size_t(fFirstRow)] + fRadii[std::size_t(fSecondRow)]));
}

// A null item stands for the row that is already current. The row is remembered in fFirstRow
// because ChosenDistance and doAddBond work from it and not from the selection.
void TChemicalBondDialog::selectFirstAtom(QListWidgetItem* item)
{
    if (item)
        fFirstAtom->setCurrentItem(item);
    fFirstRow = fFirstAtom->currentRow();
    if (fFirstRow < 0)
        return;
    fFirstChosen = true;
    ChosenDistance();
}

void TChemicalBondDialog::selectSecondAtom(QListWidgetItem* item)
{
    if (item)
        fSecondAtom->setCurrentItem(item);
    fSecondRow = fSecondAtom->currentRow();
    if (fSecondRow < 0)
        return;
    fSecondChosen = true;
    ChosenDistance();
}

// Only a blank field gets a default, 2.0 for the distance and 0.01 for the weight. Text that is
// not a number converts to 0.
QString TChemicalBondDialog::BondLine(const QString& first, const QString& second) const
{
    const QString d = fDistance->text().trimmed(), w = fEnergy->text().trimmed();
    return ChemicalBondLine(first, second, d.isEmpty() ? 2.0 : d.toDouble(), w.isEmpty() ? 0.01 : w.toDouble(),
                            fTwoDBond->isChecked());
}

void TChemicalBondDialog::doAddBond()
{
    // The rows start at -1, so nothing is added before both atoms were picked. The upper bounds
    // keep item() from returning null, which the text() calls below would dereference.
    if (fFirstRow < 0 || fSecondRow < 0 || fFirstRow >= fFirstAtom->count() || fSecondRow >= fSecondAtom->count())
        return;
    // The engine's table has room for 20 bonds.
    if (fBondList->count() >= kMaxChemicalBonds)
        return;
    fBondList->addItem(BondLine(fFirstAtom->item(fFirstRow)->text(), fSecondAtom->item(fSecondRow)->text()));
    // Takes effect in the engine without waiting for OK; accept() sets the flag again from the
    // final list and potential type.
    fEngine.mIncludeBondDistances = true;
}

void TChemicalBondDialog::selectBond(QListWidgetItem* item)
{
    if (!item)
        return;
    QString first, second;
    float distance = 0, weight = 0;
    bool twoD = false;
    if (!ParseChemicalBondLine(item->text(), &first, &second, &distance, &weight, &twoD))
        return;
    fDistance->setText(QString::asprintf("%.3f", double(distance)));
    fEnergy->setText(QString::asprintf("%.3f", double(weight)));
    fTwoDBond->setChecked(twoD);
    // setCurrentRow does not emit itemClicked, so ChosenDistance is not run and the distance read
    // from the line is kept. Rows found in the first list are applied to the second, which relies
    // on both holding the same symbols in the same order.
    for (int i = 0; i < fFirstAtom->count(); ++i) {
        if (fFirstAtom->item(i)->text() == first)
            fFirstAtom->setCurrentRow(i);
        if (fFirstAtom->item(i)->text() == second)
            fSecondAtom->setCurrentRow(i);
    }
    fModifyBond->setEnabled(true);
    fDeleteBond->setEnabled(true);
}

// Works from the selections in the three lists, which selectBond sets for the atoms, and not from
// fFirstRow and fSecondRow. With several bonds selected only the first one returned is rewritten.
void TChemicalBondDialog::doModifyBond()
{
    const QList<QListWidgetItem*> firsts = fFirstAtom->selectedItems(), seconds = fSecondAtom->selectedItems(),
                                  bonds = fBondList->selectedItems();
    if (firsts.isEmpty() || seconds.isEmpty() || bonds.isEmpty())
        return;
    bonds.front()->setText(BondLine(firsts.front()->text(), seconds.front()->text()));
}

// Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed. The
// engine's flag is not touched here; accept() works it out from the rows that remain.
void TChemicalBondDialog::doDeleteBond() { qDeleteAll(fBondList->selectedItems()); }

// Only resets the entry fields and the engine's flag: lines already in the list keep their
// numbers, and the type itself is stored by accept().
void TChemicalBondDialog::specifyPotentialType(int index)
{
    switch (index) {
    case 0:
        fPotentialDescription->setText(kLennardJones);
        fEnergyLabel->setText(QStringLiteral("Epsilon:"));
        fEngine.mIncludeBondDistances = fBondList->count() > 0;
        fEnergy->setText(QStringLiteral("0.34"));
        break;
    case 1:
    case 2:
        fPotentialDescription->setText(index == 1 ? QStringLiteral("Tersoff Potential\nCurrently only C-C bonds")
                                                  : QStringLiteral("simplePairPotentialDescription"));
        fEnergyLabel->setText(QStringLiteral("Weight:"));
        // Index 1 switches the term on even with an empty list, while index 2 needs at least one
        // bond at this point.
        fEngine.mIncludeBondDistances = index == 1 || fBondList->count() > 0;
        fDistance->setText(QStringLiteral("1.42"));
        fEnergy->setText(QStringLiteral("1.0"));
        break;
    default: break;
    }
}

void TChemicalBondDialog::accept()
{
    const int type = fPotentialType->currentIndex();
    StructureRefinement& e = fEngine;
    e.mUseTershoffPotential = type == 1;
    // Filled separately and copied over in one go, so no bond of the engine's old table is left
    // behind a shorter new one.
    TChemicalBondData data;
    for (int i = 0; i < fBondList->count() && data.numberOfBonds < kMaxChemicalBonds; ++i) {
        QString first, second;
        float distance = 0, weight = 0;
        bool twoD = false;
        if (!ParseChemicalBondLine(fBondList->item(i)->text(), &first, &second, &distance, &weight, &twoD))
            continue;
        // The slot is taken only after the line has parsed, so skipped lines leave no gaps: if the
        // second of three lines fails, the third lands in slot 1 and the count is 2.
        TChemicalBond& b = data.bonds[std::size_t(data.numberOfBonds++)];
        b.typeAtom1 = std::int16_t(AtomicNumberFromSymbol(first.toLatin1().constData()));
        b.typeAtom2 = std::int16_t(AtomicNumberFromSymbol(second.toLatin1().constData()));
        b.optimumDistance = distance;
        b.weight = weight;
        b.use3Ddistance = !twoD;
        // Every bond is written as active, whatever its state was when the dialog opened.
        b.isActive = true;
    }
    e.mChemicalBondData = data;
    e.mBondingPotentialType = type;
    // Type 0 has nothing to compute without bonds, so the flag follows the count; types 1 and 2
    // set it even for an empty table.
    if (type == 0)
        e.mIncludeBondDistances = data.numberOfBonds > 0;
    else if (type == 1 || type == 2)
        e.mIncludeBondDistances = true;
    QDialog::accept();
}

bool EditChemicalConstraints(StructureRefinement& engine)
{
    TChemicalBondDialog dialog(engine, nullptr);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
