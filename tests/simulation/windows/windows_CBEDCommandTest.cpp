// Calculate > CBED Pattern as a user reaches it: the dialog opens on the
// simulation's zone and voltage, refuses fields the calculation cannot use
// by name with nothing run, runs the Bloch-wave and the multislice patterns
// on the worker and shows them, and keeps the edits for the next command.
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <set>
#include <tuple>

#include "core/Alerts.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "diffraction/TRecipLattice.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "overlays/shapes/TOval.h"
#include "simulation/dialogs/CBEDDrawingPane.h"
#include "simulation/dialogs/CBEDSwatches.h"
#include "simulation/engine/SimulationProgress.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/TMicroscope.h"
#include "simulation/stemcbed/TCBEDParameters.h"
#include "simulation/windows/SimulationProgressDialog.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace cbed_command_test {

// What the runs wrote to the log, while a test listens.
QString gCBEDCommandLog;
void KeepCBEDCommandLog(const QString& text) { gCBEDCommandLog += text; }

class CBEDCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallImageWindows();
        InstallDiffractionWindowSeams();  // the patterns' info line, as the program's start installs it
    }
    void TearDown() override { SetModalDialogHook({}); }
};

// Answers the CBED dialog: fields by object name, boxes to tick, then OK;
// what it showed at opening is kept.
struct TCBEDAnswer {
    std::vector<std::pair<const char*, QString>> edits;
    std::vector<const char*> ticks;
    int asked = 0;
    bool accepted = false;
    bool altAtOk = false, altReleasedAtOk = false;  // Alt pressed or let go just for OK
    QString zone, normal, voltage, diskRadius, xAxis, tilt, angles;
    QStringList labels;
    QString title;
    QStringList tabs;
    int fieldPoints = 0, buttonPoints = 0;
    QSize size;
    QRect pane, fields;  // the pane, and the rectangle the fields take
    explicit TCBEDAnswer(std::vector<std::pair<const char*, QString>> values, std::vector<const char*> boxes = {})
        : edits(std::move(values)), ticks(std::move(boxes))
    {
        SetModalDialogHook([this](QDialog* d) {
            if (d->objectName() != QLatin1String("TCBEDParameterDialog"))
                return int(QDialog::Rejected);
            ++asked;
            auto text = [d](const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name))->text(); };
            zone = text("zoneAxisH") + ' ' + text("zoneAxisK") + ' ' + text("zoneAxisL");
            normal = text("surfaceNormalU") + ' ' + text("surfaceNormalV") + ' ' + text("surfaceNormalW");
            xAxis = text("xAxisReflectionH") + ' ' + text("xAxisReflectionK") + ' ' + text("xAxisReflectionL");
            voltage = text("microscopeVoltage");
            diskRadius = text("diskRadius");
            title = d->windowTitle();
            labels.clear();
            for (const QLabel* l : d->findChildren<QLabel*>())
                labels << l->text();
            fieldPoints = d->findChild<QLineEdit*>(QStringLiteral("zoneAxisH"))->font().pointSize();
            buttonPoints = d->findChild<QPushButton*>(QStringLiteral("upGMax"))->font().pointSize();
            size = d->size();
            d->show();
            pane = d->findChild<QWidget*>(QStringLiteral("userPane"))->geometry();
            fields = QRect();
            for (const QLineEdit* e : d->findChildren<QLineEdit*>())
                fields |= QRect(e->mapTo(d, QPoint(0, 0)), e->size());
            tabs.clear();
            for (QWidget* w = d->findChild<QWidget*>(QStringLiteral("zoneAxisH")); w && tabs.size() < 21;
                 w = w->nextInFocusChain())
                if (!w->objectName().isEmpty() && w->focusPolicy() & Qt::TabFocus)
                    tabs << w->objectName();
            // typed as the user does: textEdited fires
            for (auto& [field, value] : edits) {
                auto* e = d->findChild<QLineEdit*>(QLatin1String(field));
                e->setText(value);
                emit e->textEdited(value);
            }
            tilt = text("tiltDirectionH") + ' ' + text("tiltDirectionK") + ' ' + text("tiltDirectionL");
            angles = text("rotationTheta") + ' ' + text("rotationPhi");
            for (const char* box : ticks)
                d->findChild<QCheckBox*>(QLatin1String(box))->setChecked(true);
            if (altAtOk || altReleasedAtOk)
                SetAltKeyDown(altAtOk);
            d->accept();
            accepted = d->result() == QDialog::Accepted;
            return accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
};

const std::vector<std::pair<const char*, QString>> kSmallRun = {
    {"diskRadius", QStringLiteral("3")},          {"diskRadiusInverseAngstrom", QStringLiteral("0.1")},
    {"gMaxCalculation", QStringLiteral("1.2")},   {"areaHalfWidth", QStringLiteral("0.6")},
    {"specimenThickness", QStringLiteral("100")},
};

// Types into a field of the dialog as the user does.
void TypeCBED(QDialog* d, const char* name, const QString& value)
{
    auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
    e->setText(value);
    emit e->textEdited(value);
}

void RunSmall(QDialog* d)
{
    for (const auto& [field, value] : kSmallRun)
        TypeCBED(d, field, value);
}

// Runs the CBED command answering the dialog with answer, waits for the pattern and
// closes it; no alert may come up on the way.
void RunCBEDCommandAnswered(TDisplayWindow* w, const std::function<void(QDialog*)>& answer)
{
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([&](QDialog* d) {
        RunSmall(d);
        answer(d);
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 1);
}

// The CBED pattern's wavelength (A) at V kV.
double CBEDLambda(double kilovolts)
{
    return 12.263652 / std::sqrt(kilovolts * 1000.0 * (1 + 0.0009785025 * kilovolts));
}

// The spot of the pane's pattern nearest to a pane point.
const TReflection* SpotNear(const TRecipLattice& p, QPoint at)
{
    const TReflection* best = nullptr;
    double d = 1e30;
    for (const TReflection& r : p.reflections)
        if (r.drawn && std::hypot(r.x - at.x(), r.y - at.y()) < d) {
            d = std::hypot(r.x - at.x(), r.y - at.y());
            best = &r;
        }
    return best;
}

// A press, one move and the release on the pane with the left button held, as
// a user drags.
void DragOnPane(QWidget* pane, QPoint from, QPoint to)
{
    QTest::mousePress(pane, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), pane->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &move);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, to);
}

