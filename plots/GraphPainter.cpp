/*
 * Paints curves with a frame, ticks and titles into a rectangle of the caller's painter. DrawGraph
 * takes the margins off the area, then sends ticks, zero lines and samples through one
 * data-to-pixel mapping, which keeps them aligned. Ticks and text lie in the margins, so they come
 * before the clip to the frame that bounds the curves. The painter's state is saved on entry and
 * restored on both ways out.
 */
#include "plots/GraphPainter.h"

#include "plots/GraphData.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {
constexpr int kLeftRoom = 64;
constexpr int kBottomRoom = 40;
constexpr int kTopRoom = 12;
constexpr int kRightRoom = 16;

QColor CurveColor(int index)
{
    static const std::array<QColor, 6> colours = {QColor(0, 0, 0), QColor(200, 0, 0), QColor(0, 130, 0),
                                                  QColor(0, 0, 220), QColor(200, 120, 0), QColor(150, 0, 170)};
    // Colours repeat after six curves: index 7 gives 7 % 6 = 1, the red of the second curve.
    return colours[size_t(index) % colours.size()];
}
} // namespace

// An area of 400 by 300 leaves a frame of 320 by 248. An area narrower than 80 or lower than 52
// gives a negative size, which DrawGraph catches before it draws.
QRect GraphPlotFrame(const QRect& area)
{
    return area.adjusted(kLeftRoom, kTopRoom, -kRightRoom, -kBottomRoom);
}

QPointF GraphToPixel(const TGraphData& data, const QRect& frame, const QPointF& point)
{
    const QRectF& l = data.limits;
    const double fx = l.width() > 0.0 ? (point.x() - l.left()) / l.width() : 0.5;
    const double fy = l.height() > 0.0 ? (point.y() - l.top()) / l.height() : 0.5;
    // Pixel y grows downwards while values grow upwards, hence the subtraction: a quarter of the
    // way up a frame 248 high is 62 pixels above its bottom.
    return QPointF(frame.left() + fx * frame.width(), frame.bottom() - fy * frame.height());
}

void DrawGraph(QPainter& painter, const QRect& area, const TGraphData& data, int style, const QString& xLabel,
               const QString& yLabel)
{
    painter.save();
    painter.fillRect(area, Qt::white);
    const QRect frame = GraphPlotFrame(area);
    if (frame.width() < 4 || frame.height() < 4 || data.empty) {
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics fm = painter.fontMetrics();
    QPen axisPen(Qt::black);
    axisPen.setWidth(1);
    painter.setPen(axisPen);
    painter.drawRect(frame);

    // Ticks and labels.
    for (double t : AxisTicks(data.limits.left(), data.limits.right())) {
        const double px = GraphToPixel(data, frame, QPointF(t, data.limits.top())).x();
        painter.drawLine(QPointF(px, frame.bottom()), QPointF(px, frame.bottom() + 4));
        const QString text = QString::number(t, 'g', 5);
        painter.drawText(QPointF(px - fm.horizontalAdvance(text) / 2.0, frame.bottom() + 6 + fm.ascent()), text);
    }
    for (double t : AxisTicks(data.limits.top(), data.limits.bottom())) {
        const double py = GraphToPixel(data, frame, QPointF(data.limits.left(), t)).y();
        painter.drawLine(QPointF(frame.left() - 4, py), QPointF(frame.left(), py));
        const QString text = QString::number(t, 'g', 5);
        painter.drawText(QPointF(frame.left() - 6 - fm.horizontalAdvance(text), py + fm.ascent() / 2.0), text);
    }
    if (!xLabel.isEmpty())
        painter.drawText(QRect(frame.left(), area.bottom() - fm.height(), frame.width(), fm.height()),
                         Qt::AlignHCenter, xLabel);
    if (!yLabel.isEmpty()) {
        painter.save();
        painter.translate(area.left() + fm.height(), frame.center().y());
        // After the turn, text x runs up the screen, so the rectangle is as wide as the frame is
        // high and centred on the translated origin. The inner save and restore keep the turn away
        // from the drawing below.
        painter.rotate(-90.0);
        painter.drawText(QRect(-frame.height() / 2, -fm.height(), frame.height(), fm.height()), Qt::AlignHCenter,
                         yLabel);
        painter.restore();
    }

    // Argand plots: axes through the origin when it is in view.
    if (style == kArgandCurve) {
        QPen zeroPen(QColor(160, 160, 160));
        zeroPen.setStyle(Qt::DashLine);
        painter.setPen(zeroPen);
        const QPointF o = GraphToPixel(data, frame, QPointF(0.0, 0.0));
        if (o.x() > frame.left() && o.x() < frame.right())
            painter.drawLine(QPointF(o.x(), frame.top()), QPointF(o.x(), frame.bottom()));
        if (o.y() > frame.top() && o.y() < frame.bottom())
            painter.drawLine(QPointF(frame.left(), o.y()), QPointF(frame.right(), o.y()));
    }

    painter.setClipRect(frame);
    int index = 0;
    for (const TGraphCurve& curve : data.curves) {
        // The index advances before the empty check, so an empty curve still uses up its colour
        // and the later ones keep theirs.
        const QColor colour = CurveColor(index++);
        QPen pen(colour);
        pen.setWidthF(1.0);
        painter.setPen(pen);
        if (curve.points.empty())
            continue;
        QPainterPath path(GraphToPixel(data, frame, curve.points.front()));
        for (size_t i = 1; i < curve.points.size(); ++i)
            path.lineTo(GraphToPixel(data, frame, curve.points[i]));
        painter.drawPath(path);
        // Markers only where they stay distinguishable.
        if (style == kArgandCurve && curve.points.size() <= 4096) {
            painter.setBrush(colour);
            for (const QPointF& p : curve.points)
                painter.drawEllipse(GraphToPixel(data, frame, p), 2.0, 2.0);
            // A brush left set would fill the next curve's path as an area.
            painter.setBrush(Qt::NoBrush);
        }
    }
    painter.restore();
}
