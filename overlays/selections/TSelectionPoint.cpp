/*
 * Keeps one marked position in object coordinates and works out its screen position whenever it is
 * drawn or hit tested. Changes of position come in as screen pixels: pointer moves, Offset and
 * AtScreen all go through MoveTo, which converts them back into the stored point. A press is
 * either handed to a callback or selects the point.
 */
#include "overlays/selections/TSelectionPoint.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

TSelectionPoint::TSelectionPoint(QPointF objectPoint, TObjectHost* host) : fObjectPoint(objectPoint)
{
    SetType(kPointKind);
    CreateInfo("SelectionPoint");
    if (host)
        TObject::SetWindow(host);
    SetLimits(TDoubleRect{-32767.0, -32767.0, 32767.0, 32767.0});
    SetCompleted(true);
    fHandleMode = 6;
    const QPointF s = ScreenPoint();
    fRect = QRect(QPoint(int(s.x() - 4), int(s.y() - 4)), QPoint(int(s.x() + 4), int(s.y() + 4)));
}

// The conversion needs an existing object, so the point is made at (0, 0) first and MoveTo then
// puts it in place.
TSelectionPoint* TSelectionPoint::AtScreen(QPoint screen, TObjectHost* host)
{
    auto* p = new TSelectionPoint(QPointF(), host);
    p->MoveTo(QPointF(screen));
    return p;
}

QPointF TSelectionPoint::ScreenPoint()
{
    QPointF s = fObjectPoint;
    ObjectToScreen(s);
    return s;
}

TDoubleRect TSelectionPoint::ScreenBox()
{
    const QPointF s = ScreenPoint();
    // The order is top, left, bottom, right.
    return TDoubleRect{s.y() - 4.0, s.x() - 4.0, s.y() + 4.0, s.x() + 4.0};
}

bool TSelectionPoint::Contains(QPoint p)
{
    const TDoubleRect b = ScreenBox();
    return p.x() >= b.left && p.x() <= b.right && p.y() >= b.top && p.y() <= b.bottom;
}

bool TSelectionPoint::MouseDown(QMouseEvent* event, int tool)
{
    // An installed callback replaces the default press: the point is then not selected here, and
    // the callback's result is returned.
    if (fMouseDownCallback)
        return fMouseDownCallback(this, event, tool);
    SetSelected(true);
    GetLimitRect();
    return true;
}

bool TSelectionPoint::MouseMove(QMouseEvent* event, int)
{
    if (event)
        MoveTo(event->position());
    return true;
}

void TSelectionPoint::MoveTo(QPointF screen)
{
    QPointF o = screen;
    ScreenToObject(o);
    fObjectPoint = o;
    fRect = QRect(QPoint(int(screen.x() - 4), int(screen.y() - 4)), QPoint(int(screen.x() + 4), int(screen.y() + 4)));
}

void TSelectionPoint::Offset(int dx, int dy) { MoveTo(ScreenPoint() + QPointF(dx, dy)); }

void TSelectionPoint::Draw(QPainter* painter)
{
    if (!painter)
        return;
    const QPointF s = ScreenPoint();
    painter->save();
    // Red, black and red crosses of half sizes 8, 4 and 1: visible on any grey.
    const std::pair<QColor, double> crosses[3] = {{Qt::red, 8.0}, {Qt::black, 4.0}, {Qt::red, 1.0}};
    // Painted from largest to smallest, since each later cross covers the middle of the one
    // before; in reverse the long red arms would hide the others.
    for (const auto& [colour, half] : crosses) {
        painter->setPen(QPen(colour, 4.0));
        painter->drawLine(QPointF(s.x() - half, s.y()), QPointF(s.x() + half, s.y()));
        painter->drawLine(QPointF(s.x(), s.y() - half), QPointF(s.x(), s.y() + half));
    }
    painter->restore();
}

// The buffer must hold 256 bytes; longer text is cut and still terminated.
void TSelectionPoint::GetDescription(char* text)
{
    if (text)
        std::snprintf(text, 256, "SelectionPoint\nx,y = %.1f,%.1f", fObjectPoint.x(), fObjectPoint.y());
}
