// The propagation windows as a user reaches them: "Analyze Wave Propagation
// at Peaks..." on an exit wave with peaks, the panel's chain from the
// propagation to the fitted-data file, picking a trajectory and the peak
// list following it, rows following deletions, results dropped by a new peak
// search, the busy guard and a window closed during its run; calibration
// from a ruler and Image Info reaching the sampling, the opening peaks back
// after a search that leaves none, every control in view on a 768-pixel
// screen; the plot keeping its corner on resize, panning only inside and
// dragging annotations; the script's column window and its Graph Style box;
// the typed step factor reaching the fits, "Fit Comm. Pt to cosines" and the
// progress windows of the long commands with their Stop.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <complex>
#include <string_view>

#include "app/floating/ToolWindow.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "peaks/LatticeRefit.h"
#include "peaks/PeakListFits.h"
#include "peaks/TLattice.h"
#include "plots/TSimpleGraphOptionsWindow.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWidget.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"
#include "reconstruction/ui/propagation/TPropagatePeaksWindow.h"
#include "support/MenuWalk.h"
#include "support/ProgramLayers.h"
#include "support/TextRecorder.h"
#include "support/TestSupport.h"

namespace propagationwindowstest {

using Cf = std::complex<float>;

// Gaussian columns of complex heights on a vacuum wave, 0.1 A per pixel:
// column k has the phase k phaseStep.
std::unique_ptr<TImage> ColumnWave(const std::vector<QPoint>& at, float phaseStep = 0.8f)
{
    const int n = 128;
    auto wave = std::make_unique<TImage>(n, n, kPixelComplex32);
    auto* c = reinterpret_cast<Cf*>(wave->GetData());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            Cf v(1, 0);
            for (std::size_t k = 0; k < at.size(); ++k) {
                const float r2 = float((x - at[k].x()) * (x - at[k].x()) + (y - at[k].y()) * (y - at[k].y())) * 0.01f;
                v += std::polar(0.3f - 0.05f * float(k), phaseStep * float(k)) * std::exp(-r2 / 0.5f);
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
    void SetUp() override
    {
        testsupport::InstallProgramLayers();
        PropagationRemembered() = TPropagationRemembered();
    }
    void TearDown() override
    {
        PropagationRemembered() = TPropagationRemembered();
        SetModalDialogHook({});
        SetCurrentTool(0);
        QList<QPointer<QWidget>> made;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TPropagationWindow*>(w) || w->inherits("TGraphWindow"))
                made << w;
        for (const QPointer<QWidget>& w : made)
            delete w.data();
        // Plots a test took out of their window are top-level now and point at
        // the analysis their window owned: they must not live to paint again.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TPropagatePeaksWidget*>(w))
                delete w;
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList()))
            if (w) {
                w->SetModified(false);
                delete w;
            }
        testsupport::RemoveProgramCommands();
    }

    // The peaks have height 1, or the heights given (one per column).
    TImageWindow* ShowWaveWithPeaks(float phaseStep = 0.8f, const std::vector<float>& heights = {})
    {
        TImage* wave = ColumnWave(kAt, phaseStep).release();
        wave->Display();
        auto* w = wave->GetWindowAs<TImageWindow>();
        if (!w)
            return nullptr;
        auto* peaks = new TPeakList;
        for (std::size_t i = 0; i < kAt.size(); ++i) {
            const TPeak peak(kAt[i].x(), kAt[i].y(), i < heights.size() ? heights[i] : 1.0f);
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

    // Propagated, shown at 1200 x 800 and with all the data in view again
    // (resizing keeps the scale).
    TPropagatePeaksWindow* OpenPropagateAndShow()
    {
        TPropagatePeaksWindow* window = OpenAndPropagate();
        if (!window)
            return nullptr;
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        window->Plot()->ResetView();
        return window;
    }

    TPropagatePeaksWindow* OpenWithPeaks(float phaseStep = 0.8f)
    {
        TImageWindow* w = ShowWaveWithPeaks(phaseStep);
        if (!w || !testsupport::TriggerReachableItem(w, "actionAnalyze_Wave_Propagation_at_Peaks"))
            return nullptr;
        return NewestWindow<TPropagatePeaksWindow>();
    }
};

// Every dialog accepted as a user presses OK, after the named fields got
// the texts; a file dialog chooses file.
void AcceptDialogs(std::vector<std::pair<const char*, QString>> fields = {}, QString file = {})
{
    SetModalDialogHook([fields, file](QDialog* d) {
        if (auto* f = qobject_cast<QFileDialog*>(d)) {
            f->selectFile(file);
            return int(QDialog::Accepted);
        }
        for (const auto& [name, text] : fields)
            if (auto* e = d->findChild<QLineEdit*>(QLatin1String(name)))
                e->setText(text);
        d->accept();
        return d->result();
    });
}

// The script's column window on two columns' trajectories (arcs through
// three foci 10 A apart) and the wave of the four columns.
TPropagateColumnsWindow* OpenColumnWindow()
{
    auto table = std::make_unique<TImage>(4, 2, kPixelComplex32);
    auto* t = reinterpret_cast<Cf*>(table->GetData());
    t[0] = Cf(32, 32), t[4] = Cf(96, 96);
    for (int j = 1; j < 4; ++j)
        t[j] = t[4 + j] = std::polar(1.0f, 0.1f * float(j));
    auto wave = ColumnWave(kAt);
    QString message;
    if (!OpenColumnsPropagation(*table, 10.0f, *wave, &message))
        return nullptr;
    return NewestWindow<TPropagateColumnsWindow>();
}

// The script's column window on three peaks whose trajectories are arcs of
// circles through (1, 0), centred at centres, over eight foci.
TPropagateColumnsWindow* OpenCircleColumnWindow()
{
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
    if (!OpenColumnsPropagation(*table, 20.0f, *wave, &message))
        return nullptr;
    return NewestWindow<TPropagateColumnsWindow>();
}

// The peak positions of a list, in order.
std::vector<QPointF> PeakPositions(const TPeakList* list)
{
    std::vector<QPointF> out;
    for (int i = 0; list && i < list->GetCount(); ++i)
        out.emplace_back(list->GetPeak(i)->x, list->GetPeak(i)->y);
    return out;
}

// One row per trajectory (column 0 the position), on a flat wave of 64 x 64.
TPropagateColumnsWindow* OpenWindowOn(const std::vector<std::vector<Cf>>& trajectories)
{
    const int n = int(trajectories.front().size());
    TImage table(n + 1, int(trajectories.size()), kPixelComplex32);
    auto* t = reinterpret_cast<Cf*>(table.GetData());
    for (std::size_t p = 0; p < trajectories.size(); ++p) {
        t[p * std::size_t(n + 1)] = Cf(8.0f * float(p + 1), 8.0f);
        for (int j = 0; j < n; ++j)
            t[p * std::size_t(n + 1) + std::size_t(j + 1)] = trajectories[p][std::size_t(j)];
    }
    TImage wave(64, 64, kPixelComplex32);
    auto* w = reinterpret_cast<Cf*>(wave.GetData());
    for (int i = 0; i < 64 * 64; ++i)
        w[i] = Cf(1, 0);
    QString message;
    if (!OpenColumnsPropagation(table, 10.0f, wave, &message))
        return nullptr;
    TPropagateColumnsWindow* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<TPropagateColumnsWindow*>(top); c && c->isVisible())
            found = c;
    return found;
}

void Type(QWidget* window, const char* name, const char* text)
{
    auto* e = window->findChild<QLineEdit*>(QLatin1String(name));
    ASSERT_NE(e, nullptr) << name;
    e->setText(QLatin1String(text));
}

// Twelve points of an ellipse (semi-axes 0.3 and 0.2) about (1.1, 0.2): no
// circle passes through them all.
std::vector<Cf> Ellipse()
{
    std::vector<Cf> out;
    for (int j = 0; j < 12; ++j) {
        const double t = 2.0 * M_PI * j / 12.0;
        out.emplace_back(float(1.1 + 0.3 * std::cos(t)), float(0.2 + 0.2 * std::sin(t)));
    }
    return out;
}

// The least-squares centre of the residuals |p - c|^2 - r^2 (linear in c
// once r^2 is eliminated) and the two radii about it: the mean distance the
// fit starts from and the root-mean-square distance that minimises the sum.
void CentreAndRadii(const std::vector<Cf>& points, double* cx, double* cy, double* mean, double* rms)
{
    double mx = 0, my = 0, mq = 0;
    for (const Cf& p : points)
        mx += p.real(), my += p.imag(), mq += std::norm(p);
    const double n = double(points.size());
    mx /= n, my /= n, mq /= n;
    double aa = 0, ab = 0, bb = 0, ar = 0, br = 0;
    for (const Cf& p : points) {
        const double a = 2 * (p.real() - mx), b = 2 * (p.imag() - my), r = std::norm(p) - mq;
        aa += a * a, ab += a * b, bb += b * b, ar += a * r, br += b * r;
    }
    *cx = (bb * ar - ab * br) / (aa * bb - ab * ab);
    *cy = (aa * br - ab * ar) / (aa * bb - ab * ab);
    double sd = 0, sq = 0;
    for (const Cf& p : points) {
        const double d = std::hypot(p.real() - *cx, p.imag() - *cy);
        sd += d, sq += d * d;
    }
    *mean = sd / n;
    *rms = std::sqrt(sq / n);
}

// Titles of the progress windows shown while a command ran; with stop set,
// the first one's Stop is pressed as soon as it shows.
struct TProgressWatch {
    std::vector<QString> titles;
    bool stop = false;
    QTimer timer;
    TProgressWatch()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TProgressDialog*>(top); d && d->isVisible()) {
                    if (titles.empty() || titles.back() != d->windowTitle())
                        titles.push_back(d->windowTitle());
                    if (stop)
                        if (auto* b = d->findChild<QPushButton*>(QStringLiteral("stop")))
                            b->click();
                }
        });
        timer.start();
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

TEST_F(PropagationWindows, TheCommonPointCanBeSetBeforeAPropagation)
{
    TPropagatePeaksWindow* window = OpenWithPeaks();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Enabled(window, "setCommonPoint"));
    EXPECT_TRUE(Enabled(window, "setToOneZero"));
    Click(window, "setToOneZero");
    const TPropagationAnalysis& a = window->Analysis();
    EXPECT_DOUBLE_EQ(a.CommonPoint().x, 1.0);
    EXPECT_DOUBLE_EQ(a.CommonPoint().y, 0.0);
    // What needs circles still waits for them.
    EXPECT_FALSE(Enabled(window, "fitToCommonPoint2"));
    EXPECT_FALSE(Enabled(window, "findFocusVariation"));
    EXPECT_FALSE(Enabled(window, "setToEstimate"));
}

// Before a propagation the plot opens about 1 + 0i; ResetView shows the
// range of the peak heights on both axes, or -2 to 2 without peaks.
TEST_F(PropagationWindows, ResetViewBeforeAPropagationShowsThePeakHeights)
{
    const auto openedView = [](TPropagatePeaksWindow* window, double v[4]) {
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        window->Plot()->VisibleWindow(v);
    };
    const auto resetView = [](TPropagatePeaksWindow* window, double v[4]) {
        window->ResetView();
        window->Plot()->VisibleWindow(v);
    };
    struct Case {
        const char* what;
        bool withPeaks;
        std::vector<float> heights;
        double low, high;
    };
    const std::vector<Case> cases = {
        {"without peaks", false, {}, -2.0, 2.0},
        {"with peaks", true, {0.5f, 3.0f, -1.5f, 2.0f}, -1.5, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImageWindow* image = nullptr;
        if (c.withPeaks) {
            image = ShowWaveWithPeaks(0.8f, c.heights);
        } else {
            TImage* wave = ColumnWave(kAt).release();
            wave->Display();
            image = wave->GetWindowAs<TImageWindow>();
        }
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(testsupport::TriggerReachableItem(image, "actionAnalyze_Wave_Propagation_at_Peaks"));
        auto* window = NewestWindow<TPropagatePeaksWindow>();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(Enabled(window, "propagateWave"), c.withPeaks);
        double v[4];
        openedView(window, v);
        EXPECT_NEAR(v[0], 0.4, 1e-6);
        EXPECT_NEAR(v[2], -0.2, 1e-6);
        resetView(window, v);
        EXPECT_NEAR(v[0], c.low, 1e-6);
        EXPECT_NEAR(v[2], c.low, 1e-6);
        // Equal units per pixel: the shorter side spans the data.
        EXPECT_NEAR(std::min(v[1] - v[0], v[3] - v[2]), c.high - c.low, 1e-5);
        delete window;
    }
}

TEST_F(PropagationWindows, PickingFollowsThePeakListAndDeletionsRemoveRows)
{
    TPropagatePeaksWindow* window = OpenPropagateAndShow();
    ASSERT_NE(window, nullptr);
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

    // Alt+Shift-click beside a peak in the image view adds one: the results
    // were for three peaks and are gone.
    SetCurrentTool(0);
    const QPointF first = PeakPositions(window->PeakList()).front();
    QPointF screen(first.x() + 2, first.y());
    window->ImageView()->ImageToScreen(screen);
    QTest::mouseClick(window->ImageView(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, screen.toPoint());
    EXPECT_EQ(window->PeakList()->GetCount(), 4);
    EXPECT_FALSE(a.HasTable());

    // A new peak search ("Peak Finding Criteria" accepted as offered): the
    // results described other peaks and are gone.
    AcceptDialogs();
    window->findChild<QAbstractButton*>(QStringLiteral("findPeaks"))->click();
    SetModalDialogHook({});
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
    // A trajectory image: three peaks on circles through (1, 0).
    PropagationRemembered().voltage = 200;
    PropagationRemembered().sampling = 0.5f;
    auto* window = OpenCircleColumnWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Analyze Wave Propagation at Peak Positions"));
    // Voltage, sampling and radius open as the form has them, whatever the
    // remembered values and the wave's calibration (0.1 A/px).
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("voltage"))->text(), QStringLiteral("300"));
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("sampling"))->text(), QStringLiteral("0.2"));
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("averageRadius"))->text(), QStringLiteral("2"));
    const TPropagationAnalysis& a = window->Analysis();
    EXPECT_EQ(a.PeakCount(), 3);
    EXPECT_EQ(a.FocusValueCount(), 8);
    Click(window, "fitCircles");
    Click(window, "findCommonPoint");
    EXPECT_NEAR(a.CommonPoint().x, 1.0, 1e-4);
    EXPECT_NEAR(a.CommonPoint().y, 0.0, 1e-4);
    // Propagating again samples the wave at the table's positions; the radius edit is not read.
    window->findChild<QLineEdit*>(QStringLiteral("averageRadius"))->setText(QStringLiteral("1.5"));
    window->findChild<QLineEdit*>(QStringLiteral("numSteps"))->setText(QStringLiteral("2"));
    Click(window, "twoSided");
    Click(window, "propagateWave");
    EXPECT_EQ(a.FocusValueCount(), 5);
    EXPECT_EQ(a.Position(0), QPointF(10, 5));
    EXPECT_TRUE(a.Circles().empty());
}

