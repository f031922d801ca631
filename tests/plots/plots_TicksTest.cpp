// Tick placement and tick labels of plot axes.
#include "plots/PlotTicks.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

// Ticks of an x axis as the shared primitives place them (thresholds
// 100/50/25), device 500 px, viewport 0.1..0.9.
TAxisTicks PrimitiveX(float low, float high)
{
    return ComputeAxisTicks(low, high, 0.1f, 0.9f, 500, PrimitiveTickThresholds(false), 50);
}

bool IsNiceStep(double step)
{
    // Splits the step into a mantissa and a power of ten: 0.2 gives e = -1 and m = 2. A step a
    // hair below a power of ten, such as 0.0999999, gives m close to 10, hence the fourth
    // comparison. A step of 0 ends as NaN and fails each comparison.
    const double e = std::floor(std::log10(step));
    const double m = step / std::pow(10.0, e);
    return std::fabs(m - 1.0) < 1e-4 || std::fabs(m - 2.0) < 1e-4 || std::fabs(m - 5.0) < 1e-4
        || std::fabs(m - 10.0) < 1e-3;
}

} // namespace

TEST(PlotTicks, DecadeFollowsTheRange)
{
    // The result is the largest power of ten that fits in the range, so 7 gives 1 and 120 gives
    // 100. Zero, negative and infinite ranges give 0, meaning that there is no decade.
    EXPECT_FLOAT_EQ(TickDecade(0.5f), 0.1f);
    EXPECT_FLOAT_EQ(TickDecade(0.05f), 0.01f);
    EXPECT_FLOAT_EQ(TickDecade(7.0f), 1.0f);
    EXPECT_FLOAT_EQ(TickDecade(120.0f), 100.0f);
    EXPECT_EQ(TickDecade(0.0f), 0.0f);
    EXPECT_EQ(TickDecade(-1.0f), 0.0f);
    EXPECT_EQ(TickDecade(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(PlotTicks, UnitRangeOnA500PixelAxis)
{
    // 399 pixels per decade: step D/10; 0 and 1 are major and labelled,
    // the minor ticks 40 px apart are not.
    const TAxisTicks t = PrimitiveX(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(t.decade, 1.0f);
    EXPECT_FLOAT_EQ(t.step, 0.1f);
    // Ten steps of 0.1 with both ends counted make 11 ticks.
    ASSERT_EQ(t.ticks.size(), 11u);
    EXPECT_TRUE(t.ticks.front().major && t.ticks.front().labelled);
    EXPECT_TRUE(t.ticks.back().major && t.ticks.back().labelled);
    for (size_t i = 1; i + 1 < t.ticks.size(); ++i)
        EXPECT_FALSE(t.ticks[i].labelled) << i;
    // Positions are viewport coordinates: the low end of the range lands on 0.1 and the high end
    // on 0.9.
    EXPECT_NEAR(t.ticks.front().position, 0.1f, 1e-6);
    EXPECT_NEAR(t.ticks.back().position, 0.9f, 1e-5);
    EXPECT_EQ(TickLabelText(0.0f, 0.0f, 1.0f), "0");
    // The leading blank comes from a field five characters wide; zero skips the number format and
    // is a bare "0".
    EXPECT_EQ(TickLabelText(1.0f, 0.0f, 1.0f), " 1.00");
}

TEST(PlotTicks, CoarseStepAndWholeNumberLabels)
{
    // 0..250: D = 100, 160 px per decade -> step 10; minor ticks 16 px apart.
    const TAxisTicks t = PrimitiveX(0.0f, 250.0f);
    EXPECT_FLOAT_EQ(t.step, 10.0f);
    // 250 / 10 = 25 steps, plus the tick at the start.
    ASSERT_EQ(t.ticks.size(), 26u);
    int labelled = 0;
    for (const TAxisTick& k : t.ticks)
        labelled += k.labelled;
    EXPECT_EQ(labelled, 3); // 0, 100, 200
    EXPECT_EQ(TickLabelText(200.0f, 0.0f, 250.0f), "200");
}

TEST(PlotTicks, NiceStepsInsideTheRangeForAnyRange)
{
    struct Case {
        float low, high;
    };
    // The ranges mix tiny and huge magnitudes, both signs, and narrow windows far from zero, where
    // float rounding is coarse compared with the step.
    const Case cases[] = {{0.0f, 1.0f},       {-1.0f, 1.0f},        {1e-9f, 3e-9f},    {-7e-7f, -2e-7f},
                          {1e6f, 1.000001e6f}, {-5e12f, 3e12f},      {0.3f, 0.30001f},  {123.0f, 987.0f},
                          {-1e30f, 1e30f},     {1e-30f, 1.0001e-30f}, {-0.004f, 0.002f}, {99999.0f, 100001.0f}};
    for (const Case& c : cases) {
        for (int device : {50, 400, 1000, 4000}) {
            SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high << " on " << device);
            const TAxisTicks t = ComputeAxisTicks(c.low, c.high, 0.1f, 0.9f, device, WindowTickThresholds(false), 50);
            ASSERT_FALSE(t.ticks.empty());
            // A range holds fewer than ten decades, so steps of a tenth of a decade stay below 100
            // intervals; 101 leaves room for the ticks at both ends.
            EXPECT_LE(t.ticks.size(), 101u);
            EXPECT_TRUE(IsNiceStep(t.step)) << t.step;
            // Accumulated float steps may overshoot an end slightly, so a thousandth of the range
            // is allowed: 0.001 for 0..1.
            const float slack = (c.high - c.low) * 1e-3f;
            for (const TAxisTick& k : t.ticks) {
                EXPECT_GE(k.value, c.low - slack);
                EXPECT_LE(k.value, c.high + slack);
                EXPECT_TRUE(std::isfinite(k.position));
            }
        }
    }
}

TEST(PlotTicks, ZeroIsLabelledExactlyAfterAccumulation)
{
    const TAxisTicks t = PrimitiveX(-1.0f, 1.0f);
    bool sawZero = false;
    for (const TAxisTick& k : t.ticks)
        if (k.major && std::fabs(k.value) < 0.05f) {
            // Adding 0.1 repeatedly from -1 leaves a small remainder near zero, which would not be
            // labelled as a bare "0". The value must therefore be exactly 0. The 0.05 window is
            // half a step, so neighbouring ticks do not match.
            EXPECT_EQ(k.value, 0.0f);
            sawZero = true;
        }
    // Without this, the test would pass when no tick near zero exists.
    EXPECT_TRUE(sawZero);
}

TEST(PlotTicks, DegenerateRangesGiveNoTicksAndNeverHang)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const TTickThresholds th = WindowTickThresholds(true);
    // An empty tick list is the answer to unusable input: equal or reversed ends, NaN, infinity, a
    // one-pixel device or a reversed viewport.
    EXPECT_TRUE(ComputeAxisTicks(1.0f, 1.0f, 0.1f, 0.9f, 400, th, 30).ticks.empty());
    EXPECT_TRUE(ComputeAxisTicks(2.0f, 1.0f, 0.1f, 0.9f, 400, th, 30).ticks.empty());
    EXPECT_TRUE(ComputeAxisTicks(nan, 1.0f, 0.1f, 0.9f, 400, th, 30).ticks.empty());
    EXPECT_TRUE(ComputeAxisTicks(0.0f, inf, 0.1f, 0.9f, 400, th, 30).ticks.empty());
    EXPECT_TRUE(ComputeAxisTicks(-3e38f, 3e38f, 0.1f, 0.9f, 400, th, 30).ticks.empty()); // range overflows
    EXPECT_TRUE(ComputeAxisTicks(0.0f, 1.0f, 0.1f, 0.9f, 1, th, 30).ticks.empty());
    EXPECT_TRUE(ComputeAxisTicks(0.0f, 1.0f, 0.9f, 0.1f, 400, th, 30).ticks.empty());
    // A window far from zero where the step is below float resolution.
    const TAxisTicks far = ComputeAxisTicks(1e8f, 1e8f + 64.0f, 0.1f, 0.9f, 100000, th, 30);
    EXPECT_LE(far.ticks.size(), size_t(kMaxAxisTicks));
}

TEST(PlotTicks, StepFollowsPixelsPerDecadeAlongXAndTheRestOfTheHeightAlongY)
{
    // A 500 x 400 plot of 0..1 on a viewport 0.8 wide and high: 399 pixels
    // per decade along x; along y 319, leaving 400 - 319 = 81 for the test.
    struct Case {
        const char* what;
        TTickThresholds th;
        int device;
        float viewLow, high, step;
    };
    // Ranges starting at 0 have decade 1 here, so the expected steps are 1, 0.5, 0.2 or 0.1. The
    // same 399 pixels give 0.1, 0.2 or 0.5 depending on the threshold set.
    const Case cases[] = {
        {"primitives x", PrimitiveTickThresholds(false), 500, 0.1f, 1.0f, 0.1f},  // 399 > 100
        {"primitives y", PrimitiveTickThresholds(true), 400, 0.1f, 1.0f, 0.2f},   // 81 > 50
        {"window x", WindowTickThresholds(false), 500, 0.1f, 1.0f, 0.2f},        // 399 > 250
        {"window y", WindowTickThresholds(true), 400, 0.1f, 1.0f, 1.0f},         // 81 <= 250
        {"widget x", WidgetTickThresholds(false), 500, 0.1f, 1.0f, 0.5f},        // 399 > 250
        {"widget y", WidgetTickThresholds(true), 400, 0.11f, 1.0f, 1.0f},        // 81 <= 125
        // 0..9.9: 32 pixels per decade, 368 left: finer steps on a wide range.
        {"window y wide range", WindowTickThresholds(true), 400, 0.1f, 9.9f, 0.5f},  // 368 > 250
        {"primitives y wide range", PrimitiveTickThresholds(true), 400, 0.1f, 9.9f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TAxisTicks t = ComputeAxisTicks(0.0f, c.high, c.viewLow, c.viewLow + 0.8f, c.device, c.th, 30);
        EXPECT_FLOAT_EQ(t.step, c.step);
    }
    // The window's y axis of 0..1 carries only the ticks 0 and 1, both labelled.
    const TAxisTicks y = ComputeAxisTicks(0.0f, 1.0f, 0.1f, 0.9f, 400, WindowTickThresholds(true), 30);
    // A step as long as the range leaves just its two ends.
    ASSERT_EQ(y.ticks.size(), 2u);
    EXPECT_TRUE(y.ticks[0].labelled && y.ticks[1].labelled);
    EXPECT_EQ(TickLabelText(y.ticks[0].value, 0.0f, 1.0f), "0");
    EXPECT_EQ(TickLabelText(y.ticks[1].value, 0.0f, 1.0f), " 1.00");
}

TEST(PlotTicks, TallerPlotsNeverGetCoarserSteps)
{
    // Starts above any step expected here, so the first height passes.
    float previous = 1e30f;
    for (int height : {100, 200, 400, 800, 1600, 3200}) {
        // The decade takes about 80 of 100 pixels but leaves about 640 of 3200. That remainder is
        // what the y thresholds test, so it grows with the height and the step can stay or get
        // finer.
        const TAxisTicks t = ComputeAxisTicks(0.0f, 1.0f, 0.1f, 0.9f, height, WindowTickThresholds(true), 30);
        EXPECT_LE(t.step, previous) << height;
        previous = t.step;
    }
}

TEST(PlotTicks, LabelFormatsByLargestMagnitude)
{
    struct Case {
        float value, low, high;
        const char* text;
    };
    // The exponent e comes from the end with the larger absolute value, not from the labelled
    // value: -2000..0 gives e = 3, so -1500 prints as a whole number.
    const Case cases[] = {
        {20000.0f, 0.0f, 50000.0f, "2.00"},   // e = 4: divided by 10^4
        {0.0002f, 0.0f, 0.0005f, "2.00"},     // e = -4
        {5000.0f, 0.0f, 10000.0f, "0.50"},    // exactly 10^4: e = 4
        {0.005f, 0.0f, 0.009f, "0.0050"},     // e = -3: "%.4f"
        {0.025f, 0.0f, 0.05f, "0.025"},       // e = -2: "%.3f"
        {0.5f, 0.0f, 0.99f, "0.50"},          // e = -1: "%.2f"
        {-3.0f, -5.0f, 5.0f, "-3.00"},        // e = 0: "%5.2f"
        {250.0f, 0.0f, 999.0f, "250"},        // e = 2: "%.0f"
        {-1500.0f, -2000.0f, 0.0f, "-1500"},  // e = 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickLabelText(c.value, c.low, c.high).toStdString(), c.text) << c.value << " in " << c.high;
}

TEST(PlotTicks, FactorLabelOnlyOutsideTheReadableBand)
{
    // The factor completes the scaled labels: "2.00" with "* 10 ** 4" stands for 20000. The last
    // argument picks the form without blanks.
    EXPECT_EQ(TickFactorLabel(0.0f, 50000.0f, false), "* 10 ** 4");
    EXPECT_EQ(TickFactorLabel(0.0f, 50000.0f, true), "*10**4");
    EXPECT_EQ(TickFactorLabel(0.0f, 0.0005f, false), "* 10 ** -4");
    EXPECT_TRUE(TickFactorLabel(0.0f, 10000.0f, false).isEmpty());
    EXPECT_TRUE(TickFactorLabel(0.0f, 0.009f, true).isEmpty());
    // A range of 0..0 has no magnitude to take an exponent from, so no factor is given.
    EXPECT_TRUE(TickFactorLabel(0.0f, 0.0f, true).isEmpty());
}
