/*
 * Edits a crystal's space group, cell, basis and operators on a working copy, which the real
 * crystal takes over only after OK. The constructor fills the fields from the copy while mReady is
 * false; typing, group choices and the basis and operator dialogs then change the copy and set
 * mChanged. The space group decides which cell values are locked, and ApplySpaceGroup brings copy,
 * fields and locks into line with it. accept checks the fields and stores them in the copy, and
 * EditCrystalStructure passes the copy on. Fields hold angles in degrees, the copy in radians.
 */
#include "crystal/ui/TViewCrystalDataDialog.h"

#include "crystal/ui/CrystalNumberFields.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/CrystalDataRules.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TAtomDialog.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TSymmopsDialog.h"

namespace {

// Radians in one degree: a shown angle is multiplied by it for storing and a stored one divided by
// it for showing, so 90 is stored as about 1.5708.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

float FieldNumber(const QLineEdit* e)
{
    // Text that is not a number, an empty field included, reads as 0 and cannot be told from a
    // typed 0.
    bool ok = false;
    const float v = e->text().trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

} // namespace

TViewCrystalDataDialog::TViewCrystalDataDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), mOriginalCrystal(crystal)
{
    setWindowTitle(QStringLiteral("Crystal Data"));
    // Owned by the dialog and deleted in its destructor, so whoever needs the result must take it
    // while the dialog still exists.
    mWorkingCrystal = new TCrystal(*crystal);
    TCrystal& x = *mWorkingCrystal;

    auto* v = new QVBoxLayout(this);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(QStringLiteral("Spacegroup #"), this));
    fNumber = new QLineEdit(QStringLiteral("1"), this);
    fNumber->setObjectName(QStringLiteral("spacegroupNumber"));
    // Typing a number (Enter or leaving the field) chooses that group.
    fNumber->setValidator(new QIntValidator(1, kSpaceGroupCount, fNumber));
    groupRow->addWidget(fNumber);
    fChooser = new QComboBox(this);
    fChooser->setObjectName(QStringLiteral("spacegroupChooser"));
    // A "Triclinic..." entry heads the systems: groups 1 and 2 under
    // "Monoclinic..." would name their crystal system wrongly.
    fChooser->addItems({QStringLiteral("Triclinic..."), QStringLiteral("Monoclinic...      "), QStringLiteral("Orthorhombic..."),
                        QStringLiteral("Tetragonal..."), QStringLiteral("Trigonal..."), QStringLiteral("Hexagonal..."),
                        QStringLiteral("Cubic...")});
    groupRow->addWidget(fChooser);
    v->addLayout(groupRow);

    auto* box = new QGroupBox(QStringLiteral("Lattice Parameters"), this);
    box->setObjectName(QStringLiteral("groupBox"));
    auto* columns = new QHBoxLayout(box);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    auto field = [this](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text), this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // These starting texts are replaced further down by the working copy's values.
    aAxis = field("aAxis", "4.0000");
    bAxis = field("bAxis", "4.0000");
    cAxis = field("cAxis", "4.0000");
    alpha = field("alpha", "90.00");
    beta = field("beta", "90.00");
    gamma = field("gamma", "90.00");
    left->addRow(QStringLiteral("Unit Cell Axis A [A]"), aAxis);
    left->addRow(QStringLiteral("Unit Cell Axis B [A]"), bAxis);
    left->addRow(QStringLiteral("Unit Cell Axis C [A]"), cAxis);
    right->addRow(QString::fromUtf8("Alpha [°]    "), alpha);
    right->addRow(QString::fromUtf8("Beta [°]      "), beta);
    right->addRow(QString::fromUtf8("Gamma [°] "), gamma);
    columns->addLayout(left);
    columns->addLayout(right);
    v->addWidget(box);

    auto* counts = new QFormLayout;
    QFont small = font();
    small.setPointSize(8);
    auto count = [this, &small, counts](const char* name, const char* caption) {
        auto* l = new QLabel(QStringLiteral("4"), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setFont(small);
        auto* c = new QLabel(QString::fromLatin1(caption), this);
        c->setFont(small);
        counts->addRow(c, l);
        return l;
    };
    fBasisCount = count("numBasisAtoms", "Number of Atoms in the Basis:");
    fCellCount = count("numUnitCellAtoms", "Number of Atoms in the Unit Cell:");
    fOperatorCount = count("numSymmetryOperators", "Number of Symmetry Operators:");
    v->addLayout(counts);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* basis = button("basisButton", "Basis...");
    QPushButton* symmops = button("symmopButton", "Symmetry Operators...");
    QPushButton* atoms = button("atomButton", "Atoms...");
    v->addLayout(buttons);
    auto* okCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    okCancel->setObjectName(QStringLiteral("buttonBox"));
    v->addWidget(okCancel);

    // textChanged also fires when code calls setText, which is why textHasChanged tests mReady:
    // filling the fields below must not count as an edit.
    for (QLineEdit* e : {aAxis, bAxis, cAxis, alpha, beta, gamma})
        connect(e, &QLineEdit::textChanged, this, &TViewCrystalDataDialog::textHasChanged);
    connect(basis, &QPushButton::clicked, this, &TViewCrystalDataDialog::showBasis);
    connect(atoms, &QPushButton::clicked, this, &TViewCrystalDataDialog::showAtoms);
    connect(symmops, &QPushButton::clicked, this, &TViewCrystalDataDialog::showSymmops);
    // activated fires only when the user picks an entry, so the setCurrentIndex calls in this
    // class do not open the group dialog.
    connect(fChooser, &QComboBox::activated, this, &TViewCrystalDataDialog::setSpacegroup);
    connect(fNumber, &QLineEdit::editingFinished, this, [this] { ApplyTypedSpaceGroup(); });
    connect(okCancel, &QDialogButtonBox::accepted, this, &TViewCrystalDataDialog::accept);
    connect(okCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A validator still lets unfinished input stand: 5 in an angle field stays, as it could become
    // 50. The checks in accept therefore have the last word.
    auto* lengths = new QDoubleValidator(0.1, 10000, 6, this);
    auto* angles = new QDoubleValidator(10, 170, 4, this);
    for (QLineEdit* e : {aAxis, bAxis, cAxis})
        e->setValidator(lengths);
    for (QLineEdit* e : {alpha, beta, gamma})
        e->setValidator(angles);
    // textEdited fires for typing but not for setText, so copying a text into a linked axis field
    // does not call textIsBeingEdited again.
    for (QLineEdit* e : {aAxis, bAxis, cAxis, alpha, beta, gamma})
        connect(e, &QLineEdit::textEdited, this, &TViewCrystalDataDialog::textIsBeingEdited);

    fChooser->setCurrentIndex(ChooserIndexOf(x.spaceGroup));
    fNumber->setText(QString::number(x.spaceGroup));
    aAxis->setText(Fixed(x.a, 4));
    bAxis->setText(Fixed(x.b, 4));
    cAxis->setText(Fixed(x.c, 4));
    aAxis->selectAll();
    // Two decimals are shown while the copy keeps its own value, so the shown angle may be
    // rounded.
    alpha->setText(Fixed(float(x.alpha) / kDegree, 2));
    beta->setText(Fixed(float(x.beta) / kDegree, 2));
    gamma->setText(Fixed(float(x.gamma) / kDegree, 2));
    ShowCounts();
    ApplyLocks();
    setTabOrder(aAxis, bAxis);
    setTabOrder(bAxis, cAxis);
    setTabOrder(cAxis, alpha);
    setTabOrder(alpha, beta);
    setTabOrder(beta, gamma);
    setTabOrder(gamma, fChooser);
    if (QPushButton* ok = okCancel->button(QDialogButtonBox::Ok)) {
        ok->setDefault(true);
        ok->setAutoDefault(true);
        ok->setFocus();
    }
    setFixedSize(sizeHint());
    // Set last, so that everything filled in above leaves mChanged false.
    mReady = true;
}

TViewCrystalDataDialog::~TViewCrystalDataDialog() { delete mWorkingCrystal; }

TLatticeValues TViewCrystalDataDialog::ShownLattice() const
{
    // The angles come back in degrees, as shown, so a caller multiplies them by kDegree before
    // storing them in a crystal.
    TLatticeValues v;
    v.a = FieldNumber(aAxis);
    v.b = FieldNumber(bAxis);
    v.c = FieldNumber(cAxis);
    v.alpha = FieldNumber(alpha);
    v.beta = FieldNumber(beta);
    v.gamma = FieldNumber(gamma);
    return v;
}

void TViewCrystalDataDialog::ShowCounts()
{
    fBasisCount->setText(QString::number(mWorkingCrystal->basisAtomCount));
    fCellCount->setText(QString::number(mWorkingCrystal->unitCellAtomCount));
    fOperatorCount->setText(QString::number(mWorkingCrystal->operatorCount));
}

void TViewCrystalDataDialog::ApplyLocks()
{
    // A lock marks a value that the group determines, and its field is disabled. The A axis has no
    // lock and stays open to typing. The group and setting are read from the working copy, so they
    // must be set there before this is called.
    const TLatticeLocks l = LatticeLocksFor(mWorkingCrystal->spaceGroup, mWorkingCrystal->spaceGroupSetting != 0);
    aAxis->setEnabled(true);
    bAxis->setEnabled(!l.b);
    cAxis->setEnabled(!l.c);
    alpha->setEnabled(!l.alpha);
    beta->setEnabled(!l.beta);
    gamma->setEnabled(!l.gamma);
}

void TViewCrystalDataDialog::textHasChanged()
{
    if (mReady)
        mChanged = true;
}

void TViewCrystalDataDialog::textIsBeingEdited(const QString& text)
{
    // sender() is null when the slot is called directly and not through a signal; nothing is done
    // then.
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field)
        return;
    TCrystal& x = *mWorkingCrystal;
    bool ok = false;
    // While a field is empty or half typed the copy holds 0 for it. accept reads the fields again,
    // so this does not last beyond OK.
    float value = text.trimmed().toFloat(&ok);
    if (!ok)
        value = 0.0f;
    if (field == aAxis)
        x.a = value;
    else if (field == bAxis)
        x.b = value;
    else if (field == cAxis)
        x.c = value;
    else if (field == alpha)
        x.alpha = value * kDegree;
    else if (field == beta)
        x.beta = value * kDegree;
    else if (field == gamma)
        x.gamma = value * kDegree;
    const TLatticeLocks l = LatticeLocksFor(x.spaceGroup, x.spaceGroupSetting != 0);
    // With B and C both locked, typing 5 in A puts 5 into B and C as well. Only the texts are
    // copied here; accept later stores all six fields in the working copy.
    if (field == aAxis || field == bAxis) {
        if (l.b)
            (field == aAxis ? bAxis : aAxis)->setText(text);
        if (l.c)
            cAxis->setText(text);
    } else if (field == cAxis && l.c) {
        aAxis->setText(text);
        bAxis->setText(text);
    }
    mChanged = true;
}