// The columns plot stretches its data window over the plot rectangle: the
// two axes keep their own scales.
TEST_F(PropagationWindows, ColumnPlotStretchesItsWindowOverThePlot)
{
    auto* window = OpenCircleColumnWindow();
    ASSERT_NE(window, nullptr);
    TPropagatePeaksWidget* plot = window->Plot();
    plot->setParent(nullptr);
    plot->resize(600, 300);
    plot->show();
    QApplication::processEvents();
    float data[4];
    window->Analysis().PlotWindow(data);
    double v[4];
    plot->VisibleWindow(v);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v[i], data[i], 1e-5 * (data[1] - data[0])) << i;
    // The window's corners land on the plot rectangle's corners.
    const QRect r = plot->PlotRect();
    const QPointF low = plot->DataToScreen(QPointF(data[0], data[2]));
    const QPointF high = plot->DataToScreen(QPointF(data[1], data[3]));
    EXPECT_NEAR(low.x(), r.left(), 1e-3);
    EXPECT_NEAR(low.y(), r.top() + r.height(), 1e-3);
    EXPECT_NEAR(high.x(), r.left() + r.width(), 1e-3);
    EXPECT_NEAR(high.y(), r.top(), 1e-3);
    // A double click shows the whole data window with equal units per pixel.
    const QPointF at = r.center();
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &twice);
    plot->VisibleWindow(v);
    EXPECT_NEAR(v[0], data[0], 1e-5 * (data[1] - data[0]));
    EXPECT_NEAR(v[2], data[2], 1e-5 * (data[1] - data[0]));
    EXPECT_NEAR((v[1] - v[0]) / r.width(), (v[3] - v[2]) / r.height(), 1e-9);
}

TEST_F(PropagationWindows, PlotLabelsItsAxesAsThePlotPrimitivesDo)
{
    TPropagatePeaksWindow* window = OpenPropagateAndShow();
    ASSERT_NE(window, nullptr);
    TPropagatePeaksWidget* plot = window->Plot();
    double v[4];
    plot->VisibleWindow(v);
    const int W = plot->width(), H = plot->height();
    // Viewport 0.1 .. 0.95 across and 0.075 .. 0.925 up: pixel x = R((W-1) u),
    // pixel y = H - R((H-1) v); x labels centred under their ticks with the
    // baseline 15 pixels below the axis, y labels ending 4 pixels left of it.
    const int axisRow = H - RoundFloatToInt(float(H - 1) * 0.075f);
    const int axisColumn = RoundFloatToInt(float(W - 1) * 0.1f);
    QFont font = plot->font();
    font.setPointSize(8);
    const QFontMetrics fm(font);
    int xLabels = 0, yLabels = 0;
    for (const auto& e : testsupport::TTextRecorder::Of(plot)) {
        bool ok = false;
        const double value = e.text.trimmed().toDouble(&ok);
        if (!ok)
            continue;
        const int w = fm.horizontalAdvance(e.text);
        if (std::abs(e.at.y() - (axisRow + 15)) <= 1) {
            const double u = 0.1 + 0.85 * (value - v[0]) / (v[1] - v[0]);
            EXPECT_NEAR(e.at.x() + w / 2, RoundFloatToInt(float((W - 1) * u)), 2.0) << e.text.toStdString();
            ++xLabels;
        } else if (std::abs(e.at.x() + w - (axisColumn - 4)) <= 1) {
            const double up = 0.075 + 0.85 * (value - v[2]) / (v[3] - v[2]);
            EXPECT_NEAR(e.at.y() - 6, H - RoundFloatToInt(float((H - 1) * up)), 2.0) << e.text.toStdString();
            ++yLabels;
        }
    }
    EXPECT_GE(xLabels, 2);
    EXPECT_GE(yLabels, 2);
}

TEST_F(PropagationWindows, PlotZoomsAboutTheCursorAndTakesAClickedPoint)
{
    TPropagatePeaksWindow* window = OpenPropagateAndShow();
    ASSERT_NE(window, nullptr);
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

    // A drag along the bottom band stretches x: the far limit comes in by the units per
    // pixel times the movement, and both axes keep equal units per pixel.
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
    (void)grabbed;
    const double unitsPerPixel = (before[1] - before[0]) / r.width();
    EXPECT_NEAR(after[1], before[1] - unitsPerPixel * 60, 1e-6 * (before[1] - before[0]));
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

TEST_F(PropagationWindows, ImageViewPeakAndLatticeCommandsFollowTheirRules)
{
    // Columns in phase with the vacuum: each is a maximum of the modulus shown.
    TPropagatePeaksWindow* window = OpenWithPeaks(0.0f);
    ASSERT_NE(window, nullptr);
    testsupport::AlertRecorder alerts;
    // Peaks but no lattice and no selection.
    EXPECT_TRUE(testsupport::ItemReachable(window, "actionFit_Peaks_as_Single_Gaussians"));
    EXPECT_TRUE(testsupport::ItemReachable(window, "actionTab_Delimited_Text_File"));
    for (const char* off : {"actionEdit_Lattice", "actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                            "actionRemove_Peaks_Outside_Selection"})
        EXPECT_FALSE(testsupport::ItemReachable(window, off)) << off;
    // Statistics of a complex wave: no (the view's rule, as the image window's).
    EXPECT_TRUE(testsupport::ItemReachable(window, "complexPhase"));

    // "Find Peaks At Lattice Points" needs a lattice.
    Click(window, "findPeaksAtLattice");
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(), QStringLiteral("No Lattice has been defined"));
    EXPECT_EQ(window->PeakList()->GetCount(), 4);

    // Add Lattice: at (7/16, 1/2) of the 128 pixel wave, editable afterwards.
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAdd_Lattice"));
    auto* lattice = dynamic_cast<TLattice*>(window->ImageView()->DisplayObjects()->FindOfType('latt', 0));
    ASSERT_NE(lattice, nullptr);
    EXPECT_DOUBLE_EQ(lattice->origin.x, 56.0);
    EXPECT_DOUBLE_EQ(lattice->origin.y, 64.0);
    EXPECT_TRUE(testsupport::ItemReachable(window, "actionEdit_Lattice"));
    EXPECT_TRUE(testsupport::ItemReachable(window, "actionKeep_Only_Peak_at_Lattice_Points"));

    // The lattice of the columns: origin (32, 32), vectors 64 px. The peaks
    // at its points are the four columns (within the 2 px search box).
    CopyLatticeValues(TLattice(FPoint{32, 32}, FPoint{64, 0}, FPoint{0, 64}), lattice);
    window->findChild<QAbstractButton*>(QStringLiteral("propagateWave"))->click();
    ASSERT_TRUE(window->Analysis().HasTable());
    Click(window, "findPeaksAtLattice");
    ASSERT_NE(window->PeakList(), nullptr);
    std::vector<QPointF> found = PeakPositions(window->PeakList());
    ASSERT_EQ(found.size(), 4u);
    for (const QPoint& p : kAt)
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](QPointF f) {
            return std::hypot(f.x() - p.x(), f.y() - p.y()) <= 1.0;
        })) << p.x() << "," << p.y();
    // The window follows the new list: the results were for the old one.
    EXPECT_FALSE(window->Analysis().HasTable());
    EXPECT_TRUE(Enabled(window, "propagateWave"));

    // The average motif enables "Use Motif"; with it the lattice search keeps
    // the points that look like the motif: all four columns.
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("useMotif"))->isEnabled());
    Click(window, "extractPeakMotif");
    ASSERT_NE(window->PeakMotif(), nullptr);
    EXPECT_GT(window->PeakMotif()->Width(), 4);
    auto* use = window->findChild<QCheckBox*>(QStringLiteral("useMotif"));
    ASSERT_TRUE(use->isEnabled());
    use->setChecked(true);
    Click(window, "findPeaksAtLattice");
    EXPECT_EQ(window->PeakList()->GetCount(), 4);

    // A rectangle selection around the two upper columns: Remove Peaks Outside
    // Selection keeps exactly those.
    window->ImageView()->SetSelection(new TSelection(TDoubleRect{16, 16, 48, 112})); // top, left, bottom, right
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRemove_Peaks_Outside_Selection"));
    found = PeakPositions(window->PeakList());
    ASSERT_EQ(found.size(), 2u);
    for (const QPointF& f : found)
        EXPECT_NEAR(f.y(), 32.0, 1.0);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(PropagationWindows, LoadPeaksReplacesTheListAndFindPeaksSearchesTheShownMode)
{
    TPropagatePeaksWindow* window = OpenWithPeaks();
    ASSERT_NE(window, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("peaks.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("x\ty\tvalue\n10\t20\t1.5\n40\t50\t2.5\n70\t80\t0.5\n");
    file.close();
    AcceptDialogs({}, path);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionLoad_Peaks"));
    const std::vector<QPointF> loaded = PeakPositions(window->PeakList());
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[1], QPointF(40, 50));
    EXPECT_EQ(window->ImageView()->DisplayObjects()->FindOfType('pkLs', 1), nullptr) << "the old list went";

    // A search that finds nothing changes nothing: the loaded peaks stay
    // shown and followed, not the opening ones.
    const TPeakList* loadedList = window->PeakList();
    AcceptDialogs({{"lowerThreshold", QStringLiteral("1000")}, {"upperThreshold", QStringLiteral("2000")}});
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionFind_Peaks"));
    EXPECT_EQ(window->PeakList(), loadedList);
    EXPECT_EQ(PeakPositions(window->PeakList()), loaded);
    EXPECT_EQ(window->ImageView()->DisplayObjects()->FindOfType('pkLs', 0), loadedList) << "shown";

    // Shown as phase, the search runs on the phase: its dialog offers the
    // phase's range, and from 0.05 rad up it finds the three columns whose
    // phase differs from the vacuum's.
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "complexPhase"));
    EXPECT_EQ(window->ImageView()->Image()->GetComplexDisplayMode(), 2);
    QString offeredMax;
    SetModalDialogHook([&offeredMax](QDialog* d) {
        if (auto* shown = d->findChild<QLabel*>(QStringLiteral("estimatedMax")))
            offeredMax = shown->text();
        d->findChild<QLineEdit*>(QStringLiteral("lowerThreshold"))->setText(QStringLiteral("0.05"));
        d->accept();
        return d->result();
    });
    Click(window, "findPeaks");
    const double phase2 = std::arg(Cf(1, 0) + std::polar(0.2f, 1.6f)); // the largest phase, column 2
    EXPECT_NEAR(offeredMax.toDouble(), phase2, 0.01);
    const std::vector<QPointF> found = PeakPositions(window->PeakList());
    ASSERT_GE(found.size(), 3u);
    for (const QPoint& p : {kAt[1], kAt[2], kAt[3]}) // the first column has phase 0
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](QPointF f) {
            return std::hypot(f.x() - p.x(), f.y() - p.y()) <= 1.5;
        })) << p.x() << "," << p.y();
}

TEST_F(PropagationWindows, PropagationShowsEachFocusReachedInTheStatusAndTheView)
{
    TPropagatePeaksWindow* window = OpenWithPeaks();
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>(QStringLiteral("startFocus"))->setText(QStringLiteral("-40"));
    window->findChild<QLineEdit*>(QStringLiteral("endFocus"))->setText(QStringLiteral("40"));
    window->findChild<QLineEdit*>(QStringLiteral("focusStep"))->setText(QStringLiteral("10"));
    auto* status = window->findChild<QLineEdit*>(QStringLiteral("status"));
    QStringList texts;
    bool showedStep = true;
    QObject::connect(status, &QLineEdit::textChanged, window, [&](const QString& t) {
        texts << t;
        if (t.startsWith(QStringLiteral("Focus Shift")))
            showedStep = showedStep && window->ImageView()->Image() != &window->Wave();
    });
    Click(window, "propagateWave");
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.last(), QStringLiteral("-"));
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("Focus Shift = 40"));
    EXPECT_TRUE(showedStep) << "the view shows the wave at the focus reached";
    EXPECT_EQ(window->ImageView()->Image(), &window->Wave()) << "and the window's own wave afterwards";
    // The averaging radius is remembered for the next window; the samples
    // stay those at the peaks themselves.
    const std::complex<float> single = window->Analysis().Sample(1, 4);
    window->findChild<QLineEdit*>(QStringLiteral("averageRadius"))->setText(QStringLiteral("2"));
    Click(window, "propagateWave");
    EXPECT_EQ(window->Analysis().Sample(1, 4), single);
    EXPECT_EQ(PropagationRemembered().averageRadius, 2);
    PropagationRemembered().averageRadius = 0;
    testsupport::AlertRecorder alerts;
    window->findChild<QLineEdit*>(QStringLiteral("averageRadius"))->setText(QStringLiteral("1.5"));
    Click(window, "propagateWave");
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(PropagationWindows, WindowsOfThePeakKindCloseTogetherOnControlShiftW)
{
    std::vector<QPointer<TPropagatePeaksWindow>> peaks;
    for (int i = 0; i < 3; ++i) {
        peaks.emplace_back(OpenWithPeaks());
        ASSERT_FALSE(peaks.back().isNull());
        EXPECT_EQ(peaks.back()->Kind(), std::uint32_t('Tomo'));
    }
    auto table = std::make_unique<TImage>(3, 1, kPixelComplex32);
    auto wave = ColumnWave(kAt);
    QString message;
    ASSERT_TRUE(OpenColumnsPropagation(*table, 10.0f, *wave, &message));
    QPointer<TPropagateColumnsWindow> columns(NewestWindow<TPropagateColumnsWindow>());
    ASSERT_FALSE(columns.isNull());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(peaks[1].data(), &key);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& w : peaks)
        EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(columns.isNull());
}

