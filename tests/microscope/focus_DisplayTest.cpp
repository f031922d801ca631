#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "microscope/FocusDisplaySpectrum.h"

namespace focusdisplaytest {

// A 256 x 256 transform whose log power log2(|F|^2 + 1) at column c (0 .. 128) is c/8.
std::vector<float> RampTransform(int N)
{
    std::vector<float> t(2 * std::size_t(N) * N, 0.0f);
    for (int row = 0; row < N; ++row)
        for (int c = 0; c < N; ++c) {
            const int u = c > N / 2 ? N - c : c;
            t[2 * (std::size_t(row) * N + c)] = std::sqrt(std::exp2(u / 8.0f) - 1.0f);
        }
    return t;
}

}  // namespace focusdisplaytest

TEST(FocusDisplaySpectrum, ResamplesTheLogPowerLinearly)
{
    const int N = 256;
    const float step = 1.0f / (N * 1.0f);  // 1 A pixels: Nyquist 0.5 1/A
    const std::vector<float> t = focusdisplaytest::RampTransform(N);
    TFocusDisplaySpectrum d;
    ASSERT_TRUE(BuildFocusDisplaySpectrum(t.data(), N, N, step, d));
    EXPECT_FLOAT_EQ(d.upper, 0.5f);
    EXPECT_FLOAT_EQ(d.lower, 10 * step);
    const float D = d.upper / 512;
    for (int c : {0, 3, 100, 511}) {
        const float px = c * D / step;  // Fourier columns
        EXPECT_NEAR(d.values[std::size_t(300) * 512 + c], px / 8, 1e-4) << c;
        EXPECT_NEAR(d.values[std::size_t(10) * 512 + c], px / 8, 1e-4) << c;  // negative vertical frequencies
    }
    EXPECT_EQ(d.values[std::size_t(511) * 512 + 40], 0.0f);
    EXPECT_NEAR(d.bandMaximum, (511 * D / step) / 8, 0.02);
    EXPECT_GT(d.bandCount, 100000);

    EXPECT_FALSE(BuildFocusDisplaySpectrum(t.data(), N, N, 0.0f, d));
    EXPECT_FALSE(BuildFocusDisplaySpectrum(nullptr, N, N, step, d));
}

TEST(FocusDisplaySpectrum, LevelsIntoRangeAndSurvivesAFlatPicture)
{
    const int N = 256;
    const float step = 1.0f / N;
    const std::vector<float> t = focusdisplaytest::RampTransform(N);
    TFocusDisplaySpectrum d;
    ASSERT_TRUE(BuildFocusDisplaySpectrum(t.data(), N, N, step, d));
    std::vector<float> profile(128, 0.0f);
    for (int i = 1; i < 127; ++i)
        profile[std::size_t(i)] = float(i);
    LevelFocusDisplaySpectrum(d, profile, 127, 1.0f);
    for (float v : d.values) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, 0.0f);
    }
    // The wedge holds the rising profile along row 256 (ring c * D / step at column c)...
    const float D = d.upper / 512;
    for (int c = 2; c < 500; ++c)
        if (c * D / step >= 2 && (c + 1) * D / step < 125) {
            ASSERT_GE(d.values[std::size_t(256) * 512 + c + 1], d.values[std::size_t(256) * 512 + c]) << c;
        }
    EXPECT_GT(d.values[std::size_t(256) * 512 + 400], d.values[std::size_t(256) * 512 + 100]);
    // ...and every value stays within 0 .. Jmax outside the wedge.
    for (int c = 0; c < 512; ++c)
        EXPECT_LE(d.values[std::size_t(300) * 512 + c], d.bandMaximum + 1e-4f);

    // All moduli equal and a profile at the same level: nothing to level, all 0.
    std::vector<float> flat(2 * std::size_t(N) * N, 1.0f);
    for (std::size_t p = 0; p < std::size_t(N) * N; ++p)
        flat[2 * p + 1] = 0.0f;
    TFocusDisplaySpectrum f;
    ASSERT_TRUE(BuildFocusDisplaySpectrum(flat.data(), N, N, step, f));
    EXPECT_NEAR(f.bandMaximum, 1.0f, 1e-6);
    std::vector<float> ones(128, 1.0f);
    LevelFocusDisplaySpectrum(f, ones, 127, 1.0f);
    for (float v : f.values)
        ASSERT_EQ(v, 0.0f);
}
