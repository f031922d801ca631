#pragma once
// A display window on SrTiO3 (as OpenSrTiO3) behind which the layers the
// program installs at start are in place; every window a test opened is
// closed afterwards.
#include "WindowFixtures.h"

#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/CoreWindowSeams.h"
#include "core/ui/DialogRunner.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/ProgramLayers.h"
#include "support/WindowsBefore.h"

namespace simwin {

// The layers main() installs behind the display window's menus.
inline void InstallDisplayWindowLayers()
{
    testsupport::InstallProgramLayers();
    InstallCrystalWindowSeams();
    InstallSimulationWindows();
}

// A document window that was not open before, other than except; null without one.
inline TWindow* WindowOpenedSince(const testsupport::TWindowsBefore& before, const TWindow* except = nullptr)
{
    for (TWindow* w : before.NewWindows())
        if (w != except)
            return w;
    return nullptr;
}

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallDisplayWindowLayers();
        ClearScrap();
        fWindow = new TDisplayWindow;
        fWindow->SetDocument(OpenSrTiO3(fDir));
        fWindow->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        ClearScrap();
        for (TWindow* w : QList<TWindow*>(gWindowList))
            if (w != fWindow) {
                w->SetModified(false);
                delete w;
            }
        WaitForCalculation(fWindow);
        delete fWindow;
        testsupport::RemoveProgramCommands();
        InstallCoreWindowSeams();
    }

    QTemporaryDir fDir;
    TDisplayWindow* fWindow = nullptr;
};

} // namespace simwin
