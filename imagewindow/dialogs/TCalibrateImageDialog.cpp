/*
 * Calibrates an image from a line of known length: the user types the real length, and dividing it
 * by the pixel length gives the scale. The constructor shows the present calibration, each valid
 * edit recomputes the scale and the two read-only fields, and accept writes the result to the
 * image. The scale is written only after such an edit, while the unit is written on every OK. The
 * image is held by plain pointer and must outlive the dialog.
 */
#include "imagewindow/dialogs/TCalibrateImageDialog.h"
#include "core/ui/WidgetText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "image/CalibrationUnit.h"
#include "image/TImage.h"

namespace calibrate_dialog {

QString General(double value, int digits) { return QString::number(value, 'g', digits); }

// Buttons top to bottom with their unit codes.
struct UnitButton {
    const char* name;
    const char* text;
    // Also the key under which the button is stored in fUnitButtons.
    int unit;
};
// Both the constructor and ChosenUnit walk this table, so a unit added here gets its button and is
// recognised on OK. The tab order has its own list in the constructor.
const UnitButton kUnitButtons[] = {
    {"pixel", "Pixel", kUnitPixels},
    {"inversePixel", "1/Pixel", kUnitReciprocalPixels},
    {"angstrom", "\u00c5ngstr\u00f8m", kUnitAngstrom},
    {"inverseAngstrom", "1/\u00c5ngstr\u00f8m", kUnitReciprocalAngstrom},
    {"nanometer", "nanometer", kUnitNanometre},
    {"inverseNanometer", "1/nanometer", kUnitReciprocalNanometre},
};

} // namespace calibrate_dialog

