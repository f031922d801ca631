/*
 * Draws lines, curves, text, circles and rectangles in data or normalised coordinates, using one
 * shared axis state in place of a plot object. A caller sets the device size, the viewport origin,
 * the viewport size and then the range, in this order, since each later step computes from the
 * earlier ones. Data values then pass through U and V to normalised coordinates and through
 * NormalisedToPlotPixel to pixels. The state also holds a pen position in pixels that text and
 * line calls share. PaintPlot fills the same state, so primitives called after it land on the plot
 * it has just drawn.
 */
#include "plots/PlotPrimitives.h"

#include "core/Rounding.h"
#include "plots/PlotPainter.h"
#include "plots/PlotTicks.h"
#include "plots/PlotView.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace plot_primitives {

// One state for all painters: the plot set up last decides where the next primitive lands,
// whichever painter it is given.
PlotAxisState gState;

QColor ToColor(const TRGBAColor& c)
{
    return QColor::fromRgbF(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                            std::clamp(c.blue, 0.0f, 1.0f), std::clamp(c.alpha, 0.0f, 1.0f));
}

// At least 1, so the pixel formulas work before a device size has been set or after a size of 0.
int W() { return std::max<int>(1, gState.deviceWidth); }
int H() { return std::max<int>(1, gState.deviceHeight); }
// Data to normalised device coordinates, 0 at the left and 1 at the right. Results outside the
// viewport are possible; callers clamp or clip as they need.
float U(float x) { return x * gState.scaleX + gState.offsetX; }
float V(float y) { return y * gState.scaleY + gState.offsetY; }
// Limits to the whole device, not to the viewport. NaN and both infinities become 0, the left or
// bottom edge.
float Clamp01(float u) { return std::isfinite(u) ? std::clamp(u, 0.0f, 1.0f) : 0.0f; }

bool DarkBackground(QPainter* painter) { return IsDarkBackground(painter->background().color()); }

// An explicit colour wins; without one the ink contrasts with the painter's background brush.
QColor AxisColor(QPainter* painter, const TRGBAColor* color)
{
    if (color)
        return ToColor(*color);
    return DarkBackground(painter) ? QColor(Qt::white) : QColor(Qt::black);
}

// Replaces the colour alone, so width and dash style set earlier stay in force.
void SetPenColor(QPainter* painter, const QColor& c)
{
    QPen pen = painter->pen();
    pen.setColor(c);
    painter->setPen(pen);
}

// The data window's pixel rectangle, the clip of curves.
QRect DataWindowPixels()
{
    // The corners are the viewport's top left and bottom right; normalising keeps the rectangle
    // usable as a clip when the viewport edges are given the other way round.
    const QPoint a = NormalisedToPlotPixel(gState.viewportLeft, gState.viewportTop);
    const QPoint b = NormalisedToPlotPixel(gState.viewportRight, gState.viewportBottom);
    return QRect(a, b).normalized();
}

