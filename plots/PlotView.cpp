/*
 * Maps between data values and pixels and turns pointer input into a new data window. DataToScreen
 * and ScreenToData are opposite mappings over the view's frame, zoom and origin; curve picking,
 * rectangle zoom and hand drags start from ScreenToData. The view is only read here, while
 * ZoomAbout, ZoomToPixelRect and HandDrag rewrite the limits in the plot data, so later mappings
 * change with them. HandModeAt yields the mode numbers that HandDrag takes.
 */
#include "plots/PlotView.h"

#include "core/Rounding.h"

#include <algorithm>
#include <cmath>

int NormalisedToPixelX(float u, int width) { return RoundFloatToInt(float(width - 1) * u); }
// Pixels grow downwards, so v is flipped: at height 101, v = 0.1 gives 101 - 10 = 91.
int NormalisedToPixelY(float v, int height) { return height - RoundFloatToInt(float(height - 1) * v); }

TPlotFrame PlotFrameFor(int width, int height, const TPlotViewport& viewport)
{
    TPlotFrame f;
    f.left = NormalisedToPixelX(viewport.left, width);
    f.right = NormalisedToPixelX(viewport.right, width);
    f.top = NormalisedToPixelY(viewport.top, height);
    f.bottom = NormalisedToPixelY(viewport.bottom, height);
    return f;
}

TPlotFrame WindowPlotRect(int width, int height)
{
    // Subtracting the same truncated tenth keeps opposite margins equal: width 505 gives 50 and
    // 455.
    return TPlotFrame{width / 10, height / 10, width - width / 10, height - height / 10};
}

TPlotFrame WidgetPlotRect(int width, int height, const TPlotViewport& viewport)
{
    const double b = viewport.bottom, h = double(viewport.top) - viewport.bottom;
    TPlotFrame f;
    f.left = RoundFloatToInt(float(width) * viewport.left);
    f.top = RoundToInt((1.0 - b - h) * height);
    f.right = RoundFloatToInt(float(width) * viewport.right);
    // Truncated, whereas the top row is rounded: at height 101 and bottom 0.25, 75.75 becomes 75.
    f.bottom = int((1.0 - b) * height);
    return f;
}

QRect PlotClipRect(const TPlotView& view)
{
    const TPlotFrame& p = view.PlotRect();
    return QRect(p.left, p.top, p.Width(), p.Height());
}

TVisibleRange VisibleRange(const TPlotData& data, const TPlotView& view)
{
    TVisibleRange r;
    const TPlotFrame& p = view.PlotRect();
    // The origin is a pixel offset of the zoomed plot. With width 100, zoom 2, originX -50 and
    // data 0 to 10, the zoomed width is 200 and the visible x runs from 2.5 to 7.5. The minimum of
    // 1 keeps an empty rectangle from dividing by zero.
    const double w2 = std::max(1, p.Width()) * view.zoom;
    const double h2 = std::max(1, p.Height()) * view.zoom;
    const double dx = double(data.xMax) - data.xMin;
    const double dy = double(data.yMax) - data.yMin;
    r.xMin = float(data.xMin - view.originX * dx / w2);
    r.xMax = float(data.xMin + (p.Width() - view.originX) * dx / w2);
    r.yMin = float(data.yMax - (p.Height() - view.originY) * dy / h2);
    r.yMax = float(data.yMax + view.originY * dy / h2);
    return r;
}

QPoint DataToScreen(const TPlotData& data, const TPlotView& view, double x, double y)
{
    const TPlotFrame& f = view.frame;
    const double dx = double(data.xMax) - data.xMin;
    const double dy = double(data.yMax) - data.yMin;
    // A zero data range or a non-finite value falls back to the left or top edge, so neither a
    // division by zero nor a NaN reaches the rounding.
    const double fx = dx != 0.0 && std::isfinite(x) ? (x - data.xMin) / dx : 0.0;
    const double fy = dy != 0.0 && std::isfinite(y) ? (data.yMax - y) / dy : 0.0;
    return QPoint(RoundToInt(f.left + fx * (f.Width() * view.zoom) + view.originX),
                  RoundToInt(f.top + fy * (f.Height() * view.zoom) + view.originY));
}

QPointF ScreenToData(const TPlotData& data, const TPlotView& view, double px, double py)
{
    const TPlotFrame& f = view.frame;
    const double w = f.Width() * view.zoom;
    const double h = f.Height() * view.zoom;
    // A frame without width or height cannot be inverted, so the left or top data limit stands in.
    const double x = w != 0.0 ? (px - f.left - view.originX) / w * (double(data.xMax) - data.xMin) + data.xMin
                              : double(data.xMin);
    const double y = h != 0.0 ? data.yMax - (double(data.yMax) - data.yMin) * (py - f.top - view.originY) / h
                              : double(data.yMax);
    return QPointF(x, y);
}

