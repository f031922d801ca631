#pragma once
// A rectangle annotation with a short label drawn in its middle (spot marks).
#include "overlays/annotations/TAnnotation.h"

class TAnnotationTextRect : public TAnnotation {
public:
    TAnnotationTextRect(const QString& text, QPointF topLeft, QPointF bottomRight, const QColor& colour);
    void Draw(QPainter* painter) override;
};
