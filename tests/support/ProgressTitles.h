#pragma once
// Which progress window was up while a piece of work let events run: the
// title of the current progress window at each event pass, in order.
#include <QStringList>
#include <functional>

#include "core/Alerts.h"
#include "core/ui/ProgressDialogs.h"

namespace testsupport {

inline QStringList& ProgressTitlesSeen()
{
    static QStringList seen;
    return seen;
}

inline QStringList ProgressTitlesWhile(const std::function<void()>& work)
{
    ProgressTitlesSeen().clear();
    const TProcessEventsHandler before = InstalledProcessEventsHandler();
    SetProcessEventsHandler([] {
        if (gCurrentProgressWindow)
            ProgressTitlesSeen() << gCurrentProgressWindow->windowTitle();
    });
    work();
    SetProcessEventsHandler(before);
    return ProgressTitlesSeen();
}

} // namespace testsupport
