/*
 * Lets the user draw, move and reshape rectangle, oval and polygon selections. Geometry is stored
 * in object coordinates, but most mouse work is done on the screen: a drag step converts the
 * stored shape, changes it there and converts it back. StartDrag, or the constructor that begins a
 * drawing, sets the handle mode and anchor by which DragStep chooses DragMove, DragEdge or
 * DragCorner. The oval adds a centre, half axes and a rotation, the polygon a vertex list; both
 * must be kept in step with the shared fObjectRect whenever either side changes.
 */
#include "overlays/selections/TSelection.h"
#include "core/numerics/NumericHelpers.h"

#include "overlays/menus/OverlayInfoSeam.h"
#include "overlays/menus/OverlayMenuSeam.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace selection_geometry {

// Used as the limit on all four sides when no host supplies one.
constexpr double kSelWide = 32767.0;

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
int SelRoundAway(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

TDoubleRect SelNormalised(TDoubleRect r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// A negative grow shrinks the rectangle; StartDrag combines +4 and -4 to find a band along the
// frame.
bool SelInside(QPointF p, const TDoubleRect& r, double grow)
{
    return p.x() >= r.left - grow && p.x() <= r.right + grow && p.y() >= r.top - grow && p.y() <= r.bottom + grow;
}

bool SelNearSquare(QPointF at, QPointF p, double half)
{
    return std::abs(at.x() - p.x()) <= half && std::abs(at.y() - p.y()) <= half;
}

double SelSquared(QPointF a, QPointF b) { return std::pow(a.x() - b.x(), 2) + std::pow(a.y() - b.y(), 2); }

// SelSquared distance from p to the segment a-b.
double SelSegmentDistance2(QPointF p, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double l2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment, clamped so that a point beyond an end is
    // measured to that end. For a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3, becomes 1, and
    // the squared distance is 9 + 16 = 25. A segment of no length is measured from a.
    double t = l2 > 0.0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return SelSquared(p, QPointF(a.x() + t * dx, a.y() + t * dy));
}

// Counts the edges crossed by a ray from the point towards larger x; an odd count means inside. In
// the square from (0, 0) to (4, 4) the point (1, 1) crosses just the right side. An empty list
// gives false.
bool SelPolygonContains(const std::vector<QPointF>& v, double px, double py)
{
    bool inside = false;
    const std::size_t n = v.size();
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const QPointF& a = v[i];
        const QPointF& b = v[j];
        // The two comparisons differ only when the edge spans py, so a horizontal edge never
        // reaches the division, and a corner lying exactly on the ray is not counted for both of
        // its edges when the outline passes through it.
        if ((a.y() > py) != (b.y() > py) && px < (b.x() - a.x()) * (py - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

} // namespace selection_geometry

using namespace selection_geometry;

// ------------------------------------------------------------------ rectangle

TSelection::TSelection(const TDoubleRect& objectRect) : fObjectRect(SelNormalised(objectRect))
{
    SetType(kRectKind);
    CreateInfo("Selection");
    SetLimits(TDoubleRect{-kSelWide, -kSelWide, kSelWide, kSelWide});
    SetCompleted(true);
}

TSelection::TSelection(QPointF start, TObjectHost* host)
{
    SetType(kRectKind);
    CreateInfo("Selection");
    if (host)
        TObject::SetWindow(host);
    // A window's owner sets the limit at the first press.
    if (host && host->HostKind() == TObjectHost::Kind::DrawingArea)
        SetLimitFromOwner();
    else
        SetLimits(TDoubleRect{-kSelWide, -kSelWide, kSelWide, kSelWide});
    // The rectangle starts empty at the press (the order is top, left, bottom, right). With the
    // anchor there and the bottom-right mode set, the next DragStep can size it without a
    // StartDrag.
    fObjectRect = RectToObject(TDoubleRect{start.y(), start.x(), start.y(), start.x()});
    fAnchor = start;
    fHandleMode = kBottomRight;
    fFinished = false;
    SetCompleted(false);
}

void TSelection::SetLimitFromOwner()
{
    // A drawing area takes precedence over the window, so the limit follows the area in which the
    // selection lies.
    TObjectHost* host = GetDrawingArea() ? GetDrawingArea() : GetWindow();
    if (!host) {
        SetLimits(TDoubleRect{-kSelWide, -kSelWide, kSelWide, kSelWide});
        return;
    }
    // Right and bottom one past the last pixel, so the last column and row stay reachable.
    const QRect r = host->GetDrawingRect();
    SetLimits(TDoubleRect{double(r.top()), double(r.left()), double(r.top() + r.height()),
                          double(r.left() + r.width())});
}

bool TSelection::ContainsPoint(double cx, double cy) const
{
    // With a skew the region is a parallelogram and fObjectRect is just its bounding box, so the
    // corners decide. The plain box test below includes all four edges.
    if (fSkew != 0.0f) {
        const std::array<QPointF, 4> c = ObjectCorners();
        return SelPolygonContains(std::vector<QPointF>(c.begin(), c.end()), cx, cy);
    }
    return cx >= fObjectRect.left && cx <= fObjectRect.right && cy >= fObjectRect.top && cy <= fObjectRect.bottom;
}

void TSelection::SetCellAngle(float degrees)
{
    fCellAngle = degrees;
    // The skew is the sideways shift per unit of height: 60 degrees gives tan 30 = 0.577. A right
    // angle is set to exactly 0, because the other methods compare with 0 to choose the plain
    // rectangle.
    fSkew = degrees == 90.0f ? 0.0f : float(std::tan((90.0 - double(degrees)) * std::numbers::pi / 180.0));
}

double TSelection::ScreenShift(const TDoubleRect& s) const
{
    // The edges are rounded before the skew is applied, so the shift is a whole number of screen
    // pixels: a height of 100 with skew 0.577 gives 58.
    return fSkew == 0.0f ? 0.0 : double(SelRoundAway((SelRoundAway(s.bottom) - SelRoundAway(s.top)) * double(fSkew)));
}

std::array<QPointF, 4> TSelection::ScreenCorners()
{
    const TDoubleRect s = ScreenRect();
    const double d = ScreenShift(s);
    // The corners go round the outline, as drawPolygon and the inside test need. Handles lists its
    // corners in another order, so the indices of the two arrays cannot be exchanged.
    return {QPointF(s.left, s.top), QPointF(s.right - d, s.top), QPointF(s.right, s.bottom), QPointF(s.left + d, s.bottom)};
}

std::array<QPointF, 4> TSelection::ObjectCorners() const
{
    const TDoubleRect& o = fObjectRect;
    const double d = (o.bottom - o.top) * double(fSkew);
    return {QPointF(o.left, o.top), QPointF(o.right - d, o.top), QPointF(o.right, o.bottom), QPointF(o.left + d, o.bottom)};
}

bool TSelection::IsEmptyRegion() const
{
    // The comparisons are negated so that a NaN extent also counts as empty.
    return !(fObjectRect.right - fObjectRect.left > 0.0) || !(fObjectRect.bottom - fObjectRect.top > 0.0);
}

TDoubleRect TSelection::RectToScreen(TDoubleRect r)
{
    // The conversion works in place on the by-value parameter, so the caller's rectangle stays as
    // it was.
    ObjectToScreen(r);
    return r;
}

TDoubleRect TSelection::RectToObject(TDoubleRect r)
{
    ScreenToObject(r);
    return r;
}

QPointF TSelection::PointToScreen(QPointF p)
{
    ObjectToScreen(p);
    return p;
}

QPointF TSelection::PointToObject(QPointF p)
{
    ScreenToObject(p);
    return p;
}

TDoubleRect TSelection::ScreenRect() { return RectToScreen(fObjectRect); }

void TSelection::SetScreenRect(TDoubleRect s)
{
    fObjectRect = RectToObject(s);
    // A rectangle keeps to whole pixels: its frame shows exactly the pixels it cuts.
    if (fKind == kRectKind) {
        fObjectRect.left = SelRoundAway(fObjectRect.left);
        fObjectRect.top = SelRoundAway(fObjectRect.top);
        fObjectRect.right = SelRoundAway(fObjectRect.right);
        fObjectRect.bottom = SelRoundAway(fObjectRect.bottom);
    }
    ShapeChanged();
}

std::array<QRectF, 8> TSelection::Handles()
{
    const TDoubleRect s = ScreenRect();
    // The middles of the slanted sides are shifted by half the skew shift, cut to a whole pixel.
    const double d = ScreenShift(s), d2 = std::trunc(d / 2.0);
    const double my = 0.5 * (s.top + s.bottom);
    // The order is the four corners (top left, top right, bottom left, bottom right), then top,
    // left, bottom and right. StartDrag assigns drag modes by these indices, so both lists must
    // change together.
    const QPointF at[8] = {{s.left, s.top},      {s.right - d, s.top},  {s.left + d, s.bottom},
                           {s.right, s.bottom},  {0.5 * (s.left + s.right - d), s.top},
                           {s.left + d2, my},    {0.5 * (s.left + s.right + d), s.bottom},
                           {s.right - d2, my}};
    std::array<QRectF, 8> h;
    for (int i = 0; i < 8; ++i)
        h[i] = QRectF(at[i].x() - 4.0, at[i].y() - 4.0, 8.0, 8.0);
    return h;
}

bool TSelection::StartDrag(QPointF p)
{
    const TDoubleRect s = ScreenRect();
    const double L = s.left, T = s.top, R = s.right, B = s.bottom;
    const double mx = 0.5 * (L + R), my = 0.5 * (T + B);
    const std::array<QRectF, 8> h = Handles();
    struct Grab { QPointF at; int mode; QPointF anchor; };
    // Each handle is paired with the opposite corner or the middle of the opposite side, which
    // serves as the fixed point of the resize.
    const Grab grabs[8] = {{h[0].center(), kTopLeft, {R, B}},     {h[1].center(), kTopRight, {L, B}},
                           {h[2].center(), kBottomLeft, {R, T}},  {h[3].center(), kBottomRight, {L, T}},
                           {h[4].center(), kTop, {mx, B}},        {h[5].center(), kLeft, {R, my}},
                           {h[6].center(), kBottom, {mx, T}},     {h[7].center(), kRight, {L, my}}};
    fHandleMode = kNoDrag;
    for (const Grab& g : grabs)
        if (SelNearSquare(g.at, p, 4.0)) {
            fHandleMode = g.mode;
            fAnchor = g.anchor;
            break;
        }
    // The band of 4 pixels on either side of the frame starts a move even when the selection is
    // not selected; the interior does so only once it is. A press inside an unselected rectangle
    // is therefore refused and can be used for something else.
    if (fHandleMode == kNoDrag && SelInside(p, s, 4.0) && !SelInside(p, s, -4.0)) {
        fHandleMode = kMove;
        fAnchor = p;
    }
    if (fHandleMode == kNoDrag && IsSelected()) {
        bool inside = SelInside(p, s, 0.0);
        if (fSkew != 0.0f) {
            const std::array<QPointF, 4> c = ScreenCorners();
            inside = SelPolygonContains(std::vector<QPointF>(c.begin(), c.end()), p.x(), p.y());
        }
        if (inside) {
            fHandleMode = kMove;
            fAnchor = p;
        }
    }
    if (fHandleMode == kNoDrag)
        return false;
    SetSelected(true);
    fDragging = fMoved = false;
    return true;
}

void TSelection::DragStep(QPointF p, Qt::KeyboardModifiers modifiers)
{
    fDragging = true;
    switch (fHandleMode) {
    case kMove: DragMove(p); break;
    case kTop: case kRight: case kBottom: case kLeft: DragEdge(p, modifiers); break;
    case kTopLeft: case kTopRight: case kBottomRight: case kBottomLeft: DragCorner(p, modifiers); break;
    default: return;
    }
    // Reached only for a known mode, so a step with nothing grabbed does not mark the selection as
    // moved or changed.
    fMoved = true;
    fChanged = true;
}

bool TSelection::MouseDown(QMouseEvent* event, int tool)
{
    // A callback replaces the default press entirely; its result is returned and the flags below
    // are left to it.
    if (fMouseDownCallback)
        return fMouseDownCallback(this, event, tool);
    SetSelected(true);
    fDragging = fMoved = false;
    return true;
}

bool TSelection::MouseMove(QMouseEvent* event, int)
{
    DragStep(event->position(), event->modifiers());
    return true;
}

void TSelection::MouseUp(QMouseEvent*, int) { EndDrag(); }

void TSelection::EndDrag()
{
    fDragging = false;
    SetSelected(true);
}

// Pushes a rectangle back inside the limit without resizing it: with a limit of 0 to 100, a span
// of -5 to 25 becomes 0 to 30. Right and bottom are applied last, so a rectangle larger than the
// limit ends flush with those sides and sticks out at the left or top.
TDoubleRect TSelection::KeptInLimit(TDoubleRect s) const
{
    const TDoubleRect& lim = GetLimits();
    const double w = s.right - s.left, h = s.bottom - s.top;
    if (lim.left > s.left) { s.left = lim.left; s.right = s.left + w; }
    if (lim.top > s.top) { s.top = lim.top; s.bottom = s.top + h; }
    if (s.right > lim.right) { s.right = lim.right; s.left = s.right - w; }
    if (s.bottom > lim.bottom) { s.bottom = lim.bottom; s.top = s.bottom - h; }
    return s;
}

void TSelection::DragMove(QPointF p)
{
    TDoubleRect s = ScreenRect();
    const double dx = p.x() - fAnchor.x(), dy = p.y() - fAnchor.y();
    s.left += dx;
    s.right += dx;
    s.top += dy;
    s.bottom += dy;
    // The position before rounding is kept for comparison with what SetScreenRect stores. It is
    // taken after limiting, so travel beyond the limit is not carried into the next step.
    const TDoubleRect wanted = RectToObject(KeptInLimit(s));
    SetScreenRect(KeptInLimit(s));
    // A rectangle snaps to whole pixels: the part of the pointer's travel it
    // has not followed yet stays for the next step, so that slow moves at a
    // high zoom add up and the grabbed point stays under the pointer.
    const QPointF lag = PointToScreen(QPointF(wanted.left - fObjectRect.left, wanted.top - fObjectRect.top))
                        - PointToScreen(QPointF(0.0, 0.0));
    // At 8 screen pixels per image pixel, a move of 3 is 0.375 image pixels and rounds to nothing;
    // the lag is 3 and the anchor stays. After 3 more the wanted shift is 0.75, the rectangle
    // jumps by 1, and the lag of -2 puts the anchor 2 pixels ahead of the pointer.
    fAnchor = p - lag;
}

void TSelection::DragCorner(QPointF p, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier, alt = modifiers & Qt::AltModifier;
    // The values mean: 0 free, 1 a square from the anchor, 2 symmetric about the centre, 3 a
    // square about the centre, 4 a power-of-two square, which is for rectangles alone. A step
    // without a modifier leaves the value as it is, and DragEdge reads it too.
    if (shift && alt)
        fConstraint = 3;
    else if (shift)
        fConstraint = 1;
    else if (alt)
        fConstraint = GetType() == kRectKind ? 4 : 2;
    const TDoubleRect& lim = GetLimits();
    TDoubleRect s = ScreenRect();
    const double ax = fAnchor.x(), ay = fAnchor.y();
    const double px = std::clamp(p.x(), lim.left, lim.right), py = std::clamp(p.y(), lim.top, lim.bottom);
    switch (fConstraint) {
    case 0:
        // Only the two sides of the corner in the pointer's direction move.
        // The top-right and bottom-left corners keep the length of the
        // slanted top and bottom sides, and their horizontal side follows
        // the pointer past the limit.
        if (p.x() < ax && p.y() < ay) {
            s.left = px;
            s.top = py;
        } else if (p.x() < ax) {
            // The length of the top side, measured before the height changes. The right side must
            // be set from the old left: the top-right corner lies at right minus the shift, so it
            // stays still while the bottom-left corner, at left plus the shift, goes to the
            // pointer.
            const double w = (s.right - s.left) - (s.bottom - s.top) * double(fSkew);
            s.bottom = py;
            const double e = (s.bottom - s.top) * double(fSkew);
            s.right = s.left + w + e;
            s.left = p.x() - e;
        } else if (p.y() > ay) {
            s.bottom = py;
            s.right = px;
        } else {
            const double w = (s.right - s.left) - (s.bottom - s.top) * double(fSkew);
            s.top = py;
            const double e = (s.bottom - s.top) * double(fSkew);
            s.left = s.right - w - e;
            s.right = p.x() + e;
        }
        break;
    case 1: {
        // A pointer outside the limit leaves the last square standing; clamping one coordinate
        // would change the square unexpectedly.
        if (!SelInside(p, lim, 0.0))
            return;
        // The shorter distance gives the side, so the square never passes the pointer. From the
        // anchor (10, 10) to the pointer (50, 30) it is 20, giving 10 to 30 in both directions.
        const double m = std::min(std::abs(p.x() - ax), std::abs(p.y() - ay));
        s.left = ax > p.x() ? ax - m : ax;
        s.right = ax > p.x() ? ax : ax + m;
        s.top = ay > p.y() ? ay - m : ay;
        s.bottom = ay > p.y() ? ay : ay + m;
        break;
    }
    case 2:
    case 3: {
        const double mx = 0.5 * (s.left + s.right), my = 0.5 * (s.top + s.bottom);
        double hw = std::abs(p.x() - mx), hh = std::abs(p.y() - my);
        // The larger half extent is used for both directions, so the square reaches the pointer or
        // beyond it.
        if (fConstraint == 3)
            hw = hh = std::max(hw, hh);
        s = TDoubleRect{my - hh, mx - hw, my + hh, mx + hw};
        break;
    }
    case 4: {
        // Power-of-two squares of image pixels at the anchor's corner.
        const TDoubleRect dragged = SelNormalised(TDoubleRect{ay, ax, py, px});
        TDoubleRect o = RectToObject(dragged);
        const TDoubleRect limitObject = SelNormalised(RectToObject(lim));
        const double w = o.right - o.left, h = o.bottom - o.top;
        double side = 0.0;
        if (w > 0.0 || h > 0.0) {
            // The longer side is rounded to the nearest power of two on a logarithmic scale: 100
            // has log2 6.64 and gives 128, while 90 has 6.49 and gives 64. The -1000 lets an empty
            // side lose against the other and avoids the logarithm of 0.
            const int n = std::max(w > 0.0 ? SelRoundAway(std::log2(w)) : -1000, h > 0.0 ? SelRoundAway(std::log2(h)) : -1000);
            side = std::ldexp(1.0, n);
        }
        const TDoubleRect anchorObject = RectToObject(TDoubleRect{ay, ax, ay, ax});
        TDoubleRect sq;
        if (ax > p.x()) { sq.right = anchorObject.left; sq.left = sq.right - side; }
        else { sq.left = anchorObject.left; sq.right = sq.left + side; }
        if (ay > p.y()) { sq.bottom = anchorObject.top; sq.top = sq.bottom - side; }
        else { sq.top = anchorObject.top; sq.bottom = sq.top + side; }
        const double lw = limitObject.right - limitObject.left, lh = limitObject.bottom - limitObject.top;
        // A square as large as the whole limit is placed on it exactly, wherever the drag was
        // anchored.
        if (side == lw && side == lh)
            sq = limitObject;
        // The square replaces the freely dragged rectangle only when it fits the limit; 1e-9
        // absorbs rounding from the conversions. The result goes straight into fObjectRect,
        // without the trip through the screen that the other constraints make.
        if (sq.left >= limitObject.left - 1e-9 && sq.right <= limitObject.right + 1e-9
            && sq.top >= limitObject.top - 1e-9 && sq.bottom <= limitObject.bottom + 1e-9)
            o = sq;
        fObjectRect = o;
        ShapeChanged();
        return;
    }
    default: break;
    }
    SetScreenRect(s);
}

void TSelection::DragEdge(QPointF p, Qt::KeyboardModifiers modifiers)
{
    const TDoubleRect& lim = GetLimits();
    TDoubleRect s = ScreenRect();
    const bool horizontal = fHandleMode == kLeft || fHandleMode == kRight;
    if ((modifiers & Qt::ControlModifier) || fConstraint == 2 || fConstraint == 3) {
        // The opposite edge mirrors about the centre.
        const double mx = 0.5 * (s.left + s.right), my = 0.5 * (s.top + s.bottom);
        if (horizontal) {
            const double d = std::abs(p.x() - mx);
            s.left = mx - d;
            s.right = mx + d;
        } else {
            const double d = std::abs(p.y() - my);
            s.top = my - d;
            s.bottom = my + d;
        }
    } else if (horizontal) {
        // Half the skew shift: the grabbed middle handle follows the pointer.
        const double h2 = 0.5 * (s.bottom - s.top) * double(fSkew);
        // The side that moves depends on where the pointer is relative to the anchor, not on the
        // handle's name. Pulling an edge past the opposite one therefore turns the rectangle over
        // and never leaves left greater than right.
        if (p.x() > fAnchor.x()) {
            s.right = std::min(lim.right, p.x() + h2);
            s.left = fAnchor.x();
        } else {
            s.left = std::max(lim.left, p.x() - h2);
            s.right = fAnchor.x();
        }
    } else {
        // The slanted sides keep their length.
        const double w = (s.right - s.left) - (s.bottom - s.top) * double(fSkew);
        if (p.y() > fAnchor.y()) {
            s.bottom = std::min(lim.bottom, p.y());
            s.top = fAnchor.y();
            if (fSkew != 0.0f)
                s.right = s.left + w + (s.bottom - s.top) * double(fSkew);
        } else {
            s.top = std::max(lim.top, p.y());
            s.bottom = fAnchor.y();
            if (fSkew != 0.0f)
                s.left = s.right - w - (s.bottom - s.top) * double(fSkew);
        }
    }
    SetScreenRect(s);
}

void TSelection::SetFinished(bool finished, bool square)
{
    fFinished = finished;
    if (!finished)
        return;
    SetSelected(true);
    SetCompleted(true);
    // Drawing can leave the edges crossed, and the sides below must not be negative.
    fObjectRect = SelNormalised(fObjectRect);
    if (square) {
        // The shorter side, cut to whole pixels, is used for both: 40.7 x 25.2 becomes 25 x 25,
        // kept at the top-left corner.
        const double side = std::min(std::trunc(fObjectRect.right - fObjectRect.left),
                                     std::trunc(fObjectRect.bottom - fObjectRect.top));
        fObjectRect.right = fObjectRect.left + side;
        fObjectRect.bottom = fObjectRect.top + side;
    }
    ShapeChanged();
}

void TSelection::Offset(int dx, int dy)
{
    // Whole image pixels; the selection keeps its size at the limit.
    TDoubleRect o = fObjectRect;
    o.left += dx;
    o.right += dx;
    o.top += dy;
    o.bottom += dy;
    // The limit is held in screen coordinates. Converting it once lets the step be added in image
    // pixels, so the zoom does not affect how far the selection moves.
    const TDoubleRect lim = SelNormalised(RectToObject(GetLimits()));
    const double w = o.right - o.left, h = o.bottom - o.top;
    if (lim.left > o.left) { o.left = lim.left; o.right = o.left + w; }
    if (lim.top > o.top) { o.top = lim.top; o.bottom = o.top + h; }
    if (o.right > lim.right) { o.right = lim.right; o.left = o.right - w; }
    if (o.bottom > lim.bottom) { o.bottom = lim.bottom; o.top = o.bottom - h; }
    fObjectRect = o;
    fChanged = true;
    ShapeChanged();
    RefreshInfoWindow();
}

void TSelection::ReportInfo() { ShowOverlayInfo(this); }

void TSelection::RefreshInfoWindow() { ReportInfo(); }

void TSelection::DrawHandleSquares(QPainter* painter, const std::vector<QPointF>& points)
{
    for (QPointF p : points)
        painter->fillRect(QRectF(p.x() - 4.0, p.y() - 4.0, 8.0, 8.0), QColor(0, 255, 0));
}

void TSelection::Draw(QPainter* painter)
{
    const TDoubleRect s = ScreenRect();
    painter->save();
    painter->setPen(QPen(Qt::red, 2.0));
    painter->setBrush(Qt::NoBrush);
    if (fSkew != 0.0f) {
        const std::array<QPointF, 4> c = ScreenCorners();
        painter->drawPolygon(c.data(), 4);
    } else {
        painter->drawRect(QRectF(QPointF(s.left, s.top), QPointF(s.right, s.bottom)));
    }
    // The handles are left out during a drag and return when EndDrag clears the flag.
    if (IsSelected() && !fDragging) {
        std::vector<QPointF> points;
        for (const QRectF& h : Handles())
            points.push_back(h.center());
        DrawHandleSquares(painter, points);
    }
    painter->restore();
}

QString TSelection::Description() const
{
    const TDoubleRect& o = fObjectRect;
    return QStringLiteral("Selection: \nW=%1 H=%2\nRect(T,L,B,R):\n%3,%4,%5,%6")
        .arg(SelRoundAway(o.right - o.left))
        .arg(SelRoundAway(o.bottom - o.top))
        .arg(SelRoundAway(o.top))
        .arg(SelRoundAway(o.left))
        .arg(SelRoundAway(o.bottom))
        .arg(SelRoundAway(o.right));
}

void TSelection::GetDescription(char* text)
{
    // At most 255 Latin-1 characters and a terminator are written, so the buffer must hold 256
    // bytes.
    const QByteArray bytes = Description().toLatin1().left(255);
    std::memcpy(text, bytes.constData(), std::size_t(bytes.size()));
    text[bytes.size()] = '\0';
}

// ------------------------------------------------------------------ oval

TOvalSelection::TOvalSelection(const TDoubleRect& objectRect) : TSelection(objectRect)
{
    // The base constructor has already marked the object as a rectangle, so the kind has to be set
    // again after it.
    SetType(kOvalKind);
    AxesFromRect();
}

TOvalSelection::TOvalSelection(QPointF start, TObjectHost* host) : TSelection(start, host)
{
    SetType(kOvalKind);
    AxesFromRect();
}

void TOvalSelection::SetRotation(double degrees)
{
    // fmod keeps the sign: 450 becomes 90 and -450 becomes -90. Exactly 360 stays as given.
    if (std::abs(degrees) > 360.0)
        degrees = std::fmod(degrees, 360.0);
    fRotation = degrees;
    RectFromAxes();
}

// Reads the half axes straight from the box, which holds only for an unrotated ellipse. DragCorner
// and SetFinished therefore set the rotation to 0 before they call it.
void TOvalSelection::AxesFromRect()
{
    const TDoubleRect o = SelNormalised(fObjectRect);
    fCenter = QPointF(0.5 * (o.left + o.right), 0.5 * (o.top + o.bottom));
    fA = 0.5 * (o.right - o.left);
    fB = 0.5 * (o.bottom - o.top);
}

// The reverse of AxesFromRect, and valid at any angle: it finds the upright box around the turned
// ellipse. Half axes 50 and 30 at 90 degrees give a half width of 30 and a half height of 50.
void TOvalSelection::RectFromAxes()
{
    const double t = fRotation * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
    const double hw = std::sqrt(fA * fA * c * c + fB * fB * s * s);
    const double hh = std::sqrt(fA * fA * s * s + fB * fB * c * c);
    fObjectRect = TDoubleRect{fCenter.y() - hh, fCenter.x() - hw, fCenter.y() + hh, fCenter.x() + hw};
}

std::vector<QPointF> TOvalSelection::Outline() const
{
    const double t = fRotation * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
    std::vector<QPointF> out;
    out.reserve(181);
    // One point for every 2 degrees, then the first one again, which makes 181 and closes the
    // outline.
    for (int k = 0; k < 180; ++k) {
        const double u = k * 2.0 * std::numbers::pi / 180.0;
        out.emplace_back(fCenter.x() + fA * std::cos(u) * c - fB * std::sin(u) * s,
                         fCenter.y() + fA * std::cos(u) * s + fB * std::sin(u) * c);
    }
    out.push_back(out.front());
    return out;
}

bool TOvalSelection::ContainsPoint(double x, double y) const
{
    // An axis of 0 encloses nothing, and the division below needs both to be positive.
    if (!(fA > 0.0) || !(fB > 0.0))
        return false;
    const double t = fRotation * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
    const double dx = x - fCenter.x(), dy = y - fCenter.y();
    // The point is turned back by the rotation and scaled by the half axes, so the ellipse becomes
    // a circle of radius 1.
    const double u = (dx * c + dy * s) / fA, v = (-dx * s + dy * c) / fB;
    return u * u + v * v <= 1.0;
}

std::array<QPointF, 8> TOvalSelection::HandlePoints()
{
    const double t = fRotation * std::numbers::pi / 180.0;
    const QPointF c = PointToScreen(fCenter);
    // The half axes are converted as end points minus the centre, which removes the screen origin
    // and leaves vectors that can be added. The first four results are the corners of the turned
    // box around the ellipse, the last four the axis ends as top, left, bottom, right; StartDrag
    // and Draw depend on that order.
    const QPointF ea = PointToScreen(fCenter + QPointF(fA * std::cos(t), fA * std::sin(t))) - c;
    const QPointF eb = PointToScreen(fCenter + QPointF(-fB * std::sin(t), fB * std::cos(t))) - c;
    return {c - ea - eb, c + ea - eb, c - ea + eb, c + ea + eb, c - eb, c - ea, c + eb, c + ea};
}

bool TOvalSelection::StartDrag(QPointF p)
{
    // An oval still being drawn is sized by its box, just like a rectangle.
    if (!fFinished)
        return TSelection::StartDrag(p);
    const std::array<QPointF, 8> h = HandlePoints();
    fHandleMode = kNoDrag;
    const int cornerModes[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    if (!IsCircle())
        for (int i = 0; i < 4; ++i)
            if (SelNearSquare(h[i], p, 4.0)) {
                // Corner drags of an ellipse rotate it about its centre.
                fHandleMode = cornerModes[i];
                fAnchor = h[i];
                break;
            }
    const int edgeModes[4] = {kTop, kLeft, kBottom, kRight};
    // Indices of the opposite axis ends: the top handle, 4, is anchored at the bottom one, 6.
    const int opposite[4] = {6, 7, 4, 5};
    for (int i = 0; fHandleMode == kNoDrag && i < 4; ++i)
        if (SelNearSquare(h[4 + i], p, 4.0)) {
            fHandleMode = edgeModes[i];
            fAnchor = h[opposite[i]];
        }
    if (fHandleMode == kNoDrag) {
        const QPointF c = PointToScreen(fCenter);
        const double za = std::hypot((h[7] - c).x(), (h[7] - c).y()), zb = std::hypot((h[6] - c).x(), (h[6] - c).y());
        const double t = fRotation * std::numbers::pi / 180.0;
        const double dx = p.x() - c.x(), dy = p.y() - c.y();
        const double u = dx * std::cos(t) + dy * std::sin(t), v = dy * std::cos(t) - dx * std::sin(t);
        // The left part is 1 on the outline and grows with the square of the distance, so 0.2 is a
        // relative tolerance. On a half axis of 100 pixels it accepts distances from about 89 to
        // 110.
        const bool onOutline = za > 0.0 && zb > 0.0 && std::abs(u * u / (za * za) + v * v / (zb * zb) - 1.0) < 0.2;
        const QPointF o = PointToObject(p);
        const bool inside = fA > 0.0 && fB > 0.0 && ContainsPixel(int(std::floor(o.x() - 0.5)), int(std::floor(o.y() - 0.5)));
        if (onOutline || (inside && IsSelected())) {
            fHandleMode = kMove;
            fAnchor = p;
        }
    }
    if (fHandleMode == kNoDrag)
        return false;
    SetSelected(true);
    fDragging = fMoved = false;
    return true;
}

void TOvalSelection::DragCorner(QPointF p, Qt::KeyboardModifiers modifiers)
{
    if (fFinished && !IsCircle()) {
        const QPointF c = PointToScreen(fCenter);
        // The angle the pointer has travelled about the centre since the last step. The anchor
        // moves along with it, so each step adds its own part. When the angle jumps at 180
        // degrees, the extra full turn leaves the shape unchanged.
        const double delta = std::atan2(p.y() - c.y(), p.x() - c.x()) - std::atan2(fAnchor.y() - c.y(), fAnchor.x() - c.x());
        if (delta != 0.0)
            SetRotation(fRotation + delta * 180.0 / std::numbers::pi);
        fAnchor = p;
        return;
    }
    if (fFinished && IsCircle()) {
        // A circle resizes by its corners, about its centre.
        const QPointF c = PointToScreen(fCenter);
        // A circle's corner points lie at the radius times the square root of 2. A pointer 30 and
        // 40 pixels from the centre is 50 away and gives a radius of about 35.4.
        const double r = std::hypot(p.x() - c.x(), p.y() - c.y()) / std::sqrt(2.0);
        const QPointF o = PointToObject(QPointF(c.x() + r, c.y()));
        fA = fB = std::abs(o.x() - fCenter.x());
        RectFromAxes();
        return;
    }
    TSelection::DragCorner(p, modifiers);
    // The box has just been redrawn freely, so the ellipse is taken upright from it.
    fRotation = 0.0;
    AxesFromRect();
}

void TOvalSelection::DragEdge(QPointF p, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier, alt = modifiers & Qt::AltModifier;
    if ((modifiers & Qt::ControlModifier) || alt)
        return;
    const double dx = p.x() - fAnchor.x(), dy = p.y() - fAnchor.y();
    // Pointers within 4 pixels of the fixed end are ignored, so the oval cannot be squeezed to
    // nothing.
    if (!(std::hypot(dx, dy) > 4.0))
        return;
    const bool horizontal = fHandleMode == kLeft || fHandleMode == kRight;
    const double t = fRotation * std::numbers::pi / 180.0 + (horizontal ? 0.0 : std::numbers::pi / 2.0);
    const double axisX = std::cos(t), axisY = std::sin(t);
    // Movement across the axis drops out of this projection, so an edge drag changes the length
    // but not the rotation.
    const double r = dx * axisX + dy * axisY; // along the axis, screen pixels
    const QPointF newCentre = PointToObject(QPointF(fAnchor.x() + 0.5 * r * axisX, fAnchor.y() + 0.5 * r * axisY));
    const QPointF anchorObject = PointToObject(fAnchor);
    // The new centre lies halfway from the anchor to the projected pointer, so its distance from
    // the anchor is the half axis. At a zoom of 1, an anchor at 10 and a pointer at 50 give r =
    // 40, centre 30 and half axis 20.
    const double half = 0.5 * std::hypot(newCentre.x() - anchorObject.x(), newCentre.y() - anchorObject.y()) * 2.0;
    // Shift forces a circle, and a finished circle stays one whichever edge is pulled.
    const bool both = shift || (fFinished && IsCircle());
    if (horizontal || both)
        fA = half;
    if (!horizontal || both)
        fB = half;
    fCenter = newCentre;
    RectFromAxes();
}

void TOvalSelection::DragMove(QPointF p)
{
    const TDoubleRect before = fObjectRect;
    TSelection::DragMove(p);
    // The centre follows the shift the box really made, which is less than the pointer's when the
    // limit stops it.
    fCenter += QPointF(fObjectRect.left - before.left, fObjectRect.top - before.top);
}

void TOvalSelection::Offset(int dx, int dy)
{
    const TDoubleRect before = fObjectRect;
    TSelection::Offset(dx, dy);
    fCenter += QPointF(fObjectRect.left - before.left, fObjectRect.top - before.top);
}

void TOvalSelection::SetFinished(bool finished, bool square)
{
    TSelection::SetFinished(finished, square);
    if (finished) {
        // The base method may have made the box square, so the axes are read from it again,
        // upright.
        fRotation = 0.0;
        AxesFromRect();
    }
}

void TOvalSelection::Draw(QPainter* painter)
{
    painter->save();
    painter->setPen(QPen(Qt::red, 2.0));
    painter->setBrush(Qt::NoBrush);
    QPolygonF outline;
    for (QPointF p : Outline())
        outline << PointToScreen(p);
    painter->drawPolyline(outline);
    // Unlike the rectangle, an oval shows its handles during a drag too.
    if (IsSelected() && fA > 0.0 && fB > 0.0) {
        const std::array<QPointF, 8> h = HandlePoints();
        std::vector<QPointF> points(h.begin() + 4, h.end());
        // A circle has no use for rotation handles, and StartDrag skips its corners in the same
        // way.
        if (!IsCircle())
            points.insert(points.end(), h.begin(), h.begin() + 4);
        DrawHandleSquares(painter, points);
    }
    painter->restore();
}

// ------------------------------------------------------------------ polygon

TPolygonSelection::TPolygonSelection(const std::vector<QPointF>& vertices) : TSelection(TDoubleRect{}), fVertices(vertices)
{
    SetType(kPolygonKind);
    // The base was given an empty rectangle, so the real bounds have to be worked out from the
    // vertices.
    BoundsFromVertices();
}

TPolygonSelection::TPolygonSelection(QPointF start, TObjectHost* host) : TSelection(start, host)
{
    SetType(kPolygonKind);
    fVertices.push_back(PointToObject(start));
    BoundsFromVertices();
}

// Must follow any change of a vertex, because limits, moves and the empty test work on this box.
// Without vertices the old box stays.
void TPolygonSelection::BoundsFromVertices()
{
    if (fVertices.empty())
        return;
    TDoubleRect r{fVertices.front().y(), fVertices.front().x(), fVertices.front().y(), fVertices.front().x()};
    for (const QPointF& p : fVertices) {
        r.left = std::min(r.left, p.x());
        r.right = std::max(r.right, p.x());
        r.top = std::min(r.top, p.y());
        r.bottom = std::max(r.bottom, p.y());
    }
    fObjectRect = r;
}

void TPolygonSelection::UpdateRegion()
{
    if (fVertices.empty())
        return;
    double minX = fVertices.front().x(), minY = fVertices.front().y();
    for (const QPointF& p : fVertices) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
    }
    // The reverse of BoundsFromVertices: when the box has moved, the vertices are shifted until
    // their smallest x and y meet its left and top. They are moved, never scaled.
    const QPointF d(fObjectRect.left - minX, fObjectRect.top - minY);
    for (QPointF& v : fVertices)
        v += d;
}

bool TPolygonSelection::ContainsPoint(double x, double y) const
{
    return fVertices.size() >= 3 && SelPolygonContains(fVertices, x, y);
}

void TPolygonSelection::SetRubberBand(QPointF screen)
{
    fRubberBand = screen;
    // A finished polygon has no loose end, so the pointer line is switched off for it.
    fHasRubberBand = !fFinished;
}

bool TPolygonSelection::IsEmptyRegion() const { return fVertices.size() < 3 || TSelection::IsEmptyRegion(); }

void TPolygonSelection::AddVertex(QPointF screen)
{
    if (fFinished)
        return;
    // A press less than about 5.5 screen pixels from the first vertex closes the polygon and adds
    // no vertex. With fewer than three vertices there is no area to close, so the press adds a
    // point.
    if (fVertices.size() >= 3 && SelSquared(screen, PointToScreen(fVertices.front())) < 30.0) {
        SetFinished(true, false);
        return;
    }
    fVertices.push_back(PointToObject(screen));
    BoundsFromVertices();
}

int TPolygonSelection::EdgeNear(QPointF p)
{
    const std::size_t n = fVertices.size();
    if (n < 2)
        return -1;
    // The edge from the last vertex back to the first exists only once the polygon is finished.
    // Edge i starts at vertex i.
    const std::size_t edges = fFinished ? n : n - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const QPointF a = PointToScreen(fVertices[i]), b = PointToScreen(fVertices[(i + 1) % n]);
        if (IsPointNearSegment(p, a.x(), a.y(), b.x(), b.y()))
            return int(i);
    }
    return -1;
}

bool TPolygonSelection::InsertVertex(QPointF point, bool screen)
{
    const QPointF p = screen ? point : PointToScreen(point);
    const int edge = EdgeNear(p);
    if (edge < 0)
        return false;
    // The new vertex goes behind the edge's first one. For the closing edge this is the end of the
    // list, which keeps the order round the outline.
    fVertices.insert(fVertices.begin() + edge + 1, PointToObject(p));
    BoundsFromVertices();
    SetSelected(true);
    // The new corner follows the pointer from here (a vertex drag).
    fGrabbed = edge + 1;
    fHandleMode = kTopLeft;
    fAnchor = p;
    fDragging = fMoved = false;
    fChanged = true;
    return true;
}

void TPolygonSelection::SetFinished(bool finished, bool)
{
    fFinished = finished;
    if (!finished)
        return;
    SetSelected(true);
    SetCompleted(true);
    BoundsFromVertices();
}

bool TPolygonSelection::StartDrag(QPointF p)
{
    fGrabbed = -1;
    fHandleMode = kNoDrag;
    for (int i = 0; i < int(fVertices.size()); ++i)
        if (SelNearSquare(PointToScreen(fVertices[std::size_t(i)]), p, 4.0))
            fGrabbed = i; // the last one wins
    if (fGrabbed >= 0) {
        // A vertex drag borrows a corner mode, since DragStep sends that to DragCorner, where
        // fGrabbed names the vertex.
        fHandleMode = kTopLeft;
        fAnchor = p;
    } else {
        const std::size_t n = fVertices.size();
        // The bound gives n edges for a finished polygon and n - 1 for an open one. The squared
        // distance below 16 means nearer than 4 screen pixels.
        for (std::size_t i = 0; i + 1 < n + (fFinished ? 1 : 0); ++i)
            if (SelSegmentDistance2(p, PointToScreen(fVertices[i]), PointToScreen(fVertices[(i + 1) % n])) < 16.0) {
                fHandleMode = kMove;
                break;
            }
        if (fHandleMode == kNoDrag && IsSelected()) {
            const QPointF o = PointToObject(p);
            if (fVertices.size() >= 3 && SelPolygonContains(fVertices, o.x(), o.y()))
                fHandleMode = kMove;
        }
        fAnchor = p;
    }
    if (fHandleMode == kNoDrag)
        return false;
    SetSelected(true);
    fDragging = fMoved = false;
    return true;
}

void TPolygonSelection::DragCorner(QPointF p, Qt::KeyboardModifiers)
{
    // Guards the list access when no vertex was grabbed or the index is past the end.
    if (fGrabbed < 0 || fGrabbed >= int(fVertices.size()))
        return;
    const TDoubleRect& lim = GetLimits();
    const QPointF q(std::clamp(p.x(), lim.left, lim.right), std::clamp(p.y(), lim.top, lim.bottom));
    fVertices[std::size_t(fGrabbed)] = PointToObject(q);
    BoundsFromVertices();
}

void TPolygonSelection::DragMove(QPointF p)
{
    const TDoubleRect before = fObjectRect;
    TSelection::DragMove(p);
    // The vertices take the box's real shift, after limiting, so the shape stays intact at the
    // border.
    const QPointF d(fObjectRect.left - before.left, fObjectRect.top - before.top);
    for (QPointF& v : fVertices)
        v += d;
}

void TPolygonSelection::Offset(int dx, int dy)
{
    // Screen pixels: a key press moves the polygon one pixel of the display
    // whatever the zoom; its bounding rectangle stays inside the limit.
    if (dx == 0 && dy == 0)
        return;
    const TDoubleRect before = fObjectRect;
    TDoubleRect s = ScreenRect();
    s.left += dx;
    s.right += dx;
    s.top += dy;
    s.bottom += dy;
    const TDoubleRect kept = RectToObject(KeptInLimit(s));
    // The shift is taken after limiting and is not rounded: at 4 screen pixels per image pixel,
    // one key press moves the vertices by 0.25.
    const QPointF d(kept.left - before.left, kept.top - before.top);
    for (QPointF& v : fVertices)
        v += d;
    // The box is shifted by the same amount as the vertices, so it need not be worked out again.
    fObjectRect.left += d.x();
    fObjectRect.right += d.x();
    fObjectRect.top += d.y();
    fObjectRect.bottom += d.y();
    fChanged = true;
    ShapeChanged();
}

void TPolygonSelection::Draw(QPainter* painter)
{
    if (fVertices.empty())
        return;
    painter->save();
    painter->setPen(QPen(Qt::red, 2.0));
    QPolygonF line;
    for (const QPointF& v : fVertices)
        line << PointToScreen(v);
    // Repeating the first vertex draws the closing edge; an unfinished polygon ends at the pointer
    // instead.
    if (fFinished)
        line << line.front();
    else if (fHasRubberBand)
        line << fRubberBand;
    painter->drawPolyline(line);
    if (!fFinished && fHasRubberBand)
        line.removeLast(); // the pointer is no corner: it gets no handle
    if (IsSelected()) { // also while a vertex or the polygon is dragged
        std::vector<QPointF> points(line.begin(), line.end());
        DrawHandleSquares(painter, points);
    }
    painter->restore();
}

bool TSelection::ContextMenu(QContextMenuEvent* event)
{
    // A callback set on the object takes precedence over the installed menu handler.
    return fContextMenuCallback ? TObject::ContextMenu(event) : RunOverlayMenu(this, event);
}
