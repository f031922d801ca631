// Quantitative ▸ Refine Structure as a user reaches it: off without an
// experimental image; with one, the settings dialog, then the progress window
// that cannot be closed while it runs and that ends with the displaced column
// back at its place; Cancel starts nothing. With the crystal's symmetry (offered
// only for more than one operator) the independent atom moves and its copies follow.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QPointer>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "analysis/ui/AnalysisWindows.h"
#include "app/QuorelApplication.h"
#include "app/floating/ToolWindow.h"
#include "core/TCommander.h"
#include "app/services/RecentFiles.h"
#include "simulation/engine/TSimulationDocument.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/CCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TCrystalWindow.h"
#include "fileformats/save/ImageWriters.h"
#include "image/ImageFileSeams.h"
#include "image/SparseImage.h"
#include "image/TArray.h"
#include "refinement/ui/RefinementMovie.h"
#include "refinement/ui/TRefinementDialog.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/TLiveGraphWidget.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/TActiveElementsDialog.h"
#include "refinement/ui/TBondValenceDialog.h"
#include "refinement/ui/TChemicalBondDialog.h"
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "tests/refinement/ui/RefinementUiFixture.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace structure_refinement_command_test {

QList<TStructureRefinementProgressWindow*> ProgressWindows()
{
    QList<TStructureRefinementProgressWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<TStructureRefinementProgressWindow*>(w))
            out << p;
    return out;
}

// A file dialog answered with path.
int ChooseFile(QFileDialog* files, const QString& path)
{
    files->selectFile(path);
    QMetaObject::invokeMethod(files, "accept");
    return files->result();
}

// A display window on the structure of a ".at" text written to path.
TDisplayWindow* OpenCellWindow(const QString& path, const QByteArray& text)
{
    if (!structure_refinement_fixtures::WriteCell(path, text))
        return nullptr;
    QString error;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    EXPECT_TRUE(doc) << error.toStdString();
    if (!doc)
        return nullptr;
    doc->Simulation()->mSaveAfterCommands = false;
    auto* window = new TDisplayWindow;
    window->SetDocument(std::move(doc));
    window->show();
    return window;
}

class StructureRefinementCommandTest : public RefinementUiTest {
protected:
    // The display window on the cell whose first column sits 0.15 A off x = 0.25.
    TDisplayWindow* OpenDisplacedCell()
    {
        return OpenCellWindow(fDir.filePath("columns.at"), structure_refinement_fixtures::TwoColumnCell(0.275));
    }

    // The image of the true structure as the experimental image.
    void LoadTarget()
    {
        QString error;
        QTemporaryDir dir;
        auto truth = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);
        ASSERT_TRUE(truth) << error.toStdString();
        fTarget = structure_refinement_fixtures::ImageOf(*truth, error);
        ASSERT_TRUE(fTarget) << error.toStdString();
        RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    }

    static bool WaitUntilDone(TStructureRefinementProgressWindow* p)
    {
        QElapsedTimer t;
        t.start();
        while (p->IsRunning() && t.elapsed() < 300000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        return !p->IsRunning();
    }

    // How the dialogs of Refine Structure are answered: the active-atoms dialog
    // (accepted after `atoms`, as it proposes), the settings dialog (Refine pressed
    // after `settings`) and any file dialog (with `file`).
    struct TRefineAnswers {
        std::function<void(TRefinementDialog*)> atoms;
        std::function<void(TStructureRefinementDialog*)> settings;
        QString file;
    };

    // Refine Structure from window's menu, answered so, run to its end; the progress
    // window of a run that succeeded, else null after a failure is recorded.
    TStructureRefinementProgressWindow* RefineAndWait(TDisplayWindow* window, const TRefineAnswers& answers, int seed)
    {
        SetModalDialogHook([&answers](QDialog* d) {
            if (auto* files = dynamic_cast<QFileDialog*>(d))
                return ChooseFile(files, answers.file);
            if (auto* atoms = dynamic_cast<TRefinementDialog*>(d)) {
                if (answers.atoms)
                    answers.atoms(atoms);
                atoms->accept();
                return atoms->result();
            }
            auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
            if (!settings)
                return int(QDialog::Rejected);
            settings->fSetActiveAtoms->click();
            if (answers.settings)
                answers.settings(settings);
            settings->accept();
            return settings->result();
        });
        SetStructureRefinementDefaultSeed(seed);
        const bool triggered = testsupport::TriggerReachableItem(window, "actionRefine_Structure");
        SetModalDialogHook({});
        const QList<TStructureRefinementProgressWindow*> shown = ProgressWindows();
        if (!triggered || shown.size() != 1) {
            ADD_FAILURE() << "Refine Structure showed " << shown.size() << " progress windows";
            return nullptr;
        }
        TStructureRefinementProgressWindow* progress = shown.front();
        if (!WaitUntilDone(progress) || !progress->Succeeded()) {
            ADD_FAILURE() << "the run failed: " << progress->Failure().toStdString();
            return nullptr;
        }
        return progress;
    }
};

} // namespace structure_refinement_command_test

using namespace structure_refinement_command_test;

TEST_F(StructureRefinementCommandTest, RefinesTheFrontSimulationAgainstTheExperimentalImage)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    EXPECT_FALSE(testsupport::ItemReachable(window, "actionRefine_Structure"));  // no experimental image yet
    LoadTarget();

    int dialogs = 0;
    SetModalDialogHook([&dialogs](QDialog* d) {
        int chosen = 0;
        if (refinement_ui_fixture::AcceptActiveAtoms(d, chosen))
            return chosen;
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        ++dialogs;
        // A first run's Refine waits for the atoms to move.
        EXPECT_FALSE(settings->RefineButton()->isEnabled());
        settings->fSetActiveAtoms->click();
        EXPECT_TRUE(settings->RefineButton()->isEnabled());
        // A start temperature equal to the end one is refused and the dialog stays.
        settings->fStart->setText(settings->fEnd->text());
        settings->accept();
        EXPECT_FALSE(settings->fMessage->text().isEmpty());
        EXPECT_NE(settings->result(), int(QDialog::Accepted));
        settings->fStart->setText(QStringLiteral("0.1"));
        settings->fFlags[2]->setChecked(false);  // x and y
        settings->fShift->setText(QStringLiteral("0.2"));
        settings->fCutoff->setText(QStringLiteral("0.0001"));
        settings->fAttempts->setText(QStringLiteral("20"));
        settings->accept();
        return settings->result();
    });
    SetStructureRefinementDefaultSeed(4711);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_EQ(dialogs, 1);
    const QList<TStructureRefinementProgressWindow*> shown = ProgressWindows();
    ASSERT_EQ(shown.size(), 1);
    QPointer<TStructureRefinementProgressWindow> progress = shown.front();
    if (progress->IsRunning()) {
        // Closing is refused while the run works on the window's engine.
        progress->close();
        EXPECT_TRUE(progress);
        EXPECT_TRUE(progress->isVisible());
    }
    ASSERT_TRUE(WaitUntilDone(progress));
    ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
    EXPECT_EQ(progress->fStatus->text(), QStringLiteral("Finished"));
    ASSERT_TRUE(progress->Engine().mFinalImage);
    EXPECT_EQ(progress->Engine().mFinalImage->GetName(), QStringLiteral("Final Image at the end of Refinement"));
    EXPECT_TRUE(progress->fDismiss->isEnabled());
    EXPECT_FALSE(progress->fStop->isEnabled());
    const TAtom& moved = progress->Engine().mSpecimen->atoms[0];
    EXPECT_LT(std::hypot((moved.x - 0.25) * 6.0, (moved.y - 0.5) * 6.0), 0.05);
    // The document of the display window is not changed by the refinement.
    EXPECT_DOUBLE_EQ(window->Simulation()->mSpecimen->atoms[0].x, 0.275);
    EXPECT_TRUE(progress->fFinalImage->isEnabled());
    progress->close();
    QApplication::processEvents();
    EXPECT_FALSE(progress);
}

