// The Pendellösung window: phases unwrapped whatever the jump, the saved
// table's layout, reflections switched off, and the window reached from the
// Commands menu of a simulation that stored its beams.
#include "WindowFixtures.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <cmath>

#include "app/window/WindowRegistry.h"
#include "core/Rounding.h"
#include "support/TextRecorder.h"
#include "support/WindowsBefore.h"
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

// Weak beams through 40 slices of 2 A: (1 0 0) grows to amplitude 0.02 with
// its phase turning 0.3 pi a slice, (0 2 0) stays at 0.01 with phase -0.5 pi.
TAmplitudeFile WeakBeams()
{
    TAmplitudeFile f;
    f.sliceThickness = 2.0f;
    f.reflections = {{1, 0, 0}, {0, 2, 0}};
    f.slices = 40;
    for (int k = 0; k < 40; ++k) {
        const double raw = 0.3 * k;
        f.entries.push_back({float(0.02 * k / 39.0), float(raw - 2.0 * std::round(raw / 2.0))});
        f.entries.push_back({0.01f, -0.5f});
    }
    return f;
}

// Where the plot's primitives put things: the device is the widget inside
// its one-pixel frame.
struct PlotDevice {
    int W, H;
    explicit PlotDevice(const QWidget* w) : W(w->width() - 2), H(w->height() - 2) {}
    int X(float u) const { return 1 + RoundFloatToInt(float(W - 1) * u); }
    int Y(float v) const { return 1 + H - RoundFloatToInt(float(H - 1) * v); }
};

struct PlotTexts {
    QStringList xLabels, yLabels, captions;
    std::vector<testsupport::TPaintedText> all;
};

// The tick labels of the plot whose viewport starts at (left, bottom): x
// labels hang 15 pixels under the axis, y labels end 4 pixels left of it.
PlotTexts ReadPlot(QWidget* plot, float left, float bottom)
{
    const PlotDevice d(plot);
    const QFontMetrics fm(plot->font());
    PlotTexts t;
    t.all = testsupport::TTextRecorder::Of(plot);
    for (const auto& e : t.all) {
        if (e.text == QStringLiteral("Thickness [A]"))
            t.captions << QString::number(e.at.y());
        else if (std::abs(e.at.x() + fm.horizontalAdvance(e.text) + 4 - d.X(left)) <= 1)
            t.yLabels << e.text;
        else if (std::abs(e.at.y() - (d.Y(bottom) + 15)) <= 1)
            t.xLabels << e.text;
    }
    return t;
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
    const testsupport::TWindowsBefore before;
    ASSERT_TRUE(TriggerItem(w, "actionDraw_Pendellossung_Plots"));
    TAmplitudeWindow* plots = nullptr;
    for (TWindow* x : gWindowList)
        if (before.IsNew(x))
            plots = dynamic_cast<TAmplitudeWindow*>(x);
    ASSERT_TRUE(plots);
    EXPECT_EQ(plots->windowTitle(), QStringLiteral("Pendell\u00f6sung Plots - SrTiO3"));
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

TEST(AmplitudeWindowTest, WeakBeamsGetScaledLabelsAGridAndTheCaptionUnderTheLowestPlot)
{
    auto* w = new TAmplitudeWindow(MakeAmplitudeSeries(WeakBeams()));
    TAmplitudeWidget* plot = w->Plot();
    const PlotDevice d(plot);
    const QFontMetrics fm(plot->font());

    // Intensity: y runs to (1.2 x 0.02)^2 = 5.76e-4, labelled in units of
    // 1e-4 with the factor above the axis; x to 80 A in tens.
    PlotTexts t = ReadPlot(plot, 0.1f, 0.1f);
    EXPECT_EQ(t.yLabels, QStringList({"0", "1.00", "2.00", "3.00", "4.00", "5.00"}));
    EXPECT_EQ(t.xLabels, QStringList({"0", "10", "20", "30", "40", "50", "60", "70", "80"}));
    bool factor = false;
    for (const auto& e : t.all)
        if (e.text == QStringLiteral("*10**-4")) {
            factor = true;
            EXPECT_NEAR(e.at.x() + fm.horizontalAdvance(e.text), d.X(0.1f) + 8, 1);
            EXPECT_NEAR(e.at.y(), d.Y(0.1f + 0.7f * 1.02f) - 6, 1);
        }
    EXPECT_TRUE(factor);
    EXPECT_EQ(t.captions, QStringList({QString::number(d.Y(0.1f) + 30)}));
    // Dashed grid lines cross the plot.
    const QImage shot = plot->grab().toImage();
    int grid = 0;
    for (int y = d.Y(0.8f) + 3; y < d.Y(0.1f) - 3; ++y)
        for (int x = d.X(0.1f) + 3; x < d.X(0.85f) - 3; ++x)
            grid += shot.pixel(x, y) == qRgb(128, 128, 128);
    EXPECT_GT(grid, 200);

    // With the phases the amplitudes move up; the caption stays under the
    // phase plot, whose zero line runs across the middle.
    auto* phase = w->findChild<QCheckBox*>(QStringLiteral("phase"));
    ASSERT_TRUE(phase && phase->isEnabled());
    phase->click();
    ASSERT_TRUE(plot->PhaseShown());
    t = ReadPlot(plot, 0.1f, 0.1f);
    EXPECT_EQ(t.captions, QStringList({QString::number(d.Y(0.1f) + 30)}));
    EXPECT_EQ(t.xLabels, QStringList({"0", "10", "20", "30", "40", "50", "60", "70", "80"}));
    EXPECT_EQ(ReadPlot(plot, 0.1f, 0.55f).xLabels.size(), 9);
    const QImage phases = plot->grab().toImage();
    int black = 0, width = 0;
    for (int x = d.X(0.1f) + 3; x < d.X(0.85f) - 3; ++x, ++width)
        for (int y = d.Y(0.3f) - 1; y <= d.Y(0.3f) + 1; ++y)
            if (phases.pixel(x, y) == qRgb(0, 0, 0)) {
                ++black;
                break;
            }
    EXPECT_GT(black, width * 9 / 10);

    // Nothing shown: no y ticks, but the x axes and the caption stay.
    auto* list = w->findChild<QListWidget*>(QStringLiteral("listWidget"));
    for (int i = 0; i < 2; ++i) {
        list->item(i)->setCheckState(Qt::Unchecked);
        emit list->itemClicked(list->item(i));
    }
    t = ReadPlot(plot, 0.1f, 0.1f);
    EXPECT_TRUE(t.yLabels.isEmpty()) << t.yLabels.join(' ').toStdString();
    EXPECT_EQ(t.xLabels.size(), 9);
    EXPECT_EQ(t.captions.size(), 1);
    delete w;
}

} // namespace
