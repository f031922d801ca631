#pragma once
// The reader object of MRC files used by series readers: one section gives an
// image, several the first image of a new stack, which keeps its frames in
// the file when the file is larger than the file-backed threshold
// (1,000,000,000 bytes; a fixed size, not the memory-based rule of OpenMRCFile).
// Neither result gets the MRC file kind or save format: that is the opener's.
#include "fileformats/open/TImageFileReaderObject.h"
#include "stack/TMRCHeader.h"

#include <cstdint>

class TMRCFile : public TImageFileReaderObject {
public:
    // Reads the file at once; failures are reported to the user and leave
    // image and stack null.
    explicit TMRCFile(const QString& path);

    const TMRCHeader& Header() const { return fHeader; }

    // The two steps of the constructor, each returning a new object that the
    // caller owns (null after reporting a failure).
    TImage* ReadImage();
    TImageStack* ReadStack();

    static std::int64_t FileBackedThreshold();
    static void SetFileBackedThreshold(std::int64_t bytes);  // tests

private:
    TMRCHeader fHeader;
};

// One-section MRC file as an image (calibrated in Angstrom from the cell,
// file path set, file kind and save format left at their defaults); null with
// the reason in `error`.
TImage* ReadMRCImage(const QString& path, QString& error);