// With two simulation windows the refinement starts from the simulation last
// made current, not from the window in front.
TEST_F(StructureRefinementCommandTest, StartsFromTheCurrentSimulationOfSeveral)
{
    TDisplayWindow* current = OpenDisplacedCell();
    TDisplayWindow* front = OpenCellWindow(fDir.filePath("other.at"), structure_refinement_fixtures::TwoColumnCell(0.3));
    ASSERT_TRUE(current && front);
    LoadTarget();
    front->MakeFront();
    SetCurrentSimulation(current->Simulation());
    QWidget* owner = nullptr;
    SetModalDialogHook([&owner](QDialog* d) {
        if (dynamic_cast<TStructureRefinementDialog*>(d))
            owner = d->parentWidget();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(front, "actionRefine_Structure"));
    EXPECT_EQ(owner, current);
    EXPECT_TRUE(ProgressWindows().isEmpty());
}

// The code sent without an experimental image says so before any dialog; a
// cancelled settings dialog starts nothing and leaves the pointer tool chosen
// (a tool picked for the comparison area does not stay).
TEST_F(StructureRefinementCommandTest, CancelStartsNothing)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    int dialogs = 0;
    SetModalDialogHook([&dialogs](QDialog*) {
        ++dialogs;
        SetCurrentTool(2);
        return int(QDialog::Rejected);
    });
    {
        testsupport::AlertRecorder alerts;
        TCommander commander;
        HandleApplicationCommand(&commander, 'rfst');
        EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("You haven't loaded an experimental image")});
        EXPECT_EQ(dialogs, 0);
    }
    LoadTarget();
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_TRUE(ProgressWindows().isEmpty());
}

// A run that fails once under way (an uncalibrated experimental image) ends with
// "Failed", says why, and its window can be dismissed.
TEST_F(StructureRefinementCommandTest, FailedRunCanBeDismissed)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    fTarget->SetCalibrationUnit(kUnitPixels);
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([](QDialog* d) -> int {
        int chosen = 0;
        if (refinement_ui_fixture::AcceptActiveAtoms(d, chosen))
            return chosen;
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        settings->fSetActiveAtoms->click();
        settings->accept();
        return settings->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    ASSERT_EQ(ProgressWindows().size(), 1);
    QPointer<TStructureRefinementProgressWindow> progress = ProgressWindows().front();
    ASSERT_TRUE(WaitUntilDone(progress));
    EXPECT_FALSE(progress->Succeeded());
    EXPECT_EQ(progress->fStatus->text(), QStringLiteral("Failed"));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().front().contains(QStringLiteral("calibrate"))) << alerts.Alerts().front().toStdString();
    EXPECT_FALSE(progress->fStop->isEnabled());
    ASSERT_TRUE(progress->fDismiss->isEnabled());
    progress->fDismiss->click();
    QApplication::processEvents();
    EXPECT_FALSE(progress);
}

TEST_F(StructureRefinementCommandTest, RefinedStructureOpensInItsOwnSimulationWindow)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    SetModalDialogHook([](QDialog* d) {
        int chosen = 0;
        if (refinement_ui_fixture::AcceptActiveAtoms(d, chosen))
            return chosen;
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        settings->fSetActiveAtoms->click();
        return refinement_ui_fixture::AcceptWithSchedule(settings, "0.01", "1");
    });
    SetStructureRefinementDefaultSeed(5);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    ASSERT_EQ(ProgressWindows().size(), 1);
    TStructureRefinementProgressWindow* progress = ProgressWindows().front();
    ASSERT_TRUE(WaitUntilDone(progress));
    ASSERT_TRUE(progress->fStructure->isEnabled());
    progress->fStructure->click();
    TDisplayWindow* refined = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<TDisplayWindow*>(w); d && d != window)
            refined = d;
    ASSERT_TRUE(refined);
    EXPECT_EQ(refined->windowTitle(), QStringLiteral("Simulation: Refined-columns"));
    EXPECT_EQ(refined->Simulation()->mSpecimen->atoms[0].x, progress->Engine().mSpecimen->atoms[0].x);
}

// "Show refined structure upon completed run" opens the refined structure at
// the end of a Refine Structure run; a run in its progress window asked for
// by a script's run(1), on an engine with the same setting, opens none.
TEST_F(StructureRefinementCommandTest, OnlyTheCommandsRunOpensTheRefinedStructureByItself)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    auto refinedWindows = [window] {
        QList<TDisplayWindow*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TDisplayWindow*>(w); d && d != window)
                out << d;
        return out;
    };
    SetModalDialogHook([](QDialog* d) {
        int chosen = 0;
        if (refinement_ui_fixture::AcceptActiveAtoms(d, chosen))
            return chosen;
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        settings->fSetActiveAtoms->click();
        settings->fShowRefinedStructure->setChecked(true);
        return refinement_ui_fixture::AcceptWithSchedule(settings, "0.01", "1");
    });
    SetStructureRefinementDefaultSeed(5);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    SetModalDialogHook({});
    ASSERT_EQ(ProgressWindows().size(), 1);
    TStructureRefinementProgressWindow* progress = ProgressWindows().front();
    ASSERT_TRUE(WaitUntilDone(progress));
    ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
    QList<TDisplayWindow*> opened = refinedWindows();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front()->windowTitle(), QStringLiteral("Simulation: Refined-columns"));
    EXPECT_EQ(opened.front()->Simulation()->mSpecimen->atoms[0].x, progress->Engine().mSpecimen->atoms[0].x);
    opened.front()->SetModified(false);
    delete opened.front();

    auto engine = std::make_unique<StructureRefinement>(*window->Simulation());
    engine->mShowFinalStructure = true;
    engine->mAnnealing.startTemperature = 0.01f;
    engine->mAnnealing.numAttemptsPerTemp = 1;
    if (engine->mRefinementList.numGroups == 0) {
        SetActiveAtomsInRect(*engine, 0.2f, 0.0f, 0.4f, 1.0f);
        engine->mRefinementFlags = 3;
        engine->BuildGroupsOfActiveAtoms();
    }
    ASSERT_GT(engine->mRefinementList.numGroups, 0);
    // As the script's run(1) calls it: no dialog, with the progress window.
    ASSERT_TRUE(RunStructureRefinement(engine.get(), false, true));
    EXPECT_EQ(ProgressWindows().size(), 2);
    EXPECT_TRUE(refinedWindows().isEmpty());
}

