/*
 * Implements a line that can be drawn, grabbed, dragged, described and painted, with the kind
 * selecting ruler, arrow or vector behaviour. End points are stored in object coordinates; hits,
 * limits and drags are worked out in screen coordinates and converted back. HitTest or
 * BeginDrawingAt must set fHandleMode and fAnchor before DragTo can act, since the anchor's
 * meaning depends on the mode: the fixed end when an end is dragged, the last cursor position when
 * the whole line moves.
 */
#include "overlays/lines/TLine.h"

#include "overlays/menus/OverlayInfoSeam.h"
#include "overlays/menus/OverlayMenuSeam.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "image/TImage.h"

namespace line_object {

int LineRound(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Half the side of the default limit square, in screen pixels around 0; InLimit compares against
// it until other limits are set.
constexpr double kLineWide = 32767.0;

} // namespace line_object

TLine::TLine(QPointF start, QPointF end, std::uint32_t kind) : fStart(start), fEnd(end)
{
    SetType(kind);
    // The information window shows only objects with a record.
    CreateInfo("Line");
    SetLimits(TDoubleRect{-line_object::kLineWide, -line_object::kLineWide, line_object::kLineWide, line_object::kLineWide});
    if (kind == kRulerKind)
        fLineColor = Qt::cyan;
    SetCompleted(true);
}

TLine::TLine(QPointF startScreen, TObjectHost* host, std::uint32_t kind) : TLine(QPointF(), QPointF(), kind)
{
    // The host goes in before BeginDrawingAt, which converts the press from screen to object
    // coordinates.
    if (host)
        TObject::SetWindow(host);
    BeginDrawingAt(startScreen);
}

void TLine::BeginDrawingAt(QPointF screen)
{
    // Both ends start at the press and the end point counts as held, so the next DragTo stretches
    // the line without a HitTest. The anchor stays in screen coordinates.
    fStart = fEnd = ToObject(screen);
    fAnchor = screen;
    fHandleMode = kEndPoint;
    SetCompleted(false);
}

void TLine::SetEndPoints(QPointF start, QPointF end)
{
    fStart = start;
    fEnd = end;
}

void TLine::SetEndPointsFromScreen(QPointF p1, QPointF p2)
{
    // Orders the ends left to right, which SetEndPoints does not do. Equal x values are swapped as
    // well: (50, 10) and (50, 80) make (50, 80) the start.
    if (!(p2.x() > p1.x()))
        std::swap(p1, p2);
    fStart = ToObject(p1);
    fEnd = ToObject(p2);
}

void TLine::SetCalibration(float xScale, int unit)
{
    fXScale = xScale;
    fUnit = unit;
}

void TLine::SetCalibrationFrom(const TImage& image) { SetCalibration(image.XScale(), image.GetCalibrationUnit()); }

double TLine::Length() const { return std::hypot(fEnd.x() - fStart.x(), fEnd.y() - fStart.y()); }

double TLine::Angle() const
{
    // Taking the ends by x makes the angle independent of the drawing direction and keeps it
    // within -90 to 90 degrees. The sign is turned because y grows downwards: from (0, 0) to (10,
    // -10) the line rises and gives 45. A vertical line gives 90 either way, and so does one of no
    // length.
    const QPointF L = fStart.x() <= fEnd.x() ? fStart : fEnd, R = fStart.x() <= fEnd.x() ? fEnd : fStart;
    const float dx = float(R.x() - L.x()), dy = float(R.y() - L.y());
    if (dx == 0.0f)
        return 90.0;
    if (dy == 0.0f)
        return 0.0;
    if (dy == dx)
        return -45.0;
    return -std::atan2(double(dy), double(dx)) * 180.0 / std::numbers::pi;
}

QString TLine::DescriptionWithPrefix(const QString& prefix, double angle) const
{
    using line_object::LineRound;
    const double L = Length();
    const QString ends = QStringLiteral(" \nAngle=%1\nx1,y1 = %2,%3\nx2,y2 = %4,%5")
                             .arg(QString::number(angle, 'f', 2))
                             .arg(LineRound(fStart.x()))
                             .arg(LineRound(fStart.y()))
                             .arg(LineRound(fEnd.x()))
                             .arg(LineRound(fEnd.y()));
    const QString px = QString::number(L, 'f', 1);
    // The scale applies to the length only; the end points stay in pixels. A length of 5 at scale
    // 0.5 and unit 2 reads "2.50nm (5.0px)". An unlisted unit shows pixels alone.
    const double c = L * fXScale;
    switch (fUnit) {
    case 1: return prefix + QString::number(c, 'f', 1) + QStringLiteral("A (") + px + QStringLiteral("px)") + ends;
    case 2: return prefix + QString::number(c, 'f', 2) + QStringLiteral("nm (") + px + QStringLiteral("px)") + ends;
    case 3: return prefix + QString::number(c, 'f', 2) + QStringLiteral(" 1/px (") + px + QStringLiteral("px)") + ends;
    case 4: return prefix + QString::number(c, 'f', 2) + QStringLiteral(" 1/A (") + px + QStringLiteral("px)") + ends;
    case 5: return prefix + QString::number(c, 'f', 2) + QStringLiteral(" 1/nm (") + px + QStringLiteral("px)") + ends;
    default: return prefix + px + QStringLiteral("px") + ends;
    }
}

QString TLine::Description() const
{
    return DescriptionWithPrefix(fKind == kRulerKind ? QStringLiteral("Ruler=") : QStringLiteral("Line="), Angle());
}

void TLine::GetDescription(char* text)
{
    // Cut to 255 bytes plus the terminator, so the caller's buffer needs 256 bytes.
    const QByteArray bytes = Description().toLatin1().left(255);
    std::memcpy(text, bytes.constData(), std::size_t(bytes.size()));
    text[bytes.size()] = '\0';
}

QPointF TLine::ToScreen(QPointF p)
{
    // The base class converts in place; taking p by value keeps the stored end points unchanged.
    ObjectToScreen(p);
    return p;
}

QPointF TLine::ToObject(QPointF p)
{
    ScreenToObject(p);
    return p;
}

bool TLine::InLimit(QPointF s) const
{
    // Expects a screen point; the borders themselves count as inside.
    const TDoubleRect& l = GetLimits();
    return s.x() >= l.left && s.x() <= l.right && s.y() >= l.top && s.y() <= l.bottom;
}

bool TLine::HitTest(QPointF q)
{
    // Cleared first, so a miss leaves nothing for DragTo to move. Ends are tested before the body,
    // because a point near an end is usually near the line too.
    fHandleMode = kNoDrag;
    const QPointF a = ToScreen(fStart), b = ToScreen(fEnd);
    // The ends are taken 4 pixels around; a vector's tip as far as its handle reaches.
    auto near = [q](QPointF p, double reach) { return std::abs(p.x() - q.x()) <= reach && std::abs(p.y() - q.y()) <= reach; };
    if (fKind != kVectorKind && near(a, 4.0)) {
        fHandleMode = kStartPoint;
        // For a grabbed end the anchor is the opposite end, which stays fixed during the drag.
        fAnchor = b;
        return true;
    }
    if (near(b, fKind == kVectorKind ? double(fHandleSize) : 4.0)) {
        fHandleMode = kEndPoint;
        fAnchor = a;
        return true;
    }
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), l2 = dx * dx + dy * dy;
    if (!(l2 > 0.0))
        return false;
    // Projects the cursor on the segment; the clamp stops the hit area from running past the ends.
    // From (0, 0) to (100, 0), the point (50, 3) gives t = 0.5 and a squared distance of 9, a hit;
    // (50, 4) gives 16, a miss.
    const double t = std::clamp(((q.x() - a.x()) * dx + (q.y() - a.y()) * dy) / l2, 0.0, 1.0);
    const double fx = a.x() + t * dx - q.x(), fy = a.y() + t * dy - q.y();
    if (fx * fx + fy * fy < 16.0) {
        fHandleMode = kMoveLine;
        fAnchor = q;
        return true;
    }
    return false;
}

