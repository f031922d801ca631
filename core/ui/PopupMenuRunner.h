#pragma once
// Context menus run through RunPopupMenu so that tests can pick an entry
// without a person, as dialogs do through RunModalDialog.
#include <QPoint>
#include <functional>

class QAction;
class QMenu;

// Runs the menu modally at a global position; the chosen action (triggered,
// as the toolkit does) or null.
QAction* RunPopupMenu(QMenu* menu, const QPoint& globalPosition);

// A hook that chooses instead of the user; an empty function restores exec().
using TPopupMenuHook = std::function<QAction*(QMenu*)>;
void SetPopupMenuHook(TPopupMenuHook hook);
