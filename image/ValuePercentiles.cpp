/*
 * Gathers the finite values of the clipped region once, moduli for complex pixels, and takes all
 * three percentiles from that list; an empty region or one without finite values returns the
 * zeroed result.
 */
#include "image/ValuePercentiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/TArray.h"

namespace {

// Partial sorting is enough for one rank; values must not be empty and comes back reordered. For
// 11 values, 0.75 gives rank floor(7.5) = 7.
float RankedValue(std::vector<float>& values, double fraction)
{
    const auto rank = std::size_t(std::floor(std::clamp(fraction, 0.0, 1.0) * double(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(rank), values.end());
    return values[rank];
}

} // namespace

TValuePercentiles ValuePercentiles(const TArray& array, const TIntRect& region, double keep)
{
    TValuePercentiles out;
    const int x0 = std::max(0, region.left), x1 = std::min(array.Width(), region.right);
    const int y0 = std::max(0, region.top), y1 = std::min(array.Height(), region.bottom);
    if (x1 <= x0 || y1 <= y0 || !array.HasData())
        return out;
    std::vector<float> values;
    values.reserve(std::size_t(x1 - x0) * std::size_t(y1 - y0));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float* p = array.At(x, y);
            const float v = array.IsComplex() ? std::hypot(p[0], p[1]) : *p;
            if (std::isfinite(v))
                values.push_back(v);
        }
    if (values.empty())
        return out;
    out.count = int(values.size());
    out.low = RankedValue(values, 1.0 - keep);
    out.high = RankedValue(values, keep);
    // Overwrites the list, so low and high must be read first.
    for (float& v : values)
        v = std::fabs(v);
    out.magnitude = RankedValue(values, keep);
    return out;
}
