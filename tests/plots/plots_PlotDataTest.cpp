// Plot data built from images, x/y arrays and point lists: values, styles,
// colours, extremes and fitted ranges.
#include "image/TImage.h"
#include "plots/ColorToRGB.h"
#include "plots/PlotData.h"

#include <QColor>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Checks the conversion of pixel rows, x/y arrays and single points into TPlotData curves against
// numbers small enough to work out by hand. PlotImage fills an image from a formula called with
// column, row and part, where part 1, the second component, is asked for and written only when the
// image is complex. Scale, display type and complex mode are set on the image before
// LoadCurvesFromImage reads it into a TPlotData. Some tests then load or recompute into the same
// object, so results of the earlier load must be replaced.
std::unique_ptr<TImage> PlotImage(int w, int h, bool complex, const std::function<float(int, int, int)>& value)
{
    auto image = std::make_unique<TImage>(w, h, complex ? kPixelComplex32 : kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = image->GetArray()->At(x, y);
            p[0] = value(x, y, 0);
            if (complex)
                p[1] = value(x, y, 1);
        }
    image->SetDisplayType(kLinePlotDisplay);
    return image;
}

} // namespace

TEST(PlotData, OneRowImageGivesAFilledCurveWithCalibratedX)
{
    const float v[3] = {1, 3, 2};
    auto image = PlotImage(3, 1, false, [&](int x, int, int) { return v[x]; });
    image->SetScale(0.5f, 0.5f);
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    ASSERT_EQ(d.curveCount, 1);
    ASSERT_EQ(d.width, 3);
    EXPECT_FLOAT_EQ(d.X(0)[1], 0.5f);
    EXPECT_FLOAT_EQ(d.X(0)[2], 1.0f);
    EXPECT_FLOAT_EQ(d.Y(0)[1], 3.0f);
    EXPECT_EQ(d.styles[0].graphStyle, kGraphFilled);
    EXPECT_FLOAT_EQ(d.xMin, 0.0f);
    EXPECT_FLOAT_EQ(d.xMax, 1.0f);
    // The y range is the data range widened by a twentieth at both ends: values 1 to 3 give a
    // margin of 2 / 20 = 0.1, hence 0.9 to 3.1. The x range gets no margin.
    EXPECT_NEAR(d.yMin, 0.9f, 1e-6);
    EXPECT_NEAR(d.yMax, 3.1f, 1e-6);
}

TEST(PlotData, DegenerateExtremesAreWidened)
{
    struct Case {
        float value, yMin, yMax;
    };
    // A constant image has no height to take a margin from. The expected top moves up by 5% of the
    // value's magnitude and the bottom moves down by 5% of the new top's: 2 gives 2.1, then 2 -
    // 0.105 = 1.895; -4 gives -3.8, then -4 - 0.19 = -4.19. Zero has no magnitude, so it gets a
    // fixed 0.05 on both sides.
    for (const Case& c : {Case{0.0f, -0.05f, 0.05f}, Case{2.0f, 1.895f, 2.1f}, Case{-4.0f, -4.19f, -3.8f}}) {
        auto image = PlotImage(4, 2, false, [&](int, int, int) { return c.value; });
        TPlotData d;
        LoadCurvesFromImage(*image, d);
        EXPECT_NEAR(d.yMin, c.yMin, 1e-5) << c.value;
        EXPECT_NEAR(d.yMax, c.yMax, 1e-5) << c.value;
        EXPECT_LT(d.yMin, d.yMax);
    }
    // One point at x = 0: the x scale widens the range on loading only.
    auto one = PlotImage(1, 1, false, [](int, int, int) { return 5.0f; });
    // The scale of 2 is added to the widened upper end when loading, 0.05 + 2 = 2.05; the
    // recompute below ends at 0.05 without it.
    one->SetScale(2.0f, 2.0f);
    TPlotData d;
    LoadCurvesFromImage(*one, d);
    EXPECT_FLOAT_EQ(d.xMin, -0.05f);
    EXPECT_FLOAT_EQ(d.xMax, 2.05f);
    RecomputeCurves(*one, d, true);
    EXPECT_FLOAT_EQ(d.xMax, 0.05f);
}

