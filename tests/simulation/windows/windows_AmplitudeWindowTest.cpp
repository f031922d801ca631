// The Pendellösung window: phases unwrapped whatever the jump, the saved
// table's layout, reflections switched off, and the window reached from the
// Commands menu of a simulation that stored its beams.
#include "WindowFixtures.h"

#include <QListWidget>
#include <cmath>

#include "app/window/WindowRegistry.h"
#include "simulation/engine/BeamAmplitudes.h"
#include "simulation/windows/AmplitudeSeries.h"
#include "simulation/windows/TAmplitudeWindow.h"

using namespace simwin;

namespace {

TAmplitudeFile TwoBeams()
{
    TAmplitudeFile f;
    f.sliceThickness = 3.905f;
    f.reflections = {{1, 0, 0}, {0, 1, 1}};
    f.slices = 4;
    // Reflection 0: amplitude 0.1 k, phase steps +0.9 pi each (wrapped into (-1, 1]).
    for (int k = 0; k < 4; ++k) {
        const double raw = 0.9 * k;
        const double wrapped = raw - 2.0 * std::round(raw / 2.0);
        f.entries.push_back({float(0.1 * k), float(wrapped)});
        f.entries.push_back({0.5f, 0.0f});
    }
    return f;
}

TEST(AmplitudeSeriesTest, PhasesAreUnwrappedByWholeTurns)
{
    struct Row {
        std::vector<double> in, out;
    };
    const Row rows[] = {
        {{0.9, -0.9}, {0.9, 1.1}},
        {{-0.9, 0.9}, {-0.9, -1.1}},
        {{0.2, 0.9}, {0.2, 0.9}},          // a jump below one is left alone
        {{0.9, -5.1}, {0.9, 0.9}},         // three turns at once
        {{0.0, 0.9, -0.2, 0.7}, {0.0, 0.9, 1.8, 2.7}},
    };
    for (const Row& r : rows) {
        std::vector<double> p = r.in;
        UnwrapPhases(p);
        ASSERT_EQ(p.size(), r.out.size());
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(p[i], r.out[i], 1e-12) << i;
    }
    const TAmplitudeSeries s = MakeAmplitudeSeries(TwoBeams());
    EXPECT_NEAR(s.phase[0][3], 2.7, 1e-6);
    EXPECT_NEAR(s.maxAmplitude[0], 1.2 * 0.3, 1e-6);
    EXPECT_NEAR(s.maxPhase[0], 1.2 * 2.7, 1e-6);
    EXPECT_NEAR(s.thickness[3], 4 * 3.905, 1e-4);
}

TEST(AmplitudeSeriesTest, TableHeadersFollowModeAndPhase)
{
    const TAmplitudeSeries s = MakeAmplitudeSeries(TwoBeams());
    const QList<QByteArray> lines = FormatAmplitudeTable(s, false, true).split('\n');
    EXPECT_EQ(lines[0], QByteArray("Thickness\tAmplitude\tPhase[pi]\tAmplitude\tPhase[pi]\t"));
    EXPECT_EQ(lines[1], QByteArray("T[A]\t[ 1, 0, 0]\t[ 1, 0, 0]\t[ 0, 1, 1]\t[ 0, 1, 1]\t"));
    EXPECT_TRUE(lines[2].startsWith("3.90\t0.000000\t"));
    const QList<QByteArray> intensity = FormatAmplitudeTable(s, true, false).split('\n');
    EXPECT_EQ(intensity[0], QByteArray("Thickness\tIntensity\tIntensity\t"));
    const QList<QByteArray> step3 = intensity[5].split('\t');
    EXPECT_NEAR(step3[0].toDouble(), 4 * 3.905, 0.006);
    EXPECT_EQ(step3[1], QByteArray("0.090000")); // (0.1 x 3)^2
    EXPECT_EQ(step3[2], QByteArray("0.250000"));
}

TEST(AmplitudeWindowTest, OpenedFromTheCommandsMenuAndReflectionsSwitchOff)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    EXPECT_FALSE(ItemReachable(w, "actionDraw_Pendellossung_Plots")) << "no beams stored";
    sim->mStoreAmplitudes = true;
    QString error;
    ASSERT_TRUE(WriteAmplitudeFile(sim->ResultFilePath(".aout"), TwoBeams(), error)) << error.toStdString();
    const QList<TWindow*> before = gWindowList;
    ASSERT_TRUE(TriggerItem(w, "actionDraw_Pendellossung_Plots"));
    TAmplitudeWindow* plots = nullptr;
    for (TWindow* x : gWindowList)
        if (!before.contains(x))
            plots = dynamic_cast<TAmplitudeWindow*>(x);
    ASSERT_TRUE(plots);
    EXPECT_EQ(plots->windowTitle(), QStringLiteral("Pendellossung Plots - SrTiO3"));
    auto* list = plots->findChild<QListWidget*>("listWidget");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("   0   1   1"));
    TAmplitudeWidget* plot = plots->Plot();
    EXPECT_NEAR(plot->PlotAmplitudeMaximum(), 0.6, 1e-6);
    list->item(1)->setCheckState(Qt::Unchecked);
    emit list->itemClicked(list->item(1));
    EXPECT_NEAR(plot->PlotAmplitudeMaximum(), 0.36, 1e-6);
    list->item(0)->setCheckState(Qt::Unchecked);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(plot->PlotAmplitudeMaximum(), 0.0);
    plots->grab(); // paints with nothing shown
    delete plots;
    delete w;
}

} // namespace
