/*
 * Edits the box and the two rotations of a document's specimen, with a live preview of the atoms.
 * The constructor builds the widgets and, when there is a specimen, fills them from it and
 * connects the editing slots. The text fields hold the box: applying, exporting and committing
 * each parse them again through ReadBox, while the angles live in fRotationX and fRotationY, kept
 * current by the spin box slots. Until OK, edits reach only the preview crystal or an exported
 * copy. OK runs accept, then Commit, which writes the specimen and settles the flag that
 * RunSpecimenBoundsDialog returns.
 */
#include "simulation/dialogs/SpecimenBoundsDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/floating/ToolIcons.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "crystal/model/TBoundsCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/TDrawingArea.h"
#include "core/ui/SaveFileDialog.h"
#include "core/ui/SmallWidgets.h"
#include "simulation/engine/SpecimenStructureFiles.h"
#include "core/ui/WidgetText.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SpecimenUnitCellExport.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

using namespace SimulationDialogFields;

namespace SpecimenBoundsForm {
// These are object names as well as lookup keys: the constructor creates the fields under them and
// Find fetches them later. The index is the axis, in the same order as boundsSize, fExtents and
// mCell.
const char* const kBoxNames[3] = {"latticeParameterA", "latticeParameterB", "latticeParameterC"};
const char* const kOriginalNames[3] = {"latticeParameterA0", "latticeParameterB0", "latticeParameterC0"};
} // namespace SpecimenBoundsForm

