#pragma once
// Triggers one reachable menu item in a freshly opened window as a user
// does and tells what came of it, for the walks that try every item of a
// window's menus (see MenuWalk.h).
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QPrintDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace testsupport {

// Every document window closed without a save prompt, between walked items.
inline void CloseAllDocumentWindows()
{
    for (TWindow* w : QList<TWindow*>(gWindowList)) {
        w->SetModified(false);
        delete w;
    }
    QCoreApplication::processEvents();
}

struct TItemWalkResult {
    bool opened = false;   // the item's menus opened and left it enabled
    bool changed = false;  // something one can see: a change, a dialog or an application call
    QStringList alerts;    // shown while it ran
    QStringList problems;  // cut texts of the dialogs and new windows it opened
};

// The dialogs of a walked item are accepted as they open; a file dialog
// saves to saveFile or opens openFile, a print dialog is cancelled. changed
// compares what the caller sees before and after; appCalled says whether an
// application command ran. Choosing the choice already shown (a checked
// mode) may change nothing.
template <class TSeen>
TItemWalkResult TriggerWalkedItem(QMainWindow* fresh, const TMenuItem& item, const std::function<TSeen()>& see,
                                  const std::function<bool()>& appCalled, const QString& saveFile,
                                  const QString& openFile)
{
    TItemWalkResult result;
    fresh->activateWindow();
    QCoreApplication::processEvents();
    result.opened = OpenMenusOf(fresh, item);
    if (!result.opened)
        return result;
    const TSeen before = see();
    QAction* action = fresh->findChild<QAction*>(item.action);
    const bool current = action->isCheckable() && action->isChecked();
    int dialogs = 0;
    SetModalDialogHook([&](QDialog* d) {
        ++dialogs;
        result.problems << DialogTextProblems(d);
        if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
            fd->selectFile(fd->acceptMode() == QFileDialog::AcceptSave ? saveFile : openFile);
            return int(QDialog::Accepted);
        }
        return int(dynamic_cast<QPrintDialog*>(d) ? QDialog::Rejected : QDialog::Accepted);
    });
    AlertRecorder alerts;
    const QSet<QWidget*> shownBefore = TopLevelsShown();
    action->trigger();
    QCoreApplication::processEvents();
    result.problems << NewWindowTextProblems(shownBefore);
    SetModalDialogHook({});
    result.changed = !(see() == before) || dialogs > 0 || appCalled() || current;
    result.alerts = alerts.Alerts();
    return result;
}

} // namespace testsupport