// The window as the run shows it: the model, the computed and experimental
// images, the graph and the energies; the log file and the movie of the
// window written beside the structure's file under the run's name; Minimize
// Bond Energy asks for the force constant of the retained Tersoff settings
// and the run minimises with it; the settings are proposed as
// "<structure>_ref.txt".
TEST_F(StructureRefinementCommandTest, WindowShowsTheRunWritesLogAndMovieAndMinimisesOnRequest)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    // A previous run on this structure left Tersoff with its force constant.
    {
        auto retained = std::make_unique<StructureRefinement>(*window->Simulation());
        retained->mBondingPotentialType = 2;
        retained->mStartingForceConstant = 10;
        // Every move is vetoed by its bond energy: the run goes on at its
        // first temperature until it is stopped, whatever the timing.
        retained->mMaxAllowedChangeInPairPotential = -1e9;
        gRefinementSettings = std::move(retained);
    }
    QStringList log;
    static QStringList* sLog = nullptr;
    sLog = &log;
    SetLogHandler([](const QString& text) { *sLog << text; });
    SetModalDialogHook([](QDialog* d) {
        int chosen = 0;
        if (refinement_ui_fixture::AcceptActiveAtoms(d, chosen))
            return chosen;
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        settings->fSetActiveAtoms->click();
        settings->fFlags[2]->setChecked(false);
        settings->fAttempts->setText(QStringLiteral("100000"));  // runs until stopped
        settings->fCutoff->setText(QStringLiteral("0.0"));
        settings->fCreateLogFile->setChecked(true);
        settings->fCreateMovieFile->setChecked(true);
        settings->fFrameInterval->setText(QStringLiteral("0"));
        settings->fIncludeBondDistance->setChecked(true);
        settings->accept();
        return settings->result();
    });
    SetStructureRefinementDefaultSeed(4711);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    ASSERT_EQ(ProgressWindows().size(), 1);
    QPointer<TStructureRefinementProgressWindow> progress = ProgressWindows().front();
    ASSERT_TRUE(progress->IsRunning());
    EXPECT_EQ(progress->fStatus->text(), QStringLiteral("Running..."));
    EXPECT_TRUE(progress->fMinimize->isEnabled());
    EXPECT_FALSE(progress->fDismiss->isEnabled());
    auto label = [&](const char* name) {
        // File-name labels hold the whole path in their tool tip.
        const auto* l = progress->findChild<QLabel*>(QLatin1String(name));
        return l->toolTip().isEmpty() ? l->text() : QFileInfo(l->toolTip()).fileName();
    };
    auto waitFor = [](auto condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 300000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return progress->Graph()->PointCount() >= 1; }));
    EXPECT_TRUE(label("logFileName").startsWith(QStringLiteral("columns_")));
    EXPECT_TRUE(label("logFileName").endsWith(QStringLiteral(".log")));
    EXPECT_EQ(label("movieFileName"), QString(label("logFileName")).replace(QStringLiteral(".log"), QStringLiteral(".mpg")));
    EXPECT_TRUE(label("temperature").startsWith(QStringLiteral("T=")));
    EXPECT_NE(label("imageEnergy"), QStringLiteral(" - "));
    EXPECT_NE(label("bondPotential"), QStringLiteral("N/A"));
    auto* calculated = progress->findChild<TImageWidget*>(QStringLiteral("calculatedImage"));
    ASSERT_TRUE(calculated && calculated->Image());
    EXPECT_EQ(calculated->Image()->GetName(), QStringLiteral("Calculated Image"));
    auto* crystal = progress->findChild<CCrystalWidget*>(QStringLiteral("crystal"));
    ASSERT_TRUE(crystal && crystal->Crystal());

    // Minimize Bond Energy: the force constant is asked for, proposing the start value.
    QString proposed;
    SetModalDialogHook([&proposed](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>();
        if (!edit)
            return int(QDialog::Rejected);
        proposed = edit->text();
        edit->setText(QStringLiteral("25"));
        return int(QDialog::Accepted);
    });
    progress->fMinimize->click();
    SetModalDialogHook({});
    EXPECT_EQ(proposed, QStringLiteral("10"));
    ASSERT_TRUE(waitFor([&] {
        return log.join(QString()).contains(
            QStringLiteral("Performing Molecular Energy Minimization. Force Constant = 25.00"));
    }));
    // Closing is refused while the run goes on.
    progress->close();
    EXPECT_TRUE(progress && progress->isVisible());
    progress->fStop->click();
    ASSERT_TRUE(WaitUntilDone(progress));
    EXPECT_EQ(progress->fStatus->text(), QStringLiteral("Canceled"));
    EXPECT_FALSE(progress->fMinimize->isEnabled());
    EXPECT_TRUE(progress->fSaveSettings->isEnabled());
    EXPECT_FALSE(progress->Movie().IsOpen());
    EXPECT_GE(progress->Movie().FrameCount(), 3);

    const QString logPath = fDir.filePath(label("logFileName"));
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << logPath.toStdString();
    EXPECT_TRUE(logFile.readLine().startsWith("SuccessIndex\t#Successful-Tries\tChi-Square"));
    QFile movie(fDir.filePath(label("movieFileName")));
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    const QByteArray bytes = movie.readAll();
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\x01\xb3", 4));
    EXPECT_EQ(bytes.right(4), QByteArray("\x00\x00\x01\xb7", 4));
    EXPECT_EQ(progress->DefaultSettingsFileName(), QStringLiteral("columns_ref.txt"));

    progress->fDismiss->click();
    QApplication::processEvents();
    EXPECT_FALSE(progress);
    gRefinementSettings.reset();
}

namespace structure_refinement_command_test {

// Oxygen, silicon and aluminium in a P1 cell; the structure lists its atom
// types per element, by atomic number: O, Al, Si.
inline QByteArray ThreeTypeCell()
{
    return QByteArray("Three types\n1\n5.000000 5.000000 5.000000 90.000000 90.000000 90.000000\n2.0 0\n0 0 1\n"
                      "1 1 0 0 0\n3 3\n1 O 0.1 0.1 0 0.5 1.0\n2 Si 0.5 0.5 0.5 0.5 1.0\n3 Al 0.7 0.2 0 0.5 1.0\n"
                      "CM300 0.6 20 0.2\n300\n0 0\n20\nNO\n-400\n2.0 0\n 0 0 0 0\nx,y,z\n");
}

// The engine opened on that cell, written into dir.
inline void OpenThreeTypes(const QTemporaryDir& dir, StructureRefinement& e)
{
    const QString path = dir.filePath(QStringLiteral("three.at"));
    ASSERT_TRUE(structure_refinement_fixtures::WriteCell(path, ThreeTypeCell()));
    QString error;
    ASSERT_TRUE(e.Open(path, error)) << error.toStdString();
}

} // namespace structure_refinement_command_test

// "Bond Distance 'Energy'": the bond lines, their means on opening, the sum
// of the chosen types' radii, 2d bonds read back, the potential's labels,
// and what OK and Cancel leave in the engine.
// A movie that cannot be written is told with the writer's reason; the run
// that asked for it goes on without it.
TEST(RefinementMovie, AMovieThatCannotBeWrittenIsTold)
{
    QTemporaryDir dir;
    QWidget window;
    window.resize(64, 48);
    testsupport::AlertRecorder alerts;
    TRefinementMovie movie;
    EXPECT_FALSE(movie.Open(dir.filePath("missing/run.mpg"), &window, 0));
    EXPECT_FALSE(movie.IsOpen());
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Failed to start the movie recorder\nCould not open the movie file"));
    movie.Frame(&window, true);
    EXPECT_EQ(movie.FrameCount(), 0);
}

