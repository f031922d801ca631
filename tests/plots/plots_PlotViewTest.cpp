// Data <-> pixel conversions, zooming, panning, the nearest-sample read-out
// and the curve cursor's labels.
#include "plots/GraphCursor.h"
#include "plots/PlotView.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// One curve y = x^2 at x = 0..10, shown over 0..10 x 0..100 in a frame of
// 100 x 50 pixels at (50, 20).
TPlotData Parabola()
{
    TPlotData d;
    d.Reset(1, 11);
    for (int i = 0; i <= 10; ++i) {
        d.X(0)[i] = float(i);
        d.Y(0)[i] = float(i * i);
    }
    ComputeExtremes(d);
    d.xMin = 0, d.xMax = 10, d.yMin = 0, d.yMax = 100;
    return d;
}

TPlotView Frame()
{
    TPlotView v;
    v.frame = TPlotFrame{50, 20, 150, 70};
    return v;
}

} // namespace

TEST(PlotView, DataAndPixelsConvertBothWays)
{
    const TPlotData d = Parabola();
    const TPlotView v = Frame();
    EXPECT_EQ(DataToScreen(d, v, 0, 100), QPoint(50, 20));
    EXPECT_EQ(DataToScreen(d, v, 10, 0), QPoint(150, 70));
    EXPECT_EQ(DataToScreen(d, v, 5, 50), QPoint(100, 45));
    for (double x : {0.0, 1.3, 7.77, 10.0})
        for (double y : {0.0, 12.5, 99.0}) {
            const QPoint p = DataToScreen(d, v, x, y);
            const QPointF back = ScreenToData(d, v, p.x(), p.y());
            EXPECT_NEAR(back.x(), x, 0.1 / 2 + 1e-9);  // half a pixel of 0.1
            EXPECT_NEAR(back.y(), y, 2.0 / 2 + 1e-9);  // half a pixel of 2
        }
    // Rounding half away from zero: x 0.25 is pixel 52.5 -> 53, and -2.5 -> -3.
    EXPECT_EQ(DataToScreen(d, v, 0.25, 100).x(), 53);
    TPlotView origin = v;
    origin.frame = TPlotFrame{0, 0, 100, 50};
    EXPECT_EQ(DataToScreen(d, origin, -0.25, 100).x(), -3);
}

TEST(PlotView, ZoomAndPanOfTheVisibleRange)
{
    TPlotData d = Parabola();
    TPlotView v = Frame();
    v.zoom = 2.0;
    TVisibleRange r = VisibleRange(d, v);
    EXPECT_FLOAT_EQ(r.xMin, 0.0f);
    EXPECT_FLOAT_EQ(r.xMax, 5.0f);
    EXPECT_FLOAT_EQ(r.yMin, 50.0f);
    EXPECT_FLOAT_EQ(r.yMax, 100.0f);
    v.zoom = 1.0;
    v.originX = 50.0; // half the frame: smaller x comes into view
    r = VisibleRange(d, v);
    EXPECT_FLOAT_EQ(r.xMin, -5.0f);
}

// The plot rectangle of painting: the window's area inset by a tenth, the
// widget's by its fractions; its size is the pixel unit of zoom and pan.
TEST(PlotView, PlotRectangleOfWindowAndWidget)
{
    struct TCase {
        int w, h;
        TPlotFrame window, widget;
    };
    const TPlotViewport widgetViewport{0.1f, 0.11f, 0.9f, 0.91f};
    for (const TCase& c : {TCase{500, 400, {50, 40, 450, 360}, {50, 36, 450, 356}},
                           TCase{333, 217, {33, 21, 300, 196}, {33, 20, 300, 193}}}) {
        const TPlotFrame w = WindowPlotRect(c.w, c.h), g = WidgetPlotRect(c.w, c.h, widgetViewport);
        EXPECT_EQ(QRect(w.left, w.top, w.Width(), w.Height()),
                  QRect(c.window.left, c.window.top, c.window.Width(), c.window.Height())) << c.w;
        EXPECT_EQ(QRect(g.left, g.top, g.Width(), g.Height()),
                  QRect(c.widget.left, c.widget.top, c.widget.Width(), c.widget.Height())) << c.w;
    }
    // Zoom 2 panned by 100 pixels over a 400-pixel-wide plot rectangle
    // (the viewport's frame is a pixel narrower): a quarter of 0..10 to the left.
    TPlotData d = Parabola();
    TPlotView v;
    v.frame = PlotFrameFor(500, 400);
    v.plot = WindowPlotRect(500, 400);
    ASSERT_NE(v.frame.Width(), v.plot.Width());
    v.zoom = 2.0;
    v.originX = 100.0;
    v.originY = 80.0;
    const TVisibleRange r = VisibleRange(d, v);
    EXPECT_FLOAT_EQ(r.xMin, -1.25f);
    EXPECT_FLOAT_EQ(r.xMax, 3.75f);
    EXPECT_FLOAT_EQ(r.yMax, 112.5f);
    EXPECT_FLOAT_EQ(r.yMin, 62.5f);
    EXPECT_EQ(PlotClipRect(v), QRect(50, 40, 400, 320));
}

