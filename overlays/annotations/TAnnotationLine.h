#pragma once
// The straight annotations: a line ('anln'), an arrow with its head at the
// second end ('arw1') and a double arrow ('arw2'). Their ends are image
// pixels; the length follows every change of the ends. Either end is dragged
// by the square around it (drag modes 10 and 11; Shift snaps the line to 0,
// 45 or 90 degrees), the whole line by a press within 4 pixels of it
// (mode 1); ends and moves stay inside the limit rectangle.
#include "overlays/annotations/TAnnotation.h"

// What a press at p takes of the straight line from a to b (screen points):
// 10 or 11 inside the square 4 pixels around the first or the second end,
// 1 within 4 pixels of the line (and of the box around its ends), else 0.
// A line whose ends coincide is taken only by its squares.
int LineHitMode(QPointF a, QPointF b, QPointF p);

class TAnnotationLine : public TAnnotation {
public:
    // From (x1, y1) to (x2, y2) in image pixels; green without a colour.
    TAnnotationLine(int x1, int y1, int x2, int y2, const QColor* colour = nullptr);

    void SetEnds(int x1, int y1, int x2, int y2);
    // The line runs from the rectangle's (left, top) to its (right, bottom).
    using TObject::SetRect;
    void SetRect(const TIntRect& rect) override;
    // Distance between the ends in image pixels.
    float Length() const;

    bool HitTest(QPointF screen) override;
    void DragTo(QPointF screen, Qt::KeyboardModifiers modifiers = Qt::NoModifier) override;
    // Image pixels; refused when either end would leave the limit.
    void Offset(int dx, int dy) override;
    void Draw(QPainter* painter) override;

protected:
    // The squares around the ends: 10 drags the start, 11 the end.
    bool HitHandle(QPointF p) override;

protected:
    friend class TAnnotation;
    TAnnotationLine(Shape shape, QPointF a, QPointF b, const QColor* colour = nullptr);
};

class TAnnotationArrow : public TAnnotationLine {
public:
    TAnnotationArrow(int x1, int y1, int x2, int y2, const QColor* colour = nullptr);

private:
    friend class TAnnotation;
    TAnnotationArrow(QPointF a, QPointF b) : TAnnotationLine(kArrow, a, b) {}
};

class TAnnotationDoubleArrow : public TAnnotationLine {
public:
    TAnnotationDoubleArrow(int x1, int y1, int x2, int y2, const QColor* colour = nullptr);

private:
    friend class TAnnotation;
    TAnnotationDoubleArrow(QPointF a, QPointF b) : TAnnotationLine(kDoubleArrow, a, b) {}
};
