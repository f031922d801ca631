#pragma once
// Display ranges read from the values themselves: percentiles of the finite
// values inside a region, so that a few extreme pixels (the edge artefacts of
// a Fourier filter, an outlier) do not set the contrast of a map. Moduli for
// a complex array. Any thread; the array is only read.
#include "core/ValueTypes.h"

class TArray;

struct TValuePercentiles {
    int count = 0;          // finite values in the region; 0: the rest is 0
    float low = 0.0f;       // the (1 - keep) percentile of the values
    float high = 0.0f;      // the keep percentile of the values
    float magnitude = 0.0f; // the keep percentile of |value|
};

// keep in (0.5, 1], e.g. 0.99 for the 1st and 99th percentiles; the region
// (right and bottom exclusive) is clipped to the array. A percentile is the
// value of rank floor(p (n - 1)) among the n sorted values.
TValuePercentiles ValuePercentiles(const TArray& array, const TIntRect& region, double keep);