// Shared by both axes: low and high choose the tick values, while the viewport edges in the state
// place the tick marks. For each tick the grid line comes first, so the mark and the label lie on
// top of it.
void AxisTicks(QPainter* painter, float low, float high, bool grid, const TRGBAColor* color, bool yAxis)
{
    PlotAxisState& s = gState;
    const float viewLow = yAxis ? s.viewportBottom : s.viewportLeft;
    const float viewHigh = yAxis ? s.viewportTop : s.viewportRight;
    const TAxisTicks ticks = ComputeAxisTicks(low, high, viewLow, viewHigh, yAxis ? H() : W(),
                                              PrimitiveTickThresholds(yAxis), yAxis ? 30 : 50);
    // A given colour with no red counts as a light background for the grid.
    const bool dark = color ? color->red != 0.0f : DarkBackground(painter);
    for (const TAxisTick& t : ticks.ticks) {
        const float p = t.position;
        // Ticks exactly on a viewport edge get no grid line, because the axis or frame is already
        // there.
        if (grid && p > viewLow && p < viewHigh) {
            QPen pen = painter->pen();
            pen.setColor(dark ? QColor(Qt::gray) : QColor(Qt::darkGray));
            pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            if (yAxis)
                DrawNormalisedLine(painter, {s.viewportLeft + 2.0f / (W() - 1), p}, {s.viewportRight - 2.0f / (W() - 1), p});
            else
                DrawNormalisedLine(painter, {p, s.viewportBottom + 2.0f / (H() - 1)}, {p, s.viewportTop - 2.0f / (H() - 1)});
            // The pen has to be solid again before the tick mark, or the mark would be dashed as
            // well.
            pen.setStyle(Qt::SolidLine);
            pen.setColor(dark ? QColor(Qt::white) : QColor(Qt::black));
            painter->setPen(pen);
        }
        if (yAxis)
            DrawNormalisedLine(painter, {s.viewportLeft, p}, {s.viewportLeft + (t.major ? 0.0105f : 0.007f), p});
        else
            DrawNormalisedLine(painter, {p, s.viewportBottom}, {p, s.viewportBottom + (t.major ? 0.015f : 0.01f)});
        if (t.labelled)
            yAxis ? DrawTickLabel(painter, s.viewportLeft, p, t.value, 2)
                  : DrawTickLabel(painter, p, s.viewportBottom, t.value, 1);
    }
    // Without ticks there are no numbers for a common factor to apply to.
    const QString factor = ticks.ticks.empty() ? QString() : TickFactorLabel(low, high, yAxis);
    if (factor.isEmpty())
        return;
    const QFontMetrics fm(painter->font());
    if (yAxis) {
        const int x = RoundFloatToInt(float(W() - 1) * s.viewportLeft) - fm.horizontalAdvance(factor) + 8;
        painter->drawText(x, PlotYToPixel(1.02f * high) - 6, factor);
    } else {
        // Placed by the data position of high, so the label follows the end of the ticks even when
        // they cover just part of the stored range.
        const QPoint end = NormalisedToPlotPixel(U(high), s.viewportBottom);
        painter->drawText(end.x() - 4 - fm.horizontalAdvance(factor), end.y() + 15 + fm.height(), factor);
    }
}

} // namespace plot_primitives

using namespace plot_primitives;

// Returns the state itself, not a copy: a write through the reference affects the primitives
// called next. The scales and offsets do not follow such a write until the range is set again.
PlotAxisState& CurrentPlotAxisState() { return gState; }

// The state keeps 16-bit sizes. The clamp stops a larger device from wrapping to a negative
// number: 40000 is stored as 32767.
void SetPlotDeviceSize(int width, int height)
{
    gState.deviceWidth = std::int16_t(std::clamp(width, 0, 32767));
    gState.deviceHeight = std::int16_t(std::clamp(height, 0, 32767));
}

// Right and top keep their old values here, so SetPlotViewportSize has to follow whenever the
// origin moves.
void SetPlotViewportOrigin(float left, float bottom)
{
    gState.viewportLeft = left;
    gState.viewportBottom = bottom;
}

void SetPlotViewportSize(float width, float height)
{
    // Width and height are turned into edges at once: origin 0.1 and width 0.8 give a right edge
    // of 0.9.
    gState.viewportRight = gState.viewportLeft + width;
    gState.viewportTop = gState.viewportBottom + height;
}

// Stores the range and derives the mapping from the current viewport. With edges 0.2 and 0.8 and x
// from 10 to 40 the scale is 0.02 and the offset 0, so x = 25 maps to 0.5. A later viewport change
// does not update the scales. A null painter stores without drawing.
void SetPlotRangeAndDrawAxes(QPainter* painter, float xMin, float xMax, float yMin, float yMax, bool xGrid,
                             bool yGrid, const TRGBAColor* color)
{
    PlotAxisState& s = gState;
    s.xMin = xMin;
    s.xMax = xMax;
    s.yMin = yMin;
    s.yMax = yMax;
    const float dx = xMax - xMin, dy = yMax - yMin;
    // An empty or non-finite span gives scale 0, which puts all values on the viewport's edge and
    // also tells the tick functions to draw nothing.
    s.scaleX = dx != 0.0f && std::isfinite(dx) ? (s.viewportRight - s.viewportLeft) / dx : 0.0f;
    s.offsetX = s.viewportLeft - s.scaleX * (std::isfinite(xMin) ? xMin : 0.0f);
    s.scaleY = dy != 0.0f && std::isfinite(dy) ? (s.viewportTop - s.viewportBottom) / dy : 0.0f;
    s.offsetY = s.viewportBottom - s.scaleY * (std::isfinite(yMin) ? yMin : 0.0f);
    if (painter)
        DrawPlotAxes(painter, xGrid, yGrid, color);
}

