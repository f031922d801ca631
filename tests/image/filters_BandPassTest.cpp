// Ring, Gaussian and Butterworth filters.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"

namespace {

using imagetest::RealImage;

// Noise-like image whose spectrum has no zeros.
TImage Pattern(int w, int h)
{
    // The 17 % 13 part groups as (y * 17) % 13, so the y term stays within 0 to 12 while x * 31
    // climbs steadily along each row.
    return RealImage(w, h, [](int x, int y) {
        return float(1.0 + std::sin(0.7 * x + 0.3 * y) + 0.5 * std::cos(1.3 * x * x + 0.9 * y) + 0.01 * (x * 31 + y * 17 % 13));
    });
}

// Takes signed frequencies, so (-1, 0) reads the last column of the stored spectrum. The two
// floats at that place are the real and imaginary parts.
std::complex<double> Freq(const TImage& spectrum, int u, int v)
{
    const float* p = spectrum.GetArray()->AtWrapped(u, v);
    return {p[0], p[1]};
}

// The ratio filtered / original spectrum at every stored frequency.
template <class Filter>
void ExpectWeights(TImage image, Filter filter, const std::function<double(int, int)>& expected)
{
    // The parameter is already a copy of the caller's image. This second copy keeps the unfiltered
    // spectrum, since the filter overwrites its image.
    TImage before(image);
    before.FFT();
    filter(image);
    // The filter gets a real image and must hand one back, having undone its own transform.
    // Otherwise the FFT on the next line would not give a spectrum to compare.
    EXPECT_FALSE(image.IsComplex());
    image.FFT();
    const int w = image.Width(), h = image.Height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Turns a storage index into a signed frequency. With w = 64, x = 32 stays 32 and x =
            // 33 becomes -31; with w = 33, x = 17 becomes -16.
            const int u = x > w / 2 ? x - w : x, v = y > h / 2 ? y - h : y;
            const auto a = Freq(before, u, v), b = Freq(image, u, v);
            const double e = expected(u, v);
            // Compares b with e * a rather than dividing b by a, so weak frequencies do not
            // magnify rounding. The relative part of the tolerance covers strong ones such as the
            // zero frequency.
            ASSERT_NEAR(std::abs(b - e * a), 0.0, 2e-2 + 1e-3 * std::abs(a)) << "u=" << u << " v=" << v;
        }
    }
}

TEST(FiltersBandPass, LowPassKeepsDiskInAngstromAndPixelUnits)
{
    // 100 pixels of 1 Angstrom give a frequency step of 1/100, so the cutoff 0.1 falls at index 10
    // and the disk is u * u + v * v <= 100, edge included.
    TImage a = Pattern(100, 100);
    a.SetScale(1.0f, 1.0f);
    a.SetCalibrationUnit(kUnitAngstrom);
    ExpectWeights(a, [](TImage& i) { i.AnnularLowPassFilter(0.1f, 0); },
                  [](int u, int v) { return u * u + v * v <= 100 ? 1.0 : 0.0; });
    // Without a calibration the frequency is 10 * u / width, so radius 1.0 also falls at index 10
    // and the same disk is expected.
    TImage p = Pattern(100, 100);
    ExpectWeights(p, [](TImage& i) { i.AnnularLowPassFilter(1.0f, 0); },
                  [](int u, int v) { return u * u + v * v <= 100 ? 1.0 : 0.0; });
}

TEST(FiltersBandPass, OddAndNonSquareSizesFilterEveryFrequency)
{
    // Each axis uses its own size: radius 10 reaches index = width along x,
    // index = height along y (pixel calibration).
    for (const auto& size : {std::pair{33, 20}, std::pair{20, 33}, std::pair{31, 31}}) {
        const int w = size.first, h = size.second; // plain names: lambdas below capture them
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TImage im = Pattern(w, h);
        // The radius avoids a tie on the edge: on a 20 pixel axis index 6 has frequency 10 * 6 /
        // 20 = 3 exactly. With 3.05, index 6 is clearly inside and index 7, at 3.5, is clearly
        // outside.
        ExpectWeights(im, [](TImage& i) { i.AnnularLowPassFilter(3.05f, 0); }, [&](int u, int v) {
            const double ku = 10.0 * u / w, kv = 10.0 * v / h;
            return ku * ku + kv * kv <= 3.05 * 3.05 ? 1.0 : 0.0;
        });
        TImage g = Pattern(w, h);
        // The Gaussian is exp(-k^2 / sigma^2), with no factor 2 in the exponent, hence the
        // division by 4 * 4 = 16.
        ExpectWeights(g, [](TImage& i) { i.GaussianLowPassFilter(4.0f); }, [&](int u, int v) {
            const double ku = 10.0 * u / w, kv = 10.0 * v / h;
            return std::exp(-(ku * ku + kv * kv) / 16.0);
        });
    }
}

