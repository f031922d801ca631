#pragma once
// Aligning one image to another, for the image window: the alignment layer
// installs the function (InstallAlignmentSeams); without it the window's
// Align Two Images stays disabled.
#include "core/ValueTypes.h"

class TImage;

// Measures the second image's shift against the first by cross-correlation
// (method 0) or phase correlation (method 1: cut-off, focus difference in A
// and wavelength in A), shifts the second image by it in place and answers
// the shift; (0, 0) when nothing was done.
using TImagePairAligner = FPoint (*)(TImage* first, TImage* second, int method, float cutoff, float focus,
                                     float wavelength);

void SetImagePairAligner(TImagePairAligner aligner);
TImagePairAligner ImagePairAligner();
