/*
 * Lets the user edit how a crystal is drawn, through a plain settings record that stands between
 * the widgets and the crystal. ViewSettingsOf fills the record from the crystal, the constructor
 * shows it by way of LoadSettings, accept checks the fields, StoreSettings writes them back and
 * ApplyViewSettings hands the result to the crystal. accept stores nothing itself, so
 * StoreSettings has to be called after an accepted run and before applying. The dialog keeps only
 * a pointer to the record, which must outlive it.
 */
#include "crystal/ui/TViewCrystalDialog.h"

#include "crystal/ui/CrystalNumberFields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/Alerts.h"
#include "crystal/model/TCrystal.h"

namespace {

// Six significant digits: a stored 1/3 is shown as 0.333333, and StoreSettings reads back that
// text, so the record then holds 0.333333.
QString IndexText(double v) { return QString::number(v, 'g', 6); }

// Text that is no number, an infinity and a NaN all count as 0, so accept treats such a direction
// field like a typed zero.
double IndexValue(const QLineEdit* e)
{
    bool ok = false;
    const double v = e->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Only whole decimal numbers parse; "1.5", an empty field or a value too large for int gives 0.
int IntegerValue(const QLineEdit* e)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

TViewCrystalDialog::TViewCrystalDialog(TViewCrystalSettings* settings, QWidget* parent)
    : QDialog(parent), fSettings(settings)
{
    setObjectName(QStringLiteral("TViewCrystalDialog"));
    setWindowTitle(QStringLiteral("View Crystal Unit Cell"));
    setMinimumSize(390, 236);
    setMaximumSize(600, 500);
    auto* v = new QVBoxLayout(this);
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    auto* directionBox = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Viewing Direction"), this), "groupBox_2"));
    auto* dl = new QGridLayout(directionBox);
    fUVW = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("uvw (Crystal Direction)"), directionBox), "viewDirectionUVW"));
    fHKL = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("hkl (Plane Normal)"), directionBox), "viewDirectionHKL"));
    fThree = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("3 Index"), directionBox), "threeIndexNotation"));
    fFour = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("4 Index"), directionBox), "fourIndexNotation"));
    dl->addWidget(fUVW, 0, 0, 1, 4);
    dl->addWidget(fHKL, 1, 0, 1, 4);
    dl->addWidget(fThree, 0, 4, 1, 2);
    dl->addWidget(fFour, 1, 4, 1, 2);
    const char* captionNames[4] = {"labelH", "labelK", "labelI", "labelL"};
    const char* fieldNames[4] = {"viewUH", "viewVK", "viewTI", "viewWL"};
    const char* captionTexts[4] = {"h", "k", "i", "l"};
    for (int i = 0; i < 4; ++i) {
        fCaptions[i] = static_cast<QLabel*>(named(new QLabel(QString::fromLatin1(captionTexts[i]), directionBox), captionNames[i]));
        fDirection[i] = static_cast<QLineEdit*>(named(new QLineEdit(QStringLiteral("1"), directionBox), fieldNames[i]));
        dl->addWidget(fCaptions[i], 2, 2 * i);
        dl->addWidget(fDirection[i], 2, 2 * i + 1);
    }
    // The two pairs share a box: each pair is exclusive on its own.
    for (auto pair : {std::pair{fUVW, fHKL}, std::pair{fThree, fFour}}) {
        auto* group = new QButtonGroup(directionBox);
        group->addButton(pair.first);
        group->addButton(pair.second);
    }
    v->addWidget(directionBox);

    auto* cellsBox = named(new QGroupBox(QStringLiteral("Number of Unit Cells To View"), this), "groupBox");
    auto* cl = new QHBoxLayout(cellsBox);
    const char* cellNames[3] = {"viewNumCellsA", "viewNumCellsB", "viewNumCellsC"};
    const char* cellLabels[3] = {"label", "label_2", "label_3"};
    const char* axes[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        cl->addWidget(named(new QLabel(QString::fromLatin1(axes[i]), cellsBox), cellLabels[i]));
        fCells[i] = static_cast<QLineEdit*>(named(new QLineEdit(QStringLiteral("1"), cellsBox), cellNames[i]));
        cl->addWidget(fCells[i]);
    }
    v->addWidget(cellsBox);

    auto* planeBox = named(new QGroupBox(QStringLiteral("Optionally"), this), "groupBox_3");
    auto* pl = new QGridLayout(planeBox);
    fViewPlane = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("View Plane [hkl]"), planeBox), "viewPlaneHKL"));
    pl->addWidget(fViewPlane, 0, 0);
    const char* planeNames[3] = {"viewPlaneH", "viewPlaneK", "viewPlaneL"};
    for (int i = 0; i < 3; ++i) {
        fPlane[i] = static_cast<QLineEdit*>(named(new QLineEdit(QStringLiteral("1"), planeBox), planeNames[i]));
        pl->addWidget(fPlane[i], 0, 1 + i);
    }
    fHideOutside = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Hide Atoms Outside"), planeBox), "hideAtomsOutside"));
    fHideInside = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Hide Atoms Inside"), planeBox), "hideAtomsInside"));
    pl->addWidget(fHideOutside, 1, 0, 1, 2);
    pl->addWidget(fHideInside, 1, 2, 1, 2);
    v->addWidget(planeBox);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TViewCrystalDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(box);

    connect(fDirection[0], &QLineEdit::textChanged, this, &TViewCrystalDialog::zoneAxisChanged);
    connect(fDirection[1], &QLineEdit::textChanged, this, &TViewCrystalDialog::zoneAxisChanged);
    // textEdited fires for typing but not for setText, so filling the plane fields in LoadSettings
    // cannot tick View Plane; only an edit by the user does.
    for (QLineEdit* e : fPlane)
        connect(e, &QLineEdit::textEdited, this, &TViewCrystalDialog::planeIndiciesEdited);
    connect(fHKL, &QRadioButton::toggled, this, &TViewCrystalDialog::on_viewDirectionHKL_toggled);
    connect(fUVW, &QRadioButton::toggled, this, &TViewCrystalDialog::on_viewDirectionUVW_toggled);
    QWidget* order[] = {fCells[0], fCells[1], fCells[2], fDirection[0], fDirection[1], fDirection[2],
                        fDirection[3], fPlane[0], fPlane[1], fPlane[2], fUVW, fHKL, fViewPlane, box};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    LoadSettings();
}