QRect AreaOf(const TCBEDDrawingPane* pane)
{
    const TDoubleRect& o = pane->AreaRectangle()->ObjectRect();
    return QRect(QPoint(int(std::lround(o.left)), int(std::lround(o.top))),
                 QPoint(int(std::lround(o.right)), int(std::lround(o.bottom))));
}

// Opens the CBED dialog from the menu, runs the answer on it and cancels.
void OnCBEDDialog(TDisplayWindow* w, const std::function<void(QDialog*, TCBEDDrawingPane*)>& answer)
{
    int asked = 0;
    SetModalDialogHook([&](QDialog* d) {
        ++asked;
        auto* pane = d->findChild<TCBEDDrawingPane*>(QStringLiteral("userPane"));
        if (!pane) {
            ADD_FAILURE() << "no drawing pane";
            return int(QDialog::Rejected);
        }
        d->show();
        answer(d, pane);
        d->reject();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
    SetModalDialogHook({});
    EXPECT_EQ(asked, 1);
}

} // namespace cbed_command_test

using namespace cbed_command_test;

TEST_F(CBEDCommandTest, OpensOnTheSimulationRunsBothMethodsAndKeepsTheEdits)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    testsupport::AlertRecorder alerts;
    const TLogHandler previousLog = CurrentLogHandler();
    gCBEDCommandLog.clear();
    SetLogHandler(KeepCBEDCommandLog);
    {
        TCBEDAnswer answer(kSmallRun);
        ASSERT_TRUE(ItemReachable(w, "actionCalculate_CBED_Pattern"));
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        EXPECT_EQ(answer.asked, 1);
        ASSERT_TRUE(answer.accepted);
        EXPECT_EQ(answer.zone, QStringLiteral("0 0 1"));
        EXPECT_EQ(answer.normal, QStringLiteral("0 0 1"));
        EXPECT_EQ(answer.voltage, QString::number(sim->mMicroscope->voltage, 'g', 6));
        const QStringList x = answer.xAxis.split(' ');
        EXPECT_EQ(x.at(2), QStringLiteral("0")) << "the x axis starts in the zone";
        ASSERT_TRUE(WaitForCalculation(w));
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 1);
    // The report ends with the time taken and the calculation idle.
    QCoreApplication::processEvents();
    const QRegularExpression finished(QStringLiteral("Calculating Pattern...\n\n// /+ \nElapsed Time for Bloch Wave CBED "
                                                     "Calculation  \\d+\\.\\d{6} seconds\n// /+ \nIdle\n$"));
    EXPECT_TRUE(finished.match(gCBEDCommandLog).hasMatch()) << gCBEDCommandLog.right(300).toStdString();
    gCBEDCommandLog.clear();

    {
        // Each command starts from the defaults again; Alt at OK runs the other method.
        std::vector<std::pair<const char*, QString>> thin = kSmallRun;
        thin.push_back({"specimenThickness", QStringLiteral("40")});
        TCBEDAnswer again(thin);
        again.altAtOk = true;
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        SetAltKeyDown(false);
        EXPECT_EQ(again.diskRadius, QStringLiteral("64"));
        ASSERT_TRUE(again.accepted);
        ASSERT_TRUE(WaitForCalculation(w));
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern (multislice)")), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gCBEDCommandLog.endsWith(QStringLiteral("percent\nIDLE\n"))) << gCBEDCommandLog.right(200).toStdString();
    SetLogHandler(previousLog);
    // The command ran on its own record; the document's simulation carries none.
    EXPECT_FALSE(sim->mCBEDParameters);
    ASSERT_TRUE(sim->mCBEDCommandParameters);
    EXPECT_TRUE(sim->mCBEDCommandParameters->useBlochWaves) << "no control writes the method";
    EXPECT_EQ(sim->mCBEDCommandParameters->diskRadius, 3);
    delete w;
}

// Stop during the multislice tilts: no pattern and no alert; the log ends with the
// run's own "Cancelled" and "IDLE", not a second idle line from the window.
TEST_F(CBEDCommandTest, AStoppedMultislicePatternLogsItsStopWithoutAnAlert)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    const TLogHandler previousLog = CurrentLogHandler();
    gCBEDCommandLog.clear();
    SetLogHandler(KeepCBEDCommandLog);
    {
        // Thousands of tilts: a whole run outlasts any pause of this thread
        // before the stopping display is in (it stops at the first tilt).
        std::vector<std::pair<const char*, QString>> slow = kSmallRun;
        slow.push_back({"diskRadius", QStringLiteral("120")});
        TCBEDAnswer answer(slow);
        answer.altAtOk = true;
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        SetAltKeyDown(false);
        ASSERT_TRUE(answer.accepted);
    }
    // The run stops itself at its first tilt: the engine's progress goes
    // through this display, which asks the window to stop and passes the
    // report on. The tilts are the multislice run's only progress (its slice
    // potentials report none), so the first report seen is a tilt, however
    // late the display is put in. No waiting on the main thread, so no race
    // with a fast run.
    class TStopAtFirstTilt final : public TSimulationProgressDisplay {
    public:
        TStopAtFirstTilt(TSimulationProgressDisplay* shown, TDisplayWindow* window) : fShown(shown), fWindow(window) {}
        ~TStopAtFirstTilt() override { SetSimulationProgressDisplay(fShown); }
        bool IsShown() const override { return fShown && fShown->IsShown(); }
        void Restart(const char* title, int target) override { fShown->Restart(title, target); }
        void Begin(const char* title, int target) override { fShown->Begin(title, target); }
        void Advance(int step, bool show, const char* text) override
        {
            fWindow->StopCalculation();
            stopped.store(true);
            fShown->Advance(step, show, text);
        }
        void Close() override { fShown->Close(); }
        void SetTitle(const char* title) override { fShown->SetTitle(title); }
        std::atomic<bool> stopped{false};

    private:
        TSimulationProgressDisplay* fShown;
        TDisplayWindow* fWindow;
    };
    ASSERT_TRUE(w->IsCalculating());
    ASSERT_TRUE(SimulationProgressDisplay());
    TStopAtFirstTilt stopAtFirstTilt(SimulationProgressDisplay(), w);
    SetSimulationProgressDisplay(&stopAtFirstTilt);
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(stopAtFirstTilt.stopped) << "the run ended before a tilt was seen";
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 0);
    EXPECT_TRUE(gCBEDCommandLog.endsWith(QStringLiteral("Cancelled\nIDLE\n"))) << gCBEDCommandLog.right(200).toStdString();
    SetLogHandler(previousLog);
    delete w;
}

