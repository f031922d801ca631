// Commands > Draw 2D CTF from a simulation's display window: the window works
// on that simulation's microscope, and its Non-linear Analysis reads
// reflections in the simulation's crystal. Commands > Draw CTF marks the
// reflections of the simulation's zone axis with bars of their relative
// potential amplitudes.
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>
#include <map>

#include "app/MicroscopeSettings.h"
#include "microscope/NonLinearContributions.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "crystal/model/TCrystal.h"
#include "microscope/CTFCurve.h"
#include "microscope/ui/TCTF2DWindow.h"
#include "microscope/ui/TCTFDrawingWidget.h"
#include "microscope/ui/TCTFWindow.h"
#include "microscope/ui/TNonLinearImagingWindow.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

// Looks through the application's top-level windows for a visible one of type T. It returns null
// when there is none and also when there are two or more, so a window left open by an earlier step
// fails the caller's ASSERT_NE instead of being picked up by chance.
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
    // Made current before the command is triggered, so that the windows opened from here on have
    // this simulation to work from.
    SetCurrentSimulation(sim);
    TMicroscope& m = *sim->mMicroscope;
    // Four distinctive values set on the simulation's own microscope. A window that took its
    // numbers from another microscope would fail the checks below.
    m.SetVoltage(200);
    m.focus = -777;
    m.divergence = 0.37e-3f;
    m.focusSpread = 44;

    ASSERT_TRUE(ItemReachable(window, "actionDraw_2D_CTF"));
    ASSERT_TRUE(TriggerItem(window, "actionDraw_2D_CTF"));
    TCTF2DWindow* ctf = OnlyWindow<TCTF2DWindow>();
    ASSERT_NE(ctf, nullptr);
    // Spin boxes are found by object name, so renaming one in the window breaks this lookup.
    auto value = [ctf](const char* name) { return ctf->findChild<QDoubleSpinBox*>(QLatin1String(name))->value(); };
    EXPECT_DOUBLE_EQ(value("voltageValue"), 200);
    EXPECT_DOUBLE_EQ(value("focusValue"), -777);
    // The divergence is shown multiplied by 1000: 0.37e-3 in the microscope reads 0.37 in the box.
    // It is stored as a float, hence a tolerance instead of an exact comparison.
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
    // 1.7321 / 3.905 = 0.4435. A pair measured in another crystal, or in the simulation cell where
    // that differs, would give another length.
    EXPECT_NEAR(analysis->Contributions().Pair(0).lengthG, std::sqrt(3.0) / 3.905, 1e-4);
    // The focus set at the start has now passed through two windows, from the simulation to the 2D
    // CTF and on to the analysis.
    EXPECT_FLOAT_EQ(analysis->Contributions().Microscope().focus, -777);

    // Closed in the reverse order of opening. A window left visible would make a later OnlyWindow
    // of the same type return null.
    delete analysis;
    delete ctf;
    delete window;
}

