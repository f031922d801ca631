/*
 * Rounds, converts angles and tests for near-whole numbers. RoundToInt and RoundFloatToInt shift
 * by half away from zero, then rely on TruncateToInt for the saturating cast.
 */
#include "core/Rounding.h"
#include <climits>
#include <cmath>

int TruncateToInt(double v)
{
    // The plain cast is undefined outside the int range.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

namespace {
const float kHalfPiF = static_cast<float>(std::asin(1.0));
}

int RoundToInt(double x)
{
    return x < 0.0 ? TruncateToInt(x - 0.5) : TruncateToInt(x + 0.5);
}

int RoundFloatToInt(float x)
{
    const double shifted = x < 0.0f ? static_cast<double>(x) - 0.5 : static_cast<double>(x) + 0.5;
    return TruncateToInt(static_cast<float>(shifted));
}

void DegreesToRadians(double& a) { a = std::asin(1.0) * a / 90.0; }

void DegreesToRadiansF(float& a)
{
    const float product = kHalfPiF * a;
    a = static_cast<float>(static_cast<double>(product) / 90.0);
}

void RadiansToDegrees(double& a) { a = a * 90.0 / std::asin(1.0); }

void RadiansToDegreesF(float& a)
{
    a = static_cast<float>(static_cast<double>(a) * 90.0 / static_cast<double>(kHalfPiF));
}

double WrapDegrees(double x)
{
    // Exactly one turn is kept, but 720 is two turns and gives 0.
    const double turns = x / 360.0;
    if (std::fabs(turns) <= 1.0)
        return x;
    return x - std::trunc(turns) * 360.0;
}

bool IsNearInteger(double x)
{
    // Adding 0.5 moves whole numbers to the middle of the fraction range, so one test covers both
    // sides: 2.995 gives 3.495, and 0.495 is within 0.01 of 0.5.
    const float t = static_cast<float>(std::fabs(x) + 0.5);
    const float frac = t - std::trunc(t);
    return std::fabs(frac - 0.5f) < 0.01f;
}

bool SnapToInteger(float& x)
{
    const float t = std::fabs(x) + 0.5f;
    const float whole = std::trunc(t);
    // The negated test also catches NaN, which then returns false with x unchanged.
    if (!(std::fabs(t - whole - 0.5f) < 0.01f))
        return false;
    x = x < 0.0f ? -whole : whole;
    return true;
}

bool SnapDoubleToInteger(double& x)
{
    const double t = std::fabs(x) + 0.5;
    const double whole = std::trunc(t);
    if (!(std::fabs(t - whole - 0.5) < 0.01))
        return false;
    x = x < 0.0 ? -whole : whole;
    return true;
}

double CleanNearInteger(double x)
{
    SnapDoubleToInteger(x);
    // Also turns the -0.0 that a small negative such as -0.004 snaps to into plain 0.0.
    return std::fabs(x) < 1e-5 ? 0.0 : x;
}

double FractionalPart(double x)
{
    // Adding 1 lifts negative fractions: -0.25 becomes 0.75, while 2.25 becomes 1.25 and loses its
    // whole part next.
    double r = x - std::trunc(x) + 1.0;
    r -= std::trunc(r);
    if (std::fabs(r) < 1e-9 || r > 1.0 - 1e-9)
        return 0.0;
    return r;
}
