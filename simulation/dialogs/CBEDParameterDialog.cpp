/*
 * Lets the user set up a CBED calculation in text fields beside a pane that draws the pattern, and
 * stores the result on OK. The pane's reciprocal lattice is the state both sides share: edited
 * fields change it through slots, and the pane's signals make the dialog read it back. Widgets are
 * found by object name, so names given while building must match those used later. Field slots
 * listen to textEdited, which setText does not emit, so fields that fill each other in do not
 * loop. accept() reads the fields into a copy, checks it, and only then writes the caller's data.
 */
#include "simulation/dialogs/CBEDParameterDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/Alerts.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "simulation/dialogs/CBEDDrawingPane.h"
#include "simulation/dialogs/CBEDSwatches.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "simulation/stemcbed/CBEDPane.h"
#include "simulation/stemcbed/TCBEDParameters.h"

namespace CBEDParameterDialogParts {

QString Number(double v) { return QString::number(v, 'g', 6); }

// One row of three fields named name+"H", "K", "L" (or U, V, W).
void Triple(QFormLayout* form, QWidget* parent, const char* name, const char* label, const char* suffixes,
            const double values[3], bool rounded)
{
    auto* row = new QHBoxLayout();
    for (int i = 0; i < 3; ++i) {
        auto* e = new QLineEdit(rounded ? QString::number(std::lround(values[i])) : Number(values[i]), parent);
        e->setObjectName(QLatin1String(name) + QLatin1Char(suffixes[i]));
        row->addWidget(e);
    }
    form->addRow(QLatin1String(label), row);
}

QLineEdit* Single(QFormLayout* form, QWidget* parent, const char* name, const char* label, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    form->addRow(QString::fromUtf8(label), e);
    return e;
}

QCheckBox* Check(QFormLayout* form, QWidget* parent, const char* name, const char* label, bool on)
{
    auto* c = new QCheckBox(QString::fromUtf8(label), parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    form->addRow(c);
    return c;
}

// A heading, then the swatch of what the box snaps beside the box.
QCheckBox* SnapRow(QFormLayout* form, QWidget* parent, const char* heading, QFrame* swatch, const char* frameName,
                   const char* name, const char* label, bool on)
{
    form->addRow(new QLabel(QLatin1String(heading), parent));
    swatch->setObjectName(QLatin1String(frameName));
    auto* c = new QCheckBox(QString::fromUtf8(label), parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    form->addRow(swatch, c);
    return c;
}

} // namespace CBEDParameterDialogParts

// record and selectedBeams are written on OK, so both must outlive the dialog. The pane gets its
// crystal before the fields are made, because the x axis, disk radius and area fields take their
// first text from its lattice; the signals between fields and pane are connected at the end, when
// the named widgets exist.
TCBEDParameterDialog::TCBEDParameterDialog(TCBEDParameters& record, const TCrystal& crystal,
                                           std::vector<TCBEDBeam>& selectedBeams, QWidget* parent)
    : QDialog(parent), fRecord(record), fSelected(selectedBeams)
{
    using namespace CBEDParameterDialogParts;
    CrystalCellGeometry(crystal, fCell);
    setObjectName(QStringLiteral("TCBEDParameterDialog"));
    setWindowTitle(QStringLiteral("CBED Simulation Parameters"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);
    fPane = new TCBEDDrawingPane(this);
    // A new dialog starts untilted, as the pattern is built without tilt.
    TCBEDParameters untilted = record;
    untilted.tiltDirection[0] = untilted.tiltDirection[1] = untilted.tiltDirection[2] = 0;
    // The pane needs a scale above 0 to draw at, so this copy falls back to 1 1/Å; the record
    // keeps its own value.
    if (!(untilted.gMaxDisplay > 0))
        untilted.gMaxDisplay = 1.0f;
    fPane->setCrystal(crystal, untilted);
    // The fields on the left, the pane beside them at (330, 12).
    auto* fields = new QWidget(this);
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(fields, 0, Qt::AlignTop);
    outer->addWidget(fPane, 0, Qt::AlignTop);
    auto* form = new QFormLayout();
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);  // long labels above their field keep the column narrow
    column->addLayout(form);
    const TCBEDParameters& r = record;
    const TRecipLattice& pattern = *fPane->Pattern();
    Triple(form, this, "zoneAxis", "Zone Axis", "HKL", r.zoneAxis, true);
    Triple(form, this, "surfaceNormal", "Surface Normal", "UVW", r.surfaceNormal, true);
    const double zero[3] = {0, 0, 0};
    auto* angles = new QHBoxLayout();
    for (const char* name : {"rotationTheta", "rotationPhi"}) {
        if (QByteArray(name) == "rotationPhi")
            angles->addWidget(new QLabel(QStringLiteral("Phi"), this));
        auto* e = new QLineEdit(QStringLiteral("0"), this);
        e->setObjectName(QLatin1String(name));
        angles->addWidget(e);
        connect(e, &QLineEdit::textEdited, this, &TCBEDParameterDialog::rotationEdited);
    }
    form->addRow(QStringLiteral("Angle Theta from Zone [deg]"), angles);
    Triple(form, this, "tiltDirection", "Tilt Direction", "HKL", zero, false);
    const double x[3] = {pattern.xaxisH, pattern.xaxisK, pattern.xaxisL};
    Triple(form, this, "xAxisReflection", "X-axis reflection", "HKL", x, false);
    Single(form, this, "gMaxCalculation", "g-max for calculation [1/Å]", Number(r.gMaxCalculation));
    Single(form, this, "specimenThickness", "Specimen Thickness [Å]", Number(r.specimenThickness));
    Single(form, this, "microscopeVoltage", "Microscope Voltage [kV]", Number(r.microscopeVoltage));
    Single(form, this, "diskRadius", "Radius of disk in pixels", QString::number(r.diskRadius));
    Single(form, this, "diskRadiusInverseAngstrom", "Disk radius [1/Å]", Number(pattern.cbedDiskRadius));
    double corners[8];
    pattern.GetApertureCorners(corners);
    // Half the distance between corners[0] and corners[2], in either order: -0.32 and 0.32 give
    // 0.32.
    Single(form, this, "areaHalfWidth", "Area to include in Image, half width [1/Å]",
           Number(std::fabs(corners[2] - corners[0]) / 2));
    {
        // The display g-max in steps of 0.01 beside its field.
        auto* row = new QHBoxLayout();
        auto* e = new QLineEdit(Number(r.gMaxDisplay), this);
        e->setObjectName(QStringLiteral("gMaxDisplay"));
        row->addWidget(e);
        for (const auto& [name, text] : {std::pair{"downGMax", "-"}, std::pair{"upGMax", "+"}}) {
            auto* b = new QPushButton(QLatin1String(text), this);
            b->setObjectName(QLatin1String(name));
            // Push buttons in a QDialog are auto-default; left so, Enter could step the g-max
            // instead of pressing OK.
            b->setAutoDefault(false);
            b->setMinimumSize(40, 24);
            row->addWidget(b);
        }
        form->addRow(QStringLiteral("g-max for display [1/Å]"), row);
    }
    SnapRow(form, this, "Disk/Spot Size", new TCBEDCircle(this), "diskFrame", "snapToSpotDistances",
            "Snap to spot distances", r.snapToSpotDistances);
    SnapRow(form, this, "Area to include in Image", new TCBEDSquare(this), "areaFrame", "snapToSpotCenters",
            "Snap to spot centers", true);
    Check(form, this, "includePartialBeams", "Include partial beams", true);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TCBEDParameterDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(box);
    // Fields, labels, check boxes, swatches and the pane in 8 points; the
    // "+" and "-" buttons and the button box keep the program's own size.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w == fields || qobject_cast<QPushButton*>(w) || qobject_cast<QDialogButtonBox*>(w) || w->parent() == box)
            continue;
        SetPointSize(w, 8);
    }
    // Measured after the fonts are set, since the hint depends on them. 306 pixels plus the margin
    // and the spacing of 12 each put the pane at x = 330; a wider hint moves the pane right
    // instead of squeezing the fields.
    fields->setFixedWidth(std::max(330 - 12 - 12, fields->minimumSizeHint().width()));
    resize(QSize(854, 612).expandedTo(minimumSizeHint()));
    // Tab walks the indices, the angles, the tilt, the numbers, the boxes,
    // then the display g-max steps.
    SetTabOrderByName(this, {"zoneAxisH", "zoneAxisK", "zoneAxisL", "surfaceNormalU", "surfaceNormalV", "surfaceNormalW",
                             "rotationTheta", "rotationPhi", "tiltDirectionH", "tiltDirectionK", "tiltDirectionL",
                             "gMaxCalculation", "specimenThickness", "microscopeVoltage", "diskRadius", "gMaxDisplay",
                             "snapToSpotDistances", "snapToSpotCenters", "includePartialBeams", "downGMax", "upGMax"});

    for (const char* name : {"tiltDirectionH", "tiltDirectionK", "tiltDirectionL"})
        connect(Field(name), &QLineEdit::textEdited, this, &TCBEDParameterDialog::tiltDirectionEdited);
    for (const char* name : {"zoneAxisH", "zoneAxisK", "zoneAxisL"})
        connect(Field(name), &QLineEdit::textEdited, this, &TCBEDParameterDialog::zoneAxisEdited);
    for (const char* name : {"xAxisReflectionH", "xAxisReflectionK", "xAxisReflectionL"})
        connect(Field(name), &QLineEdit::textEdited, this, &TCBEDParameterDialog::xAxisEdited);
    connect(Field("areaHalfWidth"), &QLineEdit::textEdited, this, &TCBEDParameterDialog::areaHalfWidthEdited);
    connect(Field("microscopeVoltage"), &QLineEdit::textEdited, fPane, &TCBEDDrawingPane::voltageEdited);
    connect(Field("gMaxDisplay"), &QLineEdit::textEdited, fPane, &TCBEDDrawingPane::gMaxEdited);
    connect(Field("diskRadiusInverseAngstrom"), &QLineEdit::textEdited, this,
            [this](const QString& text) { fPane->SetDiskRadius(text.trimmed().toFloat()); });
    connect(findChild<QPushButton*>(QStringLiteral("upGMax")), &QPushButton::clicked, this,
            &TCBEDParameterDialog::increaseGMaxDisplay);
    connect(findChild<QPushButton*>(QStringLiteral("downGMax")), &QPushButton::clicked, this,
            &TCBEDParameterDialog::decreaseGMaxDisplay);
    connect(Box("snapToSpotDistances"), &QCheckBox::toggled, fPane, &TCBEDDrawingPane::snapToDiskRadiusChanged);
    connect(Box("snapToSpotCenters"), &QCheckBox::toggled, fPane, &TCBEDDrawingPane::snapToImageCenterChanged);
    connect(fPane, &TCBEDDrawingPane::xAxisPicked, this, &TCBEDParameterDialog::xAxisReflectionChanged);
    connect(fPane, &TCBEDDrawingPane::areaChanged, this, &TCBEDParameterDialog::areaChanged);
    // Shows the radius a snap or a drag produced; a typed radius raises no signal and keeps its
    // text.
    connect(fPane, &TCBEDDrawingPane::diskRadiusChanged, this, [this] {
        Field("diskRadiusInverseAngstrom")->setText(CBEDParameterDialogParts::Number(fPane->Pattern()->cbedDiskRadius));
    });
}

// Names must match setObjectName exactly, including the index letter (zoneAxisH); an unknown name
// gives null.
QLineEdit* TCBEDParameterDialog::Field(const char* name) const { return findChild<QLineEdit*>(QLatin1String(name)); }
QCheckBox* TCBEDParameterDialog::Box(const char* name) const { return findChild<QCheckBox*>(QLatin1String(name)); }

// Puts the index letters behind name, so zoneAxis reads zoneAxisH, zoneAxisK and zoneAxisL.
// Returns false when one of the three is not a number; that entry is then 0 and the others are
// still filled. out needs room for four values, as the spare fourth is set to 0.
bool TCBEDParameterDialog::ReadTriple(const char* name, double out[4]) const
{
    const char* suffixes = QByteArray(name) == "surfaceNormal" ? "UVW" : "HKL";
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        out[i] = Field((QByteArray(name) + suffixes[i]).constData())->text().trimmed().toDouble(&ok);
        all = all && ok;
    }
    out[3] = 0;
    return all;
}

