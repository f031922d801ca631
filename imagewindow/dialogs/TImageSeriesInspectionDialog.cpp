/*
 * Steps through a numbered image series in a view, showing each image directly or as its Fourier
 * transform. Images come either from a stack already in memory or from one file per index;
 * ReadImageAt() hides the difference and returns a fresh copy, which Show() passes to the view.
 * Step() moves the index and puts it back if loading fails, so index, label and picture stay
 * together. The view mode is kept in fShowingImage and applies to each newly loaded image.
 */
#include "imagewindow/dialogs/TImageSeriesInspectionDialog.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Alerts.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/ImageStackFromFiles.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "stack/TImageStack.h"

TImageSeriesInspectionDialog::TImageSeriesInspectionDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TImageSeriesInspectionDialog"));
    setWindowTitle(QStringLiteral("Image Series Inspection Window"));
    setFixedSize(900, 664);
    fView = new TImageWidget(this);
    fView->setObjectName(QStringLiteral("imageView"));
    fView->setGeometry(12, 12, 640, 640);
    // Details of the series are looked at closely: the wheel and the zoom tool zoom.
    fView->Switches().zoom = true;

    auto* group = new QGroupBox(QStringLiteral("View"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setGeometry(670, 12, 218, 80);
    auto* groupLayout = new QVBoxLayout(group);
    fViewImage = new QRadioButton(QStringLiteral("Image"), group);
    fViewImage->setObjectName(QStringLiteral("viewImage"));
    fViewTransform = new QRadioButton(QStringLiteral("Fourier Transform"), group);
    fViewTransform->setObjectName(QStringLiteral("viewFourierTransform"));
    groupLayout->addWidget(fViewImage);
    groupLayout->addWidget(fViewTransform);

    auto* label = new QLabel(QStringLiteral("Displayed Image:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(670, 110, 218, 20);
    fImageName = new QLabel(QStringLiteral("Image Name"), this);
    fImageName->setObjectName(QStringLiteral("imageName"));
    fImageName->setGeometry(670, 132, 218, 20);
    fPrevious = new QPushButton(QStringLiteral("Previous"), this);
    fPrevious->setObjectName(QStringLiteral("previousImage"));
    fPrevious->setGeometry(670, 170, 100, 28);
    fNext = new QPushButton(QStringLiteral("Next"), this);
    fNext->setObjectName(QStringLiteral("nextImage"));
    fNext->setGeometry(788, 170, 100, 28);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    dismiss->setGeometry(788, 624, 100, 28);

    connect(fViewImage, &QRadioButton::clicked, this, &TImageSeriesInspectionDialog::viewImage);
    connect(fViewTransform, &QRadioButton::clicked, this, &TImageSeriesInspectionDialog::viewFourierTransform);
    connect(fPrevious, &QPushButton::clicked, this, &TImageSeriesInspectionDialog::viewPreviousImage);
    connect(fNext, &QPushButton::clicked, this, &TImageSeriesInspectionDialog::viewNextImage);
    connect(dismiss, &QPushButton::clicked, this, &QDialog::accept);

    // Without a record the window opens empty and Step() does nothing. FileNameAt() and
    // ReadImageAt() use the record unchecked, so their callers have to test it first, as here.
    if (fRecord) {
        QString ignored;
        if (TImage* first = ReadImageAt(0, fRecord->seriesPath, ignored))
            Show(first);
    }
    // setChecked() does not emit clicked, so viewImage() does not run; fShowingImage already
    // starts as true to match.
    fViewImage->setChecked(true);
    fPrevious->setEnabled(false);
    fNext->setEnabled(true);
    if (fRecord)
        fImageName->setText(QFileInfo(fRecord->seriesPath).fileName());
}

QString TImageSeriesInspectionDialog::FileNameAt(int index) const
{
    // The index counts from 0, the file number from firstNumber in steps of increment: index 3
    // with first number 10 and increment 2 gives 16.
    const std::int16_t number = std::int16_t(fRecord->increment * index + fRecord->firstNumber);
    return SeriesFileName(*fRecord, number);
}

TImage* TImageSeriesInspectionDialog::ReadImageAt(int index, const QString& path, QString& label) const
{
    // A stack in memory takes precedence, and path is then not used.
    if (TImageStack* stack = fRecord->imageStack.get()) {
        TImage* frame = stack->GetImage(index);
        if (!frame)
            return nullptr;
        label = QStringLiteral("%1%2 #%3")
                    .arg(fRecord->baseName, fRecord->fileExtension)
                    .arg(fRecord->increment * index + fRecord->firstNumber);
        return new TImage(*frame);
    }
    // Set before reading, so that Step() can name the file in its message when the read fails.
    label = QFileInfo(path).fileName();
    TImage* read = nullptr;
    try {
        read = ReadSeriesFile(*fRecord, path);
    } catch (...) {
        // An exception from a reader is turned into the same null result as an unreadable file, so
        // callers have one failure to handle.
        read = nullptr;
    }
    if (!read || !read->HasPixels()) {
        DeleteOpenedImage(read);
        return nullptr;
    }
    // A plain copy: the view deletes what it shows, and a reader's stack
    // image is freed with its stack.
    auto* copy = new TImage(*read);
    // Only after the copy is made, since this may free the pixels it was made from.
    DeleteOpenedImage(read);
    return copy;
}

// The view takes over the image, and fImage is only a pointer to what it shows; it must be
// replaced together with the view's image or it would point to a deleted one.
void TImageSeriesInspectionDialog::Show(TImage* image)
{
    fView->SetImage(image, true);
    fImage = image;
}

void TImageSeriesInspectionDialog::viewFourierTransform()
{
    // A click on the button that is already checked arrives here too; without this test the image
    // would be transformed twice.
    if (!fShowingImage)
        return;
    // Changed even when no image is loaded, so the next image loaded by Step() appears in the
    // chosen mode.
    fShowingImage = false;
    if (!fImage)
        return;
    fImage->FFT();
    fImage->RebuildDisplay(true);
    fView->update();
}

void TImageSeriesInspectionDialog::viewImage()
{
    if (fShowingImage)
        return;
    fShowingImage = true;
    if (!fImage)
        return;
    // Undoes the transform made in place on the shown image, so the file need not be read again.
    fImage->IFFT(false);
    fImage->RebuildDisplay(true);
    fView->update();
}

void TImageSeriesInspectionDialog::Step(int step)
{
    if (!fRecord)
        return;
    // At least 1, because clamp() needs an upper bound that is not below the lower one: a count of
    // 0 would give the range 0 to -1.
    const int count = std::max<int>(1, fRecord->imageStack ? fRecord->imageStack->GetCount() : fRecord->imageCount);
    const int previous = fIndex;
    // At the ends the index stays put: with 5 images, a step of +1 from index 4 gives 4 again.
    fIndex = std::int16_t(std::clamp(fIndex + step, 0, count - 1));
    QString path;
    if (!fRecord->imageStack) {
        const QString name = FileNameAt(fIndex);
        path = fRecord->folderPath + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path)) {
            // Nothing has been shown yet, so restoring the index is enough to match the picture
            // still in the view.
            fIndex = std::int16_t(previous);
            ShowAlert(QStringLiteral("The file %1 does not exist!").arg(name));
            return;
        }
    }
    QString label;
    TImage* image = ReadImageAt(fIndex, path, label);
    if (!image) {
        fIndex = std::int16_t(previous);
        ShowAlert(QStringLiteral("Failed to load %1").arg(label));
        return;
    }
    Show(image);
    // A loaded image arrives untransformed, so in transform mode it is transformed here to match
    // the checked button.
    if (!fShowingImage) {
        fImage->FFT();
        fImage->RebuildDisplay(true);
    }
    fImageName->setText(label);
    // Set from the new position: with 5 images, index 4 turns Next off and index 0 turns Previous
    // off.
    fNext->setEnabled(fIndex + 1 < count);
    fPrevious->setEnabled(fIndex > 0);
    fView->update();
}

void TImageSeriesInspectionDialog::viewNextImage() { Step(1); }

void TImageSeriesInspectionDialog::viewPreviousImage() { Step(-1); }
