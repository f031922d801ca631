// Cross-correlation and measurements.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

using imagetest::RealImage;

TImage Blobs(int w, int h, int dx = 0, int dy = 0)
{
    // Positive dx and dy move the content right and down, with pixels leaving one side coming back
    // on the other. A circular correlation can then match the moved image exactly.
    return RealImage(w, h, [=](int x, int y) {
        // The remainder of a negative number is negative in C++, so w is added and the remainder
        // taken again: x = 0, dx = 3, w = 32 gives -3, then 29.
        const int sx = ((x - dx) % w + w) % w, sy = ((y - dy) % h + h) % h;
        return float(std::exp(-((sx - 10) * (sx - 10) + (sy - 12) * (sy - 12)) / 8.0) + 0.5 * ((sx * 7 + sy * 3) % 5));
    });
}

TEST(FiltersCorrelation, PeakPositionsFollowTheShift)
{
    // The odd width checks that the centre is the rounded-down half, 33 / 2 = 16.
    for (auto [w, h] : {std::pair{32, 32}, std::pair{33, 24}}) {
        TImage a = Blobs(w, h);
        std::unique_ptr<TImage> self(a.CrossCorrelate(a));
        ASSERT_TRUE(self);
        int px, py;
        self->GetArray()->FindMaximum(&px, &py);
        EXPECT_EQ(px, w / 2);
        EXPECT_EQ(py, h / 2);
        // The result is normalised, so an image correlated with itself reaches 1 at zero shift.
        EXPECT_NEAR(self->GetPixelValue(w / 2, h / 2), 1.0, 1e-5);
        EXPECT_EQ(self->GetArray()->Storage(), 1);

        TImage b = Blobs(w, h, 3, 0); // moved 3 right
        std::unique_ptr<TImage> moved(a.CrossCorrelate(b));
        moved->GetArray()->FindMaximum(&px, &py);
        EXPECT_EQ(px, w / 2 + 3);
        EXPECT_EQ(py, h / 2);
        // The two axes have opposite signs: a move to the right raises the peak's x, a move down
        // lowers its y. Code that turns a peak into a shift must negate only y.
        TImage c = Blobs(w, h, 0, 2); // moved 2 down: shift (0, 2) at (W/2, H/2 - 2)
        std::unique_ptr<TImage> down(a.CrossCorrelate(c));
        down->GetArray()->FindMaximum(&px, &py);
        EXPECT_EQ(px, w / 2);
        EXPECT_EQ(py, h / 2 - 2);
    }
}

TEST(FiltersCorrelation, RefusalsAndRegions)
{
    // Collects the alerts raised by the refused calls. The three refusals below, two for unequal
    // sizes and one for a spectrum, must leave at least three.
    testsupport::AlertRecorder alerts;
    TImage a = Blobs(32, 32), b = Blobs(16, 32);
    EXPECT_EQ(a.CrossCorrelate(b), nullptr);
    EXPECT_EQ(a.DotProduct(&b, true), 0.0);
    TImage s(a);
    s.FFT();
    EXPECT_EQ(a.CrossCorrelate(s), nullptr);
    ASSERT_GE(alerts.Alerts().size(), 3);
    EXPECT_TRUE(alerts.Alerts().contains("Images need to be real"));
    // An all-zero image has norm zero, and normalising by it would give NaN or infinity. The
    // expected result is an image whose maximum is 0.
    TImage z = RealImage(32, 32, [](int, int) { return 0.0f; });
    std::unique_ptr<TImage> zc(a.CrossCorrelate(z));
    ASSERT_TRUE(zc);
    EXPECT_EQ(zc->GetArray()->GetMaximum(), 0.0f); // no division by a zero norm

    const QRect r(0, 0, 16, 32);
    // The 16 x 32 region of the first image matches the whole of the second, for which a null
    // region is passed. Images of unequal size can be correlated this way.
    std::unique_ptr<TImage> rc(a.CrossCorrelateRegions(&b, &r, nullptr));
    ASSERT_TRUE(rc);
    EXPECT_EQ(rc->Width(), 16);
}

TEST(FiltersCorrelation, DotProductsAndRawCorrelation)
{
    // The pixels are 0 to 7 and sum to 28, so the plain product with a constant 2 is 56.
    TImage a = RealImage(4, 2, [](int x, int y) { return float(x + 4 * y); });
    TImage b = RealImage(4, 2, [](int, int) { return 2.0f; });
    EXPECT_DOUBLE_EQ(a.DotProduct(&b, false), 2.0 * 28);
    EXPECT_NEAR(a.DotProduct(&a, true), 1.0, 1e-12);
    // A gain of 3 and an offset of 5 must not change the coefficient, which measures only how
    // linearly the images are related.
    TImage c = RealImage(4, 2, [](int x, int y) { return float(3 * (x + 4 * y) + 5); });
    EXPECT_NEAR(a.CrossCorrelationCoefficient(&c, true), 1.0, 1e-6);
    std::unique_ptr<TImage> raw(a.RawCrossCorrelate(&b));
    ASSERT_TRUE(raw);
    // Unnormalised sum of a(p) b(p + s): 2 x 28 at every shift.
    EXPECT_NEAR(raw->GetPixelValue(1, 1), 56.0, 1e-4);
}

