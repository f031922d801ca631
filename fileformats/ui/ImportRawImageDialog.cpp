/*
 * Collects the layout of a raw pixel file from the user and stores it in the caller's record on
 * OK. While automatic estimation is checked, a change of type, offset or depth recomputes both
 * sides, and a typed side recomputes the other side or, for a multi-image file, the number of
 * images. The working members hold the numbers these slots share, with fPixelsPerImage as the link
 * between width and height. The final values are read from the widgets, not from those members.
 */
#include "fileformats/ui/ImportRawImageDialog.h"

#include "fileformats/common/PixelTypes.h"
#include "fileformats/open/RawImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The record is read here and written again in accept, so it must be non-null and outlive the
// dialog.
TImportRawImageDialog::TImportRawImageDialog(TRawImportRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setWindowTitle(QStringLiteral("Import Raw Image"));
    setFixedWidth(514);
    setMinimumHeight(288);
    setMaximumHeight(400);
    resize(514, 356);
    auto* layout = new QVBoxLayout(this);

    auto* fileGroup = new QGroupBox(QStringLiteral("File"), this);
    auto* fileForm = new QFormLayout(fileGroup);
    fileName = new QLabel(record->fileName, fileGroup);
    fileName->setObjectName(QStringLiteral("fileName"));
    fileLength = new QLabel(QString::number(record->fileLength), fileGroup);
    fileLength->setObjectName(QStringLiteral("fileLength"));
    fileForm->addRow(QStringLiteral("File Name:"), fileName);
    fileForm->addRow(QStringLiteral("Length:"), fileLength);
    layout->addWidget(fileGroup);

    auto* typeGroup = new QGroupBox(QStringLiteral("Data Type"), this);
    auto* typeLayout = new QVBoxLayout(typeGroup);
    dataType = new QComboBox(typeGroup);
    dataType->setObjectName(QStringLiteral("dataType"));
    dataType->addItems({"Integer 1 Byte Signed", "Integer 1 Byte Unsigned", "Integer 2 Bytes Signed",
                        "Integer 2 Bytes Unsigned", "Integer 4 Bytes Signed", "Integer 4 Bytes Unsigned",
                        "Real 4 Bytes", "Real 8 Bytes", "Complex 4 Bytes", "Complex 8 Bytes"});
    typeLayout->addWidget(dataType);
    layout->addWidget(typeGroup);

    auto* sizeGroup = new QGroupBox(QStringLiteral("Size"), this);
    auto* sizeForm = new QFormLayout(sizeGroup);
    adjustSize = new QCheckBox(QStringLiteral("Automatically Estimate Sizes"), sizeGroup);
    adjustSize->setObjectName(QStringLiteral("adjustSize"));
    adjustSize->setChecked(true);
    imageWidth = new QLineEdit(sizeGroup);
    imageWidth->setObjectName(QStringLiteral("imageWidth"));
    imageHeight = new QLineEdit(sizeGroup);
    imageHeight->setObjectName(QStringLiteral("imageHeight"));
    imageAngle = new QLineEdit(QString::number(double(record->angle), 'g', 6), sizeGroup);
    imageAngle->setObjectName(QStringLiteral("imageAngle"));
    sizeForm->addRow(adjustSize);
    sizeForm->addRow(QStringLiteral("Width:"), imageWidth);
    sizeForm->addRow(QStringLiteral("Height:"), imageHeight);
    sizeForm->addRow(QStringLiteral("Angle:"), imageAngle);
    layout->addWidget(sizeGroup);

    auto* offsetGroup = new QGroupBox(QStringLiteral("Offset to Image Data"), this);
    auto* offsetForm = new QFormLayout(offsetGroup);
    byteOffset = new QLineEdit(QString::number(record->byteOffset), offsetGroup);
    byteOffset->setObjectName(QStringLiteral("byteOffset"));
    swapBytes = new QCheckBox(QStringLiteral("Swap Bytes"), offsetGroup);
    swapBytes->setObjectName(QStringLiteral("swapBytes"));
    swapBytes->setChecked(record->swapBytes);
    offsetForm->addRow(QStringLiteral("Data Offset In Bytes"), byteOffset);
    offsetForm->addRow(swapBytes);
    layout->addWidget(offsetGroup);

    multiImageFile = new QGroupBox(QStringLiteral("Multi Image File"), this);
    multiImageFile->setObjectName(QStringLiteral("multiImageFile"));
    multiImageFile->setCheckable(true);
    multiImageFile->setChecked(false);
    auto* multi = new QHBoxLayout(multiImageFile);
    imageDepth = new QLineEdit(QString::number(record->depth), multiImageFile);
    imageDepth->setObjectName(QStringLiteral("imageDepth"));
    readFrom = new QLineEdit(QStringLiteral("1"), multiImageFile);
    readFrom->setObjectName(QStringLiteral("readFrom"));
    readTo = new QLineEdit(QStringLiteral("1"), multiImageFile);
    readTo->setObjectName(QStringLiteral("readTo"));
    readAll = new QCheckBox(QStringLiteral("All"), multiImageFile);
    readAll->setObjectName(QStringLiteral("readAll"));
    readAll->setChecked(true);
    multi->addWidget(new QLabel(QStringLiteral("Number of  Images:"), multiImageFile));
    multi->addWidget(imageDepth);
    multi->addWidget(new QLabel(QStringLiteral("Read Image"), multiImageFile));
    multi->addWidget(readFrom);
    multi->addWidget(new QLabel(QStringLiteral("to"), multiImageFile));
    multi->addWidget(readTo);
    multi->addWidget(readAll);
    layout->addWidget(multiImageFile);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TImportRawImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Working values.
    fDataType = (record->dataType >= 1 && record->dataType <= 10) ? record->dataType : 4;
    // The estimate needs the pixel size, the offset, the remaining bytes and the depth, so all
    // four are set before Estimate can run below.
    fBytesPerPixel = PixelTypeBytes(fDataType);
    fOffset = record->byteOffset;
    fDataBytes = record->fileLength - fOffset;
    fDepth = 1;
    // Types count from 1 and combo box rows from 0, so the fallback type 4 selects row 3, "Integer
    // 2 Bytes Unsigned".
    dataType->setCurrentIndex(fDataType - 1);
    const TRawImportDefaults& defaults = RawImportDefaults();
    if (record->fileLength == defaults.lastFileLength) {
        imageWidth->setText(QString::number(defaults.settings.width));
        imageHeight->setText(QString::number(defaults.settings.height));
        // Keeps the product of the reused sides so that typing one still yields the other: 1024 by
        // 512 stores 524288, and a typed width of 2048 then gives a height of 256.
        fPixelsPerImage = std::int64_t(defaults.settings.width) * defaults.settings.height;
    } else {
        Estimate();
    }

    // The slots are connected last, so filling in the widgets above does not run them on half-set
    // working values.
    connect(dataType, &QComboBox::currentIndexChanged, this, &TImportRawImageDialog::dataTypeChanged);
    connect(byteOffset, &QLineEdit::textChanged, this, &TImportRawImageDialog::offsetChanged);
    connect(imageWidth, &QLineEdit::textChanged, this, &TImportRawImageDialog::widthChanged);
    connect(imageHeight, &QLineEdit::textChanged, this, &TImportRawImageDialog::heightChanged);
    // textEdited fires for typing but not for setText, so the depth and range fields can be
    // rewritten by the slots without calling back into them. The width and height use textChanged
    // and need signal blockers instead.
    connect(imageDepth, &QLineEdit::textEdited, this, &TImportRawImageDialog::depthChanged);
    connect(readFrom, &QLineEdit::textEdited, this, &TImportRawImageDialog::setReadFrom);
    connect(readTo, &QLineEdit::textEdited, this, &TImportRawImageDialog::setReadTo);
    connect(multiImageFile, &QGroupBox::toggled, this, &TImportRawImageDialog::setMultiImageFile);
    connect(readAll, &QCheckBox::toggled, this, &TImportRawImageDialog::setReadAll);
}

