/*
 * Builds the small modal option dialogs of the simulation and the functions that run them. Widgets
 * get object names when built and are mostly looked up by those names later, so a name must match
 * in both places. The image size and weak-phase dialogs write into the caller's record from their
 * own accept; the others leave the values in their widgets, and the run function reads them after
 * OK while the dialog object still exists. The slice method dialog goes further, as its run
 * function changes the specimen and updates the document. The slice count dialog also serves slice
 * export through a registered callback.
 */
#include "simulation/dialogs/SmallOptionDialogs.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/SliceExportQuestion.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

using namespace SimulationDialogFields;

namespace SmallOptionDialogs {

// The caller still has to add the returned box to its layout; the dialog given as parent owns it.
QDialogButtonBox* OkCancel(QDialog* d)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, d);
    box->setObjectName(QStringLiteral("buttonBox"));
    // accept is virtual, so this reaches the dialog's own override and its input checks even
    // though the connection names QDialog.
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// Radio buttons with the same parent widget exclude one another, so the parent decides which
// buttons form a choice. The name is the key for later lookup, and both strings are taken as
// Latin-1, so keep them to plain ASCII.
QRadioButton* Radio(QLayout* layout, QWidget* parent, const char* name, const char* text, bool checked)
{
    auto* b = new QRadioButton(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setChecked(checked);
    layout->addWidget(b);
    return b;
}

QCheckBox* Check(QLayout* layout, QWidget* parent, const char* name, const char* text)
{
    auto* b = new QCheckBox(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    SetPointSize(b, 8);
    layout->addWidget(b);
    return b;
}

// The field must exist under this name, because the lookup result is used at once. Text without a
// number reads as 0, so a caller that must tell the two apart has to check the text first.
int IntField(const QObject* d, const char* name) { return WholeInt(Find<QLineEdit>(d, name)->text()); }

} // namespace SmallOptionDialogs

// ---- fixed-size image ----

TFixedImageSettingsDialog::TFixedImageSettingsDialog(TSimulatedImageSettings& s, QWidget* parent)
    : QDialog(parent), fSettings(s)
{
    setObjectName(QStringLiteral("TFixedImageSettingsDialog"));
    setWindowTitle(QStringLiteral("Create a multiple Unit Cell Image"));
    resize(320, 158);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Create  Image/ImageStack..."), this);
    group->setObjectName(QStringLiteral("createFixedImage"));
    // Unticking the group greys out the fields inside it but keeps their text, which accept still
    // reads.
    group->setCheckable(true);
    group->setChecked(s.fixedImage);
    auto* g = new QGridLayout(group);
    AddLabel(g, QStringLiteral("Image Size"), 0, 0, group)->setObjectName(QStringLiteral("label"));
    auto* size = AddEdit(g, "imageSize", 0, 1, group);
    size->setAlignment(Qt::AlignRight);
    size->setText(QString::number(s.imageSize));
    AddLabel(g, QStringLiteral("Image Magnification"), 1, 0, group)->setObjectName(QStringLiteral("label_2"));
    auto* magnification = AddEdit(g, "imageMagnification", 1, 1, group);
    magnification->setAlignment(Qt::AlignRight);
    magnification->setText(General(s.magnification));
    AddLabel(g, QStringLiteral("Ang./pixel"), 1, 2, group)->setObjectName(QStringLiteral("label_3"));
    outer->addWidget(group);
    outer->addWidget(SmallOptionDialogs::OkCancel(this));
}

void TFixedImageSettingsDialog::accept()
{
    bool sizeOk = false, magnificationOk = false;
    // toInt fails on trailing text, so 512px is refused rather than read as 512.
    const int size = Find<QLineEdit>(this, "imageSize")->text().trimmed().toInt(&sizeOk, 10);
    const float magnification = Find<QLineEdit>(this, "imageMagnification")->text().trimmed().toFloat(&magnificationOk);
    // The display builds size x size pixel images from it; keep it to sizes it can hold.
    if (!sizeOk || size < 1 || size > 16384) {
        ShowAlert("The image size must be a whole number of pixels from 1 to 16384");
        return;
    }
    // The negated test refuses NaN as well as zero and negative numbers, and the isfinite test
    // refuses infinity; toFloat can yield both from typed words such as nan and inf.
    if (!magnificationOk || !(magnification > 0) || !std::isfinite(magnification)) {
        ShowAlert("The magnification must be a positive number of \u00c5ngstr\u00f6m per pixel");
        return;
    }
    // Nothing is stored until both fields have passed, so a refused OK followed by Cancel leaves
    // the caller's settings as they were. The two numbers are checked and stored even when the
    // group is unticked.
    fSettings.fixedImage = Find<QGroupBox>(this, "createFixedImage")->isChecked();
    fSettings.imageSize = size;
    fSettings.magnification = magnification;
    QDialog::accept();
}

bool RunFixedSizeImageDialog(TSimulationDocument&, TSimulatedImageSettings& settings, QWidget* parent)
{
    // The dialog writes to settings itself on OK, so there is nothing to copy back here.
    TFixedImageSettingsDialog dialog(settings, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

// ---- weak-phase-object series ----

TWPODialog::TWPODialog(TWPOParameters& p, QWidget* parent) : QDialog(parent), fParameters(p)
{
    setObjectName(QStringLiteral("TWPODialog"));
    setWindowTitle(QStringLiteral("Weak Phase Object Calculation"));
    resize(400, 373);
    auto* outer = new QVBoxLayout(this);
    auto* resolution = new QGroupBox(QStringLiteral("Resolution Options"), this);
    auto* rg = new QGridLayout(resolution);
    AddLabel(rg, QStringLiteral("Starting Resolution [ \u00c5 ]"), 0, 0, resolution);
    QLineEdit* start = AddEdit(rg, "start", 0, 1, resolution);
    start->setText(General(p.startRes));
    start->setMaximumSize(50, 21);
    AddLabel(rg, QStringLiteral("Ending Resolution [ \u00c5 ]"), 1, 0, resolution);
    QLineEdit* end = AddEdit(rg, "end", 1, 1, resolution);
    end->setText(General(p.endRes));
    end->setMaximumSize(50, 21);
    auto* automatic = new QRadioButton(QStringLiteral("Auto decrement Resolution"), resolution);
    automatic->setObjectName(QStringLiteral("automatic"));
    rg->addWidget(automatic, 2, 0, 1, 2);
    auto* fixed = new QRadioButton(QStringLiteral("Fixed decrements in steps of [ \u00c5 ]"), resolution);
    fixed->setObjectName(QStringLiteral("fixed"));
    rg->addWidget(fixed, 3, 0);
    QLineEdit* decrement = AddEdit(rg, "decrement", 3, 1, resolution);
    decrement->setText(General(p.decrement));
    decrement->setMaximumWidth(60);
    // Both buttons belong to the resolution group and exclude each other, so accept needs to read
    // only the automatic one.
    automatic->setChecked(p.automatic);
    fixed->setChecked(!p.automatic);
    outer->addWidget(resolution);
    auto* viewing = new QGroupBox(QStringLiteral("Viewing Options"), this);
    auto* vg = new QGridLayout(viewing);
    AddLabel(vg, QStringLiteral("Number of Unit Cells to display in X & Y"), 0, 0, viewing);
    AddEdit(vg, "numX", 0, 1, viewing)->setText(QString::number(p.numX));
    AddEdit(vg, "numY", 0, 2, viewing)->setText(QString::number(p.numY));
    AddLabel(vg, QStringLiteral("Zoom Factor to be used in displaying images"), 1, 0, viewing);
    AddEdit(vg, "zoom", 1, 1, viewing)->setText(General(p.zoom));
    outer->addWidget(viewing);
    auto* display = new QGroupBox(QStringLiteral("Display Options"), this);
    auto* dv = new QVBoxLayout(display);
    // The display group is a separate parent, which keeps this pair independent of the automatic
    // and fixed pair above.
    SmallOptionDialogs::Radio(dv, display, "imageStack", "Display Images in an ImageStack", p.imageStack);
    SmallOptionDialogs::Radio(dv, display, "singleImages", "Display Individual Images", !p.imageStack);
    outer->addWidget(display);
    outer->addWidget(SmallOptionDialogs::OkCancel(this));
}

// Checks only that the fields hold numbers. Ranges are tested by CheckWPOParameters after the
// dialog has closed, so a value out of range ends the request instead of keeping the dialog open.
void TWPODialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    auto number = [this](const char* name) { return float(LeadingNumber(Find<QLineEdit>(this, name)->text())); };
    fParameters.startRes = number("start");
    fParameters.endRes = number("end");
    fParameters.decrement = number("decrement");
    fParameters.numX = SmallOptionDialogs::IntField(this, "numX");
    fParameters.numY = SmallOptionDialogs::IntField(this, "numY");
    fParameters.zoom = number("zoom");
    fParameters.automatic = Find<QRadioButton>(this, "automatic")->isChecked();
    fParameters.imageStack = Find<QRadioButton>(this, "imageStack")->isChecked();
    QDialog::accept();
}

// Stops at the first rule that fails and puts its message in error; on success error is left
// alone. The resolution runs downward in Angstrom, from a larger start to a smaller or equal end.
bool CheckWPOParameters(const TWPOParameters& p, QString& error)
{
    if (p.endRes > p.startRes) {
        error = QStringLiteral("Error ! EndRes. > StartRes.");
        return false;
    }
    // A step of 0 matters only when there is a distance to step over: a fixed series from 3 to 1
    // is refused, while one from 2 to 2 passes, as does an automatic one.
    if (!p.automatic && p.decrement == 0.0f && p.startRes != p.endRes) {
        error = QStringLiteral("Error !, Delta Resolution must be > 0");
        return false;
    }
    // The series runs with g-max = 1 / endRes.
    if (!(p.endRes > 0) || !std::isfinite(p.startRes)) {
        error = QStringLiteral("Error !, the ending resolution must be > 0");
        return false;
    }
    if (p.numX < 1 || p.numY < 1 || p.numX > 64 || p.numY > 64) {
        error = QStringLiteral("Error !, the number of unit cells must be 1 to 64");
        return false;
    }
    // Refuses NaN, zero and negative zooms; exactly 64 still passes.
    if (!(p.zoom > 0) || !std::isfinite(p.zoom) || p.zoom > 64) {
        error = QStringLiteral("Error !, the zoom factor must be > 0 and at most 64");
        return false;
    }
    return true;
}

// Returns true only after OK with parameters that pass the check, and p.accepted always matches
// the result. After a failed check p still holds the refused values, so test the result before
// using them.
bool RunWPOSeriesDialog(TWPOParameters& p, QWidget* parent)
{
    // The dialog shows what p holds, so this makes each run start from the defaults. Earlier
    // values in p are lost even if the user cancels.
    p = TWPOParameters{};
    TWPODialog dialog(p, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted) {
        p.accepted = false;
        return false;
    }
    QString error;
    p.accepted = CheckWPOParameters(p, error);
    if (!p.accepted)
        ShowAlert(error);
    return p.accepted;
}

// ---- frozen phonons ----

TFrozenPhononsDialog::TFrozenPhononsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrozenPhononsDialog"));
    setWindowTitle(QStringLiteral("Frozen Phonons"));
    resize(396, 210);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Options for Frozen Phonon Calculation"), this);
    auto* v = new QVBoxLayout(group);
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("Number of specimen configurations"), group);
    SetPointSize(label, 8);
    row->addWidget(label);
    // The count starts at 10 and the boxes start unticked on each run, since the constructor takes
    // no earlier options.
    auto* count = new QLineEdit(QStringLiteral("10"), group);
    count->setObjectName(QStringLiteral("numConfigurations"));
    row->addWidget(count);
    v->addLayout(row);
    // Adds to the same layout as the check boxes, so a hint lands directly below whatever was
    // added just before it; keep each call after the box it explains.
    const auto hint = [v, group](const char* text) {
        auto* l = new QLabel(QLatin1String(text), group);
        SetPointSize(l, 8);
        v->addWidget(l);
    };
    SmallOptionDialogs::Check(v, group, "showPotentials",
                              "Show Slice potentials (Displays in num-Config. ImageStacks)");
    hint("Use arrow keys to cycle through potentials");
    SmallOptionDialogs::Check(v, group, "showAveragePotential", "Show average potential for configuration");
    SmallOptionDialogs::Check(v, group, "showExitWaves",
                              "Show configuration exit waves (Displays in num-XW ImageStacks)");
    hint("Use arrow keys to cycle through exit-waves");
    outer->addWidget(group);
    outer->addWidget(SmallOptionDialogs::OkCancel(this));
}

