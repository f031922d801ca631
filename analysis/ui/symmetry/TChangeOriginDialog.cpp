/*
 * Moves an image's origin after asking how. ChangeImageOrigin opens the dialog through
 * RunChangeOriginDialog, which turns the dialog's mode into either a translation or a request for
 * a symmetry search. The slots keep the mode, the plane group and the fraction index current as
 * the user clicks or types, while the X and Y texts are read only on Ok. A translation is applied
 * to the image directly; a search runs in the background on a copy, which replaces the image when
 * the search completes.
 */
#include "analysis/ui/symmetry/TChangeOriginDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryOrigin.h"
#include "analysis/ui/symmetry/BackgroundSteps.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"

// Written as soon as the dialog is accepted in automatic mode, before the search starts, so a
// search that is then stopped still leaves the new group remembered.
int gChangeOriginPlaneGroup = 1;

namespace change_origin_dialog {
// Object names of the fraction buttons by fraction index, and their texts.
const char* const kFractionNames[8] = {"half_half",    "half_zero",    "half_quarter",    "zero_half",
                                       "quarter_half", "quarter_zero", "quarter_quarter", "zero_quarter"};
// Must stay parallel to kFractionNames: the index of the clicked name is what OriginFraction
// receives, while this text is what the user reads.
const char* const kFractionTexts[8] = {"1/2 , 1/2", "1/2 , 0", "1/2 , 1/4", "0 , 1/2",
                                       "1/4 , 1/2", "1/4 , 0", "1/4 , 1/4", "0 , 1/4"};
// The two rows of four in the form: indices in order.
const int kFractionLayout[8] = {0, 4, 1, 5, 6, 2, 3, 7};
} // namespace change_origin_dialog

using namespace change_origin_dialog;