// The last argument of the high-pass filters decides whether the zero frequency survives. That
// frequency carries the mean, so the mean is a direct check on it.
TEST(FiltersBandPass, HighPassZeroFrequencyAndGaussianAtSigma)
{
    TImage keep = Pattern(64, 48);
    const double mean = keep.GetArray()->GetMean();
    keep.AnnularHighPassFilter(2.0f, 0, true);
    // The mean was read once before filtering, so cached values are dropped to have it worked out
    // again from the filtered pixels.
    keep.GetArray()->ResetCaches();
    EXPECT_NEAR(keep.GetArray()->GetMean(), mean, 1e-4);
    TImage drop = Pattern(64, 48);
    drop.AnnularHighPassFilter(2.0f, 0, false);
    drop.GetArray()->ResetCaches();
    EXPECT_NEAR(drop.GetArray()->GetMean(), 0.0, 1e-5);
    // sigma equal to k of (u, v) = (6, 0) for a 60-wide pixel image: k = 1.
    ExpectWeights(Pattern(60, 60), [](TImage& i) { i.GaussianHighPassFilter(1.0f, false); },
                  [](int u, int v) { return 1.0 - std::exp(-(u * u + v * v) / 36.0); });
    TImage g = Pattern(60, 60);
    TImage ref(g);
    ref.FFT();
    // An image that is already a spectrum is filtered in place and stays a spectrum. At (6, 0),
    // where k equals sigma, the weight is exp(-1), which the last check compares with the
    // untouched copy.
    g.FFT(); // filtered where it is
    g.GaussianLowPassFilter(1.0f);
    EXPECT_FALSE(g.IsRealSpace());
    EXPECT_NEAR(std::abs(Freq(g, 6, 0)), std::abs(Freq(ref, 6, 0)) / std::exp(1.0), 1e-3 * std::abs(Freq(ref, 6, 0)));
}

TEST(FiltersBandPass, TaperedRingsAreMonotoneAndBandPassIsARing)
{
    // The limits 1.0 and 2.5 both belong to the ring. The step 10/64 is exact in binary, so index
    // 16 gives k2 = 6.25 exactly and must be kept, while the zero frequency lies below the inner
    // limit and is removed.
    ExpectWeights(Pattern(64, 64), [](TImage& i) { i.AnnularBandPassFilter(1.0f, 2.5f, false); }, [](int u, int v) {
        const double k2 = (u * u + v * v) * (10.0 / 64) * (10.0 / 64);
        return (k2 < 1.0 || k2 > 6.25) ? 0.0 : 1.0;
    });
    // Edge 1: band b = 4 x (10/64); the weight falls from 1 at R to 0 at R + b.
    const double du = 10.0 / 64, b = 4 * du, R = 2.0;
    // The squared cosine joins both flat parts without a jump. Here b = 0.625, so halfway, at k =
    // 2.3125, the angle is pi / 4 and the weight is 0.5; at k = 2.625 it reaches 0.
    ExpectWeights(Pattern(64, 64), [](TImage& i) { i.AnnularLowPassFilter(2.0f, 1); }, [&](int u, int v) {
        const double k = std::sqrt(double(u * u + v * v)) * du;
        if (k <= R)
            return 1.0;
        if (k > R + b)
            return 0.0;
        const double c = std::cos((k - R) * M_PI / (2 * b));
        return c * c;
    });
}

TEST(FiltersBandPass, PlanFormsMatchPerCallForms)
{
    const int w = 48, h = 40;
    // One pair of plans serves all the filters below. The plans are made for 48 x 40, so the
    // images must have that size; -1 is the forward direction and +1 the backward one.
    fftwf_plan fwd = CreateFFTPlan(w, h, -1), bwd = CreateFFTPlan(w, h, +1);
    ASSERT_TRUE(fwd && bwd);
    using F = std::function<void(TImage&, bool)>;
    // The flag picks the form that uses the shared plans. The lambdas hold the plans by reference,
    // so the plans must stay alive until the loop below has finished.
    const std::vector<F> filters = {
        [&](TImage& i, bool p) { p ? i.AnnularHighPassFilterWithPlans(fwd, bwd, 1.5f, 1, true) : i.AnnularHighPassFilter(1.5f, 1, true); },
        [&](TImage& i, bool p) { p ? i.AnnularLowPassFilterWithPlans(fwd, bwd, 2.5f, 0) : i.AnnularLowPassFilter(2.5f, 0); },
        [&](TImage& i, bool p) { p ? i.AnnularBandPassFilterWithPlans(fwd, bwd, 1, 3, true) : i.AnnularBandPassFilter(1, 3, true); },
        [&](TImage& i, bool p) { p ? i.GaussianHighPassFilterWithPlans(fwd, bwd, 2, false) : i.GaussianHighPassFilter(2, false); },
        [&](TImage& i, bool p) { p ? i.GaussianLowPassFilterWithPlans(fwd, bwd, 2) : i.GaussianLowPassFilter(2); },
    };
    for (const auto& f : filters) {
        // Filters work in place, so each pair starts from fresh, identical images and no result
        // feeds the next filter.
        TImage a = Pattern(w, h), b = Pattern(w, h);
        f(a, false);
        f(b, true);
        for (int i = 0; i < w * h; ++i)
            ASSERT_NEAR(a.GetData()[i], b.GetData()[i], 1e-4);
    }
    DestroyFFTPlan(fwd);
    DestroyFFTPlan(bwd);
}

