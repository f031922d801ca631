/*
 * Builds the form for a kinematical CBED pattern, fills it from the pattern and copies it back on
 * OK. The constructor creates and connects the widgets, then SetupDialog loads the values; the
 * other methods find the widgets again by name. The beam tilt is held in three forms (two angles,
 * a direction, rotations about x and y), and editing one form recalculates the other two from the
 * current zone and x-axis. Colours are kept in working copies until ApplyToPattern writes them.
 */
#include "diffraction/ui/KCBEDPatternOptionsDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/SmallWidgets.h"
#include "diffraction/KCBEDOrientation.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternDialogParts.h"

namespace {

QString General(double v) { return patterndialog::GeneralNumber(v); }
QString Fixed2(double v) { return QString::asprintf("%.2f", v); }
QString Fixed4(double v) { return QString::asprintf("%.4f", v); }

} // namespace

// The object names given here are the keys that SetupDialog, the slots and ApplyToPattern use for
// their lookups, so a renamed widget has to be renamed there too. The number texts are only
// starting values, which SetupDialog replaces before the constructor returns.
TKCBEDPatternOptionsDialog::TKCBEDPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent)
    : TPatternOptionsDialog(pattern, parent)
{
    setObjectName(QStringLiteral("TKCBEDPatternOptionsDialog"));
    setWindowTitle(QStringLiteral("Kinematical CBED Pattern Options"));
    resize(644, 556);
    setMinimumSize(636, 549);
    setMaximumSize(1000, 1000);
    auto* outer = new QGridLayout(this);

    auto* initial = new QGroupBox(QStringLiteral("Initial Settings"), this);
    auto* ig = new QGridLayout(initial);
    ig->addWidget(new QLabel(QStringLiteral("Zone Axis [uvw] "), this), 0, 0);
    ig->addWidget(new QLabel(QStringLiteral("x-axis [hkl]"), this), 1, 0);
    const char* zoneNames[3] = {"zoneU", "zoneV", "zoneW"};
    const char* xNames[3] = {"xaxisH", "xaxisK", "xaxisL"};
    const char* xDefaults[3] = {"0", "0", "-1"};
    for (int i = 0; i < 3; ++i) {
        AddField(ig, 0, 2 * i, zoneNames[i], "", i == 2 ? QStringLiteral("1") : QStringLiteral("0"));
        AddField(ig, 1, 2 * i, xNames[i], "", QString::fromLatin1(xDefaults[i]));
    }
    auto* rotation = new QGroupBox(QStringLiteral("Initial Rotation [Degrees]"), this);
    auto* rg = new QGridLayout(rotation);
    AddField(rg, 0, 0, "rotationTheta", "Theta off Zone-Axis [deg]", QStringLiteral("10.0"))->setMinimumWidth(40);
    AddField(rg, 0, 2, "rotationPhi", "Phi", QStringLiteral("21"))->setMinimumWidth(40);
    rg->addWidget(new QLabel(QStringLiteral("Tilt Direction"), this), 1, 0);
    const char* tiltNames[3] = {"tiltDirectionH", "tiltDirectionK", "tiltDirectionL"};
    // Wide enough for the four decimals the tilt is written with.
    const int tiltWidth = fontMetrics().horizontalAdvance(QStringLiteral("-0.00000")) + 12;
    for (int i = 0; i < 3; ++i)
        AddField(rg, 1, 1 + 2 * i, tiltNames[i], "", QStringLiteral("0"))->setMinimumWidth(tiltWidth);
    AddField(rg, 2, 0, "rotationX", " or:   Rotations: about X", QStringLiteral("0.000"));
    AddField(rg, 2, 2, "rotationY", "Y", QStringLiteral("0.000"));
    ig->addWidget(rotation, 2, 0, 1, 6);
    outer->addWidget(initial, 0, 0);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* og = new QGridLayout(options);
    AddCheck(og, 0, 0, "indexDiffractionSpots", "Index Diffraction Spots");
    AddCheck(og, 1, 0, "showDSpacings", "Show d-spacings");
    AddRadio(og, 2, 1, "dspacingRealUnits", "In real units [A]")->setChecked(true);
    AddRadio(og, 3, 1, "dspacingReciprocaUnits", "In reciprocal units [A-1]");
    AddCheck(og, 4, 0, "indexHOLZLines", "Index HOLZ Lines");
    AddCheck(og, 5, 0, "drawKikuchiLines", "Draw Kikuchi Lines");
    AddCheck(og, 6, 1, "includeHOLZLines", "Include Higher Order Zones");
    AddCheck(og, 7, 1, "indexKikuchiLines", "Index Kikuchi Lines");
    outer->addWidget(options, 1, 0);

    auto* current = new QGroupBox(QStringLiteral("Current Settings"), this);
    current->setObjectName(QStringLiteral("groupBoxCurrentSettings"));
    auto* cg = new QGridLayout(current);
    cg->addWidget(new QLabel(QStringLiteral("Zone Axis [uvw]"), this), 0, 0);
    auto* zoneLabel = new QLabel(QStringLiteral("[ 0, 0, 1 ]"), this);
    zoneLabel->setObjectName(QStringLiteral("currentZone"));
    cg->addWidget(zoneLabel, 0, 1);
    auto* reset = new QPushButton(QStringLiteral("Reset to Initial Zone"), this);
    reset->setObjectName(QStringLiteral("resetZonw"));
    cg->addWidget(reset, 1, 0, 1, 2);
    AddCheck(cg, 2, 0, "grayScale", "Gray Scale");
    AddCheck(cg, 3, 0, "drawWhiteOnBlack", "Draw White Spots / Black Background");
    auto* colors = new QGroupBox(QStringLiteral("Colors"), this);
    auto* colg = new QGridLayout(colors);
    AddColor(colg, 0, 0, "spotColor", "Spot Color");
    AddColor(colg, 1, 0, "cbedLineColor", "CBED Line Color");
    AddColor(colg, 0, 2, "lineColor", "Kikuchi Line Color");
    AddColor(colg, 1, 2, "textColor", "Text Color");
    AddColor(colg, 2, 2, "windowColor", "Window Color");
    cg->addWidget(colors, 4, 0, 1, 2);
    outer->addWidget(current, 0, 1);

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto* sg = new QGridLayout(settings);
    const struct {
        const char* name;
        const char* label;
        const char* text;
    } rows[] = {{"cameraLength", "Camera Length [mm]", "150"},
                {"voltage", "Microscope Voltage [kV]", "300"},
                {"diskRadius", "Disk Radius [1/A]", "0.100"},
                {"maxExcitationError", "Max. Excitation Error  [1/A]", "0.025"},
                {"maxGVector", "Maximum G-Vector [1/A]", "150"},
                {"minStructureFactor", "Minimum Structure Factor", "150"}};
    int row = 0;
    for (const auto& r : rows) {
        QLineEdit* e = AddField(sg, row++, 0, r.name, r.label, QString::fromLatin1(r.text));
        e->setFixedWidth(80);
        e->setAlignment(Qt::AlignRight);
    }
    outer->addWidget(settings, 1, 1);
    FinishForm(outer, 2, 0, 2);

    for (const char* name : zoneNames)
        connect(Field(name), &QLineEdit::textChanged, this, &TKCBEDPatternOptionsDialog::zoneAxisChanged);
    // textEdited is emitted for typing but not for setText. The Show methods can therefore rewrite
    // the linked fields without starting the other slots, which would recalculate from rounded
    // text and overwrite the field being typed in.
    for (const char* name : {"rotationTheta", "rotationPhi"})
        connect(Field(name), &QLineEdit::textEdited, this, &TKCBEDPatternOptionsDialog::rotationEdited);
    for (const char* name : tiltNames)
        connect(Field(name), &QLineEdit::textEdited, this, &TKCBEDPatternOptionsDialog::tiltDirectionEdited);
    for (const char* name : {"rotationX", "rotationY"})
        connect(Field(name), &QLineEdit::textEdited, this, &TKCBEDPatternOptionsDialog::rotationXYEdited);
    // These two slots are inherited, not declared in this class.
    connect(Check("drawKikuchiLines"), &QCheckBox::toggled, this, &TKCBEDPatternOptionsDialog::drawKikuchiLinesToggled);
    connect(Check("showDSpacings"), &QCheckBox::toggled, this, &TKCBEDPatternOptionsDialog::showDSpacingsToggled);
    connect(reset, &QPushButton::released, this, &TKCBEDPatternOptionsDialog::resetZoneAxis);

    QWidget* order[] = {Field("zoneU"), Field("zoneV"), Field("zoneW"), Field("xaxisH"), Field("xaxisK"),
                        Field("xaxisL"), Field("cameraLength"), Field("voltage"), Field("diskRadius"),
                        Field("maxExcitationError"), Field("maxGVector"), Field("minStructureFactor"),
                        Check("indexDiffractionSpots"), Check("showDSpacings"), Radio("dspacingRealUnits"),
                        Radio("dspacingReciprocaUnits"), Check("indexHOLZLines"), Check("drawKikuchiLines"),
                        Check("indexKikuchiLines"), Check("grayScale"), findChild<QWidget*>("spotColor"),
                        findChild<QWidget*>("cbedLineColor"), findChild<QWidget*>("lineColor"),
                        findChild<QWidget*>("textColor"), reset, findChild<QWidget*>("buttonBox")};
    // setTabOrder puts its second widget directly after its first, so the pairs must be linked
    // from the front of the list to its end.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Has to come last: it looks up widgets by name and needs all of them to exist.
    SetupDialog();
}

