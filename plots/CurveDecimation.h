#pragma once
// Min/max decimation of a curve for drawing: when many samples fall into
// one pixel column, only the first, the lowest, the highest and the last of
// that column are kept, in their order, so the drawn polyline covers
// exactly the vertical extent of the data in every column. Non-finite
// samples split the curve into runs (gaps in the picture).
#include <vector>

// Indices of the samples to draw, -1 marking a gap between runs. xToPixel
// maps x to a pixel column as column = x * scale + offset; samples whose
// column lies outside [firstColumn, lastColumn] are dropped except the
// neighbours that carry the line to the edge. x must be non-decreasing for
// the decimation to apply; otherwise every finite sample is kept.
std::vector<int> DecimateCurve(const float* x, const float* y, int n, double scale, double offset, int firstColumn,
                               int lastColumn);
// True when x never decreases (the condition for column binning).
bool IsNonDecreasing(const float* x, int n);
