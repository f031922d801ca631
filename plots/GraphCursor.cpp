/*
 * Keeps a plot cursor attached to a curve sample rather than to the mouse. The constructor and
 * MoveTo turn a pixel column into a sample with ScreenToCurvePoint, then map that sample back with
 * DataToScreen, so the stored pixel is the sample's and not the pointer's. Refresh goes from the
 * stored pixel to new data values, and Draw goes from the values to a new pixel, so after a data
 * change Refresh has to run before Draw.
 */
#include "plots/GraphCursor.h"

#include "core/Rounding.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// Unit texts longer than the labels hold are kept whole: a label is short
// anyway, and a cut unit would be wrong.
QString UnitOf(const QString& unit) { return unit.left(31); }
} // namespace

TGraphCursor::TGraphCursor(const TPlotData& data, const TPlotView& view, QPoint press,
                           const std::vector<QPointF>* pointList)
    : fFrame(view.frame)
{
    SetStripAt(press.x());
    fWholeNumbers = data.width - 1 == RoundToInt(double(data.xMax) - data.xMin);
    fXUnit = UnitOf(data.xUnit);
    fYUnit = UnitOf(data.yUnit);
    const QPointF p = ScreenToCurvePoint(data, view, press.x(), pointList);
    fX = p.x();
    fY = p.y();
    const QPoint s = DataToScreen(data, view, fX, fY);
    fPixelX = s.x();
    fPixelY = s.y();
}

void TGraphCursor::SetStripAt(int px)
{
    // QRect built from two corner points includes both, so px = 100 gives the five columns 98 to
    // 102.
    fStrip = QRect(QPoint(px - 2, fFrame.top), QPoint(px + 2, fFrame.bottom));
}

bool TGraphCursor::StripContains(QPoint p) const { return fStrip.contains(p); }

void TGraphCursor::MoveTo(const TPlotData& data, const TPlotView& view, QPoint p,
                          const std::vector<QPointF>* pointList)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, even when the frame has no width.
    const int px = std::clamp(p.x(), fFrame.left, std::max(fFrame.left, fFrame.right));
    SetStripAt(px);
    const QPointF c = ScreenToCurvePoint(data, view, px, pointList);
    fX = c.x();
    fY = c.y();
    const QPoint s = DataToScreen(data, view, fX, fY);
    fPixelX = s.x();
    fPixelY = s.y();
}

void TGraphCursor::Refresh(const TPlotData& data, const TPlotView& view, const std::vector<QPointF>* pointList)
{
    fWholeNumbers = data.width == RoundToInt(double(data.dataXMax) - data.dataXMin) + 1;
    // fPixelX still holds the column from the last placement, move or draw; drawing first would
    // overwrite it using the old x value.
    const QPointF c = ScreenToCurvePoint(data, view, fPixelX, pointList);
    fX = c.x();
    fY = c.y();
}

QString TGraphCursor::XLabel() const
{
    if (fWholeNumbers)
        return QString::asprintf("%d", RoundToInt(fX)) + fXUnit;
    return QString::asprintf("%.2f", fX) + fXUnit;
}

QString TGraphCursor::YLabel() const
{
    // A zero scale leaves the value undivided.
    const double y = fYScale != 0.0f ? fY / fYScale : fY;
    return QString::asprintf("%.4f", y) + fYUnit;
}

void TGraphCursor::Draw(QPainter& painter, const TPlotData& data, const TPlotView& view)
{
    const QPoint s = DataToScreen(data, view, fX, fY);
    fPixelX = s.x();
    // A sample above or below the shown range keeps its marker on the frame's edge; fY and its
    // label stay unclamped.
    fPixelY = std::clamp(double(s.y()), double(fFrame.top), double(std::max(fFrame.top, fFrame.bottom)));
    painter.save();
    QFont font = painter.font();
    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QPen(Qt::red, 1));
    const int x = int(fPixelX), y = int(fPixelY);
    painter.drawLine(x, fStrip.top(), x, fStrip.bottom());
    painter.setPen(QPen(Qt::yellow, 3));
    painter.drawRect(QRect(QPoint(x - 3, y - 3), QPoint(x + 3, y + 3)));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(QRect(QPoint(x - 4, y - 4), QPoint(x + 4, y + 4)));
    painter.setPen(Qt::red);
    painter.drawText(x + 2, fStrip.bottom() - 10, XLabel());
    // Nine tenths of the way up from the bottom: with top 0 and bottom 200 the label's baseline is
    // at 20.
    const double top = fFrame.bottom + 0.9 * (fFrame.top - fFrame.bottom);
    painter.drawText(x + 4, int(top), YLabel());
    painter.restore();
}
