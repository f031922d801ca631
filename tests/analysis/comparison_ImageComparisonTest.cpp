// Chi-square and cross entropy against sums computed here, and the refusals
// that stand where a division by zero would be.
#include "analysis/comparison/ImageComparison.h"
#include "core/ValueTypes.h"
#include "image/TImage.h"
#include <cmath>
#include <gtest/gtest.h>

namespace comparison_image_test {

// Evaluates f at every pixel and stores the result as float, so sums meant to match a measure
// closely read the pixels back instead of calling f again. f is a plain function pointer, so the
// lambdas passed in cannot capture anything.
TImage MakeComparisonImage(int w, int h, double (*f)(int, int))
{
    TImage image(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.GetArray()->At(x, y)[0] = float(f(x, y));
    return image;
}

// The second image is b = 3a - 2, so matching a to it by mean and standard deviation gives scale 3
// and offset -2, and every residual vanishes up to float rounding. The unrelated image c then
// checks the value itself.
TEST(ImageComparison, ChiSquareOfAffinelyRelatedImagesIsZeroAndOfOthersTheSum)
{
    const TImage a = MakeComparisonImage(7, 5, [](int x, int y) { return std::cos(x * 0.7 + y * 1.3) + 0.1 * x; });
    const TImage b = MakeComparisonImage(7, 5, [](int x, int y) { return 3 * (std::cos(x * 0.7 + y * 1.3) + 0.1 * x) - 2; });
    // Starts at -1 so that a call which leaves the result unwritten cannot pass the check for
    // zero.
    double chi = -1;
    QString message;
    ASSERT_TRUE(ChiSquare(a, b, nullptr, &chi, &message)) << message.toStdString();
    EXPECT_NEAR(chi, 0, 1e-8);
    // Against an image of noise-like values, with the sum written out here.
    const TImage c = MakeComparisonImage(7, 5, [](int x, int y) { return std::sin(x * 2.1 - y * 0.4) * (1 + y); });
    ASSERT_TRUE(ChiSquare(a, c, nullptr, &chi, &message));
    // Population mean and standard deviation: the divisor is the full 7 * 5 = 35 pixels, not 34.
    auto stats = [](const TImage& im, double& m, double& s) {
        double s1 = 0, s2 = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                s1 += im.GetPixelValue(x, y);
                s2 += double(im.GetPixelValue(x, y)) * im.GetPixelValue(x, y);
            }
        m = s1 / 35;
        s = std::sqrt(s2 / 35 - m * m);
    };
    double ma, sa, mc, sc;
    stats(a, ma, sa);
    stats(c, mc, sc);
    // The first image is mapped onto the second, so the roles are not interchangeable: l scales a
    // to the spread of c, and m then aligns the means.
    const double l = sc / sa, m = mc - l * ma;
    double expected = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Without an error image a tenth of the second image's standard deviation serves as
            // the error of each pixel.
            const double d = (c.GetPixelValue(x, y) - l * a.GetPixelValue(x, y) - m) / (0.1 * sc);
            expected += d * d;
        }
    // The tolerance uses the sum before division by 35, so relative to chi it is 3.5e-5.
    EXPECT_NEAR(chi, expected / 35, 1e-6 * expected);
}

TEST(ImageComparison, FlatImagesAndMismatchedSizesAreRefused)
{
    const TImage flat = MakeComparisonImage(4, 4, [](int, int) { return 2.0; });
    const TImage ramp = MakeComparisonImage(4, 4, [](int x, int) { return double(x); });
    const TImage small = MakeComparisonImage(3, 4, [](int x, int) { return double(x); });
    double v = 0;
    QString message;
    // A flat first image has zero deviation, which would be the divisor of the matching scale.
    EXPECT_FALSE(ChiSquare(flat, ramp, nullptr, &v, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("flat")));
    // Here the second image is flat, so the error of 0.1 times its deviation would be zero.
    EXPECT_FALSE(ChiSquare(ramp, flat, nullptr, &v, &message));
    EXPECT_FALSE(ChiSquare(ramp, small, nullptr, &v, &message));
    // With an error image the flat second image is measured against it.
    EXPECT_TRUE(ChiSquare(ramp, flat, &ramp, &v, &message)) << message.toStdString();
    EXPECT_FALSE(CrossEntropy(ramp, small, nullptr, &v, &message));
    // An image that sums to zero cannot be scaled to a distribution.
    const TImage zero = MakeComparisonImage(4, 4, [](int, int) { return 0.0; });
    EXPECT_FALSE(CrossEntropy(ramp, zero, nullptr, &v, &message));
}