TEST_F(PropagationWindows, PlotZoomToolMouseOverAndGraphOptions)
{
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    TPropagatePeaksWidget* plot = window->Plot();
    const QRect r = plot->PlotRect();
    const auto press = [&](QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods) {
        QMouseEvent e(type, at, plot->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(plot, &e);
    };
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(1); // zoom
    const struct {
        Qt::KeyboardModifiers mods;
        QPoint drag;
        double factor; // span before / span after
    } cases[] = {
        {Qt::NoModifier, {0, 0}, 1.1},
        {Qt::ShiftModifier, {0, 0}, 2.0},
        {Qt::AltModifier, {0, 0}, 1 / 1.1},
        {Qt::AltModifier | Qt::ShiftModifier, {0, 0}, 0.5},
        {Qt::NoModifier, {16, 40}, 1.1}, // 16 px wide: a click at the release
    };
    for (const auto& c : cases) {
        plot->ResetView();
        double before[4], after[4];
        plot->VisibleWindow(before);
        const QPointF at = r.center() + QPointF(-50, 30), to = at + QPointF(c.drag);
        const QPointF fixed = plot->ScreenToData(to);
        press(QEvent::MouseButtonPress, at, c.mods);
        if (!c.drag.isNull())
            press(QEvent::MouseMove, to, c.mods);
        press(QEvent::MouseButtonRelease, to, c.mods);
        plot->VisibleWindow(after);
        EXPECT_NEAR((before[1] - before[0]) / (after[1] - after[0]), c.factor, 1e-9) << int(c.mods);
        EXPECT_NEAR(plot->ScreenToData(to).x(), fixed.x(), 1e-6 * (before[1] - before[0])) << int(c.mods);
    }
    // A dragged rectangle 120 x 40: its longer side fills the plot, centred.
    plot->ResetView();
    const QPointF a = r.center() - QPointF(60, 20), b = r.center() + QPointF(60, 20);
    const QPointF da = plot->ScreenToData(a), db = plot->ScreenToData(b);
    press(QEvent::MouseButtonPress, a, Qt::NoModifier);
    press(QEvent::MouseMove, b, Qt::NoModifier);
    EXPECT_FALSE(plot->ZoomRect().isEmpty());
    press(QEvent::MouseButtonRelease, b, Qt::NoModifier);
    double v[4];
    plot->VisibleWindow(v);
    EXPECT_NEAR(v[1] - v[0], db.x() - da.x(), 1e-6 * (v[1] - v[0]));
    EXPECT_NEAR((v[0] + v[1]) / 2, (da.x() + db.x()) / 2, 1e-6 * (v[1] - v[0]));
    EXPECT_NEAR((v[2] + v[3]) / 2, (da.y() + db.y()) / 2, 1e-6 * (v[1] - v[0]));
    SetCurrentTool(0);

    // Moving with no button held shows the point under the cursor.
    const QPointF over = r.center();
    const QPointF d = plot->ScreenToData(over);
    QMouseEvent move(QEvent::MouseMove, over, plot->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    EXPECT_EQ(window->statusBar()->currentMessage(), QString::asprintf("Re = %.4f , Im = %.4f", d.x(), d.y()));

    // The context menu opens the graph options on the curves' style; the
    // same window again the second time.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, over.toPoint(), plot->mapToGlobal(over.toPoint()));
    QApplication::sendEvent(plot, &menu);
    TSimpleGraphOptionsWindow* options = plot->OptionsWindow();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    options->findChild<QAbstractButton*>(QStringLiteral("graphStylePoint"))->click();
    options->findChild<QAbstractButton*>(QStringLiteral("graphStyleCircles"))->click();
    EXPECT_EQ(plot->CurveStyle().graphStyle, kGraphPoints);
    EXPECT_EQ(plot->CurveStyle().markerStyle, kMarkerCircle);
    QApplication::sendEvent(plot, &menu);
    EXPECT_EQ(plot->OptionsWindow(), options);
}

TEST_F(PropagationWindows, ColumnViewShowsTheWaveWhilePropagatingAndItsControlsWork)
{
    TPropagateColumnsWindow* window = OpenColumnWindow();
    ASSERT_NE(window, nullptr);
    TPropagateColumnsWidget* view = window->View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->PlotMode());
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("numSteps"))->text(), QStringLiteral("3"));
    // The side and method choices are live controls (not disabled by the
    // panel's rules).
    for (const char* name : {"singleSided", "twoSided", "method1"})
        EXPECT_TRUE(Enabled(window, name)) << name;
    Click(window, "singleSided");
    EXPECT_FALSE(PropagationRemembered().twoSided);
    window->findChild<QLineEdit*>(QStringLiteral("numSteps"))->setText(QStringLiteral("4"));
    bool imageMode = true;
    QStringList texts;
    auto* status = window->findChild<QLineEdit*>(QStringLiteral("status"));
    QObject::connect(status, &QLineEdit::textChanged, window, [&](const QString& t) {
        texts << t;
        if (t.startsWith(QStringLiteral("Focus Shift")))
            imageMode = imageMode && !view->PlotMode() && view->Image() != &window->Wave();
    });
    Click(window, "propagateWave");
    ASSERT_GE(texts.size(), 2);
    EXPECT_TRUE(imageMode);
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("Focus Shift = 40")); // 0 ... 40 on one side
    EXPECT_EQ(status->text(), QStringLiteral("-")) << "the status is cleared when the table is done";
    EXPECT_TRUE(view->PlotMode());
    EXPECT_EQ(view->Image(), &window->Wave());
    EXPECT_EQ(window->Analysis().FocusValueCount(), 5);
    PropagationRemembered().twoSided = true;
    // The panel is docked at the right, 310 pixels wide.
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dockWidget"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    // 310 pixels wide, more by the scroll bar when this screen's window is
    // too low for the panel.
    QScrollBar* bar = dock->findChild<QScrollArea*>()->verticalScrollBar();
    EXPECT_EQ(dock->width(), 310 + (bar->isVisible() ? bar->width() : 0));
    EXPECT_EQ(dock->features(), QDockWidget::NoDockWidgetFeatures);
}

