/*
 * Sets up the form of a transport-of-intensity run and stores it into fWork, which the base class
 * then commits. Of the microscope only the voltage is on this form, and accept itself assigns no
 * other optics. Numbers are read into locals and checked before the first one is stored; the
 * switches follow, then the focus values are recomputed and the record is committed.
 */
#include "reconstruction/ui/TRunTIESeriesDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "reconstruction/ui/RunDialogForms.h"

TRunTIESeriesDialog::TRunTIESeriesDialog(TIERecord* record, QWidget* parent)
    : TFocalSeriesRunDialog(record, kTransportOfIntensity, parent)
{
    using namespace rundialogforms;
    setObjectName(QStringLiteral("TRunTIESeriesDialog"));
    setWindowTitle(QStringLiteral("Transport of Intensity ExitWave Reconstruction"));
    setFixedSize(672, 375);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(SourceRow(this, QStringLiteral("Select Input Source for the Reconstruction...")));
    outer->addLayout(NameRow(this, QStringLiteral("File Name")));
    auto* series = new QGridLayout;
    AddField(series, 0, 0, this, "focusStep", QString::fromUtf8("Image Focus step [\u00c5]"));
    AddField(series, 0, 2, this, "numImages", QStringLiteral("# Images in Series"));
    AddField(series, 0, 4, this, "increment", QStringLiteral("Image Number Increment"));
    AddField(series, 1, 0, this, "sampling", QString::fromUtf8("Sampling [\u00c5/px] "));
    AddField(series, 1, 2, this, "voltage", QStringLiteral("Microscope Voltage [kV]"));
    outer->addLayout(series);
    auto* row = new QHBoxLayout;
    row->addWidget(AddCheck(this, "imagesAreSimulated", QStringLiteral("Simulated Images (no alignment/noise processing")));
    auto* customize = new QPushButton(QStringLiteral("Customize Reconstruction..."), this);
    customize->setObjectName(QStringLiteral("customizeReconstruction"));
    row->addWidget(customize);
    outer->addLayout(row);
    auto* groups = new QHBoxLayout;
    groups->addWidget(PreFilterGroup(this, false));
    QGroupBox* align = AlignmentGroup(this, false);
    // This box is added to the layout the shared helper gave the group, so the group must already
    // have a layout when it comes back.
    align->layout()->addWidget(AddCheck(align, "showAlignedImages", QStringLiteral("Display Aligned Images")));
    groups->addWidget(align);
    outer->addLayout(groups);
    outer->addWidget(ButtonBox(this), 0, Qt::AlignRight);
    UseSmallFont(this);
    // The button is created inside a form helper, so it is looked up by name, which works only
    // after the rows above are built.
    connect(findChild<QPushButton*>(QStringLiteral("selectImage")), &QPushButton::clicked, this,
            &TFocalSeriesRunDialog::selectReconstructionSeries);
    connect(customize, &QPushButton::clicked, this, &TFocalSeriesRunDialog::customizeReconstruction);
    FinishConstruction(QStringLiteral("Reconstruct"));
}

void TRunTIESeriesDialog::ShowRecordFields()
{
    TFocalSeriesRunDialog::ShowRecordFields();
    // Follows the base call, so the stored preFilter has the last word on the group's tick.
    SetChecked("preAlignmentProcessing", fWork.preFilter);
    SetChecked("showAlignedImages", fWork.showAlignedImages);
}

void TRunTIESeriesDialog::accept()
{
    if (!VerifyReconstructionSeries())
        return;
    TIERecord& r = fWork;
    float voltage = r.microscope.voltage, high = r.highFrequencyFilterValue, low = r.lowFrequencyFilterValue;
    float sampling = r.sampling, cutoff = r.phaseCorrelationCutoff;
    if (!ReadNumber("voltage", "the Voltage", voltage) || !ReadNumber("sampling", "the Sampling", sampling) ||
        !ReadNumber("highFrequencyFilterValue", "the High Frequency Limit", high) ||
        !ReadNumber("lowFrequencyFilterValue", "the Low Frequency Filter", low) ||
        !ReadNumber("phaseCorrelationCutoff", "the Cut-off", cutoff))
        return;
    // NaN fails both comparisons and is therefore refused too. With Sampling 0 and Voltage 0 the
    // alert names the Sampling.
    if (!(sampling > 0) || !(voltage > 0)) {
        ShowAlert(QStringLiteral("Improper Value for %1: it must be greater than 0.")
                      .arg(sampling > 0 ? QStringLiteral("the Voltage") : QStringLiteral("the Sampling")));
        return;
    }
    r.microscope.SetVoltage(voltage);
    r.highFrequencyFilterValue = high;
    r.lowFrequencyFilterValue = low;
    r.sampling = sampling;
    r.phaseCorrelationCutoff = cutoff;
    r.imagesAreSimulated = Check("imagesAreSimulated")->isChecked();
    r.wienerFilter = Check("wienerFilter")->isChecked();
    r.highFrequencyFilter = Check("highFrequencyFilter")->isChecked();
    r.lowFrequencyFilter = Check("lowFrequencyFilter")->isChecked();
    // The group's own tick is stored here, not a value worked out from the three filter boxes, so
    // preFilter can be true with no filter selected. ShowRecordFields puts the same tick back.
    r.preFilter = Group("preAlignmentProcessing")->isChecked();
    // 0 is stored for cross-correlation, 1 for the other choice.
    r.alignmentMethod = findChild<QRadioButton*>(QStringLiteral("alignCrossCorrelation"))->isChecked() ? 0 : 1;
    r.alignImages = Group("alignImages")->isChecked();
    r.showAlignedImages = Check("showAlignedImages")->isChecked();
    // Runs after the fields are stored and before the commit, so that the recomputed focus values
    // reach the caller's record too.
    RecomputeFocusValues();
    CommitRecord();
    QDialog::accept();
}