bool TLine::DragTo(QPointF q, Qt::KeyboardModifiers modifiers)
{
    if (fHandleMode == kNoDrag)
        return false;
    if (fHandleMode == kMoveLine) {
        if (fKind == kVectorKind)
            return true; // a vector's start stays put
        const QPointF d = q - fAnchor;
        const QPointF a = ToScreen(fStart) + d, b = ToScreen(fEnd) + d;
        // Both ends must stay inside or the step is refused whole, which keeps the line's length
        // and direction.
        if (InLimit(a) && InLimit(b)) {
            fStart = ToObject(a);
            fEnd = ToObject(b);
        }
        // Moves on even after a refused step, so that distance is not added to the next one.
        fAnchor = q;
        return true;
    }
    // The fixed end is the start from now on.
    QPointF e = q, tested = q;
    // Shift snaps to horizontal, vertical or diagonal by the slope from the fixed end. With the
    // anchor at (0, 0), a cursor at (100, 30) gives (100, 0), (100, 200) gives (0, 200) and (100,
    // 120) gives (100, 100). The zero dx case is split off to avoid the division.
    if (modifiers & Qt::ShiftModifier) {
        const double dx = q.x() - fAnchor.x(), dy = q.y() - fAnchor.y();
        if (dx == 0.0) {
            e = QPointF(fAnchor.x(), q.y());
        } else {
            const double r = std::abs(dy / dx);
            if (r < 0.5)
                e = QPointF(q.x(), fAnchor.y());
            else if (r > 1.5)
                e = QPointF(fAnchor.x(), q.y());
            else
                tested = e = QPointF(fAnchor.x() + dx, fAnchor.y() + (dy < 0.0 ? -1.0 : 1.0) * std::abs(dx));
        }
    }
    // A diagonal snap can land beyond the cursor, (100, 60) becoming (100, 100), so the snapped
    // point itself is tested there. An axis snap only combines coordinates of the cursor and the
    // anchor. A refused step leaves the line as it was but still counts as handled.
    if (!InLimit(tested))
        return true;
    const QPointF fixed = ToObject(fAnchor);
    if (fHandleMode == kStartPoint && fKind != kVectorKind) {
        // Keep the kind's tip where it is: the start is what moves.
        fHandleMode = kEndPoint;
    }
    fStart = fixed;
    fEnd = ToObject(e);
    return true;
}

