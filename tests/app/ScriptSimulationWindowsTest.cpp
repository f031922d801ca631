// A script's simulation in the program's display windows: display makes one
// window and raises it after, the window's title finds the simulation again,
// and close closes that window.
#include "AppFixture.h"
#include "app/ScriptSimulationWindows.h"
#include "app/window/WindowRegistry.h"
#include "script/builtins/SimulationScriptFixture.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectInfo.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/TDisplayWindow.h"
#include <QApplication>
#include <gtest/gtest.h>

namespace script_simulation_windows_test {

// The list can hold null entries and windows of other kinds, so both are passed over. Tests
// compare against a count taken beforehand rather than a fixed number.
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
        // The seams are emptied before the shell is torn down, the reverse of SetUp, so no
        // installed handler remains in place while the shell goes away.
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
    // display and show in the same script must end in one window, which the count of before + 1
    // checks.
    const TScriptRunCapture shown = RunScriptCapturing(f.Open() + QStringLiteral("s.display()\ns.show()\n"));
    ASSERT_TRUE(shown.completed) << shown.alerts.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(CountDisplayWindows(), before + 1);
    TDisplayWindow* window = nullptr;
    // The kind is tested before the cast, because the list holds plain TWindow pointers. Requiring
    // a document passes over display windows that show no simulation.
    for (TWindow* w : gWindowList)
        if (w && w->Kind() == TDisplayWindow::kKind && static_cast<TDisplayWindow*>(w)->Document())
            window = static_cast<TDisplayWindow*>(w);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Simulation: cu"));
    // The window kept the document after the run; it is the current simulation.
    EXPECT_EQ(CurrentScriptSimulation(), window->Simulation());

    // A separate script run has only the name to go by: "CU" must find the window titled
    // "Simulation: cu", so letter case does not matter.
    const TScriptRunCapture closed =
        RunScriptCapturing(QStringLiteral("simulation w = getsimulation(\"CU\")\nnumber f = w.getfocus()\nw.close()\n"));
    ASSERT_TRUE(closed.completed) << closed.alerts.join(QLatin1Char('\n')).toStdString();
    QApplication::processEvents();
    // processEvents does not deliver deletions posted with deleteLater at this level, so they are
    // sent explicitly; otherwise a window waiting for deletion could still be counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CountDisplayWindows(), before);
    EXPECT_EQ(CurrentScriptSimulation(), nullptr);
}

// Moving the atoms of a shown simulation from a script shows them: the window
// gets a fresh copy of the specimen, "Specimen UVW = [0,0,1]", holding the
// moved atoms (the copy it showed holds the old ones).
TEST_F(ScriptSimulationWindows, DisturbedAtomsAreShownInANewSpecimenCopy)
{
    simulation_script_fixture::TSimulationFolder f;
    const TScriptRunCapture shown = RunScriptCapturing(f.Open() + QStringLiteral("s.display()\n"));
    ASSERT_TRUE(shown.completed) << shown.alerts.join(QLatin1Char('\n')).toStdString();
    TDisplayWindow* window = nullptr;
    for (TWindow* w : gWindowList)
        if (w && w->Kind() == TDisplayWindow::kKind && static_cast<TDisplayWindow*>(w)->Document())
            window = static_cast<TDisplayWindow*>(w);
    ASSERT_TRUE(window && window->DisplayObjects());
    const TSpecimen* specimen = window->Document()->Specimen();
    ASSERT_TRUE(specimen && specimen->atomCount > 0);
    // Looks up the head of the display list afresh on each call, because the script replaces the
    // object there. It gives null for an empty list or a head of another type, so the cast is made
    // only on a specimen.
    auto shownSpecimen = [window]() -> const TSpecimen* {
        TObject* head = window->DisplayObjects()->GetHead();
        return head && head->GetType() == std::uint32_t('spec') ? static_cast<const TSpecimen*>(head) : nullptr;
    };
    ASSERT_TRUE(shownSpecimen() && shownSpecimen()->GetInfo());
    EXPECT_STREQ(shownSpecimen()->GetInfo()->GetName(), "Specimen Unit Cell [0,0,1]");
    // The coordinates are saved as values, since the script moves the atoms in place and the same
    // specimen pointer later shows the new ones.
    const double oldX = specimen->atoms[0].x, oldY = specimen->atoms[0].y, oldZ = specimen->atoms[0].z;
    // Another display window in front: the copy still goes to the document's own window.
    auto* front = new TDisplayWindow;
    // The last check means something only if the other window really is in front when the script
    // runs.
    ASSERT_EQ(FrontDisplayWindow(), front);

    const TScriptRunCapture moved = RunScriptCapturing(
        QStringLiteral("simulation w = getsimulation(\"CU\")\nw.disturb(0.4)\n"));
    ASSERT_TRUE(moved.completed) << moved.alerts.join(QLatin1Char('\n')).toStdString();
    // One changed coordinate is enough. Without any change, the old copy would match the specimen
    // as well and the comparison below would prove nothing.
    ASSERT_TRUE(specimen->atoms[0].x != oldX || specimen->atoms[0].y != oldY || specimen->atoms[0].z != oldZ)
        << "the atoms moved";
    const TSpecimen* copy = shownSpecimen();
    // The window must show a copy, not the document's own specimen, and the new name tells it from
    // the "Unit Cell" copy shown before.
    ASSERT_TRUE(copy && copy != specimen && copy->GetInfo());
    EXPECT_STREQ(copy->GetInfo()->GetName(), "Specimen UVW = [0,0,1]");
    ASSERT_EQ(copy->atomCount, specimen->atomCount);
    for (int i = 0; i < specimen->atomCount; ++i) {
        EXPECT_DOUBLE_EQ(copy->atoms[i].x, specimen->atoms[i].x) << "atom " << i;
        EXPECT_DOUBLE_EQ(copy->atoms[i].y, specimen->atoms[i].y) << "atom " << i;
        EXPECT_DOUBLE_EQ(copy->atoms[i].z, specimen->atoms[i].z) << "atom " << i;
    }
    // The front window may have no list or an empty one; either way the new copy did not land
    // there.
    EXPECT_TRUE(!front->DisplayObjects() || front->DisplayObjects()->GetCount() == 0);
    delete front;
    // Both the document and the window carry a modified mark, and both are cleared before the
    // delete so the window goes away as unchanged.
    window->Document()->modified = false;
    window->SetModified(false);
    delete window;
}
