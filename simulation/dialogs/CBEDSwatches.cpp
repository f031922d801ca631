/*
 * Paints a fixed-size swatch: the base class lays down the ground and the frame, then calls the
 * subclass for its mark with the red pen already set.
 */
#include "simulation/dialogs/CBEDSwatches.h"

#include <QPainter>

TCBEDSwatch::TCBEDSwatch(QWidget* parent) : QFrame(parent) { setFixedSize(32, 32); }

void TCBEDSwatch::paintEvent(QPaintEvent*)
{
    // White, framed one pixel in; the mark 4 pixels further in.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect framed = rect().adjusted(1, 1, -1, -1);
    // drawRect with a one-pixel pen covers one pixel beyond the given width, hence one less here.
    painter.drawRect(framed.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::red);
    DrawMark(painter, framed.adjusted(4, 4, -5, -5));
}

void TCBEDCircle::DrawMark(QPainter& painter, const QRect& inner) { painter.drawEllipse(inner); }

void TCBEDSquare::DrawMark(QPainter& painter, const QRect& inner) { painter.drawRect(inner); }
