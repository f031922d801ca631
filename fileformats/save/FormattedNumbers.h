#pragma once
// printf-style text of one or two numbers, for the text writers.
#include <QByteArray>
#include <algorithm>
#include <cstdio>

inline QByteArray FormattedNumbers(const char* format, double a, double b = 0.0)
{
    char buffer[160];
    const int n = std::snprintf(buffer, sizeof buffer, format, a, b);
    return QByteArray(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}
