/*
 * Scales plot x values to fractional sample positions and passes them to the marker.
 */
#include "plots/ProfileMarks.h"

#include <cmath>

void MarkProfilePositions(const TProfileMarker& marker, double step, int count, double x1, double x2)
{
    if (!marker || !(step > 0.0) || !std::isfinite(step))
        return;
    if (x1 == -1.0 && x2 == -1.0) {
        marker(-1.0, -1.0);
        return;
    }
    const double p1 = x1 / step;
    const double p2 = x2 == -1.0 ? -1.0 : x2 / step;
    // The upper end is exclusive: step 0.5 and count 100 turn x = 50 into position 100, which
    // clears the marks.
    const auto inside = [count](double p) { return p >= 0.0 && p < double(count); };
    if (x2 == -1.0)
        inside(p1) ? marker(p1, -1.0) : marker(-1.0, -1.0);
    else
        inside(p1) && inside(p2) ? marker(p1, p2) : marker(-1.0, -1.0);
}
