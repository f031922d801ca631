#include "microscope/ui/LiveDrawingSurfaces.h"

#include "diffraction/TDiffractionPattern.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "microscope/LiveControlModel.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/PlotFrame.h"

namespace live_surfaces {
const QColor kDarkBlue = QColor::fromRgbF(0, 0, 0.5f, 1);

void FieldAndFrame(QPainter& p, const QRect& r)
{
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}
} // namespace live_surfaces

CTFDrawingSurface::CTFDrawingSurface(QWidget* parent) : QWidget(parent) {}

void CTFDrawingSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    live_surfaces::FieldAndFrame(p, r);
    if (!active || !profile || !axis)
        return;
    const int n = int(std::min(profile->size(), axis->size()));
    if (n < 2)
        return;
    const TScopePlot f = TScopePlot::Inside(QRectF(r), 0, 0, 1, 1, 0, gMax, -1, 1);
    // Each pair of neighbours fills the bar from 0 to the first value.
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = f.ToPixel((*axis)[size_t(i)], 0), b = f.ToPixel((*axis)[size_t(i) + 1], (*profile)[size_t(i)]);
        p.fillRect(QRectF(a, b).normalized(), live_surfaces::kDarkBlue);
    }
    p.setPen(Qt::black);
    p.drawLine(f.ToPixel(0, 0), f.ToPixel(gMax, 0));
    p.drawLine(f.ToPixel(0, -1), f.ToPixel(0, 1));
}

CTFSquareDrawingSurface::CTFSquareDrawingSurface(QWidget* parent) : QWidget(parent) {}

void CTFSquareDrawingSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    live_surfaces::FieldAndFrame(p, rect());
    if (active && image && !image->isNull())
        p.drawImage(rect(), *image);
}

DiffractionPatternDrawingSurface::DiffractionPatternDrawingSurface(QWidget* parent) : QWidget(parent) {}

void DiffractionPatternDrawingSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    live_surfaces::FieldAndFrame(p, r);
    if (!active || !pattern || !(scale > 0))
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(r);
    // The limit reaches the right edge of a square around the centre.
    const int side = std::min(r.width(), r.height());
    pattern->PaintInRect(&p, QRect(r.center().x() - side / 2, r.center().y() - side / 2, side, side), scale);
}

GeometryDrawingSurface::GeometryDrawingSurface(QWidget* parent) : QWidget(parent) {}

void GeometryDrawingSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect w = rect();
    p.fillRect(w, Qt::white);
    const int L = w.left(), T = w.top(), R = w.right(), B = w.bottom();
    TBeamGeometry g;
    const bool drawn = active && microscope &&
                       LiveBeamGeometry(L, T, R, B, tilt.tilt, microscope->wavelength, scale, g);
    if (!drawn)
        LiveBeamGeometry(L, T, R, B, 0, 1, 1, g);  // the fixed parts only
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(g.cx - g.halfWidth + 4, g.ys, g.cx + g.halfWidth - 7, g.ys);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(g.cx, g.yt, g.cx, g.ys);
    if (drawn) {
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(g.cx, g.ys, g.cx + g.dx, g.ys - g.dy);
        p.setPen(QPen(Qt::blue, 1));
        p.drawEllipse(QPoint(g.cx + g.dx, g.ys - g.dy), g.radius, g.radius);
    }
    p.setPen(Qt::black);
    p.drawRect(w.adjusted(1, 1, -2, -2));
}
