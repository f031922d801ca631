// A script's simulation in the program's display windows: display makes one
// window and raises it after, the window's title finds the simulation again,
// and close closes that window.
#include "AppFixture.h"
#include "app/ScriptSimulationWindows.h"
#include "app/window/WindowRegistry.h"
#include "script/builtins/SimulationScriptFixture.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "simulation/windows/TDisplayWindow.h"
#include <QApplication>
#include <gtest/gtest.h>

namespace script_simulation_windows_test {

int CountDisplayWindows()
{
    int n = 0;
    for (TWindow* w : gWindowList)
        n += w && w->Kind() == TDisplayWindow::kKind;
    return n;
}

class ScriptSimulationWindows : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        InstallScriptSimulationWindows();
    }
    void TearDown() override
    {
        SetScriptSimulationSeams({});
        ShellTest::TearDown();
    }
};

} // namespace script_simulation_windows_test

using namespace script_simulation_windows_test;

TEST_F(ScriptSimulationWindows, DisplayTwiceGivesOneWindowThatCloseEnds)
{
    simulation_script_fixture::TSimulationFolder f;
    const int before = CountDisplayWindows();
    const TScriptRunCapture shown = RunScriptCapturing(f.Open() + QStringLiteral("s.display()\ns.show()\n"));
    ASSERT_TRUE(shown.completed) << shown.alerts.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(CountDisplayWindows(), before + 1);
    TDisplayWindow* window = nullptr;
    for (TWindow* w : gWindowList)
        if (w && w->Kind() == TDisplayWindow::kKind && static_cast<TDisplayWindow*>(w)->Document())
            window = static_cast<TDisplayWindow*>(w);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Simulation: cu"));
    // The window kept the document after the run; it is the current simulation.
    EXPECT_EQ(CurrentScriptSimulation(), window->Simulation());

    const TScriptRunCapture closed =
        RunScriptCapturing(QStringLiteral("simulation w = getsimulation(\"CU\")\nnumber f = w.getfocus()\nw.close()\n"));
    ASSERT_TRUE(closed.completed) << closed.alerts.join(QLatin1Char('\n')).toStdString();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CountDisplayWindows(), before);
    EXPECT_EQ(CurrentScriptSimulation(), nullptr);
}
