#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationLine.h"

#include "core/Rounding.h"
#include "overlays/menus/OverlayMenuSeam.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace annotation_shapes {

constexpr double kWide = 32767.0;
constexpr int kHandleReach = 4;

// A handle square around a screen point, truncated to whole pixels.
TIntRect HandleAround(double x, double y)
{
    return TIntRect{int(x - kHandleReach), int(y - kHandleReach), int(x + kHandleReach), int(y + kHandleReach)};
}

bool InSquare(const TIntRect& r, QPointF p)
{
    return p.x() >= r.left && p.x() <= r.right && p.y() >= r.top && p.y() <= r.bottom;
}

// The rectangle moved inside the limit with its size kept: left, top, then
// right, bottom win.
QRectF KeptInside(QRectF r, const TDoubleRect& limit)
{
    if (r.left() < limit.left)
        r.moveLeft(limit.left);
    if (r.top() < limit.top)
        r.moveTop(limit.top);
    if (r.right() > limit.right)
        r.moveRight(limit.right);
    if (r.bottom() > limit.bottom)
        r.moveBottom(limit.bottom);
    return r;
}

// Drag modes of the handles in hit-test order, and the handle opposite each.
constexpr int kCornerModes[4] = {2, 4, 8, 6};
constexpr int kEdgeModes[4] = {3, 9, 7, 5};
constexpr int kOppositeCorner[4] = {3, 2, 1, 0};
constexpr int kOppositeEdge[4] = {2, 3, 0, 1};

} // namespace annotation_shapes

namespace annotation_shapes {
TAnnotation::TTextJoinedHandler gTextJoined = nullptr;
}

void TAnnotation::SetTextJoinedHandler(TTextJoinedHandler handler) { annotation_shapes::gTextJoined = handler; }

TAnnotation::~TAnnotation()
{
    if (fDestroyed)
        fDestroyed();
}

TAnnotation::TAnnotation(Shape shape, QPointF a, QPointF b) : fShape(shape), fA(a), fB(b)
{
    SetType(kAnnotationKind);
    CreateInfo("Annotation");
    SetCompleted(true);
    SetLimits(TDoubleRect{-annotation_shapes::kWide, -annotation_shapes::kWide, annotation_shapes::kWide,
                          annotation_shapes::kWide});
}

TAnnotation* TAnnotation::Make(Shape shape, QPointF a, QPointF b)
{
    switch (shape) {
    case kLine: return new TAnnotationLine(kLine, a, b);
    case kArrow: return new TAnnotationArrow(a, b);
    case kDoubleArrow: return new TAnnotationDoubleArrow(a, b);
    default: return new TAnnotation(shape, a, b);
    }
}

TAnnotation* TAnnotation::FromWindowRect(Shape shape, const QRectF& screen)
{
    TAnnotation* a = Make(shape, screen.topLeft(), screen.bottomRight());
    a->fPendingScreen = true;
    return a;
}

bool TAnnotation::ShapeOfCode(std::uint32_t code, Shape* shape)
{
    switch (code) {
    case 'anbx': *shape = kRect; return true;
    case 'anov': *shape = kOval; return true;
    case 'ancr': *shape = kCircle; return true;
    case 'anln': *shape = kLine; return true;
    case 'arw1': *shape = kArrow; return true;
    case 'arw2': *shape = kDoubleArrow; return true;
    case 'anTX': *shape = kText; return true;
    default: return false;
    }
}

void TAnnotation::SetWindow(TObjectHost* window)
{
    TObject::SetWindow(window);
    GetLimitRect();
    if (fPendingScreen && window) {
        fPendingScreen = false;
        fA = ToObject(fA);
        fB = ToObject(fB);
        if (fShape == kText && annotation_shapes::gTextJoined)
            annotation_shapes::gTextJoined(this, window);
    }
}

void TAnnotation::SetDrawingArea(TObjectHost* area)
{
    TObject::SetDrawingArea(area);
    GetLimitRect();
}

int TAnnotation::DrawnTextSize(double zoom) const
{
    return std::max(1, RoundToInt(fTextSize * (zoom > 0.0 ? zoom : 1.0)));
}

QPointF TAnnotation::ToScreen(QPointF p)
{
    if (!fPendingScreen)
        ObjectToScreen(p);
    return p;
}

QPointF TAnnotation::ToObject(QPointF p)
{
    if (!fPendingScreen)
        ScreenToObject(p);
    return p;
}