void TViewCrystalDialog::LoadSettings()
{
    const TViewCrystalSettings& s = *fSettings;
    // A validator limits typing, not setText: a count of 0 in the record would still be shown, and
    // accept is where the fields are checked.
    auto* counts = new QIntValidator(1, 999, this);
    const int cells[3] = {s.cellsA, s.cellsB, s.cellsC};
    for (int i = 0; i < 3; ++i) {
        fCells[i]->setValidator(counts);
        fCells[i]->setText(QString::number(cells[i]));
    }
    fThree->setVisible(s.hexagonalAxes != 0);
    fFour->setVisible(s.hexagonalAxes != 0);
    fThree->setChecked(true);
    fFour->setChecked(false);
    // The three components live in fields 0 to 2, so the third one sits in the field named viewTI;
    // the fourth field stays hidden and keeps its initial 1.
    fCaptions[3]->hide();
    fDirection[3]->hide();
    // Fractions stand as they are: a direction such as [0.5 0 1] is kept.
    auto* indices = new QDoubleValidator(-999, 999, 6, this);
    // The crystal's plane indices are whole numbers: a fraction would read as 0 later.
    auto* planeIndices = new QIntValidator(-999, 999, this);
    for (int i = 0; i < 3; ++i) {
        fDirection[i]->setValidator(indices);
        fDirection[i]->setText(IndexText(s.direction[i]));
        fPlane[i]->setValidator(planeIndices);
        fPlane[i]->setText(IndexText(s.planeIndices[i]));
    }
    fDirection[0]->selectAll();
    fViewPlane->setChecked(s.drawPlane != 0);
    fHideInside->setChecked(s.hideAtomsInside != 0);
    fHideOutside->setChecked(s.hideAtomsOutside != 0);
    // The handler is called directly as well because setChecked emits toggled only when the state
    // changes; the captions then match the mode even if the button was already checked.
    if (s.directionIsPlaneNormal)
        fHKL->setChecked(true), on_viewDirectionHKL_toggled(true);
    else
        fUVW->setChecked(true), on_viewDirectionUVW_toggled(true);
}

// toggled also fires when the button is switched off, so the state is read from the button and the
// captions are changed only by the mode being switched on.
void TViewCrystalDialog::on_viewDirectionHKL_toggled(bool)
{
    if (!fHKL->isChecked())
        return;
    fUVW->setChecked(false);
    fCaptions[0]->setText(QStringLiteral("H"));
    fCaptions[1]->setText(QStringLiteral("K"));
    fCaptions[2]->setText(QStringLiteral("L"));
}

void TViewCrystalDialog::on_viewDirectionUVW_toggled(bool)
{
    if (!fUVW->isChecked())
        return;
    fHKL->setChecked(false);
    fCaptions[0]->setText(QStringLiteral("U"));
    fCaptions[1]->setText(QStringLiteral("V"));
    fCaptions[2]->setText(QStringLiteral("W"));
}

void TViewCrystalDialog::zoneAxisChanged(const QString&) {}

void TViewCrystalDialog::planeIndiciesEdited(const QString&) { fViewPlane->setChecked(true); }

