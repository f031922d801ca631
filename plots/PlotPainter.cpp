/*
 * Draws a whole plot into a QPainter in layers: background, viewport frame, unit labels, axes,
 * mode label, curves, the host's own drawing, then the axes again. PaintPlot derives one view and
 * one visible range and hands both on, which keeps ticks and samples on the same scale. Data
 * values go first to normalised viewport coordinates with y up, then to pixels with y down.
 * PaintCurve also works by itself, since it rebuilds its mapping from the frame of the view it
 * gets. At the end PaintPlot leaves device size, viewport and range in the shared state of the
 * plot primitives.
 */
#include "plots/PlotPainter.h"

#include "core/Rounding.h"
#include "plots/CurveDecimation.h"
#include "plots/PlotPrimitives.h"
#include "plots/PlotTicks.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

// Data -> pixel for one paint: u = x * sx + ox across the device.
struct TPixelMap {
    // The y pair works like the x pair, with v = y * sy + oy counted from the bottom of the
    // device.
    double sx = 0, ox = 0, sy = 0, oy = 0;
    int w = 1, h = 1;
    double PX(double x) const { return double(w - 1) * Clamp(x * sx + ox); }
    // Rows grow downwards, so v is taken from h: with h = 101, v = 0 gives 101 and v = 1 gives 1.
    // PaintCurve inverts this formula when it rebuilds its viewport, so the two must change
    // together.
    double PY(double y) const { return double(h) - double(h - 1) * Clamp(y * sy + oy); }
    // Far-off points are brought in so that integer pixels never overflow;
    // the clip cuts the lines at the data window.
    static double Clamp(double u) { return std::isfinite(u) ? std::clamp(u, -10.0, 11.0) : 0.0; }
};

// Fits the visible range to the viewport edges. With edges 0.1 and 0.9 and x from 0 to 4, sx is
// 0.2 and ox 0.1, so x = 2 lands at 0.5, which is pixel 50 on a device 101 wide.
TPixelMap MapFor(QSize size, const TPlotViewport& vp, const TVisibleRange& r)
{
    TPixelMap m;
    m.w = std::max(1, size.width());
    m.h = std::max(1, size.height());
    // Widening to double before the subtraction keeps the span finite even for limits near both
    // ends of the float range.
    const double dx = double(r.xMax) - r.xMin, dy = double(r.yMax) - r.yMin;
    // A range without extent gets scale 0 instead of a division by zero; its samples then all fall
    // on the viewport's left edge, and likewise on the bottom edge for y.
    m.sx = dx != 0.0 ? (vp.right - vp.left) / dx : 0.0;
    m.ox = vp.left - m.sx * r.xMin;
    m.sy = dy != 0.0 ? (vp.top - vp.bottom) / dy : 0.0;
    m.oy = vp.bottom - m.sy * r.yMin;
    return m;
}

// Style colours may lie outside 0..1; each component is held to that range before QColor takes it.
QColor ToQColor(const TRGBAColor& c)
{
    return QColor::fromRgbF(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                            std::clamp(c.blue, 0.0f, 1.0f), std::clamp(c.alpha, 0.0f, 1.0f));
}

// The clip rectangle of the curves, one pixel wider and higher than the frame's own extent so that
// lines on the far edges still show.
QRectF DataWindowRect(const TPlotView& view) { return QRectF(view.frame.left, view.frame.top,
                                                             view.frame.Width() + 1, view.frame.Height() + 1); }

// White ink needs both a host that is not in white mode and a dark background brush on the
// painter. The test reads that brush, not the pixels already drawn.
QColor PlotInk(const QPainter& painter, const TPlotPaintOptions& o)
{
    return !o.whiteBackground && IsDarkBackground(painter.background().color()) ? QColor(Qt::white)
                                                                                : QColor(Qt::black);
}

