/*
 * Keeps the window entries in all Windows menus in step. Each menu has its own QAction for a given
 * window, and those actions share one object name, "action" plus a number, by which entries are
 * matched when checked, renamed or removed. The loops start at index 3 to pass over the fixed
 * entries. AddWindowToWindowsMenus has to come first, because the other functions return at once
 * for a window that has no entry.
 */
#include "app/window/WindowsMenus.h"
#include "app/services/AppGlobals.h"
#include "app/QuorelApplication.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include <QAction>
#include <QMenu>

namespace {
// Only counts up, so a number is not handed out again after its window has gone.
int gNextEntryNumber = 0;

QAction* MakeEntry(const QString& name, const QString& text, TWindow* target)
{
    // The application object owns the entry, as adding an action to a QMenu does not transfer
    // ownership. The target is the receiver of the connection, so Qt drops the connection when
    // that window is destroyed.
    auto* a = new QAction(text, ApplicationObject());
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(false);
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, target, &TWindow::bringToFront);
    return a;
}

QMenu* WindowsMenu(TWindow* w) { return w->findChild<QMenu*>(QStringLiteral("menuWindows")); }
}

void AddWindowToWindowsMenus(TWindow* window)
{
    if (!gApplication || !window || window->WindowsMenuEntry())
        return;
    const QString name = QStringLiteral("action%1").arg(gNextEntryNumber++);
    QAction* entry = MakeEntry(name, window->windowTitle(), window);
    QMenu* own = WindowsMenu(window);
    const QList<TWindow*> snapshot = gWindowList;
    if (own && !snapshot.isEmpty()) {
        TWindow* first = snapshot.first();
        if (QMenu* firstMenu = WindowsMenu(first); firstMenu && first != window) {
            const QList<QAction*> items = firstMenu->actions();
            // Copies the entries of the first window's menu into the new one. Position stands for
            // the window: item 3 belongs to snapshot[0], item 4 to snapshot[1], so menu order and
            // list order must agree. Items beyond the list are skipped.
            for (int i = 3; i < items.size(); ++i) {
                TWindow* target = i - 3 < snapshot.size() ? snapshot[i - 3] : nullptr;
                if (!target)
                    continue;
                own->addAction(MakeEntry(items[i]->objectName(), items[i]->text(), target));
            }
        }
    }
    // Added after the copies, so the new window comes last in its own menu as it does in the
    // others.
    if (own)
        own->addAction(entry);
    // Must be set before UpdateWindowsMenus below, which does nothing for a window without an
    // entry.
    window->SetWindowsMenuEntry(entry);
    for (TWindow* other : snapshot)
        if (other != window)
            if (QMenu* m = WindowsMenu(other))
                m->addAction(MakeEntry(name, entry->text(), window));
    UpdateWindowsMenus(window);
}

void RemoveWindowFromWindowsMenus(TWindow* window)
{
    if (!gApplication || !window || !window->WindowsMenuEntry() || gQuitInProgress)
        return;
    const QString name = window->WindowsMenuEntry()->objectName();
    const QList<TWindow*> snapshot = gWindowList;
    for (TWindow* other : snapshot) {
        if (other == window)
            continue;
        if (QMenu* m = WindowsMenu(other)) {
            // actions() returns a list of its own, so removing an action from the menu does not
            // disturb this loop.
            const QList<QAction*> items = m->actions();
            for (int i = 3; i < items.size(); ++i)
                if (items[i]->objectName() == name) {
                    m->removeAction(items[i]);
                    // Deletion waits for the event loop, so an entry whose signal is still being
                    // delivered is not destroyed under it.
                    items[i]->deleteLater();
                    break;
                }
        }
    }
}

void UpdateWindowsMenus(TWindow* window)
{
    if (!gApplication || !window || !window->WindowsMenuEntry())
        return;
    const QString name = window->WindowsMenuEntry()->objectName();
    const QList<TWindow*> snapshot = gWindowList;
    for (TWindow* other : snapshot) {
        if (other == window)
            continue;
        if (QMenu* m = WindowsMenu(other)) {
            const QList<QAction*> items = m->actions();
            // Checks the entry with this window's name and unchecks the other window entries of
            // that menu. setChecked does not emit triggered, so no window is brought to the front
            // by it.
            for (int i = 3; i < items.size(); ++i)
                if (items[i]->objectName().contains(QLatin1String("action")))
                    items[i]->setChecked(items[i]->objectName() == name);
        }
    }
}

void RenameWindowInWindowsMenus(TWindow* window)
{
    if (!gApplication || !window || !window->WindowsMenuEntry())
        return;
    const QString name = window->WindowsMenuEntry()->objectName();
    window->WindowsMenuEntry()->setText(window->windowTitle());
    const QList<TWindow*> snapshot = gWindowList;
    // Unlike the update and removal loops, this one includes the window's own menu, as its title
    // shows there too.
    for (TWindow* w : snapshot)
        if (QMenu* m = WindowsMenu(w)) {
            const QList<QAction*> items = m->actions();
            for (int i = 3; i < items.size(); ++i)
                if (items[i]->objectName() == name)
                    items[i]->setText(window->windowTitle());
        }
}