// Loads the pattern into the working members and the fields. The order matters, because filling
// the zone fields can start zoneAxisChanged, which replaces the x-axis and sets every tilt value
// to zero. On a fresh form a [0 0 1] zone changes no text, so the slot does not run at all.
void TKCBEDPatternOptionsDialog::SetupDialog()
{
    TRecipLattice& p = *fPattern;
    spotColor = p.spotColor, lineColor = p.lineColor, textColor = p.textColor;
    cbedLineColor = p.cbedLineColor, windowColor = p.windowColor;
    zoneAxis[0] = p.zoneU, zoneAxis[1] = p.zoneV, zoneAxis[2] = p.zoneW, zoneAxis[3] = 0;
    // Each changed zone field runs zoneAxisChanged; the steps below overwrite what it set.
    Field("zoneU")->setText(QString::number(RoundToInt(p.zoneU)));
    Field("zoneV")->setText(QString::number(RoundToInt(p.zoneV)));
    Field("zoneW")->setText(QString::number(RoundToInt(p.zoneW)));
    // The x-axis fields are filled after the zone fields, otherwise the x-axis proposed by
    // zoneAxisChanged would replace the pattern's own.
    Field("xaxisH")->setText(QString::number(RoundToInt(p.xaxisH)));
    Field("xaxisK")->setText(QString::number(RoundToInt(p.xaxisK)));
    Field("xaxisL")->setText(QString::number(RoundToInt(p.xaxisL)));
    // Restores the unrounded zone. For a zoneU of 1.4 the field shows 1 and the slot reads that 1
    // back into zoneAxis; this line puts 1.4 there again.
    zoneAxis[0] = p.zoneU, zoneAxis[1] = p.zoneV, zoneAxis[2] = p.zoneW;
    tiltDirection[0] = p.tiltDirectionH, tiltDirection[1] = p.tiltDirectionK;
    tiltDirection[2] = p.tiltDirectionL, tiltDirection[3] = p.tiltDirectionSpare;
    xAxis[0] = p.xaxisH, xAxis[1] = p.xaxisK, xAxis[2] = p.xaxisL, xAxis[3] = p.xaxisSpare;
    // Taken from the pattern only now, since ClearRotations may have zeroed these members while
    // the zone fields were being filled.
    rotationX = p.rotationX, rotationY = p.rotationY;
    rotationTheta = p.rotationTheta, rotationPhi = p.rotationPhi;
    // Derives the x and y rotations from the stored tilt direction, using the zone and x-axis
    // restored above, so those must be set first.
    RotationsFromTilt(p, zoneAxis, xAxis, tiltDirection, &rotationX, &rotationY);
    ShowAngles();
    ShowRotations();
    ShowTilt();
    // General keeps six significant digits, so a stored value with more digits is shown, and later
    // read back, slightly changed.
    Field("cameraLength")->setText(General(p.cameraLength));
    Field("voltage")->setText(General(p.voltage));
    Field("diskRadius")->setText(General(p.cbedDiskRadius));
    Field("maxExcitationError")->setText(General(p.maxExcitationError));
    Field("maxGVector")->setText(General(p.maxGVector));
    Field("minStructureFactor")->setText(General(p.minStructureFactor));
    ShowLabelFlags();
    Check("drawWhiteOnBlack")->setChecked(p.drawWhiteOnBlack);
    Check("grayScale")->setChecked(p.grayScale);
    const struct {
        const char* name;
        TRGBAColor* color;
        void (TKCBEDPatternOptionsDialog::*slot)(QColor);
    } buttons[] = {{"spotColor", &spotColor, &TKCBEDPatternOptionsDialog::changeSpotColor},
                   {"lineColor", &lineColor, &TKCBEDPatternOptionsDialog::changeLineColor},
                   {"textColor", &textColor, &TKCBEDPatternOptionsDialog::changeTextColor},
                   {"cbedLineColor", &cbedLineColor, &TKCBEDPatternOptionsDialog::changeCBEDLineColor},
                   {"windowColor", &windowColor, &TKCBEDPatternOptionsDialog::changeWindowColor}};
    for (const auto& b : buttons) {
        // The result is used without a null test, so each name in the table must be one that the
        // constructor gave to a colour button.
        auto* button = findChild<TColorButton*>(QLatin1String(b.name));
        button->setColor(*b.color);
        // Drops earlier connections to this dialog before making the new one. Without this, a
        // second SetupDialog would leave the slot connected twice and run it twice for each colour
        // change.
        disconnect(button, &TColorButton::modified, this, nullptr);
        connect(button, &TColorButton::modified, this, b.slot);
    }
    double z[4];
    // The label shows the indices the pattern reports for its present orientation, which are asked
    // for separately from the stored initial zone in zoneU, zoneV and zoneW.
    p.GetZoneAxisIndices(z);
    findChild<QLabel*>(QStringLiteral("currentZone"))
        ->setText(QString::asprintf("[ %d, %d, %d ]", RoundToInt(z[0]), RoundToInt(z[1]), RoundToInt(z[2])));
    // Starts a new round of editing. Typing in a tilt or rotation field and the reset button set
    // this flag; a changed zone alone does not.
    orientationEdited = false;
    initialZone[0] = p.zoneU, initialZone[1] = p.zoneV, initialZone[2] = p.zoneW, initialZone[3] = p.zoneSpare;
}