// Ticks, labels and grid all come from the one visible range r. The second pass of PaintPlot calls
// this again with the labels turned off, so nothing here may depend on being the first call.
void DrawAxes(QPainter& painter, QSize size, const TPlotViewport& vp, const TVisibleRange& r,
              const TPlotPaintOptions& o, bool xGrid, bool yGrid)
{
    const int W = std::max(1, size.width()), H = std::max(1, size.height());
    const int left = NormalisedToPixelX(vp.left, W), right = NormalisedToPixelX(vp.right, W);
    // Since pixel rows grow downwards, top is the smaller number of the two; the grid lines below
    // rely on this when they run from bottom - 2 to top + 2.
    const int bottom = NormalisedToPixelY(vp.bottom, H), top = NormalisedToPixelY(vp.top, H);
    const QColor ink = PlotInk(painter, o);
    QPen pen(ink);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(left, bottom, right, bottom);
    painter.drawLine(left, bottom, left, top);
    const QFontMetrics fm(painter.font());
    // The widget lightens its grid on a dark ground; the window keeps it dark.
    QPen gridPen(o.widgetTicks && ink == QColor(Qt::white) ? Qt::gray : Qt::darkGray);
    gridPen.setStyle(Qt::DashLine);
    QPen tickPen(ink);
    tickPen.setWidth(1);
    // x axis
    {
        const TTickThresholds th = o.widgetTicks ? WidgetTickThresholds(false) : WindowTickThresholds(false);
        const TAxisTicks ticks = ComputeAxisTicks(r.xMin, r.xMax, vp.left, vp.right, W, th, 50);
        for (const TAxisTick& t : ticks.ticks) {
            const int X = NormalisedToPixelX(t.position, W);
            // Strictly inside the viewport: a tick on either edge gets no grid line, which would
            // otherwise cover the axis or the frame.
            if (xGrid && t.position > vp.left && t.position < vp.right) {
                painter.setPen(gridPen);
                painter.drawLine(X, bottom - 2, X, top + 2);
            }
            painter.setPen(tickPen);
            // Tick lengths are fractions of the device, not pixels. On a device 401 high a major x
            // tick of 0.015 is about 6 pixels long and a minor one of 0.01 about 4.
            const float len = t.major ? 0.015f : 0.01f;
            painter.drawLine(X, bottom, X, NormalisedToPixelY(vp.bottom + len, H));
            if (o.xTickLabels && t.labelled) {
                // The label text depends on the whole range as well as on the value, and the
                // factor label below gets the same range, so the numbers and their common factor
                // belong together.
                const QString text = TickLabelText(t.value, r.xMin, r.xMax);
                painter.drawText(X - fm.horizontalAdvance(text) / 2, bottom + 15, text);
            }
        }
        const QString factor = o.xTickLabels ? TickFactorLabel(r.xMin, r.xMax, false) : QString();
        if (!factor.isEmpty())
            painter.drawText(right - 4 - fm.horizontalAdvance(factor), bottom + 15 + fm.height(), factor);
    }
    // y axis
    {
        const TTickThresholds th = o.widgetTicks ? WidgetTickThresholds(true) : WindowTickThresholds(true);
        const TAxisTicks ticks = ComputeAxisTicks(r.yMin, r.yMax, vp.bottom, vp.top, H, th, 30);
        for (const TAxisTick& t : ticks.ticks) {
            const int Y = NormalisedToPixelY(t.position, H);
            if (yGrid && t.position > vp.bottom && t.position < vp.top) {
                painter.setPen(gridPen);
                painter.drawLine(left + 2, Y, right - 2, Y);
            }
            painter.setPen(tickPen);
            // These are fractions of the width, and smaller than those of the x axis, so that on a
            // wide device the ticks of both axes look about equally long.
            const float len = t.major ? 0.0105f : 0.007f;
            painter.drawLine(left, Y, NormalisedToPixelX(vp.left + len, W), Y);
            if (o.yTickLabels && t.labelled) {
                const QString text = TickLabelText(t.value, r.yMin, r.yMax);
                // Right-aligned: the text ends 4 pixels left of the axis, and the baseline is
                // lowered by 6 pixels to centre the digits roughly on the tick.
                painter.drawText(left - fm.horizontalAdvance(text) - 4, Y + 6, text);
            }
        }
        const QString factor = o.yTickLabels ? TickFactorLabel(r.yMin, r.yMax, true) : QString();
        if (!factor.isEmpty())
            painter.drawText(left - fm.horizontalAdvance(factor) + 8, top - 6, factor);
    }
    // With no ticks at all the thick axis pen would still be set; this leaves the thin solid pen
    // in either case.
    painter.setPen(tickPen);
}

