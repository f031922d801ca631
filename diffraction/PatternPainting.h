#pragma once
// Small helpers shared by the pattern painters.
#include <QColor>
#include <QFont>
#include <QStringList>

#include "core/ValueTypes.h"

inline QColor PatternColor(const TRGBAColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

// The labels' monaco, or another fixed-width face where it is not installed.
inline QFont PatternLabelFont(int pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("monaco"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(pointSize);
    return font;
}

#include <algorithm>
#include <cmath>

// Excitation error of the disk of radius rad (1/A) around the projected spot
// p = (x, y, z): 0 when the Ewald sphere cuts the disk, else the smaller of the
// errors at its inner and outer rim.
inline double DiskExcitationError(const double p[3], double rad, double lambda)
{
    const double q = std::hypot(p[0], p[1]);
    const double sA = (q - rad) * (q - rad) * lambda / 2 - p[2];
    const double sB = (q + rad) * (q + rad) * lambda / 2 - p[2];
    return ((sA < 0) != (sB < 0)) ? 0.0 : std::min(std::abs(sA), std::abs(sB));
}