// Only the text is rounded to two decimals; the members keep their full value for further
// conversions. ApplyToPattern reads the text, however, so a calculated angle of 12.3456 is shown
// as 12.35 and stored as 12.35.
void TKCBEDPatternOptionsDialog::ShowAngles()
{
    Field("rotationTheta")->setText(Fixed2(rotationTheta));
    Field("rotationPhi")->setText(Fixed2(rotationPhi));
}

// The same two-decimal rounding applies here, and these two fields are also what ApplyToPattern
// stores.
void TKCBEDPatternOptionsDialog::ShowRotations()
{
    Field("rotationX")->setText(Fixed2(rotationX));
    Field("rotationY")->setText(Fixed2(rotationY));
}

void TKCBEDPatternOptionsDialog::ShowTilt()
{
    Field("tiltDirectionH")->setText(Fixed4(tiltDirection[0]));
    Field("tiltDirectionK")->setText(Fixed4(tiltDirection[1]));
    Field("tiltDirectionL")->setText(Fixed4(tiltDirection[2]));
}

// Writes all four elements of out; the fourth has no field and becomes 0.
void TKCBEDPatternOptionsDialog::ReadTriple(const char* h, const char* k, const char* l, double out[4]) const
{
    out[0] = Number(h);
    out[1] = Number(k);
    out[2] = Number(l);
    out[3] = 0;
}

