// Shifts of random images moved by whole pixels, the phase correlation's
// frequency cut-off, and rotational averages: rings, profile lengths,
// interpolation between bins and the split plane.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "analysis/alignment/ShiftEstimation.h"
#include "image/RadialProfile.h"
#include "image/TImage.h"
#include "core/numerics/MathConstants.h"

namespace registration_checks_test {

std::unique_ptr<TImage> RandomImage(int n, unsigned seed)
{
    auto image = std::make_unique<TImage>(n, n, kPixelFloat32);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < n * n; ++i)
        image->GetData()[i] = u(random);
    image->GetArray()->ResetCaches();
    return image;
}

TEST(RegistrationChecks, RandomImageMovedByWholePixels)
{
    std::unique_ptr<TImage> a = RandomImage(64, 4);
    TImage b(*a);
    b.Shift(-3.0f, -2.0f); // content moved by +3 columns, +2 rows
    const FPoint d = FindShiftByCrossCorrelation(a.get(), &b, nullptr, nullptr, true);
    EXPECT_NEAR(d.x, 3.0, 0.05);
    EXPECT_NEAR(d.y, 2.0, 0.05);
    const FPoint none = FindShiftByCrossCorrelation(a.get(), a.get(), nullptr, nullptr, true);
    EXPECT_NEAR(none.x, 0.0, 0.05);
    EXPECT_NEAR(none.y, 0.0, 0.05);
    const QRect whole(0, 0, 64, 64);
    std::unique_ptr<TImage> c(a->CrossCorrelateRegions(a.get(), &whole, &whole));
    ASSERT_TRUE(c);
    int x = 0, y = 0;
    c->GetArray()->FindMaximum(&x, &y);
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 32);
}

// |DFT| of a real w x h image at signed frequency (kx, ky), summed out here
// rather than through the library's transforms.
double DftModulus(const TImage& image, int kx, int ky)
{
    const int w = image.Width(), h = image.Height();
    std::complex<double> sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += double(*image.GetArray()->At(x, y))
                   * std::polar(1.0, -2.0 * kPi * (double(kx) * x / w + double(ky) * y / h));
    return std::abs(sum);
}

TEST(RegistrationChecks, PhaseCorrelationKeepsFrequenciesWithinTheCutoff)
{
    // An image against itself: the normalised cross power is near 1 inside
    // the cut-off (the mean aside) and 0 outside, so the transform of the
    // correlation shows the disc the cut-off keeps.
    struct Case {
        int unit;
        float scale, cutoff;
        double radius; // kept frequencies, in cycles per image width
    };
    const int n = 32;
    const Case cases[] = {
        {kUnitAngstrom, 0.5f, 0.5f, 0.5 * n * 0.5},   // 0.5 A^-1 at 0.5 A per pixel: 8 cycles
        {kUnitNanometre, 0.05f, 0.5f, 0.5 * n * 0.5}, // the same length in nanometres
        {kUnitPixels, 1.0f, 0.667f, 0.3335 * n},      // pixel images: half the cut-off, 10.67 cycles
    };
    for (const Case& c : cases) {
        std::unique_ptr<TImage> a = RandomImage(n, 11);
        a->SetScale(c.scale, c.scale);
        a->SetCalibrationUnit(c.unit);
        std::unique_ptr<TImage> r(a->PhaseCorrelation(a.get(), static_cast<const TIntRect*>(nullptr), nullptr,
                                                      c.cutoff, 0.0f, 0.0f));
        ASSERT_TRUE(r) << c.unit;
        ASSERT_FALSE(r->IsComplex());
        int inside = 0, outside = 0;
        for (int ky = -n / 2 + 1; ky < n / 2; ++ky) {
            for (int kx = 0; kx < n / 2; ++kx) {
                if (kx == 0 && ky == 0)
                    continue;
                const double k = std::hypot(kx, ky);
                if (std::fabs(k - c.radius) < 1e-3)
                    continue; // on the rim: rounding of the calibration decides
                const double m = DftModulus(*r, kx, ky);
                if (k < c.radius) {
                    EXPECT_GT(m, 0.5) << c.unit << " (" << kx << "," << ky << ")";
                    ++inside;
                } else {
                    EXPECT_LT(m, 1e-4) << c.unit << " (" << kx << "," << ky << ")";
                    ++outside;
                }
            }
        }
        EXPECT_GT(inside, 50);
        EXPECT_GT(outside, 50);
        EXPECT_LT(DftModulus(*r, 0, 0), 1e-4) << "the mean is left out";
    }
}

TEST(RegistrationChecks, RadialProfilesOfRingsAndOddShapes)
{
    // A ring of value 5 at radius 10 around (128, 128); zeros elsewhere.
    const int n = 256;
    std::vector<float> v(std::size_t(n) * n, 0.0f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (std::lround(std::hypot(x - 128.0, y - 128.0)) == 10)
                v[std::size_t(y) * n + x] = 5.0f;
    std::vector<float> profile(n / 2 + 1, 0.0f);
    profile[n / 2] = -1.0f;
    ComputeRadialAverage(v.data(), n, n, profile.data());
    for (int k = 0; k < n / 2; ++k)
        ASSERT_FLOAT_EQ(profile[std::size_t(k)], k == 10 ? 5.0f : 0.0f) << k;
    EXPECT_FLOAT_EQ(profile[n / 2], -1.0f) << "128 entries only";

    // 300 x 200: the height limits the profile to 100 entries.
    std::vector<float> wide(300 * 200, 2.0f), p(150, 0.0f);
    ComputeRadialAverage(wide.data(), 300, 200, p.data());
    EXPECT_FLOAT_EQ(p[99], 2.0f);
    EXPECT_FLOAT_EQ(p[100], 0.0f);

    // Between bins: distance 3.25 takes 0.75 of entry 3 and 0.25 of entry 4.
    std::vector<float> ramp(32);
    for (int k = 0; k < 32; ++k)
        ramp[std::size_t(k)] = float(k * k);
    std::vector<float> filled(64 * 64, 0.0f);
    FillFromRadialProfile(filled.data(), 64, 64, ramp.data(), false);
    // (32, 32) is the centre: (35, 32) lies on bin 3, (35, 33) between bins
    // 3 and 4 at sqrt(10).
    EXPECT_FLOAT_EQ(filled[32 * 64 + 35], 9.0f);
    const float rho = std::sqrt(10.0f), t = rho - 3.0f;
    EXPECT_NEAR(filled[33 * 64 + 35], (1 - t) * 9.0f + t * 16.0f, 1e-4);

    // The split plane: only the right half changes.
    std::vector<float> split(256 * 8, 7.0f), flat(128, 1.0f);
    FillRightHalfFromRadialProfile(split.data(), 256, 8, flat.data());
    EXPECT_FLOAT_EQ(split[127], 7.0f);
    EXPECT_FLOAT_EQ(split[128], 1.0f);
}

} // namespace registration_checks_test