QPointF ScreenToCurvePoint(const TPlotData& data, const TPlotView& view, double px,
                           const std::vector<QPointF>* pointList)
{
    // Only x of the result is used, so the row passed does not matter.
    const double x = ScreenToData(data, view, px, view.frame.top).x();
    if (pointList && !pointList->empty()) {
        const std::vector<QPointF>& p = *pointList;
        // The first and last points serve as the x limits, which relies on points sorted by
        // ascending x. Outside them the pointer's own x comes back with y = 0.
        if (x < p.front().x() || x > p.back().x())
            return QPointF(x, 0.0);
        size_t best = 0;
        double bestDistance = std::fabs(x - p[0].x());
        for (size_t i = 1; i < p.size(); ++i)
            if (std::fabs(x - p[i].x()) < bestDistance) {
                bestDistance = std::fabs(x - p[i].x());
                best = i;
            }
        return p[best];
    }
    const int g = data.activeGraph;
    const int m = data.PointCount(g);
    if (m <= 0)
        return QPointF(x, 0.0);
    const float* xs = data.X(g);
    const float* ys = data.Y(g);
    if (x < xs[0] || x > xs[m - 1])
        return QPointF(x, 0.0);
    // The strict comparison below keeps the earlier of two equally near samples.
    int best = 0;
    double bestDistance = std::fabs(x - xs[0]);
    for (int k = 1; k < m; ++k) {
        const double d = std::fabs(x - xs[k]);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return QPointF(xs[best], ys[best]);
}

namespace {
double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    // The projection is clamped to the segment, so beyond an end the distance is to that end
    // point; a zero-length segment is treated as its start point.
    double t = len2 > 0.0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}
} // namespace

int FindNearestGraph(const TPlotData& data, const TPlotView& view, QPoint point)
{
    if (data.curveCount < 2)
        return 0;
    const QPointF d = ScreenToData(data, view, point.x(), point.y());
    const double X = d.x(), Y = d.y();
    // Distances are in data units, not pixels. Graph 0 is the answer when no curve yields a
    // candidate, and a tie keeps the lower index.
    double best = 1e20;
    int bestGraph = 0;
    for (int k = 0; k < data.curveCount; ++k) {
        const int n = data.PointCount(k);
        const float* x = data.X(k);
        const float* y = data.Y(k);
        // Here x need not ascend along the curve, so the segments are searched one by one instead
        // of being indexed by x.
        if (data.argand) {
            for (int j = 0; j + 1 < n; ++j) {
                const double dist = PointSegmentDistance(X, Y, x[j], y[j], x[j + 1], y[j + 1]);
                if (dist < best) {
                    best = dist;
                    bestGraph = k;
                }
            }
            continue;
        }
        if (n < 2)
            continue;
        const double step = double(x[1]) - x[0];
        // Coincident first samples give no spacing to index with.
        if (step == 0.0 || !std::isfinite(step))
            continue;
        // Indexing assumes even spacing: with first x 0 and step 0.5, X = 1.2 gives sample 2.
        // Truncation also lets a pointer less than one step left of the first sample use sample 0.
        const double jd = std::trunc((X - x[0]) / step);
        // Checked as a double, before the conversion to int, so a huge or NaN index is rejected
        // and j + 1 stays within the samples.
        if (!(jd >= 0.0) || jd + 1.0 >= double(n))
            continue;
        const int j = int(jd);
        const double dist = PointSegmentDistance(X, Y, X, y[j], X + step, y[j + 1]);
        if (dist < best) {
            best = dist;
            bestGraph = k;
        }
    }
    return bestGraph;
}

void ZoomAbout(TPlotData& data, double x0, double y0, double f)
{
    if (!(f > 0.0) || !std::isfinite(f) || !std::isfinite(x0) || !std::isfinite(y0))
        return;
    // Dividing both distances by f keeps the point at the same relative place: 0 to 10 about 4
    // with f = 2 becomes 2 to 7, with 4 still at 40 percent. Factors below 1 widen the window.
    const double x1 = x0 - (x0 - data.xMin) / f, x2 = x0 + (data.xMax - x0) / f;
    const double y1 = y0 - (y0 - data.yMin) / f, y2 = y0 + (data.yMax - y0) / f;
    // Stop at float resolution rather than collapsing the window.
    if (!(float(x2) > float(x1)) || !(float(y2) > float(y1)) || !std::isfinite(x2 - x1) || !std::isfinite(y2 - y1))
        return;
    data.xMin = float(x1), data.xMax = float(x2), data.yMin = float(y1), data.yMax = float(y2);
}

