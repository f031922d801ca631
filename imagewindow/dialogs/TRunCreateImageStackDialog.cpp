/*
 * Describes a numbered series of image files in the caller's TIERecord, from which a stack is then
 * built. selectFirstImage opens the first file to learn its size, format and base name;
 * VerifySeries copies the editable fields to the record, finds the first number and checks the
 * files. That check runs after the selection, after the inspection and again on OK, because the
 * fields can change in between. RunNewImageStackCommand owns the record and starts the creation
 * only after OK. A file that already holds a stack is displayed directly and ends the dialog as if
 * cancelled.
 */
#include "imagewindow/dialogs/TRunCreateImageStackDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <memory>

#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/ImageStackFromFiles.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/open/StackSeriesCheck.h"
#include "fileformats/open/TIERecord.h"
#include "fileformats/ui/OpenImageFileDialog.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/TImageSeriesInspectionDialog.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace {
// A field as a 16-bit record value: text that is no number counts as 0,
// larger numbers are held at the field's limits.
std::int16_t SeriesField(const QLineEdit* field)
{
    // Parsing to a wide type first lets the clamp work: "40000" becomes 32767, where a bare cast
    // would wrap to -25536. Digits too many even for long long fail to parse and give 0.
    const long long v = field->text().trimmed().toLongLong();
    return std::int16_t(std::clamp<long long>(v, std::numeric_limits<std::int16_t>::min(),
                                              std::numeric_limits<std::int16_t>::max()));
}
} // namespace

TRunCreateImageStackDialog::TRunCreateImageStackDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TRunCreateImageStackDialog"));
    setWindowTitle(QStringLiteral("Create Image Stack from Files"));
    // RunNewImageStackCommand opens the dialog without a parent, so closing it as the last window
    // could otherwise quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Experimental Image Series"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* form = new QFormLayout(group);
    auto* select = new QPushButton(QStringLiteral("Select First Image..."), group);
    select->setObjectName(QStringLiteral("selectImage"));
    fFileName = new QLabel(QStringLiteral("-"), group);
    fFileName->setObjectName(QStringLiteral("fileName"));
    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(select);
    firstRow->addWidget(new QLabel(QStringLiteral("File Name"), group));
    firstRow->addWidget(fFileName, 1);
    form->addRow(firstRow);
    fBaseName = new QLineEdit(group);
    fBaseName->setObjectName(QStringLiteral("baseName"));
    form->addRow(QStringLiteral("Base Name"), fBaseName);
    fNumberOfImages = new QLineEdit(QStringLiteral("10"), group);
    fNumberOfImages->setObjectName(QStringLiteral("numberOfImages"));
    form->addRow(QStringLiteral("# of Images"), fNumberOfImages);
    fNumberIncrement = new QLineEdit(QStringLiteral("1"), group);
    fNumberIncrement->setObjectName(QStringLiteral("numberIncrement"));
    form->addRow(QStringLiteral("Image number increment"), fNumberIncrement);
    fCheckSeries = new QPushButton(QStringLiteral("Check Image Series..."), group);
    fCheckSeries->setObjectName(QStringLiteral("checkImageSeries"));
    form->addRow(fCheckSeries);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    fCreate = buttons->button(QDialogButtonBox::Ok);
    fCreate->setText(QStringLiteral("Create Stack"));
    // Stays disabled until a check succeeds and OfferCreate enables it. A later failed check does
    // not disable it again, which is one reason why accept() verifies once more.
    fCreate->setEnabled(false);
    setFixedSize(554, 204);

    connect(select, &QPushButton::clicked, this, &TRunCreateImageStackDialog::selectFirstImage);
    connect(fCheckSeries, &QPushButton::clicked, this, &TRunCreateImageStackDialog::checkImageSeries);
    connect(buttons, &QDialogButtonBox::accepted, this, &TRunCreateImageStackDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Drops what an earlier use left in the record. This happens on opening, so a cancelled dialog
    // has cleared these entries too.
    if (fRecord) {
        fRecord->seriesInOneFile = false;
        fRecord->imageStack.reset();
        fRecord->folderPath.clear();
        fRecord->seriesPath.clear();
    }
}

void TRunCreateImageStackDialog::CopyFieldsToRecord()
{
    // Needs a non-null fRecord, which the callers test first. The name passes through Latin-1, so
    // characters outside that set do not survive, and it is cut to 255 characters.
    fRecord->baseName = QString::fromLatin1(fBaseName->text().toLatin1()).left(255);
    fRecord->imageCount = SeriesField(fNumberOfImages);
    fRecord->increment = SeriesField(fNumberIncrement);
}

void TRunCreateImageStackDialog::OfferCreate()
{
    // Called only after VerifySeries has succeeded. Being the default button with the focus, it
    // lets Enter create the stack.
    fCreate->setEnabled(true);
    fCreate->setDefault(true);
    fCreate->setFocus();
}

