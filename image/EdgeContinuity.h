#pragma once
// Whether an image continues across its edges as it does inside: the
// wrap-around step from the last column to the first (and from the last row
// to the first) is no larger than the steps between neighbouring columns
// (rows) within the image. A calculated image of a crystal (whole cells) does;
// a part cut from a larger picture, as a recorded image is, jumps there. The
// steps are compared pixel by pixel and again on the image averaged over
// blocks (a common divisor of the sides, up to a 64th of the smaller one):
// averaging keeps a periodic image periodic and lowers the pixel noise, so
// that a noisy picture's jump in its slow variation still shows.
class TImage;

// A complex image continues when its real and its imaginary parts do.
// Fourier-space or empty images and images under 8 pixels on a side answer
// false.
bool ContinuesAcrossEdges(const TImage& image);
// The same on w x h values stored row by row, `stride` floats apart.
bool ContinuesAcrossEdges(const float* data, int w, int h, int stride = 1);
