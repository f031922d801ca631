// Kernel filters, convolution, deconvolution, feathering and point operations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "image/TImage.h"
#include "image/TKernel.h"
#include "tests/image/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

using imagetest::RealImage;

TEST(FiltersSpatial, KernelsOnConstantsAndWrapAround)
{
    TImage c = RealImage(6, 5, [](int, int) { return 4.0f; });
    TKernel ones(3, 3);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            ones.At(j, k) = 1.0f;
    TImage box(c);
    // The nine ones add up to 9, yet a constant 4 has to stay 4, so Convolute must divide by the
    // kernel sum.
    box.Convolute(&ones);
    TImage lap(c), sharp(c), sob(c);
    lap.Laplacian();
    sharp.Sharpen();
    sob.Sobel();
    for (int i = 0; i < 30; ++i) {
        EXPECT_NEAR(box.GetData()[i], 4.0f, 1e-6);
        EXPECT_NEAR(lap.GetData()[i], 0.0f, 1e-6);
        EXPECT_NEAR(sharp.GetData()[i], 4.0f, 1e-5);
        EXPECT_NEAR(sob.GetData()[i], 0.0f, 1e-6);
    }
    // Spreading 9 over nine equal weights gives 9 / 9 = 1 in each neighbour. Pixel (5, 4) is a
    // neighbour of (0, 0) only when the kernel wraps in both directions; (2, 2) is two pixels away
    // and stays 0.
    TImage dot = RealImage(6, 5, [](int x, int y) { return x == 0 && y == 0 ? 9.0f : 0.0f; });
    dot.Convolute(&ones);
    EXPECT_FLOAT_EQ(dot.GetPixelValue(5, 4), 1.0f); // wrapped to the far corner
    EXPECT_FLOAT_EQ(dot.GetPixelValue(2, 2), 0.0f);

    TImage step = RealImage(8, 4, [](int x, int) { return x < 4 ? 0.0f : 1.0f; });
    step.Sobel();
    for (int x = 0; x < 8; ++x) {
        // The step lies between columns 3 and 4, and wrapping makes a second one between columns 7
        // and 0. Only the columns touching a step respond.
        const bool edge = x == 3 || x == 4 || x == 0 || x == 7;
        EXPECT_EQ(step.GetPixelValue(x, 1) != 0.0f, edge) << x;
    }
}

TEST(FiltersSpatial, SmoothCountsOnlyExistingNeighbours)
{
    TImage one = RealImage(1, 1, [](int, int) { return 7.0f; });
    one.Smooth();
    EXPECT_FLOAT_EQ(one.GetPixelValue(0, 0), 7.0f);
    TImage d = RealImage(4, 4, [](int x, int y) { return x == 0 && y == 0 ? 5.0f : 0.0f; });
    d.Smooth();
    // The values fit a weight of 2 for the pixel and 1 for each neighbour inside the image: a
    // corner has 3 neighbours, so 2 * 5 / (2 + 3); an edge pixel has 5, so 5 / (2 + 5); an inner
    // one has 8, so 5 / (2 + 8).
    EXPECT_FLOAT_EQ(d.GetPixelValue(0, 0), 2.0f);     // 10 / 5
    EXPECT_FLOAT_EQ(d.GetPixelValue(1, 0), 5.0f / 7); // edge pixel
    EXPECT_FLOAT_EQ(d.GetPixelValue(1, 1), 0.5f);     // inner pixel
}

