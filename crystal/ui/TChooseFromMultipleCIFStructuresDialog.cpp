/*
 * Lets the user pick one crystal out of several candidates by stepping through them. The
 * constructor builds the fixed widgets and then calls ShowStructure, the one place that fills
 * them, which the two step slots go through as well. The index it records is what
 * RunCifStructureChooser hands back after the modal run; ChooseCifStructure decides beforehand
 * whether a question is needed at all. The crystals are borrowed, so they have to stay alive as
 * long as the dialog does.
 */
#include "crystal/ui/TChooseFromMultipleCIFStructuresDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ui/DialogLayout.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TCrystalDisplayWidget.h"

namespace {

// The cell angles are held in radians and shown in degrees: a stored 1.5708 reads as 90.00.
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

} // namespace

// The pointers are copied, so the caller's array may go once the constructor returns. A negative
// count is taken as 0.
TChooseFromMultipleCIFStructuresDialog::TChooseFromMultipleCIFStructuresDialog(TCrystal** crystals, int count)
    : QDialog(nullptr), mCount(std::max(0, count))
{
    setWindowTitle(QStringLiteral("CIF File Structures"));
    for (int i = 0; crystals && i < mCount; ++i)
        mCrystals.push_back(crystals[i]);
    auto* v = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    fBlock = new QGroupBox(QStringLiteral("Structure Information"), this);
    fBlock->setObjectName(QStringLiteral("dataBlock"));
    auto* info = new QVBoxLayout(fBlock);
    auto* lattice = new QGroupBox(QStringLiteral("Lattice parameters"), fBlock);
    lattice->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(lattice);
    const char* names[6] = {"latticeParameterA", "latticeParameterB", "latticeParameterC", "alpha", "beta", "gamma"};
    const char* captions[6] = {"A [A]", "B [A]", "C [A]", "alpha   ", "beta     ", "gamma"};
    // The fields fill by column: i = 0 to 2 puts the lengths in rows 0 to 2, i = 3 to 5 the angles
    // beside them, so alpha has its caption at row 0, column 2. ShowStructure relies on this order
    // of fCell.
    for (int i = 0; i < 6; ++i) {
        fCell[i] = new QLineEdit(lattice);
        fCell[i]->setObjectName(QString::fromLatin1(names[i]));
        fCell[i]->setReadOnly(true);
        SetPointSize(fCell[i], 9); // all six alike: one cell, read as one block
        grid->addWidget(new QLabel(QString::fromLatin1(captions[i]), lattice), i % 3, (i / 3) * 2);
        grid->addWidget(fCell[i], i % 3, (i / 3) * 2 + 1);
    }
    info->addWidget(lattice);
    auto* basisCaption = new QLabel(QStringLiteral("Atomic Basis"), fBlock);
    SetPointSize(basisCaption, 11);
    info->addWidget(basisCaption);
    fBasis = new QTableWidget(fBlock);
    fBasis->setObjectName(QStringLiteral("basisList"));
    fBasis->setColumnCount(4);
    fBasis->setHorizontalHeaderLabels({QString(), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    const int widths[4] = {22, 54, 54, 54};
    for (int c = 0; c < 4; ++c)
        fBasis->setColumnWidth(c, widths[c]);
    fBasis->horizontalHeader()->setStretchLastSection(true);
    SetPointSize(fBasis, 9);
    SetPointSize(fBasis->horizontalHeader(), 11);
    fBasis->setEditTriggers(QAbstractItemView::NoEditTriggers);
    info->addWidget(fBasis);
    auto* symbolRow = new QHBoxLayout;
    symbolRow->addWidget(new QLabel(QStringLiteral("Spacegroup Symbol"), fBlock));
    fSymbol = new QLabel(fBlock);
    fSymbol->setObjectName(QStringLiteral("spacegroupSymbol"));
    symbolRow->addWidget(fSymbol);
    info->addLayout(symbolRow);
    info->addWidget(new QLabel(QStringLiteral("Symmetry Operators"), fBlock));
    fOperators = new QTableWidget(fBlock);
    fOperators->setObjectName(QStringLiteral("symmetryList"));
    fOperators->setColumnCount(1);
    fOperators->setHorizontalHeaderLabels({QStringLiteral("Operator")});
    fOperators->horizontalHeader()->setStretchLastSection(true);
    SetPointSize(fOperators, 9);
    fOperators->setEditTriggers(QAbstractItemView::NoEditTriggers);
    info->addWidget(fOperators);
    body->addWidget(fBlock);
    fPicture = new TCrystalDisplayWidget(this);
    fPicture->setMinimumSize(260, 260);
    fPicture->setObjectName(QStringLiteral("crystalDisplay"));
    body->addWidget(fPicture, 1);
    v->addLayout(body);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    fPrevious = new QPushButton(QStringLiteral("<"), splitter);
    fPrevious->setObjectName(QStringLiteral("previousStructure"));
    fNext = new QPushButton(QStringLiteral(">"), splitter);
    fNext->setObjectName(QStringLiteral("nextStructure"));
    // Otherwise a step button with the focus would become the default button, and Enter would step
    // on instead of taking the structure on show.
    fPrevious->setAutoDefault(false);
    fNext->setAutoDefault(false);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, splitter);
    box->setObjectName(QStringLiteral("buttonBox"));
    v->addWidget(splitter);
    connect(fNext, &QPushButton::clicked, this, &TChooseFromMultipleCIFStructuresDialog::nextCrystal);
    connect(fPrevious, &QPushButton::clicked, this, &TChooseFromMultipleCIFStructuresDialog::previousCrystal);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // These are the object names set above, so renaming a widget means changing this list too.
    SetTabOrderByName(this, {"latticeParameterA", "alpha", "latticeParameterB", "beta", "latticeParameterC", "gamma",
                             "basisList", "symmetryList", "nextStructure", "previousStructure"});
    ShowStructure(0);
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
        ok->setText(QStringLiteral(" Select "));
        ok->setFocus();
    }
    move(200, 200);
}