double TAnnotation::Zoom()
{
    const QPointF a = ToScreen(QPointF(0, 0)), b = ToScreen(QPointF(10, 0));
    const double z = std::hypot(b.x() - a.x(), b.y() - a.y()) / 10.0;
    return z > 0.0 ? z : 1.0;
}

QRectF TAnnotation::TextBounds(const QFont& font, const QString& text)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QRectF();
    return QFontMetricsF(font).boundingRect(text);
}

QRectF TAnnotation::ScreenTextBox()
{
    QFont font(fFontFamily);
    font.setPointSize(DrawnTextSize(Zoom()));
    // An empty text still keeps a place that can be taken.
    return TextBounds(font, fText.isEmpty() ? QStringLiteral(" ") : fText).translated(ToScreen(fA));
}

QColor TAnnotation::DrawingColor() const
{
    return fSelected ? QColor(255 - fColor.red(), 255 - fColor.green(), 255 - fColor.blue()) : fColor;
}

TDoubleRect TAnnotation::DragLimits() const
{
    const TDoubleRect& l = GetLimits();
    if (l.right < l.left || l.bottom < l.top) {
        using annotation_shapes::kWide;
        return TDoubleRect{-kWide, -kWide, kWide, kWide};
    }
    return l;
}

bool TAnnotation::Inside(const TDoubleRect& limit, QPointF p)
{
    return p.x() >= limit.left && p.x() <= limit.right && p.y() >= limit.top && p.y() <= limit.bottom;
}

QRectF TAnnotation::ScreenBox() { return QRectF(ToScreen(fA), ToScreen(fB)).normalized(); }

void TAnnotation::SetScreenBox(const QRectF& box)
{
    fA = ToObject(box.topLeft());
    fB = ToObject(box.bottomRight());
}

std::vector<QPointF> TAnnotation::HandlePoints()
{
    const QRectF r = ScreenBox();
    if (r.width() == 0.0 || r.height() == 0.0)
        return {};
    const double cx = (r.left() + r.right()) / 2, cy = (r.top() + r.bottom()) / 2;
    switch (fShape) {
    case kRect: return {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    case kCircle:
    case kOval: return {QPointF(cx, r.top()), QPointF(r.left(), cy), QPointF(cx, r.bottom()), QPointF(r.right(), cy)};
    default: return {};
    }
}

std::vector<TIntRect> TAnnotation::Handles()
{
    std::vector<TIntRect> squares;
    for (const QPointF& p : HandlePoints())
        squares.push_back(annotation_shapes::HandleAround(p.x(), p.y()));
    return squares;
}

bool TAnnotation::HitTestHandle(QPoint* point) { return point && HitHandle(QPointF(*point)); }

bool TAnnotation::HitHandle(QPointF p)
{
    using namespace annotation_shapes;
    SetHandleMode(0);
    fAnchor = p;
    const std::vector<QPointF> points = HandlePoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!InSquare(HandleAround(points[i].x(), points[i].y()), p))
            continue;
        // The corner or edge opposite stays put while this one is pulled.
        const bool corner = fShape == kRect;
        fAnchor = points[std::size_t(corner ? kOppositeCorner[i] : kOppositeEdge[i])];
        SetHandleMode(corner ? kCornerModes[i] : kEdgeModes[i]);
        SetSelected(true);
        return true;
    }
    return false;
}

// Outside the handles: a box within 4 pixels of its outline, a circle within
// 8 of its ring, an oval within 5% of its radii; a selected shape anywhere
// inside.
bool TAnnotation::HitShape(QPointF p)
{
    const QRectF r = ScreenBox();
    const bool selected = IsSelected();
    switch (fShape) {
    case kRect: {
        // Edges count as inside; a box narrower than 8 has no inner part.
        auto within = [&p](const QRectF& box, double grow) {
            return box.left() - grow <= p.x() && p.x() <= box.right() + grow && box.top() - grow <= p.y()
                && p.y() <= box.bottom() + grow;
        };
        return selected ? within(r, 0.0) : within(r, 4.0) && !within(r, -4.0);
    }
    case kCircle: {
        const double cx = int((r.left() + r.right()) / 2), cy = int((r.top() + r.bottom()) / 2);
        const double radius = int(std::min(r.width(), r.height()) / 2);
        const double d = std::hypot(p.x() - cx, p.y() - cy);
        return std::fabs(d - radius) < 8.0 || (selected && d < radius);
    }
    case kOval: {
        const double cx = int((r.left() + r.right()) / 2), cy = int((r.top() + r.bottom()) / 2);
        const double g = std::hypot((p.x() - cx) / (r.width() / 2), (p.y() - cy) / (r.height() / 2));
        return (g > 0.95 && g < 1.05) || (selected && g < 1.0);
    }
    case kText: {
        const QRectF box = ScreenTextBox(); // edges included
        return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
    }
    default: return false;
    }
}

