#pragma once
// SER series files: one-dimensional spectra or two-dimensional images, with
// tables of element and tag positions.
#include "fileformats/common/TImageFileData.h"

int SERDataTypeToPixelType(int serType);

// Reads every valid element. Images of one size become frames (depth);
// their steps are metres, or reciprocal metres for a diffraction pattern
// (SERMetadata.h), shown in nm or 1/nm;
// elements of another size are left out with a note. Spectra become
// length x 1 images in eV (several: frames of equal length).
bool ReadSERFile(const QString& path, TImageFileData& out, QString& error);