TEST(PlotView, ZoomAboutAPointKeepsItUnderThePointer)
{
    for (double f : {1.1, 2.0, 1.0 / 1.1, 0.5, WheelZoomFactor(120), WheelZoomFactor(-120)}) {
        TPlotData d = Parabola();
        const TPlotView v = Frame();
        const QPoint pointer(80, 30);
        const QPointF before = ScreenToData(d, v, pointer.x(), pointer.y());
        ZoomAbout(d, before.x(), before.y(), f);
        const QPointF after = ScreenToData(d, v, pointer.x(), pointer.y());
        EXPECT_NEAR(after.x(), before.x(), 1e-4) << f;
        EXPECT_NEAR(after.y(), before.y(), 1e-3) << f;
        EXPECT_NEAR(10.0 / (d.xMax - d.xMin), f, 1e-5);
    }
    EXPECT_NEAR(WheelZoomFactor(120), std::sqrt(1.2), 1e-12);
    EXPECT_EQ(WheelZoomFactor(5), 0.0);
    EXPECT_DOUBLE_EQ(ClickZoomFactor(false, true), 1.0 / 1.1);
    EXPECT_DOUBLE_EQ(ClickZoomFactor(true, true), 0.5);
}

TEST(PlotView, ZoomingStopsBeforeTheWindowCollapses)
{
    TPlotData d = Parabola();
    for (int i = 0; i < 2000; ++i)
        ZoomAbout(d, 3.3, 40.0, 2.0);
    EXPECT_GT(d.xMax, d.xMin);
    EXPECT_GT(d.yMax, d.yMin);
    ZoomAbout(d, std::nan(""), 1.0, 2.0); // ignored
    EXPECT_GT(d.xMax, d.xMin);
}

TEST(PlotView, ZoomToARectangle)
{
    TPlotData d = Parabola();
    ZoomToPixelRect(d, Frame(), QRect(QPoint(60, 25), QPoint(100, 45)));
    EXPECT_NEAR(d.xMin, 1.0f, 1e-5);
    EXPECT_NEAR(d.xMax, 5.0f, 1e-5);
    EXPECT_NEAR(d.yMax, 90.0f, 1e-4);
    EXPECT_NEAR(d.yMin, 50.0f, 1e-4);
}

TEST(PlotView, DegenerateFramesAndRangesNeverDivideByZero)
{
    TPlotData d = Parabola();
    d.xMax = d.xMin;
    TPlotView v;
    v.frame = TPlotFrame{10, 10, 10, 10};
    const QPoint p = DataToScreen(d, v, 3, 3);
    EXPECT_EQ(p, QPoint(10, 10));
    const QPointF q = ScreenToData(d, v, 40, 40);
    EXPECT_TRUE(std::isfinite(q.x()) && std::isfinite(q.y()));
}

TEST(PlotView, NearestSampleReadOut)
{
    const TPlotData d = Parabola();
    const TPlotView v = Frame();
    // Pixel 87 is x = 3.7: sample 4.
    EXPECT_EQ(ScreenToCurvePoint(d, v, 87), QPointF(4, 16));
    // Left of the first sample: x unchanged, value 0.
    const QPointF left = ScreenToCurvePoint(d, v, 40);
    EXPECT_NEAR(left.x(), -1.0, 1e-9);
    EXPECT_EQ(left.y(), 0.0);
    // Exactly between 2 and 3 (pixel 75 = 2.5): the lower sample wins.
    EXPECT_EQ(ScreenToCurvePoint(d, v, 75), QPointF(2, 4));
    // A point list takes precedence.
    const std::vector<QPointF> list = {{0, 1}, {6, 2}, {9, 3}};
    EXPECT_EQ(ScreenToCurvePoint(d, v, 128, &list), QPointF(9, 3)); // x = 7.8
    // No points at all.
    TPlotData empty;
    EXPECT_EQ(ScreenToCurvePoint(empty, v, 80).y(), 0.0);
}

