// Ring-median noise filters, radial profiles, mean subtraction and
// spherical Bessel images.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "image/FFTPlans.h"
#include "image/RadialProfile.h"
#include "image/SpectrumFilters.h"
#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"

namespace {

using imagetest::RealImage;

// Runs the noise filters, radial profiles, mean subtraction and Bessel fills on small synthetic
// images whose results can be worked out by hand. The pure array functions get plain float
// buffers, while the TImage methods run on images built from a pixel lambda. Where no closed form
// is handy, a filter is compared with a second route to the same result, either an explicit FFT
// mask or caller-made plans. Output buffers are often prefilled with -1, so an entry that was
// written can be told from one left alone.
TEST(FiltersNoise, RingMediansAndWeights)
{
    // 8 x 8 polar buffer: rings of the upper rows hold chosen moduli.
    const int w = 8, h = 8;
    std::vector<float> polar(2 * w * h, 0.0f);
    auto set = [&](int x, int y, float m) { polar[2 * (y * w + x)] = m; };
    // Ring 2 (rows 0-3): (2,0), (6,0), (0,2), (1,2), (7,2), (2,1), (6,1), (1,1)->ring 1...
    set(2, 0, 1); set(6, 0, 2); set(0, 2, 3); set(2, 1, 10); // ring 2: 1, 2, 3, 10 (its other pixels are 0 and skipped)
    set(1, 0, 1); set(7, 0, 2); set(0, 1, 10);               // ring 1: 1, 2, 10 (+ (1,1) = 0)
    // Starts at -1 so that the 0 expected in ring 3, which has no nonzero pixel, must have been
    // written.
    std::vector<float> profile(4, -1.0f);
    RadialMedianModulusProfile(polar.data(), w, h, profile.data(), true);
    EXPECT_FLOAT_EQ(profile[1], 2.0f);
    // With an even count the median is the mean of the middle two: (2 + 3) / 2 = 2.5.
    EXPECT_FLOAT_EQ(profile[2], 2.5f);
    EXPECT_FLOAT_EQ(profile[3], 0.0f);

    // Wiener weights on a 4 x 4 buffer: (1, 0) and (0, 1) are in ring 1.
    auto weightOf = [](float P, float N) {
        std::vector<float> polar(2 * 16, 0.0f), noise(2, 0.0f), power(16, 0.0f);
        // Index 2 is the modulus of pixel 1, as polar holds two floats per pixel, while power
        // holds one per pixel and noise one per ring.
        polar[2] = 1.0f;
        power[1] = P;
        noise[1] = N;
        ApplyWienerWeights(polar.data(), noise.data(), power.data(), 4, 4, 1.0f);
        return polar[2];
    };
    // Without noise the weight is just short of one: 99 / (99 + 1) = 0.99. Noise equal to or above
    // the power gives 0, never a negative weight.
    EXPECT_FLOAT_EQ(weightOf(99.0f, 0.0f), 0.99f);
    EXPECT_FLOAT_EQ(weightOf(5.0f, 6.0f), 0.0f);
    EXPECT_FLOAT_EQ(weightOf(99.0f, 99.0f), 0.0f);
}

TEST(FiltersNoise, BackgroundSubtractionBandLimitsAndKeepsConstants)
{
    TImage c = RealImage(16, 16, [](int, int) { return 3.0f; });
    c.BGSFilter(1.0f);
    EXPECT_FALSE(c.IsComplex());
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(c.GetData()[i], 3.0f, 1e-5);

    // Strength 0: the image band-limited to the inscribed circle, mean kept.
    TImage a = RealImage(16, 16, [](int x, int y) { return float((x * 5 + y * 3) % 7); });
    const double mean = a.GetArray()->GetMean();
    TImage ref(a);
    a.BGSFilter(0.0f);
    ref.FFT();
    // Taken after the FFT, because the loop addresses the spectrum as two floats per pixel.
    float* d = ref.GetData();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Indices above 8 are negative frequencies, so x = 9 means u = -7.
            const int u = x > 8 ? x - 16 : x, v = y > 8 ? y - 16 : y;
            // The radius is rounded before the test: (2, 7) at 7.28 stays, but (3, 7) at 7.62
            // rounds to 8 and is cleared.
            if (std::lround(std::sqrt(float(u * u + v * v))) >= 8) {
                d[2 * (y * 16 + x)] = 0;
                d[2 * (y * 16 + x) + 1] = 0;
            }
        }
    ref.IFFT(false);
    // GetMean was already called on this array before filtering, so cached statistics are dropped
    // to measure the new pixels.
    a.GetArray()->ResetCaches();
    EXPECT_NEAR(a.GetArray()->GetMean(), mean, 1e-5);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(a.GetData()[i], ref.GetData()[i], 1e-4);

    // Non-square images stay inside their buffers and keep constants too.
    TImage wide = RealImage(40, 12, [](int, int) { return 2.0f; });
    wide.WienerFilter(0.0f);
    EXPECT_NEAR(wide.GetPixelValue(39, 11), 2.0f, 1e-4);

