// The source-size blur: a point becomes a Gaussian of the asked full width
// at half maximum (measured on the result), the mean is kept on square and
// oblique grids, and a line scan blurs along its length only.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/stemcbed/STEMSourceSize.h"

namespace stem_source_size_test {

double Mean(const TArray& a)
{
    double s = 0;
    for (int i = 0; i < a.Width() * a.Height(); ++i)
        s += a.Data()[i];
    return s / (a.Width() * a.Height());
}

// Full width at half maximum along x through (cx, cy), by linear interpolation.
double MeasuredFWHM(const TArray& a, int cx, int cy, double px)
{
    const double peak = *a.At(cx, cy), half = 0.5 * peak;
    int i = 0;
    while (cx + i + 1 < a.Width() && *a.At(cx + i + 1, cy) > half)
        ++i;
    const double v0 = *a.At(cx + i, cy), v1 = *a.At(cx + i + 1, cy);
    return 2.0 * (i + (v0 - half) / (v0 - v1)) * px;
}

} // namespace stem_source_size_test

using namespace stem_source_size_test;

TEST(STEMSourceSize, PointBecomesGaussianOfTheWidthAndMeanIsKept)
{
    struct Case {
        double fwhm, px, gamma;
    };
    for (const Case c : {Case{0.7, 0.05, 90.0}, Case{1.2, 0.1, 90.0}, Case{0.7, 0.05, 60.0}}) {
        TArray a(128, 128, TArray::kReal);
        *a.At(64, 64) = 1.0f;
        const double before = Mean(a);
        ApplySTEMSourceSize(a, c.px, c.px, c.gamma, c.fwhm);
        EXPECT_NEAR(Mean(a), before, 1e-9) << c.fwhm;
        // Along x the oblique grid's pixels are still px apart.
        EXPECT_NEAR(MeasuredFWHM(a, 64, 64, c.px), c.fwhm, 0.02) << c.fwhm << " at " << c.gamma;
        // Symmetric about the point.
        EXPECT_NEAR(*a.At(60, 64), *a.At(68, 64), 1e-7);
    }
}

TEST(STEMSourceSize, LineScanBlursAlongItsLengthAndZeroWidthLeavesIt)
{
    TArray line(100, 1, TArray::kReal);
    *line.At(50, 0) = 2.0f;
    ApplySTEMSourceSize(line, 0.1, 1.0, 90.0, 0.0);
    EXPECT_FLOAT_EQ(*line.At(50, 0), 2.0f);
    ApplySTEMSourceSize(line, 0.1, 1.0, 90.0, 1.0);
    EXPECT_NEAR(MeasuredFWHM(line, 50, 0, 0.1), 1.0, 0.02);
    EXPECT_NEAR(Mean(line), 0.02, 1e-7);
}
