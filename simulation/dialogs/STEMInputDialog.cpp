/*
 * Lets the user set up a STEM simulation: it edits the caller's parameter record, previews the
 * probe and marks the scan region on a drawing of the specimen. Probe controls and some counts
 * write the record as they change; the remaining fields are read on OK into a copy, which replaces
 * the record only when it passes the checks. Choosing a scan mode sets the default mark, copies it
 * into the region fields and updates the image size. The tilt series uses the same form with the
 * region and mode controls hidden. OK also hands the dialog's specimen copy to the simulation.
 */
#include "simulation/dialogs/STEMInputDialog.h"

#include <initializer_list>
#include <vector>
#include <algorithm>
#include <cmath>
#include <tuple>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QPushButton>
#include <QFormLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/floating/ToolIcons.h"
#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/TMessage.h"
#include "core/platform/ModifierKeys.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/TDrawingArea.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/stemcbed/ExternalSTEMFile.h"
#include "image/TImage.h"
#include "plots/TGraphWidget.h"
#include "simulation/stemcbed/STEMProbe.h"
#include "simulation/stemcbed/STEMScan.h"
#include "simulation/stemcbed/STEMScanRegion.h"
#include "simulation/stemcbed/TSTEMSimulation.h"

namespace STEMInputDialogParts {

// Returns the widget with its own type, so that it can be made and named in one expression.
// SetMode finds three of the groups again by these names.
template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* Edit(const char* name, const QString& text)
{
    auto* e = Named(new QLineEdit(text), name);
    e->setMaximumWidth(90);
    return e;
}

// The range is set before the value because a spin box clamps to its current range, which is 0 to
// 99 at first: a focus of -443 would otherwise open as 0.
QSpinBox* Spin(const char* name, int low, int high, int step, int value)
{
    auto* s = Named(new QSpinBox, name);
    s->setRange(low, high);
    s->setSingleStep(step);
    s->setValue(value);
    return s;
}

// Whole-text numbers: a field that does not read as one is refused, never stored as 0.
bool ReadInt(const QLineEdit* e, int& v)
{
    bool ok = false;
    // toInt gives 0 for text such as "" or "12.5", and v is overwritten with it even then. A
    // caller that ignores the result therefore works with 0, not with the default it put into v.
    v = e->text().trimmed().toInt(&ok);
    return ok;
}

bool ReadDouble(const QLineEdit* e, double& v)
{
    bool ok = false;
    v = e->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

} // namespace STEMInputDialogParts

using namespace STEMInputDialogParts;

// Puts starting values that follow from the voltage and cs3 into the record, in place of those of
// the last run. It works on the caller's record as the dialog is built, so a Cancel does not bring
// the earlier values back.
void TSTEMInputDialog::ApplyOpeningDefaults(TSTEMParameters& p)
{
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(p.microscope.voltage, &lambda, &sigma);
    const float cs = p.microscope.cs3;
    // With cs3 = 1e7 and lambda = 0.0197 this gives a focus of about -444 and, two lines on, a
    // probe angle of about 9.4 mrad. A negative cs3 gives focus 0 but still an angle, from its
    // absolute value; at zero the angle is left alone, since it would divide by cs3.
    p.microscope.focus = cs >= 0.0f ? -std::sqrt(std::abs(cs * lambda)) : 0.0f;
    if (cs != 0.0f)
        p.probeAngle = 1.41f * std::pow(std::abs(lambda / cs), 0.25f) * 1000.0f;
    // The angle that belongs to a spacing of 0.45 Angstrom: a lambda of 0.0197 gives 43.8 mrad,
    // and ShowApertureSpacing turns that back into 0.45.
    p.innerAperture = lambda * 1000.0f / 0.45f;
    p.scanMode = kSTEMAreaScan;
    p.showCalculationInputs = false;
    p.dynamicCalculation = true;
    p.useFrozenPhonons = false;
    p.scanArea = TDoubleRect{0.0, 0.0, 1.0, 1.0};
    // The width is the product of two other fields, for example 512 * 0.0625 = 32 Angstrom. Code
    // that changes either of them has to renew it, as probeChanged does.
    p.probeWidth = p.samplingPoints * p.probeSampling;
}

TSTEMInputDialog::TSTEMInputDialog(TSTEMParameters& settings, QWidget* parent)
    : TSTEMInputDialog(settings, parent, false)
{
}

TSTEMTomographyInputDialog::TSTEMTomographyInputDialog(TSTEMParameters& settings, QWidget* parent)
    : TSTEMInputDialog(settings, parent, true)
{
}

bool RunSTEMTomographyDialog(TSTEMParameters& settings, QWidget* parent)
{
    TSTEMTomographyInputDialog dialog(settings, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

// Builds the form for both dialogs. The order matters: defaults go into the record, controls take
// their values from it, signals are connected, then EnterMode sets the region, and the closing
// probeChanged call draws the first preview. Connecting the probe boxes before they are filled
// would let a half-filled form write over the record.
TSTEMInputDialog::TSTEMInputDialog(TSTEMParameters& settings, QWidget* parent, bool tiltSeries)
    : QDialog(parent), fTiltSeries(tiltSeries), fSettings(settings)
{
    setObjectName(QStringLiteral("TSTEMInputDialog"));
    setWindowTitle(QStringLiteral("STEM Simulation Input Parameters"));
    ApplyOpeningDefaults(fSettings);
    float sigma = 0;
    // Worked out once, as the voltage cannot be changed in this form. The preview and the aperture
    // spacings use it later.
    ElectronWavelengthAndSigma(fSettings.microscope.voltage, &fWavelength, &sigma);
    TSTEMParameters& p = fSettings;
    const TMicroscope& m = p.microscope;

    // Probe column: preview and its parameters.
    fProbeDisplay = Named(new QLabel, "probeDisplay");
    fProbeDisplay->setFixedSize(256, 256);
    fProbeDisplay->setFrameShape(QFrame::Box);
    // The box holds whole Angstroms and the conversion cuts off the fraction: -443.9 opens as
    // -443. The probeChanged call at the end of the constructor writes that whole value back to
    // the record.
    fFocus = Spin("focus", -10000, 10000, 1, int(m.focus));
    fProbeSampling = Named(new QDoubleSpinBox, "probeSampling");
    fProbeSampling->setDecimals(4);  // keeps the default 0.0625 exact
    fProbeSampling->setSingleStep(0.01);
    fProbeSampling->setRange(0.001, 99.99);
    fProbeSampling->setValue(p.probeSampling);
    fSamplingPoints = Spin("samplingPoints", 32, 1024, 32, p.samplingPoints);
    fProbeAngle = Named(new QDoubleSpinBox, "probeAngle");
    fProbeAngle->setDecimals(1);
    fProbeAngle->setSingleStep(0.5);
    fProbeAngle->setRange(0.0, 99.99);
    fProbeAngle->setValue(p.probeAngle);
    fTwoFold = Spin("twoFoldMagnitude", 0, 1000, 10, RoundToInt(m.astigmatism2FoldMagnitude));
    fTwoFoldAngle = Spin("twoFoldAngle", -180, 360, 1, RoundToInt(m.astigmatism2FoldAngle));
    fThreeFold = Spin("threeFoldMagnitude", 0, 10000, 10, RoundToInt(m.astigmatism3FoldMagnitude));
    fThreeFoldAngle = Spin("threeFoldAngle", -180, 360, 1, RoundToInt(m.astigmatism3FoldAngle));
    fComa = Spin("comaMagnitude", 0, 1000, 10, RoundToInt(m.comaMagnitude));
    fComaAngle = Spin("comaAngle", -180, 360, 1, RoundToInt(m.comaAngle));
    fProbeRadius = Named(new QLabel, "probeRadius");
    fMaxAngle = Named(new QLabel, "maxAngle");
    fPointSpread = Edit("pointSpreadFunction", QString::asprintf("%.2f", double(p.pointSpreadFunction)));

    // A field followed by its unit, as a form row holds it.
    const auto withUnit = [](QWidget* field, const char* unit) {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(field);
        row->addWidget(new QLabel(QString::fromUtf8(unit)));
        return box;
    };
    auto* parameters = new QGroupBox(QStringLiteral("Parameters"));
    auto* pf = new QFormLayout(parameters);
    pf->setVerticalSpacing(2);  // in the tallest column
    pf->addRow(QStringLiteral("Microscope Focus [Å]"), fFocus);
    pf->addRow(QStringLiteral("Probe Sampling [Å/px]"), fProbeSampling);
    pf->addRow(QStringLiteral("# Sampling Points [px]"), fSamplingPoints);
    pf->addRow(QStringLiteral("Probe Semi-Angle [mrad]"), fProbeAngle);
    pf->addRow(QStringLiteral("Max. Scatt. Angle:"), withUnit(fMaxAngle, "mrad"));
    pf->addRow(QStringLiteral("Probe Rad."), withUnit(fProbeRadius, "Å"));
    auto* aberrations = new QGroupBox(QStringLiteral("Astigmatism [Å] / Coma / Coherence"));
    auto* ag = new QGridLayout(aberrations);
    ag->addWidget(new QLabel(QStringLiteral("Magnitude")), 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("Angle [°]\nw/horiz.")), 0, 2);
    const char* names[] = {"Two Fold", "Three Fold", "Coma"};
    QSpinBox* boxes[][2] = {{fTwoFold, fTwoFoldAngle}, {fThreeFold, fThreeFoldAngle}, {fComa, fComaAngle}};
    for (int r = 0; r < 3; ++r) {
        ag->addWidget(new QLabel(QLatin1String(names[r])), r + 1, 0);
        for (int c = 0; c < 2; ++c) {
            boxes[r][c]->setMaximumWidth(90);
            ag->addWidget(boxes[r][c], r + 1, c + 1);
        }
    }
    auto* spread = new QHBoxLayout;
    spread->addWidget(new QLabel(QStringLiteral("Sigma FWHM point spread Func.")));
    spread->addWidget(fPointSpread);
    spread->addWidget(new QLabel(QStringLiteral("Å ")));
    ag->addLayout(spread, 4, 0, 1, 3);
    auto* probeColumn = new QVBoxLayout;
    probeColumn->setSpacing(3);  // the tallest column: the form must fit a 768-pixel screen
    probeColumn->addWidget(new QLabel(QStringLiteral("Probe")));
    probeColumn->addWidget(fProbeDisplay);
    probeColumn->addWidget(new QLabel(QStringLiteral("Probe Profile")));
    fProfile = Named(new TGraphWidget, "profileDisplay");
    fProfile->setFixedSize(256, 131);
    fProfile->SetZoomEnabled(false);
    fProfile->SetMouseToolsEnabled(false);
    // The curve over the whole widget, as wide as the probe above it: no
    // margins, so no axis numbers; the row's curve has no point markers.
    fProfile->Options().viewport = TPlotViewport{0.0f, 0.0f, 1.0f, 1.0f};
    probeColumn->addWidget(fProfile);
    // Half the probe window at both ends of the profile, its centre between.
    fProfileWidth1 = Named(new QLabel, "probeProfileWidth1");
    fProfileWidth2 = Named(new QLabel, "probeProfileWidth2");
    auto* profileEnds = new QHBoxLayout;
    profileEnds->addWidget(fProfileWidth1);
    profileEnds->addStretch();
    profileEnds->addWidget(new QLabel(QStringLiteral("0 Å")));
    profileEnds->addStretch();
    profileEnds->addWidget(fProfileWidth2);
    probeColumn->addLayout(profileEnds);
    // Radial integration of the aperture instead of the lens on the grid;
    // Alt held while the preview is drawn does the same.
    fRadial = Named(new QCheckBox(QStringLiteral("Radial Probe")), "radialProbe");
    connect(fRadial, &QCheckBox::toggled, this, &TSTEMInputDialog::UpdateProbePreview);
    auto* kindsRow = new QHBoxLayout;
    auto* probeKinds = new QButtonGroup(this);
    const char* kindNames[] = {"probeIntensity", "probeReal", "probeImaginary", "probeAmplitude", "probePhase"};
    const char* kindTexts[] = {"Int.", "Real", "Imag", "Amp", "Phase"};
    for (int k = 0; k < 5; ++k) {
        auto* b = Named(new QRadioButton(QLatin1String(kindTexts[k])), kindNames[k]);
        b->setChecked(k == 0);
        probeKinds->addButton(b, k);
        kindsRow->addWidget(b);
    }
    // A kind shows the kept probe again; nothing is recomputed.
    connect(probeKinds, &QButtonGroup::idClicked, this, [this](int k) {
        fProbeKind = k;
        ShowProbe();
    });
    probeColumn->addLayout(kindsRow);
    auto* createProbe = Named(new QPushButton(QStringLiteral("Create Probe Image")), "createProbeImage");
    // Push buttons in a dialog are auto-default, so Return in a field could press this one instead
    // of OK.
    createProbe->setAutoDefault(false);
    connect(createProbe, &QPushButton::clicked, this, &TSTEMInputDialog::CreateProbeImage);
    // One row for both: the form must fit a 768-pixel screen.
    auto* probeButtons = new QHBoxLayout;
    probeButtons->addWidget(fRadial);
    probeButtons->addStretch();
    probeButtons->addWidget(createProbe);
    probeColumn->addLayout(probeButtons);
    probeColumn->addWidget(parameters);
    probeColumn->addStretch();

    // Scan column: kind, region, specimen, detector, image.
    fAreaScan = Named(new QRadioButton(QStringLiteral("Area Scan")), "areaScan");
    fLineScan = Named(new QRadioButton(QStringLiteral("Line Scan")), "lineScan");
    fPropagation = Named(new QRadioButton(QStringLiteral("Probe Propagation")), "probePropagation");
    auto* kinds = new QButtonGroup(this);
    // The button ids are the mode values, so the group's idClicked signal can pass its number
    // straight to EnterMode.
    kinds->addButton(fAreaScan, kSTEMAreaScan);
    kinds->addButton(fLineScan, kSTEMLineScan);
    kinds->addButton(fPropagation, kSTEMProbePropagation);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(fPropagation);
    kindRow->addWidget(fLineScan);
    kindRow->addWidget(fAreaScan);
    // The specimen's projected cell, on which the region is marked; the
    // fractions below follow the marks and may also be typed.
    fToolAtOpening = DrawingAreaTool();
    fCrystalDisplay = Named(new CCrystalWidget, "crystalDisplay");
    fCrystalDisplay->setMinimumSize(280, 220);
    fCrystalDisplay->Switches().zoom = true;
    if (p.simulation && p.simulation->mSpecimen) {
        // The dialog works on its own copy, because the sub-slicing box recuts the specimen. The
        // simulation's own specimen stays as it is, and the copy is handed over in accept. Its
        // back pointer is cleared so that it does not refer to the simulation it was copied from.
        fSpecimen = std::make_shared<TSpecimen>(*p.simulation->mSpecimen);
        fSpecimen->simulation = nullptr;
        fCrystalModel = std::make_unique<CCrystal>(fSpecimen.get(), nullptr);
        fCrystalModel->mDrawAxes = 0;
        fCrystalDisplay->SetCrystal(fCrystalModel.get());
    }
    // A tilt series scans its record's area: the drawing only shows the specimen.
    if (!fTiltSeries)
        for (TCommandCode code :
             {CCrystalWidget::kAreaMessage, CCrystalWidget::kLineMessage, CCrystalWidget::kPointMessage})
            fCrystalDisplay->AddListenerForCode(this, code);
    // Makes one tool button. Auto-exclusive buttons exclude each other only under the same parent,
    // which holds here because all three end up in one view. The handlers are tied to clicked, so
    // the setChecked calls in SetMode do not start them again.
    auto tool = [this](const char* name, int code, auto entered) {
        auto* b = Named(new QToolButton, name);
        b->setIcon(DrawToolIcon(code, 24));
        b->setToolTip(ToolTipForTool(code));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        connect(b, &QToolButton::clicked, this, entered);
        return b;
    };
    fPointerTool = tool("pointerTool", 0, [] { SetDrawingAreaTool(0); });
    // Picking a marking tool also changes the scan mode, as the radio buttons do. The pointer tool
    // leaves the mode alone.
    fAreaTool = tool("areaSelectionTool", 2, [this] { EnterMode(kSTEMAreaScan); });
    fLineTool = tool("lineSelectionTool", 25, [this] { EnterMode(kSTEMLineScan); });
    auto* view = new QWidget;
    auto* viewColumn = new QVBoxLayout(view);
    viewColumn->setContentsMargins(0, 0, 0, 0);
    viewColumn->addWidget(new QLabel(QStringLiteral("Specimen / Scan Area")));
    viewColumn->addWidget(fCrystalDisplay, 1);
    auto* hint = Named(new QLabel(QStringLiteral("Use scroll to smoothly change the magnification.\nHold down the %1 Key to "
                                           "Pan the View")
                                .arg(AltKeyName())), "crystalDisplayHint");
    viewColumn->addWidget(hint);
    auto* toolRow = new QHBoxLayout;
    for (QToolButton* b : {fPointerTool, fAreaTool, fLineTool})
        toolRow->addWidget(b);
    toolRow->addStretch();
    viewColumn->addLayout(toolRow);
    fArea = Named(new QGroupBox(QStringLiteral("Scan Area")), "scanAreaGroup");
    auto* af = new QGridLayout(fArea);
    fLeft = Edit("scanLeft", QString::number(p.scanArea.left));
    fTop = Edit("scanTop", QString::number(p.scanArea.top));
    fRight = Edit("scanRight", QString::number(p.scanArea.right));
    fBottom = Edit("scanBottom", QString::number(p.scanArea.bottom));
    af->addWidget(new QLabel(QStringLiteral("Left")), 0, 0);
    af->addWidget(fLeft, 0, 1);
    af->addWidget(new QLabel(QStringLiteral("Top")), 0, 2);
    af->addWidget(fTop, 0, 3);
    af->addWidget(new QLabel(QStringLiteral("Right")), 1, 0);
    af->addWidget(fRight, 1, 1);
    af->addWidget(new QLabel(QStringLiteral("Bottom")), 1, 2);
    af->addWidget(fBottom, 1, 3);
    fLine = Named(new QGroupBox(QStringLiteral("Line / Probe Position")), "scanLineGroup");
    auto* lf = new QGridLayout(fLine);
    fStartX = Edit("lineStartX", QString::number(p.lineStart.x));
    fStartY = Edit("lineStartY", QString::number(p.lineStart.y));
    fEndX = Edit("lineEndX", QString::number(p.lineEnd.x));
    fEndY = Edit("lineEndY", QString::number(p.lineEnd.y));
    lf->addWidget(new QLabel(QStringLiteral("Start x, y")), 0, 0);
    lf->addWidget(fStartX, 0, 1);
    lf->addWidget(fStartY, 0, 2);
    lf->addWidget(new QLabel(QStringLiteral("End x, y")), 1, 0);
    lf->addWidget(fEndX, 1, 1);
    lf->addWidget(fEndY, 1, 2);

    auto* specimen = Named(new QGroupBox(QStringLiteral("Specimen")), "specimen");
    auto* sf = new QGridLayout(specimen);
    fScanIncrement = Edit("scanIncrement", QString::number(p.scanIncrement));
    // The slices per cell start from the specimen's own slicing, not the last run's.
    p.numSubslices = fSpecimen ? std::max<int>(1, fSpecimen->slicesPerCell) : std::max(1, p.numSlices);
    // The count is at least 1, so a specimen with slicesPerCell 0 opens as 1. The constructor has
    // also put that number into numSubslices, which ShowEachRule reads.
    fNumSlices = Edit("numSlices", QString::number(p.numSubslices));
    fFrozen = Named(new QGroupBox(QStringLiteral("Use Frozen Phonon Model")), "useFrozenPhonons");
    fFrozen->setCheckable(true);
    fFrozen->setChecked(false);
    auto* ff = new QHBoxLayout(fFrozen);
    fNumConfigurations = Edit("numConfigurations", QString::number(p.numConfigurations));
    ff->addWidget(new QLabel(QStringLiteral("Number of Configurations")));
    ff->addWidget(fNumConfigurations);
    fShowEach = Named(new QCheckBox(QStringLiteral("Show Potential for Each Slice")), "showEachPotential");
    fShowEach->setChecked(p.showEachPotential);
    fPartial = Named(new QCheckBox(QStringLiteral("Use Probabilistic Partial Occupancy")), "usePartialOccupancy");
    fPartial->setChecked(p.usePartialOccupancy);
    fExtend = Named(new QGroupBox(QStringLiteral("Extend Specimen as to Cover:")), "extendSpecimen");
    fExtend->setCheckable(true);
    fExtend->setChecked(p.extendSpecimen);
    auto* ef = new QHBoxLayout(fExtend);
    fExtendWide = Edit("extendCellsWide", QString::number(p.extendCellsWide));
    fExtendHigh = Edit("extendCellsHigh", QString::number(p.extendCellsHigh));
    ef->addWidget(new QLabel(QStringLiteral("# Cells along A:")));
    ef->addWidget(fExtendWide);
    ef->addWidget(new QLabel(QStringLiteral("B:")));
    ef->addWidget(fExtendHigh);
    // Said before the run when the cell is smaller than the probe window.
    fExtensionNote = Named(new QLabel, "extensionNote");
    fExtensionNote->setWordWrap(true);
    fSubslice = Named(new QCheckBox(QStringLiteral("Subslice Potential")), "subslicePotential");
    // The scan dialog opens on the specimen as it is cut; the tilt series keeps the record's choice.
    fSubslice->setChecked(fTiltSeries || !fSpecimen ? p.subslicePotential : fSpecimen->subSlicing != 0);
    sf->addWidget(new QLabel(QStringLiteral("Scan Increment [px]")), 0, 0);
    sf->addWidget(fScanIncrement, 0, 1);
    sf->addWidget(new QLabel(QStringLiteral("Unit Cell Divided Into")), 1, 0);
    sf->addWidget(withUnit(fNumSlices, "Slices"), 1, 1);
    sf->addWidget(fSubslice, 2, 0, 1, 2);
    sf->addWidget(fShowEach, 3, 0, 1, 2);
    sf->addWidget(fFrozen, 4, 0, 1, 2);
    sf->addWidget(fPartial, 5, 0, 1, 2);
    sf->addWidget(fExtend, 6, 0, 1, 2);
    sf->addWidget(fExtensionNote, 7, 0, 1, 2);
    // Shift on OK does the same.
    fBatchLines = Named(new QCheckBox(QStringLiteral("Compute Each Line in Batches (Shift Key)")), "batchLines");
    sf->addWidget(fBatchLines, 8, 0, 1, 2);

    auto* detector = Named(new QGroupBox(QStringLiteral("Detector Aperture")), "detectorAperture");
    auto* df = new QFormLayout(detector);
    fDynamic = Named(new QCheckBox(QStringLiteral("Dynamic (unchecking will reduce RAM needs)")), "dynamicCalculation");
    fDynamic->setChecked(p.dynamicCalculation);
    fInner = Edit("innerAperture", QString::asprintf("%.1f", p.innerAperture));
    fOuter = Edit("outerAperture", QString::asprintf("%.1f", p.outerAperture));
    df->addRow(fDynamic);
    // Alt on OK does the same; many desktops keep Alt-clicks for themselves.
    fSegments = Named(new QCheckBox(QStringLiteral("Show Detector Segments Only (%1 Key)").arg(AltKeyName())),
                      "showDetectorSegments");
    df->addRow(fSegments);
    // Beside each angle the lattice spacing it corresponds to.
    fInnerSpacing = Named(new QLabel, "innerApertureSpacing");
    fOuterSpacing = Named(new QLabel, "outerApertureSpacing");
    for (auto [edit, spacing, text] : {std::tuple{fInner, fInnerSpacing, "Inner Aperture [mrad]"},
                                       std::tuple{fOuter, fOuterSpacing, "Outer Aperture [mrad]"}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(spacing);
        row->addWidget(new QLabel(QStringLiteral("Å")));
        df->addRow(QLatin1String(text), row);
    }
    ShowApertureSpacing(fInnerSpacing, p.innerAperture);
    ShowApertureSpacing(fOuterSpacing, p.outerAperture);

    auto* image = Named(new QGroupBox(QStringLiteral("STEM Image")), "stemImage");
    auto* imf = new QGridLayout(image);
    fOversample = Named(new QCheckBox(QStringLiteral("Oversample output Image x")), "oversampleImage");
    fOversample->setChecked(p.oversampleImage);
    fOversampleValue = Edit("oversampleValue", QString::number(p.oversampleValue));
    fImageWidth = Named(new QLabel, "imageWidth");
    fImageHeight = Named(new QLabel, "imageHeight");
    imf->addWidget(fOversample, 0, 0);
    imf->addWidget(fOversampleValue, 0, 1);
    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel(QStringLiteral("Image Size")));
    size->addWidget(fImageWidth);
    size->addWidget(new QLabel(QStringLiteral("by")));
    size->addWidget(fImageHeight);
    size->addStretch();
    // The specimen's length per pixel scanned: the increment times the probe sampling.
    fImageSampling = Named(new QLabel, "imageSamplingAngstrom");
    size->addWidget(new QLabel(QStringLiteral("Image Sampling")));
    size->addWidget(fImageSampling);
    size->addWidget(new QLabel(QStringLiteral("Å/px")));
    imf->addLayout(size, 1, 0, 1, 2);

    // Three columns, so that the form fits a screen 768 pixels high: the
    // probe, the scan region, then the lens, specimen, detector and image.
    auto* scanColumn = new QVBoxLayout;
    scanColumn->addWidget(view, 1);
    scanColumn->addLayout(kindRow);
    scanColumn->addWidget(fArea);
    scanColumn->addWidget(fLine);
    scanColumn->addWidget(detector);
    auto* settingsColumn = new QVBoxLayout;
    settingsColumn->addWidget(aberrations);
    settingsColumn->addWidget(specimen);
    settingsColumn->addWidget(image);
    settingsColumn->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* external = Named(new QPushButton(QStringLiteral("Write .xyz File")), "writeXYZFile");
    external->setToolTip(QStringLiteral("The specimen as an external STEM simulator's input, beside the document"));
    buttons->addButton(external, QDialogButtonBox::ActionRole);
    connect(external, &QPushButton::clicked, this, &TSTEMInputDialog::createPrismaticInputFile);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSTEMInputDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // On a screen smaller than the form it scrolls inside the dialog, and OK
    // and Cancel stay in view.
    auto* form = new QWidget;
    auto* columns = new QHBoxLayout(form);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(probeColumn);
    columns->addLayout(scanColumn, 1);
    columns->addLayout(settingsColumn);
    auto* scroll = Named(new QScrollArea, "formScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll);
    outer->addWidget(buttons);
    const QMargins margins = outer->contentsMargins();
    // Asks for the form's full size, then adds the button row and the width of a scroll bar.
    // Without that width, a vertical bar would cover part of the form and bring up a horizontal
    // one as well. The result is limited to the screen, less 40 pixels.
    QSize want = form->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    want += QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), outer->spacing() + buttons->sizeHint().height());
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        want = want.boundedTo(screen->availableGeometry().size() - QSize(0, 40)); // the title bar
    resize(want);

    // The probe fields write the record as they change; the preview follows.
    auto probeChanged = [this] {
        // Whichever box changed, the whole probe part of the record is written again, so one
        // handler serves both kinds of spin box. The record must be complete before the two calls
        // at the end, as both read it rather than the controls.
        TMicroscope& mic = fSettings.microscope;
        mic.focus = float(fFocus->value());
        fSettings.probeSampling = float(fProbeSampling->value());
        fSettings.samplingPoints = fSamplingPoints->value();
        fSettings.probeAngle = float(fProbeAngle->value());
        mic.astigmatism2FoldMagnitude = float(fTwoFold->value());
        mic.astigmatism2FoldAngle = float(fTwoFoldAngle->value());
        mic.astigmatism3FoldMagnitude = float(fThreeFold->value());
        mic.astigmatism3FoldAngle = float(fThreeFoldAngle->value());
        mic.comaMagnitude = float(fComa->value());
        mic.comaAngle = float(fComaAngle->value());
        fSettings.probeWidth = fSettings.samplingPoints * fSettings.probeSampling;
        UpdateProbePreview();
        RefreshImageSize();
    };
    for (QSpinBox* s : {fFocus, fSamplingPoints, fTwoFold, fTwoFoldAngle, fThreeFold, fThreeFoldAngle, fComa, fComaAngle})
        connect(s, &QSpinBox::valueChanged, this, probeChanged);
    for (QDoubleSpinBox* s : {fProbeSampling, fProbeAngle})
        connect(s, &QDoubleSpinBox::valueChanged, this, probeChanged);
    for (QLineEdit* e : {fScanIncrement, fExtendWide, fExtendHigh, fOversampleValue, fLeft, fTop, fRight, fBottom,
                         fStartX, fStartY, fEndX, fEndY})
        connect(e, &QLineEdit::textEdited, this, &TSTEMInputDialog::RefreshImageSize);
    // Counts typed go to the record at once (a Cancel keeps them); text that is
    // no positive whole number leaves the record as it was.
    auto keepCount = [this](QLineEdit* e, std::initializer_list<int*> fields) {
        // An initializer_list does not own its elements, and they are gone once this call returns.
        // The handler runs much later, so it needs the pointers in a vector of its own.
        std::vector<int*> to(fields);
        connect(e, &QLineEdit::textEdited, this, [e, to] {
            int v = 0;
            if (ReadInt(e, v) && v > 0)
                for (int* f : to)
                    *f = v;
        });
    };
    // Typing the increment also oversamples by it, so the image keeps the specimen's pixel.
    keepCount(fScanIncrement, {&fSettings.scanIncrement, &fSettings.oversampleValue});
    keepCount(fOversampleValue, {&fSettings.oversampleValue});
    keepCount(fExtendWide, {&fSettings.extendCellsWide});
    keepCount(fExtendHigh, {&fSettings.extendCellsHigh});
    keepCount(fNumConfigurations, {&fSettings.numConfigurations});
    // Handlers run in the order they were connected, so the earlier RefreshImageSize still saw the
    // old oversampling text. setText does not emit textEdited, hence the second refresh here; the
    // record's value was already written by keepCount.
    connect(fScanIncrement, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty())
            fOversampleValue->setText(text);
        RefreshImageSize();
    });
    connect(fOversample, &QCheckBox::clicked, this, &TSTEMInputDialog::RefreshImageSize);
    connect(fExtend, &QGroupBox::clicked, this, &TSTEMInputDialog::RefreshImageSize);
    // An angle typed that keeps the inner one below the outer one goes to the
    // record at once (a Cancel keeps it) and its spacing follows.
    connect(fInner, &QLineEdit::textEdited, this, [this] {
        // The comparison is with the outer angle in the record, not with the text beside it. Every
        // accepted keystroke counts: typing 45 stores 4 first and then 45. On OK StoreFields reads
        // the final text again.
        double inner = 0;
        if (ReadDouble(fInner, inner) && inner > 0 && inner < fSettings.outerAperture) {
            fSettings.innerAperture = float(inner);
            ShowApertureSpacing(fInnerSpacing, inner);
        }
    });
    connect(fOuter, &QLineEdit::textEdited, this, [this] {
        double outer = 0;
        if (ReadDouble(fOuter, outer) && outer > fSettings.innerAperture) {
            fSettings.outerAperture = float(outer);
            ShowApertureSpacing(fOuterSpacing, outer);
        }
    });
    connect(fDynamic, &QCheckBox::clicked, this, &TSTEMInputDialog::DetectorRule);
    connect(fFrozen, &QGroupBox::clicked, this, [this](bool on) {
        // Switching on cuts the specimen into sub-slices whatever the sub-slice box says.
        // Switching off goes back to what that box shows, so the user's own choice survives the
        // detour.
        fSettings.useFrozenPhonons = on;
        fNumConfigurations->setEnabled(on);
        ShowEachRule();
        // Configurations displace atoms in depth: they need the sub-sliced cell.
        if (on)
            SubSliceSpecimen(true);
        else
            setSubslicePotential();
    });
    connect(fSubslice, &QCheckBox::clicked, this, [this](bool on) {
        fSettings.subslicePotential = on;
        setSubslicePotential();
    });
    // Each slice's potential is worth showing only when there is more than one.
    connect(fNumSlices, &QLineEdit::textEdited, this, [this](const QString& text) {
        int v = 0;
        // The record is written before ShowEachRule runs, because the rule reads numSubslices
        // there. Text that is no positive whole number leaves the last good count in force.
        if (ReadInt(fNumSlices, v) && v > 0 && !text.isEmpty())
            fSettings.numSubslices = v;
        ShowEachRule();
    });
    connect(kinds, &QButtonGroup::idClicked, this, &TSTEMInputDialog::EnterMode);
    fNumConfigurations->setEnabled(false);
    ShowEachRule();
    // Partial occupancy is offered only when at least one atom has an occupancy other than 1.
    // Without a specimen or an atom list the box stays disabled, and its check mark is removed.
    bool partial = false;
    if (const TSpecimen* sp = fSpecimen.get())
        for (int i = 0; sp->atoms && i < sp->atomCount; ++i)
            partial = partial || sp->atoms[i].occupancy != 1.0f;
    fPartial->setEnabled(partial);
    if (!partial)
        fPartial->setChecked(false);
    // The controls in 8 points, the hint under the drawing in 10; the
    // displays and OK and Cancel keep the program's own size.
    for (QWidget* w : findChildren<QWidget*>())
        if ((qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QGroupBox*>(w)) &&
            w != buttons && !buttons->isAncestorOf(w))
            SetPointSize(w, w == hint ? 10 : 8);
    // Follows the setup of the controls and the drawing, since it marks the default region, reads
    // it back into the fields and works out the image size.
    EnterMode(kSTEMAreaScan);
    if (tiltSeries) {
        setObjectName(QStringLiteral("TSTEMTomographyInputDialog"));
        setWindowTitle(QStringLiteral("STEM Tilt Series Input Parameters"));
        // Has to come after EnterMode, which checks the box again from the record's flag.
        // setChecked does not emit clicked, so DetectorRule is called by hand to make the aperture
        // fields editable.
        fDynamic->setChecked(false);
        DetectorRule();
        for (QWidget* w : std::initializer_list<QWidget*>{fAreaScan, fLineScan, fPropagation, fLine, fExtend, fDynamic,
                                                        external, fPointerTool, fAreaTool, fLineTool, fFrozen,
                                                        fPartial, fShowEach, fSegments,
                                                        fBatchLines, fArea})
            w->hide();
        // Hidden boxes are still read by StoreFields, so they are cleared as well as hidden.
        fExtend->setChecked(false);
        fFrozen->setChecked(false);
    }
    // Draws the first probe and brings the record into line with the rounded values in the boxes.
    probeChanged();
}

