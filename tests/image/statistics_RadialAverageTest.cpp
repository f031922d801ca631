// Rotational averages (run over bands of rows on all cores) and the
// statistics reports, against values computed here independently.
#include "image/RadialProfile.h"
#include "image/TArray.h"
#include "image/statistics/ImageStatisticsReport.h"

#include <cstdint>
#include <gtest/gtest.h>

#include <QPoint>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The average by its definition, one pixel at a time in double precision.
std::vector<double> ReferenceProfile(const std::vector<float>& v, int w, int h)
{
    // Only rings that fit inside the shorter side are kept: 900 x 700 gives 350 entries, 2 x 3
    // gives just the centre ring.
    const int n = std::min(w, h) / 2;
    std::vector<double> sum(n, 0.0), count(n, 0.0), out(n, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float value = v[std::size_t(y) * w + x];
            // The distance to pixel (w / 2, h / 2) is rounded to the nearest ring, so an offset of
            // (1, 1) at 1.41 falls in ring 1 and (2, 2) at 2.83 in ring 3.
            const int r = int(std::lround(std::hypot(double(x - w / 2), double(y - h / 2))));
            // A zero pixel enters neither the sum nor the count, so it does not pull its ring's
            // average down.
            if (value != 0.0f && r < n) {
                sum[r] += value;
                count[r] += 1.0;
            }
        }
    for (int k = 0; k < n; ++k)
        out[k] = count[k] > 0 ? sum[k] / count[k] : 0.0;
    return out;
}

TEST(RadialAverage, GaussianMatchesItsAnalyticProfile)
{
    const int N = 512;
    const double sigma = 40.0;
    std::vector<float> v(std::size_t(N) * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double r2 = double(x - N / 2) * (x - N / 2) + double(y - N / 2) * (y - N / 2);
            // Even in the corner, where r2 is 131072, the value is about 1.6e-18 and not zero as a
            // float, so no pixel drops out of the average.
            v[std::size_t(y) * N + x] = float(std::exp(-r2 / (2 * sigma * sigma)));
        }
    std::vector<float> profile(N / 2, -1.0f);
    ComputeRadialAverage(v.data(), N, N, profile.data());
    // Ring 0 holds the centre pixel alone, whose value is exp(0) = 1, so no averaging error is
    // allowed for here.
    EXPECT_FLOAT_EQ(profile[0], 1.0f);
    // Averaging over a ring one pixel wide bends the profile by about
    // f''/24; 2e-3 of the peak covers it.
    for (int k = 1; k < 160; ++k)
        EXPECT_NEAR(profile[k], std::exp(-double(k) * k / (2 * sigma * sigma)), 2e-3) << k;
}

