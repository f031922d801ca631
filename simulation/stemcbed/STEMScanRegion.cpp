/*
 * Turns marks drawn on the projected cell into cell fractions for the scan settings. Two formulas
 * do the geometry, one per axis; the area, line and probe functions choose which corner or end to
 * feed them and supply the default for a null mark. Each computed fraction is snapped and then
 * limited to 0..1 by Unit.
 */
#include "simulation/stemcbed/STEMScanRegion.h"

#include <algorithm>
#include <cmath>

namespace stem_scan_region {

double Snapped(double v)
{
    if (std::fabs(v - 0.5) < 0.01)
        return 0.5;
    if (std::fabs(v) < 0.01)
        return 0.0;
    if (std::fabs(v - 1.0) < 0.01)
        return 1.0;
    return v;
}

double Unit(double v) { return std::clamp(Snapped(v), 0.0, 1.0); }

double Radians(double degrees) { return degrees * M_PI / 180.0; }

} // namespace stem_scan_region

using namespace stem_scan_region;

double STEMFractionAlongA(const TSTEMCellShape& cell, double x, double y)
{
    // b runs at gamma from a, so a point at height y on the left edge lies at x = y cot(gamma).
    const double t = cell.gamma == 90.0 ? 0.0 : std::tan(Radians(cell.gamma - 90.0));
    // At gamma 120 the top of the left edge lies at x = -0.5 b, y = 0.866 b; t = 0.577 adds the
    // 0.5 b back and gives 0.
    return (x + y * t) / cell.a;
}

double STEMFractionDownB(const TSTEMCellShape& cell, double y)
{
    return 1.0 - y / (cell.b * std::sin(Radians(cell.gamma)));
}

TDoubleRect STEMScanAreaFromSelection(const TSTEMCellShape& cell, const TDoubleRect* area)
{
    if (!area)
        return TDoubleRect{0.0, 0.0, 1.0, 1.0};
    const TDoubleRect& r = *area;
    // y grows upwards, so the larger y is the top edge: with b = 10 at 90 degrees, y = 8 and y = 2
    // give 0.2 and 0.8.
    double top = Unit(STEMFractionDownB(cell, std::max(r.top, r.bottom)));
    double bottom = Unit(STEMFractionDownB(cell, std::min(r.top, r.bottom)));
    // The fraction along a depends on y in an oblique cell, so the left edge is measured at the
    // top corner and the right edge at the bottom one.
    double left = Unit(STEMFractionAlongA(cell, std::min(r.left, r.right), std::max(r.top, r.bottom)));
    double right = Unit(STEMFractionAlongA(cell, std::max(r.left, r.right), std::min(r.top, r.bottom)));
    return TDoubleRect{top, left, bottom, right};
}

void STEMLineFromSelection(const TSTEMCellShape& cell, const FPoint* start, const FPoint* end, FPoint& lineStart,
                           FPoint& lineEnd)
{
    if (!start || !end) {
        lineStart = {0.0, 0.5};
        lineEnd = {1.0, 0.5};
        return;
    }
    FPoint s = *start, e = *end;
    if (std::fabs(s.x - e.x) < 0.1)
        e.x = s.x;
    if (std::fabs(s.y - e.y) < 0.1)
        e.y = s.y;
    lineStart = {Unit(STEMFractionAlongA(cell, s.x, s.y)), Unit(STEMFractionDownB(cell, s.y))};
    lineEnd = {Unit(STEMFractionAlongA(cell, e.x, e.y)), Unit(STEMFractionDownB(cell, e.y))};
}

FPoint STEMProbePositionFromSelection(const TSTEMCellShape& cell, const FPoint* point)
{
    if (!point)
        return {0.5, 0.5};
    return {Unit(STEMFractionAlongA(cell, point->x, point->y)), Unit(STEMFractionDownB(cell, point->y))};
}
