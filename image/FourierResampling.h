#pragma once
// Fourier resampling of an image's pixels into arrays the caller keeps: the
// form of TImage::AdjustSampling for callers that resample image after image
// of one size (a refinement's trials), which then allocate and first-touch
// nothing after the first. AdjustSampling itself runs through it.
#include <QString>

#include "image/TArray.h"

class TImage;

// Work arrays of the resampling: the image's spectrum and the new grid's
// (of a real image the non-negative halves), and the copy of a real image
// its forward transform overwrites.
struct TResampleWork {
    TArray spectrum = TArray::Uninitialised(0, 0, true);
    TArray grid = TArray::Uninitialised(0, 0, true);
    TArray real = TArray::Uninitialised(0, 0, false);
    // Set by a caller that wrote the source's pixels into `real` as it made
    // them (SourceCopy): the next resampling of those pixels skips its copy.
    // Any resampling clears it.
    const float* realHolds = nullptr;
    // `real` as a width x height buffer for such a copy; null when it cannot be made.
    float* SourceCopy(int width, int height);
};

// The pixels image.AdjustSampling(sampling) gives, written into `pixels`
// without changing the image; `pixels` and `work` keep their buffers when
// they already have the sizes and kinds. Where the sampling is already right
// `pixels` becomes a copy of the image's pixels. Never alerts: a failure
// returns false with its reason in why when given.
bool ResampledPixels(const TImage& image, float sampling, TArray& pixels, TResampleWork& work,
                     QString* why = nullptr);