TSTEMInputDialog::~TSTEMInputDialog()
{
    // The display outlives this body (it is a child): unlink it from the model first.
    if (fCrystalDisplay)
        fCrystalDisplay->SetCrystal(nullptr);
    // The marking tools were the dialog's; the palette gets back what the user had.
    SetDrawingAreaTool(fToolAtOpening);
}

// Receives the drawing's messages when the user has made a mark; false leaves other messages
// unhandled. The mark is read back without SetMode, which would replace it with the default one. A
// point needs no new image size, because the size for probe propagation depends on the sampling
// points alone.
bool TSTEMInputDialog::HandleMessage(TMessage* message)
{
    const TCommandCode code = message->code;
    if (code != CCrystalWidget::kAreaMessage && code != CCrystalWidget::kLineMessage &&
        code != CCrystalWidget::kPointMessage)
        return false;
    if (code == CCrystalWidget::kPointMessage) {
        TakeRegionFromDisplay(kSTEMProbePropagation);
        return true;
    }
    // A finished area or line hands the mouse back to the pointer.
    fPointerTool->setChecked(true);
    SetDrawingAreaTool(0);
    const int mode = code == CCrystalWidget::kAreaMessage ? kSTEMAreaScan : kSTEMLineScan;
    TakeRegionFromDisplay(mode);
    RefreshImageSize();
    DetectorForMode(mode);
    return true;
}

