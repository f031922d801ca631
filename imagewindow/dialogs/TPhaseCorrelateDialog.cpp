/*
 * Collects two images, a cut-off, a focus shift and a voltage for a phase correlation, without
 * computing the correlation. accept() lets OK through once both images exist and cut-off and
 * voltage are positive. The getters read the widgets at each call, so results must be fetched
 * while the dialog still exists.
 */
#include "imagewindow/dialogs/TPhaseCorrelateDialog.h"
#include "core/ElectronWavelength.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "imagewindow/dialogs/CorrelationDialogFields.h"

double ElectronWavelengthAngstrom(double kilovolts)
{
    // The guard keeps zero and negative voltages, for which the wavelength formula has no useful
    // result, away from ElectronWavelength.
    return kilovolts > 0.0 ? ElectronWavelength(kilovolts, kAnalysisWavelengthCoefficient) : 0.0;
}

TPhaseCorrelateDialog::TPhaseCorrelateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPhaseCorrelateDialog"));
    setWindowTitle(QStringLiteral("Phase Correlate"));
    setFixedSize(361, 261);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    QComboBox* first = AddImageChooserBox(layout, QStringLiteral("Choose Image 1"), "firstImage", "label");
    QComboBox* second = AddImageChooserBox(layout, QStringLiteral("Choose Image 2"), "secondImage", "label_2");
    layout->addWidget(FocusShiftGroup("useFocusShift", &fFocus, &fVoltage));
    layout->addLayout(CutoffRow(&fCutoff, "0.667"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    fFirst.Fill(first, parent);
    fSecond.Fill(second, nullptr);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPhaseCorrelateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

float TPhaseCorrelateDialog::GetCutoff() const { return NumberFieldValue(fCutoff); }
float TPhaseCorrelateDialog::GetFocusShift() const { return NumberFieldValue(fFocus); }

float TPhaseCorrelateDialog::GetWavelength() const
{
    return float(ElectronWavelengthAngstrom(NumberFieldValue(fVoltage)));
}

void TPhaseCorrelateDialog::accept()
{
    // Only a missing image is refused here; choosing the same image twice passes.
    if (!GetFirstImage() || !GetSecondImage()) {
        ShowAlert(QStringLiteral("There is no image to choose"));
        return;
    }
    // Written as a negated comparison so that a NaN is refused as well; text that is no number
    // reads as 0 and fails too.
    if (!(GetCutoff() > 0.0f)) {
        ShowAlert(QStringLiteral("Improper Value for cutoff"));
        return;
    }
    // The voltage is checked whatever the focus shift is, because GetWavelength would otherwise
    // return 0.
    if (!(NumberFieldValue(fVoltage) > 0.0f)) {
        ShowAlert(QStringLiteral("Improper Value for voltage"));
        return;
    }
    QDialog::accept();
}