TEST_F(PropagationWindows, CalibrateFromARulerAndImageInfoReachTheSampling)
{
    TPropagatePeaksWindow* window = OpenWithPeaks();
    ASSERT_NE(window, nullptr);
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    auto* sampling = window->findChild<QLineEdit*>(QStringLiteral("sampling"));
    EXPECT_EQ(sampling->text(), QStringLiteral("0.10000")) << "the wave is calibrated 0.1 A per pixel";
    EXPECT_TRUE(testsupport::ItemReachable(window, "actionImageInfo"));
    EXPECT_FALSE(testsupport::ItemReachable(window, "actionCalibrate")) << "no ruler";

    // A ruler drawn in the image view from (20, 64) to (100, 64): 80 pixels.
    TImageWidget* view = window->ImageView();
    QPointF a(20, 64), b(100, 64);
    view->ImageToScreen(a);
    view->ImageToScreen(b);
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(5); // the ruler
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a.toPoint());
    QTest::mouseMove(view, b.toPoint());
    QMouseEvent drag(QEvent::MouseMove, b, view->mapToGlobal(b), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b.toPoint());
    SetCurrentTool(0);
    ASSERT_NE(view->CurrentObject(), nullptr);
    ASSERT_EQ(view->CurrentObject()->GetType(), TLine::kRulerKind);
    const double pixels = static_cast<TLine*>(view->CurrentObject())->Length();
    ASSERT_GT(pixels, 70.0);
    ASSERT_TRUE(testsupport::ItemReachable(window, "actionCalibrate"));

    // The ruler is 2 nm: the wave's scale, and the sampling the propagation
    // reads, follow (in A).
    SetModalDialogHook([](QDialog* d) {
        if (auto* length = d->findChild<QLineEdit*>(QStringLiteral("calibratedLength"))) {
            length->clear();
            QTest::keyClicks(length, QStringLiteral("2"));
        }
        if (auto* nm = d->findChild<QRadioButton*>(QStringLiteral("nanometer")))
            nm->setChecked(true);
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionCalibrate"));
    EXPECT_EQ(window->Wave().GetCalibrationUnit(), kUnitNanometre);
    EXPECT_NEAR(window->Wave().XScale(), 2.0 / pixels, 1e-6);
    EXPECT_EQ(sampling->text(), QString::asprintf("%.5f", 20.0 / pixels));

    // Image Info: 0.05 nm per pixel shows as 0.50000 A; Cancel changes nothing.
    SetModalDialogHook([](QDialog* d) {
        for (const char* name : {"calibrationX", "calibrationY"})
            if (auto* e = d->findChild<QLineEdit*>(QLatin1String(name))) {
                e->clear();
                QTest::keyClicks(e, QStringLiteral("0.05"));
            }
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionImageInfo"));
    EXPECT_FLOAT_EQ(window->Wave().XScale(), 0.05f);
    EXPECT_EQ(sampling->text(), QStringLiteral("0.50000"));
    SetModalDialogHook([](QDialog* d) {
        if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("calibrationX"))) {
            e->clear();
            QTest::keyClicks(e, QStringLiteral("0.3"));
        }
        d->reject();
        return d->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionImageInfo"));
    EXPECT_FLOAT_EQ(window->Wave().XScale(), 0.05f);
    EXPECT_EQ(sampling->text(), QStringLiteral("0.50000"));
}

// A search that leaves the view an empty list gives the window that list;
// only a view without any peak list brings the opening peaks back.
TEST_F(PropagationWindows, OnlyAViewWithoutAPeakListFallsBackToTheOpeningPeaks)
{
    TPropagatePeaksWindow* window = OpenWithPeaks(0.0f);
    ASSERT_NE(window, nullptr);
    const std::vector<QPointF> opening = PeakPositions(window->PeakList());
    // A copy of the image's list, whose newest peak is first: the copy holds
    // the peaks in the order they were added.
    const std::vector<QPointF> copyOrder(kAt.begin(), kAt.end());
    ASSERT_EQ(opening, copyOrder);
    const TDisplayObjectList* shown = window->ImageView()->DisplayObjects();
    // An oval in an empty corner: the search finds the columns, none inside.
    window->ImageView()->SetSelection(new TOvalSelection(TDoubleRect{0, 0, 12, 12}));
    AcceptDialogs();
    Click(window, "findPeaks");
    ASSERT_NE(window->PeakList(), nullptr);
    EXPECT_EQ(window->PeakList()->GetCount(), 0) << "the empty list is the window's";
    EXPECT_EQ(shown->FindOfType('pkLs', 0), window->PeakList()) << "shown";
    EXPECT_FALSE(Enabled(window, "propagateWave"));

    // The list deleted in the view, then a search cancelled: the view holds
    // no list, so the opening peaks come back, shown and ready to propagate.
    window->ImageView()->RemoveSelection();
    window->PeakList()->SetSelected(true);
    QTest::keyClick(window->ImageView(), Qt::Key_Delete);
    ASSERT_EQ(shown->FindOfType('pkLs', 0), nullptr);
    SetModalDialogHook([](QDialog* d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    Click(window, "findPeaks");
    ASSERT_NE(window->PeakList(), nullptr);
    EXPECT_EQ(PeakPositions(window->PeakList()), opening);
    EXPECT_EQ(shown->FindOfType('pkLs', 0), window->PeakList()) << "shown";
    EXPECT_TRUE(Enabled(window, "propagateWave"));

    // Peaks found are kept as found: no fallback.
    AcceptDialogs({{"lowerThreshold", QStringLiteral("1.1")}});
    Click(window, "findPeaks");
    SetModalDialogHook({});
    ASSERT_NE(window->PeakList(), nullptr);
    EXPECT_EQ(window->PeakList()->GetCount(), 4) << "the four columns rise above 1.1";
    window->findChild<QAbstractButton*>(QStringLiteral("propagateWave"))->click();
    EXPECT_TRUE(window->Analysis().HasTable());
}

TEST_F(PropagationWindows, PlotKeepsItsCornerOnResizePansInsideAndDragsAnnotations)
{
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    TPropagatePeaksWidget* plot = window->Plot();
    // The plot alone, so that its size is the test's.
    plot->setParent(nullptr);
    plot->resize(400, 300);
    plot->show();
    QApplication::processEvents();
    const auto send = [plot](QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, at, plot->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(plot, &e);
    };
    double before[4], after[4];
    plot->VisibleWindow(before);
    const double scale = (before[1] - before[0]) / plot->PlotRect().width();

    // Resizing keeps the lower-left corner and the units per pixel.
    for (const QSize size : {QSize(600, 300), QSize(600, 500), QSize(350, 420)}) {
        plot->resize(size);
        QApplication::processEvents();
        plot->VisibleWindow(after);
        const QRect r = plot->PlotRect();
        EXPECT_NEAR(after[0], before[0], 1e-9) << size.width() << "x" << size.height();
        EXPECT_NEAR(after[2], before[2], 1e-9) << size.width() << "x" << size.height();
        EXPECT_NEAR((after[1] - after[0]) / r.width(), scale, 1e-9);
        EXPECT_NEAR((after[3] - after[2]) / r.height(), scale, 1e-9);
    }

    // The pointer pans from well inside the plot, not from its margins or
    // within 16 pixels of its edges.
    SetCurrentTool(0);
    const QRect r = plot->PlotRect();
    const auto empty = [&](QPointF p) { return plot->PeakAt(p) == -1; };
    // Each move pans only when the pointer is then well inside: where the drag began
    // does not decide it.
    const struct {
        QPointF at;
        QPointF to;
        bool pans;
    } grips[] = {
        {QPointF(r.left() + 40, r.top() + 40), QPointF(r.left() + 40, r.top() + 70), true},
        {QPointF(r.left() - 25, r.center().y()), QPointF(r.left() - 25, r.center().y() - 30), false}, // axis labels
        {QPointF(r.right() - 12, r.top() + 12), QPointF(r.right() - 12, r.top() - 18), false},       // corner band
        {QPointF(r.center().x(), r.bottom() + 40), QPointF(r.center().x(), r.bottom() - 40), true},  // from below, in
        {QPointF(r.center().x(), r.bottom() - 40), QPointF(r.center().x(), r.bottom() + 40), false}, // from inside, out
    };
    for (const auto& g : grips) {
        if (!empty(g.at))
            continue;
        plot->VisibleWindow(before);
        send(QEvent::MouseButtonPress, g.at);
        send(QEvent::MouseMove, g.to);
        send(QEvent::MouseButtonRelease, g.to);
        plot->VisibleWindow(after);
        EXPECT_EQ(after[2] != before[2], g.pans) << g.at.x() << "," << g.at.y();
        EXPECT_DOUBLE_EQ(after[3] - after[2], before[3] - before[2]) << "a pan, not a stretch";
    }

    // A press on a trajectory picks it, and the drag from there pans too.
    const QRectF inner = QRectF(r).adjusted(20, 20, -20, -20);
    QPointF onPeak(-1, -1);
    for (int y = int(inner.top()); y < inner.bottom() && onPeak.x() < 0; ++y)
        for (int x = int(inner.left()); x < inner.right(); ++x)
            if (plot->PeakAt(QPointF(x, y)) >= 0) {
                onPeak = QPointF(x, y);
                break;
            }
    ASSERT_GE(onPeak.x(), 0) << "a trajectory point well inside the plot";
    plot->VisibleWindow(before);
    send(QEvent::MouseButtonPress, onPeak);
    EXPECT_EQ(plot->HighlightedRow(), plot->PeakAt(onPeak));
    send(QEvent::MouseMove, onPeak + QPointF(0, -30));
    send(QEvent::MouseButtonRelease, onPeak + QPointF(0, -30));
    plot->VisibleWindow(after);
    EXPECT_NE(after[2], before[2]) << "the drag from a picked trajectory pans";
    EXPECT_DOUBLE_EQ(after[3] - after[2], before[3] - before[2]);

    // Hovering reports data points up to and on the plot rectangle's edges.
    int reports = 0;
    QObject::connect(plot, &TPropagatePeaksWidget::mouseOver, plot, [&reports](QPointF) { ++reports; });
    const QRect pr = plot->PlotRect();
    for (const QPointF p : {QPointF(pr.left() + pr.width(), pr.center().y()),
                            QPointF(pr.center().x(), pr.top() + pr.height()), QPointF(pr.left(), pr.top())}) {
        QMouseEvent hover(QEvent::MouseMove, p, plot->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &hover);
    }
    EXPECT_EQ(reports, 3);
    QMouseEvent outside(QEvent::MouseMove, QPointF(pr.left() + pr.width() + 1, pr.center().y()),
                        plot->mapToGlobal(QPointF(pr.left() + pr.width() + 1, pr.center().y())), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &outside);
    EXPECT_EQ(reports, 3);

    // An annotation on the plot: the pointer drags it instead of panning;
    // with Alt the drag leaves the original and moves a copy.
    const QPointF from(r.left() + 60, r.top() + 60), to(r.left() + 60, r.top() + 120);
    auto* line = new TLine(from, plot, TLine::kLineKind);
    line->DragTo(to, Qt::NoModifier);
    plot->AddDisplayObject(line);
    plot->DeselectAll();
    const QPointF mid = (from + to) / 2, moved = mid + QPointF(40, 0);
    plot->VisibleWindow(before);
    send(QEvent::MouseButtonPress, mid);
    send(QEvent::MouseMove, moved);
    send(QEvent::MouseButtonRelease, moved);
    plot->VisibleWindow(after);
    EXPECT_DOUBLE_EQ(after[0], before[0]) << "no pan";
    EXPECT_TRUE(line->IsSelected());
    EXPECT_TRUE(line->Contains(moved.toPoint()));
    EXPECT_FALSE(line->Contains(mid.toPoint()));
    send(QEvent::MouseButtonPress, moved, Qt::AltModifier);
    send(QEvent::MouseMove, moved + QPointF(30, 0), Qt::AltModifier);
    send(QEvent::MouseMove, moved + QPointF(60, 0), Qt::AltModifier);
    send(QEvent::MouseButtonRelease, moved + QPointF(60, 0), Qt::AltModifier);
    ASSERT_EQ(plot->DisplayObjects()->GetCount(), 2) << "one copy per drag";
    EXPECT_TRUE(line->Contains(moved.toPoint())) << "the original stays";
    EXPECT_TRUE(plot->DisplayObjects()->FindAtPoint((moved + QPointF(60, 0)).toPoint()) != nullptr);

    // Delete with a selected annotation removes it; without one the key
    // goes on to the plot's parent.
    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Delete);
    EXPECT_EQ(plot->DisplayObjects()->GetCount(), 1);
    plot->DeselectAll();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(plot, &key);
    EXPECT_FALSE(key.isAccepted());
    EXPECT_EQ(plot->DisplayObjects()->GetCount(), 1);
    delete plot;
}

TEST_F(PropagationWindows, ColumnWindowGraphStyleBoxAndGraphOptionsShowOneStyle)
{
    TPropagateColumnsWindow* window = OpenColumnWindow();
    ASSERT_NE(window, nullptr);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dockWidget"));
    ASSERT_NE(dock, nullptr);
    auto* box = dock->findChild<QGroupBox*>(QStringLiteral("groupBox_4"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Graph Style"));
    TPlotStyle& style = window->Plot()->CurveStyle();
    const auto dockRadio = [box](const char* name) { return box->findChild<QRadioButton*>(QLatin1String(name)); };
    // The box shows the plot's opening style: points and line, filled squares.
    EXPECT_TRUE(dockRadio("graphStylePointLine")->isChecked());
    EXPECT_TRUE(dockRadio("graphStyleSquares")->isChecked());

    // The box edits the plot's style ...
    Click(box, "graphStylePoint");
    Click(box, "graphStyleCrosses");
    auto* size = box->findChild<QLineEdit*>(QStringLiteral("graphStylePointSize"));
    size->clear();
    QTest::keyClicks(size, QStringLiteral("7"));
    EXPECT_EQ(style.graphStyle, kGraphPoints);
    EXPECT_EQ(style.markerStyle, kMarkerCross);
    EXPECT_EQ(style.markerSize, 7);
    // ... the right click's graph options show the same record ...
    TPropagatePeaksWidget* plot = window->Plot();
    const QPoint at = plot->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, plot->mapToGlobal(at));
    QApplication::sendEvent(plot, &menu);
    TSimpleGraphOptionsWindow* options = plot->OptionsWindow();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->findChild<QRadioButton*>(QStringLiteral("graphStylePoint"))->isChecked());
    EXPECT_TRUE(options->findChild<QRadioButton*>(QStringLiteral("graphStyleCrosses"))->isChecked());
    EXPECT_EQ(options->findChild<QLineEdit*>(QStringLiteral("graphStylePointSize"))->text(), QStringLiteral("7"));
    // ... and an edit there shows in the box.
    Click(options, "graphStyleLine");
    Click(options, "graphStyleDrawFilled");
    EXPECT_EQ(style.graphStyle, kGraphLine);
    EXPECT_FALSE(style.drawFilledMarkers);
    EXPECT_TRUE(dockRadio("graphStyleLine")->isChecked());
    EXPECT_FALSE(box->findChild<QCheckBox*>(QStringLiteral("graphStyleDrawFilled"))->isChecked());
    EXPECT_TRUE(dockRadio("graphStyleCrosses")->isChecked()) << "the marker choice is kept";
    // A circle fit draws the samples as points: both views show it.
    Click(window, "fitCircles");
    ASSERT_EQ(window->Analysis().Circles().size(), 2u);
    EXPECT_EQ(style.graphStyle, kGraphPoints);
    EXPECT_TRUE(dockRadio("graphStylePoint")->isChecked());
    EXPECT_TRUE(options->findChild<QRadioButton*>(QStringLiteral("graphStylePoint"))->isChecked());
}

TEST_F(PropagationWindows, ColumnWindowPointSizeTakesOnlyAWholePositiveNumber)
{
    TPropagateColumnsWindow* window = OpenColumnWindow();
    ASSERT_NE(window, nullptr);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dockWidget"));
    ASSERT_NE(dock, nullptr);
    auto* size = dock->findChild<QLineEdit*>(QStringLiteral("graphStylePointSize"));
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(size->isEnabled());
    const TPlotStyle& style = window->Plot()->CurveStyle();
    EXPECT_EQ(size->text(), QStringLiteral("4"));
    EXPECT_EQ(style.markerSize, 4);
    // Each text is typed into the emptied edit; the size it leaves.
    const struct {
        const char* typed;
        int size;
    } rows[] = {{"0", 4}, {"-3", 4}, {"abc", 4}, {"5", 5}, {"5.5", 5}, {"x7", 5}, {"", 5}, {"12", 12}};
    for (const auto& row : rows) {
        size->selectAll();
        QTest::keyClick(size, Qt::Key_Backspace);
        QTest::keyClicks(size, QLatin1String(row.typed));
        EXPECT_EQ(style.markerSize, row.size) << "after typing \"" << row.typed << '"';
        EXPECT_EQ(size->text(), QLatin1String(row.typed)) << "the text stays as typed";
    }
}

TEST_F(PropagationWindows, EveryControlHasANumberOfItsOwnAndStyleControlsFollowTheBusyRule)
{
    TPropagatePeaksWindow* peaks = OpenWithPeaks();
    TPropagateColumnsWindow* columns = OpenColumnWindow();
    ASSERT_NE(peaks, nullptr);
    ASSERT_NE(columns, nullptr);
    for (const TPropagationWindow* window : {static_cast<TPropagationWindow*>(peaks),
                                             static_cast<TPropagationWindow*>(columns)}) {
        EXPECT_TRUE(window->CommandClashes().empty()) << window->CommandClashes().front();
        // No control answers to two numbers either.
        std::set<const QWidget*> seen;
        for (int n = 0; n < 256; ++n)
            if (const QWidget* c = window->Control(n))
                EXPECT_TRUE(seen.insert(c).second) << n;
    }
    // While a run goes the style is refused like every other command, and
    // comes back after it.
    bool refused = false;
    QTimer::singleShot(0, columns, [&] {
        refused = columns->IsBusy() && !Enabled(columns, "graphStylePoint") && !Enabled(columns, "graphStyleCircles");
    });
    Click(columns, "propagateWave");
    EXPECT_TRUE(refused);
    EXPECT_TRUE(Enabled(columns, "graphStylePoint"));
    Click(columns, "graphStyleCircles");
    EXPECT_EQ(columns->Plot()->CurveStyle().markerStyle, kMarkerCircle);
}

TEST_F(PropagationWindows, PeakWindowShowsEveryControlAsPlacedOnA1366x768Screen)
{
    TPropagatePeaksWindow* window = OpenWithPeaks();
    ASSERT_NE(window, nullptr);
    // The placement on a 1366 x 768 screen: from (156, 156), 166 pixels
    // less than the screen.
    const QSize placed(std::min(1366 - 166, 1208), std::min(768 - 166, 778));
    EXPECT_LE(window->minimumSize().width(), placed.width());
    EXPECT_LE(window->minimumSize().height(), placed.height());
    EXPECT_GE(window->minimumSize().width(), 876);
    window->resize(placed);
    window->show();
    QApplication::processEvents();
    ASSERT_EQ(window->size(), placed);
    // Every control of both docks lies wholly inside its dock's view, with
    // nothing to scroll to.
    for (const char* dockName : {"dockWidgetSecondControlPanel", "dockWidgetControlPanel"}) {
        auto* dock = window->findChild<QDockWidget*>(QLatin1String(dockName));
        ASSERT_NE(dock, nullptr) << dockName;
        auto* scroll = dock->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        QWidget* port = scroll->viewport();
        for (QWidget* control : dock->findChildren<QWidget*>()) {
            if ((!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control)) ||
                !port->isAncestorOf(control))
                continue; // the dock's own title buttons are no controls of the panel
            const QRect at(control->mapTo(port, QPoint(0, 0)), control->size());
            EXPECT_TRUE(port->rect().contains(at)) << dockName << " " << control->objectName().toStdString() << " at "
                                                   << at.x() << "," << at.y() << " " << at.width() << "x"
                                                   << at.height() << " in " << port->width() << "x" << port->height();
        }
    }
}

TEST_F(PropagationWindows, ColumnWindowControlsStandAtTheirFormPlaces)
{
    TPropagateColumnsWindow* window = OpenColumnWindow();
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::processEvents();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dockWidget"));
    ASSERT_NE(dock, nullptr);
    auto* panel = dock->findChild<QWidget*>(QStringLiteral("dockWidgetContents"));
    ASSERT_NE(panel, nullptr);
    const auto group = [window](const char* name) { return window->findChild<QGroupBox*>(QLatin1String(name)); };
    // The place of a widget in an ancestor's coordinates.
    const auto placeIn = [](const QWidget* w, const QWidget* ancestor) {
        return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
    };
    struct TPlace {
        const char* name;
        const char* in; // null: the panel
        QRect place;
    };
    // The groups, and controls that stand alone, exactly at their places.
    const TPlace alone[] = {
        {"groupBox", nullptr, {8, 4, 293, 201}},
        {"analyzeWave", nullptr, {10, 204, 291, 601}},
        {"groupBox_4", nullptr, {10, 810, 291, 117}},
        {"groupBox_3", "analyzeWave", {10, 20, 275, 107}},
        {"plotPeakData", "groupBox", {16, 154, 145, 20}},
        {"propagateWave", "groupBox", {165, 164, 123, 32}},
        {"status", "groupBox", {14, 174, 141, 21}},
        {"fitCircles", "analyzeWave", {9, 164, 107, 31}},
        {"createHistogram", "analyzeWave", {7, 200, 270, 32}},
        {"showOnlyFittedPeaks", "analyzeWave", {9, 306, 215, 18}},
        {"setCommonPoint", "analyzeWave", {4, 344, 100, 23}},
        {"fitToCommonPoint2", "analyzeWave", {4, 448, 135, 26}},
        {"fitCenterCircle", "analyzeWave", {2, 480, 138, 32}},
        {"findFocusVariation", "analyzeWave", {2, 514, 137, 32}},
        {"graphStyleDrawFilled", "groupBox_4", {10, 96, 107, 18}},
    };
    for (const TPlace& p : alone) {
        auto* w = window->findChild<QWidget*>(QLatin1String(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        const QWidget* in = p.in ? group(p.in) : panel;
        ASSERT_NE(in, nullptr) << p.in;
        EXPECT_EQ(placeIn(w, in), p.place) << p.name;
    }
    // Controls sharing a row or a column lie inside its place (a column
    // whose texts need more grows to the right: the font here is not the
    // form's); an edit stands at the right end of its row, no wider than the
    // form allows.
    struct TShared {
        const char* name;
        const char* in;
        QRect place;
        int widest; // of an edit, else 0
    };
    const TShared shared[] = {
        {"voltage", "groupBox", {12, 24, 219, 27}, 50},
        {"sampling", "groupBox", {12, 52, 219, 27}, 60},
        {"numSteps", "groupBox", {13, 77, 138, 27}, 50},
        {"focusStep", "groupBox", {14, 102, 137, 27}, 50},
        {"averageRadius", "groupBox", {14, 127, 226, 27}, 50},
        {"maxIterations", "groupBox_3", {9, 25, 244, 27}, 80},
        {"targetQhiSquare", "groupBox_3", {8, 75, 244, 27}, 80},
        {"graphStylePointSize", "groupBox_4", {182, 88, 103, 27}, 0},
        {"singleSided", "groupBox", {167, 80, 116, 47}, 0},
        {"twoSided", "groupBox", {167, 80, 116, 47}, 0},
        {"method2", "analyzeWave", {166, 154, 100, 45}, 0},
        {"fitCosines", "analyzeWave", {7, 234, 281, 71}, 0},
        {"fitToCommonPoint", "analyzeWave", {7, 234, 281, 71}, 0},
        {"commonPoint", "analyzeWave", {2, 374, 279, 33}, 0},
        {"setToEstimate", "analyzeWave", {2, 410, 279, 36}, 0},
        {"showDiagonals", "analyzeWave", {146, 448, 141, 101}, 0},
        {"saveFittedData", "analyzeWave", {2, 552, 276, 45}, 0},
        {"graphStyleCircles", "groupBox_4", {158, 23, 111, 63}, 0},
    };
    for (const TShared& s : shared) {
        auto* w = window->findChild<QWidget*>(QLatin1String(s.name));
        ASSERT_NE(w, nullptr) << s.name;
        const QRect at = placeIn(w, group(s.in));
        const QRect grown(s.place.topLeft(), QPoint(group(s.in)->width() - 4, s.place.bottom()));
        EXPECT_TRUE(grown.contains(at)) << s.name << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
                                          << at.height();
        if (s.widest > 0) {
            EXPECT_LE(at.width(), s.widest) << s.name;
            EXPECT_EQ(at.right(), s.place.right()) << s.name;
        }
    }
    // Pairs in a column stand one above the other, pairs in a row side by side.
    const auto at = [&](const char* name) { return window->findChild<QWidget*>(QLatin1String(name))->geometry(); };
    EXPECT_LT(at("singleSided").bottom(), at("twoSided").top());
    EXPECT_LT(at("commonPoint").right(), at("setToOneZero").left());
    EXPECT_GE(at("createFocusPlot").height(), 32);
    const QStringList problems = testsupport::DialogTextProblems(window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    // Nothing to scroll to sideways, and the vertical scroll bar, when a
    // lower window shows it, covers nothing: the dock grows by the bar.
    auto* scroll = dock->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const auto allInView = [&](const char* when) {
        QApplication::processEvents();
        for (QGroupBox* box : panel->findChildren<QGroupBox*>())
            EXPECT_LE(box->mapTo(scroll->viewport(), QPoint(box->width(), 0)).x(), scroll->viewport()->width())
                << when << " " << box->objectName().toStdString();
    };
    QScrollBar* bar = scroll->verticalScrollBar();
    allInView("opened");
    window->resize(window->width(), 600);
    QApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    allInView("scrolling");
    EXPECT_EQ(dock->width(), 310 + bar->width());
    // A window tall enough for the panel: the form's 310 pixels.
    window->setMaximumHeight(QWIDGETSIZE_MAX);
    window->resize(window->width(), 1100);
    QApplication::processEvents();
    if (window->height() >= 1100) {
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(dock->width(), 310);
    }
    EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("fitCircles"))->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("findCommonPoint"))->font().family(),
              QStringLiteral("Arial"));
    // The plot's rectangle inside the view: 10 % of the width on the left,
    // 5 % on the right, 7.5 % of the height above and below.
    TPropagatePeaksWidget* plot = window->View()->Plot();
    const int w = plot->width(), h = plot->height();
    ASSERT_GT(w, 100);
    const int left = int(0.1 * w), right = int(w - 0.05 * w), top = int(0.075 * h), bottom = int(h - 0.075 * h);
    EXPECT_EQ(plot->PlotRect(), QRect(left, top, right - left, bottom - top));
}

namespace propagationwindowstest {

enum class TKind { Edit, Radio, Check, Tool, Push, Group };

struct TFormControl {
    int number;
    const char* name;
    TKind kind;
};

// The column window's form: each control's number and kind.
const TFormControl kColumnForm[] = {
    {0, "voltage", TKind::Edit},
    {1, "sampling", TKind::Edit},
    {2, "numSteps", TKind::Edit},
    {3, "focusStep", TKind::Edit},
    {4, "averageRadius", TKind::Edit},
    {5, "plotPeakData", TKind::Check},
    {6, "propagateWave", TKind::Tool},
    {7, "singleSided", TKind::Radio},
    {8, "twoSided", TKind::Radio},
    {9, "status", TKind::Edit},
    {10, "analyzeWave", TKind::Group},
    {11, "maxIterations", TKind::Edit},
    {12, "gamma", TKind::Edit},
    {13, "targetQhiSquare", TKind::Edit},
    {14, "fitCircles", TKind::Tool},
    {15, "createHistogram", TKind::Push},
    {16, "method1", TKind::Radio},
    {17, "method2", TKind::Radio},
    {18, "plotFocusSeparations", TKind::Push},
    {19, "fitCosines", TKind::Push},
    {20, "fitCommonPoint", TKind::Push},
    {21, "fitToCommonPoint", TKind::Push},
    {22, "showOnlyFittedPeaks", TKind::Check},
    {23, "setCommonPoint", TKind::Tool},
    {24, "commonPoint", TKind::Edit},
    {25, "setToOneZero", TKind::Push},
    {26, "findCommonPoint", TKind::Push},
    {27, "setToEstimate", TKind::Push},
    {28, "fitToCommonPoint2", TKind::Tool},
    {29, "fitCenterCircle", TKind::Push},
    {30, "findFocusVariation", TKind::Push},
    {31, "createFocusPlot", TKind::Push},
    {32, "showCommonPoint", TKind::Check},
    {33, "showCenterCircle", TKind::Check},
    {34, "showCentersOnly", TKind::Check},
    {35, "showDiagonals", TKind::Check},
    {36, "saveFittedData", TKind::Push},
    {37, "logProgress", TKind::Check},
    {38, "showCircles", TKind::Check},
    {39, "useClickedEstimate", TKind::Check},
    {40, "showInitialEstimates", TKind::Check},
    {41, "graphStyleLine", TKind::Radio},
    {42, "graphStylePoint", TKind::Radio},
    {43, "graphStylePointLine", TKind::Radio},
    {44, "graphStyleSquares", TKind::Radio},
    {45, "graphStyleCrosses", TKind::Radio},
    {46, "graphStyleCircles", TKind::Radio},
    {47, "graphStyleDrawFilled", TKind::Check},
    {48, "graphStylePointSize", TKind::Edit},
};

bool HasKind(const QWidget* w, TKind kind)
{
    switch (kind) {
    case TKind::Edit: return qobject_cast<const QLineEdit*>(w);
    case TKind::Radio: return qobject_cast<const QRadioButton*>(w);
    case TKind::Check: return qobject_cast<const QCheckBox*>(w);
    case TKind::Tool: {
        auto* b = qobject_cast<const QToolButton*>(w);
        return b && b->isCheckable();
    }
    case TKind::Push: return qobject_cast<const QPushButton*>(w);
    case TKind::Group: return qobject_cast<const QGroupBox*>(w);
    }
    return false;
}

int FormNumber(const char* name)
{
    for (const TFormControl& c : kColumnForm)
        if (QLatin1String(c.name) == QLatin1String(name))
            return c.number;
    return -1;
}

bool Checked(QWidget* window, const char* name)
{
    auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
    return b && b->isChecked();
}

// The circle centre of the linear least-squares fit x^2 + y^2 = 2ax + 2by + c.
QPointF AlgebraicCentre(const std::vector<QPointF>& p)
{
    double m[3][4] = {};
    for (const QPointF& q : p) {
        const double row[4] = {2 * q.x(), 2 * q.y(), 1, q.x() * q.x() + q.y() * q.y()};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] += row[i] * row[j];
    }
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k) {
            const double f = m[k][i] / m[i][i];
            for (int j = i; j < 4; ++j)
                m[k][j] -= f * m[i][j];
        }
    double x[3];
    for (int i = 2; i >= 0; --i) {
        x[i] = m[i][3];
        for (int j = i + 1; j < 3; ++j)
            x[i] -= m[i][j] * x[j];
        x[i] /= m[i][i];
    }
    return {x[0], x[1]};
}

// The mean circumcentre of successive triples of points.
QPointF MeanCircumcentre(const std::vector<QPointF>& p)
{
    QPointF sum;
    int n = 0;
    for (std::size_t i = 0; i + 2 < p.size(); ++i) {
        const QPointF a = p[i], b = p[i + 1], c = p[i + 2];
        const double d = 2 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
        const double a2 = a.x() * a.x() + a.y() * a.y(), b2 = b.x() * b.x() + b.y() * b.y(),
                     c2 = c.x() * c.x() + c.y() * c.y();
        sum += QPointF((a2 * (b.y() - c.y()) + b2 * (c.y() - a.y()) + c2 * (a.y() - b.y())) / d,
                       (a2 * (c.x() - b.x()) + b2 * (a.x() - c.x()) + c2 * (b.x() - a.x())) / d);
        ++n;
    }
    return sum / n;
}

} // namespace propagationwindowstest

TEST_F(PropagationWindows, ColumnWindowControlsHaveTheFormsKindsAndSendItsNumbers)
{
    TPropagateColumnsWindow* window = OpenCircleColumnWindow();
    ASSERT_NE(window, nullptr);
    for (const TFormControl& c : kColumnForm) {
        QWidget* w = window->findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_TRUE(HasKind(w, c.kind)) << c.name << " is a " << w->metaObject()->className();
    }
    // Numbers without a command of the window go on untaken, as do others
    // that the document window does not take either.
    for (int n : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 16, 17, 24, 48, 49, 100, int('zzzz')})
        EXPECT_FALSE(window->handleCommand(n)) << n;

    // The order of work, each control clicked as a user does: the number it
    // sends is the form's.
    QSignalSpy sent(window, &TPropagationWindow::clicked);
    const auto click = [&](const char* name) {
        Click(window, name);
        ASSERT_FALSE(sent.isEmpty()) << name;
        EXPECT_EQ(sent.takeLast().at(0).toInt(), FormNumber(name)) << name;
    };
    testsupport::AlertRecorder alerts;
    QTemporaryDir folder;
    AcceptDialogs({}, folder.filePath(QStringLiteral("fitted.txt")));
    const TPropagationAnalysis& a = window->Analysis();
    // The common point and the centre circle are shown once there is one.
    for (const char* name : {"showCommonPoint", "showCenterCircle", "showCentersOnly"})
        EXPECT_FALSE(Enabled(window, name)) << name;
    for (const char* name : {"singleSided", "twoSided", "method2", "method1", "logProgress", "logProgress",
                             "showCircles", "showCircles", "fitCircles", "createHistogram", "plotFocusSeparations",
                             "fitCosines", "fitCommonPoint", "fitToCommonPoint", "showOnlyFittedPeaks",
                             "showOnlyFittedPeaks", "setToOneZero", "setToEstimate", "findCommonPoint"})
        click(name);
    EXPECT_NEAR(a.CommonPoint().x, 1.0, 1e-4);
    EXPECT_NEAR(a.CommonPoint().y, 0.0, 1e-4);
    EXPECT_TRUE(Enabled(window, "showCommonPoint"));
    // A centre circle of the first circles goes when they are refitted
    // through the common point.
    click("fitCenterCircle");
    EXPECT_TRUE(Checked(window, "showCenterCircle"));
    click("fitToCommonPoint2");
    EXPECT_FALSE(a.HasCenterCircle());
    EXPECT_FALSE(Checked(window, "showCenterCircle"));
    EXPECT_FALSE(Enabled(window, "showCenterCircle"));
    for (const char* name : {"fitCenterCircle", "showCenterCircle", "showCentersOnly",
                             "showCentersOnly", "showDiagonals", "showCommonPoint", "showCommonPoint",
                             "findFocusVariation", "createFocusPlot", "saveFittedData"})
        click(name);
    EXPECT_EQ(a.FocusOffsets().size(), 3u);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("fitted.txt"))));
    click("setCommonPoint");
    const QPoint at = window->Plot()->PlotRect().center();
    QTest::mouseClick(window->Plot(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(Checked(window, "setCommonPoint"));
    for (const char* name : {"useClickedEstimate", "showInitialEstimates", "graphStylePoint", "graphStylePointLine",
                             "graphStyleLine", "graphStyleCrosses", "graphStyleCircles", "graphStyleSquares",
                             "graphStyleDrawFilled", "plotPeakData", "plotPeakData", "propagateWave"})
        click(name);
    EXPECT_EQ(window->Plot()->CurveStyle().markerStyle, kMarkerSquare);
    EXPECT_TRUE(a.Circles().empty()) << "a new table";
    EXPECT_FALSE(Enabled(window, "showCentersOnly"));
    PropagationRemembered().twoSided = true;
    // The document window's own commands still reach it: 'clos' closes it.
    QPointer<TPropagateColumnsWindow> alive(window);
    EXPECT_TRUE(window->handleCommand(int('clos')));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(PropagationWindows, ColumnWindowCommandButtonsShowPressedWhileTheyRun)
{
    TPropagateColumnsWindow* window = OpenCircleColumnWindow();
    ASSERT_NE(window, nullptr);
    const TPropagationAnalysis& a = window->Analysis();
    // Pressed while the propagation runs (it shows each focus reached),
    // released at its end.
    window->findChild<QLineEdit*>(QStringLiteral("numSteps"))->setText(QStringLiteral("3"));
    Click(window, "twoSided");
    bool pressedDuring = false;
    QTimer::singleShot(0, window, [&] { pressedDuring = window->IsBusy() && Checked(window, "propagateWave"); });
    Click(window, "propagateWave");
    EXPECT_TRUE(pressedDuring);
    EXPECT_FALSE(Checked(window, "propagateWave"));
    EXPECT_EQ(a.FocusValueCount(), 7);
    // A propagation that fails is released too.
    {
        testsupport::AlertRecorder alerts;
        window->findChild<QLineEdit*>(QStringLiteral("numSteps"))->setText(QStringLiteral("2.5"));
        Click(window, "propagateWave");
        EXPECT_EQ(alerts.Alerts().size(), 1);
        EXPECT_FALSE(Checked(window, "propagateWave"));
    }
    // The fits: pressed, then released when they have run.
    for (const char* name : {"fitCircles", "findCommonPoint", "fitToCommonPoint2"}) {
        auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
        std::vector<bool> states;
        QObject::connect(b, &QAbstractButton::toggled, window, [&](bool on) { states.push_back(on); });
        Click(window, name);
        if (b->isCheckable())
            EXPECT_EQ(states, (std::vector<bool>{true, false})) << name;
        EXPECT_FALSE(b->isChecked()) << name;
        QObject::disconnect(b, &QAbstractButton::toggled, window, nullptr);
    }
    EXPECT_TRUE(Enabled(window, "findFocusVariation"));
    EXPECT_FALSE(Enabled(window, "fitCircles")) << "the fit through the common point came after the circles";
    // Click to Set stays pressed while armed, also when clicked again; a
    // press on the plot takes the point and releases it.
    Click(window, "setCommonPoint");
    EXPECT_TRUE(Checked(window, "setCommonPoint"));
    Click(window, "setCommonPoint");
    EXPECT_TRUE(Checked(window, "setCommonPoint"));
    TPropagatePeaksWidget* plot = window->Plot();
    QTest::mouseClick(plot, Qt::LeftButton, {}, plot->PlotRect().center());
    EXPECT_FALSE(Checked(window, "setCommonPoint"));
    const TPropagationPoint clicked = window->ClickedPoint();
    EXPECT_TRUE(clicked.IsSet());
    // Escape takes an armed Click to Set back: the next press picks no point.
    Click(window, "setCommonPoint");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(Checked(window, "setCommonPoint"));
    QTest::mouseClick(plot, Qt::LeftButton, {}, plot->PlotRect().topLeft() + QPoint(20, 20));
    EXPECT_EQ(window->ClickedPoint().x, clicked.x);
    EXPECT_EQ(window->ClickedPoint().y, clicked.y);
}

TEST_F(PropagationWindows, CircleStartMethodIsReadFromTheRadioPairAtEveryCommand)
{
    // Two trajectories off their circles by a few per cent.
    const QPointF centres[] = {{0.5, 0.2}, {-0.3, 0.6}};
    const double radii[] = {0.7, 1.1}, off[] = {0.03, -0.02, 0.025, -0.03, 0.01, -0.015};
    auto table = std::make_unique<TImage>(7, 2, kPixelComplex32);
    auto* t = reinterpret_cast<Cf*>(table->GetData());
    std::vector<QPointF> points[2];
    for (int p = 0; p < 2; ++p) {
        t[p * 7] = Cf(20.0f + 40.0f * float(p), 30);
        for (int j = 0; j < 6; ++j) {
            const double phi = 0.3 + 0.45 * j, r = radii[p] * (1 + off[j]);
            const Cf v(float(centres[p].x() + r * std::cos(phi)), float(centres[p].y() + r * std::sin(phi)));
            t[p * 7 + 1 + j] = v;
            points[p].emplace_back(v.real(), v.imag());
        }
    }
    auto wave = ColumnWave(kAt);
    QString message;
    ASSERT_TRUE(OpenColumnsPropagation(*table, 10.0f, *wave, &message)) << message.toStdString();
    auto* window = NewestWindow<TPropagateColumnsWindow>();
    ASSERT_NE(window, nullptr);
    const TPropagationAnalysis& a = window->Analysis();
    const auto centreOf = [&](int p) { return QPointF(a.Circles()[std::size_t(p)].cx, a.Circles()[std::size_t(p)].cy); };
    // No iterations: the circles are the starts of the method chosen.
    window->findChild<QLineEdit*>(QStringLiteral("maxIterations"))->setText(QStringLiteral("0"));
    Click(window, "method2");
    EXPECT_FALSE(Checked(window, "method1")) << "an exclusive pair";
    Click(window, "fitCircles");
    ASSERT_EQ(a.Circles().size(), 2u);
    for (int p = 0; p < 2; ++p) {
        const QPointF expected = MeanCircumcentre(points[p]), got = centreOf(p);
        EXPECT_NEAR(got.x(), expected.x(), 1e-4) << p;
        EXPECT_NEAR(got.y(), expected.y(), 1e-4) << p;
    }
    const QPointF bisectors = centreOf(0);
    Click(window, "method1");
    EXPECT_FALSE(Checked(window, "method2"));
    Click(window, "fitCircles");
    for (int p = 0; p < 2; ++p) {
        const QPointF expected = AlgebraicCentre(points[p]), got = centreOf(p);
        EXPECT_NEAR(got.x(), expected.x(), 1e-4) << p;
        EXPECT_NEAR(got.y(), expected.y(), 1e-4) << p;
    }
    EXPECT_GT(std::hypot(bisectors.x() - centreOf(0).x(), bisectors.y() - centreOf(0).y()), 1e-3)
        << "the two starts differ on points off their circle";
    // With iterations and a step factor that moves circles of this size,
    // both starts reach the same least-squares circle.
    window->findChild<QLineEdit*>(QStringLiteral("maxIterations"))->setText(QStringLiteral("100000"));
    window->findChild<QLineEdit*>(QStringLiteral("gamma"))->setText(QStringLiteral("1000"));
    window->findChild<QLineEdit*>(QStringLiteral("targetQhiSquare"))->setText(QStringLiteral("1e-12"));
    Click(window, "fitCircles");
    const QPointF fromAlgebraic = centreOf(1);
    Click(window, "method2");
    Click(window, "fitCircles");
    EXPECT_NEAR(centreOf(1).x(), fromAlgebraic.x(), 1e-3);
    EXPECT_NEAR(centreOf(1).y(), fromAlgebraic.y(), 1e-3);
}

TEST_F(PropagationWindows, ColumnPanelStaysWhereItWasScrolledWhileACommandRuns)
{
    TPropagateColumnsWindow* window = OpenCircleColumnWindow();
    ASSERT_NE(window, nullptr);
    window->resize(window->width(), 600);
    window->show();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    auto* scroll = window->findChild<QDockWidget*>(QStringLiteral("dockWidget"))->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    Click(window, "fitCircles");
    // The button a user clicks keeps the keyboard focus; while the command
    // runs every button is disabled, and the focus must not move on to a
    // control further down that the panel would scroll to.
    auto* find = window->findChild<QAbstractButton*>(QStringLiteral("findCommonPoint"));
    scroll->verticalScrollBar()->setValue(0);
    find->setFocus(Qt::MouseFocusReason);
    Click(window, "findCommonPoint");
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(PropagationWindows, PeakWindowStepsRunOncePerTableAndItsFitButtonsShowPressed)
{
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    const TPropagationAnalysis& a = window->Analysis();
    ASSERT_EQ(a.PeakCount(), 4);
    // Fit Circles waits for a new table once it has run, Find Common Point
    // for new circles.
    Click(window, "fitCircles");
    ASSERT_EQ(a.Circles().size(), 4u);
    EXPECT_FALSE(Enabled(window, "fitCircles"));
    Click(window, "findCommonPoint");
    ASSERT_TRUE(a.CommonPoint().IsSet());
    EXPECT_FALSE(Enabled(window, "findCommonPoint"));
    EXPECT_TRUE(Enabled(window, "fitToCommonPoint2"));
    // The refits and the fits through the common point are pressed while
    // they run and released afterwards.
    Click(window, "plotFocusSeparations");
    for (const char* name : {"fitCosines", "fitCommonPoint", "fitToCommonPoint", "fitToCommonPoint2"}) {
        auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        const bool checkable = std::string_view(name) != "fitCommonPoint";
        EXPECT_EQ(b->isCheckable(), checkable) << name;
        std::vector<bool> states;
        QObject::connect(b, &QAbstractButton::toggled, window, [&](bool on) { states.push_back(on); });
        Click(window, name);
        EXPECT_EQ(states, (checkable ? std::vector<bool>{true, false} : std::vector<bool>())) << name;
        EXPECT_FALSE(b->isChecked()) << name;
        QObject::disconnect(b, &QAbstractButton::toggled, window, nullptr);
    }
    EXPECT_TRUE(a.CirclesThroughCommonPoint());
    EXPECT_FALSE(Enabled(window, "findCommonPoint"));
    // A new propagation starts the chain again: circles first, then the
    // common point once more.
    Click(window, "propagateWave");
    EXPECT_TRUE(Enabled(window, "fitCircles"));
    EXPECT_FALSE(Enabled(window, "findCommonPoint"));
    Click(window, "fitCircles");
    EXPECT_TRUE(Enabled(window, "findCommonPoint"));
    EXPECT_FALSE(Enabled(window, "fitCircles"));
}

// The step factor typed in the panel decides how far the circle fit moves
// from its start: a vanishing one leaves the radius at the mean distance
// from the least-squares centre, a large one (shortened by the fit wherever
// it overshoots) reaches the radius that minimises the residual sum.
TEST_F(PropagationWindows, IterationStepGammaSetsHowFarTheFitsMove)
{
    const std::vector<Cf> ellipse = Ellipse();
    TPropagateColumnsWindow* window = OpenWindowOn({ellipse});
    ASSERT_NE(window, nullptr);
    double cx = 0, cy = 0, mean = 0, rms = 0;
    CentreAndRadii(ellipse, &cx, &cy, &mean, &rms);
    ASSERT_GT(rms - mean, 2e-3) << "the two radii must be told apart";

    Type(window, "targetQhiSquare", "1e-12");
    struct TCase {
        const char* gamma;
        double radius;
    };
    for (const TCase& c : {TCase{"1e-12", mean}, TCase{"1000", rms}}) {
        SCOPED_TRACE(c.gamma);
        Type(window, "gamma", c.gamma);
        Click(window, "fitCircles");
        ASSERT_EQ(window->Analysis().Circles().size(), 1u);
        const TPropagationCircle& circle = window->Analysis().Circles()[0];
        EXPECT_NEAR(circle.cx, cx, 1e-4);
        EXPECT_NEAR(circle.cy, cy, 1e-4);
        EXPECT_NEAR(circle.r, c.radius, 2e-4);
    }
}

// Every command reads the fit settings as the leading number of their text;
// a text without one gives 0, so the next fit runs with no iteration and
// keeps the radius it starts from.
TEST_F(PropagationWindows, FitSettingsReadTheLeadingNumberOfTheirTexts)
{
    const std::vector<Cf> ellipse = Ellipse();
    TPropagateColumnsWindow* window = OpenWindowOn({ellipse});
    ASSERT_NE(window, nullptr);
    const TPropagationAnalysis& a = window->Analysis();
    double cx = 0, cy = 0, mean = 0, rms = 0;
    CentreAndRadii(ellipse, &cx, &cy, &mean, &rms);
    ASSERT_GT(rms - mean, 2e-3) << "the two radii must be told apart";

    const struct {
        const char *iterations, *gamma, *target;
        int wantIterations;
        float wantGamma, wantTarget;
    } rows[] = {{"12abc", "2.5e-3x", "abc", 12, 2.5e-3f, 0.0f},
                {" 7.9", "-1,5", "1e-12", 7, -1.0f, 1e-12f},
                {"x5", "", "0.5.5", 0, 0.0f, 0.5f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.iterations);
        Type(window, "maxIterations", r.iterations);
        Type(window, "gamma", r.gamma);
        Type(window, "targetQhiSquare", r.target);
        Click(window, "showCircles");
        EXPECT_EQ(a.settings.maxIterations, r.wantIterations);
        EXPECT_FLOAT_EQ(a.settings.gamma, r.wantGamma);
        EXPECT_FLOAT_EQ(a.settings.targetChiSquare, r.wantTarget);
    }

    Type(window, "gamma", "1000");
    Type(window, "targetQhiSquare", "1e-12");
    Type(window, "maxIterations", "100000");
    Click(window, "fitCircles");
    ASSERT_EQ(a.Circles().size(), 1u);
    EXPECT_NEAR(a.Circles()[0].r, rms, 2e-4);
    Type(window, "maxIterations", "many");
    Click(window, "fitCircles");
    ASSERT_EQ(a.Circles().size(), 1u);
    EXPECT_EQ(a.settings.maxIterations, 0);
    EXPECT_NEAR(a.Circles()[0].r, mean, 2e-4) << "no iteration: the start's radius";
}

// The common point from the refits: each circle's point opposite the sample
// after the trajectory's largest step, averaged over the peaks. The circles
// share no point, so the common-point search would find another one.
TEST_F(PropagationWindows, FitCommonPointToCosinesAveragesThePointsOppositeTheLargestSteps)
{
    const Cf centres[] = {Cf(1.2f, 0.1f), Cf(0.8f, 0.3f), Cf(1.05f, -0.3f)};
    const float radii[] = {0.25f, 0.3f, 0.2f};
    // Angles of nine samples: the steps grow to the largest (between samples
    // `largest` and `largest` + 1) and shrink again.
    const int largest[] = {3, 4, 5};
    std::vector<std::vector<Cf>> trajectories;
    Cf truth(0, 0);
    for (int p = 0; p < 3; ++p) {
        std::vector<Cf> points;
        double angle = 0.3 * p;
        for (int j = 0; j < 9; ++j) {
            points.push_back(centres[p] + std::polar(radii[p], float(angle)));
            angle += 0.1 + 0.5 / (1.0 + std::abs(j - largest[p]));
        }
        const Cf after = points[std::size_t(largest[p] + 1)];
        truth += (2.0f * centres[p] - after) / 3.0f;
        trajectories.push_back(points);
    }
    TPropagateColumnsWindow* window = OpenWindowOn(trajectories);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->findChild<QAbstractButton*>(QStringLiteral("fitCommonPoint"))->isEnabled());
    // Without circles or largest steps its number does nothing, silently.
    testsupport::AlertRecorder alerts;
    EXPECT_TRUE(window->handleCommand(20));
    Click(window, "fitCircles");
    // Without the largest steps the command waits.
    EXPECT_FALSE(window->findChild<QAbstractButton*>(QStringLiteral("fitCommonPoint"))->isEnabled());
    EXPECT_TRUE(window->handleCommand(20));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->Analysis().CommonPoint().IsSet());
    Click(window, "plotFocusSeparations");
    ASSERT_EQ(window->Analysis().LargestSteps(), (std::vector<int>{3, 4, 5}));
    Click(window, "fitCommonPoint");
    const TPropagationPoint point = window->Analysis().CommonPoint();
    EXPECT_NEAR(point.x, truth.real(), 1e-4);
    EXPECT_NEAR(point.y, truth.imag(), 1e-4);
}

// "Propagate Wave", "Fit Circles" and "Fit To Common Point" each show their
// progress window; its Stop ends the command and leaves what was there.
TEST_F(PropagationWindows, LongCommandsShowProgressWindowsWhoseStopEndsThem)
{
    std::vector<std::vector<Cf>> trajectories;
    for (int p = 0; p < 3; ++p) {
        std::vector<Cf> points;
        const Cf centre(1.0f + 0.1f * float(p), 0.2f * float(p) - 0.1f);
        const float r = std::abs(centre - Cf(1, 0));
        for (int j = 0; j < 10; ++j)
            points.push_back(centre + std::polar(r, std::arg(Cf(1, 0) - centre) + 2.5f + 0.1f * float(j)));
        trajectories.push_back(points);
    }
    TPropagateColumnsWindow* window = OpenWindowOn(trajectories);
    ASSERT_NE(window, nullptr);
    const TArray before = window->Analysis().PeakWaveTable();
    {
        TProgressWatch watch;
        watch.stop = true;
        Type(window, "numSteps", "40");
        Click(window, "propagateWave");
        EXPECT_EQ(watch.titles, (std::vector<QString>{QStringLiteral("Propagating the Wavefunction")}));
        EXPECT_EQ(window->LastMessage(), QStringLiteral("The propagation was stopped"));
        // The table the script gave stays.
        ASSERT_EQ(window->Analysis().FocusValueCount(), 10);
        EXPECT_EQ(*window->Analysis().PeakWaveTable().At(3, 1), *before.At(3, 1));
    }
    {
        TProgressWatch watch;
        watch.stop = true;
        Click(window, "fitCircles");
        EXPECT_EQ(watch.titles, (std::vector<QString>{QStringLiteral("Fitting Circles")}));
        EXPECT_TRUE(window->Analysis().Circles().empty()) << "a stopped fit keeps no circles";
    }
    {
        TProgressWatch watch;
        Click(window, "fitCircles");
        ASSERT_EQ(window->Analysis().Circles().size(), 3u);
        Click(window, "setToOneZero");
        Click(window, "fitToCommonPoint2");
        EXPECT_EQ(watch.titles, (std::vector<QString>{QStringLiteral("Fitting Circles"),
                                                      QStringLiteral("Fitting Circles to Common Point")}));
        for (const TPropagationCircle& c : window->Analysis().Circles())
            EXPECT_NEAR(std::hypot(c.cx - 1.0, c.cy), c.r, 1e-4);
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TProgressDialog*>(top) && top->isVisible()) << "every progress window closed";
}

// "Fit Peaks as Pairs of Gaussians..." fits each pair with one width while
// the Alt key is held in the image view, with two widths otherwise.
TEST_F(PropagationWindows, PairFitTakesEqualWidthsWhileAltIsHeldInTheView)
{
    // Two Gaussians 6.4 px apart, widths 2.2 and 2.6, as a complex wave.
    TImage wave(64, 64, kPixelComplex32);
    auto* w = reinterpret_cast<Cf*>(wave.GetData());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r1 = std::pow(x - 28.3, 2) + std::pow(y - 30.2, 2);
            const double r2 = std::pow(x - 34.6, 2) + std::pow(y - 31.1, 2);
            w[y * 64 + x] = Cf(float(5.0 + 80.0 * std::exp(-r1 / (2.2 * 2.2)) + 50.0 * std::exp(-r2 / (2.6 * 2.6))), 0);
        }
    TPeakList peaks;
    for (const auto& p : {TPeak(28, 30, 85.0f), TPeak(35, 31, 55.0f)})
        peaks.AddPeak(&p);
    TFitDoubleGaussianPeaksRecord& settings = FitDoubleGaussianPeaksSettings();
    const TFitDoubleGaussianPeaksRecord kept = settings;
    settings.estimateNumPixelsAcross = 15;
    settings.minNumberOfPixelsInPeak = 40;
    settings.maxNumIterations = 30;
    settings.output = noOutput;
    settings.equalSigma = false;
    AcceptDialogs();
    const auto widths = [&](bool alt) {
        auto* window = new TPropagatePeaksWindow(wave, &peaks);
        window->show();
        QKeyEvent key(alt ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt,
                      alt ? Qt::AltModifier : Qt::NoModifier);
        QApplication::sendEvent(window->ImageView(), &key);
        EXPECT_EQ(window->ImageView()->AltDown(), alt);
        EXPECT_TRUE(testsupport::TriggerReachableItem(window, "actionFit_Peaks_as_Pairs_of_Gaussians"));
        std::vector<float> out;
        for (int i = 0; window->PeakList() && i < window->PeakList()->GetCount(); ++i)
            out.push_back(window->PeakList()->GetPeak(i)->aux3);
        return out;
    };
    const std::vector<float> own = widths(false), equal = widths(true);
    settings = kept;
    ASSERT_EQ(own.size(), 2u);
    ASSERT_EQ(equal.size(), 2u);
    EXPECT_GT(std::fabs(own[0] - own[1]), 0.3f);
    EXPECT_EQ(equal[0], equal[1]);
    EXPECT_GT(equal[0], 2.2f);
    EXPECT_LT(equal[0], 2.6f);
}

