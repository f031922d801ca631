// Image transforms: calibration and flags, power spectra, masks, and the
// transform of a Gaussian against its analytic form.
#include <gtest/gtest.h>
#include "core/numerics/MathConstants.h"

#include <cmath>

#include "ImageTestHelpers.h"

using imagetest::RealImage;

namespace {
}

TEST(ImageFourier, CalibrationSwitchesToReciprocalUnitsAndBack)
{
    TImage image(512, 512, nullptr, 90.0f, kPixelFloat32);
    image.SetCalibrationUnit(kUnitAngstrom);
    image.UpdateUnitStrings();
    // With 512 pixels of 0.1 the reciprocal step is 1 / (512 * 0.1) = 0.01953125, and 512 such
    // steps span 10, which is 1 / 0.1.
    image.SetScale(0.1f, 0.1f);
    // The position has unequal coordinates so that swapped axes would show: after the round trip
    // the 1 must be at (3, 4) and not at (4, 3).
    image.SetPixel(3, 4, 1.0f);

    image.FFT();
    EXPECT_EQ(image.XUnit(), "1/A");
    EXPECT_EQ(image.YUnit(), "1/A");
    EXPECT_FLOAT_EQ(image.XScale(), 0.01953125f);
    EXPECT_FLOAT_EQ(image.PhysicalWidth(), 10.0f);
    EXPECT_TRUE(image.IsComplex());
    EXPECT_FALSE(image.IsRealSpace());
    EXPECT_TRUE(image.IsFourier());
    EXPECT_TRUE(image.IsRealSource());
    EXPECT_EQ(image.GetComplexDisplayMode(), kShowModulusSquared);
    EXPECT_FLOAT_EQ(image.CellAngle(), 90.0f);

    // The inverse has to restore units, scale, pixel kind and display mode together; 512 * 0.1
    // gives the width of 51.2 again.
    image.IFFT(false);
    EXPECT_EQ(image.XUnit(), "A");
    EXPECT_NEAR(image.XScale(), 0.1f, 1e-7);
    EXPECT_NEAR(image.PhysicalWidth(), 51.2f, 1e-4);
    EXPECT_FALSE(image.IsComplex());
    EXPECT_TRUE(image.IsRealSpace());
    EXPECT_EQ(image.GetComplexDisplayMode(), kShowModulus);
    EXPECT_NEAR(image.GetPixelValue(3, 4), 1.0f, 1e-5);
    EXPECT_NEAR(image.GetPixelValue(4, 3), 0.0f, 1e-5);
}