TEST(ChemicalBondDialog, BondLinesMeansPotentialAndWhatTheEngineKeeps)
{
    EXPECT_EQ(ChemicalBondLine("C", "O", 1.42, 1.0, false), QStringLiteral("C  - O  : 1.420 : 1.000 : 3d"));
    QTemporaryDir dir;
    StructureRefinement e;
    ASSERT_NO_FATAL_FAILURE(OpenThreeTypes(dir, e));
    {
        TChemicalBondDialog d(e);
        EXPECT_EQ(d.fDistance->text(), QStringLiteral("2.000"));
        EXPECT_EQ(d.fEnergy->text(), QStringLiteral("1.000"));
        EXPECT_EQ(d.fFirstAtom->count(), 3);
        EXPECT_FALSE(d.fAddBond->isEnabled());
        // O with Al: the sum of their radii.
        d.selectFirstAtom(d.fFirstAtom->item(0));
        d.selectSecondAtom(d.fSecondAtom->item(1));
        ASSERT_TRUE(d.fAddBond->isEnabled());
        const double sum = e.mCrystal->mBasisAtoms[0].radius + e.mCrystal->mBasisAtoms[1].radius;
        EXPECT_EQ(d.fDistance->text(), QString::asprintf("%.3f", sum));
        d.fDistance->setText(QStringLiteral("1.6"));
        d.fEnergy->setText(QStringLiteral("3"));
        d.fTwoDBond->setChecked(true);
        d.fAddBond->click();
        EXPECT_TRUE(e.mIncludeBondDistances);  // at once
        d.reject();
    }
    EXPECT_EQ(e.mChemicalBondData.numberOfBonds, 0);  // Cancel keeps the table
    EXPECT_TRUE(e.mIncludeBondDistances);              // but not the flag
    {
        TChemicalBondDialog d(e);
        d.selectFirstAtom(d.fFirstAtom->item(2));  // Si - Si
        d.selectSecondAtom(d.fSecondAtom->item(2));
        d.fDistance->setText(QStringLiteral("1.4"));
        d.fEnergy->setText(QStringLiteral("1"));
        d.fAddBond->click();
        d.selectFirstAtom(d.fFirstAtom->item(0));
        d.fDistance->setText(QStringLiteral("1.6"));
        d.fEnergy->setText(QStringLiteral("3"));
        d.fTwoDBond->setChecked(true);
        d.fAddBond->click();
        d.accept();
    }
    ASSERT_EQ(e.mChemicalBondData.numberOfBonds, 2);
    EXPECT_EQ(e.mChemicalBondData.bonds[0].typeAtom1, 14);
    EXPECT_TRUE(e.mChemicalBondData.bonds[0].use3Ddistance);
    EXPECT_EQ(e.mChemicalBondData.bonds[1].typeAtom1, 8);
    EXPECT_FALSE(e.mChemicalBondData.bonds[1].use3Ddistance);
    EXPECT_FLOAT_EQ(e.mChemicalBondData.bonds[1].optimumDistance, 1.6f);
    EXPECT_TRUE(e.mIncludeBondDistances);
    e.mBondingPotentialType = 1;
    {
        TChemicalBondDialog d(e);
        EXPECT_EQ(d.fDistance->text(), QStringLiteral("1.500"));
        EXPECT_EQ(d.fEnergy->text(), QStringLiteral("2.000"));
        EXPECT_TRUE(d.fBondList->item(1)->text().endsWith(QStringLiteral(": 2d")));
        EXPECT_EQ(d.fPotentialType->currentText(), QStringLiteral("Tersoff Potential"));
        EXPECT_EQ(d.fEnergyLabel->text(), QStringLiteral("Epsilon:"));  // a choice by program describes nothing
        // Every bond deleted, Lennard-Jones chosen: no bond distances any more.
        d.fBondList->selectAll();
        d.selectBond(d.fBondList->item(0));
        ASSERT_TRUE(d.fDeleteBond->isEnabled());
        d.fDeleteBond->click();
        EXPECT_EQ(d.fBondList->count(), 0);
        d.fPotentialType->setCurrentIndex(0);
        d.specifyPotentialType(0);
        EXPECT_EQ(d.fEnergy->text(), QStringLiteral("0.34"));
        d.accept();
    }
    EXPECT_EQ(e.mChemicalBondData.numberOfBonds, 0);
    EXPECT_EQ(e.mBondingPotentialType, 0);
    EXPECT_FALSE(e.mIncludeBondDistances);
}

// "Define Active Atoms": the structure's atom types on the left unless
// active, the active elements on the right; moves by the current entry; OK
// stores the right-hand list in its order, Cancel nothing.
TEST(ActiveElementsDialog, ListsMovesAndStoresTheActiveElements)
{
    QTemporaryDir dir;
    StructureRefinement e;
    ASSERT_NO_FATAL_FAILURE(OpenThreeTypes(dir, e));
    auto texts = [](QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };

    e.mActiveElementNumber.clear();
    e.mNumActiveElements = 0;
    {
        TActiveElementsDialog d(e);
        EXPECT_EQ(texts(d.fInactive), QStringList({"O", "Al", "Si"}));
        EXPECT_TRUE(texts(d.fActive).isEmpty());
        EXPECT_FALSE(d.fMakeActive->isEnabled());
        d.fInactive->setCurrentRow(-1);
        d.makeActive();  // no current row: nothing moves
        EXPECT_EQ(d.fInactive->count(), 3);
        // Every entry made active, Si first: stored in that order.
        for (int row : {2, 0, 0}) {
            d.fInactive->setCurrentRow(row);
            d.selectInactiveAtom(d.fInactive->currentItem());
            d.fMakeActive->click();
        }
        EXPECT_EQ(texts(d.fActive), QStringList({"Si", "O", "Al"}));
        d.reject();
    }
    EXPECT_EQ(e.mNumActiveElements, 0);  // Cancel

    e.mActiveElementNumber = {14};
    e.mNumActiveElements = 1;
    TActiveElementsDialog d(e);
    EXPECT_EQ(texts(d.fInactive), QStringList({"O", "Al"}));
    EXPECT_EQ(texts(d.fActive), QStringList({"Si"}));
    d.fInactive->setCurrentRow(1);
    d.selectInactiveAtom(d.fInactive->currentItem());
    ASSERT_TRUE(d.fMakeActive->isEnabled());
    d.fMakeActive->click();
    d.accept();
    EXPECT_EQ(e.mNumActiveElements, 2);
    EXPECT_EQ(e.mActiveElementNumber, std::vector<int>({14, 13}));
}

