/*
 * Lets the user edit a pixel size and six microscope values as text over a record that belongs to
 * the caller. The constructor turns the record's numbers into field texts, taking the sampling
 * from the image's own calibration where it has one, and accept() turns the texts back into
 * numbers. The record is written in accept() alone, after its check has passed, so leaving by
 * Cancel keeps the former values. The texts are the sole state between the two: what a field does
 * not show is not stored.
 */
#include "reconstruction/ui/aberration/TAberrationMicroscopeSettingsDialog.h"

#include "core/Alerts.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace aberrationsettings {

QLineEdit* NumberEdit(const char* name, const QString& text, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setFixedWidth(60);
    return e;
}

} // namespace aberrationsettings

QString TAberrationMicroscopeSettingsDialog::SamplingText(const TImage& image, float recordSampling)
{
    switch (image.GetCalibrationUnit()) {
    case kUnitPixels:
        return QString::asprintf("%f", double(recordSampling));
    case kUnitAngstrom:
        return QString::asprintf("%f", double(image.XScale()));
    case kUnitNanometre:
        return QString::asprintf("%f", 10.0 * double(image.XScale()));
    default:
        return QStringLiteral("0.2");
    }
}

TAberrationMicroscopeSettingsDialog::TAberrationMicroscopeSettingsDialog(const TImage* image, TIERecord* record,
                                                                         QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace aberrationsettings;
    setWindowTitle(QStringLiteral("Microscope Settings"));
    setFixedSize(424, 240);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    const TMicroscope& m = record->microscope;
    auto* samplingLabel = new QLabel(QStringLiteral("Sampling [\u00c5/px]:  "), this);
    samplingLabel->setObjectName(QStringLiteral("label"));
    samplingLabel->setGeometry(20, 20, 120, 27);
    // Without an image the record's sampling is not consulted; the field then starts at 0.2.
    fSampling = NumberEdit("sampling", image ? SamplingText(*image, record->sampling) : QStringLiteral("0.2"), this);
    fSampling->setGeometry(140, 20, 71, 27);
    auto* box = new QGroupBox(QStringLiteral("Microscope Parameters"), this);
    box->setObjectName(QStringLiteral("groupBox"));
    box->setGeometry(20, 50, 391, 141);
    QFont title = font();
    title.setPointSize(10);
    box->setFont(title);
    // The rows keep the dialog's 8 pt; only the box's title is larger.
    auto* rowsArea = new QWidget(box);
    rowsArea->setFont(small);
    rowsArea->setGeometry(20, 30, 355, 95);
    auto* grid = new QGridLayout(rowsArea);
    grid->setContentsMargins(0, 0, 0, 0);
    // The formats decide the precision that survives, because accept() reads these texts back even
    // when nobody edited them. A divergence of 0.126 is shown as "0.13", and "Continue" then
    // stores 0.13.
    fVoltage = NumberEdit("voltage", QString::asprintf("%.0f", double(m.voltage)), rowsArea);
    fDivergence = NumberEdit("div", QString::asprintf("%.2f", double(m.divergence)), rowsArea);
    fCs = NumberEdit("cs", QString::asprintf("%.4f", double(m.cs3)), rowsArea);
    fCs5 = NumberEdit("cs5", QString::asprintf("%.2f", double(m.cs5)), rowsArea);
    fDelta = NumberEdit("delta", QString::asprintf("%.0f", double(m.focusSpread)), rowsArea);
    fAperture = NumberEdit("aperture", QString::asprintf("%.2f", double(m.objectiveApertureOuter)), rowsArea);
    const std::pair<const char*, QLineEdit*> rows[3][2] = {
        {{"Voltage [kV] ", fVoltage}, {"Divergence [mrad]", fDivergence}},
        {{"Cs [mm]", fCs}, {"Cs5 [mm]", fCs5}},
        {{"Focus Spread [\u00c5]", fDelta}, {"Lens Aperture [1/\u00c5]", fAperture}}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) {
            // Each pair takes two grid columns, the label in 2c and its field in 2c + 1, so the
            // right-hand pairs sit in columns 2 and 3.
            grid->addWidget(new QLabel(QString::fromUtf8(rows[r][c].first), rowsArea), r, 2 * c);
            grid->addWidget(rows[r][c].second, r, 2 * c + 1);
        }
    // The fields were created row by row. These calls chain them by column instead: voltage, Cs,
    // focus spread, then divergence, Cs5, aperture.
    setTabOrder(fCs, fDelta);
    setTabOrder(fDelta, fDivergence);
    setTabOrder(fDivergence, fCs5);
    setTabOrder(fCs5, fAperture);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(192, 200, 223, 32);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Continue"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TAberrationMicroscopeSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TAberrationMicroscopeSettingsDialog::reject);
}

void TAberrationMicroscopeSettingsDialog::accept()
{
    // The record is the program's reconstruction record: a sampling or a
    // voltage the correction cannot use is refused before anything is stored.
    bool samplingOk = false, voltageOk = false;
    const float sampling = fSampling->text().toFloat(&samplingOk), voltage = fVoltage->text().toFloat(&voltageOk);
    // The comparisons are negated so that NaN fails them too; the text "nan" converts without an
    // error, and so does "inf", which the finite test catches.
    if (!samplingOk || !voltageOk || !(sampling > 0) || !(voltage > 0) || !std::isfinite(sampling) ||
        !std::isfinite(voltage)) {
        ShowAlert(QStringLiteral("The sampling and the voltage must be positive numbers"));
        // Returning before QDialog::accept() keeps the dialog open with the typed texts for
        // correction.
        return;
    }
    TMicroscope& m = fRecord->microscope;
    fRecord->sampling = sampling;
    m.voltage = voltage;
    m.cs3 = fCs->text().toFloat();
    m.cs5 = fCs5->text().toFloat();
    m.focusSpread = fDelta->text().toFloat();
    m.divergence = fDivergence->text().toFloat();
    m.objectiveApertureOuter = fAperture->text().toFloat();
    QDialog::accept();
}