bool TAnnotation::HitTest(QPointF q)
{
    GetLimitRect(); // the owner's drawing rectangle as it is now
    if (HitHandle(q))
        return true;
    const bool hit = HitShape(q);
    if (hit) {
        fAnchor = q;
        SetHandleMode(1);
        if (fShape != kText)
            SetSelected(true);
    }
    return hit;
}

void TAnnotation::ResizeCorner(QPointF p)
{
    const TDoubleRect limit = DragLimits();
    // Along each axis the box spans from the anchor to the pointer, which the limit stops.
    auto span = [](double q, double anchor, double lmin, double lmax) {
        return q < anchor ? std::pair{std::max(q, lmin), anchor} : std::pair{anchor, std::min(q, lmax)};
    };
    const auto [left, right] = span(p.x(), fAnchor.x(), limit.left, limit.right);
    const auto [top, bottom] = span(p.y(), fAnchor.y(), limit.top, limit.bottom);
    SetScreenBox(QRectF(QPointF(RoundToInt(left), RoundToInt(top)), QPointF(RoundToInt(right), RoundToInt(bottom))));
}

// The circle stays round: the pulled edge follows the pointer, the opposite
// one stays, and the other axis is centred on the anchor.
void TAnnotation::ResizeCircle(QPointF p)
{
    const int mode = GetHandleMode();
    const bool vertical = mode == 3 || mode == 7;
    const int along = RoundToInt(vertical ? p.y() : p.x()), anchorAlong = RoundToInt(vertical ? fAnchor.y() : fAnchor.x());
    const int across = RoundToInt(vertical ? fAnchor.x() : fAnchor.y());
    const int d = std::abs(along - anchorAlong);
    const int lo = std::min(along, anchorAlong), side = across - d / 2;
    const QRectF box = vertical ? QRectF(side, lo, d, d) : QRectF(lo, side, d, d);
    SetScreenBox(box);
}

void TAnnotation::ResizeOvalEdge(QPointF p, Qt::KeyboardModifiers modifiers)
{
    const int mode = GetHandleMode();
    const bool horizontal = mode == 5 || mode == 9;
    const TDoubleRect limit = DragLimits();
    const QRectF r = ScreenBox();
    // One axis at a time: lo, hi are the edges along it.
    double lo = horizontal ? r.left() : r.top(), hi = horizontal ? r.right() : r.bottom();
    const double lmin = horizontal ? limit.left : limit.top, lmax = horizontal ? limit.right : limit.bottom;
    const double q = horizontal ? p.x() : p.y(), anchor = horizontal ? fAnchor.x() : fAnchor.y();
    double c = (lo + hi) / 2;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        // The pulled edge follows the pointer (within the limit), the other
        // mirrors it about the middle; refused when that one would leave the limit.
        const double pulled = q > c ? std::min(q, lmax) : std::max(q, lmin), mirrored = 2 * c - pulled;
        if (mirrored >= lmin && mirrored <= lmax) {
            lo = std::min(pulled, mirrored);
            hi = std::max(pulled, mirrored);
        }
    } else {
        if (std::fabs(q - anchor) > 4)
            c = anchor + (q - anchor) / 2;
        if (q < c)
            lo = std::max(q, lmin);
        else
            hi = std::min(q, lmax);
    }
    // Whole pixels, rounded: an edge that did not move stays where it was.
    QRectF box = r;
    if (horizontal) {
        box.setLeft(RoundToInt(lo));
        box.setRight(RoundToInt(hi));
    } else {
        box.setTop(RoundToInt(lo));
        box.setBottom(RoundToInt(hi));
    }
    SetScreenBox(box);
}

void TAnnotation::MoveText(QPointF step)
{
    const QRectF box = ScreenTextBox();
    const QRectF kept = annotation_shapes::KeptInside(box.translated(step), DragLimits());
    const QPointF moved = kept.topLeft() - box.topLeft();
    const QPointF d = ToObject(ToScreen(fA) + moved) - fA;
    fA += d;
    fB += d;
}

