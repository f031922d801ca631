#pragma once
// A rectangle annotation with a short label (spot marks): the label stands
// right of the box, its base line level with the box's bottom edge, in a
// text colour of its own (red unless a colour is given, which sets frame
// and text), "Times" at 12 points scaled with the zoom. Its handles are not
// drawn.
#include "overlays/annotations/TAnnotation.h"

class TAnnotationTextRect : public TAnnotation {
public:
    // Image pixels; a colour sets both the frame and the text.
    TAnnotationTextRect(const QString& text, QPointF topLeft, QPointF bottomRight, const QColor* colour = nullptr);
    TAnnotationTextRect(const QString& text, QPointF topLeft, QPointF bottomRight, const QColor& colour)
        : TAnnotationTextRect(text, topLeft, bottomRight, &colour)
    {
    }
    QColor TextColor() const { return fTextColor; }
    // Frame and text alike.
    void SetColor(const QColor& c) override;
    void Draw(QPainter* painter) override;
    TObject* Clone() override;

private:
    QColor fTextColor = Qt::red;
};