TEST(FiltersBandPass, ButterworthWeights)
{
    // The filter image has 64 pixels with a step of 1/64, so the cutoff 0.25 falls at index 16.
    // Its zero frequency is at pixel (0, 0), not at the centre.
    std::unique_ptr<TImage> f(CreateButterworthFilterImage(64, 1.0f, 0.25f, 6));
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->GetPixelValue(0, 0), 1.0f);
    EXPECT_NEAR(f->GetPixelValue(16, 0), 1.0 / std::sqrt(2.0), 1e-6);
    // Pixel 48 stands for frequency -16, so it needs the same weight as pixel 16.
    EXPECT_NEAR(f->GetPixelValue(64 - 16, 0), 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_EQ(f->GetCalibrationUnit(), kUnitReciprocalAngstrom);
    EXPECT_FALSE(f->IsRealSpace());
    // At the cutoff the ratio is 1, and sqrt(1 + 1^(2 * 3)) = sqrt(2) whatever the order.
    EXPECT_NEAR(ButterworthDenominator(1.0, 3), std::sqrt(2.0), 1e-12);

    // Frequency k0 is multiplied by 1/sqrt(2) for any order (non-square, odd).
    for (int order : {1, 4}) {
        TImage im = Pattern(45, 30);
        im.SetScale(1.0f, 1.0f);
        im.SetCalibrationUnit(kUnitAngstrom);
        // dv = 1/(30 x 1): k0 = 3/30 sits at (0, 3); du = 1/45.
        ExpectWeights(im, [&](TImage& i) { ASSERT_TRUE(i.ButterworthFilter(0.1f, order)); }, [&](int u, int v) {
            const double k = std::sqrt(std::pow(u / 45.0, 2) + std::pow(v / 30.0, 2));
            return 1.0 / std::sqrt(1.0 + std::pow(k / 0.1, 2 * order));
        });
    }
    // The weight divides k by the cutoff, so a cutoff of zero has no meaning and is reported
    // through the return value.
    TImage bad = Pattern(8, 8);
    EXPECT_FALSE(bad.ButterworthFilter(0.0f, 6));
}

TEST(FiltersBandPass, ButterworthOfAPowerSpectrumCentresOnZeroFrequency)
{
    // A power spectrum holds its zero frequency at the centre pixel: the
    // filter passes it and weighs frequency (u, v) at pixel (32 + u, 32 + v).
    TImage image = Pattern(64, 64);
    image.SetScale(0.5f, 0.5f);
    image.SetCalibrationUnit(kUnitAngstrom);
    std::unique_ptr<TImage> spectrum(PowerSpectrum(image));
    ASSERT_TRUE(spectrum);
    ASSERT_EQ(spectrum->GetCalibrationUnit(), kUnitReciprocalAngstrom);
    const TImage before(*spectrum);
    const double step = spectrum->XScale(); // 1/32 per pixel
    ASSERT_NEAR(step, 1.0 / 32.0, 1e-7);
    const int order = 3;
    // The cutoff is ten pixels from the centre, 10/32 = 0.3125. Pixel (42, 32) therefore gets the
    // weight 1 / sqrt(2) and pixel (32, 32) keeps its value.
    ASSERT_TRUE(spectrum->ButterworthFilter(float(10 * step), order));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double k = std::hypot(x - 32, y - 32) * step;
            const double weight = 1.0 / std::sqrt(1.0 + std::pow(k / (10 * step), 2 * order));
            ASSERT_NEAR(spectrum->GetPixelValue(x, y), before.GetPixelValue(x, y) * weight,
                        1e-4 * before.GetPixelValue(x, y) + 1e-6)
                << x << "," << y;
        }
}

TEST(FiltersBandPass, ApplyButterworthUsesDefaultCutoffForPixelImages)
{
    TImage a = Pattern(256, 16), b = Pattern(256, 16);
    // The argument 5.0 does not act as the cutoff here: the result has to match a cutoff of 85.12
    // with order 6.
    a.ApplyButterworthFilter(5.0f);
    ASSERT_TRUE(b.ButterworthFilter(85.12f, 6));
    for (int i = 0; i < 256 * 16; ++i)
        ASSERT_NEAR(a.GetData()[i], b.GetData()[i], 1e-5);
    // This form returns a new image that the caller owns, and must agree with filtering in place.
    std::unique_ptr<TImage> c(CreateButterworthFilteredImage(Pattern(256, 16), 85.12f, 6));
    ASSERT_TRUE(c);
    for (int i = 0; i < 256 * 16; ++i)
        ASSERT_NEAR(c->GetData()[i], b.GetData()[i], 1e-5);
}

} // namespace