double TCBEDParameterDialog::Wavelength() const
{
    return CBEDWavelength(Field("microscopeVoltage")->text().trimmed().toDouble());
}

void TCBEDParameterDialog::ShowXAxis()
{
    const TRecipLattice& p = *fPane->Pattern();
    Field("xAxisReflectionH")->setText(CBEDParameterDialogParts::Number(p.xaxisH));
    Field("xAxisReflectionK")->setText(CBEDParameterDialogParts::Number(p.xaxisK));
    Field("xAxisReflectionL")->setText(CBEDParameterDialogParts::Number(p.xaxisL));
}

void TCBEDParameterDialog::TiltPane(const double tilt[4]) { fPane->SetTiltDirection(tilt); }

// Converts the typed tilt into theta and phi for the present zone, x axis and voltage. The pane
// receives the tilt as typed, not one computed back from the two-decimal angles, so no rounding
// creeps in.
void TCBEDParameterDialog::tiltDirectionEdited()
{
    double tilt[4], zone[4], gx[4], theta = 0, phi = 0;
    // Text that does not read as a number leaves the angles as they are.
    if (!ReadTriple("tiltDirection", tilt) || !ReadTriple("zoneAxis", zone) || !ReadTriple("xAxisReflection", gx) ||
        !CBEDTiltAngles(fCell, zone, gx, Wavelength(), tilt, theta, phi))
        return;
    Field("rotationTheta")->setText(QString::asprintf("%.2f", theta));
    Field("rotationPhi")->setText(QString::asprintf("%.2f", phi));
    TiltPane(tilt);
}