// Draws the bottom and left axis at the lower limits of the range, then the ticks, all with the
// pen 2 wide. The pen leaves with width 1, which PlotStyledCurve picks up as its line width.
void DrawPlotAxes(QPainter* painter, bool xGrid, bool yGrid, const TRGBAColor* color)
{
    if (!painter)
        return;
    SetPenColor(painter, AxisColor(painter, color));
    SetPenWidth(painter, 2);
    PlotLine(painter, gState.xMin, gState.yMin, gState.xMax, gState.yMin);
    PlotLine(painter, gState.xMin, gState.yMin, gState.xMin, gState.yMax);
    DrawXAxisTicks(painter, gState.xMin, gState.xMax, xGrid, color);
    DrawYAxisTicks(painter, gState.yMin, gState.yMax, yGrid, color);
    SetPenWidth(painter, 1);
}

void DrawXAxisTicks(QPainter* painter, float low, float high, bool grid, const TRGBAColor* color)
{
    // Scale 0 marks a range that cannot be mapped, so there are no tick positions to draw.
    if (painter && gState.scaleX != 0.0f)
        AxisTicks(painter, low, high, grid, color, false);
}

void DrawYAxisTicks(QPainter* painter, float low, float high, bool grid, const TRGBAColor* color)
{
    if (painter && gState.scaleY != 0.0f)
        AxisTicks(painter, low, high, grid, color, true);
}

// The number is formatted for the stored range, not for the low and high given to the tick
// functions. Axis 2 means y, with the text ending left of the point; any other value means x, with
// the text centred below it.
void DrawTickLabel(QPainter* painter, float u, float v, float value, int axis)
{
    const bool yAxis = axis == 2;
    const QString text = TickLabelText(value, yAxis ? gState.yMin : gState.xMin, yAxis ? gState.yMax : gState.xMax);
    const QPoint p = NormalisedToPlotPixel(u, v);
    const int w = painter ? QFontMetrics(painter->font()).horizontalAdvance(text) : 0;
    const QPoint start = yAxis ? QPoint(p.x() - w - 4, p.y() + 6) : QPoint(p.x() - w / 2, p.y() + 15);
    // The pen moves to the start of the label even without a painter; the text width then counts
    // as 0.
    MovePlotPen(float(start.x()), float(start.y()));
    if (painter)
        painter->drawText(start, text);
}

// Draws all four sides in normalised coordinates, so it needs the viewport but no valid range. The
// shared pen ends at the top left corner, where the last side starts.
void DrawPlotFrame(QPainter* painter, const TRGBAColor* color)
{
    if (!painter)
        return;
    const PlotAxisState& s = gState;
    SetPenColor(painter, AxisColor(painter, color));
    SetPenWidth(painter, 2);
    DrawNormalisedLine(painter, {s.viewportLeft, s.viewportBottom}, {s.viewportRight, s.viewportBottom});
    DrawNormalisedLine(painter, {s.viewportRight, s.viewportBottom}, {s.viewportRight, s.viewportTop});
    DrawNormalisedLine(painter, {s.viewportRight, s.viewportTop}, {s.viewportLeft, s.viewportTop});
    DrawNormalisedLine(painter, {s.viewportLeft, s.viewportTop}, {s.viewportLeft, s.viewportBottom});
    SetPenWidth(painter, 1);
}

// Non-finite coordinates count as 0. Finite ones are not limited here, so pixels outside the
// device can result.
QPoint NormalisedToPlotPixel(float u, float v)
{
    return QPoint(NormalisedToPixelX(std::isfinite(u) ? u : 0.0f, W()),
                  NormalisedToPixelY(std::isfinite(v) ? v : 0.0f, H()));
}

// The two coordinates are independent, so the one that is not asked for is passed as 0. No
// clamping: values outside the range give pixels outside the data window.
int PlotXToPixel(float x) { return NormalisedToPlotPixel(U(x), 0.0f).x(); }
int PlotYToPixel(float y) { return NormalisedToPlotPixel(0.0f, V(y)).y(); }

// Each end is moved onto the device edge coordinate by coordinate, not cut where the line crosses
// it, so a segment with an end far outside changes its slope.
void PlotLine(QPainter* painter, float x1, float y1, float x2, float y2)
{
    if (!painter)
        return;
    painter->drawLine(NormalisedToPlotPixel(Clamp01(U(x1)), Clamp01(V(y1))),
                      NormalisedToPlotPixel(Clamp01(U(x2)), Clamp01(V(y2))));
}

