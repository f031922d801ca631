#include "simulation/dialogs/TiltSeriesDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/PixelDataType.h"
#include "microscope/TiltSeriesSettings.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/STEMInputDialog.h"
#include "simulation/engine/TSimulation.h"
#include "microscope/TMicroscope.h"

namespace TiltSeriesDialogFields {

const int kDataTypes[] = {kPixelInt8, kPixelInt16, kPixelUInt16, kPixelFloat32};

QLineEdit* Edit(QFormLayout* form, QWidget* parent, const char* name, const char* label, double value)
{
    auto* e = new QLineEdit(QString::number(value, 'g', 7), parent);
    e->setObjectName(QLatin1String(name));
    form->addRow(QLatin1String(label), e);
    return e;
}

QComboBox* Combo(QFormLayout* form, QWidget* parent, const char* name, const char* label, const QStringList& items,
                 int current)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setCurrentIndex(std::clamp(current, 0, int(items.size()) - 1));
    form->addRow(QLatin1String(label), c);
    return c;
}

QCheckBox* Check(QFormLayout* form, QWidget* parent, const char* name, const char* text, bool on)
{
    auto* c = new QCheckBox(QLatin1String(text), parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    form->addRow(c);
    return c;
}

double Number(const QDialog* d, const char* name, bool* ok)
{
    bool good = false;
    const double v = LeadingNumber(d->findChild<QLineEdit*>(QLatin1String(name))->text(), &good);
    if (!good)
        *ok = false;
    return v;
}

} // namespace TiltSeriesDialogFields

using namespace TiltSeriesDialogFields;