// The getters read the widgets as they stand, so they work both inside accept and after the dialog
// has closed, as long as the object exists.
int TFrozenPhononsDialog::GetNumConfigurations() const { return SmallOptionDialogs::IntField(this, "numConfigurations"); }
bool TFrozenPhononsDialog::GetShowPotentials() const { return Find<QCheckBox>(this, "showPotentials")->isChecked(); }
bool TFrozenPhononsDialog::GetShowAveragePotential() const
{
    return Find<QCheckBox>(this, "showAveragePotential")->isChecked();
}
bool TFrozenPhononsDialog::GetShowExitWaves() const { return Find<QCheckBox>(this, "showExitWaves")->isChecked(); }

void TFrozenPhononsDialog::accept()
{
    // A count of 0 (letters read as 0) closes the dialog: the calculation refuses it
    // and ends the request.
    const int n = GetNumConfigurations();
    if (n < 0 || n > 10000) {
        ShowAlert("The number of configurations must be 1 to 10000");
        return;
    }
    QDialog::accept();
}

// An empty title keeps the dialog's own. On false the options are untouched; on true
// numConfigurations can be 0, which the caller must be ready for.
bool RunFrozenPhononDialog(TFrozenPhononOptions& options, QWidget* parent, const QString& title)
{
    TFrozenPhononsDialog dialog(parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    options.numConfigurations = dialog.GetNumConfigurations();
    options.showAveragePotential = dialog.GetShowAveragePotential();
    options.showPotentials = dialog.GetShowPotentials();
    options.showExitWaves = dialog.GetShowExitWaves();
    return true;
}

// ---- incoherent summation ----

TIncoherentImagesDialog::TIncoherentImagesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TIncoherentImagesDialog"));
    setWindowTitle(QStringLiteral("Incoherent Summation of Images"));
    resize(377, 218);
    auto* outer = new QVBoxLayout(this);
    auto* parameters = new QGroupBox(QStringLiteral("Parameters"), this);
    auto* pg = new QGridLayout(parameters);
    AddLabel(pg, QStringLiteral("Number of sampling points across beam spread radius"), 0, 0, parameters);
    AddEdit(pg, "numPointsBeamSpread", 0, 1, parameters)->setText(QStringLiteral("7"));
    AddLabel(pg, QStringLiteral("Number of sampling points across energy spread"), 1, 0, parameters);
    AddEdit(pg, "numPointsEnergySpread", 1, 1, parameters)->setText(QStringLiteral("100"));
    outer->addWidget(parameters);
    auto* cells = new QGroupBox(QStringLiteral("Number of Unit Cells to Display"), this);
    auto* cg = new QGridLayout(cells);
    AddLabel(cg, QStringLiteral("Width"), 0, 0, cells);
    AddEdit(cg, "numX", 0, 1, cells)->setText(QStringLiteral("2"));
    AddLabel(cg, QStringLiteral("Height"), 0, 2, cells);
    AddEdit(cg, "numY", 0, 3, cells)->setText(QStringLiteral("2"));
    outer->addWidget(cells);
    // Walks through the group boxes too, since findChildren is recursive. A label or field created
    // after this loop would keep its default text size.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w))
            SetPointSize(w, 8);
    outer->addWidget(SmallOptionDialogs::OkCancel(this));
}

