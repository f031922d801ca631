#pragma once
// The ramp filter of a sinogram image (one column per projection, one row
// per bin): each column, zero-padded to c = the power of two not below its
// height h and placed at offset (c - h)/2, has its spectrum multiplied by
// |nu| (nu = j/c) times a sinc (filter 0) or cosine (any other filter)
// window within |j| <= h/2 and by 0 beyond; the zero frequency keeps the
// value the discrete ramp kernel (1/4 at 0, -1/(pi n)^2 at odd n) has there
// on the padded line, so that a filtered back-projection keeps the level of
// the object. Columns run on all cores.
#include <QString>

class TImage;

enum SinogramFilter : int { kSinogramSincFilter = 0, kSinogramCosineFilter = 1 };

// A new float image (cell angle 90) of the sinogram's size; the sinogram is
// not changed. Null with a message for an image without pixels, of height
// 1 (whose band limit is 0) or holding a value that is not a finite number.
TImage* FilterSinogram(const TImage& sinogram, int filter, QString* message = nullptr);
