/*
 * Resizes the reflection circle while it is dragged and broadcasts each change, and keeps a hidden
 * circle from being drawn or hit.
 */
#include "analysis/ui/gpa/TGSelectionCircle.h"

#include <QMouseEvent>

TGSelectionCircle::TGSelectionCircle(float cx, float cy, float radius, const QColor& color, TObjectHost* host)
    : TOval(cx, cy, radius, 1.0f, color, host)
{
    SetSelected(true);
}

TGSelectionCircle::~TGSelectionCircle() = default;

void TGSelectionCircle::Offset(int, int) {}

bool TGSelectionCircle::MouseMove(QMouseEvent* event, int)
{
    if (!event)
        return true;
    ResizeTo(event->position());
    Invalidate();
    // Sent as a TObject because the window compares the payload with its circles as TObject
    // pointers.
    TMessage message(kUpdateMessage, static_cast<TObject*>(this));
    BroadcastMessage(message);
    return true;
}

void TGSelectionCircle::Draw(QPainter* painter)
{
    if (!fHidden)
        TOval::Draw(painter);
}

bool TGSelectionCircle::Contains(QPoint point) { return !fHidden && TOval::Contains(point); }
