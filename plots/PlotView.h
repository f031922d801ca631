#pragma once
// Data <-> pixel conversions of a plot and the view changes of the mouse
// tools (zoom about a point, zoom to a rectangle, pan and stretch), for the
// plot window and the plot widget alike. Pure: the plot rectangle in
// pixels, the host's zoom and pan, and the shown ranges of TPlotData.
#include "plots/PlotData.h"
#include <QPoint>
#include <QPointF>
#include <QRect>

// The viewport inside the painted area, normalised, y counted upwards.
struct TPlotViewport {
    float left = 0.1f, bottom = 0.1f, right = 0.9f, top = 0.9f;
};

// The plot rectangle in pixels (right and bottom are the last column and
// row the viewport covers).
struct TPlotFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(QPoint p) const { return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom; }
};

// Normalised -> pixel: x = R((W-1)u), y = H - R((H-1)v).
int NormalisedToPixelX(float u, int width);
int NormalisedToPixelY(float v, int height);
TPlotFrame PlotFrameFor(int width, int height, const TPlotViewport& viewport = {});
// The plot window's plot rectangle: its area inset by W/10 and H/10 on each side.
TPlotFrame WindowPlotRect(int width, int height);
// The plot widget's: left R(W l), top RoundToInt((1 - b - h) H), right
// R((l + w) W), bottom the integer part of (1 - b) H.
TPlotFrame WidgetPlotRect(int width, int height, const TPlotViewport& viewport);

struct TPlotView {
    TPlotFrame frame;
    // The host's plot rectangle (right and bottom exclusive): it clips the
    // overlays and its size is the pixel unit of zoom and pan. Empty: the frame.
    TPlotFrame plot;
    const TPlotFrame& PlotRect() const { return plot.Width() > 0 && plot.Height() > 0 ? plot : frame; }
    double zoom = 1.0;
    double originX = 0.0, originY = 0.0; // pan in pixels
};

// The plot rectangle as a clip.
QRect PlotClipRect(const TPlotView& view);

struct TVisibleRange {
    float xMin = 0.0f, xMax = 1.0f, yMin = 0.0f, yMax = 1.0f;
};
// The data window actually shown: the shown ranges after zoom and pan,
// the top-left corner (xMin, yMax) staying at the frame's top-left.
TVisibleRange VisibleRange(const TPlotData& data, const TPlotView& view);

// Pixel of a data point, rounded half away from zero. A degenerate range
// or frame maps everything onto the frame's left or top edge.
QPoint DataToScreen(const TPlotData& data, const TPlotView& view, double x, double y);
QPointF ScreenToData(const TPlotData& data, const TPlotView& view, double px, double py);

// The sample of the active curve nearest in x to a pixel column and its
// value; outside the curve's x extent (x, 0). Works on the point list when
// one is given and not empty.
QPointF ScreenToCurvePoint(const TPlotData& data, const TPlotView& view, double px,
                           const std::vector<QPointF>* pointList = nullptr);
// The curve nearest to a pixel point (0 with fewer than two curves).
int FindNearestGraph(const TPlotData& data, const TPlotView& view, QPoint point);

// Zooms the shown ranges about a data point by factor f (> 1 zooms in).
void ZoomAbout(TPlotData& data, double x0, double y0, double f);
// Shows the data rectangle spanned by two pixel corners.
void ZoomToPixelRect(TPlotData& data, const TPlotView& view, const QRect& rect);
// The wheel factor for an angle delta in eighths of a degree (0: ignore).
double WheelZoomFactor(int angleDelta);
// Click factors of the zoom tool: 1.1, 2 with Shift, 1/1.1 with Alt, 0.5
// with both.
double ClickZoomFactor(bool shift, bool alt);

// Hand tool: 1 pan (inside the frame inset by 8), 2 stretch x (near the top
// or bottom edge), 3 stretch y (near the left or right edge), 0 nothing.
int HandModeAt(const TPlotFrame& frame, QPoint p);
// Applies one hand drag step from previous to current pixel.
void HandDrag(TPlotData& data, const TPlotView& view, int mode, QPoint previous, QPoint current);

// The ranges after a double click with the zoom tool: the data extremes
// with the margins of the fitting rule.
void ResetViewRanges(TPlotData& data, float xScale);
