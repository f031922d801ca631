// The application's own codes that the comparison, refinement and simulation
// layers carry out, sent as a script sends them: through the application's
// command chain, reached when no listener and no window takes the code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include "analysis/comparison/ExperimentalImages.h"
#include "app/QuorelApplication.h"
#include "app/services/AppGlobals.h"
#include "app/window/WindowRegistry.h"
#include "core/TCommander.h"
#include "core/TListener.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "refinement/ui/RefinementCommands.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/refinement/ui/RefinementUiFixture.h"
#include "tests/support/TestSupport.h"

namespace application_codes_test {

class ApplicationCodes : public RefinementUiTest {
protected:
    void SetUp() override
    {
        RefinementUiTest::SetUp();
        InstallRefinementWindows();
        gFrontWindow = nullptr;
        gFrontDisplayWindow = nullptr;
    }
    void TearDown() override
    {
        gFrontWindow = nullptr;
        gFrontDisplayWindow = nullptr;
        for (const char* name : {"TElectronTable", "TXRayTable"})
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name))
                    delete w;
        RefinementUiTest::TearDown();
    }
    // The code through the chain the application object runs.
    void Send(int code) { HandleApplicationCommand(&fCommander, code); }

    TCommander fCommander;
};

// Top-level windows of the object name, visible.
QStringList ShownTitles(const char* objectName)
{
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            titles << w->windowTitle();
    return titles;
}

} // namespace application_codes_test

using namespace application_codes_test;

// Without a simulation the comparisons ask for their settings and then say
// why they cannot run; the refinements say it at once.
TEST_F(ApplicationCodes, ComparisonsAndRefinementsSayWhenThereIsNoSimulation)
{
    QStringList dialogs;
    SetModalDialogHook([&dialogs](QDialog* d) {
        dialogs << QString::fromLatin1(d->metaObject()->className());
        return int(QDialog::Accepted);
    });
    const QString none = QStringLiteral("No Current Simulation\nMake sure there is an active Simulation Window");
    struct Case {
        int code;
        bool asksFirst;
    } const cases[] = {{'comp', true}, {'cxwa', true}, {'cxwp', true}, {'rfpr', false}, {'rfst', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        dialogs.clear();
        testsupport::AlertRecorder alerts;
        Send(c.code);
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_EQ(alerts.Alerts()[0], none);
        EXPECT_EQ(dialogs, c.asksFirst ? QStringList{QStringLiteral("TImageComparisonDialog")} : QStringList{});
    }
}

// 'uxpi' makes the front image the experimental one; an image window does
// not take the code itself.
TEST_F(ApplicationCodes, FrontImageBecomesTheExperimentalImage)
{
    auto* image = new TImage(16, 12, kPixelFloat32);
    image->SetName(QStringLiteral("recorded"));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            image->SetPixel(x, y, float(x + y));
    image->Display();
    auto* window = image->GetWindowAs<TImageWindow>();
    ASSERT_NE(window, nullptr);
    gFrontWindow = window;
    SetFrontImageWindow(window);
    ASSERT_FALSE(HasExperimentalImage());
    Send('uxpi');
    ASSERT_TRUE(HasExperimentalImage());
    const TImage* experimental = ExperimentalImages().Experimental();
    ASSERT_NE(experimental, image);
    EXPECT_EQ(experimental->Width(), 16);
    EXPECT_FLOAT_EQ(experimental->GetPixelValue(15, 11), 26.0f);
    SetFrontImageWindow(nullptr);
}

// 'edpr' with no display window to take it: both parameter tables, for all
// elements; a display window of a document takes the code itself.
TEST_F(ApplicationCodes, ScatteringFactorTablesOfAllElements)
{
    Send('edpr');
    EXPECT_EQ(ShownTitles("TElectronTable"), QStringList{QStringLiteral("Electron Scattering Factors Parameter Fit")});
    EXPECT_EQ(ShownTitles("TXRayTable"), QStringList{QStringLiteral("X-Ray Scattering Factors Parameter Fit")});

    // A listener of the application's commander swallows the code.
    for (const char* name : {"TElectronTable", "TXRayTable"})
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name))
                delete w;
    TListener listener;
    fCommander.AddListenerForCode(&listener, 'edpr');
    Send('edpr');
    EXPECT_TRUE(ShownTitles("TElectronTable").isEmpty());
    EXPECT_TRUE(ShownTitles("TXRayTable").isEmpty());
}
