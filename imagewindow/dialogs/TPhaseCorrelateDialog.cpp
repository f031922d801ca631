#include "imagewindow/dialogs/TPhaseCorrelateDialog.h"
#include "core/ElectronWavelength.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"

double ElectronWavelengthAngstrom(double kilovolts)
{
    return kilovolts > 0.0 ? ElectronWavelength(kilovolts) : 0.0;
}


TPhaseCorrelateDialog::TPhaseCorrelateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPhaseCorrelateDialog"));
    setWindowTitle(QStringLiteral("Phase Correlation"));
    auto* layout = new QVBoxLayout(this);
    QComboBox* first = AddImageChooserBox(layout, QStringLiteral("Choose First Image"), "firstImage");
    QComboBox* second = AddImageChooserBox(layout, QStringLiteral("Choose Second Image"), "secondImage");
    auto* form = new QFormLayout;
    fCutoff = NamedNumberField("cutoff", "1");
    fFocus = NamedNumberField("focus", "0");
    fVoltage = NamedNumberField("voltage", "300");
    form->addRow(QStringLiteral("Cutoff (1/Angstrom, or fraction of Nyquist for pixels)"), fCutoff);
    form->addRow(QStringLiteral("Focus difference (Angstrom)"), fFocus);
    form->addRow(QStringLiteral("Voltage (kV)"), fVoltage);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    fFirst.Fill(first, parent);
    fSecond.Fill(second, nullptr);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPhaseCorrelateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

float TPhaseCorrelateDialog::GetCutoff() const { return NumberFieldValue(fCutoff); }
float TPhaseCorrelateDialog::GetFocus() const { return NumberFieldValue(fFocus); }

float TPhaseCorrelateDialog::GetWavelength() const
{
    return float(ElectronWavelengthAngstrom(NumberFieldValue(fVoltage)));
}

void TPhaseCorrelateDialog::accept()
{
    if (!GetFirstImage() || !GetSecondImage()) {
        ShowAlert(QStringLiteral("There is no image to choose"));
        return;
    }
    if (!(GetCutoff() > 0.0f)) {
        ShowAlert(QStringLiteral("Improper Value for cutoff"));
        return;
    }
    if (!(NumberFieldValue(fVoltage) > 0.0f)) {
        ShowAlert(QStringLiteral("Improper Value for voltage"));
        return;
    }
    QDialog::accept();
}
