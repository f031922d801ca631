#pragma once
// Bare pixel files read with settings the user gives (the import dialog
// fills them), and the size estimate that dialog shows.
#include "fileformats/common/TImageFileData.h"
#include <QString>
#include <cstdint>

// What the import dialog shows and edits of one raw file.
struct TRawImportRecord {
    QString fileName;
    std::int64_t fileLength = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 1;
    std::int32_t readFrom = 1;
    std::int32_t readTo = 1;
    std::int64_t byteOffset = 0;
    float angle = 90.0f;
    std::int16_t bytesPerPixel = 2;
    std::int32_t dataType = 4;
    bool swapBytes = false;
};

struct TRawImportSettings {
    int width = 1024;
    int height = 1024;
    float angle = 90.0f;               // pixel-axis angle, degrees
    int pixelDataType = kPixelUInt16;
    std::int64_t byteOffset = 0;
    bool swapBytes = false;
    int readFrom = 1;                  // images counted from 1, both ends included
    int readTo = 1;
};

// The defaults of the run: the last accepted settings and the length of the
// file they were accepted for.
struct TRawImportDefaults {
    TRawImportSettings settings;
    std::int64_t lastFileLength = 0;
};
TRawImportDefaults& RawImportDefaults();

struct TMALInput;
struct TFocusSearchRecord;
// The raw layout a MAL file gave becomes the raw-import settings, so the
// series' files open the same way later; nothing when it gave none.
void AdoptMALRawLayout(const TMALInput& input, const TFocusSearchRecord& record);

// Width and height from the data bytes (file length - offset) of `depth`
// images: pixels = bytes / bpp / depth, width = floor(sqrt(pixels)), height =
// pixels / width. Zero sizes when nothing fits; never divides by zero.
void EstimateRawImageSize(std::int64_t fileLength, std::int64_t byteOffset, int pixelDataType, int depth,
                          int& width, int& height);

// True when the first value of a frame (swap setting applied) looks like the
// wrong byte order for its type.
bool RawFirstValueImplausible(const char* frame, int pixelDataType, bool swapBytes);

// The two read failures are shown as they are, without the file name.
inline constexpr char kRawPositionError[] = "Error positioning the file";
inline constexpr char kRawShortRead[] = "Error Reading the requested number of bytes from the file";

// Reads images readFrom..readTo (depth = their count) in host order. A
// short read after the first image keeps the images read before it (a note
// says so); settings that do not fit the file are refused.
bool ReadRawFile(const QString& path, const TRawImportSettings& settings, TImageFileData& out, QString& error);
// Writes the pixels of every frame as they are (no header).
bool WriteRawFile(const QString& path, const TImageFileData& data, QString& error);
