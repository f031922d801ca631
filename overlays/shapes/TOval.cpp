/*
 * Draws an oval from a fixed centre, a horizontal radius and an aspect, and resizes it with the
 * pointer. The geometry is stored in object coordinates and converted to the screen for each hit
 * test and drawing. A hit test leaves the part it found in fHandleCode, which DrawDragFrame
 * checks; ResizeTo ignores it, so a drag from any part changes the radius in the same way.
 * ScreenRho is the measure shared by the outline tests and the resize.
 */
#include "overlays/shapes/TOval.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>

namespace oval_shape {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5) alone would
// give -2.
int OvalRound(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace oval_shape

using oval_shape::OvalRound;

// The comparisons are false for NaN as well, so it also falls back to radius 0 or aspect 1.
TOval::TOval(float cx, float cy, float radius, float aspect, const QColor& color, TObjectHost* host)
    : fCx(cx), fCy(cy), fRadius(radius > 0.0f ? radius : 0.0f), fAspect(aspect > 0.0f ? aspect : 1.0f),
      fColor(color.isValid() ? color : QColor(Qt::black))
{
    SetType(kOvalKind);
    if (host)
        TObject::SetWindow(host);
    SetSelected(true);
    SetCompleted(true);
    fRect = ObjectBox();
}

QRect TOval::ObjectBox() const
{
    const double r = fRadius, b = double(fAspect) * fRadius;
    return QRect(QPoint(OvalRound(fCx - r), OvalRound(fCy - b)), QPoint(OvalRound(fCx + r), OvalRound(fCy + b)));
}

void TOval::SetRadius(float r)
{
    fRadius = r > 0.0f ? r : 0.0f;
    fRect = ObjectBox();
    Invalidate();
}

std::array<QPointF, 4> TOval::HandlePoints() const
{
    const double r = fRadius, b = double(fAspect) * fRadius;
    return {QPointF(fCx - r, fCy), QPointF(fCx + r, fCy), QPointF(fCx, fCy - b), QPointF(fCx, fCy + b)};
}

QPointF TOval::ScreenCenter()
{
    QPointF c(fCx, fCy);
    ObjectToScreen(c);
    return c;
}

// Gives the horizontal radius of the oval of this aspect that passes through p. With aspect 0.5, a
// point 3 right of and 2 below the centre gives sqrt(4 / 0.25 + 9) = 5.
double TOval::ScreenRho(QPointF p)
{
    const QPointF c = ScreenCenter();
    const double dx = p.x() - c.x(), dy = p.y() - c.y();
    return std::sqrt(dy * dy / (double(fAspect) * fAspect) + dx * dx);
}

bool TOval::HitTestHandle(QPoint* point)
{
    fHandleCode = kNone;
    if (!point)
        return false;
    // Must keep the order of HandlePoints(). Where handles overlap on a small oval, the first
    // match wins, so left comes before right.
    const int codes[4] = {kLeftHandle, kRightHandle, kTopHandle, kBottomHandle};
    const std::array<QPointF, 4> h = HandlePoints();
    for (int i = 0; i < 4; ++i) {
        QPointF s = h[std::size_t(i)];
        ObjectToScreen(s);
        const int x = OvalRound(s.x()), y = OvalRound(s.y());
        // The painted square reaches 2 pixels; one more on each side is forgiven.
        if (point->x() >= x - 3 && point->x() <= x + 3 && point->y() >= y - 3 && point->y() <= y + 3) {
            fHandleCode = codes[i];
            return true;
        }
    }
    QRect box = ObjectBox();
    ObjectToScreen(box);
    const double w = box.width();
    if (std::abs(ScreenRho(QPointF(*point)) - w / 2.0) < 4.0) {
        fHandleCode = kBottomHandle;
        return true;
    }
    return false;
}

bool TOval::Contains(QPoint point)
{
    fHandleCode = kNone;
    // This runs first and already accepts points near the outline as the bottom handle; kOutline
    // is set only where it missed.
    if (HitTestHandle(&point))
        return true;
    const double rho = ScreenRho(QPointF(point));
    if (std::abs(std::trunc(rho) - double(fRadius) * GetZoom()) < 3.0) {
        fHandleCode = kOutline;
        return true;
    }
    return false;
}

bool TOval::MouseDown(QMouseEvent* event, int)
{
    return event && Contains(event->position().toPoint());
}

bool TOval::MouseMove(QMouseEvent* event, int)
{
    if (event)
        ResizeTo(event->position());
    return true;
}

// The centre stays fixed and only the distance from it counts. With two screen pixels per object
// pixel, aspect 1 and the centre at screen (100, 100), a pointer at (130, 140) gives rho 50; the
// edge point at x = 150 converts to 25 object pixels from the centre, the new radius.
void TOval::ResizeTo(QPointF p)
{
    const QPointF c = ScreenCenter();
    const double rho = float(ScreenRho(p));
    fRect = QRect(QPoint(OvalRound(c.x() - rho), OvalRound(c.y() - fAspect * rho)),
                  QPoint(OvalRound(c.x() + rho), OvalRound(c.y() + fAspect * rho)));
    // The radius through the object conversion so that the outline meets the pointer.
    QPointF edge(c.x() + rho, c.y());
    ScreenToObject(edge);
    fRadius = float(std::abs(edge.x() - fCx));
    Invalidate();
}

void TOval::Draw(QPainter* painter)
{
    if (!painter)
        return;
    QRect box = ObjectBox();
    ObjectToScreen(box);
    fRect = box;
    painter->save();
    QPen pen = painter->pen();
    pen.setColor(fColor);
    painter->setPen(pen);
    painter->setBrush(fFilled ? QBrush(fColor) : QBrush(Qt::NoBrush));
    // QRect::width() counts both end pixels, so the corner differences are used: corners 6 and 14
    // give an ellipse 8 wide, not 9.
    painter->drawEllipse(QRectF(box.left(), box.top(), box.right() - box.left(), box.bottom() - box.top()));
    painter->restore();
    // The handles come after restore(), so the black pen that DrawHandles sets stays on the
    // caller's painter.
    if (IsSelected())
        DrawHandles(painter);
}

void TOval::DrawHandles(QPainter* painter)
{
    for (QPointF h : HandlePoints()) {
        ObjectToScreen(h);
        const int x = OvalRound(h.x()), y = OvalRound(h.y());
        painter->fillRect(QRect(QPoint(x - 2, y - 2), QPoint(x + 2, y + 2)), QColor(0, 255, 0));
    }
    QPen pen = painter->pen();
    pen.setColor(Qt::black);
    painter->setPen(pen);
}

// Draws nothing until a hit test has found a part, and leaves the frame unfilled even for a filled
// oval.
void TOval::DrawDragFrame(QPainter* painter)
{
    if (fHandleCode == kNone || !painter)
        return;
    const double r = fRadius, b = double(fAspect) * fRadius;
    QRect box(QPoint(int(fCx - r), int(fCy - b)), QPoint(int(fCx + r), int(fCy + b)));
    ObjectToScreen(box);
    painter->save();
    QPen pen = painter->pen();
    pen.setColor(fColor);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRectF(box.left(), box.top(), box.right() - box.left(), box.bottom() - box.top()));
    painter->restore();
}

void TOval::GetDescription(char* text)
{
    if (!text)
        return;
    std::snprintf(text, 256, "%s\nCentre = %.1f,%.1f\nRadius = %.2f", fAspect == 1.0f ? "Circle" : "Oval",
                  double(fCx), double(fCy), double(fRadius));
}

// TCircle overrides this so that its copy remains a TCircle.
TObject* TOval::Clone() { return new TOval(*this); }
