/*
 * Routes an image path to the loader for its format and hands back that loader's answer unchanged.
 * ReaderForSuffix turns the file name into a reader kind without touching the disk, and
 * ReadImageFileData switches on that kind, so the name and not the content decides which loader
 * runs. Kinds that have no loader here end with a message in the error text and leave the output
 * data as it was.
 */
#include "fileformats/open/ReadImageFileData.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/ser/SERFile.h"
#include "fileformats/tiff/TIFFReader.h"
#include <QFileInfo>

ImageFileReader ReaderForSuffix(const QString& path)
{
    // Only the text after the last dot counts: "scan.01.MRCS" gives "mrcs", which contains "mrc"
    // and so selects MRC.
    const QString s = QFileInfo(path).suffix().toLower();
    auto has = [&](const char* w) { return s.contains(QLatin1String(w)); };
    if (has("dat") || has("raw") || has("wav") || has("bin")) return ImageFileReader::Raw;
    if (has("tif")) return ImageFileReader::TIFF;
    if (has("dm3")) return ImageFileReader::DM3;
    if (has("dm4")) return ImageFileReader::DM4;
    if (has("ebn")) return ImageFileReader::EBN;
    if (has("mrc")) return ImageFileReader::MRC;
    if (has("ser")) return ImageFileReader::SER;
    if (has("emd") || has("hdf") || has("h5")) return ImageFileReader::HDF;
    return ImageFileReader::None;
}

bool ReadImageFileData(const QString& path, TImageFileData& out, QString& error)
{
    switch (ReaderForSuffix(path)) {
    case ImageFileReader::TIFF: return ReadAnyTIFFFile(path, out, error);
    case ImageFileReader::DM3: return ReadDM3File(path, out, error);
    case ImageFileReader::DM4: return ReadDM4File(path, out, error);
    case ImageFileReader::EBN: return ReadEBNFile(path, out, error);
    case ImageFileReader::MRC: return ReadMRCFile(path, out, error);
    case ImageFileReader::SER: return ReadSERFile(path, out, error);
    case ImageFileReader::Raw:
        error = FileMessage(path, QStringLiteral("Raw files need import settings"));
        return false;
    case ImageFileReader::HDF:
        error = FileMessage(path, QStringLiteral("HDF5 files are opened in the inspector"));
        return false;
    // None arrives here, also for a name without a suffix.
    default:
        error = QStringLiteral("Cannot read the image. Invalid Image file extension");
        return false;
    }
}
