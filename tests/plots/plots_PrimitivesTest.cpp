// The immediate-mode plotting layer: its transform against pixel positions
// computed here, clamping, drawing into a picture, and the degenerate
// windows that must draw nothing rather than divide by zero.
#include "core/Rounding.h"
#include "plots/PlotPrimitives.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace primitives_test {

// 500 x 400 device, viewport 0.1 .. 0.9 both ways, data window 0..1 x 0..2.
struct Canvas {
    QImage picture{500, 400, QImage::Format_RGB32};
    Canvas() { picture.fill(Qt::white); }
    void SetUp(QPainter& painter, float x0 = 0, float x1 = 1, float y0 = 0, float y1 = 2)
    {
        SetPlotDeviceSize(500, 400);
        SetPlotViewportOrigin(0.1f, 0.1f);
        SetPlotViewportSize(0.8f, 0.8f);
        SetPlotRangeAndDrawAxes(&painter, x0, x1, y0, y1, false, false, nullptr);
    }
    // Text is drawn antialiased: its pixels are dark rather than black.
    int CountDark(QRect r) const
    {
        int n = 0;
        for (int y = std::max(0, r.top()); y <= std::min(picture.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(picture.width() - 1, r.right()); ++x)
                n += qGray(picture.pixel(x, y)) < 128;
        return n;
    }
    int Count(QRgb colour, QRect r) const
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += picture.pixel(x, y) == colour;
        return n;
    }
};

} // namespace primitives_test

using namespace primitives_test;

TEST(PlotPrimitives, TransformMatchesTheDeviceRule)
{
    Canvas c;
    QPainter painter(&c.picture);
    c.SetUp(painter);
    // x = R(499 u), y = 400 - R(399 v).
    EXPECT_EQ(PlotXToPixel(0.0f), RoundFloatToInt(499 * 0.1f));
    EXPECT_EQ(PlotXToPixel(1.0f), RoundFloatToInt(499 * 0.9f));
    EXPECT_EQ(PlotXToPixel(0.5f), RoundFloatToInt(499 * 0.5f));
    EXPECT_EQ(PlotYToPixel(0.0f), 400 - RoundFloatToInt(399 * 0.1f));
    EXPECT_EQ(PlotYToPixel(2.0f), 400 - RoundFloatToInt(399 * 0.9f));
    const PlotAxisState& s = CurrentPlotAxisState();
    EXPECT_FLOAT_EQ(s.scaleY, 0.4f);
    EXPECT_FLOAT_EQ(s.offsetY, 0.1f);
    // The axes were drawn along the bottom and left edges, in black.
    EXPECT_EQ(c.picture.pixel(250, PlotYToPixel(0.0f)), qRgb(0, 0, 0));
    EXPECT_EQ(c.picture.pixel(PlotXToPixel(0.0f), 200), qRgb(0, 0, 0));
}

TEST(PlotPrimitives, TickLabelSitsUnderItsTickAndMovesThePen)
{
    Canvas c;
    QPainter painter(&c.picture);
    c.SetUp(painter);
    DrawTickLabel(&painter, 0.5f, 0.1f, 0.0f, 1);
    const QFontMetrics fm(painter.font());
    const PlotAxisState& s = CurrentPlotAxisState();
    EXPECT_FLOAT_EQ(s.penX, float(RoundFloatToInt(499 * 0.5f) - fm.horizontalAdvance(QStringLiteral("0")) / 2));
    EXPECT_FLOAT_EQ(s.penY, float(400 - RoundFloatToInt(399 * 0.1f) + 15));
}

TEST(PlotPrimitives, LinesAreClampedToTheDevice)
{
    Canvas c;
    QPainter painter(&c.picture);
    c.SetUp(painter);
    painter.setPen(Qt::red);
    // To a point far right: the end moves to u = 1 (pixel 499), no further.
    PlotLine(&painter, 0.5f, 1.0f, 100.0f, 1.0f);
    const int row = PlotYToPixel(1.0f);
    EXPECT_EQ(c.picture.pixel(499, row), qRgb(255, 0, 0));
    EXPECT_EQ(c.picture.pixel(PlotXToPixel(0.5f) - 3, row), qRgb(255, 255, 255));
}

TEST(PlotPrimitives, StyledCurveStaysInsideTheDataWindow)
{
    Canvas c;
    QPainter painter(&c.picture);
    c.SetUp(painter);
    TPlotStyle style;
    style.graphStyle = kGraphLine;
    style.color = TRGBAColor{1, 0, 0, 1};
    const float x[] = {-1.0f, 0.5f, 2.0f};
    const float y[] = {1.0f, 1.0f, 1.0f};
    PlotStyledCurve(&painter, x, y, 3, style);
    painter.end();
    const int row = PlotYToPixel(1.0f);
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_GT(c.Count(red, QRect(PlotXToPixel(0.0f) + 2, row - 2, 390, 5)), 300);
    // Nothing outside the window, left or right.
    EXPECT_EQ(c.Count(red, QRect(0, 0, PlotXToPixel(0.0f) - 2, 400)), 0);
    EXPECT_EQ(c.Count(red, QRect(PlotXToPixel(1.0f) + 3, 0, 40, 400)), 0);
}