TEST(PlotData, ReciprocalOrderIsCentred)
{
    auto image = PlotImage(5, 1, true, [](int x, int, int p) { return p ? 0.0f : float(10 + x); });
    image->SetRealSpace(false);
    image->SetScale(0.25f, 0.25f);
    image->SetComplexDisplayMode(kShowRealPart);
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    // Five samples are centred on index 2, so x runs from -0.5 to 0.5. The values are rotated to
    // match: elements 3, 4, 0, 1, 2 appear in that order as 13, 14, 10, 11, 12.
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(d.X(0)[i], (i - 2) * 0.25f);
    EXPECT_FLOAT_EQ(d.Y(0)[2], 10.0f); // x = 0 shows the first element
    EXPECT_FLOAT_EQ(d.Y(0)[0], 13.0f);
}

TEST(PlotData, PhaseModeGivesRadians)
{
    auto image = PlotImage(8, 1, true, [](int x, int, int p) {
        // The angles run from -3.0 to -3.0 + 0.8 * 7 = 2.6, inside -pi to pi, so the phase comes
        // back without wrapping and can be compared directly.
        const double a = -3.0 + 0.8 * x;
        return float(p ? std::sin(a) : std::cos(a));
    });
    image->SetDisplayType(kComplexLinePlotDisplay);
    image->SetComplexDisplayMode(kShowPhase);
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(d.Y(0)[i], -3.0 + 0.8 * i, 1e-5);
        EXPECT_LE(std::fabs(d.Y(0)[i]), float(M_PI));
    }
    EXPECT_EQ(d.styles[0].graphStyle, kGraphPoints);
}

TEST(PlotData, RealArgandPlotsPairRowsAndASingleRowLiesOnTheAxis)
{
    // Rows 0 and 1 give x and y of the first curve, rows 2 and 3 those of the second. Row 4 has no
    // partner and is left out, which is why the largest x is 22 and not 42.
    auto image = PlotImage(3, 5, false, [](int x, int y, int) { return float(10 * y + x); });
    image->SetDisplayType(kArgandDisplay);
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    ASSERT_EQ(d.curveCount, 2);
    EXPECT_FLOAT_EQ(d.X(1)[2], 22.0f);
    EXPECT_FLOAT_EQ(d.Y(1)[2], 32.0f);
    EXPECT_EQ(d.styles[0].graphStyle, kGraphPointsLine);
    EXPECT_FLOAT_EQ(d.dataXMin, 0.0f);
    EXPECT_FLOAT_EQ(d.dataXMax, 22.0f);

    auto row = PlotImage(3, 1, false, [](int x, int, int) { return float(x) - 1.0f; });
    row->SetDisplayType(kArgandDisplay);
    // Loading into the same plot data must drop the two earlier curves. With no second row to pair
    // with, y is 0 and the row's values become x.
    LoadCurvesFromImage(*row, d);
    ASSERT_EQ(d.curveCount, 1);
    EXPECT_FLOAT_EQ(d.X(0)[0], -1.0f);
    EXPECT_FLOAT_EQ(d.Y(0)[0], 0.0f);
}

TEST(PlotData, CurveColoursStepTheHue)
{
    auto image = PlotImage(4, 3, false, [](int x, int y, int) { return float(x + y); });
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    ASSERT_EQ(d.colors.size(), 3u);
    float h0, s0, v0;
    // The hues start from this dark blue, at 2/3 of the circle, and step by 1 / curve count. For
    // three curves that is 2/3, 1 and 4/3, which wraps to 1/3; saturation and value stay the same.
    ColorToHSV(QColor::fromRgbF(0.0f, 0.0f, 0.55f), &h0, &s0, &v0);
    EXPECT_NEAR(h0, 2.0f / 3.0f, 1e-3);
    EXPECT_NEAR(v0, 0.55f, 1e-3);
    for (int k = 0; k < 3; ++k) {
        float h, s, v;
        const TRGBAColor& c = d.colors[size_t(k)];
        ColorToHSV(QColor::fromRgbF(c.red, c.green, c.blue), &h, &s, &v);
        float want = h0 + k / 3.0f;
        if (want > 1.0f)
            want -= 1.0f;
        const float apart = std::fabs(h - want);
        EXPECT_LT(std::min(apart, 1.0f - apart), 3e-3f) << k; // hue is circular
        EXPECT_NEAR(s, s0, 3e-3);
        EXPECT_NEAR(v, v0, 3e-3);
        EXPECT_EQ(d.styles[size_t(k)].color.blue, c.blue);
    }
}

