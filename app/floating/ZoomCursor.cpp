/*
 * Chooses cursors for image and plot windows, adding the zoom pictures to the plain shapes from
 * CursorShapeForTool. PlotCursorAfterKey then switches the zoom and pointer cursors as Alt goes
 * down and up.
 */
#include "app/floating/ZoomCursor.h"

#include "app/floating/ToolWindow.h"

#include <QBitmap>
#include <QKeyEvent>

QCursor ZoomCursor(bool zoomOut)
{
    const QBitmap bitmap(zoomOut ? QStringLiteral(":/Images/zoomDownCursor.png")
                                 : QStringLiteral(":/Images/zoomUpCursor.png"));
    const QBitmap mask(QStringLiteral(":/Images/zoomCursorMask.png"));
    // A bitmap and its mask must have equal sizes to form a cursor, so a mismatch is treated like
    // a missing picture.
    if (bitmap.isNull() || mask.isNull() || bitmap.size() != mask.size())
        return QCursor(Qt::ArrowCursor);
    return QCursor(bitmap, mask, bitmap.width() / 2, bitmap.height() / 2);
}

namespace {
constexpr int kPointerTool = 0;
constexpr int kZoomTool = 1;
} // namespace

QCursor ImageCursorForTool(int tool)
{
    return tool == kZoomTool ? ZoomCursor(false) : QCursor(CursorShapeForTool(tool));
}

bool PlotCursorAfterKey(const QKeyEvent& event, int tool, QCursor* cursor)
{
    // The modifiers sent with the Alt press itself may not include Alt yet, so the key is tested
    // as well.
    const bool altDown = event.type() == QEvent::KeyPress
                         && ((event.modifiers() & Qt::AltModifier) || event.key() == Qt::Key_Alt);
    const bool altUp = event.type() == QEvent::KeyRelease
                       && (event.key() == Qt::Key_Alt || event.key() == Qt::Key_AltGr);
    if (!altDown && !altUp)
        return false;
    // On release altDown is false, which brings back the zoom-in cursor.
    if (tool == kZoomTool)
        *cursor = ZoomCursor(altDown);
    else if (tool == kPointerTool)
        *cursor = QCursor(altDown ? Qt::OpenHandCursor : Qt::ArrowCursor);
    else
        return false;
    return true;
}
