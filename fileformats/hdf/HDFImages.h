#pragma once
// Image objects from what the HDF5 data set reader gives: a plane becomes an
// image, several planes a volume whose section image is returned.
#include "fileformats/common/TImageFileData.h"

class TImage;

// Null with the reason when the pixels cannot be held. The caller owns the
// result; deleting a section image deletes its volume.
TImage* ImageFromHDFData(const TImageFileData& data, QString& error);
