// The generator check: histogram counts and the rms of a Gaussian
// displacement of width 30, whose rms is 30 / sqrt(ln 2) = 36.03.
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/statistics/RandomDistributionTest.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

TEST(RandomDistributionTest, RmsAndCountsOfAMillionDraws)
{
    std::unique_ptr<TImage> image(MakeRandomDistributionTest());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Width(), 512);
    ASSERT_EQ(image->Height(), 512);
    const QString name = image->GetName();
    ASSERT_TRUE(name.startsWith("Distribution rms = ")) << name.toStdString();
    const double rms = name.mid(19).toDouble();
    EXPECT_NEAR(rms, 30.0 / std::sqrt(std::log(2.0)), 0.15);
    EXPECT_EQ(name.mid(19).section('.', 1).size(), 4) << "four decimals";
    // Every draw lands inside: the square's half side is about 7 widths.
    double total = 0.0, first = 0.0;
    const float* d = image->GetArray()->Data();
    for (int i = 0; i < 512 * 512; ++i) {
        total += d[i];
        first += d[i] * (i % 512 - 256);
    }
    EXPECT_DOUBLE_EQ(total, 1e6);
    EXPECT_NEAR(first / total, 0.0, 0.2) << "the directions are uniform, so the mean x is 0";
}

} // namespace
