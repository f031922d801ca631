#pragma once
// How far two images differ: a chi-square after fitting the second image to
// the first by a scale and an offset, and the cross entropy of their
// normalised pixel distributions.
#include <QString>

class TImage;

// The second image fitted to the first by b ~ l a + m with l = sigma2 / sigma1
// and m = mean2 - l mean1, then (1/N) sum(((b - l a - m) / s)^2) with s the
// error pixel where it exceeds 0.01 (else 1), or 0.1 sigma2 without an error
// image. Complex images: real and imaginary parts compared separately and
// the two values added. A constant first image gives l = 0 (the offset alone
// is fitted); a constant second image without error bars gives s = 1, so no
// value is divided by zero. False with a message for images of other sizes
// (or an error image of another size).
bool ChiSquare(const TImage& first, const TImage& second, const TImage* errors, double* value, QString* message);

// -sum(p ln q) over the pixels, p and q the real pixels of the first and the
// second image scaled to unit sum; pixels with q <= 0 add nothing. False
// with a message for images of other sizes or a sum that is not positive.
bool CrossEntropy(const TImage& first, const TImage& second, double* value, QString* message);
