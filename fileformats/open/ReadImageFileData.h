#pragma once
// Picks the reader of a file by the letters of its suffix (containment,
// any case, in the order raw, TIFF, DM3, DM4, EBN, MRC, SER).
#include "fileformats/common/TImageFileData.h"

enum class ImageFileReader { None, Raw, TIFF, DM3, DM4, EBN, MRC, SER, HDF };
ImageFileReader ReaderForSuffix(const QString& path);

// Reads every kind except raw files (which need import settings) and HDF5
// files (which are browsed, not read whole).
bool ReadImageFileData(const QString& path, TImageFileData& out, QString& error);