void ZoomToPixelRect(TPlotData& data, const TPlotView& view, const QRect& rect)
{
    // Normalising allows a drag in any direction. Both corners must be converted before a limit is
    // written, because ScreenToData reads the limits. A rectangle one pixel wide or high gives
    // equal corners and changes nothing.
    const QRect r = rect.normalized();
    const QPointF a = ScreenToData(data, view, r.left(), r.top());
    const QPointF b = ScreenToData(data, view, r.right(), r.bottom());
    if (!(float(b.x()) > float(a.x())) || !(float(a.y()) > float(b.y())))
        return;
    data.xMin = float(a.x());
    data.yMax = float(a.y());
    data.xMax = float(b.x());
    data.yMin = float(b.y());
}

double WheelZoomFactor(int angleDelta)
{
    // Zero means no zoom, and ZoomAbout ignores that factor. Otherwise a delta of 240 gives 1.2
    // and -240 gives 1 / 1.2, so opposite turns cancel out.
    if (std::abs(angleDelta) < 6)
        return 0.0;
    return std::pow(1.2, double(angleDelta) / 240.0);
}

double ClickZoomFactor(bool shift, bool alt)
{
    // Alt gives the reciprocal of the factor the same click has without it.
    if (alt)
        return shift ? 0.5 : 1.0 / 1.1;
    return shift ? 2.0 : 1.1;
}

int HandModeAt(const TPlotFrame& f, QPoint p)
{
    if (p.x() >= f.left + 8 && p.x() <= f.right - 8 && p.y() >= f.top + 8 && p.y() <= f.bottom - 8)
        return 1;
    // The edge bands reach 8 pixels to either side of the frame line. Near a corner both bands can
    // match, and the x stretch, tested first, wins.
    const int L = f.left - 8, T = f.top - 8, R = f.right + 8, B = f.bottom + 8;
    if (p.x() < L || p.x() > R || p.y() < T || p.y() > B)
        return 0;
    if (p.x() > L + 10 && p.x() < R - 10 && (p.y() > B - 16 || p.y() < T + 16))
        return 2;
    if (p.y() > T + 10 && p.y() < B - 10 && (p.x() < L + 16 || p.x() > R - 16))
        return 3;
    return 0;
}

void HandDrag(TPlotData& data, const TPlotView& view, int mode, QPoint previous, QPoint current)
{
    const TPlotFrame& f = view.frame;
    const int dx = current.x() - previous.x();
    const int dy = current.y() - previous.y();
    // Taken before the branches move any limit, since the mapping depends on them.
    const QPointF at = ScreenToData(data, view, current.x(), current.y());
    if (mode == 1) {
        if (f.Width() <= 0 || f.Height() <= 0)
            return;
        // The window moves against the pointer so the curves move with it: 50 of 500 pixels to the
        // right turns 0 to 10 into -1 to 9. The y limits take the opposite sign because pixels
        // grow downwards.
        const float h = (data.xMax - data.xMin) * float(dx) / float(f.Width());
        data.xMin -= h;
        data.xMax -= h;
        const float g = (data.yMax - data.yMin) * float(dy) / float(f.Height());
        data.yMin += g;
        data.yMax += g;
    } else if (mode == 2) {
        // Stretch x about xMin: the grabbed data x follows the pointer.
        if (current.x() >= f.right || current.x() <= f.left)
            return;
        // The quotient is data units per pixel at the pointer. With a frame from 0 to 100, data 0
        // to 10 and an unzoomed view, dragging from 50 to 60 gives 4 / 40 * 10 = 1, so xMax
        // becomes 9. The check above keeps the divisor positive.
        const double xMax = data.xMax - (data.xMax - at.x()) / double(f.right - current.x()) * dx;
        if (float(xMax) > data.xMin)
            data.xMax = float(xMax);
    } else if (mode == 3) {
        if (current.y() <= f.top || current.y() >= f.bottom)
            return;
        // The pointer lies below the top, so the divisor is negative: dragging up lowers yMax and
        // stretches the curves, dragging down raises it.
        const double yMax = data.yMax - (data.yMax - at.y()) / double(f.top - current.y()) * dy;
        if (float(yMax) > data.yMin)
            data.yMax = float(yMax);
    }
}

void ResetViewRanges(TPlotData& data, float xScale) { FitShownRanges(data, xScale); }