// A single point's bar is as wide as the shown x range less 0.1, or 0.1
// when that is negative.
TEST(PlotPrimitives, SinglePointBarWidthFollowsTheShownRange)
{
    struct Row {
        float xMax;   // shown x range 0 .. xMax
        float inside; // x the bar reaches
        float beyond; // x past its right edge
    };
    // 0.25: 0.15 wide; 0.15: 0.05 wide; 0.05: 0.1 wide (clipped at the window).
    for (const Row& r : {Row{0.25f, 0.13f, 0.17f}, Row{0.15f, 0.04f, 0.07f}, Row{0.05f, 0.045f, -1.0f}}) {
        SCOPED_TRACE(r.xMax);
        Canvas c;
        QPainter painter(&c.picture);
        c.SetUp(painter, 0.0f, r.xMax, 0.0f, 2.0f);
        TPlotStyle style;
        style.graphStyle = kGraphFilled;
        style.color = TRGBAColor{1, 0, 0, 1};
        const float x[] = {0.0f}, y[] = {1.0f};
        PlotStyledCurve(&painter, x, y, 1, style);
        painter.end();
        const int row = PlotYToPixel(0.5f);
        const QRgb red = qRgb(255, 0, 0);
        EXPECT_EQ(c.picture.pixel(PlotXToPixel(r.inside), row), red);
        if (r.beyond >= 0.0f)
            EXPECT_NE(c.picture.pixel(PlotXToPixel(r.beyond), row), red);
    }
}