// Zeroes the three tilt forms in the members and in the fields together, so they cannot disagree.
// Writing the texts does not start the edit slots, and orientationEdited keeps its value.
void TKCBEDPatternOptionsDialog::ClearRotations()
{
    rotationX = rotationY = rotationTheta = rotationPhi = 0;
    tiltDirection[0] = tiltDirection[1] = tiltDirection[2] = 0;
    for (const char* name : {"rotationTheta", "rotationPhi", "tiltDirectionH", "tiltDirectionK", "tiltDirectionL",
                             "rotationX", "rotationY"})
        Field(name)->setText(General(0));
}

// Follows each change of a zone field, including half-typed ones: typing 12 runs this for 1 and
// again for 12. It proposes the shortest reflection of the new zone as x-axis, replacing whatever
// those fields held, and clears the tilt.
void TKCBEDPatternOptionsDialog::zoneAxisChanged(const QString&)
{
    // The form's fields exist before the zone fields first change.
    if (!Field("zoneW") || !Field("rotationY"))
        return;
    ReadTriple("zoneU", "zoneV", "zoneW", zoneAxis);
    double x[3] = {0, 0, 0};
    const double z[3] = {zoneAxis[0], zoneAxis[1], zoneAxis[2]};
    fPattern->FindShortestZoneReflection(z, x);
    // The negated comparison also catches NaN. A length of 1e20 or more counts as no reflection
    // found and gives the x-axis (0 0 0), which ApplyToPattern refuses until another one is
    // entered.
    if (!(fPattern->shortestZoneG < 1e20f))
        x[0] = x[1] = x[2] = 0;
    Field("xaxisH")->setText(QString::number(RoundToInt(x[0])));
    Field("xaxisK")->setText(QString::number(RoundToInt(x[1])));
    Field("xaxisL")->setText(QString::number(RoundToInt(x[2])));
    xAxis[0] = x[0], xAxis[1] = x[1], xAxis[2] = x[2];
    // The tilt forms are calculated relative to the zone and x-axis, so values entered for the
    // previous zone no longer apply.
    ClearRotations();
}

