/*
 * Shows a pattern's settings in a form and writes them back to the same pattern object. The
 * constructor builds the widgets and then loads them from the pattern; a few slots write to the
 * pattern while the dialog is still open, and accept stores the rest. accept first asks
 * CheckValues, then copies the controls, recomputes the values derived from them, and rebuilds the
 * reflection table or re-orients the pattern where the new values call for it. The edited colours
 * are held in members of the dialog until accept, and fZoneReset tells accept that the orientation
 * was reset in the meantime.
 */
#include "diffraction/ui/TSADPatternOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "core/DrawingHelpers.h"
#include "core/ElectronWavelength.h"
#include "core/Rounding.h"
#include "core/VectorMath.h"
#include "core/ui/SmallWidgets.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternDialogParts.h"

using namespace patterndialog;

// The pattern is dereferenced during construction and by most slots, so it must not be null and
// must outlive the dialog. BuildForm has to come first because FillFromPattern writes into the
// widgets it creates.
TSADPatternOptionsDialog::TSADPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent)
    : QDialog(parent), fPattern(pattern)
{
    BuildForm();
    FillFromPattern();
}

// Creates the widgets, lays them out in two columns and connects all signals except those of the
// colour buttons, which FillFromPattern connects. The texts given to the edit fields here are
// placeholders that FillFromPattern replaces at once.
void TSADPatternOptionsDialog::BuildForm()
{
    setObjectName(QStringLiteral("TSADPatternOptionsDialog"));
    setWindowTitle(tr("SAD Pattern Options"));
    setFixedSize(618, 452);
    QFont font = this->font();
    font.setPointSize(11);
    setFont(font);

    auto* groupBox = Group(this, "groupBox", tr("Initial Settings"));
    auto* initial = new QGridLayout(groupBox);
    initial->addWidget(Label(groupBox, "label_3", tr("Zone Axis [uvw] ")), 0, 0);
    zoneU = Edit(groupBox, "zoneU", "0");
    zoneV = Edit(groupBox, "zoneV", "0");
    zoneW = Edit(groupBox, "zoneW", "1");
    initial->addWidget(zoneU, 0, 1);
    initial->addWidget(zoneV, 0, 2);
    initial->addWidget(zoneW, 0, 3);
    initial->addWidget(Label(groupBox, "label_4", tr("x-axis [hkl]")), 1, 0);
    xaxisH = Edit(groupBox, "xaxisH", "0");
    xaxisK = Edit(groupBox, "xaxisK", "0");
    xaxisL = Edit(groupBox, "xaxisL", "-1");
    initial->addWidget(xaxisH, 1, 1);
    initial->addWidget(xaxisK, 1, 2);
    initial->addWidget(xaxisL, 1, 3);
    auto* groupBox_2 = Group(groupBox, "groupBox_2", tr("Initial Rotation [Degrees]"));
    auto* rotation = new QGridLayout(groupBox_2);
    rotation->addWidget(Label(groupBox_2, "label", tr("about x")), 0, 0);
    rotationX = Edit(groupBox_2, "rotationX", "0.000");
    rotation->addWidget(rotationX, 0, 1);
    rotation->addWidget(Label(groupBox_2, "label_2", tr("about y")), 0, 2);
    rotationY = Edit(groupBox_2, "rotationY", "0.000");
    rotation->addWidget(rotationY, 0, 3);
    initial->addWidget(groupBox_2, 2, 0, 1, 4);

    auto* groupBox_3 = Group(this, "groupBox_3", tr("Options"));
    auto* options = new QVBoxLayout(groupBox_3);
    indexDiffractionSpots = Check(groupBox_3, "indexDiffractionSpots", tr("Index Diffraction Spots"));
    includeStructureFactors = Check(groupBox_3, "includeStructureFactors", tr("Include Structure Factors"));
    showDSpacings = Check(groupBox_3, "showDSpacings", tr("Show d-spacings"));
    options->addWidget(indexDiffractionSpots);
    options->addWidget(includeStructureFactors);
    options->addWidget(showDSpacings);
    // The two unit buttons get a parent of their own, which makes them one exclusive pair and lets
    // the left margin of 20 indent them under their check box.
    auto* units = new QWidget(groupBox_3);
    auto* unitsRow = new QVBoxLayout(units);
    unitsRow->setContentsMargins(20, 0, 0, 0);
    dspacingRealUnits = Radio(units, "dspacingRealUnits", tr("In real units [A]"));
    dspacingReciprocaUnits = Radio(units, "dspacingReciprocaUnits", tr("In reciprocal units [A-1]"));
    dspacingRealUnits->setChecked(true);
    unitsRow->addWidget(dspacingRealUnits);
    unitsRow->addWidget(dspacingReciprocaUnits);
    options->addWidget(units);
    drawKikuchiLines = Check(groupBox_3, "drawKikuchiLines", tr("Draw Kikuchi Lines"));
    options->addWidget(drawKikuchiLines);
    auto* kikuchi = new QWidget(groupBox_3);
    auto* kikuchiRow = new QVBoxLayout(kikuchi);
    kikuchiRow->setContentsMargins(20, 0, 0, 0);
    includeHOLZLines = Check(kikuchi, "includeHOLZLines", tr("Include Higher Order Zones"));
    indexKikuchiLines = Check(kikuchi, "indexKikuchiLines", tr("Index Kikuchi Lines"));
    kikuchiRow->addWidget(includeHOLZLines);
    kikuchiRow->addWidget(indexKikuchiLines);
    options->addWidget(kikuchi);

    auto* groupBoxCurrentSettings = Group(this, "groupBoxCurrentSettings", tr("Current Settings"));
    auto* current = new QGridLayout(groupBoxCurrentSettings);
    current->addWidget(Label(groupBoxCurrentSettings, "label_5", tr("Zone Axis [uvw]")), 0, 0);
    currentZone = Label(groupBoxCurrentSettings, "currentZone", QStringLiteral("[ 0, 0, 1 ]"));
    current->addWidget(currentZone, 0, 1);
    resetZonw = new QPushButton(tr("Reset to Initial Zone"), groupBoxCurrentSettings);
    resetZonw->setObjectName(QStringLiteral("resetZonw"));
    current->addWidget(resetZonw, 0, 2);
    grayScale = Check(groupBoxCurrentSettings, "grayScale", tr("Gray Scale"));
    current->addWidget(grayScale, 1, 0);
    spotColor = ColorButton(groupBoxCurrentSettings, "spotColor");
    lineColor = ColorButton(groupBoxCurrentSettings, "lineColor");
    textColor = ColorButton(groupBoxCurrentSettings, "textColor");
    windowColor = ColorButton(groupBoxCurrentSettings, "windowColor");
    current->addWidget(spotColor, 2, 0);
    current->addWidget(Label(groupBoxCurrentSettings, "label_7", tr("Spot Color")), 2, 1);
    current->addWidget(lineColor, 3, 0);
    current->addWidget(Label(groupBoxCurrentSettings, "KikuchiLineColor", tr("Kikuchi Line Color")), 3, 1);
    current->addWidget(textColor, 4, 0);
    current->addWidget(Label(groupBoxCurrentSettings, "textColor_label", tr("Text Color")), 4, 1);
    current->addWidget(windowColor, 5, 0);
    current->addWidget(Label(groupBoxCurrentSettings, "windowColor_label", tr("Window Color")), 5, 1);
    drawWhiteOnBlack = Check(groupBoxCurrentSettings, "drawWhiteOnBlack", tr("Draw White Spots / Black Background"));
    current->addWidget(drawWhiteOnBlack, 6, 0, 1, 3);

    auto* groupBox_5 = Group(this, "groupBox_5", tr("Settings"));
    auto* settings = new QVBoxLayout(groupBox_5);
    settings->setSpacing(2);
    // The lock boxes are made before the rows because SettingsRow takes them as an argument; rows
    // without a lock pass nullptr.
    lockCameraLength = Check(groupBox_5, "lockCameraLength", tr("Lock"));
    lockDiskRadius = Check(groupBox_5, "lockDiskRadius", tr("Lock"));
    cameraLength = Edit(groupBox_5, "cameraLength", "150");
    voltage = Edit(groupBox_5, "voltage", "300");
    diskRadius = Edit(groupBox_5, "diskRadius", "0.100");
    maxExcitationError = Edit(groupBox_5, "maxExcitationError", "0.025");
    maxGVector = Edit(groupBox_5, "maxGVector", "150");
    minStructureFactor = Edit(groupBox_5, "minStructureFactor", "150");
    settings->addLayout(SettingsRow(groupBox_5, lockCameraLength, "label_11", tr("Camera Length [mm]"), cameraLength));
    settings->addLayout(SettingsRow(groupBox_5, nullptr, "label_12", tr("Microscope Voltage [kV]"), voltage));
    settings->addLayout(SettingsRow(groupBox_5, lockDiskRadius, "label_13", tr("Divergence Angle [mrad]"), diskRadius));
    settings->addLayout(
        SettingsRow(groupBox_5, nullptr, "label_14", tr("Max. Excitation Error  [1/A]"), maxExcitationError));
    settings->addLayout(SettingsRow(groupBox_5, nullptr, "label_15", tr("Maximum G-Vector [1/A]"), maxGVector));
    settings->addLayout(
        SettingsRow(groupBox_5, nullptr, "label_16", tr("Minimum Structure Factor"), minStructureFactor));

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));

    auto* columns = new QGridLayout(this);
    columns->addWidget(groupBox, 0, 0);
    columns->addWidget(groupBox_3, 1, 0);
    columns->addWidget(groupBoxCurrentSettings, 0, 1);
    columns->addWidget(groupBox_5, 1, 1);
    columns->addWidget(buttonBox, 2, 1, Qt::AlignRight);
    // Runs after all groups and the button box exist, so that the whole form is there to be given
    // its fonts and measured against the layout.
    SetControlFonts(this);
    GrowToLayout(this, columns);

    // Tab order follows this list and not the order of creation. The 21 entries are linked
    // pairwise, giving 20 calls: zoneU to zoneV, zoneV to zoneW, and so on to buttonBox. Fields
    // missing here, such as cameraLength, are not placed by the loop. The casts are needed because
    // the array holds const pointers and setTabOrder takes plain ones.
    const QWidget* order[] = {zoneU, zoneV, zoneW, xaxisH, xaxisK, xaxisL, rotationX, rotationY,
                              indexDiffractionSpots, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits,
                              drawKikuchiLines, includeHOLZLines, indexKikuchiLines, grayScale, spotColor,
                              textColor, lineColor, resetZonw, buttonBox};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

    connect(buttonBox, &QDialogButtonBox::accepted, this, &TSADPatternOptionsDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &TSADPatternOptionsDialog::reject);
    // textChanged also fires for setText from code, not just for typing, so loading the zone
    // fields in FillFromPattern runs zoneAxisChanged too.
    for (QLineEdit* zone : {zoneU, zoneV, zoneW})
        connect(zone, &QLineEdit::textChanged, this, &TSADPatternOptionsDialog::zoneAxisChanged);
    connect(showDSpacings, &QCheckBox::toggled, this, &TSADPatternOptionsDialog::showDSpacingsToggled);
    connect(drawKikuchiLines, &QCheckBox::toggled, this, &TSADPatternOptionsDialog::drawKikuchiLinesToggled);
    connect(resetZonw, &QPushButton::released, this, &TSADPatternOptionsDialog::resetZoneAxis);
}

