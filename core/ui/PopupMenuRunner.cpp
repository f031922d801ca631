/*
 * Runs a context menu through exec(), or lets an installed hook pick the action and triggers that
 * here because exec() is bypassed; a null or disabled pick returns null.
 */
#include "core/ui/PopupMenuRunner.h"
#include <QAction>
#include <QMenu>

namespace {
TPopupMenuHook& PopupHook()
{
    static TPopupMenuHook hook;
    return hook;
}
} // namespace

QAction* RunPopupMenu(QMenu* menu, const QPoint& globalPosition)
{
    if (!menu)
        return nullptr;
    if (!PopupHook())
        return menu->exec(globalPosition);
    QAction* chosen = PopupHook()(menu);
    if (chosen && chosen->isEnabled())
        chosen->trigger();
    else
        chosen = nullptr;
    return chosen;
}

void SetPopupMenuHook(TPopupMenuHook hook) { PopupHook() = std::move(hook); }
