#pragma once
// What window tests do as a user's hand: drag a rectangle across an image
// view between two image pixels, and close every document window a test
// opened (image windows without the save question).
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "app/floating/ToolWindow.h"
#include "imagewindow/TImageWidget.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

namespace testsupport {

// Press at one pixel, move with the button held, release at the other; the
// current tool decides what the drag makes.
inline void DragAcrossPixels(TImageWidget* view, QPointF from, QPointF to)
{
    view->ImageToScreen(from);
    view->ImageToScreen(to);
    QTest::mousePress(view, Qt::LeftButton, {}, from.toPoint());
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to.toPoint());
}

// Right-clicks the window's image and chooses the context-menu item of that
// text; false (nothing chosen) when the item is missing or disabled.
inline bool ChooseContextMenuItem(TImageWindow* w, const QString& text)
{
    bool offered = false;
    SetPopupMenuHook([&offered, text](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text && a->isEnabled()) {
                offered = true;
                return a;
            }
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    w->Image()->ContextMenu(&event);
    SetPopupMenuHook({});
    return offered;
}

// A right click at a point of a widget, sent as the toolkit sends it (a
// widget that ignores it passes it on to its parent); the texts of the
// context menu it opened, none chosen (empty when no menu opened).
inline QStringList RightClickMenuTexts(QWidget* target, QPoint at)
{
    QStringList offered;
    SetPopupMenuHook([&offered](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                offered << a->text();
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &event);
    SetPopupMenuHook({});
    return offered;
}

// The window point over image point (x, y) of an image window.
inline QPoint WindowPointOfPixel(TImageWindow* w, double x, double y)
{
    const QPoint offset = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
    return QPoint(int(std::lround(w->Origin().x() + x * w->Zoom())), int(std::lround(w->Origin().y() + y * w->Zoom())))
           + offset;
}

// Press at one image point of an image window, five moves with the button
// held, release at the other.
inline void DragAcrossWindowPixels(TImageWindow* w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(w, Qt::LeftButton, mods, WindowPointOfPixel(w, from.x(), from.y()));
    for (int i = 1; i <= 5; ++i) {
        const QPointF p = from + (to - from) * (i / 5.0);
        const QPointF at(WindowPointOfPixel(w, p.x(), p.y()));
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, mods, WindowPointOfPixel(w, to.x(), to.y()));
}

// Clicks a button of the tool palette as a user does; the palette is made
// on first use (after the overlays are installed, as at start).
inline bool ChoosePaletteTool(const char* button)
{
    static TToolWindow* palette = new TToolWindow(nullptr);
    auto* b = palette->findChild<QToolButton*>(QLatin1String(button));
    if (!b || !b->isEnabled())
        return false;
    b->click();
    return true;
}

// Deletes every top-level TWindow and every top-level widget of type W.
template <class W = TWindow>
inline void CloseTestWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TWindow*>(w) || qobject_cast<W*>(w))
            windows << w;
    for (const QPointer<QWidget>& w : windows) {
        if (auto* iw = qobject_cast<TImageWindow*>(w.data()))
            iw->SetModified(false);
        delete w.data();
    }
    QCoreApplication::processEvents();
}

} // namespace testsupport