int TViewCrystalDataDialog::ChooserIndexOf(int spaceGroup)
{
    // Groups 1 and 2 share the triclinic entry at index 0, so every other system sits one place
    // further down than its own number.
    return spaceGroup <= 2 ? 0 : CrystalSystemOfSpaceGroup(spaceGroup) + 1;
}

void TViewCrystalDataDialog::setSpacegroup(int index)
{
    if (!mReady)
        return;
    TCrystal& x = *mWorkingCrystal;
    // Local copies go to the group dialog, so the working crystal keeps its group and setting
    // until ApplySpaceGroup runs.
    int number = x.spaceGroup;
    std::uint8_t setting = x.spaceGroupSetting;
    // Triclinic groups (1 and 2) head the first chooser's picture.
    const int system = std::max(0, index - 1);
    // Picking the triclinic entry while a higher group is set starts the dialog at group 1. A
    // current group 1 or 2 is kept as the start, and index 6, cubic, opens at system 5.
    if (index == 0 && number > 2)
        number = 1;
    if (!RunSpaceGroupDialog(this, QCursor::pos(), number, setting, system)) {
        // The chooser already shows the entry picked, so after Cancel it is put back to the group
        // still in force.
        fChooser->setCurrentIndex(ChooserIndexOf(x.spaceGroup));
        return;
    }
    ApplySpaceGroup(number, setting);
}

