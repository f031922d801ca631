#include "script/ui/ScriptRun.h"
#include "script/ui/ScriptWindowServicesInstall.h"
#include "core/Alerts.h"
#include "script/interpreter/RunScript.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/ui/TScriptWindow.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QList<QPointer<TWindow>> gClosesPutOff;
bool gInsideRunEvents = false;

// During a run, events reach the program only from here: anything closed now
// was closed by the user while the script may still hold the window.
void ScriptRunEvents()
{
    const bool outer = gInsideRunEvents;
    gInsideRunEvents = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    gInsideRunEvents = outer;
}
} // namespace

bool PutOffCloseDuringRun(TWindow* window)
{
    TScriptWindow* running = TScriptWindow::RunningWindow();
    if (!running || !window)
        return false;
    if (window != running && !gInsideRunEvents)
        return false; // the script itself closes it
    if (!gClosesPutOff.contains(window))
        gClosesPutOff.append(window);
    return true;
}

void CloseWindowsPutOffDuringRun()
{
    const QList<QPointer<TWindow>> windows = gClosesPutOff;
    gClosesPutOff.clear();
    for (const QPointer<TWindow>& w : windows)
        if (w)
            w->close();
}

void EnsureScriptFolder()
{
    static bool loaded = false;
    if (!loaded) {
        LoadScriptFolder();
        loaded = true;
    }
}

bool RunScriptOfWindow(const QString& text)
{
    const TProcessEventsHandler previous = InstalledProcessEventsHandler();
    SetProcessEventsHandler(&ScriptRunEvents);
    const bool ok = RunScript(text);
    SetProcessEventsHandler(previous);
    // After an error or exit the progress window stays, showing how far the
    // run got, until a later run completes.
    if (ok)
        CloseScriptProgressWindow();
    return ok;
}