// Copies the pattern into the controls. The order matters, because the slots connected in
// BuildForm are already live and react to the values set here.
void TSADPatternOptionsDialog::FillFromPattern()
{
    TRecipLattice& p = *fPattern;
    fSpotColor = p.spotColor;
    fLineColor = p.lineColor;
    fTextColor = p.textColor;
    fWindowColor = p.windowColor;
    // Kept for the label that resetZoneAxis shows; the fourth component is carried along but not
    // displayed.
    fZoneAtOpening = TVector{p.zoneU, p.zoneV, p.zoneW, p.zoneSpare};

    // Indices are shown as whole numbers, and accept reads the fields back, so a fractional index
    // in the pattern is replaced by the rounded one on OK. A field whose new text equals its
    // placeholder emits no signal: zone [0 0 1] triggers no x-axis proposal here.
    zoneU->setText(QString::number(RoundToInt(p.zoneU)));
    zoneV->setText(QString::number(RoundToInt(p.zoneV)));
    zoneW->setText(QString::number(RoundToInt(p.zoneW)));
    rotationX->setText(GeneralNumber(p.rotationX));
    rotationY->setText(GeneralNumber(p.rotationY));
    // After the zone fields, so the pattern's own x-axis shows, not the proposal.
    xaxisH->setText(QString::number(RoundToInt(p.xaxisH)));
    xaxisK->setText(QString::number(RoundToInt(p.xaxisK)));
    xaxisL->setText(QString::number(RoundToInt(p.xaxisL)));
    cameraLength->setText(GeneralNumber(p.cameraLength));
    voltage->setText(GeneralNumber(p.voltage));
    diskRadius->setText(GeneralNumber(p.diskRadius));
    maxExcitationError->setText(GeneralNumber(p.maxExcitationError));
    maxGVector->setText(GeneralNumber(p.maxGVector));
    minStructureFactor->setText(GeneralNumber(p.minStructureFactor));

    indexDiffractionSpots->setChecked(p.indexDiffractionSpots);
    // If this changes the box, showDSpacingsToggled runs and writes the same value back to the
    // pattern, so loading does not alter it.
    showDSpacings->setChecked(p.showDSpacings);
    includeStructureFactors->setChecked(p.includeStructureFactors);
    // Both buttons are set, but the one set to true decides: Qt ignores unchecking the checked
    // button of an exclusive group, and checking the other one clears it.
    dspacingRealUnits->setChecked(!p.dspacingReciprocaUnits);
    dspacingReciprocaUnits->setChecked(p.dspacingReciprocaUnits);
    // Set explicitly because toggled fires on a change of state only. With d-spacings off the box
    // may never change, and the slot that disables the unit buttons would not run.
    dspacingRealUnits->setEnabled(p.showDSpacings);
    dspacingReciprocaUnits->setEnabled(p.showDSpacings);
    drawKikuchiLines->setChecked(p.drawKikuchiLines);
    grayScale->setChecked(p.grayScale);
    drawWhiteOnBlack->setChecked(p.drawWhiteOnBlack);
    lockCameraLength->setChecked(p.lockCameraLength);
    lockDiskRadius->setChecked(p.lockDiskRadius);
    includeHOLZLines->setChecked(p.includeHOLZLines);
    indexKikuchiLines->setChecked(p.indexKikuchiLines);
    // Same reason as for the unit buttons: an unchanged Kikuchi box sends no signal that would set
    // these two.
    includeHOLZLines->setEnabled(p.drawKikuchiLines);
    indexKikuchiLines->setEnabled(p.drawKikuchiLines);

    spotColor->setColor(fSpotColor);
    lineColor->setColor(fLineColor);
    textColor->setColor(fTextColor);
    windowColor->setColor(fWindowColor);
    // Connected after the buttons have their colours, so that loading cannot run the change slots
    // and raise the pattern's colour-set flags without a choice by the user.
    connect(spotColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeSpotColor);
    connect(lineColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeLineColor);
    connect(textColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeTextColor);
    connect(windowColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeWindowColor);

    // This is the zone the pattern has now, which can differ from the initial zone in the edit
    // fields once the pattern has been turned. The array has four elements, of which the first
    // three are shown.
    double zone[4];
    p.GetZoneAxisIndices(zone);
    currentZone->setText(
        QString::asprintf("[%d,%d,%d]", RoundToInt(zone[0]), RoundToInt(zone[1]), RoundToInt(zone[2])));
    fZoneReset = false;
}