// A Bloch-wave run's time bar says it may take a while; Stop pressed there
// shows no pattern and no alert, and the log ends with the time block at 0
// seconds and one "Idle".
TEST_F(CBEDCommandTest, AStoppedBlochWaveRunEndsItsLogWithNoTimeAndIdle)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    const TLogHandler previousLog = CurrentLogHandler();
    gCBEDCommandLog.clear();
    SetLogHandler(KeepCBEDCommandLog);
    {
        std::vector<std::pair<const char*, QString>> slow = kSmallRun;
        slow.push_back({"diskRadius", QStringLiteral("120")});
        TCBEDAnswer answer(slow);
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        ASSERT_TRUE(answer.accepted);
    }
    QPointer<TProgressDialog> progress = SimulationProgressDialog();
    ASSERT_TRUE(progress);
    QElapsedTimer t;
    t.start();
    while (progress && w->IsCalculating() && !progress->MessageText().startsWith(QLatin1String("This may take some time...")) &&
           t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Calculating CBED Pattern"));
    EXPECT_TRUE(progress->MessageText().startsWith(QLatin1String("This may take some time...")))
        << progress->MessageText().toStdString();
    QPushButton* stop = nullptr;
    for (QPushButton* b : progress->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Stop"))
            stop = b;
    ASSERT_TRUE(stop);
    stop->click();
    ASSERT_TRUE(WaitForCalculation(w));
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 0);
    const QRegularExpression stopped(QStringLiteral("Calculating Pattern...\n\n// /+ \nElapsed Time for Bloch Wave CBED "
                                                    "Calculation  0\\.000000 seconds\n// /+ \nIdle\n$"));
    EXPECT_TRUE(stopped.match(gCBEDCommandLog).hasMatch()) << gCBEDCommandLog.right(300).toStdString();

    SetLogHandler(previousLog);
    delete w;
}

// A Bloch-wave run refused before its work (an element the calculation has
// no scattering factors for) says why and logs nothing after its beam search:
// no time block and no "Idle".
TEST_F(CBEDCommandTest, ABlochWaveRunRefusedBeforeItsWorkLogsNothingMore)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim->mSpecimen && sim->mSpecimen->sourceCrystal && sim->mSpecimen->sourceCrystal->atomCount > 0);
    testsupport::AlertRecorder alerts;
    const TLogHandler previousLog = CurrentLogHandler();
    gCBEDCommandLog.clear();
    SetLogHandler(KeepCBEDCommandLog);
    sim->mSpecimen->sourceCrystal->atoms[0].atomicNumber = 0;
    {
        TCBEDAnswer answer(kSmallRun);
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        ASSERT_TRUE(answer.accepted);
        ASSERT_TRUE(WaitForCalculation(w));
    }
    QCoreApplication::processEvents();
    SetLogHandler(previousLog);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String("No scattering factors"))) << alerts.Alerts().first().toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 0);
    EXPECT_FALSE(gCBEDCommandLog.contains(QLatin1String("Idle"))) << gCBEDCommandLog.right(300).toStdString();
    EXPECT_FALSE(gCBEDCommandLog.contains(QLatin1String("Elapsed Time")));
    delete w;
}

