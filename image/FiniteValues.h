#pragma once
// Whether every value an image holds is a finite number: a NaN or infinity
// spreads through a transform, a sum along a line or a propagation to every
// value it touches, so analyses refuse such images first.
#include <QString>

class TImage;

// True when every pixel (both parts of a complex one) is finite; otherwise
// false with "The image holds values that are not finite numbers (the first
// at x = ..., y = ...)", the first in row order. An image without pixels
// passes (callers refuse it with their own words). An image cut from a
// larger one gives the position of its pixel (0, 0) there as the origin, so
// that the message names the pixel the user sees.
bool ImageValuesFinite(const TImage& image, QString* message, int originX = 0, int originY = 0);