void TAnnotation::DragTo(QPointF q, Qt::KeyboardModifiers modifiers)
{
    const int mode = GetHandleMode();
    if (mode == 1) {
        // A text follows the pointer too (as the only selected object it
        // could not be moved by the pointer otherwise), within the limit.
        if (fShape == kText) {
            MoveText(q - fAnchor);
        } else {
            SetScreenBox(annotation_shapes::KeptInside(ScreenBox().translated(q - fAnchor), DragLimits()));
        }
        fAnchor = q;
        return;
    }
    switch (fShape) {
    case kRect:
        if (mode == 2 || mode == 4 || mode == 6 || mode == 8)
            ResizeCorner(q);
        break;
    case kCircle:
        if (mode == 3 || mode == 5 || mode == 7 || mode == 9)
            ResizeCircle(q);
        break;
    case kOval:
        if (mode == 3 || mode == 5 || mode == 7 || mode == 9)
            ResizeOvalEdge(q, modifiers);
        break;
    default: break;
    }
}

void TAnnotation::Offset(int dx, int dy)
{
    // Screen pixels: a key press moves the annotation one pixel of the
    // display whatever the zoom, and not past the limit.
    GetLimitRect();
    const QRectF box = fShape == kText ? ScreenTextBox() : QRectF(ToScreen(fA), ToScreen(fB)).normalized();
    const QRectF kept = annotation_shapes::KeptInside(box.translated(QPointF(dx, dy)), DragLimits());
    // Both ends by the same object step, so a line keeps its direction.
    const QPointF d = ToObject(kept.topLeft() - box.topLeft()) - ToObject(QPointF(0.0, 0.0));
    fA += d;
    fB += d;
}

void TAnnotation::Draw(QPainter* painter)
{
    const QPointF a = ToScreen(fA), b = ToScreen(fB);
    const QColor colour = DrawingColor();
    painter->save();
    // Circles are stroked with the painter's pen width; a filled disc is
    // filled with its own colour and outlined (inverted) only while selected.
    const bool circle = fShape == kCircle;
    const double width = circle ? painter->pen().widthF() : fLineWidth;
    painter->setPen(circle && fFilled && !IsSelected() ? QPen(Qt::NoPen) : QPen(colour, width));
    painter->setBrush(fFilled ? QBrush(circle ? fColor : colour) : QBrush(Qt::NoBrush));
    const QRectF box = QRectF(a, b).normalized();
    switch (fShape) {
    case kRect: painter->drawRect(box); break;
    case kOval: painter->drawEllipse(box); break;
    case kCircle: {
        const double r = 0.5 * std::min(box.width(), box.height());
        painter->drawEllipse(box.center(), r, r);
        break;
    }
    case kText: {
        // The painter's font at the drawn size, unless a family was chosen.
        QFont font = fFontChosen ? QFont(fFontFamily) : painter->font();
        fFontFamily = font.family();
        font.setPointSize(DrawnTextSize(Zoom()));
        painter->setFont(font);
        painter->drawText(a, fText);
        break;
    }
    default: break; // the straight kinds draw themselves
    }
    // A filled disc shows its selection by its inverted colour only.
    if (IsSelected() && fShowHandles && !(fShape == kCircle && fFilled))
        for (const TIntRect& h : Handles())
            painter->fillRect(QRect(QPoint(h.left, h.top), QPoint(h.right, h.bottom)), QColor(0, 255, 0));
    painter->restore();
}

void* TAnnotation::CopiedId(void* id)
{
    const std::int64_t copied = std::int64_t(reinterpret_cast<std::intptr_t>(id)) * 10;
    const std::int64_t kept = std::clamp<std::int64_t>(copied, INT32_MIN, INT32_MAX);
    return reinterpret_cast<void*>(std::intptr_t(kept));
}

void TAnnotation::CopyInto(TAnnotation* copy) const
{
    copy->fColor = fColor;
    copy->fLineWidth = fLineWidth;
    copy->fText = fText;
    copy->fTextSize = fTextSize;
    copy->fFilled = fFilled;
    copy->fFontFamily = fFontFamily;
    copy->fFontChosen = fFontChosen;
    copy->fPendingScreen = fPendingScreen;
    copy->SetUserData(CopiedId(GetUserData()));
    copy->SetInfo(nullptr); // a copy has no description of its own
}

TObject* TAnnotation::Clone()
{
    TAnnotation* copy = Make(fShape, fA, fB);
    CopyInto(copy);
    return copy;
}

bool TAnnotation::ContextMenu(QContextMenuEvent* event)
{
    return fContextMenuCallback ? TObject::ContextMenu(event) : RunOverlayMenu(this, event);
}