bool TImportRawImageDialog::Estimating() const { return adjustSize->isChecked(); }

// Fills both size fields from the file length, offset, type and depth. The pixel count per image
// is the data bytes divided by the pixel size and then by the depth: 2097152 bytes of 2-byte
// pixels in 4 images give 262144. With no data bytes left, the product of the estimated sides is
// used.
void TImportRawImageDialog::Estimate()
{
    int w = 0, h = 0;
    EstimateRawImageSize(fRecord->fileLength, fOffset, fDataType, fDepth, w, h);
    // The whole data's pixels, not the estimated rectangle's: a typed side
    // then takes the other from every pixel of the file.
    fPixelsPerImage = fDataBytes > 0 && fBytesPerPixel > 0 && fDepth > 0 ? fDataBytes / fBytesPerPixel / fDepth : std::int64_t(w) * h;
    {
        // The width slot would re-derive the height from a half-set pair.
        QSignalBlocker bw(imageWidth), bh(imageHeight);
        imageWidth->setText(QString::number(w));
        imageHeight->setText(QString::number(h));
    }
}

void TImportRawImageDialog::dataTypeChanged(int index)
{
    // Without estimation nothing needs recomputing here, and accept takes the type from the combo
    // box itself.
    if (!Estimating())
        return;
    fDataType = index + 1;
    fBytesPerPixel = PixelTypeBytes(fDataType);
    fDataBytes = fRecord->fileLength - fOffset;
    Estimate();
}

