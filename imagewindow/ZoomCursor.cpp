/*
 * Builds the zoom cursors from a bitmap and a mask of equal size, and picks the cursor that
 * belongs to a palette tool.
 */
#include "imagewindow/ZoomCursor.h"

#include "app/floating/ToolWindow.h"

#include <QBitmap>

QCursor ZoomCursor(bool zoomOut)
{
    const QBitmap bitmap(zoomOut ? QStringLiteral(":/Images/zoomDownCursor.png")
                                 : QStringLiteral(":/Images/zoomUpCursor.png"));
    const QBitmap mask(QStringLiteral(":/Images/zoomCursorMask.png"));
    if (bitmap.isNull() || mask.isNull() || bitmap.size() != mask.size())
        return QCursor(Qt::ArrowCursor);
    return QCursor(bitmap, mask, bitmap.width() / 2, bitmap.height() / 2);
}

QCursor ImageCursorForTool(int tool)
{
    // Every other tool number takes its shape from CursorShapeForTool.
    constexpr int kZoomTool = 1;
    return tool == kZoomTool ? ZoomCursor(false) : QCursor(CursorShapeForTool(tool));
}