// SrTiO3 (a = 3.905 A) seen along [1 1 0]: the simulation cell is not the
// crystal's, but the bars stand at the zone's reflections (h, -h, l) of the
// crystal with the heights of their structure factors relative to (000).
TEST(TransferFunctionWindows, GVectorBarsAreTheZoneReflectionsOfTheCurrentSimulation)
{
    InstallSimulationWindows();
    InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, [] {}});
    QFile fixture(FixturePath("SrTiO3.at"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray text = fixture.readAll();
    // The zone axis line must occur exactly once, or the replacement below would change other data
    // of the fixture as well.
    ASSERT_EQ(text.count("\n0 0 1\n"), 1);
    text.replace("\n0 0 1\n", "\n1 1 0\n");
    QTemporaryDir dir;
    auto* window = new TDisplayWindow;
    window->SetDocument(OpenDocumentText(dir, "SrTiO3-110.at", text));
    TSimulation* sim = window->Simulation();
    ASSERT_TRUE(sim && sim->mSpecimen);
    ASSERT_EQ(sim->mSpecimen->zoneAxis.x, 1.0);
    ASSERT_EQ(sim->mSpecimen->zoneAxis.y, 1.0);
    SetCurrentSimulation(sim);

    ASSERT_TRUE(ItemReachable(window, "actionDraw_CTF"));
    ASSERT_TRUE(TriggerItem(window, "actionDraw_CTF"));
    TCTFWindow* ctf = OnlyWindow<TCTFWindow>();
    ASSERT_NE(ctf, nullptr);
    auto* marks = ctf->findChild<QCheckBox*>(QStringLiteral("drawGVectors"));
    auto* labels = ctf->findChild<QCheckBox*>(QStringLiteral("labelGVectors"));
    ASSERT_TRUE(marks && labels && marks->isEnabled());
    // Labels depend on the marks: the box becomes available only after the marks are switched on.
    EXPECT_FALSE(labels->isEnabled());
    marks->click();
    EXPECT_TRUE(labels->isEnabled());
    labels->click();
    EXPECT_TRUE(ctf->Graph()->MarksReflections() && ctf->Graph()->LabelsReflections());

    // The bars and the expected list are both cut at this same axis end, so their counts can be
    // compared.
    const float gMax = ctf->Graph()->Curve().shownGMax;
    const std::vector<TCTFReflectionBar> bars = CTFReflectionBars(SharedZoneReflections(), gMax);
    const TCrystal& crystal = *sim->mSpecimen->sourceCrystal;
    // Heights are relative to (000), which makes this the divisor for everything below. It has to
    // be positive.
    const double F000 = CubicStructureFactor(crystal, 3.905, 0, 0, 0);
    ASSERT_GT(F000, 0);
    // Every length of the zone below the axis end whose reflections all reach 1 % gets a bar.
    std::map<int, bool> lengths;  // h^2 + k^2 + l^2 -> all members above 1 %
    for (int h = -15; h <= 15; ++h)
        for (int l = -15; l <= 15; ++l) {
            // For (h,-h,l) the squared length is 2h^2 + l^2. The index range reaches every length
            // below 16 / 3.905 = 4.10.
            const int n = 2 * h * h + l * l;
            if (n == 0 || std::sqrt(double(n)) / 3.905 >= gMax)
                continue;
            const bool strong = CubicStructureFactor(crystal, 3.905, h, -h, l) / F000 > 0.01;
            // Different reflections can share a length: (2,-2,1) and (0,0,3) both give 9. The
            // first one seeds the entry and each later one is ANDed in, so a single weak member
            // makes the whole length not strong.
            lengths[n] = lengths.count(n) ? lengths[n] && strong : strong;
        }
    int expected = 0;
    for (const auto& [n, strong] : lengths)
        expected += strong;
    // With fewer than three strong lengths the count checks would prove little.
    ASSERT_GE(expected, 3) << "shown up to " << gMax;
    // A length with both strong and weak members may or may not get a bar, so the count is only
    // bounded: at least the strong lengths, at most all of them.
    EXPECT_GE(int(bars.size()), expected);
    EXPECT_LE(bars.size(), lengths.size());
    const QRegularExpression label(QStringLiteral("^\\[(-?\\d+),(-?\\d+),(-?\\d+)\\]$"));
    for (const TCTFReflectionBar& bar : bars) {
        const QRegularExpressionMatch m = label.match(bar.label);
        ASSERT_TRUE(m.hasMatch()) << bar.label.toStdString();
        const int h = m.captured(1).toInt(), k = m.captured(2).toInt(), l = m.captured(3).toInt();
        // A reflection belongs to the zone when h*1 + k*1 + l*0 = 0.
        EXPECT_EQ(h + k, 0) << bar.label.toStdString() << " is not in the [110] zone";
        // For example, [1,-1,0] must stand at 1.4142 / 3.905 = 0.3622.
        EXPECT_NEAR(bar.g, std::sqrt(double(h * h + k * k + l * l)) / 3.905, 1e-4) << bar.label.toStdString();
        EXPECT_NEAR(bar.height, CubicStructureFactor(crystal, 3.905, h, k, l) / F000, 2e-3) << bar.label.toStdString();
    }

    // A window opened while no simulation is current draws no bars, not the last table's.
    SetCurrentSimulation(nullptr);
    TMicroscope scope;
    TWindow* bare = ShowCTFWindow(scope);
    auto* bareMarks = bare->findChild<QCheckBox*>(QStringLiteral("drawGVectors"));
    bareMarks->click();
    // The limit of 2.0 would admit (1,-1,0) of the crystal above at 0.36, so an empty result means
    // there is no table, not that the range is too short.
    EXPECT_TRUE(CTFReflectionBars(SharedZoneReflections(), 2.0f).empty());

    delete bare;
    delete ctf;
    delete window;
}

} // namespace