// Widgets come first, then the link to the specimen. Without a specimen the constructor stops
// halfway: the mouse tools and OK/Cancel are connected, but the box, rotation, view and export
// controls are not, and fBoundsCrystal stays null.
TChangeSpecimenBoundsDialog::TChangeSpecimenBoundsDialog(TSimulationDocument& doc, QWidget* parent)
    : QDialog(parent), fDoc(doc), fSpecimen(doc.Specimen())
{
    setObjectName(QStringLiteral("TChangeSpecimenBoundsDialog"));
    // No fixed 800 x 700: the crystal view and the fields at a readable
    // font need about 1030 pixels across; the layout sizes the window.
    setWindowTitle(QStringLiteral("Change Specimen Bounding Volume"));
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    fView = new CCrystalWidget(this);
    fView->setObjectName(QStringLiteral("viewingArea"));
    // The size must be set before the preview crystal is made, because that takes its drawing
    // rectangle from fView->rect().
    fView->setFixedSize(608, 608);
    fView->Switches().zoom = true;
    left->addWidget(fView);
    auto* info = new QLabel(QString(), this);
    info->setObjectName(QStringLiteral("infoPanel"));
    info->setFrameShape(QFrame::Panel);
    SetPointSize(info, 10);
    left->addWidget(info);
    // Has to be set before a tool slot can run, since ShowHint uses fInfo without a null check.
    fInfo = info;
    columns->addLayout(left);
    auto* outer = new QVBoxLayout;
    columns->addLayout(outer);
    // The view's five mouse tools, one checked at a time.
    struct ToolButton {
        const char* name;
        int tool;
        const char* text;
        const char* off;
        const char* on;
        void (TChangeSpecimenBoundsDialog::*slot)();
    };
    // The number picks the drawn icon and the tooltip; what a click does is decided by the slot in
    // the same row, so the two must be kept in step.
    const ToolButton tools[5] = {
        {"pointerButton", 0, "P", ":/Images/pointer.png", ":/Images/pointer2.png",
         &TChangeSpecimenBoundsDialog::selectPointerTool},
        {"handToolButton", 19, "", ":/Images/HandTool.png", ":/Images/HandTool2.png",
         &TChangeSpecimenBoundsDialog::selectHandTool},
        {"zoomButton", 1, "", ":/Images/zoom.png", ":/Images/zoom2.png", &TChangeSpecimenBoundsDialog::selectZoomTool},
        {"rotateButton", 26, "", ":/Images/rotate.png", ":/Images/rotate2.png",
         &TChangeSpecimenBoundsDialog::selectRotateTool},
        {"measureButton", 5, "SP", ":/Images/ruler.png", ":/Images/ruler2.png",
         &TChangeSpecimenBoundsDialog::selectMeasureTool}};
    auto* toolRow = new QHBoxLayout;
    // A QButtonGroup is exclusive by default, which is what releases the previous tool when
    // another is checked.
    auto* toolGroup = new QButtonGroup(this);
    for (const ToolButton& t : tools) {
        QToolButton* b = PaletteToolButton(this, t.name, t.text, t.off, t.on);
        // Without its pictures a button shows the palette's drawn one (rotate
        // rather than the palette button's line tracing).
        if (b->icon().isNull())
            b->setIcon(t.tool == 26 ? DrawRotateIcon(32) : DrawToolIcon(t.tool, 32));
        b->setToolTip(ToolTipForTool(t.tool));
        toolGroup->addButton(b);
        connect(b, &QToolButton::clicked, this, t.slot);
        toolRow->addWidget(b);
    }
    toolRow->addStretch();
    outer->addLayout(toolRow);
    auto* group = new QGroupBox(QStringLiteral("Lattice Parameters [\u00c5]"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* g = new QGridLayout(group);
    const char* axes[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        AddLabel(g, QLatin1String(axes[i]), 0, 2 * i, group);
        AddEdit(g, SpecimenBoundsForm::kBoxNames[i], 0, 2 * i + 1, group)->setMaximumWidth(75);
    }
    auto* apply = new QPushButton(QStringLiteral("Apply new bounds"), group);
    apply->setObjectName(QStringLiteral("applyBounds"));
    // Push buttons in a QDialog are auto-default, so Return in a length field could press this
    // one. It is turned off here and on the reset, quarter-turn and export buttons to leave Return
    // to the OK/Cancel box.
    apply->setAutoDefault(false);
    g->addWidget(apply, 1, 0, 1, 6);
    AddLabel(g, QStringLiteral("(crystal rotates inside box)"), 2, 0, group)->setObjectName(QStringLiteral("label_7"));
    auto* fixed = new QCheckBox(QStringLiteral("Fixed Bounding Box"), group);
    fixed->setObjectName(QStringLiteral("fixedBounds"));
    fixed->hide();
    g->addWidget(fixed, 3, 0, 1, 6);
    const char* rotations[2] = {"rotationX", "rotationY"};
    const char* rotationLabels[2] = {"Rotation: X", "Rotation: Y"};
    for (int i = 0; i < 2; ++i) {
        AddLabel(g, QLatin1String(rotationLabels[i]), 4 + i, 0, group);
        auto* spin = new QDoubleSpinBox(group);
        spin->setObjectName(QLatin1String(rotations[i]));
        spin->setAlignment(Qt::AlignRight);
        spin->setRange(-90, 90);
        spin->setSingleStep(1);
        g->addWidget(spin, 4 + i, 1, 1, 2);
    }
    auto* original = new QGroupBox(QStringLiteral("Original Parameters"), group);
    original->setObjectName(QStringLiteral("groupBox_2"));
    auto* og = new QGridLayout(original);
    for (int i = 0; i < 3; ++i) {
        AddLabel(og, QLatin1String(axes[i]), 0, 2 * i, original);
        // Read-only because these show fExtents, the reference lengths that Reset Axes returns to.
        AddEdit(og, SpecimenBoundsForm::kOriginalNames[i], 0, 2 * i + 1, original)->setReadOnly(true);
    }
    g->addWidget(original, 6, 0, 1, 6);
    auto* reset = new QPushButton(QStringLiteral("Reset Axes"), group);
    reset->setObjectName(QStringLiteral("resetAxes"));
    reset->setAutoDefault(false);
    g->addWidget(reset, 7, 0, 1, 6);
    outer->addWidget(group);
    auto* views = new QGroupBox(QStringLiteral("View in Box Coordinates"), this);
    views->setObjectName(QStringLiteral("groupBox_3"));
    auto* vl = new QVBoxLayout(views);
    const char* viewNames[3] = {"viewAlongC", "viewAlongA", "viewAlongB"};
    const char* viewTexts[3] = {"[001] (along C)", "[100] (along A)", "[010] (along B)"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QLatin1String(viewTexts[i]), views);
        r->setObjectName(QLatin1String(viewNames[i]));
        vl->addWidget(r);
    }
    auto* quarter = new QPushButton(QStringLiteral("Rotate 90\u00ba"), views);
    quarter->setObjectName(QStringLiteral("rotate90Degrees"));
    quarter->setAutoDefault(false);
    vl->addWidget(quarter);
    outer->addWidget(views);
    auto* exportCell = new QPushButton(QStringLiteral("Export Unit Cell..."), this);
    exportCell->setObjectName(QStringLiteral("exportUnitCell"));
    exportCell->setAutoDefault(false);
    outer->addWidget(exportCell);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TChangeSpecimenBoundsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);

    // OK still works from here: Commit finds no specimen and answers with a message.
    if (!fSpecimen)
        return;
    fBoundsCrystal = new TBoundsCrystal(fView, QRectToIntRect(fView->rect()), fSpecimen);
    fBoundsCrystal->SetSelected(true);
    // The crystal's messages and the tool hints share this one label, each replacing the other.
    // The label is a child of the dialog and so outlives the crystal, which the destructor deletes
    // itself.
    fBoundsCrystal->mMessageLine = [info](const char* text) { info->setText(QString::fromLatin1(text)); };
    fView->SetCrystal(fBoundsCrystal);
    fBoundsCrystal->mBoundsDialog = this;
    // setChecked does not emit clicked, so this marks the button without calling viewAlongC.
    Find<QRadioButton>(this, "viewAlongC")->setChecked(true);
    connect(Find<QRadioButton>(this, "viewAlongA"), &QRadioButton::clicked, this,
            &TChangeSpecimenBoundsDialog::viewALongA);
    connect(Find<QRadioButton>(this, "viewAlongB"), &QRadioButton::clicked, this,
            &TChangeSpecimenBoundsDialog::viewAlongB);
    connect(Find<QRadioButton>(this, "viewAlongC"), &QRadioButton::clicked, this,
            &TChangeSpecimenBoundsDialog::viewAlongC);
    fixed->setChecked(fSpecimen->fixedBounds);
    // Two sets of lengths are needed: fExtents is kept as the reference for resetting and for the
    // bound factors, while the second set only fills the fields when the specimen has no fixed box
    // yet.
    ZoneFieldRules::BoundingExtents(*fSpecimen, fSpecimen->zoneAxis, false, fExtents);
    double shown[3];
    ZoneFieldRules::BoundingExtents(*fSpecimen, fSpecimen->zoneAxis, true, shown);
    for (int i = 0; i < 3; ++i) {
        auto* edit = Find<QLineEdit>(this, SpecimenBoundsForm::kBoxNames[i]);
        edit->setText(Format("%.4f", fSpecimen->fixedBounds ? double(fSpecimen->boundsSize[i]) : shown[i]));
        // Parsed back from the text so that it carries the same four-decimal rounding ReadBox will
        // meet. A length of 10.12345678 is shown as 10.1235 and remembered as 10.1235, so an
        // untouched field does not count as an edit.
        fShownBox[i] = LeadingNumber(edit->text());
        Find<QLineEdit>(this, SpecimenBoundsForm::kOriginalNames[i])->setText(Format("%.4f", fExtents[i]));
    }
    ShowBox(fShownBox);
    // Taken from the specimen rather than from the spin boxes, which round to two decimals. The
    // valueChanged signals are connected only after setValue, so a stored 12.344 shown as 12.34
    // neither turns the preview nor counts as a change.
    fRotationX = fSpecimen->rotationX;
    fRotationY = fSpecimen->rotationY;
    Find<QDoubleSpinBox>(this, "rotationX")->setValue(fRotationX);
    Find<QDoubleSpinBox>(this, "rotationY")->setValue(fRotationY);
    connect(apply, &QPushButton::clicked, this, &TChangeSpecimenBoundsDialog::applyBounds);
    connect(reset, &QPushButton::clicked, this, &TChangeSpecimenBoundsDialog::resetAxes);
    connect(exportCell, &QPushButton::clicked, this, &TChangeSpecimenBoundsDialog::exportUnitCell);
    connect(quarter, &QPushButton::clicked, this, &TChangeSpecimenBoundsDialog::rotate90Degrees);
    connect(Find<QDoubleSpinBox>(this, "rotationX"), &QDoubleSpinBox::valueChanged, this,
            &TChangeSpecimenBoundsDialog::valueChangedRotationX);
    connect(Find<QDoubleSpinBox>(this, "rotationY"), &QDoubleSpinBox::valueChanged, this,
            &TChangeSpecimenBoundsDialog::valueChangedRotationY);
    // Checking the button does not emit clicked either, so the tool has to be selected by the
    // explicit call that follows.
    Find<QToolButton>(this, "pointerButton")->setChecked(true);
    selectPointerTool();
}

