// The propagation windows as a user reaches them: "Analyze Wave Propagation
// at Peaks..." on an exit wave with peaks, the panel's chain from the
// propagation to the fitted-data file, picking a trajectory and the peak
// list following it, rows following deletions, results dropped by a new peak
// search, the busy guard and a window closed during its run; the script's
// column window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <complex>

#include "core/TMessage.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"
#include "reconstruction/ui/propagation/TPropagatePeaksWindow.h"
#include "support/MenuWalk.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

namespace propagationwindowstest {

using Cf = std::complex<float>;

// Gaussian columns of complex heights on a vacuum wave, 0.1 A per pixel.
std::unique_ptr<TImage> ColumnWave(const std::vector<QPoint>& at)
{
    const int n = 128;
    auto wave = std::make_unique<TImage>(n, n, kPixelComplex32);
    auto* c = reinterpret_cast<Cf*>(wave->GetData());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            Cf v(1, 0);
            for (std::size_t k = 0; k < at.size(); ++k) {
                const float r2 = float((x - at[k].x()) * (x - at[k].x()) + (y - at[k].y()) * (y - at[k].y())) * 0.01f;
                v += std::polar(0.3f - 0.05f * float(k), 0.8f * float(k)) * std::exp(-r2 / 0.5f);
            }
            c[std::size_t(y) * n + x] = v;
        }
    wave->SetCalibrationUnit(kUnitAngstrom);
    wave->SetScale(0.1f, 0.1f);
    wave->SetName(QStringLiteral("columns"));
    return wave;
}

const std::vector<QPoint> kAt = {{32, 32}, {96, 32}, {32, 96}, {96, 96}};

template <class T>
T* NewestWindow()
{
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found = t;
    return found;
}

void Click(QWidget* window, const char* name)
{
    auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
}

bool Enabled(QWidget* window, const char* name)
{
    auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
    return b && b->isEnabled();
}

class PropagationWindows : public ::testing::Test {
protected:
    void SetUp() override { testsupport::InstallProgramLayers(); }
    void TearDown() override
    {
        QList<QPointer<QWidget>> made;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TPropagationWindow*>(w) || w->inherits("TGraphWindow"))
                made << w;
        for (const QPointer<QWidget>& w : made)
            delete w.data();
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList()))
            if (w) {
                w->SetModified(false);
                delete w;
            }
        testsupport::RemoveProgramCommands();
    }

    TImageWindow* ShowWaveWithPeaks()
    {
        TImage* wave = ColumnWave(kAt).release();
        wave->Display();
        auto* w = wave->GetWindowAs<TImageWindow>();
        if (!w)
            return nullptr;
        auto* peaks = new TPeakList;
        for (const QPoint& p : kAt) {
            const TPeak peak(p.x(), p.y(), 1.0f);
            peaks->AddPeak(&peak);
        }
        w->AddDisplayObject(peaks);
        return w;
    }

    TPropagatePeaksWindow* OpenAndPropagate()
    {
        TImageWindow* w = ShowWaveWithPeaks();
        if (!w || !testsupport::TriggerReachableItem(w, "actionAnalyze_Wave_Propagation_at_Peaks"))
            return nullptr;
        auto* window = NewestWindow<TPropagatePeaksWindow>();
        if (!window)
            return nullptr;
        window->findChild<QLineEdit*>(QStringLiteral("startFocus"))->setText(QStringLiteral("-60"));
        window->findChild<QLineEdit*>(QStringLiteral("endFocus"))->setText(QStringLiteral("60"));
        window->findChild<QLineEdit*>(QStringLiteral("focusStep"))->setText(QStringLiteral("10"));
        window->findChild<QAbstractButton*>(QStringLiteral("propagateWave"))->click();
        return window;
    }
};

} // namespace propagationwindowstest

using namespace propagationwindowstest;

TEST_F(PropagationWindows, FromTheMenuToTheFittedData)
{
    auto* real = new TImage(16, 16, kPixelFloat32);
    real->Display();
    EXPECT_FALSE(testsupport::ItemReachable(ImageWindowList().last(), "actionAnalyze_Wave_Propagation_at_Peaks"))
        << "not a complex wave";
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Analyze Propagate Wave"));
    // The sampling came from the wave's calibration.
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("sampling"))->text(), QStringLiteral("0.10000"));
    const TPropagationAnalysis& a = window->Analysis();
    ASSERT_EQ(a.PeakCount(), 4);
    ASSERT_EQ(a.FocusValueCount(), 13);
    EXPECT_FALSE(Enabled(window, "findCommonPoint"));
    EXPECT_FALSE(Enabled(window, "saveFittedData"));
    Click(window, "fitCircles");
    ASSERT_EQ(a.Circles().size(), 4u);
    Click(window, "findCommonPoint");
    EXPECT_NEAR(a.CommonPoint().x, 1.0, 2e-3);
    EXPECT_NEAR(a.CommonPoint().y, 0.0, 2e-3);
    Click(window, "fitToCommonPoint2");
    Click(window, "findFocusVariation");
    EXPECT_EQ(a.FocusOffsets().size(), 4u);
    EXPECT_TRUE(Enabled(window, "saveFittedData"));
    EXPECT_TRUE(Enabled(window, "createFocusPlot"));
    // The image window's image and peaks are the window's copies.
    EXPECT_NE(&window->Wave(), ImageWindowList().last()->Image());
}

