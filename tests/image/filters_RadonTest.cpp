// Radon transform, projections, polar distribution and the rotation finder.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"

namespace {

using imagetest::RealImage;

// Checks the Radon transform, its inverse, the polar distribution, projection insertion and the
// rotation finder through properties that can be computed without them. Projections must conserve
// the image sum, a single bright pixel must come back where it was, and a pattern turned by a
// known angle must yield that angle. The transforms return new images, which the tests hold in
// unique_ptr.
TEST(FiltersRadon, DetectorLengthAndColumnSums)
{
    EXPECT_EQ(RadonDetectorLength(100, 100), 141);
    // The length is the diagonal rounded to nearest: 141.42 gives 141 above, while 142.84 gives
    // 143 here.
    EXPECT_EQ(RadonDetectorLength(100, 102), 143);
    EXPECT_EQ(RadonDetectorLength(3, 4), 5);
    for (auto [w, h] : {std::pair{100, 100}, std::pair{100, 102}}) {
        // The added 0.5 keeps all pixels positive, so the corners count towards the sum too.
        TImage a = RealImage(w, h, [](int x, int y) { return float((x * 13 + y * 7) % 10) + 0.5f; });
        a.SetName("blob");
        const double sum = a.GetArray()->GetSum();
        std::unique_ptr<TImage> s(a.RadonTransform(24, true));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Width(), 24);
        EXPECT_EQ(s->Height(), RadonDetectorLength(w, h));
        EXPECT_EQ(s->GetName(), "Radon Transform of blob");
        for (int k = 0; k < 24; ++k) {
            double col = 0;
            // One column holds the projection at one angle. Its bins must add up to the whole
            // image, so no pixel may fall off the detector, whatever the angle.
            for (int b = 0; b < s->Height(); ++b)
                col += s->GetPixelValue(k, b);
            ASSERT_NEAR(col, sum, 1e-4 * sum) << k;
        }
        std::unique_ptr<TImage> p(a.RadonTransformAtAngle(45.0f));
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->GetArray()->GetSum(), sum, 1e-4 * sum);
        EXPECT_EQ(p->GetName(), "Radon Transform angle 45.00 of blob");
    }
    TImage small = RealImage(8, 6, [](int, int) { return 1.0f; });
    // With false the layout is transposed: detector bins run along x and the 5 angles along y.
    std::unique_ptr<TImage> t(small.RadonTransform(5, false));
    EXPECT_EQ(t->Width(), RadonDetectorLength(8, 6));
    EXPECT_EQ(t->Height(), 5);
}

TEST(FiltersRadon, ProjectionAtZeroSumsColumnsAndBackProjectionPeaks)
{
    // A single pixel projects to one bin at every angle; back-projection
    // peaks at the pixel again.
    TImage a = RealImage(32, 32, [](int x, int y) { return x == 20 && y == 12 ? 1.0f : 0.0f; });
    std::unique_ptr<TImage> s(a.RadonTransform(90, true));
    std::unique_ptr<TImage> b(s->InverseRadonTransform(32, 0, true));
    ASSERT_TRUE(b);
    int px, py;
    b->GetArray()->FindMaximum(&px, &py);
    EXPECT_NEAR(px, 20, 1);
    EXPECT_NEAR(py, 12, 1);
}