// The view must let go of the crystal before it is deleted: fView is a child widget and is
// destroyed only later, by the base class, so it would otherwise hold a dangling pointer.
TChangeSpecimenBoundsDialog::~TChangeSpecimenBoundsDialog()
{
    if (fView)
        fView->SetCrystal(nullptr);
    delete fBoundsCrystal;
    // The view's tools are the application's: the image windows go back to the pointer.
    SetDrawingAreaTool(0);
}

// Sets the preview box as half lengths in units of the crystal's cell, equal on both sides of the
// middle. With a cell of 40 and a box of 20 each side gets 20 / 80 = 0.25, and a box equal to the
// cell gives 0.5. An axis whose cell or box length is not positive keeps its previous bounds.
void TChangeSpecimenBoundsDialog::ShowBox(const double box[3])
{
    if (!fBoundsCrystal)
        return;
    for (int i = 0; i < 3; ++i) {
        const double cell = fBoundsCrystal->mCell[i];
        if (cell > 0 && box[i] > 0)
            fBoundsCrystal->mBounds[i][1] = fBoundsCrystal->mBounds[i][2] = box[i] / (2.0 * cell);
    }
    // Refitted to the box itself: pressing Apply twice with the same lengths shows the same.
    fBoundsCrystal->SetZoom(fBoundsCrystal->GetZoom());
    fView->update();
}