// The column panel leads through one order of work: each command enables
// the steps after it, whatever data the analysis already holds.
TEST_F(PropagationWindows, ColumnWindowEnablesItsCommandsInTheOrderOfWork)
{
    TPropagateColumnsWindow* window = OpenCircleColumnWindow();
    ASSERT_NE(window, nullptr);
    const TPropagationAnalysis& a = window->Analysis();
    auto* box = window->findChild<QLineEdit*>(QStringLiteral("commonPoint"));
    ASSERT_NE(box, nullptr);
    // "Set to 1,0" turns "Use Clicked Estimate" on and offers the estimate;
    // turning the box off takes "Set To Estimate" back.
    Click(window, "setToOneZero");
    EXPECT_TRUE(Enabled(window, "setToEstimate"));
    Click(window, "useClickedEstimate");
    EXPECT_FALSE(Checked(window, "useClickedEstimate"));
    EXPECT_FALSE(Enabled(window, "setToEstimate"));
    // A common point set before the circles: after the circle fit the fit
    // through it and the focus variation still wait for their steps.
    Click(window, "fitCircles");
    ASSERT_EQ(a.Circles().size(), 3u);
    ASSERT_TRUE(a.CommonPoint().IsSet());
    EXPECT_FALSE(Enabled(window, "fitToCommonPoint2"));
    EXPECT_FALSE(Enabled(window, "findFocusVariation"));
    EXPECT_TRUE(Enabled(window, "fitCenterCircle"));
    Click(window, "findCommonPoint");
    ASSERT_TRUE(a.FoundPoint().IsSet());
    EXPECT_TRUE(Enabled(window, "fitToCommonPoint2"));
    EXPECT_FALSE(Enabled(window, "findFocusVariation"));
    EXPECT_TRUE(Enabled(window, "findCommonPoint"));
    // The circles through the point: the start estimate is gone, the focus
    // variation is next and the circle fit waits for a new table.
    Click(window, "fitToCommonPoint2");
    EXPECT_FALSE(a.FoundPoint().IsSet());
    EXPECT_TRUE(Enabled(window, "findFocusVariation"));
    EXPECT_FALSE(Enabled(window, "fitCircles"));
    EXPECT_FALSE(Enabled(window, "findCommonPoint"));
    Click(window, "useClickedEstimate");
    Click(window, "useClickedEstimate");
    EXPECT_TRUE(box->text().isEmpty()) << box->text().toStdString();
    Click(window, "findFocusVariation");
    EXPECT_TRUE(Enabled(window, "saveFittedData"));
    EXPECT_FALSE(Enabled(window, "fitToCommonPoint2"));
}