TEST(PlotView, NearestGraph)
{
    TPlotData d;
    d.Reset(2, 3);
    for (int i = 0; i < 3; ++i) {
        d.X(0)[i] = d.X(1)[i] = float(i);
        d.Y(0)[i] = 10.0f;
        d.Y(1)[i] = 90.0f;
    }
    d.xMin = 0, d.xMax = 2, d.yMin = 0, d.yMax = 100;
    const TPlotView v = Frame();
    EXPECT_EQ(FindNearestGraph(d, v, DataToScreen(d, v, 1.2, 80)), 1);
    EXPECT_EQ(FindNearestGraph(d, v, DataToScreen(d, v, 0.5, 20)), 0);
    // Coincident x samples give no spacing: no division by zero, curve 0.
    d.X(0)[1] = 0.0f;
    d.X(1)[1] = 0.0f;
    EXPECT_EQ(FindNearestGraph(d, v, QPoint(60, 30)), 0);
    TPlotData one = Parabola();
    EXPECT_EQ(FindNearestGraph(one, v, QPoint(0, 0)), 0);
}

TEST(PlotView, HandToolModesAndPan)
{
    const TPlotFrame f{100, 100, 300, 200};
    EXPECT_EQ(HandModeAt(f, QPoint(200, 150)), 1);
    EXPECT_EQ(HandModeAt(f, QPoint(200, 198)), 2);  // near the bottom edge
    EXPECT_EQ(HandModeAt(f, QPoint(200, 95)), 2);   // just above the top edge
    EXPECT_EQ(HandModeAt(f, QPoint(97, 150)), 3);   // near the left edge
    EXPECT_EQ(HandModeAt(f, QPoint(50, 150)), 0);   // far outside
    TPlotData d = Parabola();
    TPlotView v;
    v.frame = f;
    HandDrag(d, v, 1, QPoint(200, 150), QPoint(220, 160)); // right by 20 px, down by 10
    EXPECT_NEAR(d.xMin, -1.0f, 1e-5);
    EXPECT_NEAR(d.xMax, 9.0f, 1e-5);
    EXPECT_NEAR(d.yMin, 10.0f, 1e-4);
    TPlotData s = Parabola();
    HandDrag(s, v, 2, QPoint(250, 199), QPoint(260, 199));
    EXPECT_FLOAT_EQ(s.xMin, 0.0f);
    EXPECT_LT(s.xMax, 10.0f); // stretched: the grabbed x follows the pointer
}

TEST(GraphCursor, LabelsAndSnapping)
{
    TPlotData d = Parabola();
    d.xUnit = QStringLiteral("nm");
    d.yUnit = QStringLiteral("V");
    const TPlotView v = Frame();
    // The view spans the samples exactly: whole numbers.
    TGraphCursor c(d, v, QPoint(80, 40));
    EXPECT_TRUE(c.WholeNumbers());
    EXPECT_EQ(c.X(), 3.0);
    EXPECT_EQ(c.XLabel(), "3nm");
    EXPECT_EQ(c.YLabel(), "9.0000V");
    // After zooming in, a new cursor writes two decimals.
    ZoomAbout(d, 5.0, 50.0, 2.0);
    TGraphCursor z(d, v, QPoint(100, 40));
    EXPECT_FALSE(z.WholeNumbers());
    EXPECT_EQ(z.XLabel(), "5.00nm");
    // A drag past the right edge keeps the line at the edge.
    z.MoveTo(d, v, QPoint(500, 40));
    EXPECT_EQ(z.Strip().center().x(), 150);
    EXPECT_EQ(z.X(), 7.0); // x 7.5 at the edge: the lower of 7 and 8
    TPlotData half;
    half.Reset(1, 2);
    half.X(0)[1] = 1.0f;
    half.Y(0)[0] = half.Y(0)[1] = 0.5f;
    half.yUnit = QStringLiteral("V");
    half.xMin = 0, half.xMax = 1, half.yMin = 0, half.yMax = 1;
    EXPECT_EQ(TGraphCursor(half, v, QPoint(52, 40)).YLabel(), "0.5000V");
}
