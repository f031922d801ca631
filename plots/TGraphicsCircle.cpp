#include "plots/TGraphicsCircle.h"
#include "plots/PlotView.h"
#include "plots/TGraphWindow.h"
#include <QPainter>
#include <cmath>

TGraphicsCircle::TGraphicsCircle(double x, double y, double radius, const QColor& colour)
    : fX(x), fY(y), fRadius(std::abs(radius)), fColour(colour)
{
    SetType(kKind);
}

void TGraphicsCircle::Draw(QPainter* painter)
{
    auto* graph = GetWindowAs<TGraphWindow>();
    if (!graph || !painter || !std::isfinite(fX) || !std::isfinite(fY) || !std::isfinite(fRadius))
        return;
    const TPlotView view = graph->CurrentView();
    const QPoint centre = DataToScreen(graph->Plot(), view, fX, fY);
    const QPoint edge = DataToScreen(graph->Plot(), view, fX + fRadius, fY);
    const double r = std::abs(edge.x() - centre.x());
    painter->save();
    painter->setPen(QPen(fColour, 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(centre), r, r);
    painter->restore();
}