TEST(ImageComparison, CrossEntropyOfDistributions)
{
    // p uniform over 4 pixels, q = (1, 1, 2, 4)/8: -sum p ln q.
    const TImage p = MakeComparisonImage(4, 1, [](int, int) { return 5.0; });
    const TImage q = MakeComparisonImage(4, 1, [](int x, int) { return x < 2 ? 1.0 : (x == 2 ? 2.0 : 4.0); });
    double v = 0;
    QString message;
    ASSERT_TRUE(CrossEntropy(p, q, nullptr, &v, &message)) << message.toStdString();
    // This comes to 2.25 ln 2, about 1.56. The pixel values 5 and 1, 1, 2, 4 do not sum to one, so
    // the check also covers the scaling to unit sum.
    EXPECT_NEAR(v, -0.25 * (2 * std::log(1.0 / 8) + std::log(2.0 / 8) + std::log(4.0 / 8)), 1e-12);
    // Equal distributions give their entropy: ln 4 for a uniform one.
    ASSERT_TRUE(CrossEntropy(p, p, nullptr, &v, &message));
    EXPECT_NEAR(v, std::log(4.0), 1e-12);
    // The right half only: q there is (2, 4)/6.
    const TDoubleRect half{0, 0.5, 1, 1};
    ASSERT_TRUE(CrossEntropy(p, q, &half, &v, &message));
    EXPECT_NEAR(v, -0.5 * (std::log(2.0 / 6) + std::log(4.0 / 6)), 1e-12);
}

TEST(ImageComparison, RelativeEntropyIsCrossEntropyLessEntropy)
{
    // Gibbs: D(p || q) = H(p, q) - H(p) >= 0, equality only for p = q.
    const TImage p = MakeComparisonImage(4, 2, [](int x, int y) { return 1.0 + x + 3 * y; });
    // Every q pixel is at least 2, which keeps the logarithms finite.
    const TImage q = MakeComparisonImage(4, 2, [](int x, int y) { return 2.0 + (x * y) % 3; });
    double d = 0, hpq = 0, hpp = 0;
    QString message;
    ASSERT_TRUE(RelativeEntropy(p, q, nullptr, &d, &message)) << message.toStdString();
    ASSERT_TRUE(CrossEntropy(p, q, nullptr, &hpq, &message));
    ASSERT_TRUE(CrossEntropy(p, p, nullptr, &hpp, &message));
    // The identity ties the two functions together without a separately written sum; hpp, the
    // cross entropy of p with itself, is the entropy of p.
    EXPECT_NEAR(d, hpq - hpp, 1e-12);
    EXPECT_GT(d, 0.0);
    ASSERT_TRUE(RelativeEntropy(q, q, nullptr, &d, &message));
    EXPECT_NEAR(d, 0.0, 1e-15);
    // Over the lower row only: both scaled to unit sum there.
    const TDoubleRect lower{0.5, 0, 1, 1};
    ASSERT_TRUE(RelativeEntropy(p, q, &lower, &d, &message));
    double sp = 0, sq = 0, expected = 0;
    // In row y = 1, p is 4, 5, 6, 7 with sum 22 and q is 2, 3, 4, 2 with sum 11. The first column
    // therefore adds nothing, as 4/22 equals 2/11, and the total is about 0.058.
    for (int x = 0; x < 4; ++x)
        sp += 4.0 + x, sq += 2.0 + x % 3;
    for (int x = 0; x < 4; ++x)
        expected += (4.0 + x) / sp * std::log((4.0 + x) / sp / ((2.0 + x % 3) / sq));
    EXPECT_NEAR(d, expected, 1e-12);
    const TImage zero = MakeComparisonImage(4, 2, [](int, int) { return 0.0; });
    EXPECT_FALSE(RelativeEntropy(p, zero, nullptr, &d, &message));
    // The refusal must carry the name of the function that was called.
    EXPECT_TRUE(message.contains(QStringLiteral("RelativeEntropy")));
}

} // namespace comparison_image_test