TEST(PlotPrimitives, DegenerateWindowHasNoTransformAndDrawsNoTicks)
{
    Canvas c;
    QPainter painter(&c.picture);
    c.SetUp(painter, 1.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(CurrentPlotAxisState().scaleX, 0.0f);
    // Every x maps to the viewport's left edge, finite.
    EXPECT_EQ(PlotXToPixel(1.0f), RoundFloatToInt(499 * 0.1f));
    // A NaN value lands on the device, never an undefined pixel.
    EXPECT_EQ(PlotXToPixel(NAN), 0);
    // No x tick labels under the axis.
    painter.end();
    const int below = 400 - RoundFloatToInt(399 * 0.1f) + 4;
    EXPECT_EQ(c.Count(qRgb(0, 0, 0), QRect(100, below, 300, 20)), 0);
}

TEST(PlotPrimitives, LegendTextsAreShortAndStartOnTheDevice)
{
    Canvas c;
    QPainter painter(&c.picture);
    c.SetUp(painter);
    MovePlotPen(7.0f, 9.0f);
    DrawPlotText(&painter, -0.2f, 0.5f, 1, 0, QStringLiteral("left"));
    EXPECT_FLOAT_EQ(CurrentPlotAxisState().penX, 7.0f);
    // Five characters advance 4 pixels each; the text is cut at "$".
    PlotLabel(&painter, 0.5f, 0.5f, 1, 0, QStringLiteral("1 2 3$tail"), nullptr);
    EXPECT_FLOAT_EQ(CurrentPlotAxisState().penX, float(RoundFloatToInt(499 * 0.5f) + 5 * 4));
    PlotLabel(&painter, 0.0f, 0.5f, 1, 0, QString(40, QLatin1Char('a')), nullptr);
    EXPECT_FLOAT_EQ(CurrentPlotAxisState().penX, float(15 * 4));
}

TEST(PlotPrimitives, CurveStepsEndAtTheLastSampleAndLinesTakeThePenWidth)
{
    // Window x 0..2, y -1..2 on the 500 x 400 device.
    Canvas c;
    QPainter painter(&c.picture);
    c.SetUp(painter, 0.0f, 2.0f, -1.0f, 2.0f);
    const TRGBAColor red{1, 0, 0, 1};
    const QRgb redPixel = qRgb(255, 0, 0);
    const float x[] = {0.0f, 0.5f, 1.0f};
    const float y[] = {1.0f, -0.5f, 2.0f};
    PlotCurve(&painter, x, y, 3, 0, kGraphFilled, &red);
    EXPECT_FALSE(painter.hasClipping()); // the clip in force before (none) is back
    // Sample 0 fills 0..0.5 up to 1; sample 1 hangs from the zero line down to
    // -0.5 over 0.5..1; the last sample has no step of its own.
    EXPECT_EQ(c.picture.pixel(PlotXToPixel(0.25f), PlotYToPixel(0.5f)), redPixel);
    EXPECT_NE(c.picture.pixel(PlotXToPixel(0.25f), PlotYToPixel(1.5f)), redPixel);
    EXPECT_EQ(c.picture.pixel(PlotXToPixel(0.75f), PlotYToPixel(-0.25f)), redPixel);
    EXPECT_NE(c.picture.pixel(PlotXToPixel(0.75f), PlotYToPixel(0.5f)), redPixel);
    EXPECT_EQ(c.Count(redPixel, QRect(PlotXToPixel(1.0f) + 2, 0, 100, 400)), 0);

    // A line in the current pen width: three pixels across at width 3.
    const TRGBAColor blue{0, 0, 1, 1};
    const float lx[] = {0.0f, 2.0f}, ly[] = {1.5f, 1.5f};
    SetPenWidth(&painter, 3);
    PlotCurve(&painter, lx, ly, 2, 0, kGraphLine, &blue);
    // One point and a filled or line style draws nothing; points draw a
    // 4-pixel square around it.
    const float px[] = {1.5f}, py[] = {0.5f};
    PlotCurve(&painter, px, py, 1, 0, kGraphFilledLine, &blue);
    PlotCurve(&painter, px, py, 1, 0, kGraphPoints, &red);
    painter.end();
    EXPECT_EQ(c.Count(qRgb(0, 0, 255), QRect(PlotXToPixel(1.5f), 0, 1, 400)), 3);
    const QPoint p(PlotXToPixel(1.5f), PlotYToPixel(0.5f));
    EXPECT_EQ(c.picture.pixel(p + QPoint(2, 0)), redPixel);
    EXPECT_EQ(c.picture.pixel(p + QPoint(-2, 1)), redPixel);
    EXPECT_NE(c.picture.pixel(p), redPixel); // outlined, not filled
    EXPECT_EQ(c.Count(qRgb(0, 0, 255), QRect(p.x() - 8, p.y() - 8, 17, 17)), 0);
}

TEST(PlotPrimitives, FactorLabelsBeyondTenThousandAndBelowAThousandth)
{
    // The x factor label ends 4 pixels left of the axis end, under the tick
    // labels; the y one ends 8 pixels right of the y axis above the plot.
    struct Row {
        float high;
        bool factor;
    };
    const Row rows[] = {{50000.0f, true}, {10000.0f, false}, {0.0005f, true}, {0.009f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.high);
        Canvas c;
        QPainter painter(&c.picture);
        c.SetUp(painter, 0.0f, r.high, 0.0f, r.high);
        const QFontMetrics fm(painter.font());
        painter.end();
        const int xEnd = PlotXToPixel(r.high), axisRow = PlotYToPixel(0.0f);
        const QRect xBand(xEnd - 4 - 60, axisRow + 17, 60, fm.height() - 2);
        const int yLeft = PlotXToPixel(0.0f);
        const QRect yBand(yLeft - 60 + 8, PlotYToPixel(1.02f * r.high) - 6 - fm.ascent() + 2, 60, fm.ascent() - 2);
        EXPECT_EQ(c.CountDark(xBand) > 0, r.factor);
        EXPECT_EQ(c.CountDark(yBand) > 0, r.factor);
    }
}

TEST(PlotPrimitives, StyledCurveDrawsInTheCurrentPenWidth)
{
    // After the axes the pen is 1 pixel wide: a horizontal line covers one
    // row, an outlined square marker a one-pixel ring; at width 3 three rows.
    struct Row {
        int width;   // 0: the pen the axes left
        int rows;    // rows the line covers in a column
    };
    for (const Row& r : {Row{0, 1}, Row{3, 3}}) {
        SCOPED_TRACE(r.width);
        Canvas c;
        QPainter painter(&c.picture);
        c.SetUp(painter);
        if (r.width > 0)
            SetPenWidth(&painter, r.width);
        TPlotStyle style;
        style.graphStyle = kGraphPointsLine;
        style.drawFilledMarkers = false;
        style.markerSize = 5;
        style.color = TRGBAColor{1, 0, 0, 1};
        const float x[] = {0.1f, 0.9f}, y[] = {1.0f, 1.0f};
        PlotStyledCurve(&painter, x, y, 2, style);
        painter.end();
        const QRgb red = qRgb(255, 0, 0);
        EXPECT_EQ(c.Count(red, QRect(PlotXToPixel(0.5f), 0, 1, 400)), r.rows);
        // The marker's left side: as many columns as the pen is wide.
        const QPoint m(PlotXToPixel(0.9f), PlotYToPixel(1.0f));
        EXPECT_EQ(c.Count(red, QRect(m.x() - 8, m.y() - 3, 7, 1)), r.rows);
    }
}
