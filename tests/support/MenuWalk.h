#pragma once
// Walks the menu bar of a document window as a user reaches it: every
// visible item with the chain of menus above it, and whether the item and
// every menu of that chain are enabled.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

struct TMenuItem {
    QString action;        // object name
    QStringList menus;     // object names, outermost first
    bool reachable = false; // the item and all its menus are enabled
    // The first disabled name on the path (a menu or the item itself).
    QString blockedAt;
};

inline void CollectMenuItems(QMenu* menu, QStringList path, bool enabled, QString blocked,
                             std::vector<TMenuItem>& out)
{
    path << menu->objectName();
    if (enabled && !menu->isEnabled()) {
        enabled = false;
        blocked = menu->objectName();
    }
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (QMenu* sub = a->menu()) {
            CollectMenuItems(sub, path, enabled, blocked, out);
            continue;
        }
        if (a->objectName().isEmpty())
            continue; // window-list and recent-file entries
        TMenuItem item;
        item.action = a->objectName();
        item.menus = path;
        item.reachable = enabled && a->isEnabled();
        item.blockedAt = !enabled ? blocked : (a->isEnabled() ? QString() : a->objectName());
        out.push_back(item);
    }
}

inline std::vector<TMenuItem> MenuItems(QMainWindow* window)
{
    std::vector<TMenuItem> out;
    for (QAction* top : window->menuBar()->actions())
        if (QMenu* m = top->menu())
            CollectMenuItems(m, {}, true, QString(), out);
    return out;
}

// Opens the menus of the path as a user does (each refreshes itself), then
// answers whether the item is still reachable.
inline bool OpenMenusOf(QMainWindow* window, const TMenuItem& item)
{
    for (const QString& name : item.menus) {
        QMenu* m = window->findChild<QMenu*>(name);
        if (!m)
            return false;
        QMetaObject::invokeMethod(m, "aboutToShow");
        if (!m->isEnabled())
            return false;
    }
    QAction* a = window->findChild<QAction*>(item.action);
    return a && a->isEnabled();
}

// Names of unreachable items whose own name and menus are all missing from
// the expected table: items disabled without a reason given.
inline QStringList UnexplainedDisabled(const std::vector<TMenuItem>& items, const QSet<QString>& expected)
{
    QStringList out;
    for (const TMenuItem& i : items) {
        if (i.reachable)
            continue;
        bool explained = expected.contains(i.action);
        for (const QString& m : i.menus)
            explained = explained || expected.contains(m);
        if (!explained)
            out << i.action + QStringLiteral(" (blocked at ") + i.blockedAt + QLatin1Char(')');
    }
    return out;
}

} // namespace testsupport
