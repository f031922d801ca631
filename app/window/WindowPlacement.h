#pragma once
// The one rule for where a window opens: wholly inside the screen's
// available area and beside the floating palettes (tools, control, info,
// image control), shrunk when it would not fit. Interface thread only.
#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// Right edge of the visible floating palettes' frames; -1 when none shows.
int FloatingPalettesRight();
// Frame rectangle for a window whose frame would be `frame`: moved (and
// shrunk to the area when larger) into `available`, right of `palettesRight`
// plus `gap` unless that would leave less than `minimumWidth`.
QRect PlaceFrameOnScreen(const QRect& frame, const QRect& available, int palettesRight, int gap = 8,
                         int minimumWidth = 400);
// The available area of the screen the window is on (the primary one when it
// is on none).
QRect AvailableAreaFor(const QWidget* window);
// Frame margins of a top-level window: the window system's once it is
// framed, else a title bar and a thin border.
QMargins FrameMarginsOf(const QWidget* window);
// Applies the rule to a top-level window; true when it moved or shrank.
bool PlaceWindowOnScreen(QWidget* window);
// Puts a top-level window's frame at `frameTopLeft` (a place computed by its
// opener, such as beside the window it belongs to) as far as the rule
// allows: the whole frame stays inside the available area.
void MoveWindowOnScreen(QWidget* window, QPoint frameTopLeft);
