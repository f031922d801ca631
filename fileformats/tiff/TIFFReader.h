#pragma once
// The own reader of uncompressed TIFF files (grey integer and float samples,
// complex float pairs, palette and RGB pages), with the toolkit's image reader
// for compressed files.
#include "fileformats/common/TImageFileData.h"

// Reads every page; pages of the first page's size and type become frames
// (depth), others are left out with a note. `lastCompression` receives the
// compression of the directory read last (1 when none was read).
bool ReadTIFFFile(const QString& path, TImageFileData& out, QString& error, int* lastCompression = nullptr);
// Reads a compressed TIFF through the toolkit's image reader.
bool ReadCompressedTIFFFile(const QString& path, TImageFileData& out, QString& error);
// The own reader, then the toolkit's reader when the file is compressed.
bool ReadAnyTIFFFile(const QString& path, TImageFileData& out, QString& error);
