#include "core/ui/PopupMenuRunner.h"
#include <QAction>
#include <QMenu>

namespace {
TPopupMenuHook& Hook()
{
    static TPopupMenuHook hook;
    return hook;
}
} // namespace

QAction* RunPopupMenu(QMenu* menu, const QPoint& globalPosition)
{
    if (!menu)
        return nullptr;
    if (!Hook())
        return menu->exec(globalPosition);
    QAction* chosen = Hook()(menu);
    if (chosen && chosen->isEnabled())
        chosen->trigger();
    else
        chosen = nullptr;
    return chosen;
}

void SetPopupMenuHook(TPopupMenuHook hook) { Hook() = std::move(hook); }