TCalculateTiltSeriesDialog::TCalculateTiltSeriesDialog(TTiltSeriesSettings& s, QWidget* parent)
    : QDialog(parent), fSettings(s)
{
    setObjectName(QStringLiteral("TCalculateTiltSeriesDialog"));
    setWindowTitle(QStringLiteral("Calculate Tilt Series"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    outer->addLayout(form);
    Edit(form, this, "startAngle", "Start angle (deg)", s.startAngle);
    Edit(form, this, "endAngle", "End angle (deg)", s.endAngle);
    Edit(form, this, "incrementAngle", "Angle step (deg)", s.incrementAngle);
    Combo(form, this, "axis", "Tilt axis", {QStringLiteral("y"), QStringLiteral("x")}, s.rotateAboutX ? 1 : 0);
    Combo(form, this, "calculation", "Calculate",
          {QStringLiteral("Projected potentials"), QStringLiteral("Complex exit waves"),
           QStringLiteral("Exit wave amplitudes"), QStringLiteral("Exit wave phases"), QStringLiteral("TEM images"),
           QStringLiteral("STEM images")},
          std::min(s.calculation, 5));
    Combo(form, this, "outputKind", "Output",
          {QStringLiteral("One MRC file"), QStringLiteral("Image stack"), QStringLiteral("One raw file per result")},
          s.outputKind);
    int type = 2;
    for (int i = 0; i < 4; ++i)
        if (kDataTypes[i] == s.dataType)
            type = i;
    Combo(form, this, "dataType", "Pixel type",
          {QStringLiteral("8-bit integer"), QStringLiteral("16-bit integer"), QStringLiteral("16-bit unsigned"),
           QStringLiteral("32-bit float")},
          type);
    Edit(form, this, "kValue", "Scale", s.kValue);
    Edit(form, this, "bValue", "Offset", s.bValue);
    auto* name = new QLineEdit(s.baseName, this);
    name->setObjectName(QStringLiteral("baseName"));
    form->addRow(QStringLiteral("Base name"), name);
    Check(form, this, "subDivide", "Sub-slice the cell", s.subDivide != 0);
    Edit(form, this, "numSlices", "Slices per cell", s.numSlices);
    Check(form, this, "focusSeries", "Focus series of images", s.focusSeries != 0);
    Edit(form, this, "startFocus", "Focus start (A)", s.startFocus);
    Edit(form, this, "incrementFocus", "Focus step (A)", s.incrementFocus);
    Edit(form, this, "endFocus", "Focus end (A)", s.endFocus);
    Check(form, this, "openImageStack", "Open the MRC file when done", s.openImageStack != 0);
    // STEM images use the simulation's STEM settings: probe, detector, scan and slicing.
    auto* stem = new QPushButton(QStringLiteral("STEM Settings..."), this);
    stem->setObjectName(QStringLiteral("stemSettings"));
    form->addRow(stem);
    auto* kind = findChild<QComboBox*>(QStringLiteral("calculation"));
    auto stemRule = [stem, kind, &s] { stem->setEnabled(s.owner && kind && kind->currentIndex() == 5); };
    stemRule();
    if (kind)
        connect(kind, &QComboBox::currentIndexChanged, this, stemRule);
    connect(stem, &QPushButton::clicked, this, [this, &s] {
        if (!s.owner)
            return;
        if (!s.owner->mSTEMParameters)
            s.owner->mSTEMParameters = std::make_shared<TSTEMParameters>(s.owner);
        TSTEMParameters& p = *s.owner->mSTEMParameters;
        if (s.owner->mMicroscope)
            p.microscope = *s.owner->mMicroscope;
        p.simulation = s.owner;
        RunSTEMTomographyDialog(p, this);
    });
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

void TCalculateTiltSeriesDialog::accept()
{
    if (!NumberFieldsAccepted(this, {"baseName"}))
        return;
    bool ok = true;
    const double start = Number(this, "startAngle", &ok), end = Number(this, "endAngle", &ok),
                 step = Number(this, "incrementAngle", &ok), k = Number(this, "kValue", &ok),
                 b = Number(this, "bValue", &ok), slices = Number(this, "numSlices", &ok),
                 f0 = Number(this, "startFocus", &ok), df = Number(this, "incrementFocus", &ok),
                 f1 = Number(this, "endFocus", &ok);
    const QString base = findChild<QLineEdit*>(QStringLiteral("baseName"))->text().trimmed();
    if (!ok) {
        ShowAlert(QStringLiteral("Every field of the tilt series needs a number"));
        return;
    }
    if (step == 0.0 || start == end) {
        ShowAlert(QStringLiteral("The angle step must not be 0 and the end angle must differ from the start"));
        return;
    }
    if (base.isEmpty() || base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')) ||
        base.size() > TTiltSeriesSettings::kMaxBaseName) {
        ShowAlert(QStringLiteral("The base name must be a file name without a folder"));
        return;
    }
    if (slices < 1 || slices > 1000) {
        ShowAlert(QStringLiteral("The slices per cell must be 1 to 1000"));
        return;
    }
    auto combo = [this](const char* n) { return findChild<QComboBox*>(QLatin1String(n))->currentIndex(); };
    auto check = [this](const char* n) { return findChild<QCheckBox*>(QLatin1String(n))->isChecked(); };
    TTiltSeriesSettings& s = fSettings;
    s.startAngle = float(start);
    s.endAngle = float(end);
    s.incrementAngle = float(step);
    s.rotateAboutX = combo("axis") == 1 ? 1 : 0;
    s.calculation = combo("calculation");
    s.outputKind = combo("outputKind");
    s.dataType = kDataTypes[std::clamp(combo("dataType"), 0, 3)];
    s.kValue = float(k);
    s.bValue = float(b);
    s.baseName = base;
    s.subDivide = check("subDivide") ? 1 : 0;
    s.numSlices = int(slices);
    s.focusSeries = check("focusSeries") ? 1 : 0;
    s.startFocus = float(f0);
    s.incrementFocus = float(df);
    s.endFocus = float(f1);
    s.openImageStack = check("openImageStack") ? 1 : 0;
    QDialog::accept();
}

bool RunTiltSeriesDialog(TTiltSeriesSettings& settings, QWidget* parent)
{
    TCalculateTiltSeriesDialog dialog(settings, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