// Turns the mark on the drawing into fractions in the text fields. Null is passed on when there is
// no mark, and the called functions supply the region for that case.
void TSTEMInputDialog::TakeRegionFromDisplay(int mode)
{
    TSTEMCellShape cell;
    if (fCrystalModel) {
        cell.a = fCrystalModel->mCell[0];
        cell.b = fCrystalModel->mCell[1];
        // The model keeps this angle in radians while the cell shape takes degrees: 1.5708 becomes
        // 90.
        cell.gamma = fCrystalModel->mCell[5] * 180.0 / M_PI;
    }
    // setText does not emit textEdited, so filling the fields does not update the image size.
    // Callers that change an area or a line have to call RefreshImageSize afterwards.
    auto put = [](QLineEdit* e, double v) { e->setText(QString::number(v, 'g', 6)); };
    if (mode == kSTEMAreaScan) {
        TDoubleRect area;
        const TDoubleRect r = STEMScanAreaFromSelection(cell, fCrystalDisplay->AreaInModel(area) ? &area : nullptr);
        put(fLeft, r.left);
        put(fTop, r.top);
        put(fRight, r.right);
        put(fBottom, r.bottom);
        return;
    }
    FPoint s, e, fs, fe;
    if (mode == kSTEMLineScan) {
        const bool has = fCrystalDisplay->LineInModel(s, e);
        STEMLineFromSelection(cell, has ? &s : nullptr, has ? &e : nullptr, fs, fe);
        put(fEndX, fe.x);
        put(fEndY, fe.y);
    } else {
        // A probe position uses the start fields only. The end fields keep their text, and
        // StoreFields sets the end equal to the start.
        fs = STEMProbePositionFromSelection(cell, fCrystalDisplay->PointInModel(s) ? &s : nullptr);
    }
    put(fStartX, fs.x);
    put(fStartY, fs.y);
}