void TChangeSpecimenBoundsDialog::rotate90Degrees()
{
    if (!fBoundsCrystal)
        return;
    // Unlike RotateAtoms in the rotation slots, this leaves the angles and fChanged alone, so it
    // has no effect on what OK stores.
    fBoundsCrystal->RotateAboutAxis(2, -90.0f);
    fView->update();
}

void TChangeSpecimenBoundsDialog::ShowHint(const char* text) { fInfo->setText(QLatin1String(text)); }

void TChangeSpecimenBoundsDialog::selectPointerTool()
{
    fView->selectPointerTool();
    ShowHint("Double-Clicking in the View for any Tool will reset the View");
}

void TChangeSpecimenBoundsDialog::selectHandTool()
{
    fView->selectHandTool();
    ShowHint("Use HandTool to move the Model around");
}

void TChangeSpecimenBoundsDialog::selectZoomTool()
{
    fView->selectZoomTool();
    ShowHint("Use ZoomTool to change the magnification of the Model");
}

void TChangeSpecimenBoundsDialog::selectRotateTool()
{
    fView->selectRotateTool();
    ShowHint("Use RotateTool to rotate the Model around");
}

void TChangeSpecimenBoundsDialog::selectMeasureTool()
{
    fView->selectMeasureTool();
    ShowHint("Use MeasureTool to Measure distances between atoms");
}