// The reverse of tiltDirectionEdited: theta and phi give the tilt indices. The pane gets the
// unrounded result, while the fields show two decimals, and those are what OK reads: 0.1267 goes
// to the pane as it is but is read back as 0.13.
void TCBEDParameterDialog::rotationEdited()
{
    double zone[4], gx[4], tilt[4];
    bool okTheta = false, okPhi = false;
    const double theta = Field("rotationTheta")->text().trimmed().toDouble(&okTheta);
    const double phi = Field("rotationPhi")->text().trimmed().toDouble(&okPhi);
    if (!okTheta || !okPhi || !ReadTriple("zoneAxis", zone) || !ReadTriple("xAxisReflection", gx) ||
        !CBEDTiltDirection(fCell, zone, gx, Wavelength(), theta, phi, tilt))
        return;
    const char* names[3] = {"tiltDirectionH", "tiltDirectionK", "tiltDirectionL"};
    for (int i = 0; i < 3; ++i)
        Field(names[i])->setText(QString::asprintf("%.2f", tilt[i]));
    TiltPane(tilt);
}

void TCBEDParameterDialog::zoneAxisEdited()
{
    double zone[4];
    TRecipLattice& p = *fPane->Pattern();
    // Half-typed indices such as a lone minus sign, an all-zero zone and the zone already shown
    // change nothing. The last case also keeps a set tilt from being cleared below.
    if (!ReadTriple("zoneAxis", zone) || (zone[0] == 0 && zone[1] == 0 && zone[2] == 0) ||
        (zone[0] == p.zoneU && zone[1] == p.zoneV && zone[2] == p.zoneW))
        return;
    // Turning to the zone resets the pane's scale: the display g-max is put back.
    const float perPixel = p.reciprocalPerPixel;
    p.SetZoneAxisForPane(zone);
    p.reciprocalPerPixel = perPixel;
    p.cameraLength = 1.0f / perPixel;
    const char* normal[3] = {"surfaceNormalU", "surfaceNormalV", "surfaceNormalW"};
    const char* hkl[3] = {"zoneAxisH", "zoneAxisK", "zoneAxisL"};
    // Only the edited index is copied to the surface normal, found through sender(): typing 1 into
    // H sets U to 1 and leaves V and W, so a normal typed by hand survives in the other two.
    for (int i = 0; i < 3; ++i)
        if (sender() == Field(hkl[i]))
            Field(normal[i])->setText(Field(hkl[i])->text());
    // A tilt is given relative to the zone, so the old one has no meaning for the new zone.
    // setText starts no slot here, so the pane is untilted by the TiltPane call that follows,
    // which also redraws it.
    for (const char* name : {"rotationTheta", "rotationPhi", "tiltDirectionH", "tiltDirectionK", "tiltDirectionL"})
        Field(name)->setText(QStringLiteral("0"));
    const double none[4] = {0, 0, 0, 0};
    TiltPane(none);
    ShowXAxis();
}