// The aperture angles can be edited only while the dynamic box is unchecked. The box is connected
// through clicked, which setChecked does not emit, so code that changes it has to call this too.
void TSTEMInputDialog::DetectorRule()
{
    const bool fixed = !fDynamic->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(fInner), static_cast<QWidget*>(fOuter),
                       static_cast<QWidget*>(fInnerSpacing), static_cast<QWidget*>(fOuterSpacing)})
        w->setEnabled(fixed);
}

void TSTEMInputDialog::DetectorForMode(int mode)
{
    // The record's flag stays as the dialog opened it until OK: an area scan
    // starts dynamic again after a line scan cleared the box.
    if (mode == kSTEMAreaScan)
        fDynamic->setChecked(fSettings.dynamicCalculation);
    else if (mode == kSTEMLineScan)  // a line scan is never dynamic
        fDynamic->setChecked(false);
    // Probe propagation leaves the box as it was; the rule is applied again in that case too.
    DetectorRule();
}

// The full change of mode: radio button, detector and region. RebuildCrystalModel calls SetMode
// instead, so that recutting the specimen does not undo the user's choice in the dynamic box.
void TSTEMInputDialog::EnterMode(int mode)
{
    // Indexed by the mode value, so the order here has to match the values of the scan mode
    // constants.
    QRadioButton* kind[] = {fAreaScan, fLineScan, fPropagation};
    kind[std::clamp(mode, 0, 2)]->setChecked(true);
    DetectorForMode(mode);
    SetMode(mode);
}