// Draws sample by sample without decimation. The clip is replaced by the data window for the time
// of the call and put back at the end; the pen is left black.
void PlotCurve(QPainter* painter, const float* x, const float* y, int n, int, int kind, const TRGBAColor* color)
{
    if (!painter || !x || !y || n <= 0)
        return;
    const PlotAxisState& s = gState;
    const bool hadClip = painter->hasClipping();
    const QRegion oldClip = painter->clipRegion();
    painter->setClipRect(DataWindowPixels());
    // Dark blue stands in when no colour is given.
    const QColor c = color ? ToColor(*color) : QColor::fromRgbF(0.0f, 0.0f, 0.5f, 1.0f);
    SetPenColor(painter, c);
    auto finite = [&](int i) { return std::isfinite(x[i]) && std::isfinite(y[i]); };
    if (StyleFills(kind) && n > 1) {
        // Step area: each sample's value up to the next sample's x, from the
        // zero line (or the window's edge when zero is outside it).
        for (int i = 0; i + 1 < n; ++i) {
            if (!finite(i) || !std::isfinite(x[i + 1]))
                continue;
            // The area is cut to the range. With a range of 2..10, y = 5 fills from 2 to 5; with a
            // range of -2..4, y = -3 fills from -2 to 0.
            const float low = y[i] < 0.0f ? std::max(s.yMin, y[i]) : std::max(0.0f, s.yMin);
            const float high = y[i] < 0.0f ? std::min(0.0f, s.yMax) : std::min(s.yMax, y[i]);
            const QPoint a = NormalisedToPlotPixel(Clamp01(U(x[i])), Clamp01(V(high)));
            const QPoint b = NormalisedToPlotPixel(Clamp01(U(x[i + 1])), Clamp01(V(low)));
            painter->fillRect(QRect(a, b).normalized(), c);
        }
    }
    if (StyleHasLines(kind) && n > 1)
        for (int i = 0; i + 1 < n; ++i)
            if (finite(i) && finite(i + 1))
                PlotLine(painter, x[i], y[i], x[i + 1], y[i + 1]);
    if (StyleHasMarkers(kind)) {
        painter->setBrush(Qt::NoBrush);
        for (int i = 0; i < n; ++i)
            if (finite(i)) {
                const QPoint p(PlotXToPixel(x[i]), PlotYToPixel(y[i]));
                painter->drawRect(QRect(p - QPoint(2, 2), p + QPoint(2, 2)));
            }
    }
    // Without an earlier clip the saved region is empty, and setting an empty region would hide
    // everything drawn later, so clipping is turned off instead.
    if (hadClip)
        painter->setClipRegion(oldClip);
    else
        painter->setClipping(false);
    SetBlackPen(painter);
}

// Needs device size, viewport and range in the state. The frame handed to PaintCurve is the pixel
// window computed from them; zoom and pan in the view keep their defaults, because the range is
// already the visible one.
void PlotStyledCurve(QPainter* painter, const float* x, const float* y, int n, const TPlotStyle& style)
{
    if (!painter || !x || !y || n <= 0)
        return;
    // The plot windows' curve painter, on the current device and window.
    const PlotAxisState& s = gState;
    TPlotView view;
    const QRect r = DataWindowPixels();
    view.frame = TPlotFrame{r.left(), r.top(), r.right(), r.bottom()};
    const TVisibleRange range{s.xMin, s.xMax, s.yMin, s.yMax};
    // Lines and outlines in the pen the caller drew with (1 after the axes).
    PaintCurve(*painter, QSize(W(), H()), view, range, x, y, n, style, nullptr, painter->pen().widthF());
    SetBlackPen(painter);
}

// The radius is in units of the y axis and is used for both directions, so the shape stays round
// whatever the x scale is.
void PlotCircle(QPainter* painter, float x, float y, float radius, const TPlotStyle& style)
{
    if (!painter)
        return;
    painter->setClipRect(DataWindowPixels());
    SetPenWidth(painter, style.lineWidth);
    const QPoint c(PlotXToPixel(x), PlotYToPixel(y));
    // Both ends are rounded to rows before the difference is taken. With H = 101, a scale of 0.1
    // and offset 0, y = 3 and radius 2 give rows 30 and 50, so rho is 20. The absolute value
    // covers a reversed y axis.
    const int rho = std::abs(RoundFloatToInt(float(H() - 1) * V(y)) - RoundFloatToInt(float(H() - 1) * V(y + radius)));
    SetPenColor(painter, ToColor(style.color));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRect(c.x() - rho, c.y() - rho, 2 * rho, 2 * rho));
    SetPenWidth(painter, 1);
    SetBlackPen(painter);
}

