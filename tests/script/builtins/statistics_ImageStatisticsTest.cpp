// Statistics built-ins against sums computed here with a double loop over
// the pixels the script made.
#include "BuiltinTestSupport.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace statistics_image_test {

using builtin_test_support::RunBuiltinScript;

TEST(StatisticsBuiltins, VarianceKeepsTheDeviationItMeasured)
{
    const auto run = RunBuiltinScript(QStringLiteral("image img := createimage(8, 4, icol)\nnumber v = variance(img)\n"),
                                      {"img", "v"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Columns 0..7: variance (8^2 - 1) / 12 = 5.25.
    EXPECT_NEAR(run.Number("v"), 5.25, 1e-4);
    // Read from the image after the script has ended. It must be the root, about 2.2913, and not
    // the variance itself.
    EXPECT_NEAR(run["img"]->Image()->StandardDeviation(), std::sqrt(5.25), 1e-4);
}

TEST(StatisticsBuiltins, ImageMeasuresMatchADoubleLoop)
{
    // The sides 37 and 23 differ, so swapped axes show up in the results. The pixels lie above -3,
    // so adding 10 for centerofmass keeps each weight positive and their sum well away from 0. The
    // variables cx and cy are declared first because the call writes its results into them.
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(37, 23, cos(icol*0.37 + irow*irow*0.11) * 3 + irow*0.2)\n"
                       "number m = mean(img)\nnumber mr = mean(img, 2, 3, 9, 20)\nnumber s = sigma(img)\n"
                       "number sr = stdv(img, 2, 3, 9, 20)\nnumber v = variance(img)\nnumber su = sum(img)\n"
                       "number r = rms(img)\nnumber vl = vectorlength(img)\nnumber md = median(img)\n"
                       "number cx = 0\nnumber cy = 0\ncenterofmass(img + 10, cx, cy)\n"
                       "image hp = horizontalprojection(img)\nimage vp = verticalprojection(img)\n"
                       "image cl = clip(img, -1, 1)\n"),
        {"img", "m", "mr", "s", "sr", "v", "su", "r", "vl", "md", "cx", "cy", "hp", "vp", "cl"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* img = run["img"]->Image();
    ASSERT_TRUE(img);
    const int w = img->Width(), h = img->Height();
    // The bounds are in the script's order: top, left, bottom, right, with bottom and right
    // excluded. The rectangle must hold at least one pixel, as the sums are divided by n.
    auto stats = [&](int top, int left, int bottom, int right, double& mean, double& sd) {
        double s = 0, s2 = 0;
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const double p = img->GetPixelValue(x, y);
                s += p;
                s2 += p * p;
                ++n;
            }
        mean = s / n;
        // The deviation divides by n, not n - 1. The max keeps a tiny negative difference from
        // rounding out of the square root.
        sd = std::sqrt(std::max(0.0, s2 / n - mean * mean));
    };
    double mean, sd, meanR, sdR;
    stats(0, 0, h, w, mean, sd);
    // Rows 2 to 8 and columns 3 to 19, so 7 * 17 = 119 pixels.
    stats(2, 3, 9, 20, meanR, sdR);
    EXPECT_NEAR(run.Number("m"), mean, 1e-5);
    EXPECT_NEAR(run.Number("mr"), meanR, 1e-5);
    EXPECT_NEAR(run.Number("s"), sd, 1e-4);
    EXPECT_NEAR(run.Number("sr"), sdR, 1e-4);
    // The tolerance is wider than for the deviation, because squaring magnifies an error in sd by
    // about 2 * sd.
    EXPECT_NEAR(run.Number("v"), sd * sd, 1e-3);
    EXPECT_NEAR(run.Number("su"), mean * w * h, 1e-2);
    EXPECT_NEAR(img->Mean(), mean, 1e-5); // sum keeps the mean it measured
    // The moments use p + 10 because the script passed img + 10 to centerofmass, while sq is taken
    // from the plain pixels.
    double sq = 0, wx = 0, wy = 0, wsum = 0;
    std::vector<float> values;
    // One sum per row for the horizontal projection and one per column for the vertical one. They
    // are sums, not means.
    std::vector<double> rows(size_t(h), 0.0), cols(size_t(w), 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double p = img->GetPixelValue(x, y);
            sq += p * p;
            wx += x * (p + 10);
            wy += y * (p + 10);
            wsum += p + 10;
            values.push_back(float(p));
            rows[size_t(y)] += p;
            cols[size_t(x)] += p;
        }
    EXPECT_NEAR(run.Number("r"), std::sqrt(sq / (w * h)), 1e-4);
    // The vector length is the root of the plain sum of squares, so it is larger than the rms by a
    // factor of sqrt(w * h).
    EXPECT_NEAR(run.Number("vl"), std::sqrt(sq), 1e-3);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // With 37 * 23 = 851 values the count is odd and the median is values[425]. The other branch
    // averages the two middle values, should the image size be changed to an even count.
    const double median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    EXPECT_NEAR(run.Number("md"), median, 1e-6);
    // The centre is in pixel indices counted from 0, x along the columns and y along the rows.
    EXPECT_NEAR(run.Number("cx"), wx / wsum, 1e-3);
    EXPECT_NEAR(run.Number("cy"), wy / wsum, 1e-3);
    const TImage* hp = run["hp"]->Image();
    const TImage* vp = run["vp"]->Image();
    // The horizontal projection is as wide as the image is high, with one entry per row, and the
    // vertical one as wide as the image. Both are read along their row 0.
    ASSERT_EQ(hp->Width(), h);
    ASSERT_EQ(vp->Width(), w);
    for (int y = 0; y < h; ++y)
        EXPECT_NEAR(hp->GetPixelValue(y, 0), rows[size_t(y)], 1e-3);
    for (int x = 0; x < w; ++x)
        EXPECT_NEAR(vp->GetPixelValue(x, 0), cols[size_t(x)], 1e-3);
    const TImage* cl = run["cl"]->Image();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_FLOAT_EQ(cl->GetPixelValue(x, y), std::clamp(img->GetPixelValue(x, y), -1.0f, 1.0f));
}

// The expected values are small enough to work out by hand, and the inputs of median are unsorted
// so that it has to order them.
TEST(StatisticsBuiltins, NumberListsHistogramAndNorm)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(4, 4, icol + 4*irow)\nnumber m = mean(img)\n"
                       "number mr = mean(img, 0, 0, 2, 2)\nnumber a = median(3, 1, 2)\nnumber b = median(4, 1, 3, 2)\n"
                       "image z := createimage(4, 1, (icol == 2)*5 + (icol == 3)*7)\nnumber c = median(z, 1)\n"
                       "image w := createimage(5, 1, (icol == 2)*5 + (icol == 3)*7 + (icol == 4)*9)\n"
                       "number e = median(w, 1)\nnumber all = median(w)\n"
                       "number mx = maximum(1, 5, 3)\nnumber mn = minimum(4, -2, 3)\nnumber n3 = norm(3)\n"
                       "number n34 = norm(complex(3, 4))\nimage five := createimage(5, 1, icol)\n"
                       "image hd = histogramdata(five, 5, 0, 4)\nimage flat := createimage(3, 3, 10)\n"
                       "image hf = histogramdata(flat, 10)\n"),
        {"m", "mr", "a", "b", "c", "e", "all", "mx", "mn", "n3", "n34", "hd", "hf"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("m"), 7.5);
    // The rectangle 0, 0, 2, 2 leaves out its lower and right edge, so it holds the pixels 0, 1, 4
    // and 5, whose mean is 10 / 4 = 2.5.
    EXPECT_FLOAT_EQ(run.Number("mr"), 2.5);
    EXPECT_FLOAT_EQ(run.Number("a"), 2);
    // An even count averages the two middle values: 1, 2, 3, 4 gives (2 + 3) / 2.
    EXPECT_FLOAT_EQ(run.Number("b"), 2.5);
    // A second argument of 1 drops the zeros, so {0, 0, 5, 7} leaves 5 and 7 with the median 6.
    // With the zeros kept it would be 2.5.
    EXPECT_FLOAT_EQ(run.Number("c"), 6);
    // {0, 0, 5, 7, 9}: 7 once the zeros are ignored, 5 with them.
    EXPECT_FLOAT_EQ(run.Number("e"), 7);
    EXPECT_FLOAT_EQ(run.Number("all"), 5);
    EXPECT_FLOAT_EQ(run.Number("mx"), 5);
    EXPECT_FLOAT_EQ(run.Number("mn"), -2);
    EXPECT_FLOAT_EQ(run.Number("n3"), 9);
    // norm is the squared modulus, 3^2 + 4^2 = 25, not the length 5.
    EXPECT_FLOAT_EQ(run.Number("n34"), 25);
    const TImage* hd = run["hd"]->Image();
    // Five bins give six entries, the extra one at the upper end staying empty.
    ASSERT_EQ(hd->Width(), 6);
    const float expectedCounts[] = {1, 1, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        // The data are pairs, the bin position at 2 * i and its count at 2 * i + 1. The bin width
        // is (4 - 0) / (5 - 1) = 1 and the first position lies half a width below the lower limit.
        EXPECT_FLOAT_EQ(hd->GetData()[2 * i], -0.5f + i) << i;
        EXPECT_FLOAT_EQ(hd->GetData()[2 * i + 1], expectedCounts[i]) << i;
    }
    // A flat image of 10s: limits 9 and 11, all nine pixels counted once.
    const TImage* hf = run["hf"]->Image();
    // Only the total is checked, so the test does not depend on which bin takes the value 10.
    double total = 0;
    for (int i = 0; i < hf->Width(); ++i)
        total += hf->GetData()[2 * i + 1];
    EXPECT_EQ(total, 9);
    // The width is (11 - 9) / (10 - 1) = 2 / 9, so the first position is about 8.889.
    EXPECT_NEAR(hf->GetData()[0], 9 - (2.0 / 9) / 2, 1e-5);
}

