/*
 * Self-contained numeric functions that keep no state between calls, so they can run in any order
 * and on any thread. Special arguments are settled before the main formula, because a zero
 * divisor, a NaN or an out-of-range conversion would spoil what follows. The point test works in
 * single precision, while the Bessel functions stay in double.
 */
#include "core/numerics/NumericHelpers.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

int Factorial(int n)
{
    if (n <= 0)
        return 0;
    // Unsigned so that the 32-bit wrap beyond 12! is defined; from 34! on it is 0.
    std::uint32_t f = 1;
    // Once the factors hold 32 twos, f is 0 and stays 0, so the loop ends early even for a huge n.
    for (int k = 2; k <= n && f != 0; ++k)
        f *= std::uint32_t(k);
    return std::int32_t(f);
}

bool IsPowerOfTwo(int n)
{
    const float a = std::log2(float(n));
    const int k = int(a + 0.5f);
    return std::fabs(a - float(k)) <= 0.001f;
}

int NearestPowerOfTwo(int n)
{
    if (n < 1)
        return 1;
    // Nearest is judged on the logarithm, not the difference: 11 has log2 3.46 and gives 8, while
    // 12 has 3.58 and gives 16.
    const float l = float(double(std::log(float(n))) / std::log(2.0));
    int k = int(l < 0.0f ? l - 0.5f : l + 0.5f);
    if (k > 30)
        k = 30;
    return int(std::pow(2.0, k));
}

double SphericalBesselJ(int order, double x)
{
    if (order < 0 || order > 3)
        return 0.0;
    // The formulas below divide by x, so the limits at zero are returned directly.
    if (x == 0.0)
        return order == 0 ? 1.0 : 0.0;
    const double s = std::sin(x), c = std::cos(x);
    const double x2 = x * x;
    switch (order) {
    case 0: return s / x;
    case 1: return s / x2 - c / x;
    case 2: return (3.0 / x2 - 1.0) * s / x - 3.0 * c / x2;
    default: return (15.0 / (x2 * x) - 6.0 / x) * s / x - (15.0 / x2 - 1.0) * c / x;
    }
}

double SphericalBesselY(int order, double x)
{
    const double s = std::sin(x), c = std::cos(x);
    const double x2 = x * x;
    switch (order) {
    case 0: return -c / x;
    case 1: return -c / x2 - s / x;
    case 2: return (1.0 - 3.0 / x2) * c / x - 3.0 * s / x2;
    case 3: return (6.0 / x - 15.0 / (x2 * x)) * c / x - (15.0 / x2 - 1.0) * s / x;
    default: return 0.0;
    }
}

bool IsPointNearSegment(QPointF p, double ax, double ay, double bx, double by)
{
    const float px = float(p.x()), py = float(p.y());
    const float fax = float(ax), fay = float(ay), fbx = float(bx), fby = float(by);
    // g is the weight of a in the foot of the perpendicular. For a = (0,0), b = (10,0), p = (3,2)
    // it is 0.7, the foot is (3,0) and d2 is 4.
    const float len2 = (fby - fay) * (fby - fay) + (fbx - fax) * (fbx - fax);
    // A degenerate segment is a point: its nearest point is itself.
    const float g = len2 > 0.0f ? ((fbx - px) * (fbx - fax) + (fby - py) * (fby - fay)) / len2 : 0.0f;
    const float nx = (1.0f - g) * fbx + g * fax;
    const float ny = (1.0f - g) * fby + g * fay;
    const float d2 = (px - nx) * (px - nx) + (py - ny) * (py - ny);
    if (!(d2 < 16.0f))
        return false;
    // g is not clamped to 0..1, so the foot may lie beyond an end; this box is what limits the
    // reach there.
    const float left = std::fmin(fax, fbx) - 4.0f, right = std::fmax(fax, fbx) + 4.0f;
    const float top = std::fmin(fay, fby) - 4.0f, bottom = std::fmax(fay, fby) + 4.0f;
    return px >= left && px <= right && py >= top && py <= bottom;
}

int SaturatingInt(double value)
{
    constexpr double kLimit = double(1 << 30);
    // std::clamp would pass a NaN through to the int conversion, so it is caught first.
    if (std::isnan(value))
        return 0;
    return int(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

float MedianOfValues(const float* values, int count, bool ignoreZeros)
{
    std::vector<float> kept;
    kept.reserve(std::size_t(std::max(count, 0)));
    // NaN has no place in the ordering std::sort relies on, so it must go before the sort.
    for (int i = 0; i < count; ++i)
        if (!std::isnan(values[i]))
            kept.push_back(values[i]);
    std::sort(kept.begin(), kept.end());
    // Only the zeros that sort first are skipped: none when a negative value is present.
    std::size_t first = 0;
    while (ignoreZeros && first < kept.size() && kept[first] == 0.0f)
        ++first;
    // With ignoreZeros, 0, 0, 3, 5 gives first = 2 and n = 2, hence the mean of 3 and 5, which is
    // 4.
    const std::size_t n = kept.size() - first;
    if (n == 0)
        return std::numeric_limits<float>::quiet_NaN();
    if (n % 2)
        return kept[first + n / 2];
    return float(0.5 * (double(kept[first + n / 2 - 1]) + double(kept[first + n / 2])));
}