TEST(FiltersCorrelation, CenterOfMassAndHistogram)
{
    TImage one = RealImage(12, 10, [](int x, int y) { return x == 5 && y == 7 ? 3.0f : 0.0f; });
    float cx, cy;
    one.CenterOfMass(&cx, &cy);
    EXPECT_FLOAT_EQ(cx, 5.0f);
    EXPECT_FLOAT_EQ(cy, 7.0f);
    // The total weight is zero, so a plain weighted mean would be 0 / 0. The test asks only for
    // finite coordinates, not for particular ones.
    TImage zero = RealImage(12, 10, [](int, int) { return 0.0f; });
    zero.CenterOfMass(&cx, &cy);
    EXPECT_TRUE(std::isfinite(cx) && std::isfinite(cy));

    TImage ramp = RealImage(10, 1, [](int x, int) { return float(x); });
    // Although both limits are -1, the values 0 to 9 land one per bin. The image is one pixel
    // wider than the bin count; the maximum 9 is counted in bin 9 and the extra pixel stays 0.
    std::unique_ptr<TImage> h(ramp.Histogram(10, -1, -1));
    ASSERT_TRUE(h);
    ASSERT_EQ(h->Width(), 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(h->GetPixelValue(i, 0), 1.0f) << i;
    EXPECT_EQ(h->GetPixelValue(10, 0), 0.0f);
    std::unique_ptr<TImage> h1(ramp.Histogram(1, -1, -1)); // one bin holds everything
    ASSERT_TRUE(h1);
    EXPECT_EQ(h1->GetPixelValue(0, 0), 10.0f);
}

TEST(FiltersCorrelation, AveragesExtremesPixelwiseAndRegions)
{
    TImage a = RealImage(8, 8, [](int x, int y) { return float(x + 10 * y); });
    // On a linear ramp, a window placed evenly around a pixel averages to that pixel's own value,
    // 3 + 10 * 3 = 33.
    EXPECT_FLOAT_EQ(a.GetPixelRealAverage(3, 3, 1), 33.0f);
    EXPECT_FLOAT_EQ(a.GetPixelRealAverage(3, 3, 0), 33.0f);
    EXPECT_EQ(a.GetPixelImaginaryAverage(3, 3, 2), 0.0f);
    TImage c(a);
    c.MakeComplex();
    // Sets one imaginary part by hand, the second float of pixel (2, 1). Selector 5 must find this
    // -4, selector 4 gives the corner value 7 + 70 = 77, and the unknown selector 9 gives 0.
    c.GetArray()->At(2, 1)[1] = -4.0f;
    EXPECT_DOUBLE_EQ(c.GetComplexMinimum(5), -4.0);
    EXPECT_DOUBLE_EQ(c.GetComplexMaximum(4), 77.0);
    EXPECT_EQ(c.GetComplexMaximum(9), 0.0);

    TImage b = RealImage(8, 8, [](int, int) { return 30.0f; });
    std::unique_ptr<TImage> mx(a.PixelwiseMaximum(&b)), mn(a.PixelwiseMinimum(&b));
    EXPECT_EQ(mx->GetPixelValue(0, 0), 30.0f);
    EXPECT_EQ(mx->GetPixelValue(0, 5), 50.0f);
    EXPECT_EQ(mn->GetPixelValue(0, 5), 30.0f);

    TImage d = RealImage(8, 8, [](int, int) { return 0.0f; });
    const TIntRect rs{1, 1, 3, 2}, rd{5, 6, 7, 7};
    // The copy scales by 2: source pixel (1, 1) holds 11 and arrives at (5, 6) as 22, its right
    // neighbour 12 arrives as 24.
    a.CopyRegionTo(&rs, &d, &rd, 2.0f);
    EXPECT_EQ(d.GetPixelValue(5, 6), 22.0f);
    EXPECT_EQ(d.GetPixelValue(6, 6), 24.0f);
    // This rectangle reaches past the 8 pixel width. A partial copy would put 77 at (5, 6), so the
    // 22 left there shows that nothing was written.
    const TIntRect outside{7, 7, 9, 8};
    a.CopyRegionTo(&outside, &d, &rd, 1.0f); // refused silently
    EXPECT_EQ(d.GetPixelValue(5, 6), 22.0f);
}

TEST(FiltersCorrelation, DefectRemoval)
{
    TImage flat = RealImage(16, 16, [](int x, int y) { return float(10 + (x + y) % 3); });
    TImage before(flat);
    // The values lie between 10 and 12, so nothing stands out and the pixels must stay exactly
    // equal, not just close.
    flat.RemoveCCDDefects(10.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(flat.GetData()[i], before.GetData()[i]);
    TImage hot(before);
    hot.SetPixel(7, 8, 5000.0f);
    hot.SetPixel(2, 2, -3.0f);
    hot.GetArray()->ResetCaches();
    hot.RemoveCCDDefects(3.0f);
    // A hot pixel becomes the mean of its four direct neighbours, here (12 + 11 + 12 + 11) / 4 =
    // 11.5. The negative pixel below need only end up at zero or above.
    const float expected = (before.GetPixelValue(6, 8) + before.GetPixelValue(8, 8) + before.GetPixelValue(7, 7)
                            + before.GetPixelValue(7, 9)) / 4.0f;
    EXPECT_FLOAT_EQ(hot.GetPixelValue(7, 8), expected);
    EXPECT_GE(hot.GetPixelValue(2, 2), 0.0f);
}

} // namespace