// These three only redirect the view; box, angles and fChanged stay as they are.
void TChangeSpecimenBoundsDialog::viewALongA() { fView->SetViewDirection(1, 0, 0); }
void TChangeSpecimenBoundsDialog::viewAlongB() { fView->SetViewDirection(0, 1, 0); }
void TChangeSpecimenBoundsDialog::viewAlongC() { fView->SetViewDirection(0, 0, 1); }

// Stops at the first bad axis, so box may be only partly filled when this returns false and must
// not be used then. The test is written as !(box > 0) so that NaN is refused along with zero and
// negative lengths; 100000 itself is still accepted.
bool TChangeSpecimenBoundsDialog::ReadBox(double box[3], QString& error) const
{
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        box[i] = LeadingNumber(Find<QLineEdit>(this, SpecimenBoundsForm::kBoxNames[i])->text(), &ok);
        // The box becomes the simulation cell: it needs an extent on every axis.
        if (!ok || !(box[i] > 0) || box[i] > 100000) {
            error = QStringLiteral("The box lengths A, B and C must be positive numbers of \u00c5ngstr\u00f6m");
            return false;
        }
    }
    return true;
}

void TChangeSpecimenBoundsDialog::applyBounds()
{
    double box[3];
    QString error;
    if (!ReadBox(box, error)) {
        ShowAlert(error);
        return;
    }
    for (int i = 0; i < 3; ++i)
        Find<QLineEdit>(this, SpecimenBoundsForm::kBoxNames[i])->setText(Format("%.4f", box[i]));
    ShowBox(box);
    // Provisional: Commit works the flag out again by comparing with the specimen and the lengths
    // shown at opening.
    fChanged = true;
}

// Restores the box lengths only, leaving the rotations. It goes through applyBounds, so the
// reference lengths pass the same check as typed ones and an extent of zero is refused with the
// message.
void TChangeSpecimenBoundsDialog::resetAxes()
{
    for (int i = 0; i < 3; ++i)
        Find<QLineEdit>(this, SpecimenBoundsForm::kBoxNames[i])->setText(Format("%.4f", fExtents[i]));
    applyBounds();
}

// RotateAtoms takes a step, not an absolute angle, so fRotationX remembers the angle already
// applied. Going from 10 to 12 passes -2, and the new angle is stored only after the difference
// has been used. Differences up to 0.001 are ignored as rounding; the spin box's finest step,
// 0.01, gets through.
void TChangeSpecimenBoundsDialog::valueChangedRotationX(double v)
{
    if (std::fabs(v - fRotationX) > 0.001) {
        if (fBoundsCrystal) {
            // As the cut turns the specimen for this angle: the other way about x.
            fBoundsCrystal->RotateAtoms(-float(v - fRotationX), 0);
            fView->update();
        }
        fRotationX = float(v);
        fChanged = true;
    }
}

// Works like the x slot but keeps the sign: going from 10 to 7 passes -3.
void TChangeSpecimenBoundsDialog::valueChangedRotationY(double v)
{
    if (std::fabs(v - fRotationY) > 0.001) {
        if (fBoundsCrystal) {
            fBoundsCrystal->RotateAtoms(float(v - fRotationY), 1);
            fView->update();
        }
        fRotationY = float(v);
        fChanged = true;
    }
}