// The peak panel's order: each of the fits runs once per step of the chain
// and the centre circle comes after the circles through the common point.
TEST_F(PropagationWindows, PeakWindowEnablesEachStepInItsOrder)
{
    TPropagatePeaksWindow* window = OpenAndPropagate();
    ASSERT_NE(window, nullptr);
    const TPropagationAnalysis& a = window->Analysis();
    ASSERT_EQ(a.PeakCount(), 4);
    Click(window, "fitCircles");
    EXPECT_FALSE(Enabled(window, "fitCenterCircle"));
    Click(window, "setToOneZero");
    EXPECT_TRUE(Enabled(window, "fitToCommonPoint2"));
    EXPECT_FALSE(Enabled(window, "findFocusVariation"));
    Click(window, "fitToCommonPoint2");
    EXPECT_FALSE(Enabled(window, "fitToCommonPoint2"));
    EXPECT_FALSE(Enabled(window, "setToEstimate"));
    EXPECT_TRUE(Enabled(window, "findFocusVariation"));
    EXPECT_TRUE(Enabled(window, "fitCenterCircle"));
    Click(window, "fitCenterCircle");
    EXPECT_FALSE(Enabled(window, "fitCenterCircle"));
    EXPECT_TRUE(Checked(window, "showCenterCircle"));
    EXPECT_TRUE(Enabled(window, "showCentersOnly"));
}

