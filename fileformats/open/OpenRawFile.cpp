/*
 * Opens a file of bare pixels in three steps: the import dialog is offered the settings of the
 * last run, the accepted settings become the new defaults, and ReadRawFile reads the pixels that
 * ImageFromFileData turns into an image or stack. Without an installed dialog nothing is read.
 */
#include "core/Alerts.h"
#include "core/Questions.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenQuestions.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/RawImport.h"
#include "image/TImage.h"

#include <QFile>
#include <QFileInfo>

TImage* OpenRawFile(const QString& path)
{
    TRawImportDefaults& defaults = RawImportDefaults();
    TRawImportRecord record;
    // Width, height and image range are not taken from the defaults: the dialog starts with 0 x 0
    // and images 1 to 1.
    record.fileName = QFileInfo(path).completeBaseName();
    record.fileLength = QFileInfo(path).size();
    record.angle = defaults.settings.angle;
    record.dataType = defaults.settings.pixelDataType;
    record.swapBytes = defaults.settings.swapBytes;
    record.byteOffset = defaults.settings.byteOffset;
    record.depth = 1;
    record.bytesPerPixel = std::int16_t(PixelTypeBytes(record.dataType));
    if (!OpenQuestions().rawImport) {
        ReportOpenFailure(path, QStringLiteral("A raw file needs its size and data type, which only the import dialog can ask"));
        return nullptr;
    }
    // Declining the dialog is no failure, so null is returned without a message.
    if (!OpenQuestions().rawImport(&record))
        return nullptr;
    TRawImportSettings s;
    s.width = record.width;
    s.height = record.height;
    // With a default of 90 and 120 entered, 90 is what gets stored; the entered angle is put into
    // the settings afterwards and counts for this file alone.
    s.angle = defaults.settings.angle; // the angle default stays
    s.pixelDataType = record.dataType;
    s.byteOffset = record.byteOffset;
    s.swapBytes = record.swapBytes;
    s.readFrom = record.readFrom;
    s.readTo = record.readTo;
    // Stored before the read, so the entered values are offered again even when reading fails.
    defaults.settings = s;
    defaults.lastFileLength = record.fileLength;
    s.angle = record.angle;

    TImageFileData data;
    QString error;
    if (!ReadRawFile(path, s, data, error)) {
        if (error == QLatin1String(kRawPositionError) || error == QLatin1String(kRawShortRead))
            ShowAlert(error);
        else
            ReportOpenFailure(path, error);
        return nullptr;
    }
    // The first value tells whether the byte order looks right (the data are in host order now).
    if (RawFirstValueImplausible(data.pixels.data(), s.pixelDataType, false)
        && !AskOkCancelQuestion(QStringLiteral("The Byte Swap Setting for the data may \nbe wrong. Do You want to Continue?"),
                                QString(), true))
        return nullptr;
    data.fileKind = 0;
    data.saveFormat = 2;
    TImage* image = ImageFromFileData(data, error);
    if (!image) {
        ReportOpenFailure(path, error);
        return nullptr;
    }
    return image;
}