// Alignment 1 centres the text on x, 2 ends it there, and any other value starts it there. The
// shared pen is left at the start of the text.
void PlotText(QPainter* painter, float x, float y, const QString& text, int alignment)
{
    if (!painter)
        return;
    int px = PlotXToPixel(x);
    const int w = QFontMetrics(painter->font()).horizontalAdvance(text);
    if (alignment == 1)
        px -= w / 2;
    else if (alignment == 2)
        px -= w;
    MovePlotPen(float(px), float(PlotYToPixel(y)));
    DrawTextAtPen(painter, text);
}

// Any two opposite corners will do, since the rectangle is normalised; corners off the device are
// moved to its edge. Pen and brush are restored afterwards.
void FramePlotRect(QPainter* painter, float x1, float y1, float x2, float y2, const TRGBAColor& color)
{
    if (!painter)
        return;
    const QPoint a = NormalisedToPlotPixel(Clamp01(U(x1)), Clamp01(V(y1)));
    const QPoint b = NormalisedToPlotPixel(Clamp01(U(x2)), Clamp01(V(y2)));
    painter->save();
    SetPenColor(painter, ToColor(color));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(a, b).normalized());
    painter->restore();
}

void FillPlotRect(QPainter* painter, float x1, float y1, float x2, float y2, const TRGBAColor& color)
{
    if (!painter)
        return;
    const QPoint a = NormalisedToPlotPixel(Clamp01(U(x1)), Clamp01(V(y1)));
    const QPoint b = NormalisedToPlotPixel(Clamp01(U(x2)), Clamp01(V(y2)));
    // fillRect takes its colour directly and leaves pen and brush alone, so there is nothing to
    // save here.
    painter->fillRect(QRect(a, b).normalized(), ToColor(color));
}

// Takes normalised coordinates, not data values, and does not clamp them.
void DrawNormalisedLine(QPainter* painter, QPointF start, QPointF end)
{
    DrawPixelLine(painter, NormalisedToPlotPixel(float(start.x()), float(start.y())),
                  NormalisedToPlotPixel(float(end.x()), float(end.y())));
}

void DrawPixelLine(QPainter* painter, QPoint start, QPoint end)
{
    // The shared pen goes to the start of the line, not its end, and moves even without a painter.
    // A LineFromPlotPen call after this begins at the same start point.
    MovePlotPen(float(start.x()), float(start.y()));
    if (painter)
        painter->drawLine(start, end);
}

// The position is in device pixels, unlike the data or normalised arguments of most functions
// here.
void MovePlotPen(float x, float y)
{
    gState.penX = x;
    gState.penY = y;
}

// The pen stays where it is, so several calls in a row draw lines that spread from one point; a
// path needs MovePlotPen in between.
void LineFromPlotPen(QPainter* painter, float x, float y)
{
    if (painter)
        painter->drawLine(QPointF(gState.penX, gState.penY), QPointF(x, y));
}

void DrawTextAtPen(QPainter* painter, const QString& text)
{
    // The pen marks the left end of the baseline and does not advance; DrawPlotText moves it on
    // itself after each character.
    if (painter)
        painter->drawText(QPointF(gState.penX, gState.penY), text);
}

void PlotLegendSquare(QPainter* painter, float u, float v, float size, const TRGBAColor& color, float penWidth)
{
    if (!painter)
        return;
    SetPenWidth(painter, int(penWidth));
    const QPoint c = NormalisedToPlotPixel(u, v);
    // Half the side, measured along the device height for both directions so the shape is square.
    // With H = 101, v = 0.5 and size 0.1 the rows are 50 and 55, so rho is 5 and the side 10
    // pixels.
    const int rho = std::abs(RoundFloatToInt(float(H() - 1) * v) - RoundFloatToInt(float(H() - 1) * (v + size / 2)));
    const QRect square(c.x() - rho, c.y() - rho, 2 * rho, 2 * rho);
    painter->fillRect(square, ToColor(color));
    SetPenColor(painter, Qt::black);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(square);
    SetPenWidth(painter, 1);
    SetBlackPen(painter);
}