void TSTEMInputDialog::SetMode(int mode)
{
    // Written first, because RefreshImageSize at the end takes the mode from the record.
    fSettings.scanMode = mode;
    fArea->setEnabled(mode == kSTEMAreaScan);
    fLine->setEnabled(mode != kSTEMAreaScan);
    // A probe position has no end point, so it shares the line group with only the start fields
    // enabled.
    fEndX->setEnabled(mode == kSTEMLineScan);
    fEndY->setEnabled(mode == kSTEMLineScan);
    fExtend->setEnabled(mode == kSTEMAreaScan);
    // Probe propagation uses none of these groups. Disabling a group disables everything in it,
    // which StoreFields notices when it tests isEnabled on the boxes for partial occupancy and
    // slice potentials.
    for (const char* name : {"stemImage", "detectorAperture", "specimen"})
        if (QWidget* w = findChild<QWidget*>(QLatin1String(name)))
            w->setEnabled(mode != kSTEMProbePropagation);
    // Each mode starts from its default mark: the whole cell, the line across
    // its middle, the point at its centre; its tool is the current one.
    fAreaTool->setEnabled(mode != kSTEMProbePropagation);
    fLineTool->setEnabled(mode != kSTEMProbePropagation);
    if (fTiltSeries) {
        // No region tools: the record's scan area stays as it is.
        RefreshImageSize();
        return;
    }
    // Each branch sets the button, the mark and the drawing tool together. Codes 2 and 25 are
    // those of the area and line buttons. Tool 3 has no button of its own here, so the pointer
    // button is shown as pressed for it.
    if (mode == kSTEMAreaScan) {
        fAreaTool->setChecked(true);
        fCrystalDisplay->SelectWholeCell();
        SetDrawingAreaTool(2);
    } else if (mode == kSTEMLineScan) {
        fLineTool->setChecked(true);
        fCrystalDisplay->SetLineAcrossCell();
        SetDrawingAreaTool(25);
    } else {
        fPointerTool->setChecked(true);
        fCrystalDisplay->SetPointAtCellCentre();
        SetDrawingAreaTool(3);
    }
    // Comes after the default mark is set, since it reads the mark back from the drawing. A region
    // typed earlier is overwritten.
    TakeRegionFromDisplay(mode);
    RefreshImageSize();
}

