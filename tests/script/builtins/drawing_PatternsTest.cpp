// Pattern images against their formulas, and the widths that are refused.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace drawing_patterns_test {

using builtin_test_support::RunBuiltinScript;

TEST(PatternBuiltins, GridGaussianLorentzianSpiral)
{
    // The last two grid arguments are the spacings, 4 across and 5 down.
    const auto run = RunBuiltinScript(QStringLiteral("image g = grid(10, 10, 4, 5)\nimage a = gaussian(65, 65, 4)\n"
                                                     "image l = lorentzian(65, 65, 2)\nimage s = spiral(3)\n"),
                                      {"g", "a", "l", "s"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* g = run["g"]->Image();
    int ones = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // The first line lies at half the spacing, cut to a whole number: 4 / 2 = 2 and 5 / 2
            // = 2. Adding the spacing gives x = 2, 6 and y = 2, 7; the next ones, 10 and 12, fall
            // outside. Only the crossings are set.
            const bool on = (x == 2 || x == 6) && (y == 2 || y == 7);
            EXPECT_EQ(g->GetPixelValue(x, y), on ? 1.0f : 0.0f) << x << "," << y;
            ones += on;
        }
    EXPECT_EQ(ones, 4);
    const TImage* a = run["a"]->Image();
    EXPECT_FLOAT_EQ(a->GetPixelValue(32, 32), 1);
    // Four pixels from the centre at width 4 gives exp(-(4 / 4)^2), so the exponent has no factor
    // of one half.
    EXPECT_NEAR(a->GetPixelValue(36, 32), std::exp(-1.0), 1e-7);
    // The formula would give about 1e-12 here, which a float can hold, so an exact 0 means the
    // tail is cut off.
    EXPECT_EQ(a->GetPixelValue(32 + 21, 32), 0);
    const TImage* l = run["l"]->Image();
    EXPECT_FLOAT_EQ(l->GetPixelValue(32, 32), 1);
    // Distance and width are both 2, so (1 + (2 / 2)^2)^-1.5 = 2^-1.5, about 0.354.
    EXPECT_NEAR(l->GetPixelValue(32, 34), std::pow(2.0, -1.5), 1e-7);
    const TImage* s = run["s"]->Image();
    ASSERT_GT(s->Width(), 1);
    // Each column is one offset, dx in row 0 and dy in row 1, and the first is the centre itself.
    EXPECT_EQ(s->GetPixelValue(0, 0), 0);
    EXPECT_EQ(s->GetPixelValue(0, 1), 0);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < s->Width(); ++i) {
        const int dx = int(s->GetPixelValue(i, 0)), dy = int(s->GetPixelValue(i, 1));
        // insert reports false for a pair already present, so a repeated offset fails.
        EXPECT_TRUE(seen.insert({dx, dy}).second) << dx << "," << dy;
        EXPECT_LE(std::abs(dx), 2);
        EXPECT_LE(std::abs(dy), 2);
    }
}

// With an image and a threshold only offsets over the threshold are kept;
// arguments of other kinds give no value and the script goes on.
TEST(PatternBuiltins, SpiralWithAThresholdImage)
{
    // At width 100 the farthest corner still has exp(-128 / 10000), about 0.99, so the zeroed
    // pixel is the one value below the threshold of 0.5.
    const auto run = RunBuiltinScript(QStringLiteral("image m = gaussian(16, 16, 100)\nm[0, 0] = 0\n"
                                                     "image s = spiral(3, m, 0.5)\nimage c = createcompleximage(16, 16)\n"
                                                     "spiral(3, 5, 0.5)\nspiral(3, m, \"x\")\nspiral(3, c, 0.5)\n"
                                                     "number done = 1\n"),
                                      {"s", "done"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(run.alerts.isEmpty());
    EXPECT_EQ(run.Number("done"), 1);
    const TImage* s = run["s"]->Image();
    ASSERT_GT(s->Width(), 1);
    for (int i = 0; i < s->Width(); ++i)
        EXPECT_FALSE(s->GetPixelValue(i, 0) == 0 && s->GetPixelValue(i, 1) == 0) << "the zeroed centre passed";
}

TEST(PatternBuiltins, DegenerateWidthsAreRefused)
{
    // Covers widths of zero or below one, spiral arguments of 0 and 129, a negative image size and
    // one of 1e18 pixels.
    for (const char* script : {"image g = grid(10, 10, 0.5)", "image g = gaussian(8, 8, 0)", "image g = lorentzian(8, 8, 0)",
                               "image g = spiral(0)", "image g = spiral(129)", "image g = gaussian(-8, 8, 1)", "image g = grid(1e9, 1e9)"}) {
        const auto run = RunBuiltinScript(QString::fromLatin1(script));
        EXPECT_FALSE(run.completed) << script;
        EXPECT_FALSE(run.FirstAlert().isEmpty()) << script;
    }
}

} // namespace drawing_patterns_test
