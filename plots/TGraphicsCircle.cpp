/*
 * Keeps a circle in data units and hands it to PlotCircle in an opaque form of its colour. Without
 * a graph window or painter, or with a non-finite value, it draws nothing.
 */
#include "plots/TGraphicsCircle.h"
#include "plots/PlotPrimitives.h"
#include "plots/PlotStyle.h"
#include "plots/TGraphWindow.h"
#include <QPainter>
#include <cmath>

// A negative radius is stored as its magnitude, so -2.5 becomes 2.5.
TGraphicsCircle::TGraphicsCircle(double x, double y, double radius, const QColor& colour)
    : fX(x), fY(y), fRadius(std::abs(radius)), fColour(colour)
{
    SetType(kKind);
}

void TGraphicsCircle::Draw(QPainter* painter)
{
    // Drawn after its graph painted, whose axes the plot primitives hold.
    if (!GetWindowAs<TGraphWindow>() || !painter || !std::isfinite(fX) || !std::isfinite(fY) ||
        !std::isfinite(fRadius))
        return;
    TPlotStyle style = DefaultPlotStyle();
    style.color = TRGBAColor{float(fColour.redF()), float(fColour.greenF()), float(fColour.blueF()), 1.0f};
    painter->save();
    PlotCircle(painter, float(fX), float(fY), float(fRadius), style);
    painter->restore();
}
