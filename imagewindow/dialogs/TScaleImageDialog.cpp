/*
 * Links four fields, width and height each in pixels and percent, so that typing in one updates
 * the others. Each field's edit signal runs its own handler, which rewrites the other unit of the
 * same dimension and, with the aspect kept, both fields of the other dimension. The answer is read
 * from the percent fields alone; a pixel entry counts through the percentage worked out from it.
 */
#include "imagewindow/dialogs/TScaleImageDialog.h"
#include "core/ui/WidgetText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "image/TImage.h"

namespace scale_dialog {

// Six significant digits: 100 of 300 pixels becomes "33.3333", and that rounded text is what the
// getters later parse.
QString PercentText(double value) { return QString::number(float(value), 'g', 6); }
QString PixelText(double value) { return QString::number(std::lround(value)); }

QLineEdit* AddRow(QGridLayout* grid, int row, const char* before, const char* after, const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    grid->addWidget(new QLabel(QString::fromLatin1(before)), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(QString::fromLatin1(after)), row, 2);
    return edit;
}

} // namespace scale_dialog

TScaleImageDialog::TScaleImageDialog(const TImage* image, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TScaleImageDialog"));
    setWindowTitle(QStringLiteral("Scale Image"));
    setFixedSize(296, 234);
    // Without an image both sizes are 0: the pixel handlers then return early, and the aspect
    // falls back to 1.
    fWidth = image ? image->Width() : 0;
    fHeight = image ? image->Height() : 0;
    // An image of 400 x 300 gives 0.75: a width times this is the height, a height divided by it
    // is the width.
    fAspect = fWidth > 0 ? float(fHeight) / float(fWidth) : 1.0f;

    auto* layout = new QVBoxLayout(this);
    auto* pixels = new QGroupBox(QStringLiteral("Scale in Pixels"));
    auto* pixelGrid = new QGridLayout(pixels);
    fWidthPixels = scale_dialog::AddRow(pixelGrid, 0, "Width  ", "Pixels", "widthInPixels");
    fHeightPixels = scale_dialog::AddRow(pixelGrid, 1, "Height ", "Pixels", "heightInPixels");
    auto* percent = new QGroupBox(QStringLiteral("Scale in Percent"));
    auto* percentGrid = new QGridLayout(percent);
    fWidthPercent = scale_dialog::AddRow(percentGrid, 0, "Width  ", "%", "widthInPercent");
    fHeightPercent = scale_dialog::AddRow(percentGrid, 1, "Height ", "%", "heightInPercent");
    fKeepAspectBox = new QCheckBox(QStringLiteral("Keep Aspect Ratio"));
    fKeepAspectBox->setObjectName(QStringLiteral("keepAspectRatio"));
    // Must agree with the initial value of fKeepAspect, as the toggled signal is connected only
    // further down.
    fKeepAspectBox->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(pixels);
    layout->addWidget(percent);
    layout->addWidget(fKeepAspectBox);
    layout->addWidget(buttons);

    fWidthPixels->setText(QString::number(fWidth));
    fWidthPixels->selectAll();
    fHeightPixels->setText(QString::number(fHeight));
    fWidthPercent->setText(QStringLiteral("100"));
    fHeightPercent->setText(QStringLiteral("100"));
    setTabOrder(fWidthPixels, fHeightPixels);
    setTabOrder(fHeightPixels, fWidthPercent);
    setTabOrder(fWidthPercent, fHeightPercent);
    setTabOrder(fHeightPercent, fKeepAspectBox);
    setTabOrder(fKeepAspectBox, buttons);

    SetFormPointSizes(this, 10, 8);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited fires for the user's typing but not for setText, so the handlers can write each
    // other's fields without setting off a loop.
    connect(fWidthPixels, &QLineEdit::textEdited, this, &TScaleImageDialog::widthInPixelsChanged);
    connect(fHeightPixels, &QLineEdit::textEdited, this, &TScaleImageDialog::heightInPixelsChanged);
    connect(fWidthPercent, &QLineEdit::textEdited, this, &TScaleImageDialog::widthInPercentChanged);
    connect(fHeightPercent, &QLineEdit::textEdited, this, &TScaleImageDialog::heighthInPercentChanged);
    connect(fKeepAspectBox, &QCheckBox::toggled, this, &TScaleImageDialog::keepAspectRatioToggled);
}

float TScaleImageDialog::GetWidthPercent() const { return fWidthPercent->text().toFloat(); }
float TScaleImageDialog::GetHeightPercent() const { return fHeightPercent->text().toFloat(); }

// For a 400 x 300 image, typing 200 gives 50 % in both percent fields and 150 pixels of height.
// Text that is not an integer counts as 0.
void TScaleImageDialog::widthInPixelsChanged(const QString& text)
{
    if (fWidth <= 0)
        return;
    const int w = text.toInt();
    fWidthPercent->setText(scale_dialog::PercentText(w * 100.0 / fWidth));
    if (fKeepAspect) {
        fHeightPercent->setText(fWidthPercent->text());
        fHeightPixels->setText(scale_dialog::PixelText(double(w) * fAspect));
    }
}

// The mirror case: 150 typed for a 400 x 300 image gives 50 % and 150 / 0.75 = 200 pixels of
// width. The division is sound because past the guard the height is positive, so the aspect is
// too.
void TScaleImageDialog::heightInPixelsChanged(const QString& text)
{
    if (fHeight <= 0)
        return;
    const int h = text.toInt();
    fHeightPercent->setText(scale_dialog::PercentText(h * 100.0 / fHeight));
    if (fKeepAspect) {
        fWidthPercent->setText(fHeightPercent->text());
        fWidthPixels->setText(scale_dialog::PixelText(double(h) / fAspect));
    }
}

// The other side follows from the rounded pixel count, not from the percentage: 33.4 % of 400 is
// 133.6, shown as 134, and 134 * 0.75 = 100.5 is shown as 101.
void TScaleImageDialog::widthInPercentChanged(const QString& text)
{
    const double p = double(text.toFloat());
    const long w = std::lround(fWidth * p / 100.0);
    fWidthPixels->setText(QString::number(w));
    if (fKeepAspect) {
        fHeightPercent->setText(text);
        fHeightPixels->setText(scale_dialog::PixelText(double(w) * fAspect));
    }
}

void TScaleImageDialog::heighthInPercentChanged(const QString& text)
{
    const double p = double(text.toFloat());
    const long h = std::lround(fHeight * p / 100.0);
    fHeightPixels->setText(QString::number(h));
    // The aspect is 0 for an image with a width but no height, and the width is found by dividing
    // by it.
    if (fKeepAspect && fAspect > 0.0f) {
        fWidthPercent->setText(text);
        fWidthPixels->setText(scale_dialog::PixelText(double(h) / fAspect));
    }
}

// Only the flag changes here; the fields come back into step at the next edit.
void TScaleImageDialog::keepAspectRatioToggled(bool on) { fKeepAspect = on; }
