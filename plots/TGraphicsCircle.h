#pragma once
// A circle drawn over a graph, its centre and radius in the graph's data
// units (the radius measured on the y axis, as the plot primitives draw
// circles), so it stays on its feature when the graph is zoomed or panned.
// It lives in the graph window's display list; alpha is ignored.
#include "core/TObject.h"
#include <QColor>
#include <cstdint>

class TGraphicsCircle : public TObject {
public:
    static constexpr std::uint32_t kKind = 'gcir';

    TGraphicsCircle(double x, double y, double radius, const QColor& colour);

    double X() const { return fX; }
    double Y() const { return fY; }
    double Radius() const { return fRadius; }
    QColor Color() const { return fColour; }
    void Draw(QPainter* painter) override;

private:
    double fX, fY, fRadius;
    QColor fColour;
};
