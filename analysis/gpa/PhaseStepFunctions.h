#pragma once
// The sine and the angle of the geometric phase computations in a form the
// compiler turns into vector code: plain arithmetic and selects, no calls
// and no branches. The library's sinf and atan2f are calls per pixel and
// set the pace of the per-pixel passes on large images. Both agree with the
// library to within 2e-7 (absolute), below a float's spacing at 1 and at pi.
// They are always inlined and use the compiler's own fabs, so that the row
// kernels (PhaseRowKernels.cpp, built with other optimisation flags) keep
// them inside their vector loops.
#include <cmath>

// sin(v) for |v| up to a few hundred (phase steps lie within +-2 pi).
[[gnu::always_inline]] inline float PhaseStepSine(float v)
{
    // v - 2 pi k, k the nearest whole number, with 2 pi split in two so that
    // the first product is exact.
    constexpr float kInvTwoPi = 0.15915494309189535f;
    constexpr float kRound = 12582912.0f; // 1.5 * 2^23: adding it rounds to a whole number
    constexpr float kTwoPiHigh = 6.28125f, kTwoPiLow = 1.9353071795864769e-3f;
    const float k = (v * kInvTwoPi + kRound) - kRound;
    float r = (v - k * kTwoPiHigh) - k * kTwoPiLow; // in [-pi, pi]
    // sin(r) = sin(pi - r): fold into [-pi/2, pi/2].
    constexpr float kPiHigh = 3.140625f, kPiLow = 9.6765358979323846e-4f, kHalfPi = 1.5707963267948966f;
    // Both folds are computed and then chosen: a select the compiler keeps in
    // vector code, where a branch around floating-point work stays scalar.
    const float foldedUp = (kPiHigh - r) + kPiLow, foldedDown = (-kPiHigh - r) - kPiLow;
    const float folded = r > 0.0f ? foldedUp : foldedDown;
    r = __builtin_fabsf(r) > kHalfPi ? folded : r;
    // Taylor series to r^13: the first omitted term is below 2e-9 at pi/2.
    const float s = r * r;
    float p = -1.6059043836821615e-10f;
    p = p * s + 2.5052108385441720e-8f;
    p = p * s - 2.7557319223985893e-6f;
    p = p * s + 1.9841269841269841e-4f;
    p = p * s - 8.3333333333333333e-3f;
    p = p * s + 1.6666666666666667e-1f;
    return r - r * s * p;
}

// atan2(y, x) in [-pi, pi]; 0 for (0, 0).
[[gnu::always_inline]] inline float PhaseAngle(float y, float x)
{
    constexpr float kPi = 3.14159265358979324f, kHalfPi = 1.5707963267948966f, kQuarterPi = 0.78539816339744831f;
    constexpr float kTanEighthPi = 0.41421356237309505f;
    const float ax = __builtin_fabsf(x), ay = __builtin_fabsf(y);
    const float high = ax > ay ? ax : ay, low = ax > ay ? ay : ax;
    // Divisions by a chosen value rather than chosen divisions: selects only.
    const float a = low / (high > 0.0f ? high : 1.0f); // in [0, 1]; 0 for (0, 0)
    // atan a = pi/4 + atan((a - 1)/(a + 1)) brings a above tan(pi/8) below it.
    const bool upper = a > kTanEighthPi;
    const float reduced = (a - 1.0f) / (a + 1.0f);
    const float t = upper ? reduced : a;
    // Taylor series of atan to t^15: the first omitted term is below 2e-8.
    const float s = t * t;
    float p = -1.0f / 15.0f;
    p = p * s + 1.0f / 13.0f;
    p = p * s - 1.0f / 11.0f;
    p = p * s + 1.0f / 9.0f;
    p = p * s - 1.0f / 7.0f;
    p = p * s + 1.0f / 5.0f;
    p = p * s - 1.0f / 3.0f;
    float angle = t + t * s * p + (upper ? kQuarterPi : 0.0f);
    angle = ay > ax ? kHalfPi - angle : angle;
    angle = x < 0.0f ? kPi - angle : angle;
    return y < 0.0f ? -angle : angle;
}
