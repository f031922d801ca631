/*
 * Converts crystal indices between three- and four-index notation and scales them towards small
 * whole numbers. Both conversions end in ReduceIndices, which clears the thirds they produce; the
 * other reductions stand alone and differ in how they treat values that do not become whole.
 */
#include "core/CrystalIndices.h"
#include "core/Rounding.h"
#include <algorithm>
#include <cmath>

// The redundant index goes last, not third. (1, 0, 0) gives 2/3, -1/3, 0, -1/3, which reduces to
// (2, -1, 0, -1).
void ThreeToFourIndex(const double in[3], double out[4])
{
    const double u = (2.0 * in[0] - in[1]) / 3.0;
    const double v = (2.0 * in[1] - in[0]) / 3.0;
    const double w = in[2];
    out[0] = u;
    out[1] = v;
    out[2] = w;
    out[3] = -(u + v);
    ReduceIndices(out);
}

void FourToThreeIndex(const double in[3], double out[4])
{
    const double u = in[0], v = in[1], w = in[2];
    out[0] = 2.0 * u + v;
    out[1] = 2.0 * v + u;
    out[2] = w;
    out[3] = 0.0;
    ReduceIndices(out);
}

void ReduceIndices(double v[4])
{
    for (int i = 0; i < 4; ++i)
        SnapDoubleToInteger(v[i]);
    // With four zeros m stays at 1e10, so the divisions below do not meet a zero divisor.
    double m = 1e10;
    for (int i = 0; i < 4; ++i)
        if (v[i] != 0.0)
            m = std::min(m, std::fabs(v[i]));
    for (int i = 0; i < 4; ++i)
        if (!IsNearInteger(v[i] / m))
            return;
    for (int i = 0; i < 4; ++i)
        v[i] = RoundToInt(v[i] / m);
}

void RoundIndices3(double v[3])
{
    float e = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float a = std::fabs(static_cast<float>(v[i]));
        if (a < 0.1f)
            a = 0.0f;
        e = std::max(e, a);
    }
    // (20, 12, 4) becomes (1, 0.6, 0.2) and rounds to (1, 1, 0), so the direction can change.
    if (e > 10.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= e;
    for (int i = 0; i < 3; ++i)
        v[i] = RoundToInt(v[i]);
}

void ReduceByCommonFactor4(double v[4])
{
    int magnitude[4];
    int w = 10000;
    for (int i = 0; i < 4; ++i) {
        magnitude[i] = std::abs(RoundToInt(v[i]));
        if (magnitude[i] != 0)
            w = std::min(w, magnitude[i]);
    }
    if (w <= 1)
        return;
    for (int i = 0; i < 4; ++i) {
        if (magnitude[i] == 0)
            continue; // zero shares every factor
        const float q = float(magnitude[i]) / float(w);
        if (q != std::trunc(q))
            return;
    }
    for (int i = 0; i < 3; ++i)
        v[i] /= w;
}

namespace {
bool NearWhole(float t) { return std::fabs(t - std::round(t)) < 1e-5f; }
}

void ReduceToSmallIndices(double v[3], int maxIndex)
{
    float c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = static_cast<float>(v[i]);
        if (std::fabs(c[i]) < 1e-5f)
            c[i] = 0.0f;
    }
    const float f = std::fabs(c[0]), h = std::fabs(c[1]), l = std::fabs(c[2]);

    float g = (f > 0.0f && f <= 1000.0f) ? f : 1000.0f;
    if (h != 0.0f && h <= g)
        g = h;
    if (l != 0.0f && l <= g)
        g = l;
    float r = f != 0.0f ? f : -1000.0f;
    if (h != 0.0f && h >= r)
        r = h;
    if (l != 0.0f && l >= r)
        r = l;

    // When the largest value exceeds ten times the smallest, the base g can move up: to the middle
    // value if that too exceeds ten times g, or to the largest if none lies between. (0.05, 2, 4)
    // gets base 2.
    if (r / g > 10.0f) {
        if (g < f && f < r) {
            if (f / g > 10.0f)
                g = f;
        } else if (g < h && h < r) {
            if (h / g > 10.0f)
                g = h;
        } else if (!(g < l && l < r)) {
            g = r;
        } else if (l / g > 10.0f) {
            g = l;
        }
    }

    // The first multiplier that makes all three whole wins: (0.5, 0.75, 0) has base 0.5 and ratios
    // 1, 1.5, 0, so i = 2 and factor 4 give (2, 3, 0).
    float factor = 1.0f / g;
    for (int i = 1; i <= maxIndex; ++i) {
        const float fi = float(i);
        if (NearWhole(f / g * fi) && NearWhole(h / g * fi) && NearWhole(l / g * fi)) {
            factor = fi / g;
            break;
        }
    }

    double out[3];
    for (int i = 0; i < 3; ++i) {
        out[i] = double(c[i]) * double(factor);
        if (std::fabs(out[i]) < 0.01)
            out[i] = 0.0;
    }
    // (3, 20, 0) with maxIndex 5 scales to (0.15, 1, 0); 0.15 is below 1/5 and is dropped.
    const double largest = std::max({std::fabs(out[0]), std::fabs(out[1]), std::fabs(out[2])});
    if (maxIndex > 0 && largest > maxIndex)
        for (int i = 0; i < 3; ++i) {
            out[i] /= largest;
            if (std::fabs(out[i]) < 1.0 / maxIndex)
                out[i] = 0.0;
        }
    for (int i = 0; i < 3; ++i) {
        const double whole = RoundToInt(out[i]);
        v[i] = std::fabs(out[i] - whole) < 1e-5 ? whole : out[i];
    }
}
