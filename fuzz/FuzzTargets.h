#pragma once
// What the fuzz targets run beyond one reader call: HDF5 data sets read as
// planes and volumes, and parsed files turned into image objects.
#include <QString>

// Opens an HDF5/EMD file and reads every data set (first plane, then every
// further dimension checked) with the EMD calibration of its group; with
// `makeImages` each result also becomes an image, deleted at once.
void FuzzHDFDatasets(const QString& path, bool makeImages);

// Reads a file by its suffix and builds the image (or stack, or volume) the
// opener would show, deleting it at once.
void FuzzImageFromFile(const QString& path);
