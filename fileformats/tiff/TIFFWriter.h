#pragma once
// Uncompressed single-strip, single-page TIFF files: 8-bit grey (kind 1),
// 16-bit grey (2), 8-bit palette (3), 32-bit float (5), complex float pairs (6).
#include "fileformats/common/TImageFileData.h"
#include <QIODevice>

struct TTIFFResolution {
    int unit = 2;  // TIFF ResolutionUnit; 4 and 5 are this program's own
    std::uint32_t xNum = 72, xDen = 1, yNum = 72, yDen = 1;
};

// Resolution fields from a calibration. Angstrom and nm give pixels per cm
// (unit 3), or pixels per micrometre (unit 4) when that would not fit 32 bits;
// reciprocal units give unit 5; anything else 72 dpi.
TTIFFResolution TIFFResolutionFromCalibration(int calibrationUnit, double xScale, double yScale, int width, int height);

// Header, directory of the kind and the two rationals; false on a short
// write or an unknown kind. The pixel data follow at the kind's offset.
bool WriteTIFFHeader(QIODevice& out, int kind, int width, int height, const TTIFFResolution& res);
// 256 red, 256 green, 256 blue 16-bit values; entries past the table are 0.
bool WriteTIFFColorMap(QIODevice& out, const std::vector<TRGB16Color>& table);
// Offset of the pixel data of a kind (0 for an unknown kind).
int TIFFDataOffset(int kind);

// Writes the first frame of `data` as a TIFF of `kind`; values are converted
// to the kind's sample type, integers clamped to their range.
bool WriteTIFFFile(const QString& path, const TImageFileData& data, int kind, QString& error);
