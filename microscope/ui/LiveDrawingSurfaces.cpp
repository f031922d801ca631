/*
 * Paints the live control's four pictures from data that the window supplies through public
 * members. Each paint event starts with the white field, then checks the active flag and its data
 * before using any pointer, so a surface can be repainted while unbound. Nothing is cached between
 * paints: changed data shows at the next repaint.
 */
#include "microscope/ui/LiveDrawingSurfaces.h"

#include "diffraction/TDiffractionPattern.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "microscope/LiveControlModel.h"
#include "microscope/TMicroscope.h"
#include "plots/PlotPrimitives.h"

namespace live_surfaces {

// QPainter's one-pixel outline reaches one pixel beyond the rectangle's width and height.
// Shrinking by one keeps it inside: for a field 100 wide starting at 0, the lines fall on columns
// 0 and 99.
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
    // Values and axis are separate vectors, so the shorter one limits how many points are read.
    const int n = int(std::min(profile->size(), axis->size()));
    // The plot fills the framed field: its device starts at the field's corner.
    p.translate(r.topLeft());
    // The plot set-up is passed without a painter or plot object and so is held outside this
    // widget. It is set anew at every paint, before the range and the curve that depend on it.
    SetPlotDeviceSize(r.width(), r.height());
    SetPlotViewportOrigin(0.0f, 0.0f);
    SetPlotViewportSize(1.0f, 1.0f);
    SetPlotRangeAndDrawAxes(&p, 0.0f, gMax, -1.0f, 1.0f, false, false, nullptr);
    PlotLine(&p, 0.0f, 0.0f, gMax, 0.0f);
    SetSolidPen(&p);
    PlotCurve(&p, axis->data(), profile->data(), n, 0, kGraphFilled, nullptr);
    SetPenWidth1(&p);
}

CTFSquareDrawingSurface::CTFSquareDrawingSurface(QWidget* parent) : QWidget(parent) {}

void CTFSquareDrawingSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    live_surfaces::FieldAndFrame(p, rect());
    // The picture covers the same rectangle as the frame, so it is drawn over it, and it is
    // stretched without keeping its proportions.
    if (active && image && !image->isNull())
        p.drawImage(rect(), *image);
}

DiffractionPatternDrawingSurface::DiffractionPatternDrawingSurface(QWidget* parent) : QWidget(parent) {}

void DiffractionPatternDrawingSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    live_surfaces::FieldAndFrame(p, r);
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!active || !pattern || !(scale > 0))
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(r);
    // The limit reaches the right edge of a square around the centre.
    const int side = std::min(r.width(), r.height());
    // The shorter side sets the square: in a field of 200 by 100 it is 100 wide, which puts the
    // limit about 50 pixels from the centre.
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
    // The geometry is computed only with an active flag and a microscope, as the short circuit
    // guards the wavelength read. On failure, a second call with zero tilt and unit wavelength and
    // scale supplies the coordinates of the specimen and axis.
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
        // Screen y grows downwards, so dy is subtracted to go up: from ys = 80 with dy = 50 the
        // beam ends at y = 30, where the circle is centred.
        p.drawLine(g.cx, g.ys, g.cx + g.dx, g.ys - g.dy);
        p.setPen(QPen(Qt::blue, 1));
        p.drawEllipse(QPoint(g.cx + g.dx, g.ys - g.dy), g.radius, g.radius);
    }
    p.setPen(Qt::black);
    p.drawRect(w.adjusted(1, 1, -2, -2));
}
