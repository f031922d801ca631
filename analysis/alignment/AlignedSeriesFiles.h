#pragma once
// Names and writers of the files an aligned image series leaves: the name of
// image i as the series numbers it (first number + i x increment, in the
// record's digit format), the aligned images saved beside the series files
// (base name + "aligned_" + number, in the series' own file kind), and raw
// exports of a chosen pixel type. Headless: the aligned-images window asks
// before anything is replaced and shows the failures.
#include <QString>
#include <QStringList>
#include <vector>

class TImage;
struct TIERecord;

// The number series image i carries.
int AlignedImageNumber(const TIERecord& record, int index);
// The file name of series image i (no folder).
QString AlignedDisplayName(const TIERecord& record, int index);
// The file name the aligned image i is saved under (no folder): TIFF series
// as ".tif", DM3, DM4 and EBN series as raw files without suffix, the others
// with the series' suffix. Empty for a file kind that cannot be written.
QString AlignedSaveName(const TIERecord& record, int index);
// base + number (record's digit format) + ".raw".
QString AlignedExportName(const QString& base, const TIERecord& record, int index);

// The paths of those files that exist already.
QStringList ExistingFiles(const QStringList& paths);

// Writes image i to folder/AlignedSaveName: raw files in the series' raw
// type and byte order, TIFF as 16-bit, MRC. Stops at the first failure;
// false with a message naming the file.
bool SaveAlignedImages(const TIERecord& record, const std::vector<TImage*>& images, QString& error);
// Writes image i to folder/AlignedExportName(base) as raw pixels of the
// type (PixelDataType 1 ... 7), bytes in machine order. Stops at the first
// failure; false with a message naming the file.
bool ExportAlignedImages(const TIERecord& record, const std::vector<TImage*>& images, const QString& folder,
                         const QString& base, int pixelDataType, QString& error);
