/*
 * Maps data coordinates to pixels inside a plot frame and paints axes and curves there. Inside
 * builds the viewport and passes both ranges through ScopePlotRange, because the mapping divides
 * by their widths. DrawAxes and DrawCurve place their points with XToPixel and ToPixel, so ticks
 * and curves agree. Both save the painter first and restore it at the end.
 */
#include "microscope/ui/PlotFrame.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

// Works in place. Equal ends of 10 become 5 and 15, two zeros become -0.5 and 0.5, and a reversed
// pair is swapped.
void ScopePlotRange(double& a, double& b)
{
    if (!std::isfinite(a))
        a = 0;
    // Runs after a is made finite, so b is finite too.
    if (!std::isfinite(b))
        b = a + 1;
    if (b < a)
        std::swap(a, b);
    // The limit grows with a, since a tiny width beside a large number is lost in rounding.
    if (b - a < 1e-12 * std::max(1.0, std::fabs(a))) {
        const double half = std::max(std::fabs(a) * 0.5, 0.5);
        a -= half;
        b += half;
    }
}

// For 0 to 10 and target 6, raw is 1.67 and mag is 1, so the step is 2 and the ticks are 0, 2, 4,
// 6, 8, 10.
std::vector<double> ScopePlotTicks(double a, double b, int target)
{
    ScopePlotRange(a, b);
    const double raw = (b - a) / std::max(1, target);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    std::vector<double> ticks;
    // The small tolerances keep a tick that rounding pushes just past either end. The limit of 100
    // also ends the loop if step is too small to change t.
    for (double t = std::ceil(a / step - 1e-9) * step; t <= b + step * 1e-9 && ticks.size() < 100; t += step)
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

TScopePlot TScopePlot::Inside(const QRectF& area, double left, double top, double width, double height, double x0,
                              double x1, double y0, double y1)
{
    TScopePlot f;
    f.frame = QRectF(area.left() + left * area.width(), area.top() + top * area.height(), width * area.width(),
                     height * area.height());
    ScopePlotRange(x0, x1);
    ScopePlotRange(y0, y1);
    f.x0 = x0;
    f.x1 = x1;
    f.y0 = y0;
    f.y1 = y1;
    return f;
}

double TScopePlot::XToPixel(double x) const { return frame.left() + (x - x0) / (x1 - x0) * frame.width(); }

// Inverse of XToPixel; the frame must have a width other than zero.
double TScopePlot::PixelToX(double px) const { return x0 + (px - frame.left()) / frame.width() * (x1 - x0); }

QPointF TScopePlot::ToPixel(double x, double y) const
{
    // Pixel y grows downwards, so y0 lies on the bottom edge. Values outside the range land
    // outside the frame.
    return QPointF(XToPixel(x), frame.bottom() - (y - y0) / (y1 - y0) * frame.height());
}

void TScopePlot::DrawAxes(QPainter& painter, bool grid, const QString& xLabel) const
{
    painter.save();
    const QFontMetrics fm = painter.fontMetrics();
    for (double t : ScopePlotTicks(x0, x1)) {
        const double px = XToPixel(t);
        if (grid) {
            painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
            painter.drawLine(QPointF(px, frame.top()), QPointF(px, frame.bottom()));
        }
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(px, frame.bottom()), QPointF(px, frame.bottom() + 4));
        const QString s = QString::number(t, 'g', 4);
        // drawText takes the baseline, hence the added ascent.
        painter.drawText(QPointF(px - fm.horizontalAdvance(s) / 2.0, frame.bottom() + 5 + fm.ascent()), s);
    }
    for (double t : ScopePlotTicks(y0, y1)) {
        const double py = ToPixel(x0, t).y();
        if (grid) {
            painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
            painter.drawLine(QPointF(frame.left(), py), QPointF(frame.right(), py));
        }
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(frame.left() - 4, py), QPointF(frame.left(), py));
        const QString s = QString::number(t, 'g', 4);
        painter.drawText(QPointF(frame.left() - 6 - fm.horizontalAdvance(s), py + fm.ascent() / 2.0 - 1), s);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // Drawn after the grid so the dotted lines don't cover the border; without a brush the inside
    // stays as it is.
    painter.drawRect(frame);
    if (!xLabel.isEmpty())
        painter.drawText(QPointF(frame.center().x() - fm.horizontalAdvance(xLabel) / 2.0,
                                 frame.bottom() + 8 + 2 * fm.height()),
                         xLabel);
    painter.restore();
}

void TScopePlot::DrawCurve(QPainter& painter, const float* x, const float* y, int count, const QColor& color,
                           bool line, bool filled) const
{
    // The first point is read unconditionally below.
    if (count < 1)
        return;
    painter.save();
    painter.setClipRect(frame);
    QPainterPath path(ToPixel(x[0], y[0]));
    for (int i = 1; i < count; ++i)
        path.lineTo(ToPixel(x[i], y[i]));
    if (filled) {
        // The outline goes up from y = 0 to the curve, along it and back down to y = 0, so points
        // should come in x order.
        QPainterPath area(ToPixel(x[0], 0));
        area.connectPath(path);
        area.lineTo(ToPixel(x[count - 1], 0));
        area.closeSubpath();
        QColor fill = color;
        if (line)
            fill.setAlphaF(0.45f);
        painter.fillPath(area, fill);
    }
    if (line) {
        // Takes the colour given but keeps the line width the caller set on the painter.
        painter.setPen(QPen(color, painter.pen().widthF()));
        painter.drawPath(path);
    }
    painter.restore();
}