void TImportRawImageDialog::offsetChanged(const QString& text)
{
    if (!Estimating())
        return;
    // Text that is not a number converts to 0, so an emptied field counts as no offset. An offset
    // beyond the end of the file makes fDataBytes negative, which Estimate checks for before
    // dividing.
    fOffset = text.toLongLong();
    fBytesPerPixel = PixelTypeBytes(fDataType);
    fDataBytes = fRecord->fileLength - fOffset;
    Estimate();
}

void TImportRawImageDialog::depthChanged(const QString& text)
{
    if (!Estimating() || text.isEmpty())
        return;
    const int n = text.toInt();
    // Zero, negative or unreadable input keeps the previous depth, since the depth is a divisor in
    // Estimate.
    if (n <= 0)
        return;
    fDepth = n;
    Estimate();
    if (readAll->isChecked()) {
        readTo->setText(QString::number(n));
        // setText does not trigger setReadTo, so the working value is set by hand.
        fReadTo = n;
    }
}

// Derives the missing quantity from one typed side. With a single image the pixel count is fixed
// and the other side follows from it. With several images both sides are kept and the depth
// follows: 1000000 data bytes at 500 by 250 pixels of 2 bytes make 250000 bytes per image, hence 4
// images.
void TImportRawImageDialog::SizeFromOneSide(std::int64_t given, QLineEdit* other, bool)
{
    if (multiImageFile->isChecked()) {
        const std::int64_t o = other->text().toLongLong();
        const std::int64_t frame = given * o * fBytesPerPixel;
        if (o <= 0 || frame <= 0)
            return; // nothing to divide by
        fPixelsPerImage = given * o;
        // The quotient is capped before narrowing, because a tiny frame in a huge file could
        // exceed 32 bits.
        fDepth = std::int32_t(std::min<std::int64_t>(fDataBytes / frame, INT32_MAX));
        imageDepth->setText(QString::number(fDepth));
        readTo->setText(QString::number(fDepth));
        if (readAll->isChecked())
            fReadTo = fDepth;
    } else if (given > 0) {
        // Without the blocker the other field's slot would answer by rewriting the side being
        // typed. With 1000 pixels, typing 300 gives 3 by integer division, and the reply would
        // turn 300 into 333.
        QSignalBlocker block(other);
        other->setText(QString::number(fPixelsPerImage / given));
    }
}

