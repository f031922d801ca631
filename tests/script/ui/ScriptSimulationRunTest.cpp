// A script run from its window that opens a simulation, calculates it and
// shows it: one display window for the document however often the script
// asks, and the document outlives the run in that window.
#include "app/ScriptSimulationWindows.h"
#include "app/services/RecentFiles.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "script/builtins/SimulationScriptFixture.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "script/ui/TScriptWindow.h"
#include "script/ui/TTextEdit.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace script_simulation_run_test {

// Runs one script through the Run action of a script window, with the script and simulation
// windows installed, and follows its effects in the captured log and in the global window list.
// The script opens the fixture's simulation, calculates it, displays it twice and prints a value.
// The single test does its own setup and undoes it at the end.
QString gSimulationRunLog;
void RecordSimulationRunLog(const QString& text) { gSimulationRunLog += text; }

// Checks the kind before the cast, and skips null entries and display windows that have no
// document.
QList<TDisplayWindow*> DocumentWindows()
{
    QList<TDisplayWindow*> windows;
    for (TWindow* w : gWindowList)
        if (w && w->Kind() == TDisplayWindow::kKind && static_cast<TDisplayWindow*>(w)->Document())
            windows << static_cast<TDisplayWindow*>(w);
    return windows;
}

} // namespace script_simulation_run_test

using namespace script_simulation_run_test;

TEST(ScriptSimulationRun, DisplayFromTheScriptWindowShowsOneWindow)
{
    QTemporaryDir settings;
    SetSettingsFileForTests(settings.filePath(QStringLiteral("settings.ini")));
    gSimulationRunLog.clear();
    SetLogHandler(&RecordSimulationRunLog);
    InstallScriptWindows();
    InstallScriptSimulationWindows();
    simulation_script_fixture::TSimulationFolder f;
    // The window list is global, so the test compares with this count rather than with zero.
    const int before = DocumentWindows().size();

    auto* w = new TScriptWindow;
    w->Editor()->setPlainText(f.Open() + QStringLiteral("number ok = s.calculateall()\nprint(\"ok = \" + ok)\n"
                                                        "s.display()\ns.display()\nprint(\"a = \" + s.geta())\n"));
    w->show();
    ASSERT_TRUE(w->RunAction()->isEnabled());
    w->RunAction()->trigger();
    EXPECT_TRUE(gSimulationRunLog.contains(QStringLiteral("ok = 1"))) << gSimulationRunLog.toStdString();
    EXPECT_TRUE(gSimulationRunLog.contains(QStringLiteral("a = 4"))) << gSimulationRunLog.toStdString();
    const QList<TDisplayWindow*> windows = DocumentWindows();
    // Two display() calls may add just one window. The assertion also guards last() below against
    // an empty list.
    ASSERT_EQ(windows.size(), before + 1);
    TDisplayWindow* shown = windows.last();
    EXPECT_EQ(shown->Document()->path, f.path);
    EXPECT_EQ(CurrentScriptSimulation(), shown->Simulation());

    shown->close();
    w->SetModified(false);
    w->close();
    // Delivers pending deletions now, while the seams and the log handler are still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetScriptSimulationSeams({});
    SetLogHandler(nullptr);
    SetSettingsFileForTests(QString());
}
