// The inverse transform of a band of columns against the full 2D inverse of
// the same spectrum, zero outside the band, on even and odd sizes, bands that
// wrap past the last column, the whole width, and a size that runs threaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/gpa/ColumnBandInverse.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"

namespace gpa_column_band_inverse_test {

struct BandCase {
    int width, height, first, count;
};

class ColumnBandInverse : public ::testing::TestWithParam<BandCase> {};

TEST_P(ColumnBandInverse, EqualsTheFullTransformOfTheMaskedSpectrum)
{
    const BandCase c = GetParam();
    const std::size_t bandFloats = 2 * std::size_t(c.count) * c.height, fullFloats = 2 * std::size_t(c.width) * c.height;
    float* band = AllocateFloats(bandFloats);
    float* full = AllocateZeroedFloats(fullFloats);
    float* out = AllocateFloats(fullFloats);
    // A smooth disc like a masked reflection plus pseudo-random values, so
    // that misplaced columns or rows cannot cancel.
    std::uint32_t seed = 12345;
    for (int y = 0; y < c.height; ++y)
        for (int k = 0; k < c.count; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
            const double re = std::exp(-double(k * k + y * y) / 40.0) + noise;
            const double im = 0.5 * noise - 0.25 * std::sin(0.3 * k + 0.7 * y);
            const std::size_t b = 2 * (std::size_t(k) * c.height + y);
            band[b] = float(re);
            band[b + 1] = float(im);
            const std::size_t f = 2 * (std::size_t(y) * c.width + (c.first + k) % c.width);
            full[f] = float(re);
            full[f + 1] = float(im);
        }
    // Every row arrives once: a row never handed over stays NaN.
    std::fill(out, out + fullFloats, std::numeric_limits<float>::quiet_NaN());
    std::vector<std::atomic<int>> arrivals(static_cast<std::size_t>(c.height));
    InverseTransformOfColumnBand(band, c.first, c.count, c.width, c.height, [&](int y, const float* row) {
        arrivals[std::size_t(y)].fetch_add(1);
        std::copy(row, row + 2 * c.width, out + 2 * std::size_t(y) * c.width);
    });
    for (int y = 0; y < c.height; ++y)
        EXPECT_EQ(arrivals[std::size_t(y)].load(), 1) << "row " << y;
    InverseFFTOfBuffer(full, c.width, c.height);
    double largest = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < fullFloats; ++i)
        largest = std::max(largest, double(std::fabs(full[i])));
    for (std::size_t i = 0; i < fullFloats; ++i) {
        const double d = std::fabs(double(out[i]) - double(full[i]));
        worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(worst, d);
    }
    EXPECT_GT(largest, 1.0);
    EXPECT_LT(worst, 2e-6 * largest) << c.width << " x " << c.height << ", band " << c.first << " + " << c.count;
    FreeFloats(band, bandFloats);
    FreeFloats(full, fullFloats);
    FreeFloats(out, fullFloats);
}

INSTANTIATE_TEST_SUITE_P(EvenOddWrappedWhole, ColumnBandInverse,
                         ::testing::Values(BandCase{64, 48, 5, 9},     // even, inside
                                           BandCase{64, 48, 58, 16},   // wraps past the last column
                                           BandCase{45, 33, 40, 11},   // odd: rows alternate alignment
                                           BandCase{45, 33, 0, 45},    // the whole width
                                           BandCase{33, 50, 30, 3},    // odd width, even height, wraps
                                           BandCase{513, 512, 500, 24} // threaded, odd width, wraps
                                           ));

TEST(ColumnBandInverse, BandWidthsAreWholeEightsWithinTheImage)
{
    EXPECT_EQ(ColumnBandWidth(1, 4096), 8);
    EXPECT_EQ(ColumnBandWidth(257, 4096), 264);
    EXPECT_EQ(ColumnBandWidth(264, 4096), 264);
    EXPECT_EQ(ColumnBandWidth(40, 37), 37);
    EXPECT_EQ(ColumnBandWidth(0, 37), 8);
}

} // namespace gpa_column_band_inverse_test
