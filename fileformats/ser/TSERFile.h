#pragma once
// The reader object of SER files: one element gives an image, several the
// current image (frame 0) of a new stack. Series readers elsewhere construct
// it directly; OpenSERFile takes its image the same way.
#include "fileformats/open/TImageFileReaderObject.h"

class TSERFile : public TImageFileReaderObject {
public:
    // Reads the whole file; a file that cannot be read is reported to the
    // user and leaves the image null.
    explicit TSERFile(const QString& path);
};
