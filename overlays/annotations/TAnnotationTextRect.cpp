#include "overlays/annotations/TAnnotationTextRect.h"

#include <QPainter>


TAnnotationTextRect::TAnnotationTextRect(const QString& text, QPointF topLeft, QPointF bottomRight,
                                         const QColor& colour)
    : TAnnotation(kRect, topLeft, bottomRight)
{
    SetText(text);
    SetColor(colour);
    fShowHandles = false;
}

void TAnnotationTextRect::Draw(QPainter* painter)
{
    TAnnotation::Draw(painter);
    if (!painter || !GetWindow())
        return;
    QPointF a = PointA(), b = PointB();
    ObjectToScreen(a);
    ObjectToScreen(b);
    painter->save();
    painter->setPen(Color());
    painter->drawText(QRectF(a, b).normalized(), Qt::AlignCenter, Text());
    painter->restore();
}