// Alt held as OK is pressed runs the multislice pattern even with Bloch waves
// chosen; Alt held at the menu but let go before OK does not. The record
// keeps Bloch waves.
TEST_F(CBEDCommandTest, AltRunsTheMultislicePatternOverBlochWaves)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    for (const bool alt : {true, false}) {
        SetAltKeyDown(!alt);
        {
            TCBEDAnswer answer(kSmallRun);
            answer.altAtOk = alt;
            answer.altReleasedAtOk = !alt;
            EXPECT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
            EXPECT_TRUE(answer.accepted);
            EXPECT_TRUE(WaitForCalculation(w));
        }
        SetAltKeyDown(false);
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern (multislice)")), alt ? 1 : 0) << alt;
        EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), alt ? 0 : 1) << alt;
        ASSERT_TRUE(w->Simulation()->mCBEDCommandParameters);
        EXPECT_TRUE(w->Simulation()->mCBEDCommandParameters->useBlochWaves);
    }
    delete w;
}

// The progress of a Bloch-wave run counts the disk's points (every
// pixel within the disk radius, counted here) from the start, while the
// points run on the worker threads.
TEST_F(CBEDCommandTest, ProgressCountsTheDiskPoints)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    const int radius = 16;
    int points = 0;
    for (int h = -radius; h <= radius; ++h)
        for (int x = -radius; x <= radius; ++x)
            points += h * h + x * x <= radius * radius;
    {
        TCBEDAnswer answer({{"diskRadius", QString::number(radius)}, {"specimenThickness", QStringLiteral("200")}});
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        ASSERT_TRUE(answer.accepted);
    }
    // The one progress dialog of the simulations follows the points.
    QPointer<TProgressDialog> progress = SimulationProgressDialog();
    ASSERT_TRUE(progress);
    int highest = 0, steps = 0;
    QObject::connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged, [&](int v) {
        highest = std::max(highest, v);
        if (progress)
            steps = progress->StepCount();
    });
    QElapsedTimer t;
    t.start();
    while (w->IsCalculating() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(w->IsCalculating());
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(steps, points) << "counted against the disk's points";
    EXPECT_GT(highest, 50) << "the bar followed the points";
    EXPECT_FALSE(SimulationProgressDialog());
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 1);
    delete w;
}

TEST_F(CBEDCommandTest, AnglesAndTiltFollowEachOther)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts; // the zero disk radius keeps each dialog from running
    const double lambda = 12.263652 / std::sqrt(w->Simulation()->mMicroscope->voltage * 1000.0 *
                                                 (1 + 0.0009785025 * w->Simulation()->mMicroscope->voltage));
    {
        // theta 1 deg along the x axis (010) of SrTiO3 [001]: k = sin(1 deg)/lambda x a
        TCBEDAnswer answer({{"rotationTheta", QStringLiteral("1")}, {"rotationPhi", QStringLiteral("0")},
                            {"diskRadius", QStringLiteral("0")}});
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        ASSERT_EQ(answer.xAxis, QStringLiteral("0 1 0"));
        // Theta and phi labelled apart; 8-point fields beside the program's own buttons.
        EXPECT_TRUE(answer.labels.contains(QStringLiteral("Angle Theta from Zone [deg]")));
        EXPECT_TRUE(answer.labels.contains(QStringLiteral("Phi")));
        EXPECT_EQ(answer.title, QStringLiteral("CBED Simulation Parameters"));
        // Tab order: indices, angles, tilt, numbers, boxes, then "-" and "+".
        const QStringList order = answer.tabs;
        const auto before = [&order](const char* a, const char* b) {
            return order.indexOf(QLatin1String(a)) >= 0 && order.indexOf(QLatin1String(a)) < order.indexOf(QLatin1String(b));
        };
        EXPECT_TRUE(before("zoneAxisL", "surfaceNormalU")) << order.join(' ').toStdString();
        EXPECT_TRUE(before("rotationPhi", "tiltDirectionH")) << order.join(' ').toStdString();
        EXPECT_TRUE(before("includePartialBeams", "downGMax")) << order.join(' ').toStdString();
        EXPECT_TRUE(before("downGMax", "upGMax")) << order.join(' ').toStdString();
        EXPECT_EQ(answer.fieldPoints, 8);
        EXPECT_NE(answer.buttonPoints, 8);
        EXPECT_GE(answer.size.width(), 854);
        EXPECT_GE(answer.size.height(), 612);
        // The 512-pixel pane stands right of the fields at (330, 12).
        EXPECT_EQ(answer.pane, QRect(330, 12, 512, 512));
        EXPECT_LT(answer.fields.right(), answer.pane.left());
        const QStringList t = answer.tilt.split(' ');
        EXPECT_NEAR(t.at(1).toDouble(), std::sin(M_PI / 180) / lambda * 3.905, 0.006);
        EXPECT_EQ(t.at(0), QStringLiteral("0.00"));
    }
    {
        // zone x gx = [001] x (010) = (-1 0 0): a tilt along +h lies on the far side
        TCBEDAnswer answer({{"tiltDirectionH", QStringLiteral("2")}, {"diskRadius", QStringLiteral("0")}});
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        const QStringList a = answer.angles.split(' ');
        EXPECT_NEAR(a.at(0).toDouble(), std::asin(2 / 3.905 * lambda) * 180 / M_PI, 0.006);
        EXPECT_EQ(a.at(1), QStringLiteral("270.00")) << "on the far side of zone x gx";
    }
    delete w;
}

