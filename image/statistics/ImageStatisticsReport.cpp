/*
 * Measures an array's extremes, mean, deviation and sum, and formats them as report text.
 * MeasureArray asks the array's own searches when its storage code is not 0; otherwise it scans
 * the raw floats in parallel bands and merges the partial results. The scan also leaves its
 * results in the array's caches. The report functions only format a structure, so a measurement
 * has to succeed before they say anything useful.
 */
#include "image/statistics/ImageStatisticsReport.h"

#include "image/ParallelBands.h"
#include "image/TArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace image_statistics_report {

// One band's extremes (first position in storage order) and sums about a
// shift, which keeps the sum of squares free of cancellation.
struct BandSums {
    // The start values lie at the far ends of the float range, so an ordinary first pixel replaces
    // both. A NaN fails both comparisons in the scan and never becomes an extreme, but it still
    // enters the sums.
    float minimum = std::numeric_limits<float>::max(), maximum = -std::numeric_limits<float>::max();
    std::int64_t minAt = 0, maxAt = 0;
    bool any = false;
    double sum = 0.0, squares = 0.0;
};

// begin and end count pixels, not floats: complex pixel i occupies floats 2i and 2i + 1. Positions
// stay global, so the merge can take them over unchanged.
BandSums MeasureBand(const float* d, bool complex, std::int64_t begin, std::int64_t end, double shift)
{
    BandSums b;
    b.any = begin < end;
    b.minAt = b.maxAt = begin;
    double sum = 0.0, squares = 0.0;
    for (std::int64_t i = begin; i < end; ++i) {
        const float v = complex ? std::sqrt(d[2 * i] * d[2 * i] + d[2 * i + 1] * d[2 * i + 1]) : d[i];
        if (v < b.minimum)
            b.minimum = v, b.minAt = i;
        if (v > b.maximum)
            b.maximum = v, b.maxAt = i;
        const double t = double(v) - shift;
        sum += t;
        squares += t * t;
    }
    b.sum = sum;
    b.squares = squares;
    return b;
}

} // namespace image_statistics_report

bool MeasureArray(TArray& array, TImageStatistics* out)
{
    using namespace image_statistics_report;
    if (!out || array.Width() <= 0 || array.Height() <= 0 || !array.HasData())
        return false;
    if (array.Storage() != 0) {
        // Positions in display order: the array's own searches map them.
        TImageStatistics s;
        s.minimum = array.FindMinimum(&s.minX, &s.minY);
        s.maximum = array.FindMaximum(&s.maxX, &s.maxY);
        s.mean = float(array.GetMean());
        s.deviation = float(array.GetStandardDeviation());
        s.sum = float(array.Width()) * float(array.Height()) * s.mean;
        *out = s;
        return true;
    }
    const float* d = array.Data();
    const bool complex = array.IsComplex();
    // Widened before the multiplication, since 50000 x 50000 pixels already exceed a 32-bit int.
    const std::int64_t n = std::int64_t(array.Width()) * array.Height();
    // The first pixel serves as the shift; every band must use the same one, or their sums could
    // not be added.
    const double shift = complex ? std::hypot(double(d[0]), double(d[1])) : double(d[0]);
    // Rows in bands over the cores; the bands merge in order, so ties keep
    // the first position and the result does not depend on scheduling.
    const int rows = array.Height(), width = array.Width();
    const int bands = ParallelBandCount(rows, width, 1 << 18);
    std::vector<BandSums> parts(static_cast<std::size_t>(bands));
    RunInBands(rows, bands, [&](int band, int y0, int y1) {
        // Each band writes only its own element, so no lock is needed.
        parts[std::size_t(band)] = MeasureBand(d, complex, std::int64_t(y0) * width, std::int64_t(y1) * width, shift);
    });
    BandSums all;
    double sum = 0.0, squares = 0.0;
    for (const BandSums& b : parts) {
        // A band without rows holds nothing but start values.
        if (!b.any)
            continue;
        if (b.minimum < all.minimum)
            all.minimum = b.minimum, all.minAt = b.minAt;
        if (b.maximum > all.maximum)
            all.maximum = b.maximum, all.maxAt = b.maxAt;
        sum += b.sum;
        squares += b.squares;
    }
    // Undoes the shift. Pixels 1001 and 1003 with shift 1001 give sum 2 and squares 4, so the
    // shifted mean is 1, the mean 1002 and the variance 4 / 2 - 1 = 1.
    const double meanShifted = sum / double(n);
    const double mean = shift + meanShifted;
    // Rounding can push the difference slightly below zero in a nearly constant image, and the
    // root would then be NaN.
    const double variance = std::max(0.0, squares / double(n) - meanShifted * meanShifted);
    const double sigma = std::sqrt(variance);
    array.SetCaches(mean, all.minimum, all.maximum, sigma);
    TImageStatistics s;
    s.minimum = all.minimum;
    s.maximum = all.maximum;
    // With width 512, position 1300 becomes x = 276, y = 2.
    s.minX = int(all.minAt % width);
    s.minY = int(all.minAt / width);
    s.maxX = int(all.maxAt % width);
    s.maxY = int(all.maxAt / width);
    s.mean = float(mean);
    s.deviation = float(sigma);
    s.sum = float(array.Width()) * float(array.Height()) * s.mean;
    *out = s;
    return true;
}

QString MinMaxReport(const TImageStatistics& s)
{
    if (s.volume)
        return QString::asprintf("Min = %f at (%d,%d,%d)\nMax = %f at (%d,%d,%d)\n", double(s.minimum), s.minX,
                                 s.minY, s.minZ, double(s.maximum), s.maxX, s.maxY, s.maxZ);
    return QString::asprintf("Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n", double(s.minimum), s.minX, s.minY,
                             double(s.maximum), s.maxX, s.maxY);
}

QString MeanDeviationReport(const TImageStatistics& s)
{
    return QString::asprintf("Mean = %f\nStdv = %.2f\n", double(s.mean), double(s.deviation));
}

QString AllStatisticsReport(const TImageStatistics& s)
{
    return MinMaxReport(s) + MeanDeviationReport(s) + QString::asprintf("Sum = %.2f\n", double(s.sum));
}
