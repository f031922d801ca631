/*
 * Refines a picked point to a fraction of a pixel by finding the extreme pixel near it, then
 * weighing the pixels around that extreme by value, and accepts the result only near the starting
 * pixel.
 */
#include "analysis/gpa/SpotCenter.h"

#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "image/TImage.h"

float FindSpotCenter(const TImage& image, FPoint& point, int n, int mode)
{
    const TArray* a = image.GetArray();
    if (!a || !a->HasData() || n < 1)
        return 0.0f;
    const int w = image.Width(), h = image.Height();
    const int cx = int(std::floor(point.x)), cy = int(std::floor(point.y));
    if (cx - n < 0 || cy - n < 0 || cx + n >= w || cy + n >= h)
        return 0.0f;
    auto value = [&](int x, int y) { return a->ValueAt(float(x), float(y)); };
    point = FPoint{double(cx), double(cy)};
    double mean = 0.0;
    for (int y = cy - n; y <= cy + n; ++y)
        for (int x = cx - n; x <= cx + n; ++x)
            mean += value(x, y);
    mean /= double(2 * n + 1) * (2 * n + 1);
    const bool peak = value(cx, cy) > mean;
    int ex = cx, ey = cy;
    float extreme = value(cx, cy);
    for (int y = cy - n; y <= cy + n; ++y)
        for (int x = cx - n; x <= cx + n; ++x) {
            const float v = value(x, y);
            // The strict comparison lets the centre pixel win ties, so a flat box stays where it
            // is.
            if (peak ? v > extreme : v < extreme) {
                extreme = v;
                ex = x;
                ey = y;
            }
        }
    // Other modes end here with the point on its whole pixel.
    if (mode != 3)
        return 0.0f;
    double sum = 0.0, sx = 0.0, sy = 0.0;
    for (int y = std::max(0, ey - 2 * n); y <= std::min(h - 1, ey + 2 * n); ++y)
        for (int x = std::max(0, ex - 2 * n); x <= std::min(w - 1, ex + 2 * n); ++x) {
            const double v = value(x, y);
            sum += v;
            sx += v * x;
            sy += v * y;
        }
    // Negative values can cancel positive ones, and the division below needs a nonzero sum.
    if (sum == 0.0)
        return 0.0f;
    // Values 1 at column 10 and 3 at column 11 give mx = 43 / 4 = 10.75.
    const double mx = sx / sum, my = sy / sum;
    // Written so that a centre that is not a number (a NaN in the box) fails too.
    if (!(std::fabs(mx - cx) <= n) || !(std::fabs(my - cy) <= n))
        return 0.0f;
    point = FPoint{mx, my};
    return a->ValueAt(float(mx), float(my));
}