// A null planeGroup counts as group 1. The value is copied, so the caller's group stays as it was
// until RunChangeOriginDialog writes it back. Two button groups work together: one chooses between
// the automatic search and a translation, the other chooses among the eight fractions and the
// absolute position.
TChangeOriginDialog::TChangeOriginDialog(const int* planeGroup, int width, int height, QWidget* parent)
    : QDialog(parent), fPlaneGroup(planeGroup ? *planeGroup : 1), fWidth(width), fHeight(height)
{
    setWindowTitle(QStringLiteral("Change Origin"));
    resize(369, 269);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* column = new QVBoxLayout(this);
    fAutomatic = new QRadioButton(QStringLiteral("Automatic Origin Refinement"), this);
    fAutomatic->setObjectName(QStringLiteral("automaticOrigin"));
    column->addWidget(fAutomatic);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* groupRow = new QHBoxLayout(groupBox);
    auto* text = new QLabel(QStringLiteral("Translate the unit cell based on the symmetry at the desired origin"), groupBox);
    text->setObjectName(QStringLiteral("label"));
    text->setWordWrap(true);
    groupRow->addWidget(text, 1);
    auto* listColumn = new QVBoxLayout;
    auto* listLabel = new QLabel(QStringLiteral("2D Plane Group"), groupBox);
    listLabel->setObjectName(QStringLiteral("label_2"));
    fGroups = new QComboBox(groupBox);
    fGroups->setObjectName(QStringLiteral("symmetryGroup"));
    for (const char* name : PlaneGroupShortNames)
        fGroups->addItem(QString::fromLatin1(name));
    listColumn->addWidget(listLabel);
    listColumn->addWidget(fGroups);
    groupRow->addLayout(listColumn);
    column->addWidget(groupBox);

    fFixed = new QRadioButton(QStringLiteral("Translate Origin To..."), this);
    fFixed->setObjectName(QStringLiteral("fixedOrigin"));
    column->addWidget(fFixed);
    auto* fractions = new QGroupBox(this);
    fractions->setObjectName(QStringLiteral("groupBox_2"));
    auto* grid = new QGridLayout(fractions);
    auto* fractionGroup = fFractionGroup = new QButtonGroup(this);
    QWidget* previous = fFixed;
    for (int i = 0; i < 8; ++i) {
        // The grid cell i shows fraction index kFractionLayout[i]: i = 4 gives index 6, "1/4 ,
        // 1/4", at row 1, column 0.
        const int index = kFractionLayout[i];
        auto* b = new QRadioButton(QString::fromLatin1(kFractionTexts[index]), fractions);
        b->setObjectName(QString::fromLatin1(kFractionNames[index]));
        grid->addWidget(b, i / 4, i % 4);
        fractionGroup->addButton(b);
        // All eight buttons share one slot, which tells them apart by object name.
        connect(b, &QRadioButton::clicked, this, &TChangeOriginDialog::setRelativeTranslation);
        setTabOrder(previous, b);
        previous = b;
    }
    fAbsolute = new QRadioButton(QStringLiteral("Absolute Position"), fractions);
    fAbsolute->setObjectName(QStringLiteral("absoluteXY"));
    fractionGroup->addButton(fAbsolute);
    grid->addWidget(fAbsolute, 2, 0);
    auto* xy = new QHBoxLayout;
    xy->setContentsMargins(0, 0, 0, 0);
    auto* xLabel = new QLabel(QStringLiteral("X"), fractions);
    xLabel->setObjectName(QStringLiteral("label_3"));
    fOriginX = new QLineEdit(QStringLiteral("0.00"), fractions);
    fOriginX->setObjectName(QStringLiteral("originX"));
    auto* yLabel = new QLabel(QStringLiteral("Y"), fractions);
    yLabel->setObjectName(QStringLiteral("label_4"));
    fOriginY = new QLineEdit(QStringLiteral("0.00"), fractions);
    fOriginY->setObjectName(QStringLiteral("originY"));
    xy->addWidget(xLabel);
    xy->addWidget(fOriginX);
    xy->addWidget(yLabel);
    xy->addWidget(fOriginY);
    grid->addLayout(xy, 2, 1, 1, 3);
    column->addWidget(fractions);
    // With the links made in the loop, the tab order becomes automatic, translate, the fractions
    // row by row, the absolute position, X, Y and last the plane group list, although the list was
    // created before most of them.
    setTabOrder(fAutomatic, fFixed);
    setTabOrder(previous, fAbsolute);
    setTabOrder(fAbsolute, fOriginX);
    setTabOrder(fOriginX, fOriginY);
    setTabOrder(fOriginY, fGroups);

    auto* modes = new QButtonGroup(this);
    modes->addButton(fAutomatic);
    modes->addButton(fFixed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TChangeOriginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The list shows the remembered group, so Automatic repeats the last search.
    if (fPlaneGroup >= 1 && fPlaneGroup <= fGroups->count())
        fGroups->setCurrentIndex(fPlaneGroup - 1);
    // Connected only after the remembered group has been selected: otherwise that selection would
    // run setSymmetryGroup and switch the dialog to automatic mode while it opens.
    connect(fGroups, &QComboBox::currentIndexChanged, this, &TChangeOriginDialog::setSymmetryGroup);
    connect(fAutomatic, &QRadioButton::clicked, this, &TChangeOriginDialog::setSymmetryTranslation);
    connect(fAbsolute, &QRadioButton::clicked, this, &TChangeOriginDialog::setFixedTranslation);
    connect(fOriginX, &QLineEdit::textEdited, this, &TChangeOriginDialog::translationEditedX);
    connect(fOriginY, &QLineEdit::textEdited, this, &TChangeOriginDialog::translationEditedY);
    // setChecked does not emit clicked, so no slot runs here; the checked buttons agree with the
    // initial fMode, kAbsolute.
    fAbsolute->setChecked(true);
    fFixed->setChecked(true);
}

// Checking fAutomatic also unchecks fFixed through their button group. It emits no clicked signal,
// so this does not call itself again through setSymmetryTranslation.
void TChangeOriginDialog::ChooseAutomatic()
{
    fMode = kAutomatic;
    fAutomatic->setChecked(true);
    // An exclusive group keeps one button checked: lift that for a moment so the
    // position no longer looks chosen.
    fFractionGroup->setExclusive(false);
    fAbsolute->setChecked(false);
    fFractionGroup->setExclusive(true);
}

// List positions count from 0 and plane groups from 1, so index 0 is group 1 (p1) and index 16 is
// group 17 (p6m). Picking a group implies the automatic search, as the group matters to no other
// mode.
void TChangeOriginDialog::setSymmetryGroup(int index)
{
    fPlaneGroup = index + 1;
    ChooseAutomatic();
}

void TChangeOriginDialog::setSymmetryTranslation() { ChooseAutomatic(); }

// Finds the fraction from the object name of the clicked button: "quarter_half" sets fFraction to
// 4. It depends on sender(), so it has to be reached through a signal; without a matching name the
// earlier fraction stays.
void TChangeOriginDialog::setRelativeTranslation()
{
    fMode = kFraction;
    const QString name = sender() ? sender()->objectName() : QString();
    for (int i = 0; i < 8; ++i)
        if (name == QLatin1String(kFractionNames[i]))
            fFraction = i;
    fFixed->setChecked(true);
}

void TChangeOriginDialog::setFixedTranslation() { fMode = kAbsolute; }

// Typing a coordinate is enough to choose the absolute position. Checking fAbsolute unchecks any
// fraction, and checking fFixed unchecks the automatic search. textEdited fires for the user's
// typing only, not for setText.
void TChangeOriginDialog::translationEditedX(const QString&)
{
    fMode = kAbsolute;
    fAbsolute->setChecked(true);
    fFixed->setChecked(true);
}

void TChangeOriginDialog::translationEditedY(const QString& text) { translationEditedX(text); }

// Both fields are read whatever the mode. Text that is not a number becomes 0, and the conversion
// expects a decimal point in any locale: "12.5" gives 12.5, "12,5" gives 0.
void TChangeOriginDialog::accept()
{
    fX = double(fOriginX->text().trimmed().toFloat());
    fY = double(fOriginY->text().trimmed().toFloat());
    QDialog::accept();
}

bool RunChangeOriginDialog(int* planeGroup, float* x, float* y, int width, int height, bool* automatic)
{
    *automatic = false;
    TChangeOriginDialog dialog(planeGroup, width, height);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    switch (dialog.GetMode()) {
    case TChangeOriginDialog::kAutomatic:
        *planeGroup = dialog.PlaneGroup();
        *automatic = true;
        return true;
    // The fraction is turned into a translation from the width and height of the image.
    case TChangeOriginDialog::kFraction: OriginFraction(dialog.FractionIndex(), width, height, x, y); return true;
    default:
        *x = float(dialog.X());
        *y = float(dialog.Y());
        return true;
    }
}

// Both ways of moving the origin rebuild the display after the pixels change, so the view does not
// keep showing the old position.
bool ChangeImageOrigin(TImage* image)
{
    if (!image || !image->HasPixels())
        return false;
    const int w = image->Width(), n = image->Height();
    float x = 0.0f, y = 0.0f;
    bool automatic = false;
    if (!RunChangeOriginDialog(&gChangeOriginPlaneGroup, &x, &y, w, n, &automatic))
        return false;
    if (!automatic) {
        image->Shift(WrapOriginCoordinate(x, w), WrapOriginCoordinate(y, n));
        image->RebuildDisplay(true);
        return true;
    }
    // The search works on a copy; the image changes only when it ends.
    TImage work(*image);
    TOriginSearchControl control;
    int ox = 0, oy = 0;
    // A local copy of the group keeps the search, its title and the log line in agreement even if
    // the remembered group changes meanwhile. The lambdas hold this and the other locals by
    // reference, so the worker must have ended before this function returns.
    const int group = gChangeOriginPlaneGroup;
    const bool done = RunInBackground(
        nullptr, QStringLiteral("Searching the origin of ") + QString::fromLatin1(PlaneGroupShortNames[group - 1]),
        [&] { MoveImageToSymmetryOrigin(work, group, &ox, &oy, &control); }, w,
        [&] { return control.columnsDone.load(); }, control.stop, true);
    if (!done)
        return false;
    *image = work;
    // Reached only after a completed search, so ox and oy hold its result for the log.
    image->RebuildDisplay(true);
    AppendToLog(QString::asprintf("Origin moved to (%d,%d) for plane group %s\n", ox, oy,
                                  PlaneGroupShortNames[group - 1]));
    return true;
}