// Reached from the settings dialog: with no element left active there is
// nothing to refine and Refine is off.
TEST_F(StructureRefinementCommandTest, NoActiveElementTurnsRefineOff)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    bool checked = false;
    SetModalDialogHook([&checked](QDialog* d) {
        if (auto* elements = dynamic_cast<TActiveElementsDialog*>(d)) {
            elements->fActive->setCurrentRow(0);
            elements->makeInactive();
            elements->accept();
            return elements->result();
        }
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        EXPECT_TRUE(settings->fSetActiveElements->isEnabled());
        settings->fSetActiveElements->click();
        auto* refine = settings->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
        EXPECT_EQ(refine->text(), QStringLiteral("Refine"));
        EXPECT_FALSE(refine->isEnabled());
        checked = true;
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(ProgressWindows().isEmpty());
}

// "Load Refinement Data From File...": the settings of an earlier run on
// this structure switch the bond groups on; a file of another structure or
// a text that is no settings file is refused with its message and changes
// nothing.
TEST_F(StructureRefinementCommandTest, LoadRefinementDataTakesOnlyThisStructuresSettings)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    QString error;
    const QString ours = fDir.filePath("columns_ref.txt");
    const QString theirs = fDir.filePath("other_ref.txt");
    {
        StructureRefinement earlier(*window->Simulation());
        earlier.mIncludeBondDistances = true;
        earlier.mRunMolecularEnergyMinimization = true;
        ASSERT_TRUE(SaveRefinementSettings(earlier, ours, error)) << error.toStdString();
        earlier.mStructureFileName = QStringLiteral("other.at");
        ASSERT_TRUE(SaveRefinementSettings(earlier, theirs, error)) << error.toStdString();
    }
    const QString broken = fDir.filePath("broken_ref.txt");
    ASSERT_TRUE(structure_refinement_fixtures::WriteCell(broken, QByteArray("not a settings file\n")));
    testsupport::AlertRecorder alerts;
    QString chosen;
    bool checked = false;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = dynamic_cast<QFileDialog*>(d)) {
            EXPECT_EQ(files->windowTitle(), QStringLiteral("Open Refinement File"));
            return ChooseFile(files, chosen);
        }
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        EXPECT_FALSE(settings->fIncludeBondDistance->isChecked());
        for (const QString& path : {theirs, broken}) {
            chosen = path;
            settings->fLoadSettings->click();
            EXPECT_FALSE(settings->fIncludeBondDistance->isChecked());
        }
        chosen = ours;
        settings->fLoadSettings->click();
        EXPECT_TRUE(settings->fIncludeBondDistance->isChecked());
        EXPECT_TRUE(settings->fMolecularMinimization->isChecked());
        EXPECT_TRUE(settings->fMolecularMinimization->isEnabled());
        // Relative entropy compares no local areas and no sparse images.
        settings->fUseLocalMatch->setChecked(true);
        settings->fUseEntropy->click();
        EXPECT_FALSE(settings->fUseLocalMatch->isEnabled());
        EXPECT_FALSE(settings->fUseLocalMatch->isChecked());
        EXPECT_FALSE(settings->fComparePhase->isEnabled());
        settings->fUseChiSquare->click();
        EXPECT_TRUE(settings->fUseLocalMatch->isEnabled());
        checked = true;
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(checked);
    ASSERT_EQ(alerts.Alerts().size(), 2);
    // A text that is no settings file names no structure either.
    for (const QString& alert : alerts.Alerts())
        EXPECT_EQ(alert, QStringLiteral("The refinement settings do not correspond to current structure"));
    gRefinementSettings.reset();
}

// The bond-valence table: the fields' defaults (weight by fitting method) or
// the first entry's values, Add only after both elements were picked, new
// rows inactive, texts read as numbers (no number: 0), the check boxes as
// the entries' activity, and Cancel leaving the list.
TEST(BondValenceDialog, FieldsTableAndTheListItWrites)
{
    QTemporaryDir dir;
    StructureRefinement e;
    ASSERT_NO_FATAL_FAILURE(OpenThreeTypes(dir, e));
    e.mBondStrengthList.clear();
    auto fields = [](TBondValenceDialog& d) {
        QStringList out;
        for (QLineEdit* f : d.fFields)
            out << f->text();
        return out;
    };
    struct Row {
        int fittingMethod;
        const char* weight;
    };
    for (const Row& r : {Row{1, "1.000"}, Row{0, "0.100"}}) {
        e.mAnnealing.fittingMethod = r.fittingMethod;
        TBondValenceDialog d(e);
        EXPECT_EQ(fields(d), QStringList({"1.00", "3.00", "2.00", "0.50", "1.815", "0.370", r.weight}));
        EXPECT_EQ(d.fTable->rowCount(), 0);
        EXPECT_EQ(d.fGlobalWeight->text(), QStringLiteral("0.01"));
    }
    {
        TBondValenceDialog d(e);
        d.rowClicked(0);
        EXPECT_FALSE(d.fAddBond->isEnabled());
        d.selectFirstAtom(d.fFirstAtom->item(2));  // Si
        EXPECT_FALSE(d.fAddBond->isEnabled());
        d.selectSecondAtom(d.fSecondAtom->item(0));  // O
        ASSERT_TRUE(d.fAddBond->isEnabled());
        d.fAddBond->click();
        d.fFields[2]->setText(QStringLiteral("four"));
        d.fFields[6]->setText(QStringLiteral("2.5"));
        d.fAddBond->click();
        ASSERT_EQ(d.fTable->rowCount(), 2);
        EXPECT_EQ(d.fTable->item(0, 0)->checkState(), Qt::Unchecked);
        d.fTable->item(1, 0)->setCheckState(Qt::Checked);
        d.reject();
    }
    EXPECT_TRUE(e.mBondStrengthList.empty());  // Cancel
    {
        TBondValenceDialog d(e);
        d.selectFirstAtom(d.fFirstAtom->item(2));
        d.selectSecondAtom(d.fSecondAtom->item(0));
        d.fAddBond->click();
        d.fFields[2]->setText(QStringLiteral("four"));
        d.fFields[6]->setText(QStringLiteral("2.5"));
        d.fAddBond->click();
        d.fTable->item(1, 0)->setCheckState(Qt::Checked);
        d.accept();
    }
    ASSERT_EQ(e.mBondStrengthList.size(), 2u);
    const TBondStrength& first = e.mBondStrengthList[0];
    EXPECT_EQ(first.firstAtomNdx, 14);
    EXPECT_EQ(first.secondAtomNdx, 8);
    EXPECT_FALSE(first.active);
    EXPECT_TRUE(first.set);
    EXPECT_FLOAT_EQ(first.valenceSum, 2.0f);
    EXPECT_FLOAT_EQ(first.bondValenceR0, 1.815f);
    const TBondStrength& second = e.mBondStrengthList[1];
    EXPECT_TRUE(second.active && second.set);
    EXPECT_FLOAT_EQ(second.valenceSum, 0.0f);  // "four" is no number
    EXPECT_FLOAT_EQ(second.weight, 2.5f);
    // Reopened: the first entry's values, the stored numbers in the table.
    TBondValenceDialog d(e);
    EXPECT_EQ(fields(d), QStringList({"1.00", "3.00", "2.00", "0.50", "1.815", "0.370", "0.100"}));
    EXPECT_EQ(d.fTable->item(0, 7)->text(), QStringLiteral("1.815"));
    EXPECT_EQ(d.fTable->item(0, 4)->text(), QStringLiteral("3"));
    EXPECT_EQ(d.fTable->item(1, 9)->text(), QStringLiteral("2.5"));
}

// ---- with the crystal's symmetry ----

namespace structure_refinement_command_test {

// The image of the gold atom at (0.25, 0.1) in P4 with its copies.
std::unique_ptr<TImage> FourFoldTarget()
{
    QString error;
    QTemporaryDir dir;
    auto truth = structure_refinement_fixtures::OpenCellText(dir, QStringLiteral("truth.at"),
                                                             structure_refinement_fixtures::FourFoldCell(0.25, 0.1), error);
    EXPECT_TRUE(truth) << error.toStdString();
    return truth ? structure_refinement_fixtures::ImageOf(*truth, error) : nullptr;
}

} // namespace structure_refinement_command_test