TEST(PlotData, NonFiniteValuesDoNotSpoilTheRanges)
{
    // The row reads 0, NaN, 2, infinity, 4, so the finite values alone span 0 to 4.
    auto image = PlotImage(5, 1, false, [](int x, int, int) {
        return x == 1 ? std::numeric_limits<float>::quiet_NaN() : (x == 3 ? INFINITY : float(x));
    });
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    EXPECT_FLOAT_EQ(d.dataYMin, 0.0f);
    EXPECT_FLOAT_EQ(d.dataYMax, 4.0f);
    EXPECT_TRUE(std::isfinite(d.yMin) && std::isfinite(d.yMax) && d.yMax > d.yMin);

    // With no finite value at all, the y range falls back to the one an all-zero image gets,
    // replacing the range left by the previous load.
    auto allNan = PlotImage(3, 1, false, [](int, int, int) { return std::numeric_limits<float>::quiet_NaN(); });
    LoadCurvesFromImage(*allNan, d);
    EXPECT_FLOAT_EQ(d.yMin, -0.05f);
    EXPECT_FLOAT_EQ(d.yMax, 0.05f);
}

TEST(PlotData, NegativeXScaleKeepsAnOrderedRange)
{
    auto image = PlotImage(4, 1, false, [](int x, int, int) { return float(x); });
    // The x values are 0, -1, -2, -3, so the first sample holds the maximum; the extremes must be
    // found by comparison, not taken from the ends of the row.
    image->SetScale(-1.0f, -1.0f);
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    EXPECT_FLOAT_EQ(d.dataXMin, -3.0f);
    EXPECT_FLOAT_EQ(d.dataXMax, 0.0f);
    EXPECT_LT(d.xMin, d.xMax);
}

TEST(PlotData, ImagesWithoutPixelsGiveAnEmptyPlot)
{
    TImage noPixels(QStringLiteral("/nonexistent/never-read.tif"));
    TPlotData d;
    LoadCurvesFromImage(noPixels, d);
    EXPECT_TRUE(d.IsEmpty());
    // Even an empty plot keeps a range of non-zero width, and recomputing from an image without
    // pixels reports false.
    EXPECT_LT(d.xMin, d.xMax);
    EXPECT_FALSE(RecomputeCurves(noPixels, d, true));
}

TEST(PlotData, RecomputeAfterASizeChangeReloads)
{
    auto image = PlotImage(4, 2, false, [](int x, int, int) { return float(x); });
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    auto longer = PlotImage(9, 3, false, [](int x, int, int) { return float(2 * x); });
    // The plot data still holds two curves of four points. A different image size makes the
    // recompute rebuild the curves, so the last point of the new third curve reads 2 * 8 = 16.
    EXPECT_TRUE(RecomputeCurves(*longer, d, false));
    EXPECT_EQ(d.width, 9);
    EXPECT_EQ(d.curveCount, 3);
    EXPECT_FLOAT_EQ(d.Y(2)[8], 16.0f);
}

TEST(PlotData, ErrorBarsSplitByRowsAndPadShortRows)
{
    auto image = PlotImage(4, 2, false, [](int x, int, int) { return float(x); });
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    TArray three(3, 3, 1); // shorter than the curves, one row more than there are curves
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            three.At(x, y)[0] = float(y + 1);
    // Row y goes to curve y, and the third row is dropped because there are only two curves. The
    // missing fourth error of each row is filled with 0. graphNumber counts from 1, whereas
    // ErrorBarsOf takes an index from 0.
    AddErrorBars(d, three, 0);
    ASSERT_EQ(d.errorBars.size(), 2u);
    EXPECT_EQ(d.errorBars[0].graphNumber, 1);
    EXPECT_EQ(d.errorBars[1].graphNumber, 2);
    ASSERT_EQ(d.errorBars[1].errors.size(), 4u);
    EXPECT_FLOAT_EQ(d.errorBars[1].errors[2], 2.0f);
    EXPECT_FLOAT_EQ(d.errorBars[1].errors[3], 0.0f);
    TArray one(4, 1, 1);
    AddErrorBars(d, one, 0);
    EXPECT_EQ(d.errorBars.back().graphNumber, 2); // the last curve
    EXPECT_EQ(d.ErrorBarsOf(1), &d.errorBars[1]);
}

