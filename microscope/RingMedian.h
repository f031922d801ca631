#pragma once
// Median of the Fourier moduli on each ring of a transform (zero frequency
// first, wrapped order), over the rows of non-negative vertical frequency:
// ring r = round(sqrt(u^2 + v^2)) for r < width / 2, only moduli above 0.
// Gathers every value once into one flat array and takes the medians on all
// cores; the cost of the focus search's spectra.
#include <vector>

// values[stride * (row * width + column)] is the modulus of that pixel;
// rows 0 .. rows-1 are read. medians gets width / 2 entries (0 for an empty ring).
void RingMedians(const float* values, int stride, int width, int rows, std::vector<float>& medians);
