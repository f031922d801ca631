/*
 * Paints a tool button as a patch of its current colour and lets a modal colour dialog change that
 * colour.
 */
#include "view3d/TColorPushButton.h"

#include "core/ui/DialogRunner.h"

#include <QColorDialog>
#include <QPainter>

TColorPushButton::TColorPushButton(QWidget* parent) : QToolButton(parent) {}

void TColorPushButton::SetColor(const QColor& color)
{
    fColor = color;
    update();
}

void TColorPushButton::doClicked()
{
    QColorDialog dialog(fColor, this);
    if (RunModalDialog(&dialog) == QDialog::Accepted)
        fColor = dialog.selectedColor();
    update();
}

void TColorPushButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    // The fill covers the whole button, so whatever the base class has just drawn is hidden
    // beneath it.
    painter.fillRect(rect(), QBrush(fColor, Qt::SolidPattern));
    QPen pen(Qt::black);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(rect());
    pen.setWidth(1);
    painter.setPen(pen);
}
