/*
 * Computes cell and window sizes for a grid of residual images, and the colour level of a single
 * residual. The layout first takes the cells at full size, adds the gap lines, and only then
 * shrinks the window and derives the cells again from it.
 */
#include "analysis/comparison/DifferenceMapLayout.h"

#include <algorithm>
#include <cmath>

#include "core/Rounding.h"

TDifferenceMapLayout DifferenceMapLayoutFor(int width, int height, float angle, int columns, int rows, int roomWidth,
                                            int roomHeight)
{
    TDifferenceMapLayout l;
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    if (angle != 90.0f) {
        // Angles above 90 are mirrored so the cosine stays positive: a 100 x 100 cell at 120
        // degrees uses 60 and becomes 150 x 87.
        float theta = angle > 90.0f ? 180.0f - angle : angle;
        theta *= 3.14159265358979323846f / 180.0f;
        l.cellWidth = RoundFloatToInt(float(height) * std::cos(theta) + float(width));
        l.cellHeight = RoundFloatToInt(float(height) * std::sin(theta));
    } else {
        l.cellWidth = width;
        l.cellHeight = height;
    }
    l.windowWidth = columns * (l.cellWidth + 1) + 1;
    l.windowHeight = rows * (l.cellHeight + 1) + 1;
    if ((l.windowWidth > roomWidth || l.windowHeight > roomHeight) && roomWidth > 0 && roomHeight > 0) {
        // The smaller ratio serves both directions, which keeps the proportions.
        const float g = std::min(float(roomWidth) / float(l.windowWidth), float(roomHeight) / float(l.windowHeight));
        l.windowWidth = int(float(l.windowWidth) * g);
        l.windowHeight = int(float(l.windowHeight) * g);
        l.cellWidth = std::max(1, (l.windowWidth - columns - 1) / columns);
        l.cellHeight = std::max(1, (l.windowHeight - rows - 1) / rows);
    }
    return l;
}

int ResidualLevel(float v)
{
    const float a = std::fabs(v);
    if (!(a >= 1.0f))
        return 0; // also NaN
    if (a < 1.2f)
        return 128;
    // The cap at 10 keeps the exponential finite; the clamp decides long before that. A residual
    // of 2 gives 135, and -2 gives 121.
    const float e = std::exp(std::min(a, 10.0f));
    const float level = std::clamp(v > 0.0f ? 128.0f + e : 128.0f - e, 1.0f, 255.0f);
    return RoundFloatToInt(level);
}