void PlotLabel(QPainter* painter, float u, float v, float size, float angle, const QString& text,
               const TRGBAColor* color)
{
    if (painter && color)
        SetPenColor(painter, ToColor(*color));
    // Text from the first dollar sign on is not drawn: "flux$2" shows as "flux", and a leading
    // dollar sign leaves nothing.
    const int dollar = text.indexOf(QLatin1Char('$'));
    DrawPlotText(painter, u, v, size, angle, dollar >= 0 ? text.left(dollar) : text);
}

void DrawPlotText(QPainter* painter, float u, float v, float, float, const QString& text)
{
    const QPoint p = NormalisedToPlotPixel(u, v);
    // A start left of or above the device draws nothing and leaves the shared pen where it was.
    if (!painter || p.x() < 0 || p.y() < 0)
        return;
    MovePlotPen(float(p.x()), float(p.y()));
    // Fixed 4-pixel advance per character; legend texts are short.
    for (const QChar c : text.left(15)) {
        DrawTextAtPen(painter, QString(c));
        // The pen ends 4 pixels further right for each character drawn, 40 pixels after ten
        // characters.
        gState.penX += 4.0f;
    }
}

void DrawXAxisTitle(QPainter* painter, const QString& text, float scale, const TRGBAColor* color)
{
    if (!painter)
        return;
    painter->save();
    QFont font = painter->font();
    // Qt reports -1 as the point size of a font that was set in pixels; such a font keeps its
    // size, as does one with a scale of zero or below.
    if (font.pointSizeF() > 0 && scale > 0.0f)
        font.setPointSizeF(font.pointSizeF() * scale);
    painter->setFont(font);
    if (color)
        SetPenColor(painter, ToColor(*color));
    const int w = QFontMetrics(font).horizontalAdvance(text);
    // Centred between the viewport edges, with the baseline 30 pixels below the bottom axis, the
    // same distance PaintPlot uses for its x unit.
    const int x = RoundFloatToInt(float(W() - 1) * (gState.viewportLeft + gState.viewportRight) / 2) - w / 2;
    const int y = H() - RoundFloatToInt(float(H() - 1) * gState.viewportBottom) + 30;
    painter->drawText(x, y, text);
    painter->restore();
}

void SetPenWidth(QPainter* painter, int width)
{
    if (!painter)
        return;
    QPen pen = painter->pen();
    // Negative widths become 0, which Qt draws as a cosmetic line one pixel wide.
    pen.setWidth(std::max(0, width));
    painter->setPen(pen);
}

namespace plot_primitives {
// Changes the width and keeps colour and style, so it can be mixed freely with SetPenColor and
// SetPenStyle.
void SetPenWidthF(QPainter* painter, qreal width)
{
    if (!painter)
        return;
    QPen pen = painter->pen();
    pen.setWidthF(width);
    painter->setPen(pen);
}
void SetPenStyle(QPainter* painter, Qt::PenStyle style)
{
    if (!painter)
        return;
    QPen pen = painter->pen();
    pen.setStyle(style);
    painter->setPen(pen);
}
} // namespace plot_primitives

void SetPenWidth1(QPainter* painter) { SetPenWidthF(painter, 1.0); }
void SetPenWidth2(QPainter* painter) { SetPenWidthF(painter, 2.0); }
void SetPenWidth3(QPainter* painter) { SetPenWidthF(painter, 3.0); }
void SetDashedPen(QPainter* painter) { SetPenStyle(painter, Qt::DashLine); }
void SetSolidPen(QPainter* painter) { SetPenStyle(painter, Qt::SolidLine); }
// Resets the colour alone: a dashed or wide pen stays dashed or wide.
void SetBlackPen(QPainter* painter)
{
    if (painter)
        SetPenColor(painter, Qt::black);
}

// Weighted brightness on a scale of 0 to 1, with green counting most. Pure red at 0.3 is dark,
// pure green at 0.59 is not. Alpha is ignored, so a fully transparent black counts as dark.
bool IsDarkBackground(const QColor& c) { return 0.3 * c.redF() + 0.59 * c.greenF() + 0.11 * c.blueF() < 0.4; }