// Applies the zone law: hU + kV + lW must be 0. For zone 0 0 1 the reflection 1 0 0 gives 0 and is
// taken, while 1 0 1 gives 1 and is ignored. The small tolerance lets fractional indices pass
// despite rounding.
void TCBEDParameterDialog::xAxisEdited()
{
    double x[4];
    TRecipLattice& p = *fPane->Pattern();
    // Only a reflection of the zone can lie along +x.
    if (!ReadTriple("xAxisReflection", x) || (x[0] == 0 && x[1] == 0 && x[2] == 0) ||
        std::abs(x[0] * p.zoneU + x[1] * p.zoneV + x[2] * p.zoneW) > 1e-9)
        return;
    p.SetXAxis(x);
    fPane->Refresh();
    // Called directly, so sender() there is still the edited field and the text is not rewritten
    // under the cursor.
    xAxisReflectionChanged();
}

// The angles are converted with the x axis as an input, so after a new x axis the same theta and
// phi mean other tilt indices: the angles are kept and rotationEdited computes the indices again.
// With both at 0 there is no tilt to convert.
void TCBEDParameterDialog::xAxisReflectionChanged()
{
    if (sender() == fPane)
        ShowXAxis();
    const double theta = Field("rotationTheta")->text().trimmed().toDouble();
    const double phi = Field("rotationPhi")->text().trimmed().toDouble();
    if (theta == 0 && phi == 0)
        return;
    rotationEdited();
}

