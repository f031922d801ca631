#include "app/floating/FloatingWindows.h"
#include "app/floating/ControlWindow.h"
#include "app/floating/ImageControlWindow.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "app/log/LogWindow.h"
#include "app/window/TWindow.h"
#include "app/window/WindowPlacement.h"
#include "app/window/WindowRegistry.h"
#include <QApplication>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

void ShowFloatingWindows()
{
    for (QWidget* w : {static_cast<QWidget*>(gToolWindow), static_cast<QWidget*>(gImageControlWindow),
                       static_cast<QWidget*>(gInfoWindow)})
        if (w)
            w->show();
}

void HideFloatingWindows()
{
    for (QWidget* w : {static_cast<QWidget*>(gToolWindow), static_cast<QWidget*>(gImageControlWindow),
                       static_cast<QWidget*>(gInfoWindow)})
        if (w)
            w->hide();
}

QList<QRect> StackFloatingFrames(QPoint topLeft, const QList<QSize>& sizes, const QList<QMargins>& frames, int gap)
{
    QList<QRect> out;
    int top = topLeft.y();
    for (int i = 0; i < sizes.size(); ++i) {
        const QMargins m = i < frames.size() ? frames[i] : QMargins();
        out.append(QRect(QPoint(topLeft.x() + m.left(), top + m.top()), sizes[i]));
        top += m.top() + sizes[i].height() + m.bottom() + gap;
    }
    return out;
}

int WidthForTitle(const QString& title, int titleBarHeight)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // Window managers draw a menu icon and up to three buttons beside the
    // title even on tool windows, each about a title bar high, plus padding.
    const int button = std::max(titleBarHeight, 16);
    return QFontMetrics(font).horizontalAdvance(title) + 5 * button + 24;
}

void ArrangeFloatingWindows()
{
    QWidget* column[] = {gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow};
    QList<QWidget*> shown;
    QList<QSize> sizes;
    QList<QMargins> frames;
    for (QWidget* w : column) {
        if (!w || !w->isVisible())
            continue;
        const QRect inner = w->geometry(), outer = w->frameGeometry();
        QMargins m(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
        if (m.top() > 0)
            gTitleBarHeight = m.top();
        else
            m.setTop(gTitleBarHeight); // not framed yet: the title bar's height as last known
        shown.append(w);
        sizes.append(w->size());
        frames.append(m);
    }
    // One width below the palette: the widest title (and the information
    // lines, which are as long as an image's name) fit.
    int width = 0;
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i] != gToolWindow)
            width = std::max({width, sizes[i].width(), WidthForTitle(shown[i]->windowTitle(), gTitleBarHeight)});
    for (int i = 0; i < shown.size(); ++i) {
        if (shown[i] == gToolWindow)
            continue;
        sizes[i].setWidth(width);
        if (shown[i]->minimumWidth() == shown[i]->maximumWidth())
            shown[i]->setFixedWidth(width);
    }
    const QList<QRect> places = StackFloatingFrames(QPoint(2, 2), sizes, frames, 2);
    int right = 0;
    for (int i = 0; i < shown.size(); ++i) {
        shown[i]->setGeometry(places[i]);
        right = std::max(right, places[i].marginsAdded(frames[i]).right());
    }
    if (right <= 0)
        return;
    // Document windows open beside the column; the log window moves there,
    // and windows already open that the widened column now covers.
    SetCascadeLeft(right + 8);
    if (QWidget* log = gLogWindow; log && log->isVisible() && log->frameGeometry().left() <= right)
        MoveWindowOnScreen(log, QPoint(right + 8, log->frameGeometry().top()));
    for (TWindow* w : gWindowList)
        if (w && w->isVisible() && !w->isMaximized() && w->frameGeometry().left() <= right)
            PlaceWindowOnScreen(w);
}
