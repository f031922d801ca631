// Calculate from the Calculate menu: the work runs off the interface thread
// (the event loop keeps turning), the menu follows the simulation's state,
// the results come back into the window, and Stop ends a calculation.
#include "WindowFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <cmath>
#include <unistd.h>

#include "app/floating/ToolWindow.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/ProgressDialogs.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/windows/SimulationProgressDialog.h"
#include "simulation/windows/SimulationResults.h"
#include "support/TestSupport.h"
#include "core/Alerts.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/TSpecimen.h"

using namespace simwin;

namespace {

// A simulation command from the menu gives the pointer back, even one whose
// dialog is cancelled; a window command does not.
TEST(CalculateTest, SimulationCommandsSelectThePointerTool)
{
    std::unique_ptr<TToolWindow> palette;
    if (!gToolWindow)
        palette = std::make_unique<TToolWindow>();
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    for (const char* item : {"actionMontage", "actionDiffraction_Patterns", "actionCalculate_SAD_Pattern"}) {
        SetCurrentTool(2);
        ASSERT_EQ(GetCurrentTool(), 2);
        ASSERT_TRUE(TriggerItem(w, item)) << item;
        EXPECT_EQ(GetCurrentTool(), 0) << item;
    }
    SetCurrentTool(2);
    ASSERT_TRUE(TriggerItem(w, "actionErase_Display"));
    EXPECT_EQ(GetCurrentTool(), 2);
    SetModalDialogHook({});
    SetCurrentTool(0);
    delete w;
}

TEST(CalculateTest, FullCalculationFromTheMenuShowsTheThicknessFocusSeries)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    testsupport::AlertRecorder alerts;

    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(5);
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    EXPECT_TRUE(w->IsCalculating());
    // While it runs nothing may start a second calculation.
    EXPECT_FALSE(ItemReachable(w, "actionFull_Calculation"));
    EXPECT_FALSE(ItemReachable(w, "actionCalculate_Projected_Potentials"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_GT(ticks, 0) << "the interface thread kept running";
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(sim->CalculationState() & 15, 15);

    // Two thicknesses x three focus values: one volume over focus per thickness, one under the other.
    ASSERT_TRUE(w->DisplayObjects());
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 2);
    std::vector<TImage*> shown;
    for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
        shown.push_back(dynamic_cast<TImage*>(n->object));
    ASSERT_TRUE(shown[0] && shown[1]);
    EXPECT_EQ(shown[0]->GetName(), QStringLiteral("SrTiO3 Images T4A 1-3"));
    EXPECT_EQ(shown[1]->GetName(), QStringLiteral("SrTiO3 Images T8A 1-3"));
    EXPECT_LT(shown[0]->GetRect().bottom(), shown[1]->GetRect().top());

    // Without absorption the exit wave keeps the incident intensity (up to
    // what is scattered beyond g-max).
    TArray wave(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWaveIntensity, 1, false, wave, error)) << error.toStdString();
    double sum = 0;
    for (int i = 0; i < wave.Count(); ++i)
        sum += wave.Data()[i];
    EXPECT_NEAR(sum / wave.Count(), 1.0, 1e-2);

    // Everything is computed: Full Calculation and Image(s) are off, image-plane waves on.
    EXPECT_FALSE(ItemReachable(w, "actionFull_Calculation"));
    EXPECT_FALSE(ItemReachable(w, "actionCalculate_Images"));
    EXPECT_TRUE(ItemReachable(w, "actionCalculate_Imageplane_Wavefunctions"));
    delete w;
}

// Stop ends a long run with "Calculation Canceled"; a run that fails says why,
// and closing its progress window is not taken for Stop.
TEST(CalculateTest, AStoppedOrFailedCalculationSaysWhyAndKeepsTheState)
{
    struct Row {
        double end;        // last thickness, A (3.905 A per cell)
        bool pressStop;
        const char* message;  // the alert holds this
    } rows[] = {
        {3905, true, "Calculation Canceled"},  // many thicknesses: the stop lands inside the run
        {1000000, false, "at most 32767"},     // 256000 slices: more than a result file counts
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        QTemporaryDir dir;
        auto* w = new TDisplayWindow;
        w->SetDocument(OpenSrTiO3(dir));
        TSimulation* sim = w->Simulation();
        sim->SetThicknessRange(3.905, row.end, 3.905);
        testsupport::AlertRecorder alerts;
        ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
        QPointer<TProgressDialog> progress = SimulationProgressDialog();
        ASSERT_TRUE(progress);
        if (row.pressStop)
            progress->findChild<QPushButton*>(QStringLiteral("stop"))->click();
        ASSERT_TRUE(WaitForCalculation(w));
        ASSERT_EQ(alerts.Alerts().size(), 1) << alerts.Alerts().join('\n').toStdString();
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(row.message)))
            << alerts.Alerts().first().toStdString();
        if (!row.pressStop)
            EXPECT_FALSE(alerts.Alerts().first().contains(QStringLiteral("Canceled")));
        EXPECT_FALSE(SimulationProgressDialog());
        EXPECT_TRUE(!progress || !progress->isVisible());
        EXPECT_FALSE(sim->CalculationState() & kStateImages);
        EXPECT_TRUE(ItemReachable(w, "actionFull_Calculation"));
        delete w;
    }
}

