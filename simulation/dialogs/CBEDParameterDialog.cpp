#include "simulation/dialogs/CBEDParameterDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "simulation/stemcbed/CBEDPane.h"
#include "simulation/stemcbed/TCBEDParameters.h"

namespace CBEDParameterDialogParts {

constexpr int kPaneSize = 512;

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

} // namespace CBEDParameterDialogParts

TCBEDParameterDialog::TCBEDParameterDialog(TCBEDParameters& record, const TCellGeometry& cell,
                                           std::vector<TCBEDBeam>& selectedBeams, QWidget* parent)
    : QDialog(parent), fRecord(record), fCell(cell), fSelected(selectedBeams)
{
    using namespace CBEDParameterDialogParts;
    setObjectName(QStringLiteral("TCBEDParameterDialog"));
    setWindowTitle(QStringLiteral("CBED Simulation Parameters"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    outer->addLayout(form);
    const TCBEDParameters& r = record;
    Triple(form, this, "zoneAxis", "Zone Axis", "HKL", r.zoneAxis, true);
    Triple(form, this, "surfaceNormal", "Surface Normal", "UVW", r.surfaceNormal, true);
    // A new dialog starts untilted, as the pattern is built without tilt.
    const double zero[3] = {0, 0, 0};
    auto* angles = new QHBoxLayout();
    for (const char* name : {"rotationTheta", "rotationPhi"}) {
        auto* e = new QLineEdit(QStringLiteral("0"), this);
        e->setObjectName(QLatin1String(name));
        angles->addWidget(e);
        connect(e, &QLineEdit::textEdited, this, &TCBEDParameterDialog::rotationEdited);
    }
    form->addRow(QStringLiteral("Angle Theta from Zone, Phi [deg]"), angles);
    Triple(form, this, "tiltDirection", "Tilt Direction", "HKL", zero, false);
    for (const char* name : {"tiltDirectionH", "tiltDirectionK", "tiltDirectionL"})
        connect(findChild<QLineEdit*>(QLatin1String(name)), &QLineEdit::textEdited, this,
                &TCBEDParameterDialog::tiltDirectionEdited);
    Triple(form, this, "xAxisReflection", "X-axis reflection", "HKL", r.xAxisReflection, false);
    Single(form, this, "gMaxCalculation", "g-max for calculation [1/Å]", Number(r.gMaxCalculation));
    Single(form, this, "specimenThickness", "Specimen Thickness [Å]", Number(r.specimenThickness));
    Single(form, this, "microscopeVoltage", "Microscope Voltage [kV]", Number(r.microscopeVoltage));
    Single(form, this, "diskRadius", "Radius of disk in pixels", QString::number(r.diskRadius));
    Single(form, this, "diskRadiusInverseAngstrom", "Disk radius [1/Å]",
           Number(r.diskRadiusInverseAngstrom > 0 ? r.diskRadiusInverseAngstrom : 0.125));
    Single(form, this, "areaHalfWidth", "Area to include in Image, half width [1/Å]",
           Number(std::fabs(r.imageArea[2] - r.imageArea[0]) / 2));
    Single(form, this, "gMaxDisplay", "g-max for display [1/Å]", Number(r.gMaxDisplay));
    Check(form, this, "includePartialBeams", "Include partial beams", true);
    Check(form, this, "includeTransmittedBeam", "Include the transmitted beam", true);
    // Alt on OK belongs to the window manager on many desktops: a box instead.
    Check(form, this, "useMultislice", "Calculate by multislice", !r.useBlochWaves);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TCBEDParameterDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

QLineEdit* TCBEDParameterDialog::Field(const char* name) const { return findChild<QLineEdit*>(QLatin1String(name)); }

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

void TCBEDParameterDialog::tiltDirectionEdited()
{
    double tilt[4], zone[4], gx[4], theta = 0, phi = 0;
    // Text that does not read as a number leaves the angles as they are.
    if (!ReadTriple("tiltDirection", tilt) || !ReadTriple("zoneAxis", zone) || !ReadTriple("xAxisReflection", gx) ||
        !CBEDTiltAngles(fCell, zone, gx, Wavelength(), tilt, theta, phi))
        return;
    Field("rotationTheta")->setText(QString::asprintf("%.2f", theta));
    Field("rotationPhi")->setText(QString::asprintf("%.2f", phi));
}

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
}

void TCBEDParameterDialog::accept()
{
    // Everything is checked on a working copy: a refused OK leaves the record as it was.
    TCBEDParameters p = fRecord;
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
    const double half = number("areaHalfWidth", "Area to include in Image");
    p.gMaxDisplay = float(number("gMaxDisplay", "g-max for display"));
    if (!bad.isEmpty()) {
        ShowAlert(QStringLiteral("Improper Value for %1: it is not a number.").arg(bad));
        return;
    }
    if (!(half > 0)) {
        ShowAlert(QStringLiteral("Improper Value for Area to include in Image: its half width must be greater "
                                 "than 0."));
        return;
    }
    QString message;
    if (!CheckCBEDParameters(p, message) || !MakeCBEDPatternTransform(fCell, p, message)) {
        ShowAlert(message);
        return;
    }
    const double area[8] = {-half, half, half, half, -half, -half, half, -half};
    std::copy(area, area + 8, p.imageArea);
    p.displayScale = 2.0f * p.gMaxDisplay / (CBEDParameterDialogParts::kPaneSize - 1);
    SetCBEDPaneFromPattern(p, CBEDParameterDialogParts::kPaneSize);
    p.includePartialBeams = findChild<QCheckBox*>(QStringLiteral("includePartialBeams"))->isChecked();
    p.useBlochWaves = !findChild<QCheckBox*>(QStringLiteral("useMultislice"))->isChecked();
    fRecord = p;
    fSelected.clear();
    if (findChild<QCheckBox*>(QStringLiteral("includeTransmittedBeam"))->isChecked())
        fSelected.push_back({0, 0, 0});
    QDialog::accept();
}

bool RunCBEDParameterDialog(TCBEDParameters& record, const TCellGeometry& cell,
                            std::vector<TCBEDBeam>& selectedBeams, const QString& title, QWidget* parent)
{
    TCBEDParameterDialog dialog(record, cell, selectedBeams, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
