#pragma once
// EBN files: a 14-byte little-endian header (data code, width, height, data
// offset) and unsigned 16-bit pixels.
#include "fileformats/common/TImageFileData.h"

bool ReadEBNFile(const QString& path, TImageFileData& out, QString& error);
// Writes the pixels as 16-bit values from byte 14, clamped to 0..65535 and
// rounded; data code 2 for complex data (real part written), 5 otherwise.
bool WriteEBNFile(const QString& path, const TImageFileData& data, QString& error);
