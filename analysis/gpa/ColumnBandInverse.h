#pragma once
// Inverse transform of a spectrum that is zero outside a band of columns, as
// a masked reflection is: each of the band's columns is transformed along y
// (contiguous, on all cores), then each row along x, handed to the caller
// while it is still in cache. No full-size buffer is made or zeroed, and the
// y pass costs band/width of a full one. The rows equal the full 2D
// transform to rounding.
#include <functional>

// `band` holds the spectrum's columns first, first + 1, ... (wrapping past
// width - 1 to 0), `count` of them, one after the other, each of height
// interleaved complex values (aligned, as AllocateFloats gives); it is
// transformed in place along y. takeRow(y, row) then receives every row y of
// the unscaled inverse transform (width interleaved complex values), on all
// cores, the rows of one thread in ascending order. 1 <= count <= width.
void InverseTransformOfColumnBand(float* band, int first, int count, int width, int height,
                                  const std::function<void(int y, const float* row)>& takeRow);

// A band width of at least `count` columns that keeps the number of distinct
// column plans small (whole multiples of 8, at most width).
int ColumnBandWidth(int count, int width);