TEST_F(StructureRefinementCommandTest, IndependentAtomAndItsCopiesRefineTogether)
{
    TDisplayWindow* window = OpenCellWindow(fDir.filePath("fourfold.at"), structure_refinement_fixtures::FourFoldCell(0.275, 0.1));
    ASSERT_TRUE(window);
    fTarget = FourFoldTarget();
    ASSERT_TRUE(fTarget);
    RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    bool offered = false;
    QString summary;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* control = dynamic_cast<TRefinementDialog*>(d)) {
            offered = control->fUseSymmetry->isEnabled();
            // No labels are tags here: the tag buttons stay off.
            EXPECT_FALSE(control->fAddTagGroup->isEnabled());
            EXPECT_FALSE(control->fGroupTagGroup->isEnabled());
            control->fUseSymmetry->click();
            summary = control->fInfo->text();
            control->accept();
            return control->result();
        }
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        EXPECT_TRUE(settings->fSetActiveAtoms->isEnabled());
        settings->fSetActiveAtoms->click();
        settings->fFlags[2]->setChecked(false);  // x and y
        settings->fShift->setText(QStringLiteral("0.2"));
        settings->fCutoff->setText(QStringLiteral("0.0001"));
        settings->fAttempts->setText(QStringLiteral("20"));
        settings->accept();
        return settings->result();
    });
    SetStructureRefinementDefaultSeed(4711);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(offered);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("1 independent atoms (4 symmetry operators)"))) << summary.toStdString();
    TStructureRefinementProgressWindow* progress = FinishedProgressWindow();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
    const StructureRefinement& e = progress->Engine();
    ASSERT_EQ(e.mBasisAtoms.size(), 1u);
    const double x = e.mBasisAtoms[0].x, y = e.mBasisAtoms[0].y;
    EXPECT_LT(std::hypot((x - 0.25) * 6.0, (y - 0.1) * 6.0), 0.05) << x << " " << y;
    // Every copy where the four-fold axis puts the refined atom: (-y, x) among them.
    bool rotated = false;
    for (int i = 0; i < e.mSpecimen->atomCount; ++i)
        rotated = rotated || (std::fabs(e.mSpecimen->atoms[i].x - (1.0 - y)) < 1e-9 &&
                              std::fabs(e.mSpecimen->atoms[i].y - x) < 1e-9);
    EXPECT_TRUE(rotated);
    // The document of the display window is not changed by the refinement.
    EXPECT_DOUBLE_EQ(window->Simulation()->mSpecimen->atoms[0].x, 0.275);
}

TEST_F(StructureRefinementCommandTest, SymmetryIsOfferedOnlyWithMoreThanOneOperator)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    fTarget = FourFoldTarget();
    ASSERT_TRUE(fTarget);
    RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    bool offered = true, deselectable = false;
    QString after;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* control = dynamic_cast<TRefinementDialog*>(d)) {
            offered = control->fUseSymmetry->isEnabled();
            deselectable = control->fDeselectAll->isEnabled();
            control->fDeselectAll->click();
            after = control->fInfo->text();
            return int(QDialog::Rejected);
        }
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        settings->fSetActiveAtoms->click();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_FALSE(offered);
    EXPECT_TRUE(deselectable);
    EXPECT_EQ(after, QStringLiteral("0 atom(s) chosen for refinement"));  // nothing is picked after Deselect All
}

// With a sparse image the refined structure was compared with, the window
// keeps a copy of it: "Save Sparse Image..." saves it and offers the model
// to go with it (saved once, then both buttons are done); a double click on
// the model opens the current model in a crystal window of its own.
TEST_F(StructureRefinementCommandTest, SparseImageIsSavedWithTheModelAndTheModelOpensOnDoubleClick)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    InstallCrystalWindowSeams();
    static int savedImages = 0;
    static double savedSum = 0.0;
    savedImages = 0;
    savedSum = 0.0;
    const TImageFileWriters oldWriters = ImageFileWriters();
    TImageFileWriters writers = oldWriters;
    writers.saveAs = [](TImage& image) {
        ++savedImages;
        const TArray& a = *image.GetArray();
        for (long long i = 0; i < a.Count(); ++i)
            savedSum += a.Data()[i];
        return true;
    };
    SetImageFileWriters(writers);
    const QString structurePath = fDir.filePath("refined-here.at");
    QStringList questions;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* control = dynamic_cast<TRefinementDialog*>(d)) {
            control->fSparseImage->setChecked(true);
            control->fElectronCount->setText(QStringLiteral("50"));
            control->accept();
            return control->result();
        }
        if (auto* ask = dynamic_cast<TTwoButtonDialog*>(d)) {
            if (auto* text = ask->findChild<QLabel*>())
                questions << text->text();
            ask->accept();
            return ask->result();
        }
        if (auto* files = dynamic_cast<QFileDialog*>(d)) {
            return ChooseFile(files, structurePath);
        }
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        EXPECT_TRUE(settings->fSetActiveAtoms->isEnabled());
        settings->fSetActiveAtoms->click();
        return refinement_ui_fixture::AcceptWithSchedule(settings, "0.01", "1");
    });
    SetStructureRefinementDefaultSeed(9);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    ASSERT_EQ(ProgressWindows().size(), 1);
    TStructureRefinementProgressWindow* progress = ProgressWindows().front();
    ASSERT_TRUE(WaitUntilDone(progress));
    ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
    ASSERT_TRUE(progress->Engine().mCurrentSparseImage);
    ASSERT_TRUE(progress->FinalSparseImage());

    // The kept copy is the sparse image of the accepted structure.
    double expectedSum = 0.0;
    const TArray& kept = *progress->Engine().mCurrentSparseImage->GetArray();
    for (long long i = 0; i < kept.Count(); ++i)
        expectedSum += kept.Data()[i];
    ASSERT_TRUE(progress->fSaveSparseImage->isEnabled());
    progress->fSaveSparseImage->click();
    EXPECT_EQ(savedImages, 1);
    EXPECT_DOUBLE_EQ(savedSum, expectedSum);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Do you want to save the model to go with the sparse image")});
    EXPECT_TRUE(QFileInfo::exists(structurePath));
    EXPECT_TRUE(progress->ModelSaved());
    EXPECT_TRUE(progress->SparseImageSaved());
    // Both are saved: neither is offered again.
    EXPECT_FALSE(progress->fSaveSparseImage->isEnabled());
    EXPECT_FALSE(progress->fSaveStructure->isEnabled());
    SetImageFileWriters(oldWriters);

    // The current model in its own crystal window.
    auto* crystal = progress->findChild<CCrystalWidget*>(QStringLiteral("crystal"));
    ASSERT_TRUE(crystal);
    const QPointF centre(128, 128);
    QMouseEvent click(QEvent::MouseButtonDblClick, centre, crystal->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(crystal, &click);
    TCrystalWindow* model = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = dynamic_cast<TCrystalWindow*>(w))
            model = c;
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->windowTitle().endsWith(QStringLiteral("Current Model"))) << model->windowTitle().toStdString();
    delete model;
}

