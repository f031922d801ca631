#include "simulation/dialogs/IntegratedPatternDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/engine/variants/VariantRun.h"

namespace IntegratedPatternDialogFields {
QLineEdit* Edit(QFormLayout* form, QWidget* parent, const char* name, const char* label, double value)
{
    auto* e = new QLineEdit(QString::number(value, 'g', 7), parent);
    e->setObjectName(QLatin1String(name));
    form->addRow(QLatin1String(label), e);
    return e;
}
} // namespace IntegratedPatternDialogFields

TDiffractionPatternParameterDialog::TDiffractionPatternParameterDialog(TIntegratedPatternSettings& s, float wavelength,
                                                                       QWidget* parent)
    : QDialog(parent), fSettings(s)
{
    using IntegratedPatternDialogFields::Edit;
    setObjectName(QStringLiteral("TDiffractionPatternParameterDialog"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    outer->addLayout(form);
    Edit(form, this, "thickness", "Thickness (A)", s.thickness);
    Edit(form, this, "gmax", "gmax (1/A)", s.gMax);
    Edit(form, this, "divergence", "Beam divergence (mrad)", s.divergence);
    Edit(form, this, "wavelength", "Wavelength (A)", wavelength)->setReadOnly(true);
    Edit(form, this, "width", "Pattern width", s.width);
    Edit(form, this, "height", "Pattern height", s.height);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

void TDiffractionPatternParameterDialog::accept()
{
    if (!SimulationDialogFields::NumberFieldsAccepted(this))
        return;
    bool ok = true;
    auto number = [this, &ok](const char* name) {
        bool good = false;
        const double v = SimulationDialogFields::LeadingNumber(findChild<QLineEdit*>(QLatin1String(name))->text(), &good);
        ok = ok && good;
        return v;
    };
    const double t = number("thickness"), g = number("gmax"), a = number("divergence"), w = number("width"),
                 h = number("height");
    if (!ok || !(t > 0) || !(g > 0) || a < 0 || w < 8 || h < 8 || w > 4096 || h > 4096) {
        ShowAlert(QStringLiteral("The thickness and gmax must be positive, the divergence not negative and the "
                                 "pattern 8 to 4096 samples across"));
        return;
    }
    fSettings.thickness = float(t);
    fSettings.gMax = float(g);
    fSettings.divergence = float(a);
    fSettings.width = int(w);
    fSettings.height = int(h);
    QDialog::accept();
}

bool RunIntegratedPatternDialog(TIntegratedPatternSettings& settings, float wavelength, const QString& title,
                                QWidget* parent)
{
    TDiffractionPatternParameterDialog dialog(settings, wavelength, parent);
    dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