void TImportRawImageDialog::widthChanged(const QString& text)
{
    if (!Estimating() || text.isEmpty())
        return;
    const std::int64_t w = text.toLongLong();
    // Zero, which is also what unreadable text converts to, is skipped because it would be a
    // divisor.
    if (w != 0)
        SizeFromOneSide(w, imageHeight, true);
}

void TImportRawImageDialog::heightChanged(const QString& text)
{
    if (!Estimating() || text.isEmpty())
        return;
    const std::int64_t h = text.toLongLong();
    if (h != 0)
        SizeFromOneSide(h, imageWidth, false);
}

void TImportRawImageDialog::setMultiImageFile(bool on)
{
    if (on) {
        // An empty or unreadable count converts to 0 and is raised to 1, so the depth stays usable
        // as a divisor.
        fDepth = std::max(1, imageDepth->text().toInt());
        readFrom->setText(QStringLiteral("1"));
        readTo->setText(QString::number(fDepth));
        fReadFrom = 1;
        fReadTo = fDepth;
    } else {
        imageDepth->setText(QStringLiteral("1"));
        readFrom->setText(QStringLiteral("1"));
        readTo->setText(QStringLiteral("1"));
        // If the box was unchecked, this runs setReadAll at once, which reads the image count
        // field. That field must therefore already hold 1.
        readAll->setChecked(true);
        fDepth = fReadFrom = fReadTo = 1;
    }
    // Runs after the depth is settled, because the depth divides the pixels: going from 1 image to
    // 4 quarters the pixels per image.
    if (Estimating())
        Estimate();
}

void TImportRawImageDialog::setReadAll(bool on)
{
    // Unchecking keeps the current range as a starting point for editing; only checking resets it
    // to the whole file.
    if (!on)
        return;
    fDepth = std::max(1, imageDepth->text().toInt());
    readFrom->setText(QStringLiteral("1"));
    readTo->setText(QString::number(fDepth));
    fReadFrom = 1;
    fReadTo = fDepth;
}

void TImportRawImageDialog::setReadFrom(const QString& text)
{
    const int n = text.toInt();
    // A start outside 1 to fDepth leaves the working value alone. A start above 1 no longer covers
    // every image, so "All" is unchecked, which calls setReadAll(false) and changes nothing else.
    if (n >= 1 && n <= fDepth) {
        fReadFrom = n;
        if (n > 1)
            readAll->setChecked(false);
    }
}

void TImportRawImageDialog::setReadTo(const QString& text)
{
    const int n = text.toInt();
    // The end may not precede the start or pass the depth. With 10 images, typing 7 unchecks
    // "All", while typing 10 leaves it as it is.
    if (n >= fReadFrom && n <= fDepth) {
        fReadTo = n;
        if (n != fDepth)
            readAll->setChecked(false);
    }
}

// Copies the fields into the record, which stays untouched until this point, so Cancel leaves the
// caller's values as they were.
void TImportRawImageDialog::accept()
{
    if (multiImageFile->isChecked()) {
        fRecord->readFrom = readFrom->text().toInt();
        fRecord->readTo = readTo->text().toInt();
        fRecord->depth = imageDepth->text().toInt();
    } else {
        // A single image is stored as the range 1 to 1 of depth 1, whatever the disabled group's
        // fields show.
        fRecord->readFrom = fRecord->readTo = fRecord->depth = 1;
    }
    fRecord->width = imageWidth->text().toInt();
    fRecord->height = imageHeight->text().toInt();
    fRecord->angle = imageAngle->text().toFloat();
    fRecord->byteOffset = byteOffset->text().toLongLong();
    fRecord->dataType = dataType->currentIndex() + 1;
    // Computed from the type just stored, so the two record fields agree even if estimation was
    // off when the type changed.
    fRecord->bytesPerPixel = std::int16_t(PixelTypeBytes(fRecord->dataType));
    fRecord->swapBytes = swapBytes->isChecked();
    QDialog::accept();
}