TEST(ImageFourier, ObliqueCellAngleIsSupplemented)
{
    TImage image(16, 16, nullptr, 60.0f, kPixelFloat32);
    // Unusual values are set first so that the reset to contrast 1 and brightness 0.5 by the
    // transform can be seen.
    image.SetContrastBrightness(2.0f, 0.3f);
    image.FFT();
    // The reciprocal cell has the supplementary angle, 180 - 60 = 120, and the inverse transform
    // turns it back to 60.
    EXPECT_FLOAT_EQ(image.CellAngle(), 120.0f);
    EXPECT_EQ(image.XUnit(), "1/Pixels");
    EXPECT_FLOAT_EQ(image.XScale(), 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(image.Contrast(), 1.0f);
    EXPECT_FLOAT_EQ(image.Brightness(), 0.5f);
    image.IFFT(true);
    EXPECT_FLOAT_EQ(image.CellAngle(), 60.0f);
}

TEST(ImageFourier, SpectrumCalibrationOnlyRecomputesPhysicalSize)
{
    TImage image(8, 1, nullptr, 90.0f, kPixelFloat32);
    image.SetCalibrationUnit(kUnitSpectrum);
    image.UpdateUnitStrings();
    image.SetScale(2.0f, 1.0f);
    // A spectrum has no reciprocal unit to switch to. Unit and scale stay as they are, and only
    // the physical width is worked out, 8 * 2 = 16.
    image.ToggleReciprocalUnits();
    EXPECT_EQ(image.GetCalibrationUnit(), kUnitSpectrum);
    EXPECT_EQ(image.XUnit(), "eV");
    EXPECT_EQ(image.YUnit(), "Counts");
    EXPECT_FLOAT_EQ(image.XScale(), 2.0f);
    EXPECT_FLOAT_EQ(image.PhysicalWidth(), 16.0f);
}

TEST(ImageFourier, PowerSpectrumOfOnes)
{
    TImage ones = RealImage(4, 4, [](int, int) { return 1.0f; });
    // The baseline is taken after the source image exists, so the difference is the memory of the
    // result alone.
    const std::int64_t before = ImageMemory();
    TImage* spectrum = PowerSpectrum(ones);
    ASSERT_NE(spectrum, nullptr);
    EXPECT_FALSE(spectrum->IsComplex());
    EXPECT_TRUE(spectrum->IsFourier());
    // Four bytes for each of 16 pixels: any complex working copy must be gone from the count by
    // the time the function returns.
    EXPECT_EQ(ImageMemory() - before, 4 * 4 * 4);
    // The sixteen ones add up to 16 at zero frequency, which squared is 256 and is shown at the
    // centre (2, 2). A constant has no other frequency.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(spectrum->GetPixelValue(x, y), (x == 2 && y == 2) ? 256.0f : 0.0f, 1e-4) << x << "," << y;
    EXPECT_FLOAT_EQ(ones.GetPixelValue(1, 1), 1.0f);
    EXPECT_FALSE(ones.IsComplex());
    delete spectrum;

    // A complex source: the new image is counted as the real image it is.
    TImage complexOnes(4, 4, nullptr, 60.0f, kPixelComplex32);
    *complexOnes.GetArray() = std::complex<float>(1.0f, 0.0f);
    const std::int64_t beforeComplex = ImageMemory();
    std::unique_ptr<TImage> fromComplex(PowerSpectrum(complexOnes));
    EXPECT_EQ(ImageMemory() - beforeComplex, 4 * 4 * 4);
    // The source's angle is kept at 60, unlike FFT, which would make it 120.
    EXPECT_FLOAT_EQ(fromComplex->CellAngle(), 60.0f);
    EXPECT_NEAR(fromComplex->GetPixelValue(2, 2), 256.0f, 1e-4);

    // In place: the same values, the image stays real and counted as real.
    const std::int64_t start = ImageMemory();
    ones.PowerSpectrum();
    EXPECT_FALSE(ones.IsComplex());
    EXPECT_TRUE(ones.IsFourier());
    // The in-place version marks the image as Fourier yet leaves it in real space, so the two
    // flags are not opposites.
    EXPECT_TRUE(ones.IsRealSpace());
    EXPECT_NEAR(ones.GetPixelValue(2, 2), 256.0f, 1e-4);
    EXPECT_EQ(ImageMemory(), start);
}

// A Gaussian exp(-r^2 / s^2) centred at (N/2, N/2) has the transform
// pi s^2 exp(-pi^2 s^2 |k|^2 / N^2) (alternating sign from the shift).
TEST(ImageFourier, GaussianMatchesAnalyticTransform)
{
    const int n = 64;
    const float s = 4.0f;
    TNewImageRecord record;
    record.width = n;
    record.height = n;
    record.pattern = 2;
    record.gaussianAmplitude = 1.0f;
    record.gaussianWidth = s;
    // The caller owns the image and deletes it at the end.
    TImage* image = CreateNewImage(record);
    ASSERT_NE(image, nullptr);
    image->FFT();
    const TArray& a = *image->GetArray();
    // Signed frequencies, some of them negative; AtWrapped maps these onto the upper end of each
    // axis, so both halves of the transform are probed.
    const int probes[][2] = {{0, 0}, {1, 0}, {0, 3}, {2, 2}, {5, 1}, {-3, 4}, {6, -6}};
    for (const auto& k : probes) {
        const double k2 = double(k[0]) * k[0] + double(k[1]) * k[1];
        const double expected = kPi * s * s * std::exp(-kPi * kPi * s * s * k2 / double(n * n));
        // Centring at N/2 instead of 0 multiplies the transform by -1 for each step in either
        // direction. At (1, 0) the magnitude is 50.27 * 0.962, about 48.4, and the sign makes it
        // -48.4.
        const double sign = ((k[0] + k[1]) % 2 == 0) ? 1.0 : -1.0;
        const float* z = a.AtWrapped(k[0], k[1]);
        // The tolerance is scaled by the peak value pi s^2, about 50, because the error of the
        // transform goes with the largest values and not with the small ones far out.
        EXPECT_NEAR(z[0], sign * expected, 1e-4 * kPi * s * s) << k[0] << "," << k[1];
        EXPECT_NEAR(z[1], 0.0, 1e-4 * kPi * s * s);
    }
    delete image;
}

TEST(ImageFourier, CosineWindowKeepsConstantImage)
{
    TImage image = RealImage(8, 6, [](int, int) { return 3.0f; });
    // A window multiplied onto the raw pixels would darken the edges; a constant image has to come
    // through unchanged.
    image.Mask(kCosineMask, 0, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(image.GetPixelValue(x, y), 3.0f, 1e-6);
    // One row: no window along y and no division by zero.
    TImage row = RealImage(8, 1, [](int x, int) { return float(x); });
    row.Mask(kCosineMask, 0, 0);
    for (int x = 0; x < 8; ++x)
        EXPECT_TRUE(std::isfinite(row.GetPixelValue(x, 0)));
}

TEST(ImageFourier, TransparentAnnularMaskKeepsLowFrequencies)
{
    TImage image = RealImage(32, 32, [](int, int) { return 1.0f; });
    image.FFT(); // reciprocal order
    // Every coefficient is set to 1 + i so that the mask's factor can be read directly from both
    // parts.
    image.GetArray()->operator=(std::complex<float>(1.0f, 1.0f));
    image.ApplyAnnularMask(0, 5, 0, false);
    const TArray& a = *image.GetArray();
    for (int y = -16; y < 16; ++y)
        for (int x = -16; x < 16; ++x) {
            const float* z = a.AtWrapped(x, y);
            // The radius is inclusive: (3, 4) has 9 + 16 = 25 and is kept. An inner radius of 0
            // leaves no hole, so zero frequency passes too.
            const bool inside = x * x + y * y <= 25;
            EXPECT_FLOAT_EQ(z[0], inside ? 1.0f : 0.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(z[1], inside ? 1.0f : 0.0f);
        }
}

TEST(ImageFourier, AnnularTaperFallsToZeroAcrossTheEdge)
{
    TImage image = RealImage(64, 64, [](int, int) { return 1.0f; });
    image.ApplyAnnularMask(0, 10, 4, false);
    // Real-space order: distances from (32, 32). Edge from 10 to 14.
    EXPECT_FLOAT_EQ(image.GetPixelValue(32 + 10, 32), 1.0f);
    // Halfway across the edge, at distance 12 between 10 and 14, the factor is one half.
    EXPECT_NEAR(image.GetPixelValue(32 + 12, 32), 0.5f, 1e-5);
    EXPECT_NEAR(image.GetPixelValue(32 + 14, 32), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(image.GetPixelValue(32 + 15, 32), 0.0f);
}

TEST(ImageFourier, SoftCircularMaskTapersOverItsEdgeWidth)
{
    TImage image = RealImage(64, 64, [](int, int) { return 2.0f; });
    // Radius 20 with an edge width of 10: full value up to 20, half of 2 at 25, and nothing beyond
    // 30.
    image.Mask(kSoftCircularMask, 20, 10);
    EXPECT_FLOAT_EQ(image.GetPixelValue(32 + 20, 32), 2.0f);
    EXPECT_NEAR(image.GetPixelValue(32 + 25, 32), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(image.GetPixelValue(32 + 31, 32), 0.0f);
}
