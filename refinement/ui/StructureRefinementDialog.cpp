#include "refinement/ui/StructureRefinementDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/RefinementAtomsBox.h"

namespace structure_refinement_dialog {

QDoubleSpinBox* NumberBox(double value, double low, double high, int decimals)
{
    auto* box = new QDoubleSpinBox;
    box->setDecimals(decimals);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

} // namespace structure_refinement_dialog

TStructureRefinementDialog::TStructureRefinementDialog(StructureRefinement& engine, QWidget* parent)
    : QDialog(parent), fEngine(engine)
{
    using structure_refinement_dialog::NumberBox;
    setWindowTitle(QStringLiteral("Structure Refinement"));
    const TAnnealingParameters& a = engine.mAnnealing;
    auto* form = new QFormLayout;
    fStart = NumberBox(a.startTemperature, 0.0, 1e6, 5);
    fEnd = NumberBox(a.endTemperature, 0.0, 1e6, 5);
    fFactor = NumberBox(a.deltaTemperature, 0.0, 1.0, 3);
    fAttempts = new QSpinBox;
    fAttempts->setRange(0, 100000);
    fAttempts->setValue(a.numAttemptsPerTemp);
    fShift = NumberBox(a.maxAmplitude, 0.0, 10.0, 3);
    fCutoff = NumberBox(engine.mCutoffImageMatchingEnergy, 0.0, 1e9, 4);
    fObject = new QComboBox;
    fObject->addItems({QStringLiteral("Image"), QStringLiteral("Exit-wave amplitude"), QStringLiteral("Exit-wave phase"),
                       QStringLiteral("Complex exit wave")});
    fObject->setCurrentIndex(std::clamp(a.imageComparisonType - 1, 0, 3));
    fMethod = new QComboBox;
    fMethod->addItems({QStringLiteral("Cross-correlation"), QStringLiteral("Chi-square")});
    fMethod->setCurrentIndex(a.fittingMethod == 0 ? 0 : 1);
    form->addRow(QStringLiteral("Start temperature:"), fStart);
    form->addRow(QStringLiteral("End temperature:"), fEnd);
    form->addRow(QStringLiteral("Temperature factor per step:"), fFactor);
    form->addRow(QStringLiteral("Attempts per temperature:"), fAttempts);
    form->addRow(QStringLiteral("Maximum shift per step[Å]:"), fShift);
    form->addRow(QStringLiteral("Stop when the match is below:"), fCutoff);
    form->addRow(QStringLiteral("Compare:"), fObject);
    form->addRow(QStringLiteral("Method:"), fMethod);
    auto* flags = new QHBoxLayout;
    const char* names[5] = {"x", "y", "z", "Debye-Waller", "Occupancy"};
    for (int i = 0; i < 5; ++i) {
        fFlags[i] = new QCheckBox(QString::fromLatin1(names[i]));
        fFlags[i]->setChecked(engine.mRefinementFlags & (1u << i));
        flags->addWidget(fFlags[i]);
    }
    form->addRow(QStringLiteral("Refine:"), flags);
    fMessage = new QLabel;
    fMessage->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TStructureRefinementDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    fAtoms = new TRefinementAtomsBox(engine, this);
    layout->addWidget(fAtoms);
    layout->addWidget(fMessage);
    layout->addWidget(buttons);
}

void TStructureRefinementDialog::accept()
{
    TAnnealingParameters a = fEngine.mAnnealing;
    a.startTemperature = float(fStart->value());
    a.endTemperature = float(fEnd->value());
    a.temperature = a.startTemperature;
    a.deltaTemperature = float(fFactor->value());
    a.numAttemptsPerTemp = fAttempts->value();
    a.maxAmplitude = float(fShift->value());
    a.imageComparisonType = fObject->currentIndex() + 1;
    a.fittingMethod = fMethod->currentIndex() == 0 ? 0 : 1;
    std::uint8_t flags = 0;
    for (int i = 0; i < 5; ++i)
        if (fFlags[i]->isChecked())
            flags = std::uint8_t(flags | (1u << i));
    QString error;
    if (!ValidateAnnealingSchedule(a, error)) {
        fMessage->setText(error);
        return;
    }
    if (flags == 0) {
        fMessage->setText(QStringLiteral("Choose at least one quantity to refine"));
        return;
    }
    // Cancel changes nothing: the engine takes the values only here.
    fEngine.mAnnealing = a;
    fEngine.mRefinementFlags = flags;
    fEngine.mCutoffImageMatchingEnergy = fCutoff->value();
    QDialog::accept();
}
