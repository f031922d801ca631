/*
 * Copies the stored recent paths into the menu entries each window already has; entries past the
 * end of the list are hidden, not removed, so a later refill can show them again.
 */
#include "app/window/RecentFileActions.h"
#include "app/services/RecentFiles.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <algorithm>

namespace {

void FillRecentActions(TWindow* w, const char* key, bool images)
{
    if (!w)
        return;
    const QStringList list = RecentFiles(key);
    const int n = std::min<int>(int(list.size()), kMaxRecentFiles);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        QAction* a = images ? w->RecentImageAction(i) : w->RecentStructureAction(i);
        if (!a)
            continue;
        if (i < n) {
            // The first entry reads "&1 scan.tif", its digit being the keyboard mnemonic. Only the
            // file name shows, so the full path travels in the action's data.
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(list[i]).fileName()));
            a->setData(list[i]);
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
}

} // namespace

void UpdateRecentImageActions(TWindow* window) { FillRecentActions(window, kRecentImagesKey, true); }
void UpdateRecentStructureActions(TWindow* window) { FillRecentActions(window, kRecentStructuresKey, false); }

void UpdateAllRecentImageActions()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* tw = qobject_cast<TWindow*>(w))
            UpdateRecentImageActions(tw);
}

void UpdateAllRecentStructureActions()
{
    // Walks a copy, so a change to gWindowList during the refill cannot disturb the loop.
    const QList<TWindow*> snapshot = gWindowList;
    for (TWindow* w : snapshot)
        UpdateRecentStructureActions(w);
}
