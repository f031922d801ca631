#pragma once
// Writers store values in integer pixel types by truncation, clamped to the
// type's range instead of wrapping; NaN is written as 0.
#include <algorithm>
#include <cmath>
#include <limits>

template <class T>
T TruncateToType(float v)
{
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(double(v));
    return T(std::clamp(t, double(std::numeric_limits<T>::lowest()), double(std::numeric_limits<T>::max())));
}
