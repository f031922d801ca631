/*
 * Builds the picker cursor from two resource pictures, using a cross if either fails to load or
 * their sizes differ.
 */
#include "app/floating/widgets/PickerCursor.h"

#include <QBitmap>

QCursor PickerCursor()
{
    const QBitmap bitmap(QStringLiteral(":/Images/pickerCursor.png"));
    const QBitmap mask(QStringLiteral(":/Images/pickerCursorMask.png"));
    if (bitmap.isNull() || mask.isNull() || bitmap.size() != mask.size())
        return QCursor(Qt::CrossCursor);
    return QCursor(bitmap, mask, 8, 23);
}