// Proposes an x-axis for the zone being typed, using the pattern's FindShortestZoneReflection. It
// runs on each change of the text, including half-typed numbers, and overwrites the x-axis fields.
// An x-axis of the user's own therefore has to be entered after the zone.
void TSADPatternOptionsDialog::zoneAxisChanged(const QString&)
{
    const double zone[3] = {ReadNumber(zoneU), ReadNumber(zoneV), ReadNumber(zoneW)};
    double hkl[3] = {0, 0, 0};
    fPattern->FindShortestZoneReflection(zone, hkl);
    xaxisH->setText(QString::number(RoundToInt(hkl[0])));
    xaxisK->setText(QString::number(RoundToInt(hkl[1])));
    xaxisL->setText(QString::number(RoundToInt(hkl[2])));
}

// The colour itself waits in fSpotColor until accept, while the flag that marks it as set goes to
// the pattern at once. The line and text colour slots work the same way.
void TSADPatternOptionsDialog::changeSpotColor(QColor color)
{
    TakeColor(color, &fSpotColor);
    fPattern->spotColorSet = true;
}

void TSADPatternOptionsDialog::changeLineColor(QColor color)
{
    TakeColor(color, &fLineColor);
    fPattern->lineColorSet = true;
}

void TSADPatternOptionsDialog::changeTextColor(QColor color)
{
    TakeColor(color, &fTextColor);
    fPattern->textColorSet = true;
}

