#pragma once
// Paints a plot (frame, axes with ticks, labels and grid, unit and complex
// mode labels, curves in their styles, error bars) into any QPainter: the
// plot window, the plot widget, the clipboard picture and exported PNG/PDF
// files all go through PaintPlot. Curves of many points are drawn min/max
// decimated, a few points per pixel column.
#include "plots/PlotData.h"
#include "plots/PlotView.h"
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

struct TPlotPaintOptions {
    TPlotViewport viewport;
    bool fillBackground = true;
    // The widget's look: filled white with black lines, or (false) on the
    // painter's background, whose luminance picks black or white for the
    // frame, the axes and the optional frame round the whole widget.
    bool whiteBackground = true;
    bool drawFrame = false;
    int frameWidth = 1;
    bool xTickLabels = true, yTickLabels = true;
    bool xGrid = true, yGrid = true;
    bool redrawAxes = true;     // axes once more over the curves
    bool gridOverCurves = false; // that second pass draws the grid too (the widget)
    bool widgetTicks = false;   // the widget's step thresholds
    bool widgetPlotRect = false; // the widget's plot rectangle rule, else the window's
    bool errorBars = true;
    QString modeLabel;          // complex display mode, above the plot
    double zoom = 1.0, originX = 0.0, originY = 0.0;
    // Drawn as the one curve instead of the data's curves when not null.
    const std::vector<QPointF>* pointList = nullptr;
    // A host's own drawing after the curves, under the axes drawn again.
    std::function<void(QPainter&, const TPlotView&)> overCurves;
};

// The view the paint used (frame, zoom, pan) for overlays and the mouse.
TPlotView PlotViewFor(QSize size, const TPlotPaintOptions& options);
TPlotView PaintPlot(QPainter& painter, QSize size, const TPlotData& data, const TPlotPaintOptions& options);

// The frame round a whole widget (nothing without drawFrame): its right
// edge frameWidth + 1 and its bottom edge frameWidth in; black, or by the
// background's luminance when the widget is not white.
void PaintWidgetFrame(QPainter& painter, QSize size, const TPlotPaintOptions& options, bool black = false);

// Draws one curve of n points in its style inside the frame for the
// visible range (exposed for the benchmark and the widget subclasses).
// Lines, crosses, outlines and error bars take penWidth (the plot hosts
// draw them 2 pixels wide).
void PaintCurve(QPainter& painter, QSize size, const TPlotView& view, const TVisibleRange& range, const float* x,
                const float* y, int n, const TPlotStyle& style, const TGraphErrorBars* errors = nullptr,
                double penWidth = 2.0);
