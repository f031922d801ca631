#include "core/numerics/FormatNumber.h"

#include <charconv>
#include <cmath>

bool IsWholeScriptNumber(float x)
{
    const float y = float(std::fabs(double(x)) + 0.5);
    if (!std::isfinite(y))
        return false;
    const float fraction = y - float(std::trunc(double(y)));
    const float distance = std::fabs(fraction - 0.5f);
    // Below one only zero is whole: |x| + 0.5 rounds to exactly 0.5 for every
    // |x| under about 3e-8, which would print such numbers as 0.
    if (std::trunc(double(y)) == 0.0)
        return x == 0.0f;
    return distance < 1e-9f;
}

int RoundScriptNumber(float x)
{
    // In double throughout: a float sum would round 16777215.5 up to 16777216.
    const double shifted = x >= 0.0f ? double(x) + 0.5 : double(x) - 0.5;
    const double t = std::trunc(shifted);
    if (!(t >= -2147483648.0 && t <= 2147483647.0))
        return t > 0 ? 2147483647 : -2147483647 - 1;
    return int(t);
}

namespace {

// printf's "%.<precision>f" or "%.<precision>e" as the C library writes it in
// the "C" locale: exact binary ties round to even (1.03125 -> 1.0312), and the
// decimal point is a full stop whatever the user's locale.
QString CFormat(double v, std::chars_format form, int precision)
{
    char buffer[400];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, form, precision);
    return r.ec == std::errc() ? QString::fromLatin1(buffer, int(r.ptr - buffer)) : QString();
}

QString FormatScriptValue(float x, double smallLimit, int smallPrecision)
{
    if (IsWholeScriptNumber(x))
        return QString::number(RoundScriptNumber(x));
    const double v = x;
    const double a = std::fabs(v);
    if (a < smallLimit) return CFormat(v, std::chars_format::scientific, smallPrecision);
    if (a < 1.0) return CFormat(v, std::chars_format::fixed, 6);
    if (a < 100.0) return CFormat(v, std::chars_format::fixed, 4);
    if (a < 10000.0) return CFormat(v, std::chars_format::fixed, 2);
    if (a < 100000.0) return CFormat(v, std::chars_format::fixed, 1);
    if (a < 1000000.0) return CFormat(v, std::chars_format::fixed, 0);
    return CFormat(v, std::chars_format::scientific, 4);
}

} // namespace

QString FormatNumber(float x)
{
    return FormatScriptValue(x, 0.01, 4);
}

QString FormatComplexPart(float x)
{
    return FormatScriptValue(x, 0.0001, 6);
}