TEST_F(PropagationWindows, PickingFollowsThePeakListAndDeletionsRemoveRows)
{
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    TPropagatePeaksWidget* plot = window->Plot();
    const TPropagationAnalysis& a = window->Analysis();
    ASSERT_TRUE(a.HasTable());
    // A click 3 pixels from a sample of row 2 picks it and selects its peak.
    const std::complex<float> z = a.Sample(2, 6);
    const QPointF at = plot->DataToScreen(QPointF(z.real(), z.imag())) + QPointF(3, 0);
    ASSERT_EQ(plot->PeakAt(at), 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    EXPECT_EQ(plot->HighlightedRow(), 2);
    ASSERT_NE(window->PeakList(), nullptr);
    EXPECT_EQ(window->PeakList()->selectedIndex, 2);

    // A click on a peak in the image view reaches the plot as 'slPk'.
    std::int32_t row = 1;
    TMessage select('slPk', &row);
    window->PeakList()->BroadcastMessage(select);
    EXPECT_EQ(plot->HighlightedRow(), 1);

    // The list deletes peak 0 (an Alt-click there): row 0 leaves every result.
    const std::complex<float> kept = a.Sample(1, 3);
    window->findChild<QAbstractButton*>(QStringLiteral("fitCircles"))->click();
    window->PeakList()->DeletePeakAt(0);
    row = 0;
    TMessage removed('dlPk', &row);
    window->PeakList()->BroadcastMessage(removed);
    EXPECT_EQ(a.PeakCount(), 3);
    EXPECT_EQ(a.Circles().size(), 3u);
    EXPECT_EQ(a.Sample(0, 3), kept);

    // A new peak search: the results described other peaks and are gone.
    window->findChild<QAbstractButton*>(QStringLiteral("findPeaks"))->click();
    EXPECT_FALSE(a.HasTable());
    EXPECT_FALSE(Enabled(window, "fitCircles"));
    ASSERT_NE(window->PeakList(), nullptr);
    EXPECT_GE(window->PeakList()->GetCount(), 1);
    EXPECT_TRUE(Enabled(window, "propagateWave"));
}

TEST_F(PropagationWindows, BusyWindowRefusesCommandsAndStopsWhenClosed)
{
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    // During the run (events are processed between steps) a second command
    // is refused and leaves the analysis as it is.
    bool refused = false;
    QTimer::singleShot(0, window, [&] {
        refused = window->IsBusy() && !window->CanCommand(TPropagationWindow::kFitCircles);
        window->handleCommand(TPropagationWindow::kFitCircles);
    });
    window->findChild<QAbstractButton*>(QStringLiteral("propagateWave"))->click();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(window->Analysis().Circles().empty());
    // Closed during the run: the run stops and the window goes afterwards.
    QPointer<TPropagatePeaksWindow> alive(window);
    QTimer::singleShot(0, window, [window] { window->close(); });
    window->findChild<QAbstractButton*>(QStringLiteral("propagateWave"))->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(PropagationWindows, ScriptOpensTheColumnWindow)
{
    // A trajectory image: two peaks on circles through (1, 0).
    auto table = std::make_unique<TImage>(9, 3, kPixelComplex32);
    auto* t = reinterpret_cast<Cf*>(table->GetData());
    const Cf centres[] = {Cf(1.2f, 0.1f), Cf(0.9f, 0.2f), Cf(1.1f, -0.25f)};
    for (int p = 0; p < 3; ++p) {
        t[p * 9] = Cf(10.0f * float(p + 1), 5);
        const float r = std::abs(centres[p] - Cf(1, 0));
        for (int j = 1; j < 9; ++j)
            t[p * 9 + j] = centres[p] + std::polar(r, std::arg(Cf(1, 0) - centres[p]) + 3.14159f - 1.0f + 0.25f * float(j));
    }
    auto wave = ColumnWave(kAt);
    QString message;
    ASSERT_TRUE(OpenColumnsPropagation(*table, 20.0f, *wave, &message)) << message.toStdString();
    auto* window = NewestWindow<TPropagateColumnsWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Analyze Wave Propagation at Peak Positions"));
    const TPropagationAnalysis& a = window->Analysis();
    EXPECT_EQ(a.PeakCount(), 3);
    EXPECT_EQ(a.FocusValueCount(), 8);
    Click(window, "fitCircles");
    Click(window, "findCommonPoint");
    EXPECT_NEAR(a.CommonPoint().x, 1.0, 1e-4);
    EXPECT_NEAR(a.CommonPoint().y, 0.0, 1e-4);
    // Propagating again samples the wave at the table's positions.
    window->findChild<QLineEdit*>(QStringLiteral("numSteps"))->setText(QStringLiteral("2"));
    Click(window, "propagateWave");
    EXPECT_EQ(a.FocusValueCount(), 5);
    EXPECT_EQ(a.Position(0), QPointF(10, 5));
    EXPECT_TRUE(a.Circles().empty());
}

TEST_F(PropagationWindows, PlotZoomsAboutTheCursorAndTakesAClickedPoint)
{
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    TPropagatePeaksWidget* plot = window->Plot();
    double before[4], after[4];
    plot->VisibleWindow(before);
    // Equal units per pixel on both axes.
    const QRect r = plot->PlotRect();
    EXPECT_NEAR((before[1] - before[0]) / r.width(), (before[3] - before[2]) / r.height(), 1e-9);
    const QPointF centre = r.center();
    const QPointF fixed = plot->ScreenToData(centre);
    const auto wheel = [&](int delta) {
        QWheelEvent e(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &e);
    };
    wheel(5); // below 6: ignored
    plot->VisibleWindow(after);
    EXPECT_DOUBLE_EQ(after[1] - after[0], before[1] - before[0]);
    wheel(120); // 1.2^0.5 about the point under the cursor
    plot->VisibleWindow(after);
    EXPECT_NEAR((before[1] - before[0]) / (after[1] - after[0]), std::sqrt(1.2), 1e-6);
    const QPointF still = plot->ScreenToData(centre);
    EXPECT_NEAR(still.x(), fixed.x(), 1e-9 + 1e-6 * (after[1] - after[0]));
    // A double click shows the whole data window again.
    QMouseEvent twice(QEvent::MouseButtonDblClick, centre, plot->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &twice);
    plot->VisibleWindow(after);
    EXPECT_NEAR(after[1] - after[0], before[1] - before[0], 1e-9);

    // A drag along the bottom band stretches x: the grabbed value follows the
    // cursor and both axes keep equal units per pixel.
    const QPointF grab(r.left() + r.width() / 2.0, r.bottom() - 4);
    const double grabbed = plot->ScreenToData(grab).x();
    const QPointF to = grab + QPointF(60, 0);
    QMouseEvent down(QEvent::MouseButtonPress, grab, plot->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    ASSERT_EQ(plot->PeakAt(grab), -1);
    QApplication::sendEvent(plot, &down);
    QApplication::sendEvent(plot, &move);
    QApplication::sendEvent(plot, &up);
    plot->VisibleWindow(after);
    EXPECT_NEAR(plot->ScreenToData(to).x(), grabbed, 1e-6 * (after[1] - after[0]));
    EXPECT_LT(after[1] - after[0], before[1] - before[0]);
    EXPECT_NEAR((after[1] - after[0]) / r.width(), (after[3] - after[2]) / r.height(), 1e-9);
    EXPECT_DOUBLE_EQ(after[0], before[0]);

    // "Click to Set": the next press gives the point whatever is under it,
    // turns the estimate on and releases the button.
    Click(window, "setCommonPoint");
    const QPointF at = r.topLeft() + QPointF(30, 40);
    const QPointF data = plot->ScreenToData(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    EXPECT_NEAR(window->ClickedPoint().x, data.x(), 1e-9);
    EXPECT_NEAR(window->ClickedPoint().y, data.y(), 1e-9);
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("useClickedEstimate"))->isChecked());
    EXPECT_FALSE(window->findChild<QAbstractButton*>(QStringLiteral("setCommonPoint"))->isChecked());
    EXPECT_TRUE(Enabled(window, "setToEstimate"));
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("commonPoint"))->text(),
              QString::asprintf("xc = %.3f , yc = %.3f", data.x(), data.y()));
    // Without circles the search cannot run; "Set To Estimate" takes the point.
    Click(window, "setToEstimate");
    EXPECT_NEAR(window->Analysis().CommonPoint().x, data.x(), 1e-9);
}