// The propagation settings pass from window to window for the life of the
// process: the column window remembers its interval and number of values,
// each propagation the step it used, and the peak window opens on the step
// that ends its series at the end focus.
TEST_F(PropagationWindows, RememberedPropagationValuesPassBetweenTheWindows)
{
    PropagationRemembered() = TPropagationRemembered();
    TPropagateColumnsWindow* columns = OpenColumnWindow();
    ASSERT_NE(columns, nullptr);
    EXPECT_TRUE(Checked(columns, "singleSided"));
    EXPECT_EQ(PropagationRemembered().focusStep, 10.0f);
    EXPECT_EQ(PropagationRemembered().numSteps, 3);
    Type(columns, "numSteps", "2");
    Type(columns, "focusStep", "7");
    Click(columns, "propagateWave");
    ASSERT_EQ(columns->Analysis().FocusValueCount(), 3);
    EXPECT_EQ(PropagationRemembered().focusStep, 7.0f);
    EXPECT_EQ(PropagationRemembered().numSteps, 2);
    auto* status = columns->findChild<QLineEdit*>(QStringLiteral("status"));
    EXPECT_EQ(status->text(), QStringLiteral("-"));
    // A propagation that cannot start still shows where it would begin.
    testsupport::AlertRecorder alerts;
    Type(columns, "numSteps", "two");
    Click(columns, "propagateWave");
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(status->text(), QStringLiteral("Focus Shift = 0"));

    TPropagationRemembered& r = PropagationRemembered();
    r.startFocus = 0, r.endFocus = 20, r.focusStep = 3;
    TPropagatePeaksWindow* peaks = OpenWithPeaks();
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(peaks->findChild<QLineEdit*>(QStringLiteral("focusStep"))->text(), QStringLiteral("2.9"));
    Type(peaks, "startFocus", "100");
    Type(peaks, "endFocus", "0");
    Type(peaks, "focusStep", "30");
    Click(peaks, "propagateWave");
    ASSERT_EQ(peaks->Analysis().FocusValueCount(), 4);
    EXPECT_NEAR(PropagationRemembered().focusStep, -100.0 / 3.0, 1e-4);
    EXPECT_EQ(PropagationRemembered().numSteps, 3);
}

