#include "image/RadialProfile.h"

#include <algorithm>
#include <cmath>
#include <vector>

void ComputeRadialAverage(const float* data, int width, int height, float* profile)
{
    if (!data || !profile || width <= 0 || height <= 0)
        return;
    const int n = std::min(width, height) / 2;
    std::vector<double> sum(n, 0.0);
    std::vector<int> count(n, 0);
    const int cx = width / 2, cy = height / 2;
    for (int y = 0; y < height; ++y) {
        const int dy = y - cy;
        for (int x = 0; x < width; ++x) {
            const int dx = x - cx;
            const int r = int(std::floor(std::sqrt(float(dx * dx + dy * dy)) + 0.5f));
            const float v = data[std::size_t(y) * width + x];
            if (r < n && v != 0.0f) {
                sum[r] += v;
                ++count[r];
            }
        }
    }
    for (int k = 0; k < n; ++k)
        if (count[k] > 0)
            profile[k] = float(sum[k] / count[k]);
}

namespace {

void FillColumns(float* data, int width, int height, const float* profile, bool hold, int length, int firstColumn)
{
    if (!data || !profile || width <= 0 || height <= 0)
        return;
    if (length < 0)
        length = width / 2;
    if (length == 0)
        return;
    const float limit = float(width) * 0.5f - 1.0f;
    auto entry = [&](int k) { return profile[std::clamp(k, 0, length - 1)]; };
    const float last = limit >= 0.0f ? entry(int(std::floor(limit))) : entry(0);
    const int cx = width / 2, cy = height / 2;
    for (int y = 0; y < height; ++y) {
        const int dy = y - cy;
        float* row = data + std::size_t(y) * width;
        for (int x = firstColumn; x < width; ++x) {
            const int dx = x - cx;
            const float rho = std::sqrt(float(dx * dx + dy * dy));
            if (rho > limit) {
                row[x] = hold ? last : 0.0f;
                continue;
            }
            const int k = int(rho);
            const double t = double(rho) - k;
            // Past the last entry the last value stands in.
            row[x] = float((1.0 - t) * entry(k) + t * entry(k + 1));
        }
    }
}

} // namespace

void FillFromRadialProfile(float* data, int width, int height, const float* profile, bool holdLastValue,
                           int profileLength)
{
    FillColumns(data, width, height, profile, holdLastValue, profileLength, 0);
}

void FillRightHalfFromRadialProfile(float* data, int width, int height, const float* profile, int profileLength)
{
    FillColumns(data, width, height, profile, false, profileLength, width / 2);
}