// accept copies the window colour without passing its flag along, so within this dialog
// windowColorSet is raised here alone.
void TSADPatternOptionsDialog::changeWindowColor(QColor color)
{
    TakeColor(color, &fWindowColor);
    fPattern->windowColorSet = true;
}

// Writes the switch to the pattern immediately, ahead of accept, and enables the two dependent
// boxes to match. Their check marks are kept while disabled, and accept still stores them.
void TSADPatternOptionsDialog::drawKikuchiLinesToggled(bool on)
{
    fPattern->drawKikuchiLines = on;
    includeHOLZLines->setEnabled(on);
    indexKikuchiLines->setEnabled(on);
}

void TSADPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    fPattern->showDSpacings = on;
    dspacingRealUnits->setEnabled(on);
    dspacingReciprocaUnits->setEnabled(on);
}

// Turns the pattern back to its stored initial orientation at once, without waiting for OK. It
// uses the zone, x-axis and angles stored in the pattern, not the text in the edit fields, which
// are left as they are.
void TSADPatternOptionsDialog::resetZoneAxis()
{
    TRecipLattice& p = *fPattern;
    currentZone->setText(QString::asprintf("[ %d, %d, %d ]", RoundToInt(fZoneAtOpening.x),
                                           RoundToInt(fZoneAtOpening.y), RoundToInt(fZoneAtOpening.z)));
    // Local copies are taken before SetZoneAxis, so the test and SetXAxis below work with the
    // values from before that call.
    const double x[4] = {p.xaxisH, p.xaxisK, p.xaxisL, p.xaxisSpare};
    const double zone[4] = {p.zoneU, p.zoneV, p.zoneW, p.zoneSpare};
    p.SetZoneAxis(zone);
    // The x-axis is applied only if it is perpendicular to the zone, that is if hu + kv + lw is
    // zero. Zone [0 0 1] with x-axis [1 0 0] gives 0 and is applied; x-axis [1 0 1] gives 1 and is
    // skipped.
    if (x[0] * zone[0] + x[1] * zone[1] + x[2] * zone[2] == 0.0)
        p.SetXAxis(x);
    // The turns come after the axes are set, about x first and then about y. Rotations about
    // different axes do not commute, so accept has to use the same order to reach the same
    // orientation.
    if (p.rotationX != 0.0)
        p.RotateByAngleAboutAxis(float(p.rotationX), 0);
    if (p.rotationY != 0.0)
        p.RotateByAngleAboutAxis(float(p.rotationY), 1);
    p.Invalidate();
    // Makes accept orient the pattern again even if no orientation field was edited.
    fZoneReset = true;
}