void TSTEMInputDialog::ShowEachRule()
{
    // With neither frozen phonons nor at least two slices the box is disabled but keeps its check
    // mark. StoreFields therefore tests both states.
    fShowEach->setEnabled(fFrozen->isChecked() || fSettings.numSubslices >= 2);
}

void TSTEMInputDialog::setSubslicePotential()
{
    SubSliceSpecimen(fSubslice->isChecked());
}

// Recuts the dialog's copy of the specimen. Nothing happens when it is already cut as asked, which
// also spares the user's region, since a rebuild sets the default mark again. A tilt series leaves
// the specimen alone.
void TSTEMInputDialog::SubSliceSpecimen(bool on)
{
    if (fTiltSeries || !fSpecimen || (fSpecimen->subSlicing != 0) == on)
        return;
    SetSubSlicingOptions(*fSpecimen, on ? 1 : 0);
    RebuildCrystalModel();
}

void TSTEMInputDialog::RebuildCrystalModel()
{
    // The display holds a plain pointer to the model. It is detached first, because the assignment
    // below destroys the old model while the display could still draw from it.
    fCrystalDisplay->SetCrystal(nullptr);
    fCrystalModel = std::make_unique<CCrystal>(fSpecimen.get(), nullptr);
    fCrystalModel->mDrawAxes = 0;
    fCrystalDisplay->SetCrystal(fCrystalModel.get());
    // Fractions of the old cell mean nothing on the new one.
    SetMode(fSettings.scanMode);
}

// Computes the probe from the record and shows it. It starts from a copy of the record, so nothing
// the calculation does to its parameters gets back to the form.
void TSTEMInputDialog::UpdateProbePreview()
{
    TSTEMParameters p = fSettings;
    const int N = p.samplingPoints;
    // The full width of the probe window: 512 points at 0.0625 Angstrom give 32, and the three
    // labels show half of it, 16.0.
    const double window = N * double(p.probeSampling);
    for (QLabel* half : {fProbeRadius, fProfileWidth1, fProfileWidth2})
        half->setText(QString::asprintf("%.1f", 0.5 * window));
    // One over three times the sampling is two thirds of the grid's Nyquist limit of 1 / (2 *
    // sampling). With a wavelength of 0.0197 and a sampling of 0.0625 the label shows 105 mrad.
    fMaxAngle->setText(QString::asprintf("%d", RoundToInt(fWavelength * 1000.0 / (3.0 * p.probeSampling))));
    // On a square grid whatever the specimen's cell: on the oblique grid of a
    // hexagonal cell a round probe would be drawn as an ellipse.
    auto probe = std::make_unique<TArray>(1, 1, TArray::kComplex);
    QString error;
    const bool radial = fRadial->isChecked() || IsAltKeyDown();
    if (!TSTEMSimulation::CalculateSTEMProbe(p, 90.0, radial, *probe, error)) {
        // The old probe is dropped on failure. Otherwise a click on another kind, or on the button
        // that makes an image, would still use a probe that no longer fits the fields.
        fProbe.reset();
        fProbeDisplay->setText(error);
        return;
    }
    fProbe = std::move(probe);
    ShowProbe();
}