// A beam-amplitude file that cannot be written does not fail the run: its
// message is shown once the run is over, and the images come as usual.
TEST(CalculateTest, AnUnwritableBeamAmplitudeFileIsToldAfterTheRun)
{
    enum Way { kFolderInTheWay, kReadOnlyFile };
    for (Way way : {kFolderInTheWay, kReadOnlyFile}) {
        SCOPED_TRACE(way == kFolderInTheWay ? "folder" : "read-only");
        if (way == kReadOnlyFile && ::geteuid() == 0)
            continue;  // the superuser writes read-only files
        QTemporaryDir dir;
        auto* w = SrTiO3Window(dir, {3.905, 7.81, 3.905}, {0, 0, 0});
        TSimulation* sim = w->Simulation();
        sim->mStoreAmplitudes = true;
        sim->mReflections = {{1, 0, 0, 0}, {1, 1, 0, 0}};
        const QString path = sim->ResultFilePath(".aout");
        QString expected;
        if (way == kFolderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(path));
            expected = QStringLiteral("Error opening the file ") + QFileInfo(path).fileName();
        } else {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.close();
            ASSERT_TRUE(old.setPermissions(QFileDevice::ReadOwner));
            expected = QStringLiteral("You do not have the permission to modify existing file ") + path;
        }
        testsupport::AlertRecorder alerts;
        ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
        ASSERT_TRUE(WaitForCalculation(w));
        EXPECT_EQ(alerts.Alerts().join(QLatin1Char('\n')), expected);
        EXPECT_EQ(sim->CalculationState() & 15, 15);
        ASSERT_TRUE(w->DisplayObjects());
        EXPECT_EQ(w->DisplayObjects()->GetCount(), 2);
        delete w;
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Every step of a run counts in the one progress dialog of the simulations:
// it takes each step's title, its bar moves, and it goes when the run ends.
TEST(CalculateTest, TheStepsOfARunReportInTheOneProgressDialog)
{
    QTemporaryDir dir;
    auto* w = SrTiO3Window(dir, {3.905, 195.25, 3.905}, {-100, 100, 50});
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    QPointer<TProgressDialog> progress = SimulationProgressDialog();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->parentWidget(), w);
    // A second run asking for it now gets the same dialog.
    EXPECT_EQ(ShowSimulationProgress(QStringLiteral("Other"), QString(), nullptr), progress.data());
    QStringList titles;
    QObject::connect(progress, &QWidget::windowTitleChanged, [&titles](const QString& t) {
        if (titles.isEmpty() || titles.back() != t)
            titles << t;
    });
    int highest = 0;
    QObject::connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged,
                     [&highest](int v) { highest = std::max(highest, v); });
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Calculating Exit Wave Functions"))) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Calculating Images(s)"))) << titles.join('|').toStdString();
    EXPECT_GT(highest, 50) << "the bar followed the steps";
    EXPECT_FALSE(SimulationProgressDialog());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(progress);
    delete w;
}

// Alt on Calculate > Exit Wavefunctions asks for a result file to start
// from ("Open Image File"): cancelled, nothing runs; chosen, the run
// goes on from its first wave, so the 3.9 A wave taken 3.9 A further is the
// 7.8 A wave of the plain run.
TEST(CalculateTest, AltStartsTheExitWavesFromAChosenFile)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    TResultFileContents plain;
    QString error;
    ASSERT_TRUE(ReadResultFileItems(sim->ResultFilePath(".mout"), plain, error)) << error.toStdString();
    ASSERT_EQ(plain.items.size(), 2u);
    const QString start = dir.filePath("start.mout");
    ASSERT_TRUE(QFile::copy(sim->ResultFilePath(".mout"), start));

    sim->SetCalculationState(kStateParameters | kStatePotentials);
    ASSERT_TRUE(ExitWavesFromAChosenStart(w, start));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TResultFileContents continued;
    ASSERT_TRUE(ReadResultFileItems(sim->ResultFilePath(".mout"), continued, error)) << error.toStdString();
    ASSERT_EQ(continued.items.size(), 2u);
    double worst = 0, peak = 0;
    for (int i = 0; i < plain.items[1].FloatCount(); ++i) {
        worst = std::max(worst, double(std::fabs(continued.items[0].Data()[i] - plain.items[1].Data()[i])));
        peak = std::max(peak, double(std::fabs(plain.items[1].Data()[i])));
    }
    EXPECT_LT(worst, 1e-4 * peak);
    w->Document()->modified = false;
    delete w;
}

