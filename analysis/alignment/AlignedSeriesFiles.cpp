/*
 * Builds the file names of an image series and writes the aligned images under them. The names
 * take their number from AlignedImageNumber and their form from SeriesFileName, so image i carries
 * the same number when shown, saved and exported. SaveAlignedImages and ExportAlignedImages join
 * such a name to a folder and stop at the first write that fails. Neither looks for a file already
 * there; a caller can ask ExistingFiles beforehand.
 */
#include "analysis/alignment/AlignedSeriesFiles.h"

#include <QFileInfo>

#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"

int AlignedImageNumber(const TIERecord& record, int index)
{
    // The index counts from 0: first number 5 with increment 2 gives image 3 the number 11.
    return int(record.firstNumber) + index * int(record.increment);
}

QString AlignedDisplayName(const TIERecord& record, int index)
{
    return SeriesFileName(record, AlignedImageNumber(record, index));
}

QString AlignedSaveName(const TIERecord& record, int index)
{
    // SeriesFileName sees just the fields set on this fresh record; another field it came to
    // depend on would have to be copied here too.
    TIERecord named;
    named.baseName = record.baseName + QStringLiteral("aligned_");
    named.numberDigits = record.numberDigits;
    switch (record.fileFormat) {
    case 0: case 5: case 7: named.fileExtension = record.fileExtension; break;
    case 1: named.fileExtension = QStringLiteral(".tif"); break;
    case 2: case 3: case 4: break; // numbered raw files without suffix
    // The empty name is the signal on which SaveAlignedImages passes over an image.
    default: return QString();
    }
    return SeriesFileName(named, AlignedImageNumber(record, index));
}

QString AlignedExportName(const QString& base, const TIERecord& record, int index)
{
    TIERecord named;
    named.baseName = base;
    named.numberDigits = record.numberDigits;
    named.fileExtension = QStringLiteral(".raw");
    return SeriesFileName(named, AlignedImageNumber(record, index));
}

QStringList ExistingFiles(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        if (QFileInfo::exists(p))
            out << p;
    return out;
}

bool SaveAlignedImages(const TIERecord& record, const std::vector<TImage*>& images, QString& error)
{
    for (std::size_t i = 0; i < images.size(); ++i) {
        const QString name = AlignedSaveName(record, int(i));
        if (name.isEmpty() || !images[i])
            continue; // a kind no writer takes: nothing for this image
        const QString path = record.folderPath + QStringLiteral("/") + name;
        bool ok = false;
        switch (record.fileFormat) {
        case 1: ok = images[i]->SaveInFormat(path, kPixelUInt16, false, 4); break;
        case 5: ok = images[i]->SaveAsMRC(path); break;
        default: ok = images[i]->SaveInFormat(path, record.dataType, record.byteSwap, 2); break;
        }
        // Files written before the failure stay in the folder.
        if (!ok) {
            error = QStringLiteral("The aligned image could not be written to %1").arg(path);
            return false;
        }
    }
    // Skipped images do not count as failures, so true can also mean that nothing was written.
    return true;
}

bool ExportAlignedImages(const TIERecord& record, const std::vector<TImage*>& images, const QString& folder,
                         const QString& base, int pixelDataType, QString& error)
{
    for (std::size_t i = 0; i < images.size(); ++i) {
        const QString path = folder + QStringLiteral("/") + AlignedExportName(base, record, int(i));
        // Unlike in SaveAlignedImages, a null image is a failure here.
        if (!images[i] || !images[i]->ExportRaw(path, pixelDataType, false)) {
            error = QStringLiteral("The image could not be exported to %1").arg(path);
            return false;
        }
    }
    return true;
}
