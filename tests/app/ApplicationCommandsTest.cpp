// Application items of the menus: enabled only while the layer behind them
// is there, run through the command registered for them.
#include "app/QuorelApplication.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "app/window/TWindow.h"
#include "support/MenuWalk.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

class ApplicationCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fCalls << QString::fromLatin1(slot); });
    }
    void TearDown() override
    {
        SetApplicationSlotTarget(nullptr, {});
        RegisterStructureFileOpener({});
        RegisterApplicationCommand("actionNew_Image", {});
        SetApplicationCommandAvailability("actionNew_Image", [] { return false; });
    }
    QStringList fCalls;
};

TEST_F(ApplicationCommands, ItemsFollowTheLayersThatAreThere)
{
    TWindow w;
    w.SetupMenuCallBacks(); // as every window class does when it is built
    w.UpdateAllMenus();
    // A slot of the application object with nothing missing.
    EXPECT_TRUE(w.FindAction("actionOpen_Image")->isEnabled());
    // Commands whose layer has not registered them (this program installs none of
    // the simulation or microscope windows) stay disabled.
    EXPECT_FALSE(w.FindAction("actionNew_Normal_Structure")->isEnabled());
    EXPECT_FALSE(w.FindAction("actionShowMicroscopes")->isEnabled());
    EXPECT_FALSE(w.FindAction("actionDraw_2D_CTF")->isEnabled());
    // A slot that needs its opener.
    EXPECT_FALSE(w.FindAction("actionOpen_Structure_File")->isEnabled());
    RegisterStructureFileOpener([](const QString&) { return true; });
    w.UpdateAllMenus();
    EXPECT_TRUE(w.FindAction("actionOpen_Structure_File")->isEnabled());
    w.FindAction("actionOpen_Structure_File")->trigger();
    EXPECT_EQ(fCalls, QStringList{"doCommandOpenSimulation()"});

    // The command codes say the same as the items.
    bool enabled = true;
    w.CommandStatus('shmi', &enabled, nullptr, nullptr);
    EXPECT_FALSE(enabled);
}

// File > Image Stack > Play Movie... reaches the application's movie
// command from every window, as a user opens the menus.
TEST_F(ApplicationCommands, PlayMovieIsReachedFromTheImageStackMenu)
{
    TWindow w;
    w.SetupMenuCallBacks();
    w.UpdateAllMenus();
    ASSERT_TRUE(testsupport::TriggerReachableItem(&w, "actionPlay_Movie"));
    EXPECT_EQ(fCalls, QStringList{"doCommandPlayMovie()"});
    EXPECT_EQ(w.FindAction("actionPlay_Movie")->text(), QStringLiteral("Play Movie..."));
}

TEST_F(ApplicationCommands, ARegisteredCommandEnablesAndRunsItsItem)
{
    TWindow w;
    w.SetupMenuCallBacks(); // as every window class does when it is built
    w.UpdateAllMenus();
    EXPECT_FALSE(w.FindAction("actionNew_Image")->isEnabled());
    int runs = 0;
    RegisterApplicationCommand("actionNew_Image", [&runs] { ++runs; });
    w.UpdateAllMenus();
    ASSERT_TRUE(w.FindAction("actionNew_Image")->isEnabled());
    w.FindAction("actionNew_Image")->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(fCalls.isEmpty()); // the registered command, not the slot
}

} // namespace
