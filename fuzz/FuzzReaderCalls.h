#pragma once
// What a fuzz target's reader statement may call: the image readers, the HDF5
// listing and the further steps of FuzzTargets.h. A statement reads the input
// file `path` (with `out` and `error` at hand).
#include "fileformats/common/TImageFileData.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/hdf/HDFFileModel.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/ser/SERFile.h"
#include "fileformats/ser/SERMetadata.h"
#include "fileformats/tiff/TIFFReader.h"
#include "fuzz/FuzzTargets.h"
#include <QString>
#include <memory>
