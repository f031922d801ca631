/*
 * Base for pattern option forms that find their controls by object name instead of keeping
 * pointers to them. The Add functions create a control, name it and place it in a grid, and the
 * lookup functions later find it by that same name. A derived form adds its controls, calls
 * FinishForm, fills the fields with the help of ShowLabelFlags, and runs CheckPatternLimits before
 * it stores anything. The two toggle slots write straight to the pattern without waiting for OK.
 */
#include "diffraction/ui/PatternOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/ui/SmallWidgets.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternDialogParts.h"

// The pattern is borrowed, not owned, and must stay alive as long as the dialog uses it.
TPatternOptionsDialog::TPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent)
    : QDialog(parent), fPattern(pattern)
{
    QFont f = font();
    f.setPointSize(11);
    setFont(f);
}

// Takes two grid cells: the label at column, the edit at column + 1. A null or empty label adds no
// QLabel, but the edit still goes to column + 1 and so lines up with the labelled rows.
QLineEdit* TPatternOptionsDialog::AddField(QGridLayout* grid, int row, int column, const char* name,
                                           const char* label, const QString& text)
{
    if (label && *label)
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, column);
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QLatin1String(name));
    grid->addWidget(e, row, column + 1);
    return e;
}

QCheckBox* TPatternOptionsDialog::AddCheck(QGridLayout* grid, int row, int column, const char* name,
                                           const char* label)
{
    QCheckBox* c = patterndialog::Check(this, name, QString::fromUtf8(label));
    grid->addWidget(c, row, column);
    return c;
}

QRadioButton* TPatternOptionsDialog::AddRadio(QGridLayout* grid, int row, int column, const char* name,
                                              const char* label)
{
    QRadioButton* r = patterndialog::Radio(this, name, QString::fromUtf8(label));
    grid->addWidget(r, row, column);
    return r;
}

// The order is the reverse of AddField: the button comes first and its label stands to the right,
// at column + 1.
TColorButton* TPatternOptionsDialog::AddColor(QGridLayout* grid, int row, int column, const char* name,
                                              const char* label)
{
    TColorButton* b = patterndialog::ColorButton(this, name);
    b->setFixedSize(16, 16);
    grid->addWidget(b, row, column);
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, column + 1);
    return b;
}

// The search goes by type and name, so two edits of one dialog must not share a name. The result
// is null when there is no match.
QLineEdit* TPatternOptionsDialog::Field(const char* name) const { return findChild<QLineEdit*>(QLatin1String(name)); }
QCheckBox* TPatternOptionsDialog::Check(const char* name) const { return findChild<QCheckBox*>(QLatin1String(name)); }
QRadioButton* TPatternOptionsDialog::Radio(const char* name) const
{
    return findChild<QRadioButton*>(QLatin1String(name));
}

float TPatternOptionsDialog::Number(const char* name) const { return patterndialog::ReadNumber(Field(name)); }

// Enabled states are set here and not left to the toggle slots, because setChecked emits toggled
// only when the state changes: a box that is already clear and stays clear would never disable its
// dependents.
void TPatternOptionsDialog::ShowLabelFlags()
{
    const TRecipLattice& p = *fPattern;
    Check("indexDiffractionSpots")->setChecked(p.indexDiffractionSpots);
    Check("showDSpacings")->setChecked(p.showDSpacings);
    Radio("dspacingRealUnits")->setChecked(!p.dspacingReciprocaUnits);
    Radio("dspacingReciprocaUnits")->setChecked(p.dspacingReciprocaUnits);
    Radio("dspacingRealUnits")->setEnabled(p.showDSpacings);
    Radio("dspacingReciprocaUnits")->setEnabled(p.showDSpacings);
    // This box is optional and a form may leave it out; the other names used here must exist.
    if (QCheckBox* holz = Check("indexHOLZLines"))
        holz->setChecked(p.indexHOLZLines);
    Check("drawKikuchiLines")->setChecked(p.drawKikuchiLines);
    Check("includeHOLZLines")->setChecked(p.includeHOLZLines);
    Check("indexKikuchiLines")->setChecked(p.indexKikuchiLines);
    Check("includeHOLZLines")->setEnabled(p.drawKikuchiLines);
    Check("indexKikuchiLines")->setEnabled(p.drawKikuchiLines);
}

// Call this after the form's controls are in place. The fonts come before the growth, since the
// text size decides the layout's minimum.
void TPatternOptionsDialog::FinishForm(QGridLayout* outer, int row, int column, int columnSpan)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    // accept is virtual, so OK reaches the override of a derived form, which can refuse to close.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box, row, column, 1, columnSpan, Qt::AlignRight);
    patterndialog::SetControlFonts(this);
    patterndialog::GrowToLayout(this, outer);
}

void TPatternOptionsDialog::drawKikuchiLinesToggled(bool on)
{
    fPattern->drawKikuchiLines = on;
    Check("includeHOLZLines")->setEnabled(on);
    Check("indexKikuchiLines")->setEnabled(on);
}

void TPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    fPattern->showDSpacings = on;
    Radio("dspacingRealUnits")->setEnabled(on);
    Radio("dspacingReciprocaUnits")->setEnabled(on);
}

// The limits are checked on the text of the fields, while maxG is the value the caller means to
// store. diskField names the edit that holds the disk size in the calling form.
QStringList TPatternOptionsDialog::CheckPatternLimits(float maxG, const char* diskField, const QString& diskLabel) const
{
    using namespace patterndialog;
    QStringList problems;
    RequirePositive(Field("maxGVector"), QStringLiteral("Maximum G-Vector [1/A]"), &problems);
    RequirePositive(Field(diskField), diskLabel, &problems);
    RequirePositive(Field("maxExcitationError"), QStringLiteral("Max. Excitation Error [1/A]"), &problems);
    // SAD spot sizes are |Vg| over the minimum: 0 would make every spot endless.
    if (fPattern->patternKind == TRecipLattice::kSAD)
        RequirePositive(Field("minStructureFactor"), QStringLiteral("Minimum Structure Factor"), &problems);
    else
        RequireNotNegative(Field("minStructureFactor"), QStringLiteral("Minimum Structure Factor"), &problems);
    // The table size matters only when the other values are usable and the limit really changes:
    // with 2 stored and 2 passed in, the present table stays and no check is made.
    if (problems.isEmpty() && maxG != fPattern->maxGVector)
        CheckTableFits(*fPattern, maxG, &problems);
    return problems;
}