// Does by hand what typing does through gMaxEdited, because setText does not emit textEdited:
// rescale the pane, snap the disk, then show the area's new half width. From 0.5 the "+" button
// gives 0.51.
void TCBEDParameterDialog::StepGMaxDisplay(float step)
{
    // A step to zero or below is shown, and refused on OK; the pane keeps its last scale.
    const float v = Field("gMaxDisplay")->text().trimmed().toFloat() + step;
    Field("gMaxDisplay")->setText(QString::asprintf("%.2f", double(v)));
    fPane->SetDisplayGMax(v);
    fPane->SnapDiskRadius();
    areaChanged();
}

void TCBEDParameterDialog::increaseGMaxDisplay() { StepGMaxDisplay(0.01f); }
void TCBEDParameterDialog::decreaseGMaxDisplay() { StepGMaxDisplay(-0.01f); }

void TCBEDParameterDialog::areaChanged()
{
    const TRecipLattice& p = *fPane->Pattern();
    Field("areaHalfWidth")->setText(CBEDParameterDialogParts::Number(p.apertureRect.width() * p.reciprocalPerPixel / 2));
}

void TCBEDParameterDialog::areaHalfWidthEdited()
{
    // A typed half width: a square aperture around the pane's centre.
    TRecipLattice& p = *fPane->Pattern();
    const double half = Field("areaHalfWidth")->text().trimmed().toDouble();
    // The reverse of areaChanged: 0.32 at 0.005 per pixel is 64 pixels to each side, a 128-pixel
    // square. Text that is no number, and 0 or less, give an empty area, which accept() refuses.
    // The result is not snapped, and the typed text stays.
    const double pixels = p.reciprocalPerPixel > 0 && half > 0 ? std::round(half / p.reciprocalPerPixel) : 0;
    const QPointF c = p.GetCenter();
    fPane->SetAreaRect(QRectF(c.x() - pixels, c.y() - pixels, 2 * pixels, 2 * pixels));
}

