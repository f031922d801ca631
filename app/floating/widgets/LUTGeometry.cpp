/*
 * Computes pixel positions for the lookup-table display and a level range from a band of columns.
 * The functions keep no state; LevelsFromBand updates the caller's levels in place.
 */
#include "app/floating/widgets/LUTGeometry.h"

#include "core/Rounding.h"

#include <algorithm>

QLine TransferLinePixels(float c, float b, int W, int H)
{
    float x0, y0, x1, y1;
    if (c > 0.0f) {
        // The line is y = c(x - 1) + (c + 1)b, cut to the unit square. For c = b = 0.5, x0 comes
        // out as -0.5, so the end moves to x 0, y 0.25.
        x0 = 1.0f - (1.0f / c + 1.0f) * b;
        y0 = 0.0f;
        if (x0 < 0.0f) {
            x0 = 0.0f;
            y0 = (c + 1.0f) * b - c;
        }
        x1 = (1.0f - b) * (c + 1.0f) / c;
        y1 = 1.0f;
        if (x1 > 1.0f) {
            x1 = 1.0f;
            y1 = (c + 1.0f) * b;
        }
    } else if (c < 0.0f) {
        const float l = (1.0f - c) * b;
        x0 = (1.0f - l) / c;
        y0 = 1.0f;
        if (x0 < 0.0f) {
            x0 = 0.0f;
            y0 = l;
        }
        x1 = (1.0f - 1.0f / c) * b;
        y1 = 0.0f;
        if (x1 > 1.0f) {
            x1 = 1.0f;
            y1 = c + l;
        }
    } else {
        x0 = 0.0f;
        x1 = 1.0f;
        y0 = y1 = b;
    }
    return QLine(RoundToInt(double(W) * x0), H - RoundToInt(double(H) * y0), RoundToInt(double(W) * x1),
                 H - RoundToInt(double(H) * y1));
}

// Multiplies first, because bin / 34 alone would be 0 for every bin.
int HistogramBarX(int bin, int width) { return (bin * width) / 34 + 1; }

int HistogramBarTop(int count, int largest, int height)
{
    // The largest bin fills 80 percent: at height 100 its top is at 20.
    return height - int(double(height) * 0.8 * double(count) / double(largest));
}

bool LevelsFromBand(int left, int right, int width, float& black, float& white)
{
    if (width <= 0 || right - left + 1 <= 4)
        return false;
    // Both new levels are computed from the old range: levels 0 to 100, width 200 and band 50 to
    // 150 give 25 and 75.
    const float B = black, Wt = white, w = float(width);
    const float newBlack = std::max(B, B + float(left) * (Wt - B) / w);
    const float newWhite = std::min(Wt, B + float(right) * (Wt - B) / w);
    black = newBlack;
    white = newWhite;
    return true;
}
