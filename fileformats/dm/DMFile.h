#pragma once
// Version-3 and version-4 Digital Micrograph files: a big-endian tag tree
// whose image entries point at the pixel arrays.
#include "fileformats/common/TImageFileData.h"

struct TDMReadOptions {
    bool acceptSpectra = false;     // one-line data sets become length x 1 data instead of a refusal
    QStringList* tagLines = nullptr;  // receives one "path.name = value" line per tag (the tag dump)
    // A stack in a file larger than this keeps its frames in the file (only
    // frame 0 is read; see TImageFileData::fileFrameOffsets); negative: never.
    std::int64_t fileBackedAbove = -1;
};

// The note of a data tag whose delimiter is not "%%%%"; the tag is read all the same.
inline constexpr char kDMBadDelimiterNote[] = "Tag type delimiter is not '%%%%'";

// Reads the last image entry of the file (thumbnails of data type 23 and
// packed RGB entries are passed over) before the first entry of an unknown
// data type, which ends the list. Three-dimensional entries give frames.
// metadata: "dmVersion", "dataType", "CurrentSamplingAngstrom" when a length
// unit was read, "unknownImageFormat" when an entry of an unknown data type
// followed the image read. `version` is 3 or 4; 0 accepts either.
bool ReadDMFile(const QString& path, TImageFileData& out, QString& error, int version = 0,
                const TDMReadOptions& options = {});
inline bool ReadDM3File(const QString& path, TImageFileData& out, QString& error, const TDMReadOptions& o = {})
{
    return ReadDMFile(path, out, error, 3, o);
}
inline bool ReadDM4File(const QString& path, TImageFileData& out, QString& error, const TDMReadOptions& o = {})
{
    return ReadDMFile(path, out, error, 4, o);
}

// Pixel data type of a DM data type and its bytes per pixel; 0 for types that
// hold no readable image (8 and 23 are packed colour) or are unknown.
int DMDataTypeToPixelType(int dmType, int* bytes = nullptr);
