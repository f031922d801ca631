/*
 * Builds and runs a modal form that edits a caller's record of viewing options: which of three
 * views to draw, the width and height of the cross-section, and a viewing direction given as uvw
 * or hkl. The constructor creates the controls, fills them from the record and only then connects
 * the slots that keep the controls consistent. Nothing is written back until accept() has passed
 * its checks, so Cancel leaves the record as it was. The constructor and the later methods share
 * controls through their object names, which are looked up with Find, so a name must be changed in
 * both places.
 */
#include "simulation/dialogs/ViewingOptionsDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/DialogFields.h"

using namespace SimulationDialogFields;

namespace viewing_options_dialog {

// The parent matters beyond ownership: Qt makes radio buttons with the same parent exclude each
// other. The three views and the uvw/hkl pair are therefore separate choices only because they sit
// in different group boxes.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Whole text as a number; 0 when it is not one.
float WholeFloat(const QString& text)
{
    // The whole trimmed text must parse: " 50 " gives 50, while "50x" and an empty field give 0,
    // which accept() then refuses for a cross-section.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? float(v) : 0.0f;
}

} // namespace viewing_options_dialog

using namespace viewing_options_dialog;

// Keeps the pointer without owning the record, so the record must outlive the dialog.
TDrawUnitCellDialog::TDrawUnitCellDialog(TViewingOptions* options, QWidget* parent)
    : QDialog(parent), fOptions(options)
{
    setObjectName(QStringLiteral("TDrawUnitCellDialog"));
    setWindowTitle(QStringLiteral("Viewing Options"));
    auto* outer = new QVBoxLayout(this);

    auto* kinds = new QGroupBox(QStringLiteral("Type of View"), this);
    kinds->setObjectName(QStringLiteral("groupBox"));
    auto* kg = new QGridLayout(kinds);
    auto* crystal = Radio(kinds, "viewCrystal", QStringLiteral("Crystal Unit Cell"));
    auto* specimen = Radio(kinds, "viewSpecimen", QStringLiteral("Specimen Unit Cell (001 is Electron Beam Direction)"));
    auto* section = Radio(kinds, "viewCrossSection", QStringLiteral("Extended Cross-Section"));
    kg->addWidget(crystal, 0, 0, 1, 4);
    kg->addWidget(specimen, 1, 0, 1, 4);
    kg->addWidget(section, 2, 0);
    auto* width = Edit(kinds, "width");
    auto* height = Edit(kinds, "height");
    auto addLabel = [&](const char* name, const QString& text, int row, int column) {
        auto* l = new QLabel(text, kinds);
        l->setObjectName(QLatin1String(name));
        kg->addWidget(l, row, column);
    };
    addLabel("label", QStringLiteral("Width:"), 2, 1);
    kg->addWidget(width, 2, 2);
    addLabel("label_4", QStringLiteral("\u00c5"), 2, 3);
    addLabel("label_2", QStringLiteral("Height:"), 3, 1);
    kg->addWidget(height, 3, 2);
    addLabel("label_3", QStringLiteral("\u00c5"), 3, 3);
    outer->addWidget(kinds);

    auto* settings = new QGroupBox(QStringLiteral("View Settings"), this);
    settings->setObjectName(QStringLiteral("groupBox_2"));
    auto* sv = new QVBoxLayout(settings);
    auto* row1 = new QHBoxLayout;
    auto* uvw = Radio(settings, "viewDirectionUVW", QStringLiteral("uvw (Crystal Direction)"));
    auto* hkl = Radio(settings, "viewDirectionHKL", QStringLiteral("hkl (Plane Normal)"));
    row1->addWidget(uvw);
    row1->addWidget(hkl);
    sv->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    auto* label5 = new QLabel(QStringLiteral("Viewing Direction :    "), settings);
    label5->setObjectName(QStringLiteral("label_5"));
    row2->addWidget(label5);
    // The order U, V, W must match the order x, y, z in the array d below, since both are walked
    // with the same index.
    QLineEdit* indices[3] = {Edit(settings, "U"), Edit(settings, "V"), Edit(settings, "W")};
    for (QLineEdit* e : indices)
        row2->addWidget(e);
    sv->addLayout(row2);
    outer->addWidget(settings);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    // OK goes to this class's accept(), which may refuse and leave the form open; Cancel goes
    // straight to the base class.
    connect(box, &QDialogButtonBox::accepted, this, &TDrawUnitCellDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);

    const TViewingOptions& o = *fOptions;
    crystal->setChecked(o.viewKind == TViewingOptions::kCrystalCell);
    specimen->setChecked(o.viewKind == TViewingOptions::kSpecimenCell);
    section->setChecked(o.viewKind == TViewingOptions::kCrossSection);
    width->setText(General(o.width));
    height->setText(General(o.height));
    const double d[3] = {o.direction.x, o.direction.y, o.direction.z};
    for (int i = 0; i < 3; ++i)
        indices[i]->setText(QString::number(RoundToInt(d[i])));
    // One stored flag drives both buttons, so exactly one of them starts out checked.
    hkl->setChecked(o.planeNormal);
    uvw->setChecked(!o.planeNormal);

    // Each group box holds one choice: its radio buttons exclude each other,
    // and a click on the checked one keeps it.
    connect(width, &QLineEdit::textEdited, this, &TDrawUnitCellDialog::viewEdited);
    connect(height, &QLineEdit::textEdited, this, &TDrawUnitCellDialog::viewEdited);
    connect(hkl, &QRadioButton::toggled, this, &TDrawUnitCellDialog::on_viewDirectionHKL_toggled);
    connect(uvw, &QRadioButton::toggled, this, &TDrawUnitCellDialog::on_viewDirectionUVW_toggled);
}