// Shift on Calculate > Projected Potentials of a complete cell takes each
// slice as the trapezoid mean of the 3D potential's planes, on the power of
// two of slices nearest the thickness slices (3 -> 4), which is kept. The
// trapezoid weights cover every plane once, so the mean of the slices is the
// cell's projected potential.
TEST(CalculateTest, ShiftMakesTrapezoidSlicesOfTheCompleteCell)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    sim->mSaveAfterCommands = false;
    TSpecimen* specimen = w->Document()->Specimen();
    specimen->completeCell = true;
    specimen->subSlicing = false;
    specimen->slicesPerCell = 3;
    testsupport::AlertRecorder alerts;
    auto run = [&](bool shift) {
        sim->mCompleteCell = true;
        sim->mThicknessSlices = 3;
        SetShiftKeyDown(shift);
        const bool ok = TriggerItem(w, "actionCalculate_Projected_Potentials") && WaitForCalculation(w);
        SetShiftKeyDown(false);
        return ok;
    };
    ASSERT_TRUE(run(false));
    EXPECT_EQ(sim->Potentials().slices.size(), 3u);
    sim->SetCalculationState(kStateParameters);
    ASSERT_TRUE(run(true));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    const TPotentialResult slices = sim->Potentials();
    ASSERT_EQ(slices.slices.size(), 4u);
    EXPECT_EQ(sim->mThicknessSlices, 4);

    TPotentialRequest request;
    QString error;
    ASSERT_TRUE(sim->SamplePotentials(request, error)) << error.toStdString();
    request.method = TSliceMethod::kProjected;
    TPotentialResult projected;
    ASSERT_TRUE(CalculateSlicePotentials(*specimen, sim->mMicroscope, request, TPotentialRunControl{}, projected, error))
        << error.toStdString();
    const TArray& whole = *projected.slices.front();
    ASSERT_EQ(whole.Width(), slices.slices[0]->Width());
    double worst = 0, peak = 0, spread = 0;
    for (int i = 0; i < 2 * whole.Count(); ++i) {
        double mean = 0;
        for (const auto& s : slices.slices)
            mean += s->Data()[i] / 4.0;
        worst = std::max(worst, std::fabs(mean - whole.Data()[i]));
        peak = std::max(peak, double(std::fabs(whole.Data()[i])));
        spread = std::max(spread, double(std::fabs(slices.slices[0]->Data()[i] - slices.slices[1]->Data()[i])));
    }
    EXPECT_LT(worst, 2e-3 * peak);
    EXPECT_GT(spread, 1e-2 * peak) << "the slices of a cell along c differ";
    delete w;
}

// Alt at Calculate > Projected Potentials asks for the serial run that
// reports its rows, its reflection table and "IDLE" in the log; without Alt
// the run reports none of it.
TEST(CalculateTest, AltRunsThePotentialsThatReportTheirRowsAndTable)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    sim->mSaveAfterCommands = false;
    testsupport::AlertRecorder alerts;
    static QString logged;
    logged.clear();
    SetLogHandler([](const QString& text) { logged += text; });
    auto run = [&](bool alt) {
        sim->SetCalculationState(kStateParameters);
        logged.clear();
        SetAltKeyDown(alt);
        const bool ok = TriggerItem(w, "actionCalculate_Projected_Potentials") && WaitForCalculation(w);
        SetAltKeyDown(false);
        QCoreApplication::processEvents(); // the run's queued log lines
        return ok;
    };
    ASSERT_TRUE(run(false));
    EXPECT_FALSE(logged.contains(QStringLiteral("Perc. completed"))) << logged.toStdString();
    ASSERT_TRUE(run(true));
    EXPECT_TRUE(logged.contains(QStringLiteral("Starting... Potential: 0 Perc. completed\n"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("Potential: 100 Perc. completed\n")));
    EXPECT_TRUE(logged.contains(QStringLiteral("\th\tk\tl\th'\tk'\tu[A-1]")));
    EXPECT_TRUE(logged.contains(QStringLiteral("IDLE\n")));
    EXPECT_TRUE(sim->CalculationState() & kStatePotentials);
    SetLogHandler(nullptr);
    delete w;
}

} // namespace