// Refills the widgets from one candidate. An index out of range or a null entry changes nothing,
// so the structure on show and mIndex stay together. Space group numbers count from 1 and the
// symbol table from 0; a number outside the table leaves the symbol blank.
void TChooseFromMultipleCIFStructuresDialog::ShowStructure(int index)
{
    if (index < 0 || index >= mCount || !mCrystals[std::size_t(index)])
        return;
    mCrystal = mCrystals[std::size_t(index)];
    mIndex = index;
    const TCrystal& x = *mCrystal;
    fBlock->setTitle(QString::fromLatin1(x.name));
    const double lengths[3] = {x.a, x.b, x.c};
    const double angles[3] = {x.alpha, x.beta, x.gamma};
    // Lengths go to the first three fields with four decimals, angles to the last three with two.
    // Passing an angle through float drops only digits far below those shown: 2.0943951 gives
    // 120.00.
    for (int i = 0; i < 3; ++i) {
        fCell[i]->setText(QString::number(lengths[i], 'f', 4));
        fCell[3 + i]->setText(QString::number(double(float(angles[i])) * kDegreesPerRadian, 'f', 2));
    }
    // A missing atom array counts as no atoms whatever the count says, and zero rows clear what
    // the previous structure left.
    const int atoms = x.basisAtoms ? std::max(0, x.basisAtomCount) : 0;
    fBasis->setRowCount(atoms);
    for (int i = 0; i < atoms; ++i) {
        const TAtom& a = x.basisAtoms[i];
        const QString cells[4] = {QString::fromLatin1(a.element ? a.element : ""), QString::asprintf("%.3f", a.x),
                                  QString::asprintf("%.3f", a.y), QString::asprintf("%.3f", a.z)};
        // The table owns its items and deletes the one it replaces, so stepping back and forth
        // needs no clean-up here.
        for (int c = 0; c < 4; ++c)
            fBasis->setItem(i, c, new QTableWidgetItem(cells[c]));
        fBasis->setRowHeight(i, 18);
    }
    // The count is held between 0 and kMaxSymmetryOperators, and qstrnlen reads at most
    // kOperatorTextSize characters of a text, even when it has no closing zero.
    const int ops = std::clamp(x.operatorCount, 0, int(kMaxSymmetryOperators));
    fOperators->setRowCount(ops);
    for (int i = 0; i < ops; ++i) {
        fOperators->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(
                                      x.operatorTexts[i], int(qstrnlen(x.operatorTexts[i], kOperatorTextSize)))));
        fOperators->setRowHeight(i, 18);
    }
    // The group the candidate was given, by its short symbol.
    fSymbol->setText(x.spaceGroup >= 1 && x.spaceGroup <= kSpaceGroupCount
                         ? QString::fromLatin1(SpaceGroupSymbols[x.spaceGroup - 1])
                         : QString());
    fNext->setEnabled(index < mCount - 1);
    fPrevious->setEnabled(index > 0);
    // The preview also makes itself the crystal's drawing area and fits the crystal to its own
    // size, so showing a candidate changes it.
    fPicture->SetCrystal(mCrystal);
}

void TChooseFromMultipleCIFStructuresDialog::nextCrystal()
{
    if (mIndex < mCount - 1)
        ShowStructure(mIndex + 1);
}

void TChooseFromMultipleCIFStructuresDialog::previousCrystal()
{
    if (mIndex > 0)
        ShowStructure(mIndex - 1);
}

int RunCifStructureChooser(const std::vector<TCrystal*>& candidates)
{
    // The dialog takes a TCrystal**, which data() of a const vector does not give, hence the copy.
    std::vector<TCrystal*> list = candidates;
    TChooseFromMultipleCIFStructuresDialog dialog(list.data(), int(list.size()));
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return -1;
    return dialog.mIndex;
}

int ChooseCifStructure(const std::vector<TCrystal*>& candidates)
{
    if (candidates.empty())
        return -1;
    if (candidates.size() == 1)
        return 0;
    const int chosen = RunCifStructureChooser(candidates);
    // An index outside the list becomes -1, so the caller can use a non-negative result directly.
    return chosen >= 0 && chosen < int(candidates.size()) ? chosen : -1;
}
