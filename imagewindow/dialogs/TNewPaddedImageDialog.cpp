/*
 * Asks for the size of a padded image and for the fill, either a typed value or the mean of the
 * image. The constructor takes sizes and fill mode from the caller's TPaddedImageRecord, and
 * accept() writes the fields back to it, while Cancel leaves it unchanged. No padding is done
 * here; the caller acts on the record after OK.
 */
#include "imagewindow/dialogs/TNewPaddedImageDialog.h"
#include "core/ui/WidgetText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TNewPaddedImageDialog::TNewPaddedImageDialog(TPaddedImageRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TNewPaddedImageDialog"));
    setWindowTitle(QStringLiteral("Pad Image"));
    resize(292, 259);
    auto* layout = new QVBoxLayout(this);
    auto* size = new QGroupBox(QStringLiteral("Size of Padded Image"));
    auto* sizeGrid = new QGridLayout(size);
    // Without a record the fields start at 128 x 128, and accept() later closes the dialog without
    // storing anything.
    fWidth = new QLineEdit(QString::number(record ? record->newWidth : 128));
    fWidth->setObjectName(QStringLiteral("width"));
    fHeight = new QLineEdit(QString::number(record ? record->newHeight : 128));
    fHeight->setObjectName(QStringLiteral("height"));
    sizeGrid->addWidget(new QLabel(QStringLiteral("Width ")), 0, 0);
    sizeGrid->addWidget(fWidth, 0, 1);
    sizeGrid->addWidget(new QLabel(QStringLiteral("Pixels")), 0, 2);
    sizeGrid->addWidget(new QLabel(QStringLiteral("Height")), 1, 0);
    sizeGrid->addWidget(fHeight, 1, 1);
    sizeGrid->addWidget(new QLabel(QStringLiteral("Pixels")), 1, 2);
    auto* value = new QGroupBox(QStringLiteral("Pad value"));
    auto* valueGrid = new QGridLayout(value);
    fPadWithValue = new QRadioButton(QStringLiteral("Pad with specified value"));
    fPadWithValue->setObjectName(QStringLiteral("padWithValue"));
    fValue = new QLineEdit(QStringLiteral("0"));
    fValue->setObjectName(QStringLiteral("value"));
    fPadWithMean = new QRadioButton(QStringLiteral("Pad with Mean of Image"));
    fPadWithMean->setObjectName(QStringLiteral("padWithMean"));
    valueGrid->addWidget(fPadWithValue, 0, 0);
    valueGrid->addWidget(fValue, 0, 1);
    valueGrid->addWidget(fPadWithMean, 1, 0, 1, 2);
    const bool mean = record && record->padWithMean;
    // Both buttons are set from one flag, so exactly one is on at the start; without a record that
    // is the typed value.
    fPadWithMean->setChecked(mean);
    fPadWithValue->setChecked(!mean);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(size);
    layout->addWidget(value);
    layout->addWidget(buttons);
    SetFormPointSizes(this, 10, 8);
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewPaddedImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TNewPaddedImageDialog::accept()
{
    if (fRecord) {
        // The sizes are stored as typed, and text that is not a whole number, such as "12.5", is
        // stored as 0. The range is left to the caller.
        fRecord->newWidth = fWidth->text().toInt();
        fRecord->newHeight = fHeight->text().toInt();
        if (fPadWithMean->isChecked()) {
            fRecord->padWithMean = true;
        } else {
            // padValue is written in this branch only; with the mean chosen it keeps its former
            // content.
            fRecord->padWithMean = false;
            fRecord->padValue = fValue->text().toFloat();
        }
    }
    // Comes last, so that the record is complete when the dialog reports Accepted.
    QDialog::accept();
}