// Typing a size selects the cross-section, the view the size belongs to. It hangs on textEdited,
// which Qt emits for the user's edits but not for setText, so filling the fields cannot change the
// chosen view.
void TDrawUnitCellDialog::viewEdited(const QString&)
{
    if (auto* section = Find<QRadioButton>(this, "viewCrossSection"))
        section->setChecked(true);
}

// Mirrors the state onto the uvw button. The two slots call each other's button, but this ends at
// once because setChecked emits toggled only when the state really changes.
void TDrawUnitCellDialog::on_viewDirectionHKL_toggled(bool on)
{
    if (auto* uvw = Find<QRadioButton>(this, "viewDirectionUVW"))
        uvw->setChecked(!on);
}

void TDrawUnitCellDialog::on_viewDirectionUVW_toggled(bool on)
{
    if (auto* hkl = Find<QRadioButton>(this, "viewDirectionHKL"))
        hkl->setChecked(!on);
}

// Reads every field into locals, checks them, and writes the record only at the end. Each early
// return leaves both the form open and the record unchanged.
void TDrawUnitCellDialog::accept()
{
    if (!NumberFieldsAccepted(this, {}, true))
        return;
    // Starts from the stored kind, so that value survives if none of the three buttons is checked.
    int kind = fOptions->viewKind;
    if (Find<QRadioButton>(this, "viewCrystal")->isChecked())
        kind = TViewingOptions::kCrystalCell;
    else if (Find<QRadioButton>(this, "viewSpecimen")->isChecked())
        kind = TViewingOptions::kSpecimenCell;
    else if (Find<QRadioButton>(this, "viewCrossSection")->isChecked())
        kind = TViewingOptions::kCrossSection;
    const float width = WholeFloat(Find<QLineEdit>(this, "width")->text());
    const float height = WholeFloat(Find<QLineEdit>(this, "height")->text());
    const double u = WholeInt(Find<QLineEdit>(this, "U")->text());
    const double v = WholeInt(Find<QLineEdit>(this, "V")->text());
    const double w = WholeInt(Find<QLineEdit>(this, "W")->text());
    // A view along [000] or an empty section has no picture: refuse it here.
    if (u == 0.0 && v == 0.0 && w == 0.0) {
        ShowAlert(QStringLiteral("The viewing direction must be whole numbers, not all 0."));
        return;
    }
    // The size is tested here only for the cross-section; 120 by 0 is refused for it. Writing the
    // test as a negated "greater than" also refuses a value that is not a number, for which every
    // such comparison is false.
    if (kind == TViewingOptions::kCrossSection && !(width > 0.0f && height > 0.0f)) {
        ShowAlert(QStringLiteral("The width and height of the cross-section must be greater than 0."));
        return;
    }
    // From here on nothing can fail, so the record changes as a whole, before the base class
    // closes the dialog with the Accepted result.
    fOptions->viewKind = kind;
    fOptions->planeNormal = Find<QRadioButton>(this, "viewDirectionHKL")->isChecked();
    fOptions->width = width;
    fOptions->height = height;
    fOptions->direction.x = u;
    fOptions->direction.y = v;
    fOptions->direction.z = w;
    QDialog::accept();
}

// Returns true only when the form was accepted, which is also the only case in which options has
// been written. An empty title keeps the one set in the constructor.
bool RunViewingOptionsDialog(TViewingOptions& options, const QString& title, QWidget* parent)
{
    TDrawUnitCellDialog dialog(&options, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