int TIncoherentImagesDialog::GetNumPointsBeamSpread() const
{
    return SmallOptionDialogs::IntField(this, "numPointsBeamSpread");
}
int TIncoherentImagesDialog::GetNumPointsEnergySpread() const
{
    return SmallOptionDialogs::IntField(this, "numPointsEnergySpread");
}
int TIncoherentImagesDialog::GetNumX() const { return SmallOptionDialogs::IntField(this, "numX"); }
int TIncoherentImagesDialog::GetNumY() const { return SmallOptionDialogs::IntField(this, "numY"); }

void TIncoherentImagesDialog::accept()
{
    // Letters would read as 0, and a count below 1 sums no images and divides by zero.
    if (!NumberFieldsAccepted(this))
        return;
    // Both ends of the ranges are allowed: 1 and 100 pass for the beam spread, 0 and 101 do not. A
    // refusal keeps the dialog open with the typed values.
    const int nb = GetNumPointsBeamSpread(), ne = GetNumPointsEnergySpread();
    if (nb < 1 || nb > 100 || ne < 1 || ne > 10000) {
        ShowAlert("The sampling points must be 1 to 100 across the beam spread and 1 to 10000 across the energy spread");
        return;
    }
    // These are the cell limits the weak-phase series uses, but here they are tested before
    // closing, so the user can correct them in place.
    if (GetNumX() < 1 || GetNumY() < 1 || GetNumX() > 64 || GetNumY() > 64) {
        ShowAlert("The number of unit cells must be 1 to 64");
        return;
    }
    QDialog::accept();
}