// Goes from the angles to the tilt direction, and from that to the x and y rotations, so the
// direction must be calculated first. A conversion that returns false leaves the fields it would
// have filled as they are. The two angle fields themselves are not rewritten, so the user can go
// on typing.
void TKCBEDPatternOptionsDialog::rotationEdited(const QString&)
{
    rotationTheta = Number("rotationTheta");
    rotationPhi = Number("rotationPhi");
    if (TiltFromAngles(*fPattern, zoneAxis, xAxis, rotationTheta, rotationPhi, tiltDirection))
        ShowTilt();
    if (RotationsFromTilt(*fPattern, zoneAxis, xAxis, tiltDirection, &rotationX, &rotationY))
        ShowRotations();
    orientationEdited = true;
}

// Starts from the direction and derives the other two forms from it separately; neither conversion
// needs the other's result.
void TKCBEDPatternOptionsDialog::tiltDirectionEdited(const QString&)
{
    // Reads all three components from the text, not just the edited one. A calculated component of
    // 0.333333, shown as 0.3333, therefore becomes 0.3333 in the member as soon as one of its
    // neighbours is edited.
    ReadTriple("tiltDirectionH", "tiltDirectionK", "tiltDirectionL", tiltDirection);
    if (AnglesFromTilt(*fPattern, tiltDirection, &rotationTheta, &rotationPhi))
        ShowAngles();
    if (RotationsFromTilt(*fPattern, zoneAxis, xAxis, tiltDirection, &rotationX, &rotationY))
        ShowRotations();
    orientationEdited = true;
}

