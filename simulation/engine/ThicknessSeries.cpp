#include "simulation/engine/ThicknessSeries.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "core/Rounding.h"

int ThicknessSeriesSteps(double start, double step, double end, double tolerance)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(end) || !(end > start))
        return 0;
    int k = std::max(0, RoundToInt((end - start) / step));
    // A little slack for thicknesses that land on the limit within rounding.
    const double limit = end + std::max(0.0, tolerance) + 1e-6 * std::max(1.0, std::abs(end));
    while (k > 0 && start + k * step > limit)
        --k;
    return k;
}

QString ThicknessSeriesText(double start, double step, int count)
{
    const auto at = [&](int k) { return QString::number(start + k * step, 'f', 2); };
    if (count <= 0)
        return QString();
    QStringList shown;
    if (count <= 6) {
        for (int k = 0; k < count; ++k)
            shown << at(k);
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" \u00c5");
    }
    return QStringLiteral("%1: %2, %3, \u2026, %4 \u00c5").arg(count).arg(at(0), at(1), at(count - 1));
}