// The options are only written, never read: the fields start at their built-in values whatever the
// caller passes. On Cancel the record is left unchanged.
bool RunIncoherentImageDialog(TIncoherentImageOptions& options, QWidget* parent, const QString& title)
{
    TIncoherentImagesDialog dialog(parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    options.numPointsBeamSpread = dialog.GetNumPointsBeamSpread();
    options.numPointsEnergySpread = dialog.GetNumPointsEnergySpread();
    options.numX = dialog.GetNumX();
    options.numY = dialog.GetNumY();
    return true;
}

// ---- slice count ----

TSliceCountDialog::TSliceCountDialog(float thickness, int maxSlices, QWidget* parent)
    : QDialog(parent), fThickness(thickness)
{
    setObjectName(QStringLiteral("getNumberOfSlicesDialog"));
    setWindowTitle(QStringLiteral("Slice Crystal [001]"));
    resize(356, 121);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("The slices are of equal thickness with no empty slices"), this));
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Set the number of Slices"), this));
    fSlices = new QSpinBox(this);
    fSlices->setObjectName(QStringLiteral("numSlices"));
    fSlices->setMinimumWidth(50);
    // maxSlices is both the limit and the starting value, so the user can only go down from it. A
    // limit of 0 or less is raised to 1, which gives a spin box with a single value.
    fSlices->setRange(1, std::max(1, maxSlices));
    fSlices->setValue(std::max(1, maxSlices));
    row->addWidget(fSlices);
    fSliceThickness = new QLabel(QStringLiteral("2.0"), this);
    fSliceThickness->setObjectName(QStringLiteral("sliceThickness"));
    fSliceThickness->setMinimumWidth(50);
    row->addWidget(fSliceThickness);
    row->addWidget(new QLabel(QStringLiteral("\u00c5"), this));
    outer->addLayout(row);
    outer->addWidget(SmallOptionDialogs::OkCancel(this));
    // Fills in the thickness for the starting count, as the signal is connected only on the next
    // line.
    numSlicesChanged(fSlices->value());
    connect(fSlices, &QSpinBox::valueChanged, this, &TSliceCountDialog::numSlicesChanged);
}