// A structure viewed along a zone is refined in its projected cell: "Save
// Structure..." writes that cell, which is viewed along its own c, so the file
// opened again has the zone (0, 0, 1, 0), the 2 A repeat along the beam as c
// and the refined atoms: for a cell viewed along [1 0 0] and for hexagonal
// axes viewed along [0 0 0 1].
TEST_F(StructureRefinementCommandTest, SavedStructureIsViewedAlongItsOwnC)
{
    const struct {
        const char* name;
        const char* head;  // space group, cell, resolution and zone lines
        const char* atom;  // the displaced atom's coordinates before the shift
        const char* other;
    } rows[] = {
        {"along-a", "1\n2.000000 6.000000 6.000000 90.000000 90.000000 90.000000\n2.5 0\n1 0 0\n", "0 %1 0.5",
         "0 0.75 0.5"},
        {"hexagonal", "1-h\n6.000000 6.000000 2.000000 90.000000 90.000000 120.000000\n2.5 0\n0 0 0 1\n",
         "%1 0.5 0", "0.75 0.5 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto cellText = [&row](double shifted) {
            const QString atom = QString::fromLatin1(row.atom).arg(shifted, 0, 'f', 6);
            return QByteArray("Zone cell\n") + row.head + "1 1 0 0 0\n2 1\n1 Au " + atom.toLatin1() +
                   " 0.5 1.0\n1 Au " + row.other + " 0.5 1.0\n" +
                   "CM300 0.6 20 0.2\n300\n0 0\n20\nNO\n-400\n2.0 0\n 0 0 0 0\nx,y,z\n";
        };
        TDisplayWindow* window = OpenCellWindow(fDir.filePath(QString::fromLatin1(row.name) + ".at"), cellText(0.275));
        ASSERT_TRUE(window);
        QString error;
        QTemporaryDir truthDir;
        auto truth = structure_refinement_fixtures::OpenCellText(truthDir, QStringLiteral("truth.at"), cellText(0.25),
                                                                 error);
        ASSERT_TRUE(truth) << error.toStdString();
        fTarget = structure_refinement_fixtures::ImageOf(*truth, error);
        ASSERT_TRUE(fTarget) << error.toStdString();
        RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));

        const QString saved = fDir.filePath(QStringLiteral("refined %1.at").arg(QString::fromLatin1(row.name)));
        SetModalDialogHook([&](QDialog* d) {
            if (auto* files = dynamic_cast<QFileDialog*>(d)) {
                return ChooseFile(files, saved);
            }
            int chosen = 0;
            if (refinement_ui_fixture::AcceptActiveAtoms(d, chosen))
                return chosen;
            auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
            if (!settings)
                return int(QDialog::Rejected);
            settings->fSetActiveAtoms->click();
            return refinement_ui_fixture::AcceptWithSchedule(settings, "0.01", "2", "0.2");
        });
        SetStructureRefinementDefaultSeed(31);
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
        ASSERT_EQ(ProgressWindows().size(), 1);
        TStructureRefinementProgressWindow* progress = ProgressWindows().front();
        ASSERT_TRUE(WaitUntilDone(progress));
        ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
        ASSERT_TRUE(progress->fSaveStructure->isEnabled());
        progress->fSaveStructure->click();
        EXPECT_TRUE(progress->ModelSaved());

        std::unique_ptr<TSimulationDocument> reopened = TSimulationDocument::Open(saved, error);
        ASSERT_TRUE(reopened) << error.toStdString();
        const TSpecimen& s = *reopened->Simulation()->mSpecimen;
        const TVector& zone = s.zoneAxis;
        EXPECT_EQ((std::vector<double>{zone.x, zone.y, zone.z, zone.w}), (std::vector<double>{0, 0, 1, 0}));
        EXPECT_NEAR(s.c, 2.0, 1e-5);
        const TSpecimen& refined = *progress->Engine().mSpecimen;
        ASSERT_EQ(s.atomCount, refined.atomCount);
        for (int i = 0; i < s.atomCount; ++i) {
            EXPECT_NEAR(s.atoms[i].x, refined.atoms[i].x, 1e-5) << i;
            EXPECT_NEAR(s.atoms[i].y, refined.atoms[i].y, 1e-5) << i;
            EXPECT_NEAR(s.atoms[i].z, refined.atoms[i].z, 1e-5) << i;
        }
        progress->close();
        delete window;
        RegisterExperimentalImage(nullptr, QString());
        QApplication::processEvents();
    }
}

// The program's question for a refinement saved without a path: the save
// dialog, opened on the default name in the structure's folder.
TEST_F(StructureRefinementCommandTest, SaveWithoutAPathAsksWithTheSaveDialog)
{
    InstallStructureRefinementCommand();
    QString error;
    auto e = structure_refinement_fixtures::OpenCellText(fDir, QStringLiteral("fourfold.at"),
                                                         structure_refinement_fixtures::FourFoldCell(0.25, 0.1), error);
    ASSERT_TRUE(e) << error.toStdString();
    const QString chosen = fDir.filePath(QStringLiteral("asked.at"));
    QString prompt, offered;
    SetModalDialogHook([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        if (!files)
            return int(QDialog::Rejected);
        prompt = files->windowTitle();
        offered = files->selectedFiles().value(0);
        return ChooseFile(files, chosen);
    });
    EXPECT_TRUE(e->Save(QString(), error)) << error.toStdString();
    SetModalDialogHook({});
    EXPECT_EQ(prompt, QStringLiteral("Save structure file as:"));
    EXPECT_TRUE(offered.endsWith(QStringLiteral("/Refined-fourfold.at"))) << offered.toStdString();
    EXPECT_TRUE(QFile::exists(chosen));
}

// "Start from Saved Sparse Image": the counted image of the structure a
// previous run ended with, chosen with "Select Sparse Image", stands for the
// structure the run starts from; every move is judged against it. With
// "Accept move ONLY if Image Match improves locally around the atom being
// moved" and the dialog's defaults otherwise, moves are accepted, and they
// bring the displaced column back near the place the experiment was made
// from while the other column stays at its own.
TEST_F(StructureRefinementCommandTest, StartingSparseImageJudgesEveryMove)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    // 10000 electrons per square Angstrom over the displaced structure, saved as a file.
    const QString sparsePath = fDir.filePath("start-sparse.tif");
    {
        QString error;
        QTemporaryDir dir;
        auto start = structure_refinement_fixtures::OpenTwoColumns(dir, 0.275, error);
        ASSERT_TRUE(start) << error.toStdString();
        auto image = structure_refinement_fixtures::ImageOf(*start, error);
        ASSERT_TRUE(image) << error.toStdString();
        std::unique_ptr<TImage> sparse(CreateSparseImage(*image, 360000, 100.0, 2, false, 17));
        ASSERT_TRUE(sparse);
        sparse->SetScale(image->XScale(), image->YScale());
        sparse->SetCalibrationUnit(kUnitAngstrom);
        ASSERT_TRUE(WriteImageFile(*sparse, sparsePath, 5, false));
    }
    static QStringList log;
    log.clear();
    SetLogHandler([](const QString& line) { log << line; });
    TRefineAnswers answers;
    answers.file = sparsePath;
    answers.atoms = [](TRefinementDialog* atoms) {
        atoms->fSparseImage->setChecked(true);
        atoms->fSelectSparseImage->click();
        EXPECT_TRUE(atoms->fStartFromSparseImage->isChecked());
        EXPECT_DOUBLE_EQ(atoms->fElectronCount->text().toDouble(), 10000.0);
    };
    answers.settings = [](TStructureRefinementDialog* settings) { settings->fUseLocalMatch->setChecked(true); };
    TStructureRefinementProgressWindow* progress = RefineAndWait(window, answers, 4711);
    ASSERT_TRUE(progress);
    const StructureRefinement& e = progress->Engine();
    EXPECT_TRUE(e.mUseStartingSparseImage);
    EXPECT_TRUE(e.mUseLocalImageMatch);
    // The loops' reports name how many shifts each accepted.
    int accepted = 0;
    static const QRegularExpression count(QStringLiteral("Number of accepted shifts = (\\d+)"));
    for (auto m = count.globalMatch(log.join(QString())); m.hasNext();)
        accepted += m.next().captured(1).toInt();
    EXPECT_GT(accepted, 0);
    // Truth: the first column at x = 0.25, the second at 0.75, both at y = 0.5 (6 A cell); start 0.15 A off.
    const TAtom& first = e.mSpecimen->atoms[0];
    const TAtom& second = e.mSpecimen->atoms[1];
    EXPECT_LT(std::hypot((first.x - 0.25) * 6.0, (first.y - 0.5) * 6.0), 0.075) << first.x << " " << first.y;
    EXPECT_LT(std::hypot((second.x - 0.75) * 6.0, (second.y - 0.5) * 6.0), 0.075) << second.x << " " << second.y;
}