// The marker size is half the side of the box, so size 3 gives a box 6 pixels wide around the
// point. Outlines and crosses take the pen that is already set, which PaintCurve has given the
// curve's colour.
void DrawMarker(QPainter& painter, const QPointF& p, const TPlotStyle& style, const QColor& colour)
{
    const double s = style.markerSize;
    const QRectF box(p.x() - s, p.y() - s, 2 * s, 2 * s);
    switch (style.markerStyle) {
    case kMarkerCross:
        painter.drawLine(QPointF(p.x() - s, p.y()), QPointF(p.x() + s, p.y()));
        painter.drawLine(QPointF(p.x(), p.y() - s), QPointF(p.x(), p.y() + s));
        break;
    case kMarkerCircle:
        if (style.drawFilledMarkers) {
            painter.setBrush(colour);
            painter.drawEllipse(box);
            // The brush is cleared again so that later outlines drawn with this painter stay
            // hollow.
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.drawEllipse(box);
        }
        break;
    // Any style other than cross and circle is drawn as a square.
    default:
        if (style.drawFilledMarkers)
            painter.fillRect(box, colour);
        else
            painter.drawRect(box);
        break;
    }
}

} // namespace

// PaintPlot itself takes its view from here, so overlays and mouse code that call it with the same
// size and options get the same frame, zoom and pan.
TPlotView PlotViewFor(QSize size, const TPlotPaintOptions& options)
{
    TPlotView view;
    const int W = std::max(1, size.width()), H = std::max(1, size.height());
    view.frame = PlotFrameFor(W, H, options.viewport);
    view.plot = options.widgetPlotRect ? WidgetPlotRect(W, H, options.viewport) : WindowPlotRect(W, H);
    // A zoom of zero, a negative one or NaN fails the comparison and counts as no zoom.
    view.zoom = options.zoom > 0.0 ? options.zoom : 1.0;
    view.originX = options.originX;
    view.originY = options.originY;
    return view;
}