// "+" and "-" beside the display g-max step it by 0.01 and rescale the pane
// to 2 g-max across its width; a step to zero or below is refused on OK.
TEST_F(CBEDCommandTest, PlusAndMinusStepTheDisplayGMax)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    QStringList shown;
    double perPixel = 0;
    SetModalDialogHook([&](QDialog* d) {
        RunSmall(d);
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("gMaxDisplay"));
        auto* up = d->findChild<QPushButton*>(QStringLiteral("upGMax"));
        auto* down = d->findChild<QPushButton*>(QStringLiteral("downGMax"));
        auto* pane = d->findChild<TCBEDDrawingPane*>(QStringLiteral("userPane"));
        if (!field || !up || !down || !pane) {
            ADD_FAILURE() << "no g-max field, + or - button";
            return int(QDialog::Rejected);
        }
        EXPECT_TRUE(up->isEnabled() && down->isEnabled());
        EXPECT_EQ(up->text(), QStringLiteral("+"));
        EXPECT_EQ(down->text(), QStringLiteral("-"));
        TypeCBED(d, "gMaxDisplay", QStringLiteral("1.0"));
        QTest::mouseClick(up, Qt::LeftButton);
        shown << field->text();
        perPixel = pane->Pattern()->reciprocalPerPixel;
        TypeCBED(d, "gMaxDisplay", QStringLiteral("0.01"));
        QTest::mouseClick(down, Qt::LeftButton);
        shown << field->text();
        QTest::mouseClick(down, Qt::LeftButton);
        shown << field->text();
        d->accept();
        EXPECT_NE(d->result(), int(QDialog::Accepted)) << "a negative display g-max was taken";
        TypeCBED(d, "gMaxDisplay", QStringLiteral("1.0"));
        QTest::mouseClick(up, Qt::LeftButton);
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_EQ(shown, (QStringList{"1.01", "0.00", "-0.01"}));
    EXPECT_NEAR(perPixel, 2 * 1.01 / TCBEDDrawingPane::kSize, 1e-6);  // 2 g-max over the pane's width
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String("g-max for display")));
    ASSERT_TRUE(w->Simulation()->mCBEDCommandParameters);
    EXPECT_NEAR(w->Simulation()->mCBEDCommandParameters->gMaxDisplay, 1.01, 1e-6);
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 1);
    delete w;
}

TEST_F(CBEDCommandTest, FieldsTheCalculationCannotUseAreRefusedByName)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    struct Case {
        std::vector<std::pair<const char*, QString>> edits;
        const char* named;
    };
    const Case cases[] = {
        {{{"diskRadius", "0"}}, "Radius of disk in pixels"},
        {{{"diskRadius", "-3.7"}}, "Radius of disk in pixels"},
        {{{"diskRadiusInverseAngstrom", "-0.1"}}, "Disk radius"},
        {{{"gMaxCalculation", "0"}}, "g-max for calculation"},
        {{{"gMaxDisplay", "-0.01"}}, "g-max for display"},
        {{{"zoneAxisH", "0"}, {"zoneAxisK", "0"}, {"zoneAxisL", "0"}}, "Zone Axis"},
        {{{"zoneAxisL", "x"}}, "Zone Axis"},
        {{{"xAxisReflectionH", "0"}, {"xAxisReflectionK", "0"}, {"xAxisReflectionL", "0"}}, "X-axis reflection"},
        {{{"areaHalfWidth", "0"}}, "Area to include in Image"},
    };
    for (const Case& c : cases) {
        alerts.Clear();
        TCBEDAnswer answer(c.edits);
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        EXPECT_EQ(answer.asked, 1);
        EXPECT_FALSE(answer.accepted) << c.named;
        EXPECT_FALSE(w->IsCalculating());
        ASSERT_FALSE(alerts.Alerts().isEmpty()) << c.named;
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(c.named))) << alerts.Alerts().first().toStdString();
    }
    // Refused and cancelled commands leave the document's simulation as it was.
    EXPECT_FALSE(w->Simulation()->mCBEDParameters);
    delete w;
}