void TViewCrystalDataDialog::ApplyTypedSpaceGroup()
{
    if (!mReady)
        return;
    const TCrystal& x = *mWorkingCrystal;
    bool ok = false;
    const int number = fNumber->text().trimmed().toInt(&ok);
    if (!ok || number < 1 || number > kSpaceGroupCount) {
        const QString typed = fNumber->text();
        // The valid number is put back before the alert, so if the alert takes the focus and
        // editingFinished fires again, the field matches the current group and nothing more
        // happens.
        fNumber->setText(QString::number(x.spaceGroup));
        ShowAlert(QStringLiteral("The space group number must be 1 to 230, not \"%1\"").arg(typed));
        return;
    }
    // Leaving the field with the number unchanged must not apply the group again, since that would
    // reset its setting to 0.
    if (number != x.spaceGroup)
        ApplySpaceGroup(number, 0);
}

void TViewCrystalDataDialog::ApplySpaceGroup(int number, std::uint8_t setting)
{
    TCrystal& x = *mWorkingCrystal;
    x.structureChanged = true;
    // Comes before ApplyLocks and ShowCounts, which read the group, setting and counts from the
    // working copy.
    x.SetSpaceGroup(static_cast<short>(number), setting);
    const bool s = setting != 0;
    const TLatticeValues shown = ShownLattice();
    const TLatticeLocks l = LatticeLocksFor(number, s);
    // Starts from the values on screen, so what the user has typed but not yet confirmed is kept.
    // Only locked values are then taken from the result, into both field and copy; an angle of 120
    // is shown as 120.00 and stored as about 2.0944.
    const TLatticeValues v = ApplyGroupToLattice(number, s, shown);
    if (l.alpha) {
        alpha->setText(Fixed(v.alpha, 2));
        x.alpha = v.alpha * kDegree;
    }
    if (l.beta) {
        beta->setText(Fixed(v.beta, 2));
        x.beta = v.beta * kDegree;
    }
    if (l.gamma) {
        gamma->setText(Fixed(v.gamma, 2));
        x.gamma = v.gamma * kDegree;
    }
    // Four-index axes belong to hexagonal and trigonal groups on hexagonal axes only.
    x.hexagonalAxes = UsesHexagonalAxes(number, s);
    // The A axis is not written, as no lock exists for it; B and C follow the group's values only
    // where they are locked.
    if (l.b) {
        x.b = v.b;
        bAxis->setText(Fixed(v.b, 4));
    }
    if (l.c) {
        x.c = v.c;
        cAxis->setText(Fixed(v.c, 4));
    }
    ApplyLocks();
    fChooser->setCurrentIndex(ChooserIndexOf(number));
    fNumber->setText(QString::number(number));
    ShowCounts();
    mChanged = true;
}

