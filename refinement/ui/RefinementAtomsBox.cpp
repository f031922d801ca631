/*
 * Lets the user choose which atoms move, writing straight into the engine and its crystal. Changes
 * of the symmetry view, the column grouping or the tag selection first pass StartOver, which asks
 * before it clears groups already defined; a refusal leaves the engine as it was, and a check box
 * is then set back from the engine's value. Accepted changes of the selection end in ShowSummary,
 * which counts the marks afresh from the crystal. The engine is held by reference and must outlive
 * the box.
 */
#include "refinement/ui/RefinementAtomsBox.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "core/ui/QuestionDialogs.h"
#include "crystal/model/CCrystal.h"
#include "refinement/StructureRefinement.h"

TRefinementAtomsBox::TRefinementAtomsBox(StructureRefinement& engine, QWidget* parent)
    : QGroupBox(QStringLiteral("Atoms to Refine"), parent), fEngine(engine)
{
    setObjectName(QStringLiteral("refinementAtoms"));
    fAllAtoms = new QCheckBox(QStringLiteral("Refine every atom of the active elements"));
    fAllAtoms->setObjectName(QStringLiteral("refineAllAtoms"));
    fAllAtoms->setChecked(engine.mRefineAllAtoms);
    fUseSymmetry =
        new QCheckBox(QStringLiteral("Show only non-symmetry related atoms. Others move according to symmetries."));
    fUseSymmetry->setObjectName(QStringLiteral("useSymmetry"));
    fUseSymmetry->setChecked(engine.mUseSymmetryElements);
    fMoveClose = new QCheckBox(QStringLiteral("Move atoms of one column as a group, within [Å]:"));
    fMoveClose->setObjectName(QStringLiteral("moveCloseAtoms"));
    fMoveClose->setChecked(engine.mAnnealing.groupCloseAtoms);
    fSpread = new QDoubleSpinBox;
    fSpread->setObjectName(QStringLiteral("columnSpread"));
    fSpread->setDecimals(2);
    fSpread->setRange(0.01, 10.0);
    fSpread->setValue(engine.mAnnealing.groupAtomsWithin);
    fTag = new QSpinBox;
    fTag->setObjectName(QStringLiteral("atomTag"));
    fTag->setRange(0, 99999);
    fTagAtoms = new QPushButton(QStringLiteral("Refine Atoms with Tag"));
    fTagAtoms->setObjectName(QStringLiteral("addTagAtoms"));
    fTagGroup = new QPushButton(QStringLiteral("Group Atoms with Tag"));
    fTagGroup->setObjectName(QStringLiteral("addTagGroup"));
    fDeselect = new QPushButton(QStringLiteral("Deselect All"));
    fDeselect->setObjectName(QStringLiteral("deselectAll"));
    fSummary = new QLabel;
    fSummary->setObjectName(QStringLiteral("atomSummary"));
    fSummary->setWordWrap(true);

    // Tags are looked for once, here, and the suggested tag is read only after one was found. This
    // has to come before the enabling below, because CanUseTags depends on fHasTags.
    if (engine.mCrystal) {
        fHasTags = engine.mCrystal->FindSmallestTag();
        if (fHasTags)
            fTag->setValue(engine.mSuggestedTag);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(fAllAtoms, 0, 0, 1, 3);
    grid->addWidget(fUseSymmetry, 1, 0, 1, 3);
    grid->addWidget(fMoveClose, 2, 0, 1, 2);
    grid->addWidget(fSpread, 2, 2);
    auto* tags = new QHBoxLayout;
    tags->addWidget(new QLabel(QStringLiteral("Tag:")));
    tags->addWidget(fTag);
    tags->addWidget(fTagAtoms);
    tags->addWidget(fTagGroup);
    tags->addWidget(fDeselect);
    grid->addLayout(tags, 3, 0, 1, 3);
    grid->addWidget(fSummary, 4, 0, 1, 3);

    fUseSymmetry->setEnabled(CanUseSymmetry());
    fMoveClose->setEnabled(CanDeselect());
    fTag->setEnabled(CanUseTags());
    fTagAtoms->setEnabled(CanUseTags());
    fTagGroup->setEnabled(CanUseTags());
    fDeselect->setEnabled(CanDeselect());

    // The signals are connected after the starting values are set, so filling the controls neither
    // writes to the engine nor raises the StartOver question.
    connect(fAllAtoms, &QCheckBox::toggled, this, [this](bool on) {
        fEngine.mRefineAllAtoms = on;
        ShowSummary();
    });
    // The rule is tested again in the slot because a disabled check box still emits toggled when
    // code calls setChecked on it.
    connect(fUseSymmetry, &QCheckBox::toggled, this, [this](bool on) {
        if (CanUseSymmetry())
            SetUseSymmetry(on);
    });
    connect(fMoveClose, &QCheckBox::toggled, this, [this](bool on) {
        if (CanDeselect())
            SetMoveCloseAtomsAsGroup(on);
    });
    // Only the distance is stored; groups already defined are not touched, so no StartOver
    // question is needed.
    connect(fSpread, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { fEngine.mAnnealing.groupAtomsWithin = float(v); });
    connect(fTagAtoms, &QPushButton::clicked, this, [this] {
        if (CanUseTags())
            AddTagAtoms();
    });
    connect(fTagGroup, &QPushButton::clicked, this, [this] {
        if (CanUseTags())
            AddTagGroup();
    });
    connect(fDeselect, &QPushButton::clicked, this, [this] {
        if (CanDeselect())
            DeselectAll();
    });
    ShowSummary();
}

bool TRefinementAtomsBox::CanUseSymmetry() const
{
    return fEngine.mCrystal && fEngine.mNumSymmetryOperators > 1;
}

bool TRefinementAtomsBox::CanUseTags() const
{
    return fEngine.mCrystal && fHasTags;
}

bool TRefinementAtomsBox::CanDeselect() const
{
    return fEngine.mCrystal != nullptr;
}

bool TRefinementAtomsBox::StartOver()
{
    // With no groups there is nothing to lose and the answer is yes without a question. Past this
    // test mCrystal is used unchecked, so callers must have made sure that it exists, as the slots
    // do through their Can... rules.
    if (fEngine.mRefinementList.numGroups == 0)
        return true;
    if (!AskOkCancel("This will delete the defined list of atoms to be refined so you will be starting over. Continue?"))
        return false;
    fEngine.mCrystal->DeselectAllAtoms();
    return true;
}

void TRefinementAtomsBox::SetUseSymmetry(bool on)
{
    // The box has already flipped when this runs, while the engine still holds the old value,
    // which is what restores it. Without the blocker, setChecked would emit toggled, come back
    // here and ask the question a second time.
    if (!StartOver()) {
        const QSignalBlocker block(fUseSymmetry);
        fUseSymmetry->setChecked(fEngine.mUseSymmetryElements);
        return;
    }
    QString why;
    // The engine's flag follows only after the crystal has switched, so a failed switch leaves it
    // unchanged; the reason given by the crystal then appears under the summary.
    if (!fEngine.mCrystal->SwitchSymmetryView(on, &why)) {
        const QSignalBlocker block(fUseSymmetry);
        fUseSymmetry->setChecked(fEngine.mUseSymmetryElements);
        ShowSummary(why);
        return;
    }
    fEngine.mUseSymmetryElements = on;
    ShowSummary();
}

void TRefinementAtomsBox::SetMoveCloseAtomsAsGroup(bool on)
{
    if (!StartOver()) {
        const QSignalBlocker block(fMoveClose);
        fMoveClose->setChecked(fEngine.mAnnealing.groupCloseAtoms);
        return;
    }
    fEngine.mAnnealing.groupCloseAtoms = on;
    ShowSummary();
}

void TRefinementAtomsBox::AddTagAtoms()
{
    AddByTag(false);
}

void TRefinementAtomsBox::AddTagGroup()
{
    AddByTag(true);
}

void TRefinementAtomsBox::AddByTag(bool asGroup)
{
    const int tag = fTag->value();
    // Tested before StartOver, so a tag that no atom carries costs neither a question nor the
    // present selection.
    if (!fEngine.mCrystal->HasTag(tag)) {
        ShowSummary(QStringLiteral("No atom carries the tag %1").arg(tag));
        return;
    }
    if (!StartOver())
        return;
    if (asGroup)
        fEngine.mCrystal->GroupAtomsByTag(tag);
    else
        fEngine.mCrystal->SelectAtomsByTag(tag);
    // Picked atoms count only while "every atom" is off. If the box was checked, this emits
    // toggled, whose slot clears mRefineAllAtoms; if it was already clear nothing is emitted,
    // hence the explicit ShowSummary that follows.
    fAllAtoms->setChecked(false);
    ShowSummary();
}

void TRefinementAtomsBox::DeselectAll()
{
    // Clears at once, without the StartOver question.
    fEngine.mCrystal->DeselectAllAtoms();
    fAllAtoms->setChecked(false);
    ShowSummary();
}

void TRefinementAtomsBox::Refresh()
{
    // The value comes from the engine, so the blocker keeps the toggled slot from writing it back
    // and showing the summary twice.
    const QSignalBlocker block(fAllAtoms);
    fAllAtoms->setChecked(fEngine.mRefineAllAtoms);
    ShowSummary();
}

void TRefinementAtomsBox::ShowSummary(const QString& note)
{
    if (!fEngine.mCrystal) {
        fSummary->setText(QStringLiteral("There is no structure to refine"));
        return;
    }
    const CCrystal& c = *fEngine.mCrystal;
    // Only state 1 counts as picked: 8 atoms with two of them in that state read "8 atoms in the
    // cell; 2 picked to move". The count is left out while all atoms of the active elements move.
    int marked = 0;
    for (int i = 0; i < c.mNumberOfAtoms; ++i)
        marked += c.mUnitCellAtoms[i].state == 1 ? 1 : 0;
    QString text = c.mSymmetryView ? QStringLiteral("%1 independent atoms (%2 symmetry operators)")
                                         .arg(c.mNumberOfAtoms)
                                         .arg(c.mNumberOfOperators)
                                   : QStringLiteral("%1 atoms in the cell").arg(c.mNumberOfAtoms);
    text += fEngine.mRefineAllAtoms ? QStringLiteral("; all of the active elements move")
                                    : QStringLiteral("; %1 picked to move").arg(marked);
    if (!note.isEmpty())
        text += QStringLiteral("\n") + note;
    fSummary->setText(text);
}