// The third entry point: the rotations give the tilt direction, and the angles are then calculated
// with that new direction, so the two steps cannot change places.
void TKCBEDPatternOptionsDialog::rotationXYEdited(const QString&)
{
    rotationX = Number("rotationX");
    rotationY = Number("rotationY");
    if (TiltFromRotations(*fPattern, zoneAxis, xAxis, rotationX, rotationY, tiltDirection))
        ShowTilt();
    if (AnglesFromRotations(*fPattern, rotationX, rotationY, tiltDirection, &rotationTheta, &rotationPhi))
        ShowAngles();
    orientationEdited = true;
}

// Works on the pattern itself and redraws it without waiting for OK; nothing in this class takes
// the reset back on Cancel. The label is written from initialZone, which holds the zone of the
// last load or the last successful apply.
void TKCBEDPatternOptionsDialog::resetZoneAxis()
{
    findChild<QLabel*>(QStringLiteral("currentZone"))
        ->setText(QString::asprintf("[ %d, %d, %d ]", RoundToInt(initialZone[0]), RoundToInt(initialZone[1]),
                                    RoundToInt(initialZone[2])));
    ResetKCBEDZone(*fPattern);
    fPattern->Invalidate();
    // Lets the next OK tell ApplyKCBEDOrientation that the orientation was changed in this dialog.
    orientationEdited = true;
}

// The five colour slots work alike. The new colour goes into the dialog's working copy, where it
// waits for ApplyToPattern, while the flag that records the choice is set in the pattern
// immediately.
void TKCBEDPatternOptionsDialog::changeSpotColor(QColor c)
{
    patterndialog::TakeColor(c, &spotColor);
    fPattern->spotColorSet = true;
}

void TKCBEDPatternOptionsDialog::changeLineColor(QColor c)
{
    patterndialog::TakeColor(c, &lineColor);
    fPattern->lineColorSet = true;
}

void TKCBEDPatternOptionsDialog::changeTextColor(QColor c)
{
    patterndialog::TakeColor(c, &textColor);
    fPattern->textColorSet = true;
}

void TKCBEDPatternOptionsDialog::changeCBEDLineColor(QColor c)
{
    patterndialog::TakeColor(c, &cbedLineColor);
    fPattern->cbedLineColorSet = true;
}

void TKCBEDPatternOptionsDialog::changeWindowColor(QColor c)
{
    patterndialog::TakeColor(c, &windowColor);
    fPattern->windowColorSet = true;
}