void TCBEDParameterDialog::accept()
{
    // Text that is not a number is refused, not stored as 0 (a zero voltage or
    // zone axis gives no wavelength or pattern); a refused OK leaves the record as it was.
    TCBEDParameters p = fRecord;
    TRecipLattice& pattern = *fPane->Pattern();
    QString bad;
    auto number = [&](const char* name, const char* label) {
        bool ok = false;
        const double v = Field(name)->text().trimmed().toDouble(&ok);
        if ((!ok || !std::isfinite(v)) && bad.isEmpty())
            bad = QString::fromUtf8(label);
        return ok ? v : 0.0;
    };
    const char* hkl = "HKL";
    const char* uvw = "UVW";
    for (int i = 0; i < 3; ++i) {
        p.zoneAxis[i] = number((QByteArray("zoneAxis") + hkl[i]).constData(), "Zone Axis");
        p.surfaceNormal[i] = number((QByteArray("surfaceNormal") + uvw[i]).constData(), "Surface Normal");
        p.tiltDirection[i] = number((QByteArray("tiltDirection") + hkl[i]).constData(), "Tilt Direction");
        p.xAxisReflection[i] = number((QByteArray("xAxisReflection") + hkl[i]).constData(), "X-axis reflection");
    }
    p.gMaxCalculation = float(number("gMaxCalculation", "g-max for calculation"));
    p.specimenThickness = float(number("specimenThickness", "Specimen Thickness"));
    p.microscopeVoltage = float(number("microscopeVoltage", "Microscope Voltage"));
    p.diskRadius = static_cast<int>(std::trunc(number("diskRadius", "Radius of disk in pixels")));
    p.diskRadiusInverseAngstrom = float(number("diskRadiusInverseAngstrom", "Disk radius"));
    // Read only to refuse bad text; the area itself comes from the lattice's aperture, which edits
    // and drags keep current.
    number("areaHalfWidth", "Area to include in Image");
    p.gMaxDisplay = float(number("gMaxDisplay", "g-max for display"));
    if (!bad.isEmpty()) {
        ShowAlert(QStringLiteral("Improper Value for %1: it is not a number.").arg(bad));
        return;
    }
    const QRectF area = pattern.apertureRect.normalized();
    if (!(area.width() > 0) || !(area.height() > 0)) {
        ShowAlert(QStringLiteral("Improper Value for Area to include in Image: its half width must be greater "
                                 "than 0."));
        return;
    }
    QString message;
    if (!CheckCBEDParameters(p, message)) {
        ShowAlert(message);
        return;
    }
    // Without a tilt, a zone typed with fractions turns into whole numbers and a tilt.
    if (p.tiltDirection[0] == 0 && p.tiltDirection[1] == 0 && p.tiltDirection[2] == 0)
        CBEDRoundZoneToTilt(fCell, CBEDWavelength(p.microscopeVoltage), p.zoneAxis, p.xAxisReflection,
                            p.tiltDirection);
    // Runs after the zone may have been rounded, since it works on p with its final zone and tilt.
    // This is the last check that can refuse: up to here accept() has changed neither the pane nor
    // the record.
    if (!MakeCBEDPatternTransform(fCell, p, message)) {
        ShowAlert(message);
        return;
    }
    // Brings the pane to the g-max in the field before the corners and the scale are read, as the
    // two can differ: after a step the field shows two decimals of what may be a finer value.
    fPane->SetDisplayGMax(p.gMaxDisplay);
    pattern.GetApertureCorners(p.imageArea);
    p.displayScale = pattern.reciprocalPerPixel;
    SetCBEDPaneFromPattern(p, TCBEDDrawingPane::kSize);
    p.includePartialBeams = Box("includePartialBeams")->isChecked();
    p.snapToSpotDistances = Box("snapToSpotDistances")->isChecked();
    pattern.CollectBeamsInRectangle(p.includePartialBeams);
    fRecord = p;
    fSelected = std::move(pattern.SelectedBeams);
    // A moved-from vector has no specified contents, so it is cleared to leave the lattice with an
    // empty list.
    pattern.SelectedBeams.clear();
    QDialog::accept();
}

// Returns true only on OK; on Cancel the record and the beam list are as they were. An empty title
// keeps the dialog's own.
bool RunCBEDParameterDialog(TCBEDParameters& record, const TCrystal& crystal, std::vector<TCBEDBeam>& selectedBeams,
                            const QString& title, QWidget* parent)
{
    TCBEDParameterDialog dialog(record, crystal, selectedBeams, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
