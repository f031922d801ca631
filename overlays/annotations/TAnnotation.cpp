#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationLine.h"

#include "overlays/menus/OverlayMenuSeam.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace annotation_shapes {

int AnnotationRound(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

double SegmentDistance(QPointF p, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x() + t * dx - p.x(), a.y() + t * dy - p.y());
}

// An arrow head at tip pointing away from tail; nothing for a line of no length.
void DrawHead(QPainter* painter, QPointF tail, QPointF tip)
{
    const double l = std::hypot(tip.x() - tail.x(), tip.y() - tail.y());
    if (!(l > 0.0))
        return;
    const double ux = (tip.x() - tail.x()) / l, uy = (tip.y() - tail.y()) / l;
    const QPointF back(tip.x() - 10.0 * ux, tip.y() - 10.0 * uy);
    painter->drawLine(tip, QPointF(back.x() - 5.0 * uy, back.y() + 5.0 * ux));
    painter->drawLine(tip, QPointF(back.x() + 5.0 * uy, back.y() - 5.0 * ux));
}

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
    if (fPendingScreen && window) {
        fA = ToObject(fA);
        fB = ToObject(fB);
        fPendingScreen = false;
        if (fShape == kText && annotation_shapes::gTextJoined)
            annotation_shapes::gTextJoined(this, window);
    }
}

int TAnnotation::DrawnTextSize(double zoom) const
{
    return std::max(1, annotation_shapes::AnnotationRound(fTextSize * (zoom > 0.0 ? zoom : 1.0)));
}

QPointF TAnnotation::ToScreen(QPointF p)
{
    if (!fPendingScreen)
        ObjectToScreen(p);
    return p;
}

QPointF TAnnotation::ToObject(QPointF p)
{
    ScreenToObject(p);
    return p;
}

double TAnnotation::Zoom()
{
    const QPointF a = ToScreen(QPointF(0, 0)), b = ToScreen(QPointF(10, 0));
    const double z = std::hypot(b.x() - a.x(), b.y() - a.y()) / 10.0;
    return z > 0.0 ? z : 1.0;
}

QRectF TAnnotation::ScreenTextBox()
{
    const QPointF a = ToScreen(fA);
    QFont font(fFontFamily);
    font.setPointSize(DrawnTextSize(Zoom()));
    const double h = font.pointSizeF() * 1.5, w = std::max(1, int(fText.size())) * font.pointSizeF();
    return QRectF(a.x(), a.y() - h, w, h);
}

bool TAnnotation::HitTest(QPointF q)
{
    const QPointF a = ToScreen(fA), b = ToScreen(fB);
    bool hit = false;
    switch (fShape) {
    case kLine:
    case kArrow:
    case kDoubleArrow: hit = annotation_shapes::SegmentDistance(q, a, b) <= 4.0; break;
    case kText: hit = ScreenTextBox().adjusted(-4, 0, 4, 8).contains(q); break;
    default: hit = QRectF(a, b).normalized().adjusted(-4, -4, 4, 4).contains(q); break;
    }
    if (hit)
        fAnchor = q;
    SetHandleMode(hit ? 1 : 0);
    return hit;
}

void TAnnotation::DragTo(QPointF q)
{
    if (GetHandleMode() != 1)
        return;
    const QPointF d = ToObject(q) - ToObject(fAnchor);
    fA += d;
    fB += d;
    fAnchor = q;
}

void TAnnotation::Offset(int dx, int dy)
{
    fA += QPointF(dx, dy);
    fB += QPointF(dx, dy);
}

void TAnnotation::Draw(QPainter* painter)
{
    const QPointF a = ToScreen(fA), b = ToScreen(fB);
    QColor colour = fColor;
    if (IsSelected())
        colour = QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    painter->save();
    painter->setPen(QPen(colour, fLineWidth));
    painter->setBrush(fFilled ? QBrush(colour) : QBrush(Qt::NoBrush));
    const QRectF box = QRectF(a, b).normalized();
    switch (fShape) {
    case kRect: painter->drawRect(box); break;
    case kOval: painter->drawEllipse(box); break;
    case kCircle: {
        const double r = 0.5 * std::min(box.width(), box.height());
        painter->drawEllipse(box.center(), r, r);
        break;
    }
    case kLine: painter->drawLine(a, b); break;
    case kArrow:
        painter->drawLine(a, b);
        annotation_shapes::DrawHead(painter, a, b);
        break;
    case kDoubleArrow:
        painter->drawLine(a, b);
        annotation_shapes::DrawHead(painter, a, b);
        annotation_shapes::DrawHead(painter, b, a);
        break;
    case kText: {
        QFont font(fFontFamily);
        font.setPointSize(DrawnTextSize(Zoom()));
        painter->setFont(font);
        painter->drawText(a, fText);
        break;
    }
    }
    painter->restore();
}

TObject* TAnnotation::Clone()
{
    TAnnotation* copy = Make(fShape, fA, fB);
    copy->fColor = fColor;
    copy->fLineWidth = fLineWidth;
    copy->fText = fText;
    copy->fTextSize = fTextSize;
    copy->fFilled = fFilled;
    copy->fFontFamily = fFontFamily;
    copy->fPendingScreen = fPendingScreen;
    return copy;
}

bool TAnnotation::ContextMenu(QContextMenuEvent* event)
{
    return fContextMenuCallback ? TObject::ContextMenu(event) : RunOverlayMenu(this, event);
}
