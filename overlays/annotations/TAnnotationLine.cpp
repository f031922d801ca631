#include "overlays/annotations/TAnnotationLine.h"

#include <cmath>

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

void TAnnotationLine::SetRect(const TIntRect& rect) { SetEnds(rect.left, rect.top, rect.right, rect.bottom); }

float TAnnotationLine::Length() const
{
    return float(std::hypot(PointB().x() - PointA().x(), PointB().y() - PointA().y()));
}