bool TLine::MouseMove(QMouseEvent* event, int)
{
    return DragTo(event->position(), event->modifiers());
}

void TLine::Offset(int dx, int dy)
{
    // The step is added in object coordinates, and the limit is then checked on the converted
    // ends; the line moves whole or not at all. The information is reported in either case.
    const QPointF d(dx, dy);
    if (InLimit(ToScreen(fStart + d)) && InLimit(ToScreen(fEnd + d))) {
        fStart += d;
        fEnd += d;
    }
    ReportInfo();
}

void TLine::ReportInfo() { ShowOverlayInfo(this); }

void TLine::Draw(QPainter* painter)
{
    const QPointF a = ToScreen(fStart), b = ToScreen(fEnd);
    const bool arrowKind = fKind == kArrowKind || fKind == kVectorKind;
    const QColor colour = arrowKind && IsSelected() ? QColor(Qt::green) : fLineColor;
    painter->save();
    painter->setPen(QPen(colour, fLineWidth));
    painter->drawLine(a, b);
    const double sl = std::hypot(b.x() - a.x(), b.y() - a.y());
    // An arrow shorter than 5 object pixels is drawn without its head; a vector keeps its head at
    // any length above zero.
    const bool head = fKind == kVectorKind || (fKind == kArrowKind && Length() >= 5.0);
    // A line of no length has no direction to put a head on.
    if (arrowKind && head && sl > 0.0) {
        // The head is built from the unit direction on screen, so it does not grow with the zoom.
        // For a line from (0, 0) to (100, 0) its strokes run from the tip to (92, 4) and (92, -4).
        const double ux = (b.x() - a.x()) / sl, uy = (b.y() - a.y()) / sl;
        const QPointF back(b.x() - 8.0 * ux, b.y() - 8.0 * uy);
        painter->drawLine(b, QPointF(back.x() - 4.0 * uy, back.y() + 4.0 * ux));
        painter->drawLine(b, QPointF(back.x() + 4.0 * uy, back.y() - 4.0 * ux));
    }
    if (IsSelected()) {
        // The handle size is half the side of the square. A vector has a handle at its tip only,
        // and a selected arrow has none, showing its state by the green colour alone.
        const double h = fHandleSize;
        if (fKind == kVectorKind)
            painter->fillRect(QRectF(b.x() - h, b.y() - h, 2 * h, 2 * h), colour);
        else if (fKind != kArrowKind)
            for (QPointF p : {a, b})
                painter->fillRect(QRectF(p.x() - h, p.y() - h, 2 * h, 2 * h), fHandleColor);
    }
    painter->restore();
}

TObject* TLine::Clone()
{
    // The constructor sets the kind, the record and the default limits; look and calibration are
    // copied below. Neither the host nor changed limits are passed on here.
    auto* copy = new TLine(fStart, fEnd, fKind);
    copy->fLineWidth = fLineWidth;
    copy->fHandleSize = fHandleSize;
    copy->fLineColor = fLineColor;
    copy->fHandleColor = fHandleColor;
    copy->fXScale = fXScale;
    copy->fUnit = fUnit;
    // An Alt-drag clones mid-drag: the copy carries on with the grab.
    copy->fHandleMode = fHandleMode;
    copy->fAnchor = fAnchor;
    return copy;
}

bool TLine::ContextMenu(QContextMenuEvent* event)
{
    // A callback takes precedence and is left to the base class; the overlay menu runs only
    // without one.
    return fContextMenuCallback ? TObject::ContextMenu(event) : RunOverlayMenu(this, event);
}
