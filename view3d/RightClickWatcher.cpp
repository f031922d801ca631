/*
 * Tells a still right click from a right drag by filtering the watched object's events: the press
 * is remembered, and the release reports its position if the pointer has barely moved in between.
 */
#include "view3d/RightClickWatcher.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

TRightClickWatcher::TRightClickWatcher(QObject* watched, std::function<void(QPoint)> onClick, QObject* parent)
    : QObject(parent), fOnClick(std::move(onClick))
{
    if (watched)
        watched->installEventFilter(this);
}

bool TRightClickWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint at = mouse->globalPosition().toPoint();
            if (type == QEvent::MouseButtonPress) {
                fPressed = true;
                fPressedAt = at;
            } else if (fPressed) {
                // Each press serves one release; a release without a remembered press is ignored.
                fPressed = false;
                // A drag rotates the graph; only a still click asks for the dialog.
                if ((at - fPressedAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()
                    && fOnClick)
                    fOnClick(at);
            }
        }
    }
    // The base class returns false, so the watched object still gets the event.
    return QObject::eventFilter(watched, event);
}
