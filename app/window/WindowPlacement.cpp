/*
 * Fits windows into the usable part of a screen, clear of the floating palettes. The arithmetic is
 * done on frame rectangles, while Qt's setGeometry takes the area inside the frame, so callers add
 * the frame margins first and take the same margins off the result. PlaceFrameOnScreen is the pure
 * calculation; the other functions supply its input from live windows and apply what it returns.
 */
#include "app/window/WindowPlacement.h"
#include "app/floating/ControlWindow.h"
#include "app/floating/ImageControlWindow.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

int FloatingPalettesRight()
{
    int right = -1;
    for (QWidget* w : {static_cast<QWidget*>(gToolWindow), static_cast<QWidget*>(gControlWindow),
                       static_cast<QWidget*>(gInfoWindow), static_cast<QWidget*>(gImageControlWindow)})
        if (w && w->isVisible())
            right = std::max(right, w->geometry().marginsAdded(FrameMarginsOf(w)).right());
    return right;
}

QRect PlaceFrameOnScreen(const QRect& frame, const QRect& available, int palettesRight, int gap, int minimumWidth)
{
    if (available.isEmpty())
        return frame;
    QRect area = available;
    // The first test drops the -1 of "no palettes" on a screen starting at 0, and palettes lying
    // wholly left of this screen. With x from 0 to 1919, palettes to 300 and gap 8, the area
    // starts at 308 and keeps 1919 - 308 + 1 = 1612 pixels. On a screen 600 wide only 292 would
    // remain, under 400, so the full area is used.
    if (palettesRight >= area.left() && area.right() - (palettesRight + gap) + 1 >= minimumWidth)
        area.setLeft(palettesRight + gap);
    // Shrinking comes before clamping: with w no larger than the area, the upper bound cannot fall
    // below the lower one, which std::clamp requires.
    const int w = std::min(frame.width(), area.width()), h = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.x(), area.left(), area.right() + 1 - w);
    const int y = std::clamp(frame.y(), area.top(), area.bottom() + 1 - h);
    return QRect(x, y, w, h);
}

QRect AvailableAreaFor(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the empty rectangle makes PlaceFrameOnScreen return the frame unchanged.
    return screen ? screen->availableGeometry() : QRect();
}

QMargins FrameMarginsOf(const QWidget* window)
{
    if (window && window->isVisible()) {
        const QRect inner = window->geometry(), outer = window->frameGeometry();
        // Equal rectangles mean no frame is reported yet, so the estimate below is used.
        if (outer != inner)
            return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                            outer.bottom() - inner.bottom());
    }
    return QMargins(4, gTitleBarHeight, 4, 4);
}

bool PlaceWindowOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return false;
    const QMargins m = FrameMarginsOf(window);
    const QRect frame = window->geometry().marginsAdded(m);
    const QRect placed = PlaceFrameOnScreen(frame, AvailableAreaFor(window), FloatingPalettesRight());
    if (placed == frame)
        return false;
    window->setGeometry(placed.marginsRemoved(m));
    return true;
}

void MoveWindowOnScreen(QWidget* window, QPoint frameTopLeft)
{
    if (!window)
        return;
    if (!window->isWindow()) {
        // A child widget is moved in its parent's coordinates, and the screen rule does not apply.
        window->move(frameTopLeft);
        return;
    }
    const QMargins m = FrameMarginsOf(window);
    const QRect frame(frameTopLeft, window->geometry().marginsAdded(m).size());
    window->setGeometry(PlaceFrameOnScreen(frame, AvailableAreaFor(window), FloatingPalettesRight()).marginsRemoved(m));
}
