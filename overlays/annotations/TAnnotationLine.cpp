/*
 * Draws, hit-tests, drags and shifts straight annotations whose two ends are stored in image
 * pixels. Pressing and dragging work in screen points: a press goes through LineHitMode, and the
 * resulting drag mode and anchor are kept on the object. DragTo reads both, so it has to follow a
 * HitTest that took the press. New positions are compared with the limit rectangle on screen and
 * converted back to image pixels only when accepted.
 */
#include "overlays/annotations/TAnnotationLine.h"

#include <QPainter>
#include <cmath>

#include "core/Rounding.h"

namespace annotation_line {

// The square 4 pixels to each side of an end, corners rounded half away
// from zero.
QRect EndSquare(QPointF p)
{
    // A QRect built from two corners includes both: an end at (10, 10) gives 6 to 14 on each axis,
    // 9 pixels wide.
    return QRect(QPoint(RoundToInt(p.x() - 4), RoundToInt(p.y() - 4)), QPoint(RoundToInt(p.x() + 4), RoundToInt(p.y() + 4)));
}

bool OnEnd(QPointF end, QPointF p)
{
    const QRect r = EndSquare(end);
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// A head at tip: two strokes to the points 8 pixels back along the line and
// 4 to either side of it.
void DrawHead(QPainter* painter, QPointF tail, QPointF tip)
{
    const double l = std::hypot(tip.x() - tail.x(), tip.y() - tail.y());
    // Coinciding ends give no direction and would divide by zero below; the negated test also
    // stops NaN.
    if (!(l > 0.0))
        return;
    // (ux, uy) is the unit direction and (-uy, ux) its perpendicular. From (0, 0) to (20, 0), back
    // is (12, 0) and the strokes end at (12, 4) and (12, -4).
    const double ux = (tip.x() - tail.x()) / l, uy = (tip.y() - tail.y()) / l;
    const QPointF back(tip.x() - 8.0 * ux, tip.y() - 8.0 * uy);
    painter->drawLine(tip, QPointF(back.x() - 4.0 * uy, back.y() + 4.0 * ux));
    painter->drawLine(tip, QPointF(back.x() + 4.0 * uy, back.y() - 4.0 * ux));
}

} // namespace annotation_line

TAnnotationLine::TAnnotationLine(Shape shape, QPointF a, QPointF b, const QColor* colour) : TAnnotation(shape, a, b)
{
    if (colour)
        SetColor(*colour);
}

TAnnotationLine::TAnnotationLine(int x1, int y1, int x2, int y2, const QColor* colour)
    : TAnnotationLine(kLine, QPointF(x1, y1), QPointF(x2, y2), colour)
{
}

TAnnotationArrow::TAnnotationArrow(int x1, int y1, int x2, int y2, const QColor* colour)
    : TAnnotationLine(kArrow, QPointF(x1, y1), QPointF(x2, y2), colour)
{
}

TAnnotationDoubleArrow::TAnnotationDoubleArrow(int x1, int y1, int x2, int y2, const QColor* colour)
    : TAnnotationLine(kDoubleArrow, QPointF(x1, y1), QPointF(x2, y2), colour)
{
}

void TAnnotationLine::SetEnds(int x1, int y1, int x2, int y2) { SetPoints(QPointF(x1, y1), QPointF(x2, y2)); }

// The rectangle is not normalised, so one with left greater than right gives a line running
// leftwards.
void TAnnotationLine::SetRect(const TIntRect& rect) { SetEnds(rect.left, rect.top, rect.right, rect.bottom); }

float TAnnotationLine::Length() const
{
    return float(std::hypot(PointB().x() - PointA().x(), PointB().y() - PointA().y()));
}

// The ends are tested before the body, and the first end wins where the two squares overlap, as on
// a very short line.
int LineHitMode(QPointF a, QPointF b, QPointF p)
{
    using annotation_line::OnEnd;
    if (OnEnd(a, p))
        return 10;
    if (OnEnd(b, p))
        return 11;
    const double l2 = (b.x() - a.x()) * (b.x() - a.x()) + (b.y() - a.y()) * (b.y() - a.y());
    if (!(l2 > 0.0))
        return 0;
    // t is p's projection measured from b towards a: 0 at b, 1 at a. With a = (0, 0), b = (20, 0)
    // and p = (15, 3), t is 100 / 400 = 0.25, f is (15, 0) and d2 is 9, a hit.
    const double t = ((b.x() - p.x()) * (b.x() - a.x()) + (b.y() - p.y()) * (b.y() - a.y())) / l2;
    const QPointF f = (1.0 - t) * b + t * a;
    const double d2 = (p.x() - f.x()) * (p.x() - f.x()) + (p.y() - f.y()) * (p.y() - f.y());
    // t is not clamped, so f can lie beyond an end; the box cuts off that continuation of the
    // line. The 4 pixel margin keeps it from being flat for a level or upright line.
    const QRectF box = QRectF(a, b).normalized().adjusted(-4, -4, 4, 4);
    const bool inBox = p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
    return d2 < 16.0 && inBox ? 1 : 0;
}

bool TAnnotationLine::HitHandle(QPointF p)
{
    const QPointF a = ToScreen(PointA()), b = ToScreen(PointB());
    const int mode = LineHitMode(a, b, p);
    const bool end = mode == 10 || mode == 11;
    // A miss clears the mode, so HitTest has to set mode 1 itself for a press on the body.
    SetHandleMode(end ? mode : 0);
    SetAnchor(mode == 10 ? b : mode == 11 ? a : p); // the end that stays
    return end;
}

bool TAnnotationLine::HitTest(QPointF p)
{
    GetLimitRect(); // the owner's drawing rectangle as it is now
    if (HitHandle(p))
        return true;
    if (LineHitMode(ToScreen(PointA()), ToScreen(PointB()), p) != 1)
        return false;
    SetHandleMode(1);
    SetAnchor(p);
    return true;
}

void TAnnotationLine::DragTo(QPointF p, Qt::KeyboardModifiers modifiers)
{
    const TDoubleRect limit = DragLimits();
    const QPointF a = ToScreen(PointA()), b = ToScreen(PointB());
    const int mode = GetHandleMode();
    if (mode == 1) {
        // Moving the whole line needs it selected; dragging an end does not.
        if (!IsSelected())
            return;
        const QPointF step = p - Anchor();
        // Both ends inside a rectangle mean the whole line is inside. A step that fails is
        // dropped, not shortened.
        if (Inside(limit, a + step) && Inside(limit, b + step))
            SetPoints(ToObject(a + step), ToObject(b + step));
        // The anchor follows the pointer even after a dropped step, so each step is measured from
        // the previous pointer position.
        SetAnchor(p);
        return;
    }
    if (mode != 10 && mode != 11)
        return;
    const QPointF fixed = Anchor();
    QPointF end = p;
    QPointF tested = p;
    // Shift compares the slope with 0.5 and 1.5. With the fixed end at (0, 0), a pointer at (10,
    // 4) gives (10, 0), (10, 7) gives (10, 10) and (10, 16) gives (0, 16). A dx of 0 is taken as
    // upright without dividing.
    if (modifiers & Qt::ShiftModifier) {
        const double dx = p.x() - fixed.x(), dy = p.y() - fixed.y();
        const double r = dx == 0.0 ? 0.0 : std::fabs(dy / dx);
        if (dx == 0.0 || r > 1.5)
            end = QPointF(fixed.x(), p.y());
        else if (r < 0.5)
            end = QPointF(p.x(), fixed.y());
        else
            tested = end = QPointF(fixed.x() + dx, fixed.y() + (dy < 0.0 ? -1.0 : 1.0) * std::fabs(dx));
    }
    // The diagonal end can lie further out than the pointer, so it is tested itself; a level or
    // upright end takes its coordinates from the pointer and the fixed end, so the pointer is
    // tested.
    if (!Inside(limit, tested))
        return;
    if (mode == 10)
        SetPoints(ToObject(end), PointB());
    else
        SetPoints(PointA(), ToObject(end));
}

void TAnnotationLine::Offset(int dx, int dy)
{
    // Screen pixels, like the other annotations; a step that would take an
    // end off the limit is not taken.
    const QPointF d(dx, dy);
    GetLimitRect();
    const TDoubleRect limit = DragLimits();
    const QPointF a = ToScreen(PointA()) + d, b = ToScreen(PointB()) + d;
    if (Inside(limit, a) && Inside(limit, b)) {
        // Subtracting the converted origin leaves a pure displacement without the view's offset:
        // at zoom 2, 10 screen pixels become 5 image pixels.
        const QPointF step = ToObject(d) - ToObject(QPointF(0.0, 0.0));
        SetPoints(PointA() + step, PointB() + step);
    }
}

void TAnnotationLine::Draw(QPainter* painter)
{
    if (!painter)
        return;
    const QPointF a = ToScreen(PointA()), b = ToScreen(PointB());
    const QColor colour = DrawingColor();
    painter->save();
    painter->setPen(QPen(colour, LineWidth()));
    painter->drawLine(a, b);
    // An arrow shorter than 5 image pixels is a bare line: no head, no squares.
    const bool arrow = GetShape() == kArrow || GetShape() == kDoubleArrow;
    if (!arrow || Length() >= 5.0f) {
        if (arrow)
            annotation_line::DrawHead(painter, a, b);
        // Swapping the ends puts the second head at the start.
        if (GetShape() == kDoubleArrow)
            annotation_line::DrawHead(painter, b, a);
        if (IsSelected())
            for (const QPointF& end : {a, b})
                painter->fillRect(annotation_line::EndSquare(end), QColor(0, 255, 0));
    }
    painter->restore();
}
