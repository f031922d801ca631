/*
 * Adds painting to the colour-table frame. A press records the start point, and later moves either
 * rotate the table or, with Alt held, paint the entries between the start and the mouse; both need
 * the interactive switch. Rotation changes only the order, while painting writes into the bound
 * table and emits colorTableChanged.
 */
#include "app/floating/widgets/TColorTableDisplayFrame.h"

#include "core/Rounding.h"
#include "app/floating/widgets/PickerCursor.h"

#include <QMouseEvent>
#include <algorithm>

TColorTableDisplayFrame::TColorTableDisplayFrame(QWidget* parent) : TColorTableFrame(parent) {}

void TColorTableDisplayFrame::mousePressEvent(QMouseEvent* event)
{
    // No pick here: a press starts a rotation or a painting drag.
    fPress = fLast = event->position().toPoint();
    if (event->modifiers() & Qt::AltModifier)
        setCursor(PickerCursor());
}

void TColorTableDisplayFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->modifiers() & Qt::AltModifier)
        setCursor(Qt::SizeVerCursor);
}

void TColorTableDisplayFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (!fInteractive)
        return;
    if (event->modifiers() & Qt::AltModifier)
        PaintEntries(event->position().toPoint());
    else
        RotateTo(event->position().toPoint());
}

void TColorTableDisplayFrame::PaintEntries(QPoint at)
{
    // Kept current while painting, so that letting Alt go in mid-drag rotates from here and not
    // from the press.
    fLast = at;
    const int n = EntryCount();
    const float extent = Extent();
    if (n <= 0 || extent <= 0.0f)
        return;
    const float k = float(n) / extent;
    const int p = Along(at), q = Along(fPress);
    if (RoundFloatToInt(float(p - q) * k) == 0)
        return;
    const int lo = RoundFloatToInt(float(std::min(p, q)) * k);
    const int hi = RoundFloatToInt(float(std::max(p, q)) * k);
    float r, g, b;
    fPicker.getRgbF(&r, &g, &b);
    const QRgb colour = qRgba(int(r * 255.0f), int(g * 255.0f), int(b * 255.0f), 255);
    const bool vertical = IsVertical();
    for (int i = 0; i < n; ++i) {
        const int entry = fIndex[i];
        // The top cell of a tall frame shows the last position, so the range is mirrored: with n =
        // 256, lo = 20 and hi = 40 cover positions 216 to 236.
        const bool inRange = vertical ? (i >= n - hi && i <= n - lo) : (entry >= lo && entry <= hi);
        if (inRange) {
            fShown[i] = colour;
            if (entry >= 0 && entry < fTable->size())
                (*fTable)[entry] = colour;
        } else {
            // Entries painted earlier in the drag keep the picker colour when the range shrinks,
            // because the table itself was written.
            fShown[i] = TableEntry(i);
        }
    }
    update();
    emit colorTableChanged();
}
