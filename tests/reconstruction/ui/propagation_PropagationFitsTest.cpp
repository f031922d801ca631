// The fits of the column propagation window as a user drives them from its
// panel: the "Iteration Step Gamma" typed there sets how far every fit
// moves, "Fit Comm. Pt to cosines" forms its point from the circles and the
// samples after the largest steps, and the long commands show their
// progress windows, whose Stop ends them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <complex>
#include <vector>

#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "image/TImage.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

namespace propagation_fits_test {

using Cf = std::complex<float>;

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

void Press(QWidget* window, const char* name)
{
    auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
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

} // namespace propagation_fits_test

using namespace propagation_fits_test;

class PropagationFits : public ::testing::Test {
protected:
    void SetUp() override { testsupport::InstallProgramLayers(); }
    void TearDown() override
    {
        SetModalDialogHook({});
        QList<QPointer<QWidget>> made;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TPropagationWindow*>(w) || w->inherits("TGraphWindow"))
                made << w;
        for (const QPointer<QWidget>& w : made)
            delete w.data();
        testsupport::RemoveProgramCommands();
    }
};

// The step factor typed in the panel decides how far the circle fit moves
// from its start: a vanishing one leaves the radius at the mean distance
// from the least-squares centre, a large one (shortened by the fit wherever
// it overshoots) reaches the radius that minimises the residual sum.
TEST_F(PropagationFits, IterationStepGammaSetsHowFarTheFitsMove)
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
        Press(window, "fitCircles");
        ASSERT_EQ(window->Analysis().Circles().size(), 1u);
        const TPropagationCircle& circle = window->Analysis().Circles()[0];
        EXPECT_NEAR(circle.cx, cx, 1e-4);
        EXPECT_NEAR(circle.cy, cy, 1e-4);
        EXPECT_NEAR(circle.r, c.radius, 2e-4);
    }
}

// The common point from the refits: each circle's point opposite the sample
// after the trajectory's largest step, averaged over the peaks. The circles
// share no point, so the common-point search would find another one.
TEST_F(PropagationFits, FitCommonPointToCosinesAveragesThePointsOppositeTheLargestSteps)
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
    Press(window, "fitCircles");
    // Without the largest steps the command waits.
    EXPECT_FALSE(window->findChild<QAbstractButton*>(QStringLiteral("fitCommonPoint"))->isEnabled());
    Press(window, "plotFocusSeparations");
    ASSERT_EQ(window->Analysis().LargestSteps(), (std::vector<int>{3, 4, 5}));
    Press(window, "fitCommonPoint");
    const TPropagationPoint point = window->Analysis().CommonPoint();
    EXPECT_NEAR(point.x, truth.real(), 1e-4);
    EXPECT_NEAR(point.y, truth.imag(), 1e-4);
}

// "Propagate Wave", "Fit Circles" and "Fit To Common Point" each show their
// progress window; its Stop ends the command and leaves what was there.
TEST_F(PropagationFits, LongCommandsShowProgressWindowsWhoseStopEndsThem)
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
        Press(window, "propagateWave");
        EXPECT_EQ(watch.titles, (std::vector<QString>{QStringLiteral("Propagating the Wavefunction")}));
        EXPECT_EQ(window->LastMessage(), QStringLiteral("The propagation was stopped"));
        // The table the script gave stays.
        ASSERT_EQ(window->Analysis().FocusValueCount(), 10);
        EXPECT_EQ(*window->Analysis().PeakWaveTable().At(3, 1), *before.At(3, 1));
    }
    {
        TProgressWatch watch;
        watch.stop = true;
        Press(window, "fitCircles");
        EXPECT_EQ(watch.titles, (std::vector<QString>{QStringLiteral("Fitting Circles")}));
        EXPECT_TRUE(window->Analysis().Circles().empty()) << "a stopped fit keeps no circles";
    }
    {
        TProgressWatch watch;
        Press(window, "fitCircles");
        ASSERT_EQ(window->Analysis().Circles().size(), 3u);
        Press(window, "setToOneZero");
        Press(window, "fitToCommonPoint2");
        EXPECT_EQ(watch.titles, (std::vector<QString>{QStringLiteral("Fitting Circles"),
                                                      QStringLiteral("Fitting Circles to Common Point")}));
        for (const TPropagationCircle& c : window->Analysis().Circles())
            EXPECT_NEAR(std::hypot(c.cx - 1.0, c.cy), c.r, 1e-4);
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TProgressDialog*>(top) && top->isVisible()) << "every progress window closed";
}
