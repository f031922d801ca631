#pragma once
// The own reader of uncompressed TIFF files (grey integer and float samples,
// complex float pairs, palette and RGB pages), with the toolkit's image reader
// for compressed files.
#include "fileformats/common/TImageFileData.h"

// Reads every page; pages of the first page's size and type become frames
// (depth), others are left out with a note. `lastCompression` receives the
// compression of the directory read last (1 when none was read). `shownFirst`
// receives what the user is told before `error` (a directory's own reason).
bool ReadTIFFFile(const QString& path, TImageFileData& out, QString& error, int* lastCompression = nullptr,
                  QStringList* shownFirst = nullptr);
// Reads a compressed TIFF through the toolkit's image reader.
bool ReadCompressedTIFFFile(const QString& path, TImageFileData& out, QString& error);
// The own reader, then the toolkit's reader when the file is compressed.
// `shownFirst` receives what the user is told before the outcome: the
// directory's own reason, also when a compressed page is refused for its
// photometric interpretation and the toolkit reads it after all.
bool ReadAnyTIFFFile(const QString& path, TImageFileData& out, QString& error, QStringList* shownFirst = nullptr);
// The note of a page read in colour and converted to grey; the user sees it.
inline constexpr char kTIFFRGBNote[] = "RGB Tiff File will be converted to Grayscale";