int TSliceCountDialog::Value() const { return fSlices->value(); }

// fThickness is the length of the whole cell, not of one slice: a cell of 6 A in 4 slices shows
// 1.5. The lower bound of 1 guards the division.
void TSliceCountDialog::numSlicesChanged(int count)
{
    fSliceThickness->setText(General(fThickness / float(std::max(1, count))));
}

// slices is written only on OK and plays no part in the starting value, which comes from
// maxSlices.
bool RunSliceCountDialog(int maxSlices, double cellC, int& slices, QWidget* parent)
{
    TSliceCountDialog dialog(float(cellC), maxSlices, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    slices = dialog.Value();
    return true;
}

// ---- slice method ----

TSliceMethodDialog::TSliceMethodDialog(bool threeD, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSliceMethodDialog"));
    setWindowTitle(QStringLiteral("Potential Calculation "));
    resize(311, 226);
    auto* outer = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("3D calculation is limited and depends on available RAM. Sub-slicing & "
                                            "using a layered structure is generally easier for larger structures."),
                             this);
    label->setWordWrap(true);
    outer->addWidget(label);
    auto* group = new QGroupBox(QStringLiteral("Calculation Options"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* v = new QVBoxLayout(group);
    SmallOptionDialogs::Radio(v, group, "twoD", "2D Potential calculation", !threeD);
    SmallOptionDialogs::Radio(v, group, "threeD", "3D Potential Calculation", threeD);
    outer->addWidget(group);
    outer->addWidget(SmallOptionDialogs::OkCancel(this));
}

// The other button needs no getter, because the two exclude each other and one is checked from the
// start.
bool TSliceMethodDialog::GetThreeD() const { return Find<QRadioButton>(this, "threeD")->isChecked(); }

// True means that the method really changed. Without a specimen, for a layered document, on
// Cancel, or on OK with the same method, it returns false and leaves the document alone.
bool RunSliceMethodDialog(TSimulationDocument& doc, QWidget* parent)
{
    TSpecimen* specimen = doc.Specimen();
    if (!specimen || doc.layered)
        return false;
    // Kept from before the dialog runs, to tell a real change from an OK that confirms the current
    // method.
    const bool before = specimen->completeCell;
    TSliceMethodDialog dialog(before, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.GetThreeD() == before)
        return false;
    specimen->completeCell = dialog.GetThreeD();
    // A single slice per cell becomes two whichever method was chosen; other counts are kept.
    if (specimen->slicesPerCell == 1)
        specimen->slicesPerCell = 2;
    // Comes after both specimen fields are set, so that anything recomputed from here on sees the
    // new method and slice count.
    Invalidate(doc, TInvalidation::kAll);
    ApplyDocumentChanges(doc, false, true);
    return true;
}

namespace SmallOptionDialogs {
// Asks for a count and, if it is above 1, for a base file name. answer must not be null. On false
// it may already hold a new count, so use its contents only after true.
bool AskSliceExport(const TSliceExportRequest& request, TSliceExportAnswer* answer)
{
    // The largest count that leaves no slice empty is both the limit and the start.
    const int count = std::clamp(request.defaultCount, 1, std::max(1, request.maxCount));
    // With a default of 8 and a maximum of 6 the dialog offers 1 to 6; with a default of 3 it
    // offers 1 to 3. The inner max keeps the upper bound of the clamp from falling below 1, which
    // std::clamp does not allow.
    TSliceCountDialog dialog(float(request.cellC), count, nullptr);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    answer->count = dialog.Value();
    // One slice needs no base name, so basePath stays as it came in and must not be relied on for
    // a count of 1.
    if (answer->count == 1)
        return true;
    QFileDialog files(nullptr, QStringLiteral("Base File Name"), request.startPath,
                      QStringLiteral("Text Files (*.at *.xyz *.cif *ems)"));
    // Save mode lets the user type a name that does not exist yet; by default the file dialog is
    // in open mode.
    files.setAcceptMode(QFileDialog::AcceptSave);
    if (RunModalDialog(&files) != QDialog::Accepted || files.selectedFiles().isEmpty())
        return false;
    answer->basePath = files.selectedFiles().front();
    return !answer->basePath.isEmpty();
}
} // namespace SmallOptionDialogs

// Registers AskSliceExport as the function that answers slice export questions, so call it before
// an export needs to ask.
void InstallSliceCountDialog() { SetSliceExportQuestion(&SmallOptionDialogs::AskSliceExport); }