// Works in three stages: read the fields, check them, write the pattern. New checks belong before
// the first assignment to p, so that a false result still means nothing was written. message may
// be null if the caller does not want the text.
bool TKCBEDPatternOptionsDialog::ApplyToPattern(QString* message)
{
    TRecipLattice& p = *fPattern;
    double zone[4], x[4];
    ReadTriple("zoneU", "zoneV", "zoneW", zone);
    ReadTriple("xaxisH", "xaxisK", "xaxisL", x);
    const float cameraLength = Number("cameraLength");
    const float voltage = Number("voltage");
    const float disk = Number("diskRadius");
    // A value that is too large is reduced to the limit without a message, and the checks below
    // see the reduced value.
    const float maxG = patterndialog::CappedMaxG(Number("maxGVector"));
    // Checked before anything is written: a refused OK leaves the pattern as it was.
    QStringList problems;
    if (zone[0] == 0 && zone[1] == 0 && zone[2] == 0)
        problems << QStringLiteral("The Zone Axis [uvw] [0 0 0] has no direction.");
    if (x[0] == 0 && x[1] == 0 && x[2] == 0)
        problems << QStringLiteral("The x-axis [hkl] (0 0 0) has no direction.");
    patterndialog::RequirePositive(Field("cameraLength"), QStringLiteral("Camera Length [mm]"), &problems);
    patterndialog::RequirePositive(Field("voltage"), QStringLiteral("Microscope Voltage [kV]"), &problems);
    // The limits are checked only when the four checks above found nothing, so their messages are
    // never mixed with these. All problems found in one stage are reported together, one on each
    // line.
    if (problems.isEmpty())
        problems = CheckPatternLimits(maxG, "diskRadius", QStringLiteral("Disk Radius [1/A]"));
    if (!problems.isEmpty()) {
        if (message)
            *message = problems.join(QLatin1Char('\n'));
        return false;
    }
    // This value and the orientation state below must be saved before the first assignment, as
    // both describe the pattern before the change.
    const float maxGBefore = p.maxGVector;
    const TKCBEDOrientationState before = KCBEDOrientationOf(p);
    p.zoneU = zone[0], p.zoneV = zone[1], p.zoneW = zone[2];
    p.xaxisH = x[0], p.xaxisK = x[1], p.xaxisL = x[2];
    // The angles and rotations come from the field texts, not from the members, so the pattern
    // receives exactly the numbers the user sees.
    p.rotationTheta = Number("rotationTheta");
    p.rotationPhi = Number("rotationPhi");
    p.rotationX = Number("rotationX");
    p.rotationY = Number("rotationY");
    p.cameraLength = cameraLength;
    p.maxExcitationError = Number("maxExcitationError");
    p.maxGVector = maxG;
    p.minStructureFactor = Number("minStructureFactor");
    p.cbedDiskRadius = disk;
    p.indexDiffractionSpots = Check("indexDiffractionSpots")->isChecked();
    p.showDSpacings = Check("showDSpacings")->isChecked();
    p.dspacingReciprocaUnits = Radio("dspacingReciprocaUnits")->isChecked();
    p.indexHOLZLines = Check("indexHOLZLines")->isChecked();
    p.drawKikuchiLines = Check("drawKikuchiLines")->isChecked();
    p.includeHOLZLines = Check("includeHOLZLines")->isChecked();
    p.indexKikuchiLines = Check("indexKikuchiLines")->isChecked();
    p.grayScale = Check("grayScale")->isChecked();
    p.drawWhiteOnBlack = Check("drawWhiteOnBlack")->isChecked();
    p.spotColor = spotColor, p.lineColor = lineColor, p.textColor = textColor;
    p.cbedLineColor = cbedLineColor, p.windowColor = windowColor;
    // This form has no box for structure factors, so the pattern's own setting counts: with
    // d-spacings off and includeStructureFactors on, the result is still true.
    p.showSpotValues = p.showDSpacings || p.includeStructureFactors;
    p.SetVoltage(voltage);
    // Rebuilds the table only when the limit differs. The comparison is exact, so a stored limit
    // of 1.2345678, shown as 1.23457, counts as changed even if the user never touched the field.
    if (p.maxGVector != maxGBefore)
        p.RebuildReflectionTable();
    // Comes after the new zone, x-axis and angles are in the pattern and the table matches the new
    // limit. The saved state supplies the earlier orientation, which can no longer be read from p.
    ApplyKCBEDOrientation(p, before, orientationEdited, zoneAxis, xAxis);
    // Makes the applied zone the new initial one: after [1 1 0] is applied to a pattern opened at
    // [0 0 1], the reset label shows [ 1, 1, 0 ].
    initialZone[0] = p.zoneU, initialZone[1] = p.zoneV, initialZone[2] = p.zoneW;
    return true;
}

// Only QDialog::accept closes the form with an accepted result. Returning before it keeps the
// typed values on screen for correction.
void TKCBEDPatternOptionsDialog::accept()
{
    QString message;
    if (!ApplyToPattern(&message)) {
        ShowAlert(message);
        return;
    }
    QDialog::accept();
}
