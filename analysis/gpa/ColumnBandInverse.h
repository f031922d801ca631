#pragma once
// Inverse transform of a spectrum that is zero outside a band of columns, as
// a masked reflection is: the band's columns are transformed along y (one
// plan for all of them), then every row along x straight into the result.
// Only the band is ever zeroed, and the y pass costs band/width of a full
// one. The result equals the full 2D transform to rounding.

// `band` holds the spectrum's columns first, first + 1, ... (wrapping past
// width - 1 to 0), `count` of them, as height rows of count interleaved
// complex values (aligned, as AllocateFloats gives); it is transformed in
// place along y. `out` (width x height complex) receives the unscaled inverse
// transform in every element: it needs no clearing. 1 <= count <= width.
void InverseTransformOfColumnBand(float* band, int first, int count, int width, int height, float* out);

// A band width of at least `count` columns that keeps the number of distinct
// column plans small (whole multiples of 8, at most width).
int ColumnBandWidth(int count, int width);