// Uses the lengths now in the fields, applied or not, together with the current angles. It needs a
// simulation and a crystal in the document as well as a specimen, and does nothing if one is
// absent.
void TChangeSpecimenBoundsDialog::exportUnitCell()
{
    const TSimulation* sim = fDoc.Simulation();
    if (!fSpecimen || !sim || !fDoc.Crystal())
        return;
    double box[3];
    QString error;
    if (!ReadBox(box, error)) {
        ShowAlert(error);
        return;
    }
    // The boxed cell is cut from a copy, so Cancel still leaves the document as it was.
    TSpecimen copy(*fSpecimen);
    for (int i = 0; i < 3; ++i) {
        copy.boundsSize[i] = float(box[i]);
        // With an extent of 80 and a box of 20 the half is 20 / 160 = 0.125, so the box runs from
        // 0.375 to 0.625 of the extent. An extent that is not positive would divide by zero, so
        // 0.5, the full extent, is used instead.
        const double half = fExtents[i] > 0 ? box[i] / (2.0 * fExtents[i]) : 0.5;
        copy.boundsFactors[i][0] = 0.5;
        copy.boundsFactors[i][1] = half;
        copy.boundsFactors[i][2] = half;
    }
    copy.fixedBounds = true;
    copy.rotationX = fRotationX;
    copy.rotationY = fRotationY;
    // The copy is marked bounded whatever the specimen says, whereas Commit leaves the specimen's
    // own flag alone.
    copy.bounded = true;
    copy.SetCrystal(fDoc.Crystal());
    ExportSpecimenUnitCell(fDoc, copy);
}

// Both failure returns come before the first write, which is what keeps a refused specimen intact.
// Success without a change also returns true and writes nothing, so accept can close the dialog
// either way.
bool TChangeSpecimenBoundsDialog::Commit(QString& error)
{
    if (!fSpecimen) {
        error = QStringLiteral("The document has no specimen to change");
        return false;
    }
    double box[3];
    if (!ReadBox(box, error))
        return false;
    TSpecimen& s = *fSpecimen;
    // The box as shown at opening is no change, whether or not it was fixed before.
    bool changed = s.rotationX != fRotationX || s.rotationY != fRotationY;
    for (int i = 0; i < 3; ++i)
        changed = changed || Differs(fShownBox[i], box[i]);
    // Replaces the provisional flag, so lengths applied and then put back, or an angle turned from
    // 10 to 12 and back to 10, count as no change.
    fChanged = changed;
    if (!changed)
        return true;
    for (int i = 0; i < 3; ++i) {
        s.boundsSize[i] = float(box[i]);
        // The same box as fractions of the unbounded extent on either side of its middle.
        const double half = fExtents[i] > 0 ? box[i] / (2.0 * fExtents[i]) : 0.5;
        // Element 0 is the middle of the box and the other two are its reach to either side, both
        // as fractions of the extent.
        s.boundsFactors[i][0] = 0.5;
        s.boundsFactors[i][1] = half;
        s.boundsFactors[i][2] = half;
    }
    // Set after a change of rotation alone too, so the box on display becomes the fixed one and is
    // read from boundsSize at the next opening.
    s.fixedBounds = true;
    s.rotationX = fRotationX;
    s.rotationY = fRotationY;
    // Comes after the writes and runs for an unbounded specimen too; only the ApplyDocumentChanges
    // call depends on bounded.
    Invalidate(fDoc, TInvalidation::kAll);
    if (s.bounded)
        ApplyDocumentChanges(fDoc, false, true);
    return true;
}

// Field check first, then Commit. A failure in either returns before QDialog::accept, so the
// dialog stays open with the entries for correction.
void TChangeSpecimenBoundsDialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    QString error;
    if (!Commit(error)) {
        ShowAlert(error);
        return;
    }
    QDialog::accept();
}

// True only when OK was pressed and Commit found a real change. After Cancel the result is false
// even if bounds were applied to the preview, because the exit code is tested before Changed().
// Without a specimen no dialog is opened.
bool RunSpecimenBoundsDialog(TSimulationDocument& doc, QWidget* parent)
{
    if (!doc.Specimen())
        return false;
    TChangeSpecimenBoundsDialog dialog(doc, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted && dialog.Changed();
}
