#pragma once
// The centre of the spot around a pixel of an image (a power spectrum in
// display order, real or complex: moduli). With n = 3 and mode 3: in the box
// of columns x-n .. x+n and rows y-n .. y+n around the point (which must lie
// inside the image), the extreme pixel (the maximum when the box's centre
// exceeds its mean, else the minimum), then the value-weighted centre of
// mass of the pixels within 2n of it (clipped to the image). The point
// becomes that centre when it lies within n pixels of the box centre, and
// the value interpolated there is returned; otherwise the point goes to the
// box centre and 0 is returned (so too when the centre is not a finite
// number). A box reaching outside leaves the point.
#include "core/ValueTypes.h"

class TImage;

float FindSpotCenter(const TImage& image, FPoint& point, int n, int mode);
