#include "simulation/dialogs/CBEDSwatches.h"

#include <QPainter>

namespace cbed_swatches {

constexpr int kSwatchSize = 32;

// White, framed inside by one pixel; returns the rectangle 4 pixels further in.
QRect PaintSwatchGround(QPainter& painter, const QRect& r)
{
    painter.fillRect(r, Qt::white);
    const QRect framed = r.adjusted(1, 1, -1, -1);
    painter.drawRect(framed.adjusted(0, 0, -1, -1));
    return framed.adjusted(4, 4, -4, -4);
}

} // namespace cbed_swatches

TCBEDCircle::TCBEDCircle(QWidget* parent) : QFrame(parent)
{
    setFixedSize(cbed_swatches::kSwatchSize, cbed_swatches::kSwatchSize);
}

void TCBEDCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = cbed_swatches::PaintSwatchGround(painter, rect());
    painter.setPen(Qt::red);
    painter.drawEllipse(inner.adjusted(0, 0, -1, -1));
}

TCBEDSquare::TCBEDSquare(QWidget* parent) : QFrame(parent)
{
    setFixedSize(cbed_swatches::kSwatchSize, cbed_swatches::kSwatchSize);
}

void TCBEDSquare::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = cbed_swatches::PaintSwatchGround(painter, rect());
    painter.setPen(Qt::red);
    painter.drawRect(inner.adjusted(0, 0, -1, -1));
}
