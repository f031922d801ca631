#pragma once
// Rounding rules the array code relies on (half away from zero, with the
// single-precision step of the float form, and the 0.01 snapping test).
#include <cmath>

namespace arrayrounding {

inline int RoundToInt(double x)
{
    return x < 0 ? int(x - 0.5) : int(x + 0.5);
}

inline int RoundFloatToInt(float x)
{
    const float s = x < 0 ? float(double(x) - 0.5) : float(double(x) + 0.5);
    return int(s);
}

inline bool SnapToInteger(float& x)
{
    const float t = std::fabs(x) + 0.5f;
    const float frac = t - std::trunc(t);
    if (std::fabs(frac - 0.5f) < 0.01f) {
        const float whole = std::trunc(t);
        x = x < 0 ? -whole : whole;
        return true;
    }
    return false;
}

} // namespace arrayrounding
