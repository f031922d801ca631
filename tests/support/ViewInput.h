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
