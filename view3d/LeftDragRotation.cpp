#include "view3d/LeftDragRotation.h"

#include <QMouseEvent>

void TLeftDragRotation::mousePressEvent(QMouseEvent* event, const QPoint& mousePos)
{
    if (event->button() != Qt::LeftButton) {
        Q3DInputHandler::mousePressEvent(event, mousePos);
        return;
    }
    // The press the graph turns on; the moves and the release that follow
    // carry on the turn whatever their button.
    QMouseEvent turn(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                     Qt::RightButton, (event->buttons() & ~Qt::LeftButton) | Qt::RightButton, event->modifiers());
    Q3DInputHandler::mousePressEvent(&turn, mousePos);
}