void TViewCrystalDataDialog::RegenerateUnitCell()
{
    TCrystal& x = *mWorkingCrystal;
    // The cell is prepared for the present basis before atoms are generated into it; with an empty
    // basis it is replaced by one of 0 atoms instead.
    if (x.basisAtomCount > 0)
        x.AllocateUnitCell();
    else
        x.ReplaceUnitCellAtoms(nullptr, 0);
    x.GenerateUnitCellAtoms();
}

void TViewCrystalDataDialog::showBasis()
{
    TBasisAtomsDialog dialog(mWorkingCrystal, this);
    // The basis dialog works on the same working copy. After Cancel, or OK without a change, the
    // atom types and the unit cell are left as they are.
    if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.mChanged)
        return;
    mChanged = true;
    // The atom types are rebuilt from the new basis before the unit cell is generated again, and
    // the counts are read last so that they show the result.
    mWorkingCrystal->BuildAtomTypes();
    RegenerateUnitCell();
    ShowCounts();
}

void TViewCrystalDataDialog::showSymmops()
{
    TSymmopsDialog dialog(mWorkingCrystal, this);
    if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.mChanged)
        return;
    mChanged = true;
    RegenerateUnitCell();
    ShowCounts();
    // Adding or removing operators sets the group to 1 in the operator dialog, so the number and
    // the chooser have to be read back from the copy.
    fNumber->setText(QString::number(mWorkingCrystal->spaceGroup));
    fChooser->setCurrentIndex(ChooserIndexOf(mWorkingCrystal->spaceGroup));
}

void TViewCrystalDataDialog::showAtoms()
{
    TAtomDialog dialog(mWorkingCrystal, this);
    RunModalDialog(&dialog);
}

void TViewCrystalDataDialog::accept()
{
    // Comes before ShownLattice, which would turn an unreadable text into 0. A refusal here or
    // from CheckLatticeValues leaves the dialog open.
    if (!CrystalNumberFieldsAccepted({aAxis, bAxis, cAxis, alpha, beta, gamma}))
        return;
    // Without a change the copy keeps its full precision: a length of 5.43102 is shown as 5.4310,
    // and storing the shown text would round it. Once anything has changed, all six values are
    // taken from the fields.
    if (mChanged) {
        const TLatticeValues v = ShownLattice();
        std::string message;
        if (!CheckLatticeValues(v, message)) {
            ShowAlert(QString::fromStdString(message));
            return;
        }
        TCrystal& x = *mWorkingCrystal;
        x.a = v.a;
        x.b = v.b;
        x.c = v.c;
        x.alpha = v.alpha * kDegree;
        x.beta = v.beta * kDegree;
        x.gamma = v.gamma * kDegree;
    }
    QDialog::accept();
}

bool EditCrystalStructure(TCrystal* crystal, const QString& title, QWidget* parent)
{
    if (!crystal)
        return false;
    TViewCrystalDataDialog dialog(crystal, parent);
    dialog.setWindowTitle(QStringLiteral("Crystal Structure Settings: ") + title);
    // True is returned only for OK with a change; Cancel, an unchanged OK and a null crystal all
    // give false and leave the crystal's structure and modified flag alone.
    if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.mChanged)
        return false;
    // Must happen while the dialog is in scope, since its destructor deletes the working copy.
    crystal->AdoptStructure(*dialog.mWorkingCrystal);
    crystal->modified = true;
    return true;
}