TEST(RadialAverage, ParallelBandsGiveTheDefinitionOnAWideImage)
{
    // The sizes cover a large image, odd sides, an upright shape and 2 x 3, where a single ring is
    // left to compare.
    for (const auto& [W, H] : {std::pair{900, 700}, std::pair{33, 17}, std::pair{17, 33}, std::pair{2, 3}}) {
    std::vector<float> v(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            v[std::size_t(y) * W + x] = ((x * 7 + y * 3) % 11 == 0) ? 0.0f : float(std::sin(0.01 * x * y) + 2.0);
    // The buffer is longer than the result and filled with -1, a value no average here can take,
    // so a write past the last ring shows. For 900 x 700 it has 451 entries, of which 350 are
    // compared.
    std::vector<float> profile(std::max(W, H) / 2 + 1, -1.0f);
    // Entries past min(W, H)/2 are not written.
    ComputeRadialAverage(v.data(), W, H, profile.data());
    const std::vector<double> ref = ReferenceProfile(v, W, H);
    for (int k = 0; k < std::min(W, H) / 2; ++k)
        ASSERT_NEAR(profile[k], ref[k], 1e-5) << W << "x" << H << " " << k;
    if (W > H)
        EXPECT_FLOAT_EQ(profile[H / 2], -1.0f);
    }
}

// Ring 3 holds the values 4 and 2 among zeros: (4 + 2) / 2 = 3. Had the zeros been counted, the
// average would be far lower.
TEST(RadialAverage, ZerosAreNotCountedAndEmptyRingsStayZero)
{
    const int N = 16;
    std::vector<float> v(std::size_t(N) * N, 0.0f);
    v[std::size_t(8) * N + 8] = 5.0f;  // r = 0
    v[std::size_t(8) * N + 11] = 4.0f; // r = 3
    v[std::size_t(5) * N + 8] = 2.0f;  // r = 3
    std::vector<float> profile(N / 2, 0.0f);
    ComputeRadialAverage(v.data(), N, N, profile.data());
    EXPECT_FLOAT_EQ(profile[0], 5.0f);
    EXPECT_FLOAT_EQ(profile[3], 3.0f);
    for (int k : {1, 2, 4, 5, 6, 7})
        EXPECT_FLOAT_EQ(profile[k], 0.0f) << k;
}

TEST(StatisticsReport, TextsOfTheThreeReports)
{
    TArray a(4, 3, TArray::kReal);
    // Stored row by row, four to a row: -4 at index 5 is (1,1). The 9 occurs at index 2 and again
    // at index 9, and the report names the first, (2,0).
    const float values[12] = {1, 0, 9, 2, 3, -4, 5, 6, 7, 9, 8, 1};
    std::copy(values, values + 12, a.Data());
    a.ResetCaches();
    TImageStatistics s;
    ASSERT_TRUE(MeasureArray(a, &s));
    EXPECT_EQ(MinMaxReport(s), "Min = -4.000000 at (1,1)\nMax = 9.000000 at (2,0)\n");
    double mean = 0.0, sq = 0.0;
    for (float v : values)
        mean += v / 12.0;
    // The deviation divides by the full count of 12, not by 11.
    for (float v : values)
        sq += (v - mean) * (v - mean) / 12.0;
    EXPECT_NEAR(s.mean, mean, 1e-6);
    EXPECT_NEAR(s.deviation, std::sqrt(sq), 1e-5);
    // With the volume flag set, the position gains the slice as a third coordinate. The first 27
    // characters are exactly the minimum line with its line break.
    s.volume = true;
    s.minZ = 4;
    EXPECT_EQ(MinMaxReport(s).left(27), "Min = -4.000000 at (1,1,4)\n");
    TImageStatistics flat;
    flat.mean = 2.0f;
    flat.sum = 20000.0f;
    EXPECT_EQ(AllStatisticsReport(flat), "Min = 0.000000 at (0,0)\nMax = 0.000000 at (0,0)\nMean = 2.000000\n"
                                         "Stdv = 0.00\nSum = 20000.00\n");
    TArray empty(0, 0, TArray::kReal);
    EXPECT_FALSE(MeasureArray(empty, &s));
}


TEST(StatisticsReport, BandedMeasureAgreesWithTheArraysOwnSearches)
{
    // Large enough to be split over the cores; the extremes occur twice, in
    // different bands, and the first in storage order must be reported.
    // Values sit on a large offset, where a plain sum of squares would lose
    // the deviation.
    for (bool complex : {false, true}) {
        const int w = 1024, h = 768;
        TArray a(w, h, complex ? TArray::kComplex : TArray::kReal);
        float* d = a.Data();
        for (int i = 0; i < w * h; ++i) {
            // The product is taken in 64 bits because the last index, 786431, times 7919 is about
            // 6.2e9 and would overflow an int. The values run from 5000 to 5010 in steps of 0.01.
            const float v = 5000.0f + float((std::int64_t(i) * 7919) % 1001) * 0.01f;
            if (complex) {
                // Since 0.6 and 0.8 squared add up to 1, the modulus is v again, and the complex
                // array has the same statistics as the real one apart from rounding.
                d[2 * i] = v * 0.6f;
                d[2 * i + 1] = v * 0.8f;
            } else {
                d[i] = v;
            }
        }
        auto put = [&](int x, int y, float v) {
            const int i = y * w + x;
            if (complex) {
                d[2 * i] = v;
                d[2 * i + 1] = 0.0f;
            } else {
                d[i] = v;
            }
        };
        // For each extreme the pixel later in storage is written first, so the order of writing
        // cannot be mistaken for storage order: (3, 50) is index 51203, (700, 600) index 615100.
        put(700, 600, 9000.0f);
        put(3, 50, 9000.0f);
        put(10, 700, 1.0f);
        put(900, 20, 1.0f);
        a.ResetCaches();
        TImageStatistics s;
        ASSERT_TRUE(MeasureArray(a, &s));
        // The array's own searches run on a copy, so that resetting its caches further down leaves
        // those of a as the measure filled them.
        TArray b(a);
        int x = 0, y = 0;
        EXPECT_EQ(s.maximum, b.FindMaximum(&x, &y));
        EXPECT_EQ(QPoint(s.maxX, s.maxY), QPoint(3, 50));
        EXPECT_EQ(QPoint(s.maxX, s.maxY), QPoint(x, y));
        EXPECT_EQ(s.minimum, b.FindMinimum(&x, &y));
        EXPECT_EQ(QPoint(s.minX, s.minY), QPoint(900, 20));
        EXPECT_EQ(QPoint(s.minX, s.minY), QPoint(x, y));
        // The reset makes mean and deviation come from the pixels again rather than from values
        // cached earlier.
        b.ResetCaches();
        const double mean = b.GetMean(), sigma = b.GetStandardDeviation();
        EXPECT_NEAR(s.mean, mean, 1e-6 * mean) << complex;
        EXPECT_NEAR(s.deviation, sigma, 1e-5 * sigma) << complex;
        // The measure leaves its values in the array's caches.
        EXPECT_NEAR(a.CachedStandardDeviation(), sigma, 1e-5 * sigma);
    }
}

} // namespace