// Draws the stored probe in the chosen kind and then its profile. A click on another kind comes
// straight here, so the probe is not computed again. Without a probe, or with a grid that is not
// square, the display is left as it is.
void TSTEMInputDialog::ShowProbe()
{
    if (!fProbe)
        return;
    const TArray& probe = *fProbe;
    const int N = probe.Width();
    if (N <= 0 || probe.Height() != N)
        return;
    // Row y of the picture is row N - 1 - y of the probe: the probe is shown flipped top to bottom.
    std::vector<double> shown(size_t(N) * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double re = probe.At(x, N - 1 - y)[0], im = probe.At(x, N - 1 - y)[1];
            // Same order as the radio buttons, whose ids 0 to 4 become fProbeKind: intensity,
            // real, imaginary, amplitude, phase.
            const double values[] = {re * re + im * im, re, im, std::hypot(re, im), std::atan2(im, re)};
            shown[size_t(y) * N + x] = values[std::clamp(fProbeKind, 0, 4)];
        }
    const auto [lo, hi] = std::minmax_element(shown.begin(), shown.end());
    // The grey scale is stretched from the lowest to the highest value shown. With values from
    // -0.2 to 0.6 a zero becomes 255 * 0.2 / 0.8 = 63.75, stored as 63. A flat picture has range 0
    // and is drawn black rather than divided by zero.
    const double low = *lo, range = *hi - *lo;
    QImage picture(N, N, QImage::Format_Grayscale8);
    for (int y = 0; y < N; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < N; ++x)
            line[x] = uchar(range > 0 ? std::clamp(255.0 * (shown[size_t(y) * N + x] - low) / range, 0.0, 255.0) : 0);
    }
    fProbeDisplay->setPixmap(QPixmap::fromImage(picture.scaled(256, 256)));
    // The profile gets the values themselves, not the grey levels or the scaled picture.
    UpdateProbeProfile(shown, N);
}

void TSTEMInputDialog::ShowApertureSpacing(QLabel* label, double milliradians) const
{
    // The spacing is the wavelength over the tangent of the angle: 20 mrad at 0.0197 Angstrom
    // gives 0.98. An angle of zero has no spacing, and the label is left empty.
    const double angle = std::tan(milliradians * 0.001);
    label->setText(angle > 0 ? QString::asprintf("%.2f", fWavelength / angle) : QString());
}

void TSTEMInputDialog::CreateProbeImage()
{
    // After a failed preview there is nothing to show. The image is made from the complex probe
    // itself, not from the kind chosen for the preview.
    if (!fProbe)
        return;
    auto image = std::make_unique<TImage>(*fProbe, 90.0f);
    image->SetName(QStringLiteral("Probe Image"));
    image.release()->Display();  // the window keeps it
}

void TSTEMInputDialog::UpdateProbeProfile(const std::vector<double>& shown, int N)
{
    // The row through the centre: row N/2 counted from the top of the picture.
    TArray row(N, 1, TArray::kReal);
    // The picture is already flipped top to bottom, so its row N / 2 is row N - 1 - N / 2 of the
    // probe: row 31 for N = 64.
    const size_t y = size_t(N / 2);
    for (int x = 0; x < N; ++x)
        row.Data()[x] = float(shown[y * N + x]);
    fProfile->SetImage(new TImage(row, 90.0f));
    fProfile->update();
}

// Works out the size of the image a run would give, from the text as it stands, and stores
// nothing. It has to cope with half-typed fields, so unreadable text ends in a size of 0 or, for
// the oversampling, in a factor of 1, and no alert is shown.
void TSTEMInputDialog::RefreshImageSize()
{
    const TSTEMParameters& p = fSettings;
    double a = 0, b = 0;
    if (fSpecimen) {
        a = fSpecimen->a;
        b = fSpecimen->b;
    }
    int wide = 1, high = 1, increment = 0, over = 1;
    // Only an area scan extends the specimen; in the other modes the typed cell counts are
    // ignored, as they are in StoreFields.
    if (fExtend->isChecked() && fSettings.scanMode == kSTEMAreaScan) {
        ReadInt(fExtendWide, wide);
        ReadInt(fExtendHigh, high);
    }
    ReadInt(fScanIncrement, increment);
    fImageSampling->setText(QString::asprintf("%.3f", increment * double(p.probeSampling)));
    if (fOversample->isChecked())
        ReadInt(fOversampleValue, over);
    double left = 0, top = 0, right = 1, bottom = 1;
    ReadDouble(fLeft, left);
    ReadDouble(fTop, top);
    ReadDouble(fRight, right);
    ReadDouble(fBottom, bottom);
    int nX = 0, nY = 0, c0 = 0, r0 = 0;
    QString note;
    // ReadInt leaves 0 in a count it cannot read, so this test also stops half-typed cell counts.
    // The size then stays at 0.
    if (a > 0 && b > 0 && p.probeSampling > 0 && wide > 0 && high > 0) {
        // A cell smaller than the probe window is scanned inside a supercell that holds it.
        const TSTEMCellRepeats r = STEMRepeatsForProbeWindow(p, a * wide, b * high);
        if (r.Any())
            note = STEMRepeatsNote(r, p, a * wide, b * high);
        // The grid covers the enlarged cell, while the fields hold fractions of the marked one.
        // They are divided by the repeats to mark the same region: with three repeats across, 0 to
        // 1 becomes 0 to 0.333 of the supercell.
        const int Nx = STEMGridPixels(a * wide * r.wide, p.probeSampling);
        const int Ny = STEMGridPixels(b * high * r.high, p.probeSampling);
        STEMAreaScanSize(Nx, Ny, left / r.wide, top / r.high, right / r.wide, bottom / r.high, increment, c0, r0, nX,
                         nY);
    }
    fExtensionNote->setText(note);
    fExtensionNote->setVisible(!note.isEmpty());
    // Unreadable oversampling text has left 0 here, which would show an image of no size.
    over = std::max(1, over);
    if (p.scanMode == kSTEMProbePropagation) {
        // The probe's own grid at every depth.
        nX = nY = p.samplingPoints;
        over = 1;
    } else if (p.scanMode == kSTEMLineScan) {
        // One row of positions along the line, a scan step apart.
        double x0 = 0, y0 = 0.5, x1 = 1, y1 = 0.5;
        ReadDouble(fStartX, x0);
        ReadDouble(fStartY, y0);
        ReadDouble(fEndX, x1);
        ReadDouble(fEndY, y1);
        const double length = std::hypot((x1 - x0) * a, (y1 - y0) * b);
        // For a line of 40 Angstrom, a sampling of 0.0625 and an increment of 8 this is 640 / 8 =
        // 80 positions. The test keeps an increment that is empty or zero out of the division.
        nX = increment > 0 && p.probeSampling > 0 ? RoundToInt(length / p.probeSampling / increment) : 0;
        nY = 1;
    }
    fImageWidth->setText(QString::number(nX * over));
    // Oversampling widens a line scan but leaves its height at one row.
    fImageHeight->setText(QString::number(p.scanMode == kSTEMLineScan ? nY : nY * over));
}

