#include <gtest/gtest.h>

#include <cmath>

#include "image/TArray.h"
#include "peaks/BackgroundPlaneFit.h"

namespace planefittest {

// Disc mask of a patch: 0 on the disc of radius r about the centre, 1 outside.
TArray DiscMask(int n, double r)
{
    TArray mask(n, n, TArray::kReal);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            *mask.At(x, y) = std::hypot(x - n / 2, y - n / 2) > r ? 1.0f : 0.0f;
    return mask;
}

TArray PlanePlusPeak(int n, float p0, float p1, float p2, float height)
{
    TArray a(n, n, TArray::kReal);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r2 = std::pow(x - n / 2, 2) + std::pow(y - n / 2, 2);
            *a.At(x, y) = p0 * x + p1 * y + p2 + float(height * std::exp(-r2 / 4.0));
        }
    return a;
}

} // namespace planefittest

using namespace planefittest;

TEST(BackgroundPlaneFit, PlaneUnderAPeakIsRemovedAndTheSaturatedPatchRefused)
{
    const TArray mask = DiscMask(20, 7.5);
    TArray patch = PlanePlusPeak(20, 0.7f, -0.4f, 12.0f, 50.0f);
    TBackgroundPlane plane;
    ASSERT_TRUE(SubtractBackgroundPlane(&patch, mask, {}, &plane));
    EXPECT_NEAR(plane.p0, 0.7, 1e-3);
    EXPECT_NEAR(plane.p1, -0.4, 1e-3);
    // Outside the disc the peak's tail is below 50 exp(-56/4): background 0.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (*mask.At(x, y) > 0.5f)
                EXPECT_NEAR(*patch.At(x, y), 0.0f, 2e-3) << x << "," << y;
    EXPECT_NEAR(*patch.At(10, 10), 50.0f, 0.1f);

    TArray saturated = PlanePlusPeak(20, 0.7f, -0.4f, 12.0f, 50.0f);
    *saturated.At(10, 10) = 70000.0f; // inside the disc, still refused
    const TArray before(saturated);
    EXPECT_FALSE(SubtractBackgroundPlane(&saturated, mask, {}));
    EXPECT_EQ(*saturated.At(3, 3), *before.At(3, 3));

    // No background pixel: unsolvable, the patch unchanged and kept (true).
    TArray zeroMask(20, 20, TArray::kReal);
    TArray unsolved = PlanePlusPeak(20, 0.7f, -0.4f, 12.0f, 50.0f);
    EXPECT_TRUE(SubtractBackgroundPlane(&unsolved, zeroMask, {}));
    EXPECT_EQ(*unsolved.At(3, 3), *before.At(3, 3));
    // The clamped form keeps positive values when unsolved and says so.
    EXPECT_FALSE(SubtractBackgroundPlaneClamped(&unsolved, zeroMask, {}));
    EXPECT_EQ(*unsolved.At(3, 3), *before.At(3, 3));
}

TEST(BackgroundPlaneFit, RobustWeightsIgnoreAnOutlier)
{
    const TArray mask = DiscMask(24, 6.0);
    TArray patch = PlanePlusPeak(24, 0.2f, 0.1f, 5.0f, 0.0f);
    // Small alternating texture gives the residual scale; one strong outlier.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            *patch.At(x, y) += ((x + y) % 2 ? 0.05f : -0.05f);
    *patch.At(1, 1) += 40.0f;
    TBackgroundPlane plain, robust;
    ASSERT_TRUE(FitPlaneWithUnitWeights(patch, mask, &plain));
    ASSERT_TRUE(RefineBackgroundPlane(patch, mask, {}, &robust));
    EXPECT_GT(std::fabs(plain.p2 - 5.0f), 0.05f) << "the outlier pulls the plain fit";
    EXPECT_NEAR(robust.p0, 0.2, 2e-3);
    EXPECT_NEAR(robust.p1, 0.1, 2e-3);
    EXPECT_NEAR(robust.p2, 5.0, 2e-2);

    TPlaneFitOptions plainOnly;
    plainOnly.robustFit = false;
    TBackgroundPlane once;
    ASSERT_TRUE(RefineBackgroundPlane(patch, mask, plainOnly, &once));
    EXPECT_FLOAT_EQ(once.p2, plain.p2);

    // useAllPeaks lifts the constant to the slope part at the centre.
    TPlaneFitOptions all;
    all.useAllPeaks = true;
    TArray steep = PlanePlusPeak(24, 2.0f, 1.0f, 1.0f, 0.0f);
    TBackgroundPlane lifted;
    ASSERT_TRUE(RefineBackgroundPlane(steep, mask, all, &lifted));
    EXPECT_NEAR(lifted.p2, 12 * 1.0 + 12 * 2.0, 1e-3);

    // A flat zero background: nothing to remove, nothing changes.
    TArray zero(24, 24, TArray::kReal);
    TBackgroundPlane flat;
    ASSERT_TRUE(FitBackgroundPlaneToPatch(zero, mask, {}, &flat));
    EXPECT_EQ(flat.p0, 0.0f);
    EXPECT_EQ(flat.p2, 0.0f);
}

TEST(BackgroundPlaneFit, WholeImageRampIsExactOnLargeImages)
{
    // A ramp with a large constant: single-precision sums over 4 million
    // pixels would lose the slope; double sums keep it.
    const int w = 2048, h = 2048;
    TArray image(w, h, TArray::kReal), mask(w, h, TArray::kReal), plane(w, h, TArray::kReal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            *image.At(x, y) = 0.01f * x - 0.02f * y + 1000.0f;
            *mask.At(x, y) = std::hypot(x - w / 2, y - h / 2) > 300 ? 1.0f : 0.0f;
        }
    float constant = 0.0f;
    ASSERT_TRUE(FitBackgroundPlane(image, mask, &plane, &constant));
    EXPECT_NEAR(constant, 1000.0f, 0.05f);
    EXPECT_EQ(*plane.At(0, 0), 0.0f);
    EXPECT_NEAR(*plane.At(w - 1, h - 1), 0.01f * (w - 1) - 0.02f * (h - 1), 0.01f);
    EXPECT_NEAR(*plane.At(100, 0), 1.0f, 1e-3f);

    TArray none(w, h, TArray::kReal);
    constant = -5.0f;
    EXPECT_FALSE(FitBackgroundPlane(image, none, &plane, &constant));
    EXPECT_EQ(constant, -5.0f);
}
