#pragma once
// The reader objects of Digital Micrograph files, version 3 (TDM3File) and 4
// (TDM4File). A two-dimensional entry gives an image, a three-dimensional one
// the current image (frame 0) of a new stack; spectra are refused with an
// alert. Holding Alt while a file is read writes every tag to
// "<path>_tags.txt" beside it.
#include "fileformats/open/TImageFileReaderObject.h"

class TDMFileReader : public TImageFileReaderObject {
protected:
    // version 3 or 4; failures are reported to the user and leave the image null.
    TDMFileReader(const QString& path, int version);
};

class TDM3File : public TDMFileReader {
public:
    explicit TDM3File(const QString& path) : TDMFileReader(path, 3) {}
};

class TDM4File : public TDMFileReader {
public:
    explicit TDM4File(const QString& path) : TDMFileReader(path, 4) {}
};