// Gathers the problems in one list, so the user sees them together, one per line. An empty list
// joins to an empty string, which accept takes as permission to store.
QString TSADPatternOptionsDialog::CheckValues() const
{
    QStringList problems;
    RequirePositive(cameraLength, tr("The camera length"), &problems);
    RequirePositive(voltage, tr("The microscope voltage"), &problems);
    RequirePositive(maxExcitationError, tr("The maximum excitation error"), &problems);
    RequirePositive(maxGVector, tr("The maximum g-vector"), &problems);
    RequireNotNegative(diskRadius, tr("The divergence angle"), &problems);
    // SAD spot sizes are |Vg| over the minimum: 0 would make every spot endless.
    RequirePositive(minStructureFactor, tr("The minimum structure factor"), &problems);
    for (QLineEdit* e : {rotationX, rotationY, zoneU, zoneV, zoneW, xaxisH, xaxisK, xaxisL})
        if (!std::isfinite(ReadNumber(e)))
            problems << tr("'%1' is not a number.").arg(e->text());
    // A field that is not a number compares unequal to zero, so it is reported by the loop above
    // and not a second time here.
    if (ReadNumber(zoneU) == 0.0f && ReadNumber(zoneV) == 0.0f && ReadNumber(zoneW) == 0.0f)
        problems << tr("The zone axis [0 0 0] has no direction.");
    // The table size is tested last and only when the other checks passed, since it needs a usable
    // g limit. It uses the capped value, the same one accept will store.
    if (problems.isEmpty())
        CheckTableFits(*fPattern, CappedMaxG(ReadNumber(maxGVector)), &problems);
    return problems.join(QLatin1Char('\n'));
}

