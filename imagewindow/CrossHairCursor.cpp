/*
 * Builds a cursor from a bitmap and its mask, falling back to Qt's cross when either is missing or
 * their sizes differ.
 */
#include "imagewindow/CrossHairCursor.h"

#include <QBitmap>

QCursor CrossHairCursor()
{
    const QBitmap bitmap(QStringLiteral(":/Images/crossHairCursor.png"));
    const QBitmap mask(QStringLiteral(":/Images/crossHairCursorMask.png"));
    if (bitmap.isNull() || mask.isNull() || bitmap.size() != mask.size())
        return QCursor(Qt::CrossCursor);
    return QCursor(bitmap, mask, bitmap.width() / 2, bitmap.height() / 2);
}