    TImage p1 = RealImage(16, 16, [](int x, int y) { return float((x * 5 + y * 3) % 7); });
    TImage p2(p1);
    // The signs follow FFTW: -1 is the forward transform, +1 the backward one. The test owns both
    // plans and destroys them after the filter has used them.
    fftwf_plan f = CreateFFTPlan(16, 16, -1), b = CreateFFTPlan(16, 16, +1);
    p1.BGSFilter(1.0f);
    p2.BGSFilterWithPlans(f, b, 1.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(p1.GetData()[i], p2.GetData()[i], 1e-4);
    DestroyFFTPlan(f);
    DestroyFFTPlan(b);
}

TEST(FiltersNoise, NoiseSpectrumAndMeanSubtraction)
{
    TImage a = RealImage(256, 256, [](int x, int y) { return float((x * 7 + y * 13) % 17); });
    // Kind 0 is the profile itself, one row of half the image width, and the caller owns the
    // returned image.
    std::unique_ptr<TImage> n0(a.NoiseSpectrum(0));
    ASSERT_TRUE(n0);
    EXPECT_EQ(n0->Width(), 128);
    EXPECT_EQ(n0->Height(), 1);
    EXPECT_EQ(n0->GetPixelValue(0, 0), 0.0f);
    std::unique_ptr<TImage> n2(a.NoiseSpectrum(2));
    ASSERT_TRUE(n2);
    EXPECT_TRUE(n2->IsFourier());
    // Kind 2 spreads the profile over a plane centred on (128, 128), so five columns to the right
    // shows entry 5.
    EXPECT_FLOAT_EQ(n2->GetPixelValue(128 + 5, 128), n0->GetPixelValue(5, 0));
    std::unique_ptr<TImage> n1(a.NoiseSpectrum(1));
    ASSERT_TRUE(n1);
    EXPECT_EQ(a.NoiseSpectrum(3), nullptr);

    TImage m = RealImage(4, 4, [](int x, int) { return float(x); });
    m.SubtractMean();
    // The second call must find a mean of 0. Reusing the first mean, 1.5, would take pixel (0, 0)
    // to -3.
    m.SubtractMean();
    EXPECT_FLOAT_EQ(m.GetPixelValue(0, 0), -1.5f);
    TImage r = RealImage(4, 4, [](int x, int) { return float(x); });
    // The 0.5 puts the left edge at half the width, so the mean covers columns 2 and 3 only: 2.5,
    // and 3 - 2.5 = 0.5.
    const TDoubleRect right{0.0, 0.5, 1.0, 1.0};
    r.SubtractMean(&right);
    EXPECT_FLOAT_EQ(r.GetPixelValue(3, 2), 0.5f);
    EXPECT_FLOAT_EQ(r.GetPixelValue(0, 2), 0.0f);
}

TEST(FiltersNoise, RadialProfiles)
{
    std::vector<float> img(41 * 41, 0.0f);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            if (std::lround(std::sqrt(double((x - 20) * (x - 20) + (y - 20) * (y - 20)))) == 10)
                img[y * 41 + x] = 5.0f;
    std::vector<float> profile(20, 0.0f);
    // The ring was drawn with rounded distances from (20, 20). The exact comparison below holds
    // only if the average assigns pixels to rings by the same rounding.
    ComputeRadialAverage(img.data(), 41, 41, profile.data());
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(profile[k], k == 10 ? 5.0f : 0.0f) << k;

    std::vector<float> p = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<float> out(16 * 16, -1.0f);
    FillFromRadialProfile(out.data(), 16, 16, p.data(), false);
    EXPECT_FLOAT_EQ(out[8 * 16 + 8], 0.0f);
    EXPECT_NEAR(out[(8 + 3) * 16 + (8 + 1)], std::sqrt(10.0f), 1e-5); // linear profile
    EXPECT_EQ(out[0], 0.0f);                                           // beyond the limit
    // The corner lies about 11.3 from the centre, past the last entry. With true it takes that
    // entry, 7, instead of 0.
    FillFromRadialProfile(out.data(), 16, 16, p.data(), true);
    EXPECT_EQ(out[0], 7.0f);
    std::vector<float> half(16 * 16, -1.0f);
    FillRightHalfFromRadialProfile(half.data(), 16, 16, p.data());
    // Column 7 lies left of the centre column and keeps its prefill; writing starts at column 8.
    EXPECT_EQ(half[3 * 16 + 7], -1.0f);
    EXPECT_NE(half[3 * 16 + 8], -1.0f);
    std::vector<float> odd(5 * 5);
    std::vector<float> two = {1, 2};
    FillFromRadialProfile(odd.data(), 5, 5, two.data(), false); // nothing read past entry 1
    EXPECT_FLOAT_EQ(odd[2 * 5 + 3], 2.0f);
}

TEST(FiltersNoise, SphericalBesselImages)
{
    TImage a = RealImage(101, 101, [](int, int) { return 0.0f; });
    a.FillSphericalBesselJ(0, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(a.GetPixelValue(50, 50), 1.0f);
    const float s = 10.0f / 101;
    // The first zero of sin(x)/x is at pi. With s about 0.099 that is 31.7 pixels, so d = 32 and
    // the value there is about -0.008, inside the 0.01 allowed.
    const int d = int(std::lround(M_PI / s));
    EXPECT_NEAR(a.GetPixelValue(50 + d, 50), std::sin(d * s) / (d * s), 1e-6);
    EXPECT_NEAR(a.GetPixelValue(50 + d, 50), 0.0, 0.01);
    a.FillSphericalBesselJ(1, 0.0f, 10.0f);
    EXPECT_EQ(a.GetPixelValue(50, 50), 0.0f);
    TImage y = RealImage(11, 11, [](int, int) { return 0.0f; });
    // The Y functions diverge at 0. Starting at 1 gives the centre pixel the argument 1, where y2
    // is about -3.6, and keeps the image finite.
    y.FillSphericalBesselY(2, 1.0f, 5.0f);
    for (int i = 0; i < 121; ++i)
        ASSERT_TRUE(std::isfinite(y.GetData()[i]));
    EXPECT_NEAR(y.GetPixelValue(5, 5), std::cos(1.0) * (1 - 3.0) - 3 * std::sin(1.0), 1e-5);
}

} // namespace