// Fill, lines, markers and error bars go on top of each other in that order. Non-finite samples
// leave gaps. The painter comes back as it was, because all pen, brush and clip changes lie
// between save and restore.
void PaintCurve(QPainter& painter, QSize size, const TPlotView& view, const TVisibleRange& range, const float* x,
                const float* y, int n, const TPlotStyle& style, const TGraphErrorBars* errors, double penWidth)
{
    if (n <= 0 || !x || !y)
        return;
    painter.save();
    // Intersecting keeps a clip the caller has set; the curve can narrow it but not draw outside
    // it.
    painter.setClipRect(DataWindowRect(view), Qt::IntersectClip);
    const QColor colour = ToQColor(style.color);
    QPen pen(colour);
    // Qt draws a pen of width 0 as a cosmetic line one pixel wide, so negative widths end there.
    pen.setWidthF(std::max(0.0, penWidth));
    painter.setPen(pen);
    // Normalised edges computed back from the frame's whole pixels, so that the curve meets the
    // drawn frame exactly. With H = 101 and frame.top = 11 the top is 90 / 100 = 0.9, and PY turns
    // 0.9 back into row 11.
    const TPlotViewport port = [&] {
        TPlotViewport p;
        const int W = std::max(1, size.width()), H = std::max(1, size.height());
        p.left = float(view.frame.left) / float(W - 1);
        p.right = float(view.frame.right) / float(W - 1);
        p.top = float(H - view.frame.top) / float(H - 1);
        p.bottom = float(H - view.frame.bottom) / float(H - 1);
        return p;
    }();
    const TPixelMap m = MapFor(size, port, range);
    // Column binning: x -> pixel column = x * (W-1) * sx + (W-1) * ox.
    const double colScale = double(m.w - 1) * m.sx, colOffset = double(m.w - 1) * m.ox;
    // Decimation starts above four samples per pixel column: a frame 500 wide draws up to 2000
    // points directly and thins out longer curves.
    const bool many = n > 4 * std::max(1, view.frame.Width());
    std::vector<int> keep;
    if (many)
        keep = DecimateCurve(x, y, n, colScale, colOffset, view.frame.left, view.frame.right);
    // Hands sample indices to f in order, with a negative index for a gap. Both branches use this
    // convention, so the line and marker code need not know whether the curve was decimated.
    auto forEachKept = [&](auto&& f) {
        if (many) {
            for (int i : keep)
                f(i);
        } else {
            for (int i = 0; i < n; ++i)
                f(std::isfinite(x[i]) && std::isfinite(y[i]) ? i : -1);
        }
    };

    const int gs = style.graphStyle;
    if (StyleFills(gs)) {
        // Bars start at zero, or at the nearest edge of the range when zero is outside it. For
        // 2..10 positive bars stand on 2, the bottom edge; for -10..-2 negative bars hang from -2,
        // the top edge.
        const double zeroTop = m.PY(std::min(0.0f, range.yMax));
        const double zeroBottom = m.PY(std::max(0.0f, range.yMin));
        if (many) {
            // One span per kept sample: each column covers its extremes.
            QPen thin(colour);
            thin.setWidth(1);
            painter.setPen(thin);
            for (int i : keep) {
                if (i < 0)
                    continue;
                const double X = m.PX(x[i]);
                const double Y = m.PY(y[i]);
                painter.drawLine(QPointF(X, Y), QPointF(X, y[i] < 0 ? zeroTop : zeroBottom));
            }
            painter.setPen(pen);
        } else {
            for (int i = 0; i < n; ++i) {
                if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
                    continue;
                double w;
                if (n == 1) {
                    // A zero width still shows: bars are at least a pixel wide.
                    w = double(range.xMax) - range.xMin - 0.1;
                    if (w < 0.0)
                        w = 0.1;
                } else if (i + 1 < n) {
                    w = double(x[i + 1]) - x[i];
                } else {
                    // The last sample has no right neighbour and repeats the width of the step
                    // before it.
                    w = double(x[i]) - x[i - 1];
                }
                // A neighbour with a non-finite x gives no usable width, so this bar is left out.
                if (!std::isfinite(w))
                    continue;
                double a = x[i], b = x[i] + w;
                // With x = 10 and w = 2 a bar chart with columnWidth 0.8 covers 9.2 to 10.8,
                // centred columns cover 9 to 11, and the plain form covers 10 to 12.
                if (style.barChart) {
                    a = x[i] - w * style.columnWidth / 2;
                    b = x[i] + w * style.columnWidth / 2;
                } else if (style.centerColumns) {
                    a = x[i] - w / 2;
                    b = x[i] + w / 2;
                }
                const double Y = m.PY(y[i]);
                const double base = y[i] < 0 ? zeroTop : zeroBottom;
                QRectF bar(QPointF(m.PX(a), std::min(Y, base)), QPointF(m.PX(b), std::max(Y, base)));
                if (bar.width() < 1.0)
                    bar.setWidth(1.0);
                painter.fillRect(bar, colour);
            }
        }
    }
    if (StyleHasLines(gs) && n > 1) {
        QPolygonF run;
        run.reserve(many ? int(keep.size()) : n);
        // A dense curve zigzags inside each pixel column; stroking it with a
        // wide pen costs far more than two one-pixel passes that look the same.
        // So does a curve with more points than the frame has columns (a
        // plot of every row of a large image strokes a million segments).
        const bool dense = many || n > std::max(1, view.frame.Width());
        // The second pass, moved one pixel to the right, gives the look of a pen two pixels wide;
        // thinner pens need just the first.
        const bool twoPasses = dense && penWidth >= 2.0;
        QPen thin(colour);
        thin.setWidth(0);
        if (dense)
            painter.setPen(thin);
        // Draws the points gathered since the last gap. A single point between two gaps makes no
        // line and is dropped here.
        auto flush = [&] {
            if (run.size() > 1) {
                painter.drawPolyline(run);
                if (twoPasses) {
                    run.translate(1.0, 0.0);
                    painter.drawPolyline(run);
                }
            }
            run.clear();
        };
        forEachKept([&](int i) {
            if (i < 0) {
                flush();
                return;
            }
            run.append(QPointF(m.PX(x[i]), m.PY(y[i])));
        });
        // The last run has no gap after it to trigger the drawing.
        flush();
        // Markers and error bars need the full pen width again, not the thin one of a dense curve.
        painter.setPen(pen);
    }
    if (StyleHasMarkers(gs)) {
        forEachKept([&](int i) {
            if (i >= 0)
                DrawMarker(painter, QPointF(m.PX(x[i]), m.PY(y[i])), style, colour);
        });
    }
    if (errors) {
        // The error list may be shorter than the curve; samples past its end get no bar. Error
        // bars ignore the decimation and are drawn for each finite sample.
        const int count = std::min(n, int(errors->errors.size()));
        for (int i = 0; i < count; ++i) {
            const float e = errors->errors[size_t(i)];
            if (!std::isfinite(e) || !std::isfinite(y[i]) || !std::isfinite(x[i]))
                continue;
            // For y = 5 and e = 1 the bar runs from 6 to 4, with caps reaching 4 pixels to each
            // side.
            const double X = m.PX(x[i]), Y1 = m.PY(y[i] + e), Y2 = m.PY(y[i] - e);
            painter.drawLine(QPointF(X, Y1), QPointF(X, Y2));
            painter.drawLine(QPointF(X - 4, Y1), QPointF(X + 4, Y1));
            painter.drawLine(QPointF(X - 4, Y2), QPointF(X + 4, Y2));
        }
    }
    painter.restore();
}