// Each early return leaves the dialog open, since only QDialog::accept closes it. The field check
// comes first and covers the plane fields even while View Plane is off.
void TViewCrystalDialog::accept()
{
    if (!CrystalNumberFieldsAccepted({fCells[0], fCells[1], fCells[2], fDirection[0], fDirection[1], fDirection[2],
                                      fDirection[3], fPlane[0], fPlane[1], fPlane[2]}))
        return;
    // Only the three visible components count; the hidden fourth still holds 1 and would mask a
    // zero direction if it were tested too.
    if (IndexValue(fDirection[0]) == 0 && IndexValue(fDirection[1]) == 0 && IndexValue(fDirection[2]) == 0) {
        ShowAlert(QStringLiteral("The view direction cannot be [0 0 0]."));
        return;
    }
    // (0 0 0) names no plane, but that matters only when the plane is to be drawn; with the box
    // clear the zeros pass and StoreSettings ignores them.
    if (fViewPlane->isChecked() && IntegerValue(fPlane[0]) == 0 && IntegerValue(fPlane[1]) == 0 &&
        IntegerValue(fPlane[2]) == 0) {
        ShowAlert(QStringLiteral("The plane to view cannot be (0 0 0)."));
        return;
    }
    QDialog::accept();
}

// Does no checking of its own: a field that does not parse is stored as 0, so the call belongs
// after a successful accept.
void TViewCrystalDialog::StoreSettings()
{
    TViewCrystalSettings& s = *fSettings;
    s.cellsA = std::int16_t(IntegerValue(fCells[0]));
    s.cellsB = std::int16_t(IntegerValue(fCells[1]));
    s.cellsC = std::int16_t(IntegerValue(fCells[2]));
    for (int i = 0; i < 3; ++i)
        s.direction[i] = IndexValue(fDirection[i]);
    s.directionIsPlaneNormal = fHKL->isChecked() ? 1 : 0;
    s.drawPlane = fViewPlane->isChecked() ? 1 : 0;
    // With the box clear, the record keeps its earlier plane indices and hide flags, so switching
    // the plane off does not lose them.
    if (fViewPlane->isChecked()) {
        for (int i = 0; i < 3; ++i)
            s.planeIndices[i] = IntegerValue(fPlane[i]);
        s.hideAtomsInside = fHideInside->isChecked() ? 1 : 0;
        s.hideAtomsOutside = fHideOutside->isChecked() ? 1 : 0;
    }
}

// directionIsPlaneNormal keeps its default 0 because the crystal's zone axis is a [uvw] direction,
// so a dialog on this record opens in uvw mode even if the direction was last entered as hkl.
TViewCrystalSettings ViewSettingsOf(const TCrystal& x)
{
    TViewCrystalSettings s;
    s.hexagonalAxes = x.hexagonalAxes ? 1 : 0;
    std::memcpy(s.direction, x.zoneAxis, sizeof s.direction);
    s.cellsA = std::int16_t(x.cellsA);
    s.cellsB = std::int16_t(x.cellsB);
    s.cellsC = std::int16_t(x.cellsC);
    s.drawPlane = x.showPlane ? 1 : 0;
    std::memcpy(s.planeIndices, x.planeIndices, sizeof s.planeIndices);
    s.hideAtomsInside = x.hideAtomsBelowPlane ? 1 : 0;
    s.hideAtomsOutside = x.hideAtomsAbovePlane ? 1 : 0;
    return s;
}

// The record comes by value, so the conversion below changes a local copy and the caller's
// direction stays as entered. A refusal returns before the first assignment to the crystal.
bool ApplyViewSettings(TCrystal& x, TViewCrystalSettings s)
{
    // A count of 0 or less becomes 1: cells of 0, 2, 3 are judged and drawn as 1, 2, 3.
    const int na = std::max<int>(1, s.cellsA), nb = std::max<int>(1, s.cellsB), nc = std::max<int>(1, s.cellsC);
    QString why;
    if (!x.CanDrawUnitCells(na, nb, nc, &why)) {
        ShowAlert(why);
        return false;
    }
    // Converts (hkl) in place to the [uvw] along the plane normal, so that SetZoneAxis is given
    // the same form in both modes.
    if (s.directionIsPlaneNormal)
        x.ConvertHKLToUVW(s.direction);
    x.showPlane = s.drawPlane != 0;
    std::memcpy(x.planeIndices, s.planeIndices, sizeof x.planeIndices);
    x.hideAtomsBelowPlane = s.hideAtomsInside != 0;
    x.hideAtomsAbovePlane = s.hideAtomsOutside != 0;
    if (na != x.cellsA || nb != x.cellsB || nc != x.cellsC)
        x.SetNumberOfUnitCells(na, nb, nc);
    x.SetZoneAxis(s.direction);
    x.ComputeProjectionExtent();
    x.CenterInView();
    x.Invalidate();
    return true;
}
