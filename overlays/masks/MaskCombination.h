#pragma once
// How the Fourier masks of a window combine into one weight array: masks of
// one kind are summed; with two or more masks the spot and lattice sums
// unite (are added), and every present kind then restricts a field of ones
// by the element-wise minimum, so the result never exceeds 1. A single mask
// is used as it is.
#include <memory>
#include <vector>

#include "image/ImageSeams.h"

class TArray;
class TDisplayObjectList;
class TImage;

// The weight arrays of the masks (kind 'mask') in the list for the image.
std::vector<TMaskWeights> CollectMaskWeights(const TDisplayObjectList* objects, const TImage& image);
// Null when no usable mask (none, or none of the given size).
std::unique_ptr<TArray> CombineMaskWeights(std::vector<TMaskWeights> masks, int width, int height);
std::unique_ptr<TArray> CombinedMask(const TDisplayObjectList* objects, const TImage& image);
