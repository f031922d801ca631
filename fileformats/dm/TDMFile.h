#pragma once
// The reader objects of Digital Micrograph files, version 3 (TDM3File) and 4
// (TDM4File). A two-dimensional entry gives an image, a three-dimensional one
// the current image (frame 0) of a new stack. A one-line entry (a spectrum)
// gives a one-row image, calibrated from its first energy, when the caller
// asks for spectra (the general image opener); the series readers, which need
// images, refuse it with an alert. Holding Alt while a file is read writes
// every tag to "<path>_tags.txt" beside it.
#include "fileformats/open/TImageFileReaderObject.h"

class TDMFileReader : public TImageFileReaderObject {
protected:
    // version 3 or 4; failures are reported to the user and leave the image null.
    TDMFileReader(const QString& path, int version, bool acceptSpectra);
};

class TDM3File : public TDMFileReader {
public:
    explicit TDM3File(const QString& path, bool acceptSpectra = false) : TDMFileReader(path, 3, acceptSpectra) {}
};

class TDM4File : public TDMFileReader {
public:
    explicit TDM4File(const QString& path, bool acceptSpectra = false) : TDMFileReader(path, 4, acceptSpectra) {}
};
