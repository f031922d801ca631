#include "image/RadialProfile.h"

#include "core/platform/ProcessorCount.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace radial_profile {

// The rounded radius of an integer squared distance d2, exactly: r with
// r*r - r < d2 <= r*r + r (so that r - 0.5 <= sqrt(d2) < r + 0.5).
inline std::int64_t RoundedRadius(std::int64_t d2)
{
    std::int64_t r = std::llround(std::sqrt(double(d2)));
    while (r * r + r < d2)
        ++r;
    while (r > 0 && r * r - r >= d2)
        --r;
    return r;
}

// One half row from the centre column outwards: the radius grows with the
// distance, so pixels of equal radius come in runs that are summed in
// registers and added once.
inline void AccumulateHalfRow(const float* row, int cx, int step, int end, std::int64_t dy2, int n, double* sum,
                              std::int64_t* count)
{
    std::int64_t dx = step > 0 ? 0 : 1;
    int x = cx + (step > 0 ? 0 : -1);
    std::int64_t r = RoundedRadius(dy2 + dx * dx);
    if (r >= n)
        return;
    double runSum = 0.0;
    std::int64_t runCount = 0;
    for (; x != end; x += step, ++dx) {
        const std::int64_t d2 = dy2 + dx * dx;
        if (r * r + r < d2) {
            if (r < n) {
                sum[r] += runSum;
                count[r] += runCount;
            }
            runSum = 0.0;
            runCount = 0;
            while (r * r + r < d2)
                ++r;
            if (r >= n)
                return; // farther pixels lie farther out still
        }
        const float v = row[x];
        runSum += v;
        runCount += v != 0.0f;
    }
    if (r < n) {
        sum[r] += runSum;
        count[r] += runCount;
    }
}

// Sums and counts of the rows [y0, y1) by rounded radius.
void AccumulateRows(const float* data, int width, int height, int y0, int y1, int n, double* sum,
                    std::int64_t* count)
{
    const int cx = width / 2, cy = height / 2;
    for (int y = y0; y < y1; ++y) {
        const std::int64_t dy = y - cy;
        const float* row = data + std::size_t(y) * width;
        AccumulateHalfRow(row, cx, +1, width, dy * dy, n, sum, count);
        if (cx > 0)
            AccumulateHalfRow(row, cx, -1, -1, dy * dy, n, sum, count);
    }
}

} // namespace radial_profile

void ComputeRadialAverage(const float* data, int width, int height, float* profile)
{
    if (!data || !profile || width <= 0 || height <= 0)
        return;
    const int n = std::min(width, height) / 2;
    if (n <= 0)
        return;
    // Bands of rows over the cores, each with its own sums; the bands are
    // merged in order so the result does not depend on scheduling.
    const std::int64_t pixels = std::int64_t(width) * height;
    const int cores = UsableThreadCount();
    const int bands = int(std::clamp<std::int64_t>(pixels / (1 << 16), 1, std::min(cores, height)));
    std::vector<double> sums(std::size_t(bands) * n, 0.0);
    std::vector<std::int64_t> counts(std::size_t(bands) * n, 0);
    auto band = [&](int b) {
        const int y0 = int(std::int64_t(height) * b / bands), y1 = int(std::int64_t(height) * (b + 1) / bands);
        radial_profile::AccumulateRows(data, width, height, y0, y1, n, sums.data() + std::size_t(b) * n,
                                       counts.data() + std::size_t(b) * n);
    };
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(bands) - 1);
    for (int b = 1; b < bands; ++b)
        workers.emplace_back(band, b);
    band(0);
    for (std::thread& t : workers)
        t.join();
    for (int k = 0; k < n; ++k) {
        double sum = 0.0;
        std::int64_t count = 0;
        for (int b = 0; b < bands; ++b) {
            sum += sums[std::size_t(b) * n + k];
            count += counts[std::size_t(b) * n + k];
        }
        if (count > 0)
            profile[k] = float(sum / double(count));
    }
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