TCalibrateImageDialog::TCalibrateImageDialog(TImage* image, float lengthInPixels, QWidget* parent)
    : QDialog(parent), fImage(image), fLength(lengthInPixels)
{
    setObjectName(QStringLiteral("TCalibrateImageDialog"));
    setWindowTitle(QStringLiteral("Calibrate Distance"));
    setFixedSize(428, 230);
    // Only the X scale is read, so the lengths shown assume square pixels. Without an image the
    // scale is 1 unit per pixel.
    fCalibration = image ? double(image->XScale()) : 1.0;

    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* lineGroup = new QGroupBox(QStringLiteral("Line Length"));
    auto* lineLayout = new QVBoxLayout(lineGroup);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(new QLabel(QStringLiteral("Length in Pixels")));
    // Rounded for display only: a line of 100.6 pixels shows 101, but the calculations use 100.6.
    auto* pixels = new QLabel(QString::number(std::lround(double(fLength))));
    pixels->setObjectName(QStringLiteral("lengthInPixels"));
    lengthRow->addWidget(pixels);
    lineLayout->addLayout(lengthRow);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(40);
    const double calibrated = fCalibration * double(fLength);
    fCalibratedLength = new QLineEdit(calibrate_dialog::General(calibrated, 6));
    fCalibratedLength->setObjectName(QStringLiteral("calibratedLength"));
    fInverseLength = new QLineEdit(calibrate_dialog::General(1.0 / calibrated, 4));
    fInverseLength->setObjectName(QStringLiteral("inverseCalibratedLength"));
    // The inverse length and the calibration are derived values, so they are disabled and only the
    // calibrated length can be typed.
    fInverseLength->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Calibrated length")), 0, 0);
    grid->addWidget(fCalibratedLength, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Inverse length")), 1, 0);
    grid->addWidget(fInverseLength, 1, 1);
    lineLayout->addLayout(grid);
    auto* calRow = new QHBoxLayout;
    calRow->addWidget(new QLabel(QStringLiteral("Calibration [unit/pixel]")));
    fCalibrationText = new QLineEdit(calibrate_dialog::General(fCalibration, 4));
    fCalibrationText->setObjectName(QStringLiteral("calibration"));
    fCalibrationText->setEnabled(false);
    calRow->addWidget(fCalibrationText);
    lineLayout->addLayout(calRow);

    auto* unitGroup = new QGroupBox(QStringLiteral("Unit"));
    auto* unitLayout = new QVBoxLayout(unitGroup);
    const int unit = image ? image->GetCalibrationUnit() : kUnitPixels;
    bool preset = false;
    for (const calibrate_dialog::UnitButton& b : calibrate_dialog::kUnitButtons) {
        auto* button = new QRadioButton(QString::fromUtf8(b.text));
        button->setObjectName(QLatin1String(b.name));
        unitLayout->addWidget(button);
        // Filled for each table entry before the tab order below looks the buttons up by code.
        fUnitButtons[b.unit] = button;
        if (b.unit == unit) {
            button->setChecked(true);
            preset = true;
        }
    }
    // The image's unit has no button, so none is ticked; unless the user picks one, ChosenUnit
    // falls back to pixels.
    if (!preset)
        std::fputs("Radiobutton == nullptr \n", stdout);
    row->addWidget(lineGroup);
    row->addWidget(unitGroup);
    outer->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    outer->addWidget(buttons);
    setTabOrder(fCalibratedLength, fInverseLength);
    setTabOrder(fInverseLength, fCalibrationText);
    QWidget* previous = fCalibrationText;
    // Differs from the order on screen: Tab visits angstrom and nanometer before their two
    // reciprocals.
    for (int code : {kUnitPixels, kUnitReciprocalPixels, kUnitAngstrom, kUnitNanometre, kUnitReciprocalAngstrom,
                     kUnitReciprocalNanometre}) {
        setTabOrder(previous, fUnitButtons[code]);
        previous = fUnitButtons[code];
    }
    setTabOrder(previous, buttons);
    SetFormPointSizes(this, 10, 8);
    connect(buttons, &QDialogButtonBox::accepted, this, &TCalibrateImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited fires for typing but not for setText, so filling the field from code would not
    // count as a new calibration.
    connect(fCalibratedLength, &QLineEdit::textEdited, this, &TCalibrateImageDialog::calibratedLengthEdited);
}

// Relies on the buttons sharing one parent, which lets at most one be ticked.
int TCalibrateImageDialog::ChosenUnit() const
{
    for (const calibrate_dialog::UnitButton& b : calibrate_dialog::kUnitButtons)
        if (fUnitButtons[b.unit]->isChecked())
            return b.unit;
    return kUnitPixels;
}

// For a 200 pixel line, typing 50 gives a scale of 50 / 200 = 0.25 and an inverse length of 0.02.
void TCalibrateImageDialog::calibratedLengthEdited(const QString& text)
{
    if (text.isNull())
        return;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Half-typed or unusable text is ignored, so the last valid scale stays in force and the other
    // two fields go on showing it. The length test keeps the division below from dividing by zero.
    if (!ok || !(v > 0.0) || !std::isfinite(v) || !(fLength > 0.0f))
        return;
    // The fields show 4 digits; the scale keeps full precision.
    fCalibration = v / double(fLength);
    // Set only after a valid value, since accept takes it as leave to overwrite the image's scale.
    fLengthEdited = true;
    fInverseLength->setText(calibrate_dialog::General(1.0 / v, 4));
    fCalibrationText->setText(calibrate_dialog::General(fCalibration, 4));
}

// Without an image there is nothing to store and the dialog simply closes.
void TCalibrateImageDialog::accept()
{
    if (fImage) {
        // Without a typed length the scale stays exactly as it was.
        if (fLengthEdited) {
            // One line gives one scale, so both axes receive it, and a Y scale that differed from
            // X is replaced.
            const float c = float(fCalibration);
            fImage->SetScale(c, c);
        }
        fImage->SetCalibrationUnit(ChosenUnit());
        // Called after the scale and the unit are stored, so that it works from the new values.
        fImage->UpdateUnitStrings();
    }
    QDialog::accept();
}
