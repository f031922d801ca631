#pragma once
// Image objects from what a reader filled: one frame becomes a plain image,
// several frames the current image of a new in-memory stack.
#include "fileformats/common/TImageFileData.h"

class TImage;

// Null with the reason in `error` when the data hold no image that can be
// shown (spectra, unknown pixel types, sizes the pixels do not cover). The
// caller owns the result; for a stack image, the stack behind it.
// With a progress title, a stack of a file larger than the large-read threshold
// shows that progress window while its frames are built.
TImage* ImageFromFileData(const TImageFileData& data, QString& error, const char* progressTitle = nullptr);

// Deletes what an opener returned: a stack image takes its stack along, a
// section image its volume.
void DeleteOpenedImage(TImage* image);