TEST_F(CBEDCommandTest, ThePaneAreaPicksTheBeamsTheCalculationComputes)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    int x = 0, R = 0;
    QString halfWidth, xAxis, tilt;
    RunCBEDCommandAnswered(w, [&](QDialog* d) {
        auto* pane = d->findChild<TCBEDDrawingPane*>(QStringLiteral("userPane"));
        ASSERT_NE(pane, nullptr);
        const TRecipLattice& p = *pane->Pattern();
        R = p.PaneDiskRadius();
        // The "X" vector's tip dropped on the spot below and right of the centre makes it the
        // x-axis; the tilt keeps theta 1, phi 0.
        TypeCBED(d, "rotationTheta", QStringLiteral("1"));
        const QPoint centre = p.GetCenter();
        const double step = (1 / 3.905) / p.reciprocalPerPixel;
        const TReflection* diagonal = SpotNear(p, centre + QPoint(int(step), int(step)));
        ASSERT_TRUE(diagonal && diagonal->g > 0.3 && diagonal->g < 0.4) << "a {110} spot";
        DragOnPane(pane, pane->XAxisVector()->End().toPoint(), QPoint(diagonal->x, diagonal->y));
        auto text = [d](const char* n) { return d->findChild<QLineEdit*>(QLatin1String(n))->text(); };
        xAxis = text("xAxisReflectionH") + ' ' + text("xAxisReflectionK") + ' ' + text("xAxisReflectionL");
        tilt = text("tiltDirectionH") + ' ' + text("tiltDirectionK") + ' ' + text("tiltDirectionL");
        // Back to no tilt, then the area's corners dragged over the centre and the x-axis spot,
        // snapping off.
        TypeCBED(d, "rotationTheta", QStringLiteral("0"));
        TypeCBED(d, "tiltDirectionH", QStringLiteral("0"));
        TypeCBED(d, "tiltDirectionK", QStringLiteral("0"));
        TypeCBED(d, "tiltDirectionL", QStringLiteral("0"));
        d->findChild<QCheckBox*>(QStringLiteral("snapToSpotCenters"))->setChecked(false);
        x = SpotNear(p, centre + QPoint(int(step * 1.4), 0))->x;
        const QRect typed = AreaOf(pane);
        DragOnPane(pane, typed.topLeft(), centre - QPoint(10, 10));
        DragOnPane(pane, AreaOf(pane).bottomRight(), QPoint(x + 5, centre.y() + 10));
        halfWidth = text("areaHalfWidth");
    });
    // The picked {110} reflection and a tilt along it of sin(1 deg)/lambda: a * that / sqrt 2 in each index.
    const QStringList xs = xAxis.split(' '), ts = tilt.split(' ');
    ASSERT_EQ(xs.size(), 3);
    EXPECT_EQ(std::abs(xs[0].toInt()) + std::abs(xs[1].toInt()), 2) << xAxis.toStdString();
    EXPECT_EQ(xs[2].toInt(), 0);
    const double lambda = CBEDLambda(sim->mMicroscope->voltage);
    const double each = 3.905 * std::sin(M_PI / 180) / lambda / std::sqrt(2.0);
    EXPECT_NEAR(ts[0].toDouble(), each * xs[0].toInt(), 0.006) << tilt.toStdString();
    EXPECT_NEAR(ts[1].toDouble(), each * xs[1].toInt(), 0.006) << tilt.toStdString();

    // The beams of the area (grown by the disk for partial beams): the centre and the x-axis spot.
    ASSERT_TRUE(sim->mCBEDSelectedBeams);
    std::set<std::tuple<int, int, int>> beams;
    for (const TCBEDBeam& b : *sim->mCBEDSelectedBeams)
        beams.insert({b.h, b.k, b.l});
    const TCBEDParameters& r = *sim->mCBEDCommandParameters;
    const int gx[3] = {int(r.xAxisReflection[0]), int(r.xAxisReflection[1]), int(r.xAxisReflection[2])};
    EXPECT_EQ(beams, (std::set<std::tuple<int, int, int>>{{0, 0, 0}, {gx[0], gx[1], gx[2]}}));
    EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(gx[0]).arg(gx[1]).arg(gx[2]), xAxis) << "the picked x-axis stays";
    // The calculation places every selected beam inside its area, as the pane drew it.
    for (const TCBEDBeam& b : *sim->mCBEDSelectedBeams) {
        const double v[4] = {double(b.h), double(b.k), double(b.l), 1};
        double px = 0, py = 0;
        for (int k = 0; k < 4; ++k) {
            px += r.paneTransform[0][k] * v[k];
            py += r.paneTransform[1][k] * v[k];
        }
        EXPECT_GE(px, r.imageAreaRect[0] - R - 1);
        EXPECT_LE(px, r.imageAreaRect[2] + R + 1);
        EXPECT_GE(py, r.imageAreaRect[1] - R - 1);
        EXPECT_LE(py, r.imageAreaRect[3] + R + 1);
    }
    EXPECT_NEAR(r.imageArea[0], -10 * r.displayScale, 1e-6);
    EXPECT_NEAR(r.imageArea[2], (x + 5 - 256) * r.displayScale, 1e-6);  // the pane's centre is pixel 256
    EXPECT_EQ(halfWidth, QString::number((x + 5 - 246) * r.displayScale / 2, 'g', 6));
    delete w;
}

TEST_F(CBEDCommandTest, AnUntiltedZoneWithFractionsBecomesWholeNumbersAndATilt)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    QString normal, otherNormal;
    RunCBEDCommandAnswered(w, [&](QDialog* d) {
        // Only the matching surface-normal component follows the zone edit.
        auto* u = d->findChild<QLineEdit*>(QStringLiteral("surfaceNormalU"));
        const QString before = u->text();
        u->setText(QStringLiteral("7"));
        TypeCBED(d, "zoneAxisK", QStringLiteral("0.05"));
        normal = d->findChild<QLineEdit*>(QStringLiteral("surfaceNormalV"))->text();
        otherNormal = u->text();
        u->setText(before);
    });
    EXPECT_EQ(normal, QStringLiteral("0.05")) << "the zone edit is copied into the surface normal";
    EXPECT_EQ(otherNormal, QStringLiteral("7"));
    const TCBEDParameters& r = *sim->mCBEDCommandParameters;
    EXPECT_EQ(r.zoneAxis[0], 0);
    EXPECT_EQ(r.zoneAxis[1], 0);
    EXPECT_EQ(r.zoneAxis[2], 1);
    // The beam [0 0.05 1] is atan(0.05) off [001], towards +b: k = a sin(angle)/lambda.
    const double lambda = CBEDLambda(r.microscopeVoltage);
    EXPECT_NEAR(r.tiltDirection[1], 3.905 * std::sin(std::atan(0.05)) / lambda, 1e-6);
    EXPECT_NEAR(r.tiltDirection[0], 0, 1e-9);
    EXPECT_NEAR(r.tiltDirection[2], 0, 1e-9);
    delete w;
}