TEST(StatisticsBuiltins, BadArgumentsAreRefused)
{
    // The rectangle from (5, 5) to (9, 9) lies wholly outside the 4 by 4 image, and the median
    // that ignores zeros has nothing left in an image of zeros. Both would otherwise be statistics
    // over no values.
    const builtin_test_support::TStopCase cases[] = {
        {"number v = mean()", "Wrong number of arguments to Mean(image)"},
        {"number v = mean(3)", "Argument arg to Mean is not an image"},
        {"image a := createimage(4, 4, 0)\nnumber v = mean(a, 5, 5, 9, 9)", "holds no pixel"},
        {"number v = minimum(2)", "Wrong number of arguments to Minimum"},
        {"image a := createimage(4, 4, 0)\nimage h = histogramdata(a, 1)", "the number of bins must be between 2"},
        {"image a := createimage(4, 4, 0)\nimage h = histogramdata(a, 5, 3, 3)", "upper limit must be above"},
        {"image a := createimage(4, 1, 0)\nnumber v = median(a, 1)", "every value of the image is 0"},
        {"number v = median(\"x\")", "is not an image or a number"},
        {"compleximage c := cexp(createimage(4, 4, icol))\nnumber v = median(c)",
         "Argument c to Median is not an image or a number"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

TEST(StatisticsBuiltins, ClipOfComplexPixelsLimitsTheirModuli)
{
    // Complex pixels: moduli 5, 0.5 and 1.5 clipped to [1, 2], phases kept.
    const auto run = RunBuiltinScript(
        QStringLiteral("image re := createimage(3, 1, (icol == 0) * 3 + (icol == 2) * 0.9)\n"
                       "image im := createimage(3, 1, (icol == 0) * 4 + (icol == 1) * 0.5 + (icol == 2) * 1.2)\n"
                       "image c = clip(complex(re, im), 1, 2)\n"),
        {"re", "c"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* c = run["c"]->Image();
    ASSERT_TRUE(c && c->IsComplex());
    const float* d = c->GetData();
    // The data alternate real and imaginary parts. The first pixel, 3 + 4i, is scaled by 2 / 5 to
    // 1.2 + 1.6i, which brings its modulus from 5 down to 2.
    EXPECT_NEAR(d[0], 1.2, 1e-6);
    EXPECT_NEAR(d[1], 1.6, 1e-6);
    EXPECT_NEAR(d[2], 0, 1e-6);
    // The second pixel, 0.5i, is raised to the lower limit 1 along its own phase and becomes i.
    EXPECT_NEAR(d[3], 1, 1e-6);
    // The third pixel, 0.9 + 1.2i, has modulus 1.5, already within the limits, and must come
    // through unchanged.
    EXPECT_NEAR(d[4], 0.9, 1e-6);
    EXPECT_NEAR(d[5], 1.2, 1e-6);
    EXPECT_FLOAT_EQ(run["re"]->Image()->GetData()[0], 3); // the arguments are unchanged

    const builtin_test_support::TStopCase cases[] = {
        {"compleximage3d w(2, 2, 2) = 1\nimage3d c = clip(w, 0, 1)", "Clip does not take a complex image"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

TEST(StatisticsBuiltins, NegateTakesOnlyWhatBearsAVariablesName)
{
    // The expression img + 1 is accepted although it is not a plain variable, and its pixels 1 and
    // 2 become -1 and -2. The direct result of createimage is refused further down.
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(2, 1, icol)\nimage n = negate(img + 1)\n"), {"img", "n"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* n = run["n"]->Image();
    ASSERT_TRUE(n);
    EXPECT_FLOAT_EQ(n->GetPixelValue(0, 0), -1);
    EXPECT_FLOAT_EQ(n->GetPixelValue(1, 0), -2);
    // img still holds its own value 1, so neither the addition nor negate wrote into the variable.
    EXPECT_FLOAT_EQ(run["img"]->Image()->GetPixelValue(1, 0), 1);

    const auto computed = RunBuiltinScript(QStringLiteral("image n = negate(createimage(2, 1, 0))"));
    EXPECT_FALSE(computed.completed);
    // Two alerts are expected: the reason first, then the execution error that names the script
    // line. The assertion also guards the two indexed reads after it.
    ASSERT_EQ(computed.alerts.size(), 2);
    EXPECT_EQ(computed.alerts[0], QStringLiteral("arg is not an image"));
    EXPECT_TRUE(computed.alerts[1].startsWith(QLatin1String("Error: Script Execution Error in line 1")))
        << computed.alerts[1].toStdString();
}

// An image variable that holds no image: these built-ins show the reason in an
// alert, then stop the run; the others stop with the reason itself.
TEST(StatisticsBuiltins, EmptyImageVariablesAreNamed)
{
    const char* const alerted[] = {
        "number v = mean(e)", "number v = sigma(e)", "number v = sum(e)", "number v = rms(e)",
        "image r = invert(e)", "image r = negate(e)",
        "number v = getpixel(e, 0, 0)", "number v = getpixelreal(e, 0, 0, 1)", "setpixel(e, 0, 0, 1)",
        "image r = repeat(e, 2, 2)", "image r = shift(e)", "image r = shiftorigin(e)",
    };
    for (const char* line : alerted) {
        const auto run = RunBuiltinScript(QStringLiteral("image e\n") + QLatin1String(line));
        EXPECT_FALSE(run.completed) << line;
        ASSERT_EQ(run.alerts.size(), 2) << line;
        EXPECT_EQ(run.alerts[0], QStringLiteral("The Image e does not exist")) << line;
        EXPECT_TRUE(run.alerts[1].startsWith(QLatin1String("Error: Script Execution Error in line 2"))) << line;
    }
    const builtin_test_support::TStopCase plain[] = {
        {"image e\nimage r = fliphorizontal(e)", "The Image e does not exist"},
        {"image e\nnumber w\nnumber h\ngetsize(e, w, h)", "The Image e does not exist"},
        {"image3d e\nimage3d r = clip(e, 0, 1)", "The Image e does not exist"},
        {"image e\nimage r = horizontalprojection(e)", "The Image e does not exist"},
        {"image e\nimage r = norm(e)", "The Image e does not exist"},
    };
    builtin_test_support::ExpectScriptsStop(plain);
    // These give no value and the run goes on.
    const auto quiet = RunBuiltinScript(
        QStringLiteral("image e\nvariance(e)\nvectorlength(e)\nmedian(e)\nnorm(\"x\")\nhorizontalprojection(\"x\")\n"
                       "verticalprojection(3)\nnumber done = 1\n"),
        {"done"});
    // done is set on the last line, so finding its value shows that each call before it let the
    // script carry on.
    ASSERT_TRUE(quiet.completed) << quiet.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(quiet.Number("done"), 1);
}

} // namespace statistics_image_test
