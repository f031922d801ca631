/*
 * Checks the mean, extremes, deviation, RMS, sum, norm and median of pixel arrays, for whole
 * arrays, for regions and for the two parts of complex pixels. Whole-array results can be kept in
 * caches that later calls return without looking at the pixels, so code that writes pixels
 * directly has to call ResetCaches() before asking again. Regions are given as fractions of the
 * array's height and width, and their results stay out of those caches. Statistics of complex
 * arrays use the moduli unless a per-part method is called.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ArrayTestHelpers.h"

using namespace arraytest;
using cf = std::complex<float>;

TEST(ArrayStatistics, WholeArrayValuesAndPopulationSigma)
{
    TArray a = RealArray(4, 1, [](int x, int) { return float(2 * x + 1); }); // 1 3 5 7
    EXPECT_DOUBLE_EQ(a.GetMean(), 4.0);
    EXPECT_EQ(a.GetMaximum(), 7.0f);
    EXPECT_EQ(a.GetMinimum(), 1.0f);
    // The squared distances from 4 are 9, 1, 1 and 9, and 20 / 4 = 5.
    EXPECT_DOUBLE_EQ(a.GetStandardDeviation(), std::sqrt(5.0)); // divides by n, not n - 1
    EXPECT_DOUBLE_EQ(a.GetRMS(), std::sqrt(21.0));
    EXPECT_DOUBLE_EQ(a.GetSum(), 16.0);
    EXPECT_DOUBLE_EQ(a.GetNorm(), std::sqrt(84.0));
    // The cached accessors show what the earlier Get calls stored.
    EXPECT_EQ(a.CachedMean(), 4.0);
    EXPECT_EQ(a.CachedMaximum(), 7.0f);

    TArray z = ComplexArray(2, 1, [](int x, int) { return x == 0 ? cf(3.0f, 4.0f) : cf(0.0f, 1.0f); });
    // The moduli are 5 and 1, so the mean is 3 and the deviation 2.
    EXPECT_DOUBLE_EQ(z.GetMean(), 3.0); // of the moduli
    EXPECT_EQ(z.GetMaximum(), 5.0f);
    EXPECT_EQ(z.GetMinimum(), 1.0f);
    EXPECT_DOUBLE_EQ(z.GetStandardDeviation(), 2.0);
    EXPECT_DOUBLE_EQ(z.GetSum(), 6.0);
    EXPECT_DOUBLE_EQ(z.GetNorm(), std::sqrt(26.0)); // both parts
}

TEST(ArrayStatistics, CachesAreReadUntilReset)
{
    TArray a = RealArray(3, 1, [](int x, int) { return float(x); });
    a.GetMean();
    a.GetMaximum();
    a.GetStandardDeviation();
    *a.At(0, 0) = -5.0f; // changed without resetting the caches
    // Still the maximum of 0 1 2, because the cached value is returned.
    EXPECT_EQ(a.GetMaximum(), 2.0f);
    EXPECT_DOUBLE_EQ(a.GetMean(), 1.0);
    EXPECT_EQ(a.GetMinimum(), -5.0f); // never cached on read
    a.ResetCaches();
    // Only now is the new pixel seen: (-5 + 1 + 2) / 3.
    EXPECT_NEAR(a.GetMean(), -2.0 / 3.0, 1e-7);

    // a region call leaves the whole-array caches alone
    TArray b = RealArray(4, 4, [](int x, int y) { return float(x * y); });
    const double whole = b.GetStandardDeviation();
    const TDoubleRect quarter{0.0, 0.0, 0.5, 0.5};
    EXPECT_NE(b.GetStandardDeviation(&quarter), whole);
    EXPECT_EQ(b.GetStandardDeviation(), whole);
}

TEST(ArrayStatistics, Regions)
{
    TArray a = RealArray(10, 10, [](int x, int y) { return float(10 * y + x); });
    const TDoubleRect all{-1.0, -0.5, 1.0, 3.0}; // clamped to the array
    EXPECT_DOUBLE_EQ(a.GetMean(&all), 49.5);

    // The order is top, left, bottom, right, with the far edges excluded. This is row 0, columns 6
    // to 9, with mean (6 + 7 + 8 + 9) / 4.
    const TDoubleRect band{0.0, double(0.7f), 0.1, 1.0}; // 0.7f x 10 truncates to 6
    EXPECT_DOUBLE_EQ(a.GetMean(&band), 7.5);
    EXPECT_EQ(a.GetMinimum(&band), 6.0f);

    // Top equals bottom, so no pixel is visited: means become NaN and the extremes keep their
    // starting values of -1e20 and 1e20.
    const TDoubleRect empty{0.5, 0.2, 0.5, 0.8};
    EXPECT_TRUE(std::isnan(a.GetMean(&empty)));
    EXPECT_EQ(a.GetMaximum(&empty), -1e20f);
    EXPECT_EQ(a.GetMinimum(&empty), 1e20f);
    EXPECT_TRUE(std::isnan(a.GetRMS(&empty)));

    // A NaN edge does not empty the region; here the mean is that of the whole array.
    const TDoubleRect nanRect{std::nan(""), 0.0, 1.0, 1.0};
    EXPECT_DOUBLE_EQ(a.GetMean(&nanRect), 49.5);

    // in reciprocal storage a centred region covers the stored corners
    TArray r = RealArray(4, 4, [](int x, int y) { return (x == 0 || x == 3) && (y == 0 || y == 3) ? 1.0f : 0.0f; });
    r.SetStorage(1);
    // Centred rows and columns 1 and 2 are stored half a width further on, at 3 and 0, which are
    // exactly the corners set to 1.
    const TDoubleRect centre{0.25, 0.25, 0.75, 0.75};
    EXPECT_DOUBLE_EQ(r.GetMean(&centre), 1.0);
}

TEST(ArrayStatistics, ExtremePositionsAndMedian)
{
    TArray a = RealArray(3, 2, [](int x, int y) { return x == 1 ? 9.0f : float(-y); });
    int x = -1, y = -1;
    EXPECT_EQ(a.FindMaximum(&x, &y), 9.0f); // first of equal maxima
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    // Both (0, 1) and (2, 1) hold -1, and the first in row order is reported.
    EXPECT_EQ(a.FindMinimum(&x, &y), -1.0f);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(a.CachedMinimum(), -1.0f);

    auto median = [](std::vector<float> v, bool ignoreZeros) {
        TArray m(int(v.size()), TArray::kReal, v.data());
        return m.GetMedian(ignoreZeros);
    };
    // An even count averages the middle two, (2 + 3) / 2.
    EXPECT_EQ(median({4, 1, 3, 2}, false), 2.5f);
    // Without the two leading zeros 5 7 9 remain, so the median moves from 5 to 7.
    EXPECT_EQ(median({0, 7, 0, 5, 9}, true), 7.0f);
    EXPECT_EQ(median({0, 7, 0, 5, 9}, false), 5.0f);
    // sorted -3, 0, 0, 5, 9: the zeros do not lead, so none is skipped
    EXPECT_EQ(median({0, -3, 0, 5, 9}, true), 0.0f);
    EXPECT_EQ(median({0, -3, 0, 5, 9}, false), 0.0f);
    EXPECT_EQ(median({0, -3, 0, 5}, true), 0.0f);
    // Sorted -0.5 0 0 2 5 9, again with no leading zeros, so the middle pair gives (0 + 2) / 2.
    EXPECT_EQ(median({0, -0.5f, 0, 5, 9, 2}, true), 1.0f);
    // When every value is zero the result is 0, not NaN.
    EXPECT_EQ(median({0, 0}, true), 0.0f);
    TArray z = ComplexArray(3, 1, [](int x, int) { return cf(0.0f, float(x + 1)); });
    EXPECT_EQ(z.GetMedian(false), 2.0f); // of the moduli
}

TEST(ArrayStatistics, PerPartStatistics)
{
    TArray z = ComplexArray(2, 2, [](int x, int y) { return cf(float(x + 2 * y), -float(x)); });
    float out[2];
    z.GetComplexMean(out);
    EXPECT_FLOAT_EQ(out[0], 1.5f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    z.GetComplexMaximum(out);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 0.0f);
    z.GetComplexMinimum(out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], -1.0f);
    z.GetComplexRMS(out);
    // The real parts are 0 1 2 3, with squares adding up to 14. Taking off the squared mean, 3.5 -
    // 2.25, gives the variance 1.25 used below.
    EXPECT_FLOAT_EQ(out[0], std::sqrt(14.0f / 4));
    EXPECT_FLOAT_EQ(out[1], std::sqrt(0.5f));
    z.GetComplexStandardDeviation(out);
    EXPECT_FLOAT_EQ(out[0], std::sqrt(1.25f));
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    const TDoubleRect top{0.0, 0.0, 0.5, 1.0};
    z.GetComplexMean(out, &top);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // a real array reads as zero imaginary parts, never past its buffer
    TArray r = RealArray(2, 1, [](int x, int) { return float(x); });
    r.GetComplexMean(out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.0f);
}