// The dialog opens with the record's x-axis reflection (2 2 2) when the
// specimen's zone holds its direction; another zone takes its shortest vector.
TEST_F(CBEDCommandTest, TheXAxisStartsOnTheDefaultReflectionWhenTheZoneHoldsIt)
{
    QFile source(FixturePath("SrTiO3.at"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    ASSERT_TRUE(text.contains("\n0 0 1\n"));
    const struct {
        const char *zone, *xAxis;
    } cases[] = {{"1 -1 0", "2 2 2"}, {"0 0 1", "0 1 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        QTemporaryDir dir;
        QByteArray zoned = text;
        zoned.replace("\n0 0 1\n", QByteArray("\n") + c.zone + "\n");
        auto* w = new TDisplayWindow;
        w->SetDocument(OpenDocumentText(dir, "zone.at", zoned));
        QString zone, xAxis;
        OnCBEDDialog(w, [&](QDialog* d, TCBEDDrawingPane*) {
            auto field = [d](const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name))->text(); };
            zone = field("zoneAxisH") + ' ' + field("zoneAxisK") + ' ' + field("zoneAxisL");
            xAxis = field("xAxisReflectionH") + ' ' + field("xAxisReflectionK") + ' ' + field("xAxisReflectionL");
        });
        EXPECT_EQ(zone, QLatin1String(c.zone));
        EXPECT_EQ(xAxis, QLatin1String(c.xAxis));
        delete w;
    }
}

// The pane's overlays as a user drags them: the disk circle (before the area
// under it) sets the disk radius, whole pixels times the display scale, or
// snaps back to half the shortest spot distance; the area resizes about its
// centre and lands on a spot while snapping; the "X" vector's tip turns the
// picked spot onto the x axis and goes back. The swatches stand beside the
// snap boxes.
TEST_F(CBEDCommandTest, ThePaneOverlaysAreDraggedAsTheUserDoes)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    OnCBEDDialog(w, [](QDialog* d, TCBEDDrawingPane* pane) {
        auto* distances = d->findChild<QCheckBox*>(QStringLiteral("snapToSpotDistances"));
        auto* centres = d->findChild<QCheckBox*>(QStringLiteral("snapToSpotCenters"));
        ASSERT_TRUE(distances && centres);
        ASSERT_TRUE(centres->isChecked());
        distances->setChecked(false);
        TypeCBED(d, "gMaxDisplay", QStringLiteral("1.024")); // 2 x 1.024 / 512 = 0.004 1/A per pixel
        TypeCBED(d, "areaHalfWidth", QStringLiteral("0.6")); // 150 pixels
        const TRecipLattice& p = *pane->Pattern();
        ASSERT_FLOAT_EQ(p.reciprocalPerPixel, 0.004f);
        const QPoint c = p.GetCenter();
        ASSERT_EQ(AreaOf(pane), QRect(c - QPoint(150, 150), c + QPoint(150, 150)));

        // The circle's top handle lies inside the area too: the circle is dragged, to a
        // radius of 20.9 pixels, which gives 20 x 0.004 = 0.08 1/A.
        const int R = p.PaneDiskRadius();
        ASSERT_EQ(int(std::lround(pane->DiskCircle()->Radius())), R);
        DragOnPane(pane, c - QPoint(0, R), c + QPoint(6, -20));
        EXPECT_EQ(pane->DraggedObject(), TCBEDDrawingPane::Dragged::Circle);
        EXPECT_NEAR(p.cbedDiskRadius, 0.08, 1e-6);
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("diskRadiusInverseAngstrom"))->text(),
                  QStringLiteral("0.08"));
        EXPECT_EQ(AreaOf(pane), QRect(c - QPoint(150, 150), c + QPoint(150, 150))) << "the area stays";
        // Snapping to spot distances: half the shortest drawn spot of the zero-order zone,
        // reported on the info line of the window behind the dialog (the log, for a display window).
        gCBEDCommandLog.clear();
        const TLogHandler savedLog = CurrentLogHandler();
        SetLogHandler(&KeepCBEDCommandLog);
        distances->setChecked(true);
        SetLogHandler(savedLog);
        double shortest = 1e30;
        for (const TReflection& r : p.reflections)
            if (r.drawn && r.l == 0 && (r.h != 0 || r.k != 0))
                shortest = std::min(shortest, std::hypot(r.h, r.k) / 3.905);
        EXPECT_NEAR(p.cbedDiskRadius, shortest / 2, 1e-4);
        EXPECT_TRUE(gCBEDCommandLog.contains(QString::asprintf("Rad = %.2f\n", shortest / 2))) << gCBEDCommandLog.toStdString();
        DragOnPane(pane, c + QPoint(0, p.PaneDiskRadius()), c + QPoint(0, 50));
        EXPECT_EQ(pane->DraggedObject(), TCBEDDrawingPane::Dragged::Circle);
        EXPECT_NEAR(p.cbedDiskRadius, shortest / 2, 1e-4) << "the dragged disk snaps back";
        EXPECT_EQ(int(std::lround(pane->DiskCircle()->Radius())), p.PaneDiskRadius());

        // With snap to spot centres the bottom edge's handle resizes about the centre.
        DragOnPane(pane, QPoint(c.x(), c.y() + 150), QPoint(c.x(), c.y() + 162));
        EXPECT_EQ(pane->DraggedObject(), TCBEDDrawingPane::Dragged::Area);
        EXPECT_EQ(AreaOf(pane), QRect(QPoint(c.x() - 150, c.y() - 162), QPoint(c.x() + 150, c.y() + 162)));
        // Moved 19 pixels to the right, it lands on the central spot again.
        DragOnPane(pane, c + QPoint(-100, 60), c + QPoint(-81, 60));
        EXPECT_EQ(pane->DraggedObject(), TCBEDDrawingPane::Dragged::Area);
        EXPECT_EQ(AreaOf(pane).center(), QRect(QPoint(c.x() - 150, c.y() - 162), QPoint(c.x() + 150, c.y() + 162)).center());
        // Without snapping an edge moves alone.
        centres->setChecked(false);
        DragOnPane(pane, QPoint(c.x(), c.y() + 162), QPoint(c.x(), c.y() + 170));
        EXPECT_EQ(AreaOf(pane), QRect(QPoint(c.x() - 150, c.y() - 162), QPoint(c.x() + 150, c.y() + 170)));

        // The tip dropped on the {110} spot below and right: that reflection is turned onto
        // the x axis (drawn right of the centre, on its row), the tip is back.
        const QPointF tip = pane->XAxisVector()->End();
        EXPECT_EQ(tip, QPointF(pane->width() - 1 - 16, c.y()));
        const double step = 1 / 3.905 / p.reciprocalPerPixel;
        const TReflection* diagonal = SpotNear(p, c + QPoint(int(step), int(step)));
        ASSERT_TRUE(diagonal && diagonal->g > 0.3 && diagonal->g < 0.4);
        const int hkl[3] = {diagonal->h, diagonal->k, diagonal->l};
        DragOnPane(pane, tip.toPoint(), QPoint(diagonal->x, diagonal->y));
        EXPECT_EQ(pane->DraggedObject(), TCBEDDrawingPane::Dragged::Vector);
        EXPECT_EQ(pane->XAxisVector()->End(), tip);
        EXPECT_EQ(int(p.xaxisH), hkl[0]);
        EXPECT_EQ(int(p.xaxisK), hkl[1]);
        EXPECT_EQ(int(p.xaxisL), hkl[2]);
        const TReflection* picked = nullptr;
        for (const TReflection& r : p.reflections)
            if (r.drawn && r.h == hkl[0] && r.k == hkl[1] && r.l == hkl[2])
                picked = &r;
        ASSERT_NE(picked, nullptr);
        EXPECT_NEAR(picked->y, c.y(), 1);
        EXPECT_NEAR(picked->x - c.x(), std::sqrt(2.0) * step, 2);
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("xAxisReflectionH"))->text(), QString::number(hkl[0]));

        // Painted: the area keeps its handles after another object was picked; "X" by the tip.
        const QImage shot = pane->grab().toImage();
        EXPECT_TRUE(pane->AreaRectangle()->IsSelected());
        const QRect area = AreaOf(pane);
        EXPECT_EQ(shot.pixelColor(area.left(), area.top()), QColor(0, 255, 0)) << "a corner handle";
        // The label is drawn with the pane's pen (black), not the vector's red.
        int red = 0, dark = 0;
        for (int y = int(tip.y()) + 8; y <= int(tip.y()) + 20; ++y)
            for (int x = int(tip.x()) - 4; x <= int(tip.x()) + 6; ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 100;
                dark += c.red() < 90 && c.green() < 90 && c.blue() < 90;
            }
        EXPECT_GT(dark, 5) << "the X under the tip";
        EXPECT_EQ(red, 0) << "in the pane's pen";

        // The swatches beside the boxes: a red circle and a red square on white.
        auto* disk = d->findChild<TCBEDCircle*>(QStringLiteral("diskFrame"));
        auto* square = d->findChild<TCBEDSquare*>(QStringLiteral("areaFrame"));
        ASSERT_TRUE(disk && square);
        EXPECT_EQ(disk->size(), QSize(32, 32));
        EXPECT_EQ(square->size(), QSize(32, 32));
        const QImage round = disk->grab().toImage(), box = square->grab().toImage();
        EXPECT_EQ(round.pixelColor(16, 16), QColor(Qt::white));
        EXPECT_EQ(box.pixelColor(16, 16), QColor(Qt::white));
        EXPECT_EQ(box.pixelColor(5, 5), QColor(Qt::red)) << "the square's corner";
        EXPECT_EQ(round.pixelColor(5, 5), QColor(Qt::white)) << "the circle leaves the corner";
        EXPECT_EQ(round.pixelColor(5, 15), QColor(Qt::red));
    });
    delete w;
}
