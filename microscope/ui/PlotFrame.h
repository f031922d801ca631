#pragma once
// A small data window for the microscope's plots: a frame inside a widget
// rectangle mapped to x and y data ranges, with axes, ticks and grid. A range
// of zero or non-finite width is widened so no axis collapses.
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;
class QColor;

struct TScopePlot {
    QRectF frame;  // pixels
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;

    // Viewport at normalised origin and size inside `area` (y from the top).
    static TScopePlot Inside(const QRectF& area, double left, double top, double width, double height, double x0,
                             double x1, double y0, double y1);
    QPointF ToPixel(double x, double y) const;
    double XToPixel(double x) const;
    double PixelToX(double px) const;
    void DrawAxes(QPainter& painter, bool grid, const QString& xLabel = QString()) const;
    // A curve over the first `count` points; filled: to the line y = 0.
    void DrawCurve(QPainter& painter, const float* x, const float* y, int count, const QColor& color, bool line,
                   bool filled) const;
};

// Tick positions of a "nice" step covering [a, b].
std::vector<double> ScopePlotTicks(double a, double b, int target = 6);
// A usable range: both ends finite and b > a (widened around a otherwise).
void ScopePlotRange(double& a, double& b);