// With a 200 x 100 widget and frameWidth 1 the rectangle ends at column 197 and row 98.
void PaintWidgetFrame(QPainter& painter, QSize size, const TPlotPaintOptions& o, bool black)
{
    if (!o.drawFrame)
        return;
    painter.save();
    QPen pen(black ? QColor(Qt::black) : PlotInk(painter, o));
    pen.setWidth(std::max(1, o.frameWidth));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(size.width() - 1 - (o.frameWidth + 1), size.height() - 1 - o.frameWidth)));
    painter.restore();
}

// The range is worked out before anything that depends on it, and the returned view is the one
// used for drawing, so a host can map mouse positions with it.
TPlotView PaintPlot(QPainter& painter, QSize size, const TPlotData& data, const TPlotPaintOptions& o)
{
    const int W = std::max(1, size.width()), H = std::max(1, size.height());
    const TPlotView view = PlotViewFor(size, o);
    painter.save();
    if (o.fillBackground)
        painter.fillRect(QRect(0, 0, W, H), Qt::white);
    const TPlotViewport& vp = o.viewport;
    QFont font(QStringLiteral("monaco"));
    // Where the named family is not installed, the hint lets Qt choose another typewriter face.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    painter.setFont(font);
    // Frame of the viewport.
    {
        QPen pen(PlotInk(painter, o));
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawRect(QRect(QPoint(view.frame.left, view.frame.top), QPoint(view.frame.right, view.frame.bottom)));
    }
    const TVisibleRange range = VisibleRange(data, view);
    auto scaledFont = [&](double f) {
        QFont big = font;
        big.setPointSizeF(font.pointSizeF() * f);
        return big;
    };
    painter.setPen(Qt::black);
    if (!data.xUnit.isEmpty()) {
        painter.setFont(scaledFont(1.2));
        const QString text = QStringLiteral("[%1]").arg(data.xUnit);
        const int cx = NormalisedToPixelX((vp.left + vp.right) / 2, W);
        painter.drawText(cx - painter.fontMetrics().horizontalAdvance(text) / 2, view.frame.bottom + 30, text);
        painter.setFont(font);
    }
    if (!data.yUnit.isEmpty()) {
        painter.setFont(scaledFont(1.2));
        const QString text = QStringLiteral("[%1]").arg(data.yUnit);
        painter.save();
        // The origin moves to the middle of the frame's height, 48 pixels left of it but at least
        // 12 from the device edge. After the turn by -90 degrees the text runs upwards, and the
        // shift by half its width centres it.
        painter.translate(std::max(12, view.frame.left - 48), (view.frame.top + view.frame.bottom) / 2);
        painter.rotate(-90.0);
        painter.drawText(-painter.fontMetrics().horizontalAdvance(text) / 2, 0, text);
        painter.restore();
        painter.setFont(font);
    }
    const bool gridX = o.xGrid, gridY = o.yGrid;
    DrawAxes(painter, size, vp, range, o, gridX, gridY);
    if (!o.modeLabel.isEmpty()) {
        painter.setFont(scaledFont(1.5));
        const int cx = NormalisedToPixelX((vp.left + vp.right) / 2, W);
        painter.setPen(Qt::black);
        painter.drawText(cx - painter.fontMetrics().horizontalAdvance(o.modeLabel) / 2, view.frame.top - 5,
                         o.modeLabel);
        painter.setFont(font);
    }
    // A point list replaces the data's curves even when it has fewer than two points or there is
    // no style; then no curve is drawn. It takes the first style and has no error bars.
    if (o.pointList) {
        if (o.pointList->size() > 1 && !data.styles.empty()) {
            std::vector<float> xs, ys;
            xs.reserve(o.pointList->size());
            ys.reserve(o.pointList->size());
            for (const QPointF& p : *o.pointList) {
                xs.push_back(float(p.x()));
                ys.push_back(float(p.y()));
            }
            PaintCurve(painter, size, view, range, xs.data(), ys.data(), int(xs.size()), data.styles[0]);
        }
    } else {
        for (int k = 0; k < data.curveCount; ++k) {
            // Curves without an entry in styles get the default style, and an entry in colors
            // overrides the colour of either.
            TPlotStyle style = size_t(k) < data.styles.size() ? data.styles[size_t(k)] : DefaultPlotStyle();
            if (size_t(k) < data.colors.size())
                style.color = data.colors[size_t(k)];
            PaintCurve(painter, size, view, range, data.X(k), data.Y(k), data.PointCount(k), style,
                       o.errorBars ? data.ErrorBarsOf(k) : nullptr);
        }
    }
    if (o.overCurves) {
        // The extra save and restore keep the host's pen, clip or transform changes away from the
        // axes drawn next.
        painter.save();
        o.overCurves(painter, view);
        painter.restore();
    }
    if (o.redrawAxes) {
        TPlotPaintOptions again = o;
        // The labels are already there; a second pass over antialiased text would make it look
        // heavier.
        again.xTickLabels = again.yTickLabels = false;
        DrawAxes(painter, size, vp, range, again, o.gridOverCurves && gridX, o.gridOverCurves && gridY);
    }
    painter.restore();
    // Display objects drawn over the plot (circles of the scripts) draw with
    // the plot primitives: they find this plot's axes in the shared state.
    SetPlotDeviceSize(W, H);
    SetPlotViewportOrigin(vp.left, vp.bottom);
    SetPlotViewportSize(vp.right - vp.left, vp.top - vp.bottom);
    SetPlotRangeAndDrawAxes(nullptr, range.xMin, range.xMax, range.yMin, range.yMax, false, false, nullptr);
    return view;
}
