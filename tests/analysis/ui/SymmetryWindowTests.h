#pragma once
// What the symmetry window tests share: every document window the test left
// open closed without asking to save, and the dialog hook taken back.
#include <QApplication>
#include <QList>
#include <QPointer>

#include "app/window/TWindow.h"
#include "core/ui/DialogRunner.h"

namespace symmetry_window_tests {

inline void CloseTestWindows()
{
    SetModalDialogHook({});
    QList<QPointer<TWindow>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<TWindow*>(w))
            windows << t;
    for (const QPointer<TWindow>& w : windows) {
        if (w)
            w->SetModified(false);
        delete w.data();
    }
    QCoreApplication::processEvents();
}

} // namespace symmetry_window_tests