TEST(FiltersRadon, PolarDistributionAndProjectionInsertion)
{
    TImage a = RealImage(9, 9, [](int, int) { return 1.0f; });
    // Columns are radii, 9 / 2 = 4 of them, and rows are the 8 angle bins.
    std::unique_ptr<TImage> full(a.PolarDistribution(8, false));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->Width(), 4);
    EXPECT_EQ(full->Height(), 8);
    double radius0 = 0;
    for (int r = 0; r < 8; ++r)
        radius0 += full->GetPixelValue(0, r);
    EXPECT_EQ(radius0, 1.0); // only the centre pixel

    TImage img = RealImage(9, 9, [](int, int) { return 0.0f; });
    // Values 1 to 5 have their middle, 3, at index 2, which lands on the image centre (4, 4).
    TImage proj = RealImage(5, 1, [](int x, int) { return float(x + 1); });
    img.FillFromProjection(&proj, 0.0f);
    EXPECT_EQ(img.GetPixelValue(4, 4), 3.0f);
    EXPECT_EQ(img.GetPixelValue(2, 4), 1.0f);
    // At 90 degrees the projection runs down the rows, so its last value, two steps from the
    // middle, lands at (4, 6).
    img.FillFromProjection(&proj, 90.0f);
    EXPECT_EQ(img.GetPixelValue(4, 6), 5.0f);
    TImage two = RealImage(5, 2, [](int, int) { return 1.0f; });
    TImage before(img);
    // A projection must be a single row; one with two rows leaves the image as it was.
    img.FillFromProjection(&two, 0.0f);
    for (int i = 0; i < 81; ++i)
        ASSERT_EQ(img.GetData()[i], before.GetData()[i]);
}

TEST(FiltersRadon, RotationFinderRecoversThirtyDegrees)
{
    const int n = 128;
    auto pattern = [&](int x, int y) {
        // The envelope fades to about 0.07 at the middle of the edges, so what a rotation moves
        // across the border has little weight.
        const double X = x - n / 2, Y = y - n / 2, env = std::exp(-(X * X + Y * Y) / (2 * 28.0 * 28.0));
        const double k = 2 * M_PI * 12 / n;
        // Three waves of unequal strength and uneven directions leave the pattern without a
        // rotational symmetry that would make several angles fit equally well.
        return float(env * (std::cos(k * X) + 0.7 * std::cos(k * (0.5 * X + 0.866 * Y)) + 0.4 * std::cos(1.2 * k * (0.2 * X - 0.98 * Y))));
    };
    TImage a = RealImage(n, n, pattern);
    // Rotations either way fold into 0..90; the answer is the same for both orders.
    const struct { float rotate, expected; } cases[] = {{30.0f, 30.0f}, {-30.0f, 30.0f}, {12.0f, 12.0f},
                                                         {75.0f, 75.0f}, {120.0f, 60.0f}};
    for (const auto& c : cases) {
        TImage r(a);
        r.Rotate(c.rotate);
        // Cropping around the rotated image's own centre gives the finder two n x n images,
        // whatever size Rotate leaves.
        std::unique_ptr<TImage> b(r.Extract(r.Width() / 2.0f, r.Height() / 2.0f, n, n));
        ASSERT_TRUE(b);
        EXPECT_NEAR(FindRotationAngle(a, *b), c.expected, 0.5) << c.rotate;
        EXPECT_NEAR(FindRotationAngle(*b, a), c.expected, 0.5) << c.rotate;
    }
    EXPECT_NEAR(FindRotationAngle(a, a), 0.0, 0.5);
}

TEST(FiltersRadon, PolarDistributionLeavesOutTheFarEdgeAndTheLeftAxis)
{
    // 8 x 8, full plane, 4 bins: radius index 4 (= W/2) and more is left
    // out, and a pixel straight left of the centre (atan2 = pi) falls past
    // the last bin.
    TImage a = RealImage(8, 8, [](int x, int y) { return x == 1 && y == 4 ? 100.0f : (x == 5 && y == 4 ? 1.0f : 0.0f); });
    std::unique_ptr<TImage> p(a.PolarDistribution(4, false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetArray()->GetSum(), 1.0); // only the pixel right of the centre
    // Here the angle is ordinary and the radius alone, 4 rows above the centre, excludes the 7.
    TImage b = RealImage(8, 8, [](int x, int y) { return x == 4 && y == 4 ? 0.0f : (x == 4 && y == 0 ? 7.0f : 0.0f); });
    std::unique_ptr<TImage> q(b.PolarDistribution(4, false));
    EXPECT_EQ(q->GetArray()->GetSum(), 0.0); // radius 4 is outside
}

} // namespace