TEST(PlotData, ColourRowsShorterThanThreeValuesAreIgnored)
{
    auto image = PlotImage(4, 2, false, [](int x, int, int) { return float(x); });
    TPlotData d;
    LoadCurvesFromImage(*image, d);
    const TRGBAColor before = d.colors[0];
    TArray narrow(2, 2, 1);
    EXPECT_EQ(SetCurveColorsFromRows(d, narrow), 0);
    EXPECT_EQ(d.colors[0].blue, before.blue);
    TArray rgb(3, 5, 1);
    // Red for curve 1: each row is a colour and its columns are the components. Five rows for two
    // curves set two colours, and the return value counts the colours set, not the rows given.
    rgb.At(0, 1)[0] = 1.0f;
    EXPECT_EQ(SetCurveColorsFromRows(d, rgb), 2);
    EXPECT_FLOAT_EQ(d.colors[1].red, 1.0f);
}

TEST(PlotData, XYArraysWithIrregularSpacingAndMismatchedRows)
{
    const float x[2][4] = {{0, 1, 2, 10}, {0, 1, 2, 3}};
    const float y[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 0, -1}};
    bool mismatch = false;
    // Two x rows cannot be matched to three y rows, so the mismatch is reported and x row 0 is
    // shared. Its last step, from 2 to 10, makes the spacing irregular, and the curves are drawn
    // as points.
    TPlotData d = PlotDataFromXY(&x[0][0], 2, &y[0][0], 3, 4, &mismatch);
    EXPECT_TRUE(mismatch);
    EXPECT_TRUE(d.irregularX);
    EXPECT_EQ(d.styles[0].graphStyle, kGraphPoints);
    EXPECT_FLOAT_EQ(d.X(2)[3], 10.0f); // row 0 serves every curve
    EXPECT_FLOAT_EQ(d.dataYMin, -1.0f);
    EXPECT_FLOAT_EQ(d.dataXMax, 10.0f);
    // Coincident first x values: no division by zero, counted irregular.
    const float same[3] = {1, 1, 2};
    EXPECT_TRUE(HasIrregularSpacing(same, 3));
    EXPECT_FALSE(HasIrregularSpacing(x[1], 4));
    EXPECT_FALSE(HasIrregularSpacing(x[1], 1));
}

TEST(PlotData, PointListRanges)
{
    struct Step {
        double x, y;
        float xMin, xMax, yMin, yMax;
    };
    // The ranges depend on the points added before, so each run starts from an empty plot. A point
    // inside the range leaves it alone: y = 4 keeps 0 to 6, while x = 11 passes 10 and moves the
    // end to 15. The lower x end stays at the first point, and y always includes 0.
    const std::vector<std::vector<Step>> runs = {
        {{2, 5, 2, 10, 0, 6}, {11, 4, 2, 15, 0, 6}},
        {{0, -3, 0, 8, -3, 0}, {1, -5, 0, 8, -6, 0}},
        {{1, 0, 1, 5, -0.05f, 0.05f}},
    };
    for (const auto& run : runs) {
        TPlotData d;
        std::vector<QPointF> points;
        for (const Step& s : run) {
            AddPointToPlot(d, points, s.x, s.y);
            SCOPED_TRACE(testing::Message() << "after (" << s.x << ", " << s.y << ")");
            EXPECT_FLOAT_EQ(d.xMin, s.xMin);
            EXPECT_FLOAT_EQ(d.xMax, s.xMax);
            EXPECT_FLOAT_EQ(d.yMin, s.yMin);
            EXPECT_FLOAT_EQ(d.yMax, s.yMax);
        }
        EXPECT_EQ(points.size(), run.size());
    }
}
