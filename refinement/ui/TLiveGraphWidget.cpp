/*
 * Shows a curve that grows point by point, with a white panel, optional frame and message in its
 * place until two points have come in through AddLivePoint. Each setter stores its value and
 * requests a repaint.
 */
#include "refinement/ui/TLiveGraphWidget.h"

#include <QPainter>

TLiveGraphWidget::TLiveGraphWidget(QWidget* parent) : TGraphWidget(parent)
{
    setObjectName(QStringLiteral("chiSquareDisplay"));
    SetZoomEnabled(true);
}

TLiveGraphWidget::~TLiveGraphWidget() = default;

// Points must come through here to count: paintEvent goes by fPointCount, not by what the base
// class holds.
void TLiveGraphWidget::AddLivePoint(double x, double y)
{
    AddPoint(x, y);
    ++fPointCount;
    update();
}

void TLiveGraphWidget::SetMessage(const QString& message)
{
    fMessage = message;
    update();
}

void TLiveGraphWidget::SetFrameShown(bool on)
{
    fFrame = on;
    update();
}

void TLiveGraphWidget::paintEvent(QPaintEvent* event)
{
    if (fPointCount >= 2) {
        TGraphWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QRect r = rect();
    painter.fillRect(r, Qt::white);
    if (fFrame) {
        // The outline's right and bottom sides lie inside the widget's edge.
        r.setRight(r.right() - (fFrameWidth + 1));
        r.setBottom(r.bottom() - fFrameWidth);
        painter.setPen(QPen(QColor(0, 0, 0), fFrameWidth));
        painter.setBrush(Qt::NoBrush);
        // drawRect of a QRect reaches right() + 1 and bottom() + 1.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (!fMessage.isEmpty()) {
        painter.setPen(QPen(Qt::black));
        // The offsets are fixed, not measured from the text: without a frame, a width of 300
        // starts it at x = 90.
        painter.drawText(r.width() / 2 - 60, r.height() / 2 + 10, fMessage);
    }
}