// Both axes keep equal units per pixel from the view's lower-left corner: a
// double click shows the data window from its minimum corner.
TEST_F(PropagationWindows, DoubleClickShowsTheDataFromTheirMinimumCorner)
{
    TPropagatePeaksWindow* window = OpenPropagateAndShow();
    ASSERT_NE(window, nullptr);
    TPropagatePeaksWidget* plot = window->Plot();
    float data[4];
    window->Analysis().PlotWindow(data);
    const QPointF centre = plot->PlotRect().center();
    QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    double v[4];
    plot->VisibleWindow(v);
    EXPECT_NEAR(v[0], data[0], 1e-6);
    EXPECT_NEAR(v[2], data[2], 1e-6);
    const QRect r = plot->PlotRect();
    EXPECT_NEAR((v[1] - v[0]) / r.width(), (v[3] - v[2]) / r.height(), 1e-9);
    EXPECT_NEAR(std::min(v[1] - v[0], v[3] - v[2]), double(data[1] - data[0]), 1e-5);
}

// A pointer press away from every trajectory picks none: the highlight goes
// and the view's peak is deselected. Delete removes the peak last clicked in
// the image view, not the trajectory picked in the plot.
TEST_F(PropagationWindows, PlotPicksNoneAwayFromTheTrajectoriesAndDeleteTakesTheViewsPeak)
{
    TPropagatePeaksWindow* window = OpenPropagateAndShow();
    ASSERT_NE(window, nullptr);
    TPropagatePeaksWidget* plot = window->Plot();
    const TPropagationAnalysis& a = window->Analysis();
    const auto press = [plot](QPointF at) {
        QMouseEvent e(QEvent::MouseButtonPress, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(plot, &e);
        QMouseEvent up(QEvent::MouseButtonRelease, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(plot, &up);
    };
    const std::complex<float> z = a.Sample(3, 4);
    press(plot->DataToScreen(QPointF(z.real(), z.imag())));
    ASSERT_EQ(plot->HighlightedRow(), 3);
    EXPECT_EQ(window->PeakList()->selectedIndex, 3);
    const QPointF away = plot->PlotRect().topLeft() + QPointF(20, 20);
    ASSERT_EQ(plot->PeakAt(away), -1);
    press(away);
    EXPECT_EQ(plot->HighlightedRow(), -1);
    EXPECT_EQ(window->PeakList()->selectedIndex, -1);

    // Peak 1 clicked in the image view, then trajectory 3 picked in the plot.
    const std::vector<QPointF> before = PeakPositions(window->PeakList());
    ASSERT_EQ(before.size(), 4u);
    std::int32_t row = 1;
    TMessage select('slPk', &row);
    window->PeakList()->BroadcastMessage(select);
    ASSERT_EQ(window->SelectedPeak(), 1);
    press(plot->DataToScreen(QPointF(z.real(), z.imag())));
    ASSERT_EQ(plot->HighlightedRow(), 3);
    EXPECT_EQ(window->SelectedPeak(), 1);
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(a.PeakCount(), 3);
    const std::vector<QPointF> left = PeakPositions(window->PeakList());
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left, (std::vector<QPointF>{before[0], before[2], before[3]}));

    // A press inside a selected selection keeps it selected and still picks
    // the trajectory under the press; a press outside deselects it and picks.
    press(away);
    ASSERT_EQ(plot->HighlightedRow(), -1);
    const std::complex<float> w = a.Sample(0, 4);
    const QPointF on = plot->DataToScreen(QPointF(w.real(), w.imag()));
    ASSERT_EQ(plot->PeakAt(on), 0);
    plot->SetSelection(new TSelection(TDoubleRect{on.y() - 30, on.x() - 30, on.y() + 30, on.x() + 30}));
    plot->Selection()->SetSelected(true);
    press(on);
    EXPECT_TRUE(plot->Selection()->IsSelected());
    EXPECT_EQ(plot->HighlightedRow(), 0);
    EXPECT_EQ(window->PeakList()->selectedIndex, 0);
    press(away);
    EXPECT_FALSE(plot->Selection()->IsSelected());
    EXPECT_EQ(plot->HighlightedRow(), -1);
}

// A trajectory picked in the plot whose peak is already selected in the
// image view deselects that peak; a second press on the highlighted
// trajectory changes nothing.
TEST_F(PropagationWindows, PickingTheSelectedPeaksTrajectoryDeselectsIt)
{
    TPropagatePeaksWindow* window = OpenPropagateAndShow();
    ASSERT_NE(window, nullptr);
    TPropagatePeaksWidget* plot = window->Plot();
    const TPropagationAnalysis& a = window->Analysis();
    ASSERT_NE(window->PeakList(), nullptr);
    SetCurrentTool(0);
    // Peak 2 clicked in the image view.
    const TPeak* peak = window->PeakList()->GetPeak(2);
    ASSERT_NE(peak, nullptr);
    QPointF screen(peak->x, peak->y);
    window->ImageView()->ImageToScreen(screen);
    QTest::mouseClick(window->ImageView(), Qt::LeftButton, Qt::NoModifier, screen.toPoint());
    ASSERT_EQ(window->PeakList()->selectedIndex, 2);
    ASSERT_EQ(window->SelectedPeak(), 2);
    // A new propagation drops the highlight; the peak stays selected.
    window->findChild<QAbstractButton*>(QStringLiteral("propagateWave"))->click();
    ASSERT_EQ(plot->HighlightedRow(), -1);
    ASSERT_EQ(window->PeakList()->selectedIndex, 2);

    const auto pick = [plot, &a](int row) {
        const std::complex<float> z = a.Sample(row, 4);
        const QPoint at = plot->DataToScreen(QPointF(z.real(), z.imag())).toPoint();
        EXPECT_EQ(plot->PeakAt(at), row);
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    };
    pick(2);
    EXPECT_EQ(plot->HighlightedRow(), 2);
    EXPECT_EQ(window->PeakList()->selectedIndex, -1) << "picked again: deselected";
    EXPECT_FALSE(window->PeakList()->GetPeak(2)->selected);
    EXPECT_EQ(window->SelectedPeak(), 2) << "the window keeps the image view's choice";
    pick(2);
    EXPECT_EQ(window->PeakList()->selectedIndex, -1) << "the highlighted trajectory again: nothing";
    pick(3);
    pick(2);
    EXPECT_EQ(window->PeakList()->selectedIndex, 2);
    EXPECT_TRUE(window->PeakList()->GetPeak(2)->selected);
}

// The peak plot draws each peak's curve in its own style: points in the
// peak colours, hue i/m round from the style colour at its saturation and
// value.
TEST_F(PropagationWindows, PeakPlotHasOneCurveStylePerPeak)
{
    TPropagatePeaksWindow* window = OpenWithPeaks();
    ASSERT_NE(window, nullptr);
    const std::vector<TPlotStyle>& styles = window->Plot()->PeakStyles();
    ASSERT_EQ(styles.size(), 4u);
    const QColor base = QColor::fromRgbF(0, 0, 0.55f);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        EXPECT_EQ(styles[i].graphStyle, kGraphPoints);
        const QColor c = QColor::fromRgbF(styles[i].color.red, styles[i].color.green, styles[i].color.blue);
        EXPECT_NEAR(c.valueF(), base.valueF(), 0.01) << i;
        EXPECT_NEAR(c.hsvSaturationF(), 1.0, 0.01) << i;
        double hue = base.hsvHueF() + double(i) / 4.0;
        hue -= std::floor(hue);
        EXPECT_NEAR(c.hsvHueF(), hue, 0.01) << i;
    }
}

// The graph options of the peak plot write only the field edited into each
// peak's curve: a new marker size keeps the curves as points in their colours.
TEST_F(PropagationWindows, PeakPlotOptionsWriteOnlyTheEditedField)
{
    TPropagatePeaksWindow* window = OpenWithPeaks();
    ASSERT_NE(window, nullptr);
    TPropagatePeaksWidget* plot = window->Plot();
    const std::vector<TPlotStyle> before = plot->PeakStyles();
    ASSERT_EQ(before.size(), 4u);
    ASSERT_NE(plot->CurveStyle().graphStyle, kGraphPoints) << "the record differs from the curves";
    const QPoint at = plot->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, plot->mapToGlobal(at));
    QApplication::sendEvent(plot, &menu);
    TSimpleGraphOptionsWindow* options = plot->OptionsWindow();
    ASSERT_NE(options, nullptr);
    auto* size = options->findChild<QLineEdit*>(QStringLiteral("graphStylePointSize"));
    ASSERT_NE(size, nullptr);
    size->clear();
    QTest::keyClicks(size, QStringLiteral("5"));
    Click(options, "graphStyleCrosses");
    EXPECT_EQ(plot->CurveStyle().markerSize, 5);
    const std::vector<TPlotStyle>& after = plot->PeakStyles();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].graphStyle, kGraphPoints);
        EXPECT_EQ(after[i].markerSize, 5);
        EXPECT_EQ(after[i].markerStyle, kMarkerCross);
        EXPECT_EQ(after[i].drawFilledMarkers, before[i].drawFilledMarkers);
        EXPECT_EQ(after[i].color.red, before[i].color.red);
        EXPECT_EQ(after[i].color.green, before[i].color.green);
        EXPECT_EQ(after[i].color.blue, before[i].color.blue);
    }
    // Choosing a drawing style writes that one into every curve.
    Click(options, "graphStylePointLine");
    for (const TPlotStyle& style : plot->PeakStyles())
        EXPECT_EQ(style.graphStyle, kGraphPointsLine);
}

// The column plot answers the pointer with nothing (no pick, no pan) and,
// with only the centres shown, leaves the circles out.
TEST_F(PropagationWindows, ColumnPlotPointerIsIdleAndCentresOnlyLeaveTheCirclesOut)
{
    TPropagateColumnsWindow* window = OpenCircleColumnWindow();
    ASSERT_NE(window, nullptr);
    window->resize(1124, 954);
    window->show();
    QApplication::processEvents();
    TPropagatePeaksWidget* plot = window->Plot();
    ASSERT_TRUE(plot->isVisible());
    SetCurrentTool(0);
    const std::complex<float> z = window->Analysis().Sample(1, 3);
    const QPoint on = plot->DataToScreen(QPointF(z.real(), z.imag())).toPoint();
    double before[4], after[4];
    plot->VisibleWindow(before);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, on);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, on);
    EXPECT_EQ(plot->HighlightedRow(), -1);
    const QPoint inside = plot->PlotRect().center();
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, inside);
    QMouseEvent move(QEvent::MouseMove, inside + QPointF(40, 30), plot->mapToGlobal(inside + QPointF(40, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, inside + QPoint(40, 30));
    plot->VisibleWindow(after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], before[i]) << i;

    // The rightmost point of peak 0's circle, where no other curve passes.
    Click(window, "fitCircles");
    Click(window, "fitCenterCircle");
    const TPropagationCircle c = window->Analysis().Circles()[0];
    const QPoint rim = plot->DataToScreen(QPointF(c.cx + c.r, c.cy)).toPoint();
    const QColor colour = plot->PeakColor(0, 3);
    const auto circleDrawn = [&] {
        const QImage image = plot->grab().toImage();
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor p = image.pixelColor(rim + QPoint(dx, dy));
                if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                        std::abs(p.blue() - colour.blue()) < 40)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(circleDrawn());
    Click(window, "showCentersOnly");
    ASSERT_TRUE(Checked(window, "showCentersOnly"));
    EXPECT_FALSE(circleDrawn());
}