void TRunCreateImageStackDialog::selectFirstImage()
{
    if (!fRecord)
        return;
    const QString path = AskSeriesFirstFile(
        fRecord->folderPath, QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.bin)"));
    if (path.isEmpty())
        return;
    fPath = path;
    fRecord->seriesPath = path;

    TImage* image = nullptr;
    // An exception from the reader is turned into a null image, so both kinds of failure end in
    // the alert below and nothing is thrown out of the slot into Qt's event handling.
    try {
        image = OpenImageFile(path);
    } catch (...) {
        image = nullptr;
    }
    if (!image) {
        // The reader has said why; the series cannot start with this file.
        ShowAlert(QStringLiteral("The first image %1 could not be read").arg(QFileInfo(path).fileName()));
        return;
    }
    if (image->GetType() == TStackImage::kStackImageKind && image->GetOwningStack()) {
        ShowAlert(QStringLiteral("This is a multi-image file. An ImageStack will be created automatically"));
        image->GetOwningStack()->Display();
        // If the stack got a window, its image has to stay alive for it. Without a window nothing
        // displays it, so it is deleted here.
        if (!image->GetOwningStack()->GetWindow())
            DeleteOpenedImage(image);
        // Rejecting makes RunNewImageStackCommand skip the creation, so no second stack is built
        // from the same file.
        reject();
        return;
    }
    const QFileInfo info(path);
    fRecord->folderPath = info.absolutePath();
    fRecord->fileExtension = (QStringLiteral(".") + info.suffix()).left(15);

    const QString completeBase = QString::fromLatin1(info.completeBaseName().toLatin1());
    // This is only a warning and the selection continues; VerifySeries at the end decides whether
    // the name can be used.
    if (!std::any_of(completeBase.begin(), completeBase.end(), [](QChar c) { return c.isDigit(); }))
        ShowAlert(QStringLiteral("File name does not contain a sequence number"));
    const QString base = StackSeriesBaseName(completeBase, fRecord->fileExtension).left(255);
    fRecord->baseName = base;
    fRecord->fileFormat = image->FileKind();
    fRecord->imageWidth = image->Width();
    fRecord->imageHeight = image->Height();
    // The image was opened just to read its properties, so it can go once format, width and height
    // have been copied.
    DeleteOpenedImage(image);
    fRecord->customFocii = false;
    TakeRawImportSettings(*fRecord);
    fRecord->seriesReady = true;

    fFileName->setText(info.fileName());
    // Must be set before VerifySeries, which copies the field back into the record and would
    // otherwise replace the new base name with the old text.
    fBaseName->setText(base);
    fCheckSeries->setEnabled(true);
    if (VerifySeries())
        OfferCreate();
}

bool TRunCreateImageStackDialog::VerifySeries()
{
    if (!fRecord)
        return false;
    CopyFieldsToRecord();
    const QString name = QFileInfo(fPath).fileName();
    int first = 0, code = 0;
    // The file name comes from the selected path but the base name from the editable field, so
    // changing the field can make a series fail that passed before. The empty name is tested first
    // and means that no file has been selected.
    if (name.isEmpty() || !FindStackSeriesNumber(name, fRecord->baseName, first, code)) {
        ShowAlert(name.isEmpty() ? QStringLiteral("Select the first image of the series first")
                                 : QStringLiteral("No sequence number follows the base name in %1").arg(name));
        return false;
    }
    fRecord->firstNumber = std::int16_t(first);
    fRecord->numberDigits = code;
    QString message;
    if (!CheckStackSeriesFiles(*fRecord, message)) {
        ShowAlert(message);
        return false;
    }
    return true;
}

void TRunCreateImageStackDialog::checkImageSeries()
{
    if (!fRecord)
        return;
    // Brings the record up to date with what is typed, since the inspection dialog is given the
    // record and not the fields.
    CopyFieldsToRecord();
    {
        // The block destroys the inspection dialog before VerifySeries below can show an alert.
        TImageSeriesInspectionDialog inspection(fRecord, this);
        RunModalDialog(&inspection);
    }
    if (VerifySeries())
        OfferCreate();
}

void TRunCreateImageStackDialog::accept()
{
    // On failure the dialog stays open, and VerifySeries has already told the user why. A null
    // record also stops here, so the lines below can use fRecord freely.
    if (!VerifySeries())
        return;
    const QFileInfo info(fPath);
    fRecord->seriesPath = fPath;
    fRecord->folderPath = info.absolutePath();
    // Stores the extension without its dot, "tif" rather than the ".tif" set by selectFirstImage.
    // It has to follow VerifySeries, which hands the record to the file check with the extension
    // it held until then.
    fRecord->fileExtension = info.suffix().left(14);
    QDialog::accept();
}

void RunNewImageStackCommand()
{
    // Declared before the dialog and so destroyed after it, because the dialog keeps a plain
    // pointer to the record.
    TIERecord record;
    TRunCreateImageStackDialog dialog(&record, nullptr);
    if (RunModalDialog(&dialog) == QDialog::Accepted)
        CreateImageStackFromFiles(record);
}
