/*
 * Finds the mean of x, fits slope and intercept about it, then sums the residuals in a last pass.
 */
#include "reconstruction/focalseries/StraightLineFit.h"

#include <cmath>

bool FitStraightLine(const float* x, const float* y, int n, TStraightLine& line)
{
    line = TStraightLine{};
    if (n < 2 || !x || !y)
        return false;
    float sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const float s = float(n);
    float stt = 0, sty = 0;
    for (int i = 0; i < n; ++i) {
        const float t = x[i] - sx / s;
        stt += t * t;
        // The t sum to 0, so y needs no centring: x 0, 1, 2 with y 1, 3, 5 gives slope 4 / 2.
        sty += t * y[i];
    }
    // Negated so that a NaN sum fails too.
    if (!(stt > 0.0f))
        return false;
    line.slope = sty / stt;
    line.intercept = (sy - sx * line.slope) / s;
    line.slopeError = std::sqrt(1.0f / stt);
    line.interceptError = std::sqrt((1.0f + sx * sx / (s * stt)) / s);
    float chi = 0;
    for (int i = 0; i < n; ++i) {
        const float d = y[i] - line.intercept - line.slope * x[i];
        chi += d * d;
    }
    line.chiSquare = chi / s;
    return true;
}
