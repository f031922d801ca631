/*
 * Translates key presses into edits of an image's selection or into steps through a stack.
 * HandleSelectionKey returns false for keys it leaves alone, which a caller can then give to
 * PagingStep and PagedIndex.
 */
#include "stack/PagingKeys.h"

#include <QKeyEvent>

#include "image/TImage.h"

bool HandleSelectionKey(TImage& image, QKeyEvent* event)
{
    TObject* selection = image.GetSelection();
    if (!selection || !selection->IsSelected())
        return false;
    const int key = event->key();
    if (key == Qt::Key_X) {
        if (event->modifiers().testFlag(Qt::ControlModifier)) {
            image.SetSelection(nullptr);
            image.RebuildDisplay(false);
        }
        // A plain X counts as handled too, though nothing changes.
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        image.SetSelection(nullptr);
        image.RebuildDisplay(false);
        return true;
    }
    int dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
    }
    selection->Offset(dx, dy);
    image.RebuildDisplay(false);
    return true;
}

int PagingStep(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Right: return 1;
    case Qt::Key_Left:
    case Qt::Key_Down: return -1;
    default: return 0;
    }
}

int PagedIndex(int index, int step, int count)
{
    if (count <= 0)
        return 0;
    // The remainder of a negative number is negative in C++, hence the added count: index 0, step
    // -1, count 5 gives -1, then 4.
    return ((index + step) % count + count) % count;
}
