/*
 * Collects the settings of a tomography tilt series and shows the specimen it starts from.
 * BuildForm creates the widgets and gives them numbers; filling, reading, enabling and command
 * handling then go through those numbers. Arrow presses turn a private copy of the specimen and
 * are logged in fTurns, while a new zone replaces the copy and empties the log. Choosing an output
 * or a calculation kind adjusts which other controls and data types may be used. On OK, Validate
 * checks the form before accept copies it into the caller's settings record, which must outlive
 * the dialog.
 */
#include "simulation/dialogs/TiltSeriesDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/PixelDataType.h"
#include "microscope/TMicroscope.h"
#include "microscope/TiltSeriesSettings.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/STEMInputDialog.h"
#include "simulation/dialogs/SpecimenDrawingArea.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/TiltSeries.h"
#include "simulation/stemcbed/TSTEMParameters.h"

namespace TiltSeriesDialogForm {

using SimulationDialogFields::Format;

// Used both for the fixed size of the drawing widget and for the display rectangle of the
// specimen, which have to agree for the drawing to fill its area.
constexpr int kDrawingWidth = 701, kDrawingHeight = 704;

// The position is the meaning: a data type code is the row plus 1, both when an item is selected
// and when accept stores the choice. The first row is code 1 and the last is code 10, so inserting
// or moving an entry would shift the codes behind it.
const char* const kDataTypeItems[] = {"Integer 1 Byte Signed", "Integer 1 Byte Unsigned", "Integer 2 Bytes Signed",
                                      "Integer 2 Bytes Unsigned", "Integer 4 Bytes Signed", "Integer 4 Bytes Unsigned",
                                      "Real 4 Bytes", "Real 8 Bytes", "Complex 4 Bytes", "Complex 8 Bytes"};

QLineEdit* NewEdit(QWidget* parent, const char* name, const char* text = "")
{
    auto* e = new QLineEdit(QLatin1String(text), parent);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(90);
    return e;
}

QRadioButton* NewRadio(QWidget* parent, const char* name, const char* text)
{
    // Radio buttons exclude one another within the same parent, so the parent passed here decides
    // which buttons form one choice.
    auto* r = new QRadioButton(QLatin1String(text), parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

// A titled group box with its controls in a column.
QGroupBox* NewGroup(QWidget* parent, const char* name, const char* title, QVBoxLayout** column)
{
    auto* box = new QGroupBox(QLatin1String(title), parent);
    box->setObjectName(QLatin1String(name));
    *column = new QVBoxLayout(box);
    return box;
}

// The program's arrow icons; the toolkit's arrow where the resources are
// not linked in.
QToolButton* NewArrow(QWidget* parent, const char* name, Qt::ArrowType arrow)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    const QIcon icon(QStringLiteral(":/Images/%1.png").arg(QLatin1String(name)));
    // An icon made from a missing file is not reliably reported as null; the list of sizes shows
    // whether an image was found. The name doubles as the file name, so "up" looks for
    // :/Images/up.png.
    if (!icon.availableSizes().isEmpty())
        b->setIcon(icon);
    else
        b->setArrowType(arrow);
    b->setAutoRepeat(false);
    return b;
}

// Number fields accept a leading number; text that is none reads as 0.
double Leading(const QString& text) { return LeadingDecimal(text); }
int LeadingWhole(const QString& text) { return ::LeadingInt(text); }

} // namespace TiltSeriesDialogForm

using namespace TiltSeriesDialogForm;

TCalculateTiltSeriesDialog::TCalculateTiltSeriesDialog(TTiltSeriesSettings& s, QWidget* parent)
    : QDialog(parent), fSettings(s)
{
    setObjectName(QStringLiteral("TCalculateTiltSeriesDialog"));
    setWindowTitle(QStringLiteral("Tomography Tilt Series"));
    // The order matters: filling needs the numbered controls, and it clears the turns before the
    // unturned specimen is first shown.
    BuildForm();
    fDrawingRect = fDrawingArea->geometry();
    FillFromRecord();
    ShowSpecimenAlong(s.zoneAxis);
}

TCalculateTiltSeriesDialog::~TCalculateTiltSeriesDialog()
{
    // The drawing area is a child widget and is destroyed by the base class, after this class's
    // members. Clearing its pointer first keeps it from referring to the specimen copy that goes
    // away with fSpecimen.
    if (fDrawingArea)
        fDrawingArea->SetCrystal(nullptr);
}

void TCalculateTiltSeriesDialog::BuildForm()
{
    resize(1046, 762);
    auto* outer = new QHBoxLayout(this);
    fDrawingArea = new TSpecimenDrawingArea(this);
    fDrawingArea->setObjectName(QStringLiteral("drawingArea"));
    fDrawingArea->setFixedSize(kDrawingWidth, kDrawingHeight);
    outer->addWidget(fDrawingArea, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout();
    outer->addLayout(side);
    auto* columns = new QHBoxLayout();
    side->addLayout(columns);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    columns->addLayout(left);
    columns->addLayout(right);

    // The view: arrows, the turns so far and their step.
    auto* rotate = new QGridLayout();
    rotate->addWidget(new QLabel(QStringLiteral("Rotate"), this), 0, 0, 1, 3);
    auto* up = NewArrow(this, "up", Qt::UpArrow);
    auto* leftArrow = NewArrow(this, "left", Qt::LeftArrow);
    auto* rightArrow = NewArrow(this, "right", Qt::RightArrow);
    auto* down = NewArrow(this, "down", Qt::DownArrow);
    rotate->addWidget(up, 1, 1);
    rotate->addWidget(leftArrow, 2, 0);
    rotate->addWidget(rightArrow, 2, 2);
    rotate->addWidget(down, 3, 1);
    auto* view = new QFormLayout();
    auto* xAngle = NewEdit(this, "xAngle", "0");
    auto* yAngle = NewEdit(this, "yAngle", "0");
    auto* step = NewEdit(this, "angleIncrement", "5");
    view->addRow(QStringLiteral("X:"), xAngle);
    view->addRow(QStringLiteral("Y:"), yAngle);
    view->addRow(QStringLiteral("Increment [deg.]"), step);
    auto* turns = new QHBoxLayout();
    turns->addLayout(rotate);
    turns->addLayout(view);
    left->addLayout(turns);

    left->addWidget(new QLabel(QStringLiteral("Zone Axis at (0,0) tilt"), this));
    auto* zone = new QHBoxLayout();
    auto* zoneU = NewEdit(this, "zoneU", "0");
    auto* zoneV = NewEdit(this, "zoneV", "0");
    auto* zoneW = NewEdit(this, "zoneW", "1");
    for (QLineEdit* e : {zoneU, zoneV, zoneW}) {
        e->setMaximumWidth(45);
        zone->addWidget(e);
    }
    left->addLayout(zone);

    QVBoxLayout* axisLayout = nullptr;
    auto* axis = NewGroup(this, "rotationAxis", "Tilt Series Rotation Axis", &axisLayout);
    auto* rotateX = NewRadio(axis, "rotateX", "Rotate about X axis");
    auto* rotateY = NewRadio(axis, "rotateY", "Rotate about Y axis");
    axisLayout->addWidget(rotateX);
    axisLayout->addWidget(rotateY);
    left->addWidget(axis);

    auto* angles = new QFormLayout();
    auto* startAngle = NewEdit(this, "startAngle");
    auto* endAngle = NewEdit(this, "endAngle");
    auto* incrementAngle = NewEdit(this, "incrementAngle");
    auto* numSlices = NewEdit(this, "numSlices");
    angles->addRow(QStringLiteral("Starting Angle [deg]"), startAngle);
    angles->addRow(QStringLiteral("Ending Angle [deg]"), endAngle);
    angles->addRow(QStringLiteral("Increment [deg]"), incrementAngle);
    angles->addRow(QStringLiteral("Number of slices"), numSlices);
    left->addLayout(angles);
    auto* subDivide = new QCheckBox(QStringLiteral("Sub-divide structure"), this);
    subDivide->setObjectName(QStringLiteral("subDivide"));
    left->addWidget(subDivide);

    fFocusGroup = new QGroupBox(QStringLiteral("Focus Series [Angstrom]"), this);
    fFocusGroup->setObjectName(QStringLiteral("focusSeries"));
    fFocusGroup->setCheckable(true);
    fFocusGroup->setChecked(false);
    auto* focus = new QFormLayout(fFocusGroup);
    auto* startFocus = NewEdit(fFocusGroup, "startFocus");
    auto* incrementFocus = NewEdit(fFocusGroup, "incrementFocus");
    auto* endFocus = NewEdit(fFocusGroup, "endFocus");
    focus->addRow(QStringLiteral("Starting Focus"), startFocus);
    focus->addRow(QStringLiteral("Increment"), incrementFocus);
    focus->addRow(QStringLiteral("Ending Focus"), endFocus);
    left->addWidget(fFocusGroup);
    left->addStretch(1);

    QVBoxLayout* kindsLayout = nullptr;
    auto* kinds = NewGroup(this, "calculationKind", "Calculate Tilt Series For:", &kindsLayout);
    // Names, texts and command numbers run in parallel: button i gets number kPotential + i, and
    // accept stores i as the calculation. Image is entry 4, for example, and STEM Image entry 5.
    const char* const kindNames[] = {"calculatePotential", "calculateExitWave", "calculateXWAmplitude",
                                     "calculateXWPhase",   "calculateImage",    "calculateSTEMImage"};
    const char* const kindTexts[] = {"Potential", "Exit Wave", "XW Amplitude", "XW Phase", "Image", "STEM Image"};
    QRadioButton* kindButtons[6];
    for (int i = 0; i < 6; ++i) {
        kindButtons[i] = NewRadio(kinds, kindNames[i], kindTexts[i]);
        kindsLayout->addWidget(kindButtons[i]);
    }
    fSetupSTEM = new QPushButton(QStringLiteral("STEM Setup"), kinds);
    fSetupSTEM->setObjectName(QStringLiteral("setupSTEM"));
    // Keeps Enter in a field from pressing this button merely because it has focus or comes first;
    // the STEM command makes it the default explicitly when setup is still needed.
    fSetupSTEM->setAutoDefault(false);
    kindsLayout->addWidget(fSetupSTEM);
    right->addWidget(kinds);

    QVBoxLayout* outputLayout = nullptr;
    auto* output = NewGroup(this, "options_2", "Output Options", &outputLayout);
    auto* outputImages = NewRadio(output, "outputImages", "Output Individual Images");
    auto* outputMRCFile = NewRadio(output, "outputMRCFile", "Create MRC File");
    auto* outputImageStack = NewRadio(output, "outputImageStack", "Create ImageStack");
    auto* openImageStack = new QCheckBox(QStringLiteral("open after as ImageStack"), output);
    openImageStack->setObjectName(QStringLiteral("openImageStack"));
    for (QWidget* w : std::initializer_list<QWidget*>{outputImages, outputMRCFile, outputImageStack, openImageStack})
        outputLayout->addWidget(w);
    right->addWidget(output);

    fOptions = new QGroupBox(QStringLiteral("Individual Output File Options"), this);
    fOptions->setObjectName(QStringLiteral("options"));
    auto* options = new QFormLayout(fOptions);
    auto* startingNumber = NewEdit(fOptions, "startingNumber");
    auto* baseName = new QLineEdit(fOptions);
    baseName->setObjectName(QStringLiteral("baseName"));
    baseName->setMaxLength(TTiltSeriesSettings::kMaxBaseName);
    options->addRow(QStringLiteral("Base Name"), baseName);
    options->addRow(QStringLiteral("Start #"), startingNumber);
    options->addRow(new QLabel(QStringLiteral("Image Intensity mapping y = kx+b"), fOptions));
    auto* kValue = NewEdit(fOptions, "kValue", "5000");
    auto* bValue = NewEdit(fOptions, "bValue", "0");
    options->addRow(QStringLiteral("k"), kValue);
    options->addRow(QStringLiteral("b"), bValue);
    fDataType = new QComboBox(fOptions);
    fDataType->setObjectName(QStringLiteral("dataType"));
    for (const char* item : kDataTypeItems)
        fDataType->addItem(QLatin1String(item));
    options->addRow(QStringLiteral("Data Type:"), fDataType);
    right->addWidget(fOptions);
    right->addStretch(1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    fCalculate = box->button(QDialogButtonBox::Ok);
    // The button keeps its OK role under the new text, so it still leads to accept.
    fCalculate->setText(QStringLiteral("Calculate"));
    fCancel = box->button(QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &TCalculateTiltSeriesDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    side->addWidget(box);

    // Numbered controls: clicks reach handleCommand with their number.
    SetCommandHandler(this, [this](int n) { handleCommand(n); });
    MapControl(rightArrow, kRight);
    MapControl(leftArrow, kLeft);
    MapControl(up, kUp);
    MapControl(down, kDown);
    // The three zone numbers must stay consecutive, because ZoneEdited reaches the fields as
    // kZoneU + i.
    MapControl(zoneU, kZoneU);
    MapControl(zoneV, kZoneV);
    MapControl(zoneW, kZoneW);
    MapControl(startingNumber, kStartingNumber);
    MapControl(kValue, kKValue);
    MapControl(bValue, kBValue);
    MapControl(startFocus, kStartFocus);
    MapControl(incrementFocus, kIncrementFocus);
    MapControl(endFocus, kEndFocus);
    MapControl(baseName, kBaseName);
    MapControl(startAngle, kStartAngle);
    MapControl(endAngle, kEndAngle);
    MapControl(incrementAngle, kIncrementAngle);
    MapControl(numSlices, kNumSlices);
    MapControl(xAngle, kXAngle);
    MapControl(yAngle, kYAngle);
    MapControl(step, kAngleIncrement);
    MapControl(outputImages, kOutputImages);
    MapControl(outputMRCFile, kOutputMRCFile);
    MapControl(outputImageStack, kOutputImageStack);
    MapControl(openImageStack, kOpenImageStack);
    MapControl(fDataType, kDataType);
    MapControl(rotateX, kRotateX);
    MapControl(rotateY, kRotateY);
    // The kind numbers must be consecutive too: the loops that look for the checked kind run from
    // kPotential to kSTEMImage.
    for (int i = 0; i < 6; ++i)
        MapControl(kindButtons[i], kPotential + i);
    MapControl(fSetupSTEM, kSetupSTEM);
    MapControl(subDivide, kSubDivide);
    MapControl(fFocusGroup, kFocusSeries);
    MapControl(fOptions, kOptions);
    // textEdited is sent for typing but not for setText, so filling the form does not rebuild the
    // drawn specimen three times.
    connect(zoneU, &QLineEdit::textEdited, this, &TCalculateTiltSeriesDialog::zoneUEdited);
    connect(zoneV, &QLineEdit::textEdited, this, &TCalculateTiltSeriesDialog::zoneVEdited);
    connect(zoneW, &QLineEdit::textEdited, this, &TCalculateTiltSeriesDialog::zoneWEdited);
    Disable(kDataType);
    Disable(kSetupSTEM);
    Disable(kOptions);
    SetChecked(kOutputImageStack, true);
    fCalculate->setDefault(true);
}

void TCalculateTiltSeriesDialog::FillFromRecord()
{
    const TTiltSeriesSettings& s = fSettings;
    SetText(kAngleIncrement, Format("%.1f", s.subdivisionAngle));
    SetText(kZoneU, Format("%.0f", s.zoneAxis[0]));
    SetText(kZoneV, Format("%.0f", s.zoneAxis[1]));
    SetText(kZoneW, Format("%.0f", s.zoneAxis[2]));
    fDataType->setCurrentIndex(kPixelFloat32 - 1);
    // The dialog opens on Image whatever kind the record held; 4 is the offset of kImage from
    // kPotential, the same coding that accept writes.
    fSettings.calculation = 4;
    SetChecked(kImage, true);
    fXAngle = fYAngle = 0;
    fTurns.clear(); // a new zone starts from the unturned specimen
    SetText(kXAngle, Format("%.0f", 0));
    SetText(kYAngle, Format("%.0f", 0));
    SetText(kStartFocus, Format("%.0f", s.startFocus));
    SetText(kIncrementFocus, Format("%.0f", s.incrementFocus));
    SetText(kEndFocus, Format("%.0f", s.endFocus));
    SetText(kBaseName, s.baseName.left(TTiltSeriesSettings::kMaxBaseName));
    // The output coding is 0 for an MRC file, 1 for an image stack and 2 for individual images, as
    // accept stores it.
    if (s.outputKind == 0)
        SetChecked(kOutputMRCFile, true);
    else if (s.outputKind == 2)
        SetChecked(kOutputImages, true);
    else if (s.outputKind == 1)
        SetChecked(kOutputImageStack, true);
    SetChecked(kOpenImageStack, s.openImageStack != 0);
    Disable(kOpenImageStack);
    SetChecked(kFocusSeries, s.focusSeries != 0);
    SetChecked(s.rotateAboutX ? kRotateX : kRotateY, true);
    SetText(kStartAngle, Format("%.0f", s.startAngle));
    SetText(kEndAngle, Format("%.0f", s.endAngle));
    SetText(kIncrementAngle, Format("%.0f", s.incrementAngle));
    SetText(kNumSlices, QString::number(s.numSlices));
    SetText(kStartingNumber, QString::number(s.startingNumber));
    SetChecked(kSubDivide, s.subDivide != 0);
    SetText(kKValue, Format("%.0f", s.kValue));
    SetText(kBValue, Format("%.0f", s.bValue));
}

void TCalculateTiltSeriesDialog::handleCommand(int number)
{
    const double step = GetNumber(kAngleIncrement);
    // The press is logged even when there is no specimen to draw, so the series still receives it.
    // Single presses are kept instead of two sums because turns about different axes give
    // different results in a different order.
    auto turn = [this](int axis, double degrees) {
        fTurns.push_back({axis, float(degrees)});
        if (!fSpecimen)
            return;
        // The atoms turn, as the series turns them; the view stays along the beam.
        RotateAtoms(*fSpecimen, float(degrees), axis);
        fDrawingArea->update();
    };
    switch (number) {
    // The angle shown runs opposite to the turn applied to the atoms. With a step of 5, two
    // presses of Right log two turns of -5 about axis 1 and show Y as 10; one press of Left then
    // logs +5 and shows 5. The field is rounded to whole degrees, but fYAngle keeps the fraction.
    case kRight:
        turn(1, -step);
        fYAngle += float(step);
        SetText(kYAngle, Format("%.0f", fYAngle));
        break;
    case kLeft:
        turn(1, step);
        fYAngle -= float(step);
        SetText(kYAngle, Format("%.0f", fYAngle));
        break;
    case kUp:
        turn(0, step);
        fXAngle -= float(step);
        SetText(kXAngle, Format("%.0f", fXAngle));
        break;
    case kDown:
        turn(0, -step);
        fXAngle += float(step);
        SetText(kXAngle, Format("%.0f", fXAngle));
        break;
    case kOutputImages:
        Disable(kOpenImageStack);
        Enable(kDataType);
        Enable(kOptions);
        // Comes after the enabling above so that the rules of the checked kind have the last word.
        // With Exit Wave checked, for example, the data type list is switched on here and off
        // again by the rerun.
        RerunCheckedKind();
        break;
    case kOutputMRCFile:
        Disable(kDataType);
        Enable(kOpenImageStack);
        // Choosing an MRC file proposes opening it afterwards; the box is enabled, so the user can
        // still clear it.
        SetChecked(kOpenImageStack, true);
        Disable(kOptions);
        RerunCheckedKind();
        break;
    case kOutputImageStack:
        Disable(kOpenImageStack);
        Disable(kDataType);
        Disable(kOptions);
        RerunCheckedKind();
        break;
    case kPotential:
    case kXWAmplitude:
    case kImage:
        Disable(kSetupSTEM);
        // Of these three kinds only an image depends on focus, so the group is switched off for
        // the others. Its check mark may remain, which is why Validate also asks whether the group
        // is enabled.
        SetEnabled(kFocusSeries, number == kImage);
        // A potential is written unscaled with k = 1 and b = 0 and locked fields; the other two
        // start from k = 5000 and can be edited. This also runs after a change of output, so k and
        // b typed earlier are replaced.
        SetScale(number == kPotential ? "1" : "5000", number != kPotential);
        ApplyListRule();
        MakeCalculateDefault();
        break;
    case kExitWave:
    case kXWPhase:
        Disable(kSetupSTEM);
        Disable(kFocusSeries);
        SetScale("1", false);
        // The kind dictates the type here: complex for the exit wave, real for its phase. The item
        // is enabled first, as an earlier kind may have disabled it, and the list itself is then
        // locked.
        SetItemEnabled(number == kExitWave ? kPixelComplex32 : kPixelFloat32, true);
        SelectItem(number == kExitWave ? kPixelComplex32 : kPixelFloat32);
        Enable(kOutputMRCFile);
        Enable(kOutputImageStack);
        Disable(kDataType);
        MakeCalculateDefault();
        break;
    case kSTEMImage:
        Enable(kFocusSeries);
        Enable(kSetupSTEM);
        // Until the STEM setup has been accepted once in this dialog, Calculate is blocked and
        // Enter leads to the setup instead. SetupSTEMCalculation lifts the block, and so does
        // choosing another kind, through MakeCalculateDefault.
        if (!fSTEMReady) {
            fCalculate->setEnabled(false);
            fCalculate->setDefault(false);
            fSetupSTEM->setEnabled(true);
            fSetupSTEM->setDefault(true);
            fSetupSTEM->setFocus(Qt::OtherFocusReason);
        }
        SetScale("1", false);
        Enable(kOpenImageStack);
        Enable(kOutputMRCFile);
        Enable(kOutputImageStack);
        for (int code : {1, 2, 3, 4, 5, 6, 9, 10})
            SetItemEnabled(code, false);
        SetItemEnabled(kPixelFloat32, true);
        SelectItem(kPixelFloat32);
        break;
    case kSetupSTEM: SetupSTEMCalculation(); break;
    default: break;
    }
}

void TCalculateTiltSeriesDialog::RerunCheckedKind()
{
    // Repeats the command of the checked kind as if it had been clicked. The kind commands do not
    // call back here, so the nesting ends after one level.
    for (int n = kPotential; n <= kSTEMImage; ++n)
        if (IsChecked(n)) {
            handleCommand(n);
            return;
        }
}

void TCalculateTiltSeriesDialog::MakeCalculateDefault()
{
    // Undoes the blocked state that the STEM kind may have left behind, so the kinds that need no
    // setup can be started at once.
    fCalculate->setEnabled(true);
    fCalculate->setDefault(true);
    fCalculate->setAutoDefault(true);
    fCalculate->setFocus(Qt::OtherFocusReason);
}

void TCalculateTiltSeriesDialog::SetScale(const char* k, bool enabled)
{
    SetText(kKValue, QLatin1String(k));
    SetText(kBValue, QStringLiteral("0"));
    SetEnabled(kKValue, enabled);
    SetEnabled(kBValue, enabled);
}

void TCalculateTiltSeriesDialog::ApplyListRule()
{
    const bool mrc = IsChecked(kOutputMRCFile);
    SetItemEnabled(kPixelInt8, true);
    SetItemEnabled(kPixelInt16, true);
    // An MRC file excludes the unsigned and the 4-byte integer types, which the other outputs may
    // use. The complex types are off in both cases, because the kinds that come here are real.
    for (int code : {kPixelUInt8, kPixelUInt16, kPixelInt32, kPixelUInt32})
        SetItemEnabled(code, !mrc);
    SetItemEnabled(kPixelFloat32, true);
    SetItemEnabled(kPixelComplex32, false);
    SetItemEnabled(kPixelComplex64, false);
    // The selection returns to 4-byte real each time, so a type chosen under another output cannot
    // stay selected after it has been disabled.
    SelectItem(kPixelFloat32);
    Enable(kOutputMRCFile);
    Enable(kOutputImageStack);
    // The MRC command switches the list off before it reruns the kind; this turns it on again for
    // the kinds that offer a choice.
    if (mrc)
        Enable(kDataType);
}

void TCalculateTiltSeriesDialog::SetItemEnabled(int code, bool on)
{
    // The combo box has no enable switch per item, so this goes through its standard item model.
    // Codes 1 to 10 map to rows 0 to 9; others are ignored.
    auto* model = qobject_cast<QStandardItemModel*>(fDataType->model());
    if (code < 1 || code > 10 || !model)
        return;
    if (QStandardItem* item = model->item(code - 1))
        item->setEnabled(on);
}

void TCalculateTiltSeriesDialog::SelectItem(int code)
{
    if (code >= 1 && code <= 10)
        fDataType->setCurrentIndex(code - 1);
}

void TCalculateTiltSeriesDialog::SetupSTEMCalculation()
{
    TSimulation* sim = fSettings.owner;
    if (!sim)
        return;
    // Created on first use and kept by the simulation, so the object stays there even if the setup
    // is then cancelled.
    if (!sim->mSTEMParameters)
        sim->mSTEMParameters = std::make_shared<TSTEMParameters>(sim);
    TSTEMParameters& p = *sim->mSTEMParameters;
    // The parameters hold a copy of the microscope, refreshed on each setup so that changes made
    // since the last one are taken in.
    if (sim->mMicroscope)
        p.microscope = *sim->mMicroscope;
    p.simulation = sim;
    // Cancelling leaves fSTEMReady alone: an earlier accepted setup still counts, and a first one
    // is still required.
    if (!RunSTEMTomographyDialog(p, this))
        return;
    fSTEMReady = true;
    // The slice count and sub-division from the setup are copied into this form, since accept
    // reads them from here.
    SetText(kNumSlices, QString::number(p.numSlices));
    SetChecked(kSubDivide, p.subslicePotential);
    MakeCalculateDefault();
}

void TCalculateTiltSeriesDialog::zoneUEdited(const QString& text) { ZoneEdited(0, text); }
void TCalculateTiltSeriesDialog::zoneVEdited(const QString& text) { ZoneEdited(1, text); }
void TCalculateTiltSeriesDialog::zoneWEdited(const QString& text) { ZoneEdited(2, text); }

void TCalculateTiltSeriesDialog::ZoneEdited(int which, const QString& text)
{
    double zone[4] = {0, 0, 0, 0};
    // The edited field is taken from the signal's text, the other two from the form.
    for (int i = 0; i < 3; ++i)
        zone[i] = i == which ? SimulationDialogFields::WholeInt(text) : LeadingWhole(GetText(kZoneU + i));
    // No direction belongs to 0 0 0, which can appear halfway through typing, as when 0 0 1 is
    // changed to 1 0 0. The drawing and the turns so far are then left as they are.
    if (zone[0] == 0 && zone[1] == 0 && zone[2] == 0)
        return;
    fXAngle = fYAngle = 0;
    fTurns.clear(); // a new zone starts from the unturned specimen
    SetText(kXAngle, Format("%.0f", 0));
    SetText(kYAngle, Format("%.0f", 0));
    ShowSpecimenAlong(zone);
}

void TCalculateTiltSeriesDialog::ShowSpecimenAlong(const double zone[3])
{
    // The drawing shows a copy: the simulation's specimen keeps its atoms whatever is pressed.
    const TSpecimen* own = fSettings.owner ? fSettings.owner->mSpecimen : nullptr;
    if (!own)
        return;
    std::unique_ptr<TSpecimen> shown;
    // The specimen's zone is passed as the address of x, so this relies on x, y and z lying one
    // after another as doubles in TVector. The same direction needs no new cell, and a plain copy
    // will do.
    if (SameZoneDirection(zone, &own->zoneAxis.x)) {
        shown = std::make_unique<TSpecimen>(*own);
    } else {
        // The cell the series will start from; without one the drawing stays as it is.
        QString error;
        shown = SpecimenAlongZone(*own, TVector{zone[0], zone[1], zone[2], 0.0}, error);
        if (!shown)
            return;
    }
    shown->SetDisplayRect(QRect(0, 0, kDrawingWidth, kDrawingHeight));
    shown->SetNumberOfUnitCells(1, 1, 1);
    shown->CalculateCartesianMatrix();
    shown->CalculateMetricTensor();
    // The copy is viewed along 0 0 1 of its own cell in both cases, not along the indices passed
    // in; those were used above to choose the cell.
    const double beam[4] = {0, 0, 1, 0};
    shown->SetZoneAxis(beam);
    shown->ResetOrientation();
    // The drawing must get the new pointer before the move below, which destroys the previous
    // copy; the other way round it would briefly hold a pointer to a deleted specimen.
    fDrawingArea->SetCrystal(shown.get());
    fSpecimen = std::move(shown);
    fDrawingArea->update();
}

bool TCalculateTiltSeriesDialog::Validate(QString& error) const
{
    // Sets the message and returns false in one step, so the first bad field ends the check. The
    // form and the record are not changed.
    auto fail = [&error](const char* what) {
        error = QStringLiteral("Improper Value for ") + QLatin1String(what);
        return false;
    };
    // The finite test matters for text such as "nan", which a plain range comparison with the
    // sense reversed would let through.
    auto finiteWithin = [this](int n, double limit) {
        const double v = GetNumber(n);
        return std::isfinite(v) && std::fabs(v) <= limit;
    };
    if (!finiteWithin(kAngleIncrement, 360))
        return fail("Increment [deg.]");
    const int u = LeadingWhole(GetText(kZoneU)), v = LeadingWhole(GetText(kZoneV)), w = LeadingWhole(GetText(kZoneW));
    if (u == 0 && v == 0 && w == 0)
        return fail("the Zone Axis");
    if (!finiteWithin(kStartAngle, 360))
        return fail("Starting Angle");
    if (!finiteWithin(kEndAngle, 360))
        return fail("Ending Angle");
    const double start = GetNumber(kStartAngle), end = GetNumber(kEndAngle), step = GetNumber(kIncrementAngle);
    // A step of 0 gives no tilts; more than a tenth of a degree per tilt over a full turn is not a series.
    const int tilts = std::isfinite(step) ? TiltSeriesCount(float(start), float(end), float(step)) : 0;
    if (tilts < 1 || tilts > 3600)
        return fail("Increment [deg]");
    const double slices = GetNumber(kNumSlices);
    // The negated range also refuses a value that is not a number, and the floor comparison
    // refuses fractions such as 2.5.
    if (!(slices >= 1 && slices <= 1000) || slices != std::floor(slices))
        return fail("Number of slices");
    // Focus values are checked only where they can take effect; a group left checked but disabled
    // by the chosen kind does not block OK.
    if (IsChecked(kFocusSeries) && IsEnabled(kFocusSeries)) {
        if (!finiteWithin(kStartFocus, 1e6))
            return fail("Starting Focus");
        if (!finiteWithin(kEndFocus, 1e6))
            return fail("Ending Focus");
        const double f0 = GetNumber(kStartFocus), f1 = GetNumber(kEndFocus), df = GetNumber(kIncrementFocus);
        // The step must lead from start to end: from -400 to -800 a step of -100 passes and +100
        // is refused. With equal ends any finite step will do.
        const bool away = (f1 > f0 && df <= 0) || (f1 < f0 && df >= 0);
        // The order of the tests protects the division: a step of 0 between different ends has
        // already been caught by away. From 0 to 1000 a step of 1 gives 1000 and passes, while 0.5
        // gives 2000 and is refused.
        if (!std::isfinite(df) || away || (f1 != f0 && std::fabs((f1 - f0) / df) > 1000))
            return fail("Focus Increment");
    }
    if (!finiteWithin(kKValue, 1e30))
        return fail("k");
    if (!finiteWithin(kBValue, 1e30))
        return fail("b");
    const double first = GetNumber(kStartingNumber);
    // The upper limit keeps the number within an int, to which accept converts it.
    if (!(first >= 0 && first <= 1e8) || first != std::floor(first))
        return fail("Start #");
    // The files stay in the simulation's folder: a name, never a path.
    const QString base = GetText(kBaseName).trimmed();
    // Characters outside Latin-1 do not survive the conversion there and back, so the last
    // comparison refuses them. The text is trimmed as in accept, so the name checked is the name
    // stored.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") ||
        base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')) ||
        base.size() > TTiltSeriesSettings::kMaxBaseName || QString::fromLatin1(base.toLatin1()) != base)
        return fail("Base Name");
    return true;
}

void TCalculateTiltSeriesDialog::accept()
{
    // The base name is free text and is exempted from the number check.
    if (!::NumberFieldsAccepted(this, {"baseName"}))
        return;
    QString error;
    if (!Validate(error)) {
        ShowAlert(error);
        return;
    }
    TTiltSeriesSettings& s = fSettings;
    // From here on nothing can fail, so the record receives a complete set of checked values.
    s.subdivisionAngle = float(GetNumber(kAngleIncrement));
    s.zoneAxis[0] = LeadingWhole(GetText(kZoneU));
    s.zoneAxis[1] = LeadingWhole(GetText(kZoneV));
    s.zoneAxis[2] = LeadingWhole(GetText(kZoneW));
    s.rotateAboutX = IsChecked(kRotateX) ? 1 : 0;
    s.startAngle = float(GetNumber(kStartAngle));
    s.endAngle = float(GetNumber(kEndAngle));
    s.incrementAngle = float(GetNumber(kIncrementAngle));
    s.numSlices = int(GetNumber(kNumSlices));
    s.dataType = fDataType->currentIndex() + 1;
    s.subDivide = IsChecked(kSubDivide) ? 1 : 0;
    s.startingNumber = int(GetNumber(kStartingNumber));
    s.baseName = GetText(kBaseName).trimmed();
    s.kValue = float(GetNumber(kKValue));
    s.bValue = float(GetNumber(kBValue));
    s.startFocus = float(GetNumber(kStartFocus));
    s.incrementFocus = float(GetNumber(kIncrementFocus));
    s.endFocus = float(GetNumber(kEndFocus));
    s.focusSeries = IsChecked(kFocusSeries) ? 1 : 0;
    // The series gets the logged presses in order; the X and Y angle fields are not read.
    s.specimenTurns = fTurns;
    if (IsChecked(kOutputMRCFile)) {
        // The open-afterwards choice belongs to the MRC output, so the other two leave the
        // recorded value as it was.
        s.openImageStack = IsChecked(kOpenImageStack) ? 1 : 0;
        s.outputKind = 0;
    } else if (IsChecked(kOutputImageStack)) {
        s.outputKind = 1;
    } else if (IsChecked(kOutputImages)) {
        s.outputKind = 2;
    }
    for (int n = kPotential; n <= kSTEMImage; ++n)
        if (IsChecked(n)) {
            // Stored as the offset from kPotential: 0 for Potential up to 5 for STEM Image.
            s.calculation = n - kPotential;
            break;
        }
    QDialog::accept();
}

bool RunTiltSeriesDialog(TTiltSeriesSettings& settings, QWidget* parent)
{
    TCalculateTiltSeriesDialog dialog(settings, parent);
    // True means that accept has already filled settings; the caller has nothing to fetch from the
    // dialog.
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
