#pragma once
// Image objects from what the HDF5 data set reader gives: a plane becomes an
// image, several planes a volume whose section image is returned.
#include "fileformats/common/TImageFileData.h"

class TImage;
struct HDFFileRecord;

// Null with the reason when the pixels cannot be held. The caller owns the
// result; deleting a section image deletes its volume.
TImage* ImageFromHDFData(const TImageFileData& data, QString& error);

// The name a data set's window shows: the file's base name, and when the
// file holds several EMD data sets also the data set's own name (the last
// component of its path that is not "data"), never the internal path alone.
QString EMDImageName(const HDFFileRecord& record, const QString& datasetPath);