// The configuration energy the window ends with is the image fit plus the
// bond-distance and bond-valence energies the run included, as the three
// labels beside it show them.
TEST_F(StructureRefinementCommandTest, FinalConfigurationEnergyAddsTheChemicalEnergies)
{
    // The columns 2.85 A apart in a cell 8 A deep: each atom's one bond partner is the other.
    // Both sit half way up the cell, so that no move carries one across a
    // cell face away from its partner, whichever way the draws go.
    QByteArray text = structure_refinement_fixtures::TwoColumnCell(0.275);
    text.replace("6.000000 6.000000 2.000000", "6.000000 6.000000 8.000000");
    text.replace(" 0.5 0 0.5 1.0\n", " 0.5 0.5 0.5 1.0\n");
    TDisplayWindow* window = OpenCellWindow(fDir.filePath("columns.at"), text);
    ASSERT_TRUE(window);
    LoadTarget();
    {
        // A previous run on this structure left an Au-Au bond and an active Au-Au bond valence.
        auto retained = std::make_unique<StructureRefinement>(*window->Simulation());
        TChemicalBond bond;
        bond.typeAtom1 = bond.typeAtom2 = 79;
        bond.optimumDistance = 2.5f;
        bond.weight = 1.0f;
        retained->mChemicalBondData.numberOfBonds = 1;
        retained->mChemicalBondData.bonds[0] = bond;
        TBondStrength valence;
        valence.firstAtomNdx = valence.secondAtomNdx = 79;
        valence.valenceSum = 1.0f;
        retained->mBondStrengthList = {valence};
        gRefinementSettings = std::move(retained);
    }
    TRefineAnswers answers;
    answers.settings = [](TStructureRefinementDialog* settings) {
        settings->fIncludeBondDistance->setChecked(true);
        EXPECT_TRUE(settings->fIncludeBondValence->isEnabled());
        settings->fIncludeBondValence->setChecked(true);
        settings->fStart->setText(QStringLiteral("0.1"));
        settings->fAttempts->setText(QStringLiteral("2"));
    };
    TStructureRefinementProgressWindow* progress = RefineAndWait(window, answers, 4711);
    ASSERT_TRUE(progress);
    auto shown = [&](const char* name) {
        const auto* label = progress->findChild<QLabel*>(QLatin1String(name));
        bool ok = false;
        const double v = label ? label->text().toDouble(&ok) : 0.0;
        EXPECT_TRUE(ok) << name << ": " << (label ? label->text().toStdString() : std::string("none"));
        return v;
    };
    const double fit = shown("imageEnergy"), bond = shown("bondPotential"), valence = shown("bondValenceSum");
    EXPECT_NEAR(fit, progress->Engine().mLastAcceptedFit, 1e-5 * std::abs(fit));
    // Both chemical terms count here, so leaving either out shows.
    EXPECT_GT(std::abs(bond), 1e-3);
    EXPECT_GT(std::abs(valence), 1e-3);
    EXPECT_NEAR(shown("energy"), fit + bond + valence, 1e-4 + 1e-5 * std::abs(fit + bond + valence));
}

// A run whose start already meets the stop value makes no attempt loop: the
// graph says "FINISHED" instead of drawing a curve.
TEST_F(StructureRefinementCommandTest, RunWithoutLoopsShowsFinishedInsteadOfACurve)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    TRefineAnswers answers;
    answers.settings = [](TStructureRefinementDialog* settings) { settings->fCutoff->setText(QStringLiteral("1000")); };
    TStructureRefinementProgressWindow* progress = RefineAndWait(window, answers, 4711);
    ASSERT_TRUE(progress);
    EXPECT_DOUBLE_EQ(progress->Engine().mSpecimen->atoms[0].x, 0.275);  // nothing was tried
    EXPECT_LT(progress->Graph()->PointCount(), 2);
    EXPECT_EQ(progress->Graph()->Message(), QStringLiteral("\tFINISHED"));
    // Both images sit in a black outline.
    for (const char* name : {"calculatedImage", "experimentalImage"}) {
        auto* view = progress->findChild<TImageWidget*>(QLatin1String(name));
        ASSERT_TRUE(view && view->Image()) << name;
        // A view wider than square leaves room beside the fitted image, clear of the view's own frame.
        view->resize(view->width() + 40, view->height());
        view->ResetView();
        const QImage shot = view->grab().toImage();
        const QRect r = view->ImageRect();
        const QRect inside = view->rect().adjusted(3, 3, -3, -3);
        int checked = 0;
        for (int k = 1; k < 8; ++k)
            for (const QPoint& p : {QPoint(r.left(), r.top() + k * r.height() / 8),
                                    QPoint(r.left() + k * r.width() / 8, r.top())})
                if (inside.contains(p)) {
                    ++checked;
                    EXPECT_EQ(shot.pixel(p) & 0xffffffu, 0u) << name << " at " << p.x() << "," << p.y();
                }
        EXPECT_GT(checked, 0) << name;
    }
}

// A complex comparison fitted by real and imaginary parts opens on the real
// part; once the run starts both images show their modulus.
TEST_F(StructureRefinementCommandTest, ComplexRunShowsTheModulusFromItsStart)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    fTarget->MakeComplex();
    ASSERT_TRUE(fTarget->IsComplex());
    TRefineAnswers answers;
    answers.settings = [](TStructureRefinementDialog* settings) {
        settings->fCutoff->setText(QStringLiteral("1000"));
        settings->fCompareExitWave->click();
        settings->fRealImaginary->click();
    };
    TStructureRefinementProgressWindow* progress = RefineAndWait(window, answers, 4711);
    ASSERT_TRUE(progress);
    ASSERT_EQ(progress->Engine().mAnnealing.imageComparisonType, 4);
    ASSERT_EQ(progress->Engine().mAnnealing.complexFittingMethod, 0);
    EXPECT_EQ(progress->DisplayMode(), int(kShowModulus));
    auto* modulus = progress->findChild<QRadioButton*>(QStringLiteral("showModulus"));
    ASSERT_TRUE(modulus);
    EXPECT_TRUE(modulus->isChecked());
    for (const char* name : {"calculatedImage", "experimentalImage"}) {
        auto* view = progress->findChild<TImageWidget*>(QLatin1String(name));
        ASSERT_TRUE(view && view->Image()) << name;
        EXPECT_EQ(view->Image()->GetComplexDisplayMode(), int(kShowModulus)) << name;
    }
}