// Stores the form in the pattern. On a refusal it returns before QDialog::accept, which keeps the
// dialog open with the entries intact.
void TSADPatternOptionsDialog::accept()
{
    // Values no pattern can be drawn with are refused before anything is stored.
    if (const QString problem = CheckValues(); !problem.isEmpty()) {
        ShowAlert(problem);
        return;
    }
    TRecipLattice& p = *fPattern;
    // The old values must be read before the assignments below overwrite them; they decide later
    // whether the table is rebuilt and the pattern re-oriented.
    const float oldMaxG = p.maxGVector;
    const float oldRotationX = float(p.rotationX), oldRotationY = float(p.rotationY);
    const FPoint3D oldZone{p.zoneU, p.zoneV, p.zoneW};
    const FPoint3D oldX{p.xaxisH, p.xaxisK, p.xaxisL};

    p.zoneU = ReadNumber(zoneU);
    p.zoneV = ReadNumber(zoneV);
    p.zoneW = ReadNumber(zoneW);
    p.xaxisH = ReadNumber(xaxisH);
    p.xaxisK = ReadNumber(xaxisK);
    p.xaxisL = ReadNumber(xaxisL);
    p.rotationX = ReadNumber(rotationX);
    p.rotationY = ReadNumber(rotationY);
    p.cameraLength = ReadNumber(cameraLength);
    p.voltage = ReadNumber(voltage);
    p.diskRadius = ReadNumber(diskRadius);
    p.maxExcitationError = ReadNumber(maxExcitationError);
    p.maxGVector = CappedMaxG(ReadNumber(maxGVector));
    p.minStructureFactor = ReadNumber(minStructureFactor);

    p.indexDiffractionSpots = indexDiffractionSpots->isChecked();
    p.showDSpacings = showDSpacings->isChecked();
    p.includeStructureFactors = includeStructureFactors->isChecked();
    p.dspacingReciprocaUnits = dspacingReciprocaUnits->isChecked();
    p.drawKikuchiLines = drawKikuchiLines->isChecked();
    p.includeHOLZLines = includeHOLZLines->isChecked();
    p.indexKikuchiLines = indexKikuchiLines->isChecked();
    p.grayScale = grayScale->isChecked();
    p.drawWhiteOnBlack = drawWhiteOnBlack->isChecked();
    p.lockCameraLength = lockCameraLength->isChecked();
    p.lockDiskRadius = lockDiskRadius->isChecked();

    // These three pass their flag along with the colour, whereas the window colour is copied
    // plainly because changeWindowColor has already raised its flag.
    StoreChangedColor(fSpotColor, &p.spotColor, &p.spotColorSet);
    StoreChangedColor(fLineColor, &p.lineColor, &p.lineColorSet);
    StoreChangedColor(fTextColor, &p.textColor, &p.textColorSet);
    p.windowColor = fWindowColor;

    // Derived, not a control of its own: it is on when d-spacings, structure factors or both are
    // to be shown, and off when neither is.
    p.showSpotValues = p.showDSpacings || p.includeStructureFactors;
    // Must follow the assignment of p.voltage, from which the wavelength is computed.
    p.wavelength = float(ElectronWavelength(p.voltage, kAnalysisWavelengthCoefficient));
    p.needsRedraw = true;
    // The comparison uses the stored, capped limit, so the table is rebuilt only if the limit in
    // effect has changed.
    if (p.maxGVector != oldMaxG)
        p.RebuildReflectionTable();

    const FPoint3D newZone{p.zoneU, p.zoneV, p.zoneW};
    const FPoint3D newX{p.xaxisH, p.xaxisK, p.xaxisL};
    // Re-orienting replaces any turning done since the pattern was set up, so it happens only
    // after a reset or a changed zone, x-axis or angle. Otherwise the current orientation stays.
    // The angles are compared as floats on both sides, so differences below float precision do not
    // count.
    if (fZoneReset || DifferentFPoint3D(newZone, oldZone) || DifferentFPoint3D(newX, oldX) ||
        float(p.rotationX) != oldRotationX || float(p.rotationY) != oldRotationY) {
        const double x[4] = {p.xaxisH, p.xaxisK, p.xaxisL, p.xaxisSpare};
        const double zone[4] = {p.zoneU, p.zoneV, p.zoneW, p.zoneSpare};
        p.SetZoneAxis(zone);
        // Truncation lets any product between -1 and 1 pass as perpendicular: x-axis [0.5 0 0]
        // with zone [1 0 1] gives 0.5, which truncates to 0, and is applied. For whole-number
        // indices the result is the same as the exact test in resetZoneAxis. If the test fails,
        // the typed x-axis stays stored but SetXAxis is not called.
        if (std::trunc(x[0] * zone[0] + x[1] * zone[1] + x[2] * zone[2]) == 0.0)
            p.SetXAxis(x);
        if (p.rotationX != 0.0)
            p.RotateByAngleAboutAxis(float(p.rotationX), 0);
        if (p.rotationY != 0.0)
            p.RotateByAngleAboutAxis(float(p.rotationY), 1);
    }
    QDialog::accept();
}