// Text that is not a number is refused, not stored as 0: a zero increment or
// slice count would divide by zero in the scan.
bool TSTEMInputDialog::StoreFields(QString& error)
{
    // The fields are read into a copy. A refusal at any point leaves the record as it was, apart
    // from what the controls wrote while the user was typing.
    TSTEMParameters p = fSettings;
    auto refuse = [&error](const char* field) {
        error = QStringLiteral("Improper Value for %1").arg(QLatin1String(field));
        return false;
    };
    double psf = 0, inner = 0, outer = 0;
    if (!ReadInt(fScanIncrement, p.scanIncrement))
        return refuse("Scan Increment");
    if (!ReadInt(fNumSlices, p.numSlices))
        return refuse("Number of Slices");
    p.useFrozenPhonons = fFrozen->isChecked();
    // Read only when the frozen phonon model is on, so leftover text in a disabled field cannot
    // stop the run. The cell counts and the oversampling are treated the same way.
    if (p.useFrozenPhonons && !ReadInt(fNumConfigurations, p.numConfigurations))
        return refuse("Number of Configurations");
    p.subslicePotential = fSubslice->isChecked();
    // While the form is open numSubslices follows the typed slice count; the final value depends
    // on the box. Four slices give 4 with sub-slicing and 1 without.
    p.numSubslices = p.subslicePotential ? p.numSlices : 1;
    p.dynamicCalculation = fDynamic->isChecked();
    p.numCellsWide = p.numCellsHigh = 1;
    // Only the area scan extends: a line or probe point marked on the cell would land elsewhere on the supercell.
    p.extendSpecimen = fExtend->isChecked() && p.scanMode == kSTEMAreaScan;
    if (p.extendSpecimen && (!ReadInt(fExtendWide, p.extendCellsWide) || !ReadInt(fExtendHigh, p.extendCellsHigh)))
        return refuse("Extend Cells");
    if (!ReadDouble(fPointSpread, psf))
        return refuse("Point Spread Function");
    p.pointSpreadFunction = float(psf);
    p.oversampleImage = fOversample->isChecked();
    if (p.oversampleImage && !ReadInt(fOversampleValue, p.oversampleValue))
        return refuse("Oversampling");
    // A disabled box can still be checked, so both states count. isEnabled is also false when the
    // surrounding group is disabled, as in probe propagation.
    p.showEachPotential = fShowEach->isEnabled() && fShowEach->isChecked();
    p.showAveragePotential = false;
    p.usePartialOccupancy = fPartial->isEnabled() && fPartial->isChecked();
    p.adjustAngle = false;
    if (!ReadDouble(fInner, inner) || !ReadDouble(fOuter, outer))
        return refuse("Inner Detector Angle");
    p.innerAperture = float(inner);
    p.outerAperture = float(outer);
    // Only the fields of the current mode are read. The other region keeps its stored value, and
    // poor text in its disabled fields does not matter.
    if (p.scanMode == kSTEMAreaScan) {
        if (!ReadDouble(fLeft, p.scanArea.left) || !ReadDouble(fTop, p.scanArea.top) ||
            !ReadDouble(fRight, p.scanArea.right) || !ReadDouble(fBottom, p.scanArea.bottom))
            return refuse("Scan Area");
    } else {
        if (!ReadDouble(fStartX, p.lineStart.x) || !ReadDouble(fStartY, p.lineStart.y))
            return refuse(p.scanMode == kSTEMLineScan ? "Line Scan" : "Probe Position");
        if (p.scanMode == kSTEMLineScan) {
            if (!ReadDouble(fEndX, p.lineEnd.x) || !ReadDouble(fEndY, p.lineEnd.y))
                return refuse("Line Scan");
        } else {
            // A single position is stored as a line of no length, so no end from an earlier line
            // scan is left over.
            p.lineEnd = p.lineStart;
        }
    }
    double a = 0, b = 0;
    if (fSpecimen) {
        // The checks have to see the cell as it will be scanned, with the requested repeats
        // included. Without a specimen both lengths stay 0 and go to CheckSTEMParameters like
        // that.
        a = fSpecimen->a * (p.extendSpecimen ? p.extendCellsWide : 1);
        b = fSpecimen->b * (p.extendSpecimen ? p.extendCellsHigh : 1);
    }
    if (!CheckSTEMParameters(p, a, b, error))
        return false;
    // The same enlargement that RefreshImageSize uses. The grid is set up here only as a trial and
    // then discarded, so that an impossible one is reported while the form is still open.
    const TSTEMCellRepeats repeats = STEMRepeatsForProbeWindow(p, a, b);
    TSTEMGrid grid;
    if (!SetUpSTEMGrid(p, a * repeats.wide, b * repeats.high, 90.0, grid, error))
        return false;
    // The one place where the copy reaches the caller's record, after the last test that can fail.
    fSettings = p;
    return true;
}

// Stores the fields and passes the run's options to the simulation. After a refusal it returns
// without calling the base class, so the dialog stays open for a correction. A record without a
// simulation still closes with OK.
void TSTEMInputDialog::accept()
{
    QString error;
    if (!StoreFields(error)) {
        ShowAlert(error);
        return;
    }
    if (fSettings.simulation) {
        // isHidden is true only for a box that was hidden on purpose, as in the tilt series. There
        // the modifier keys have no effect either, since the user cannot see the option they stand
        // for.
        fSettings.simulation->mSTEMDetectorSegments = !fSegments->isHidden() && (fSegments->isChecked() || IsAltKeyDown());
        fSettings.simulation->mSTEMBatchLines =
            !fBatchLines->isHidden() && (fBatchLines->isChecked() || IsShiftKeyDown());
        // The scan runs on the specimen shown (the tilt series cuts its own).
        fSettings.simulation->mSTEMSpecimen = fTiltSeries ? nullptr : fSpecimen;
    }
    QDialog::accept();
}

void TSTEMInputDialog::createPrismaticInputFile()
{
    TSimulation* sim = fSettings.simulation;
    if (!sim || !sim->mSpecimen || sim->mDocumentPath.isEmpty()) {
        ShowAlert(QStringLiteral("The simulation has no file to write beside"));
        return;
    }
    int na = 1, nb = 1;
    // The counts stay 1 by 1 unless the extension is checked. ReadInt accepts 0 and negative
    // numbers, hence the separate test for less than 1.
    if (fExtend->isChecked() && (!ReadInt(fExtendWide, na) || !ReadInt(fExtendHigh, nb) || na < 1 || nb < 1)) {
        ShowAlert(QStringLiteral("Improper Value for Extend Cells"));
        return;
    }
    // Prefers the dialog's copy, so that the file follows the slicing chosen in this form, and
    // falls back on the simulation's specimen.
    const TPotentialModel cell = MakePotentialModel(fSpecimen ? *fSpecimen : *sim->mSpecimen, &fSettings.microscope);
    // The thicknesses are fitted to the cell's depth first; the end thickness then decides how
    // many cells are stacked along the beam in the file.
    const TSTEMThicknesses t = SnapSTEMThicknesses(cell.c, sim->mThicknessStart, sim->mThicknessEnd,
                                                   sim->mThicknessIncrement);
    const QFileInfo doc(sim->mDocumentPath);
    // completeBaseName removes only the last suffix: a document named "run.v2.sim" gives
    // "run.v2.xyz" in the same folder.
    const QString path = doc.absolutePath() + QLatin1Char('/') + doc.completeBaseName() + QStringLiteral(".xyz");
    QString error;
    if (!WriteExternalSTEMFile(cell, na, nb, ExternalFileCellRepeats(t.end, cell.c), path, error))
        ShowAlert(error);
}

bool RunSTEMInputDialog(TSTEMParameters& settings, const QString& title, QWidget* parent)
{
    TSTEMInputDialog dialog(settings, parent);
    // Set after construction, because the constructor writes its own title.
    dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
