/*
 * Draws a box through the base class and then its label, which has a colour of its own. Setting
 * the colour changes both, so a differing text colour has to be restored afterwards, as Clone
 * does.
 */
#include "overlays/annotations/TAnnotationTextRect.h"

#include <QFont>
#include <QPainter>

#include "core/Rounding.h"

TAnnotationTextRect::TAnnotationTextRect(const QString& text, QPointF topLeft, QPointF bottomRight,
                                         const QColor* colour)
    : TAnnotation(kRect, topLeft, bottomRight)
{
    SetText(text);
    SetTextSize(12);
    if (colour)
        SetColor(*colour);
    fShowHandles = false;
}

void TAnnotationTextRect::SetColor(const QColor& c)
{
    TAnnotation::SetColor(c);
    // Color() is read back because the base replaces an invalid colour with green.
    fTextColor = Color();
}

void TAnnotationTextRect::Draw(QPainter* painter)
{
    if (!painter)
        return;
    TAnnotation::Draw(painter);
    const QRectF box = QRectF(ToScreen(PointA()), ToScreen(PointB())).normalized();
    const QRect whole(QPoint(RoundToInt(box.left()), RoundToInt(box.top())),
                      QPoint(RoundToInt(box.right()), RoundToInt(box.bottom())));
    QColor colour = fTextColor;
    if (IsSelected())
        colour = QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    QFont font(FontFamily());
    font.setPointSize(DrawnTextSize(Zoom()));
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(QPointF(whole.right() + 4, whole.bottom()), Text());
    painter->restore();
    // The stored rectangle is the rounded box on screen, without the label.
    fRect = whole;
}

TObject* TAnnotationTextRect::Clone()
{
    auto* copy = new TAnnotationTextRect(Text(), PointA(), PointB());
    CopyInto(copy);
    // Copied last: a SetColor on the copy would overwrite the text colour.
    copy->fTextColor = fTextColor;
    return copy;
}