TEST(FiltersSpatial, ConvolutionAndDeconvolution)
{
    TImage a = RealImage(16, 12, [](int x, int y) { return float((x * 3 + y * 5) % 7); });
    // An even-sized point spread with its peak at (2, 2) is centred on (0, 0)
    // by the padding and the half-size shift.
    TImage delta = RealImage(4, 4, [](int x, int y) { return x == 2 && y == 2 ? 1.0f : 0.0f; });
    std::unique_ptr<TImage> same(a.Convolution(&delta, 1));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->IsComplex());
    for (int i = 0; i < 16 * 12; ++i)
        ASSERT_NEAR(same->GetData()[i], a.GetData()[i], 1e-4);
    // A single unit peak has a transform of modulus 1 at every frequency, so undoing it loses
    // nothing and the original values must return.
    std::unique_ptr<TImage> back(a.Deconvolution(&delta, true, 0.0f));
    ASSERT_TRUE(back);
    for (int i = 0; i < 16 * 12; ++i)
        ASSERT_NEAR(back->GetData()[i], a.GetData()[i], 1e-4);

    testsupport::AlertRecorder alerts;
    // Only the width is too large, 20 against 16. The height of 4 would fit, so one oversized
    // dimension is enough for a refusal.
    TImage big = RealImage(20, 4, [](int, int) { return 1.0f; });
    EXPECT_EQ(a.Convolution(&big, 0), nullptr);
    // This image has the same size as the first, so only its complex pixels can cause the refusal.
    TImage spec(a);
    spec.FFT();
    EXPECT_EQ(a.Convolution(&spec, 0), nullptr);
    ASSERT_EQ(alerts.Alerts().size(), 2);
    EXPECT_EQ(alerts.Alerts()[0], "Image 2 (PSF) cannot be greater than image 1");
    EXPECT_EQ(alerts.Alerts()[1], "Images need to be real");
}

TEST(FiltersSpatial, FeatherToMean)
{
    TImage a = RealImage(100, 100, [](int x, int y) { return float((x * 7 + y * 3) % 11); });
    TImage zero(a);
    zero.FeatherToMean(0.0f);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(zero.GetData()[i], a.GetData()[i]);
    const float m = float(a.GetArray()->GetMean());
    TImage f(a);
    f.FeatherToMean(10.0f);
    // With a width of 10 the outer 5 pixels are flat at the mean, and the ramp back to the image
    // begins after them.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(f.GetPixelValue(i, 50), m);
        EXPECT_FLOAT_EQ(f.GetPixelValue(99 - i, 50), m);
        EXPECT_FLOAT_EQ(f.GetPixelValue(50, i), m);
    }
    EXPECT_FLOAT_EQ(f.GetPixelValue(50, 50), a.GetPixelValue(50, 50));
    EXPECT_FLOAT_EQ(f.GetPixelValue(5, 50), m); // ramp starts at the mean
    TImage wide(a);
    wide.FeatherToMean(500.0f); // no out-of-range writes
    EXPECT_FLOAT_EQ(wide.GetPixelValue(50, 50), m);
}

TEST(FiltersSpatial, PointOperations)
{
    // The halves separate rounding away from zero from rounding to even, which would give 2 and
    // -2; -2.7 separates truncation from a floor, which would give -3.
    TImage a = RealImage(4, 1, [](int x, int) { return std::array<float, 4>{2.5f, -2.5f, -2.7f, 4.0f}[x]; });
    TImage r(a), t(a), n(a), inv(a);
    r.Round();
    t.Trunc();
    n.Negate();
    inv.Inverse();
    EXPECT_EQ(r.GetPixelValue(0, 0), 3.0f);
    EXPECT_EQ(r.GetPixelValue(1, 0), -3.0f);
    EXPECT_EQ(t.GetPixelValue(2, 0), -2.0f);
    EXPECT_EQ(n.GetPixelValue(3, 0), -4.0f);
    EXPECT_EQ(inv.GetPixelValue(3, 0), 0.25f);
    // 4.6 is rounded to 5 first, and 5! = 120. 12! is exact in a float, while 14! is beyond both
    // 32-bit integers and exact floats, hence the relative tolerance.
    TImage f = RealImage(3, 1, [](int x, int) { return std::array<float, 3>{4.6f, 12.0f, 14.0f}[x]; });
    f.Factorial();
    EXPECT_EQ(f.GetPixelValue(0, 0), 120.0f);
    EXPECT_EQ(f.GetPixelValue(1, 0), 479001600.0f);
    EXPECT_NEAR(f.GetPixelValue(2, 0), 87178291200.0, 87178291200.0 * 1e-6);
    TImage c = RealImage(2, 1, [](int, int) { return 1.0f; });
    c.MakeComplex();
    // The complex reciprocal is conj(z) / |z|^2, here (1 - i) / 2.
    c.GetArray()->At(0, 0)[1] = 1.0f; // 1 + i
    c.Inverse();
    EXPECT_FLOAT_EQ(c.GetArray()->At(0, 0)[0], 0.5f);
    EXPECT_FLOAT_EQ(c.GetArray()->At(0, 0)[1], -0.5f);
}

} // namespace
