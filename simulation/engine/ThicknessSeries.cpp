/*
 * Turns a start, step and end into a whole number of steps, and a start, step and count into a
 * short label in Angstrom.
 */
#include "simulation/engine/ThicknessSeries.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "core/Rounding.h"

int ThicknessSeriesSteps(double start, double step, double end)
{
    // Written as !(step > 0) so that NaN is refused too.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(end) || !(end > start))
        return 0;
    // From 20 by 20 to 70 gives 2.5, rounded to 3, so the last thickness is 80, past the requested
    // end.
    return std::max(0, RoundToInt((end - start) / step));
}

QString ThicknessSeriesText(double start, double step, int count)
{
    const auto at = [&](int k) { return QString::number(start + k * step, 'f', 2); };
    if (count <= 0)
        return QString();
    QStringList shown;
    // Seven values from 10 by 10 read "7: 10.00, 20.00, …, 70.00 Å"; six are still listed in full.
    if (count <= 6) {
        for (int k = 0; k < count; ++k)
            shown << at(k);
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" \u00c5");
    }
    return QStringLiteral("%1: %2, %3, \u2026, %4 \u00c5").arg(count).arg(at(0), at(1), at(count - 1));
}
