/*
 * Formats lengths, unit names and screen angles for the descriptions of masks.
 */
#include "overlays/masks/MaskDescription.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int DescriptionDecimals(double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return 3;
    // A length of 25 has log10 1.39, so 2 decimals; 0.05 has -1.3, truncated to -1, so 4.
    return std::max(0, 3 - int(std::trunc(std::log10(float(value)))));
}

QString FormatLength(double value) { return QString::number(value, 'f', DescriptionDecimals(value)); }

QString UnitLabel(int unit)
{
    static const char* const kLabels[] = {"Px", "A", "nm", "1/Px", "1/A", "1/nm"};
    return unit >= 0 && unit <= 5 ? QString::fromLatin1(kLabels[unit]) : QString();
}

// Screen y grows downwards, hence the minus.
double ScreenAngleDegrees(double x, double y) { return std::atan2(-y, x) * 180.0 / std::numbers::pi; }
