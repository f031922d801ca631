// Commands > Draw 2D CTF from a simulation's display window: the window works
// on that simulation's microscope, and its Non-linear Analysis reads
// reflections in the simulation's crystal.
#include "WindowFixtures.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <cmath>

#include "app/MicroscopeSettings.h"
#include "microscope/NonLinearContributions.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "microscope/ui/TCTF2DWindow.h"
#include "microscope/ui/TNonLinearImagingWindow.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

template <class T>
T* OnlyWindow()
{
    T* found = nullptr;
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && w->isVisible()) {
            found = t;
            ++n;
        }
    return n == 1 ? found : nullptr;
}

TEST(TransferFunctionWindows, TheTwoDimensionalCTFTakesTheSimulationsMicroscopeAndCrystal)
{
    InstallSimulationWindows();
    InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, [] {}});
    QTemporaryDir dir;
    auto* window = new TDisplayWindow;
    window->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = window->Simulation();
    ASSERT_TRUE(sim && sim->mMicroscope);
    SetCurrentSimulation(sim);
    TMicroscope& m = *sim->mMicroscope;
    m.SetVoltage(200);
    m.focus = -777;
    m.divergence = 0.37e-3f;
    m.focusSpread = 44;

    ASSERT_TRUE(ItemReachable(window, "actionDraw_2D_CTF"));
    ASSERT_TRUE(TriggerItem(window, "actionDraw_2D_CTF"));
    TCTF2DWindow* ctf = OnlyWindow<TCTF2DWindow>();
    ASSERT_NE(ctf, nullptr);
    auto value = [ctf](const char* name) { return ctf->findChild<QDoubleSpinBox*>(QLatin1String(name))->value(); };
    EXPECT_DOUBLE_EQ(value("voltageValue"), 200);
    EXPECT_DOUBLE_EQ(value("focusValue"), -777);
    EXPECT_NEAR(value("divergenceValue"), 0.37, 1e-6);
    EXPECT_NEAR(value("deltaValue"), 44, 1e-6);

    auto* nonLinear = ctf->findChild<QPushButton*>(QStringLiteral("nonLinearAnalysis"));
    ASSERT_TRUE(nonLinear->isEnabled());
    nonLinear->click();
    TNonLinearImagingWindow* analysis = OnlyWindow<TNonLinearImagingWindow>();
    ASSERT_NE(analysis, nullptr);
    // G = (2,-2,4) - (1,-1,5) = (1,-1,-1) of cubic SrTiO3: |G| = sqrt(3)/a.
    analysis->findChild<QPushButton*>(QStringLiteral("addG1G2Pair"))->click();
    ASSERT_EQ(analysis->Contributions().PairCount(), 1);
    EXPECT_NEAR(analysis->Contributions().Pair(0).lengthG, std::sqrt(3.0) / 3.905, 1e-4);
    EXPECT_FLOAT_EQ(analysis->Contributions().Microscope().focus, -777);

    delete analysis;
    delete ctf;
    delete window;
}

} // namespace
