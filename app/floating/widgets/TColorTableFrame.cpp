/*
 * Shows a borrowed colour table through an index list and handles picking and rotating.
 * SetColorTable must come first; until then EntryCount is 0 and painting, picking and rotating do
 * nothing. Rotation changes fIndex and refreshes fShown, leaving the table as it is, and painting
 * reads only fShown, so after outside edits to the table UpdateColors has to be called.
 */
#include "app/floating/widgets/TColorTableFrame.h"

#include "core/Rounding.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

TColorTableFrame::TColorTableFrame(QWidget* parent) : QFrame(parent) {}

int TColorTableFrame::EntryCount() const
{
    if (!fTable)
        return 0;
    // The smallest of the three lengths keeps each loop within all the lists, even if the table
    // has grown or shrunk since it was bound.
    return int(std::min({fTable->size(), fShown.size(), qsizetype(fIndex.size())}));
}

QRgb TColorTableFrame::TableEntry(int position) const
{
    const int entry = fIndex[position];
    // After a rotation, an index can point past a table that has since shrunk; such a cell shows
    // 0, transparent black.
    return entry >= 0 && entry < fTable->size() ? (*fTable)[entry] : QRgb(0);
}

void TColorTableFrame::SetColorTable(QList<QRgb>* table)
{
    fTable = table;
    if (!fTable)
        return;
    const qsizetype n = fTable->size();
    // Entries beyond n in a longer list keep old values, but EntryCount hides them.
    if (fShown.size() < n)
        fShown.resize(n, 0);
    if (fIndex.size() < n)
        fIndex.resize(n, 0);
    for (qsizetype i = 0; i < n; ++i) {
        fShown[i] = (*fTable)[i];
        fIndex[i] = int(i);
    }
}

void TColorTableFrame::ResetColorTable()
{
    const int n = EntryCount();
    for (int i = 0; i < n; ++i) {
        fShown[i] = (*fTable)[i];
        fIndex[i] = i;
    }
    update();
}

void TColorTableFrame::UpdateColors()
{
    const int n = EntryCount();
    for (int i = 0; i < n; ++i)
        fShown[i] = TableEntry(i);
    update();
}

void TColorTableFrame::setPickerColor(QRgb pickColor) { fPicker = QColor::fromRgb(pickColor); }

float TColorTableFrame::Extent() const { return float(IsVertical() ? height() : width()); }

int TColorTableFrame::Along(QPoint p) const { return IsVertical() ? p.y() : p.x(); }

void TColorTableFrame::mousePressEvent(QMouseEvent* event)
{
    fPress = fLast = event->position().toPoint();
    const int n = EntryCount();
    const float extent = Extent();
    if (n <= 0 || extent <= 0.0f)
        return;
    // The cell under the press, counted along the frame (from the top of a
    // tall frame, whose top cell shows the last position).
    const float cell = extent / float(n);
    const float at = float(Along(fPress)) / cell;
    // Checked before the conversion, because int(-0.5) is 0 and would pass for the first cell.
    if (at < 0.0f)
        return;
    const int j = int(at);
    if (j >= n)
        return;
    // With n = 4 and a height of 100, a press at y 30 falls in cell 1, which shows position 2.
    emit colorPicked(fShown[IsVertical() ? n - 1 - j : j]);
}

void TColorTableFrame::RotateTo(QPoint p)
{
    const int n = EntryCount();
    const float extent = Extent();
    const int motion = Along(p) - Along(fLast);
    fLast = p;
    if (n <= 0 || extent <= 0.0f)
        return;
    const int steps = RoundFloatToInt(float(motion) * float(n) / extent);
    if (steps == 0)
        return;
    for (int i = 0; i < n; ++i) {
        // The remainder of a negative number is negative in C++, hence the added n: index 0 moved
        // by -1 with n = 4 gives 3.
        fIndex[i] = ((fIndex[i] + steps) % n + n) % n;
        fShown[i] = TableEntry(i);
    }
    update();
    emit colorTableEntriesChanged();
}

void TColorTableFrame::mouseMoveEvent(QMouseEvent* event)
{
    // Alt-drags are left alone here; the editable subclass uses them for painting.
    if (!fInteractive || (event->modifiers() & Qt::AltModifier))
        return;
    RotateTo(event->position().toPoint());
}

void TColorTableFrame::paintEvent(QPaintEvent*)
{
    const int n = EntryCount();
    if (n <= 0)
        return;
    QPainter painter(this);
    const bool vertical = IsVertical();
    const float a = Extent() / float(n);
    for (int i = 0; i < n; ++i) {
        // Neighbouring cells compute their common edge the same way, so no gaps appear: 4 entries
        // over 10 pixels get edges 0, 2, 5, 7 and 10. With more entries than pixels, some cells
        // are empty.
        const int from = int(float(i) * a);
        const int to = int(float(i + 1) * a);
        const QRect cell = vertical ? QRect(0, from, width(), to - from) : QRect(from, 0, to - from, height());
        painter.fillRect(cell, QBrush(QColor::fromRgb(fShown[vertical ? n - 1 - i : i])));
    }
    // Drawn last so that the cells do not cover it, and shrunk by one because drawRect's outline
    // extends one pixel past the rectangle's size.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
