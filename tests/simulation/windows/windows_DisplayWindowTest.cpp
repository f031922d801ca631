// The simulation document window: placement, binding, the enable rules of
// its menus as a user opens them, closing with unsaved changes, Save As.
#include "WindowFixtures.h"

#include <cstring>

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>

#include "core/DefaultFolder.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "simulation/windows/SimulationWindows.h"
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "app/window/WindowPlacement.h"
#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectInfo.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/TSpecimen.h"
#include "core/ui/DialogRunner.h"
#include "support/MenuTitles.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

class DisplayWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetModalDialogHook({});
        ClearScrap();
    }
};

TEST_F(DisplayWindowTest, WindowsArePlacedThirtyPixelsApartAndTheNewestIsFront)
{
    const int before = TDisplayWindow::DisplayWindowCount();
    auto* a = new TDisplayWindow;
    auto* b = new TDisplayWindow;
    EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), before + 2);
    // Each asks for 900 x 700 thirty pixels on; the screen's available area
    // has the last word (the test screen is smaller than the window).
    EXPECT_EQ(TDisplayWindow::PlacementFor(before + 1) - TDisplayWindow::PlacementFor(before), QPoint(30, 30));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (TDisplayWindow* w : {a, b}) {
        EXPECT_TRUE(area.contains(w->geometry().marginsAdded(FrameMarginsOf(w))));
        EXPECT_EQ(w->width(), std::min(900, area.width() - FrameMarginsOf(w).left() - FrameMarginsOf(w).right()));
    }
    EXPECT_EQ(FrontDisplayWindow(), b);
    // Destroying a window that is not the front display window leaves the front one alone.
    delete a;
    EXPECT_EQ(FrontDisplayWindow(), b);
    delete b;
    EXPECT_EQ(FrontDisplayWindow(), nullptr);
    EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), before);
}

TEST_F(DisplayWindowTest, AnEmptyWindowKeepsEveryMenuTitleInView)
{
    testsupport::TSmallApplicationFont smallFont;
    auto* w = new TDisplayWindow;
    testsupport::ExpectEveryMenuTitleInView(*w);
    delete w;
}

TEST_F(DisplayWindowTest, BindingShowsTheSpecimenCellAndNamesTheWindow)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    EXPECT_FALSE(w->handleCommand('eras')) << "no document: no command is taken";
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_TRUE(w->Document());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Simulation: SrTiO3"));
    EXPECT_EQ(CurrentSimulation(), w->Simulation());
    ASSERT_TRUE(w->DisplayObjects());
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 1);
    EXPECT_EQ(w->DisplayObjects()->GetHead()->GetType(), std::uint32_t('spec'));
    ASSERT_TRUE(w->DisplayObjects()->GetHead()->GetInfo());
    EXPECT_STREQ(w->DisplayObjects()->GetHead()->GetInfo()->GetName(), "Specimen Unit Cell [0,0,1]");
    // 'oera' twice leaves automatic erase as it was.
    EXPECT_TRUE(w->AutomaticErase());
    EXPECT_TRUE(w->handleCommand('oera'));
    EXPECT_FALSE(w->AutomaticErase());
    EXPECT_TRUE(w->handleCommand('oera'));
    EXPECT_TRUE(w->AutomaticErase());
    EXPECT_TRUE(w->handleCommand('eras'));
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 0);
    delete w;
}

TEST_F(DisplayWindowTest, FreshDocumentMenusFollowTheSimulationState)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    struct Row {
        const char* action;
        bool reachable;
    };
    const Row rows[] = {
        {"actionFull_Calculation", true},
        {"actionCalculate_Projected_Potentials", true},
        {"actionCalculate_ExitWavefunctions", false},
        {"actionCalculate_Images", false},
        {"actionCalculate_Imageplane_Wavefunctions", false},
        {"actionErase_Display", true},
        {"actionAutomatic_Erase", true},
        {"actionAtom_Overlay", true},
        {"actionUnitcell_Is_Entire_Specimen", true},
        {"actionModify_Specimen_Bounds", false}, // its dialog is not there, and the specimen is not bounded
        {"actionSave", true},
        {"actionPasteInto", false},              // nothing on the clipboard
        {"actionObject_Info", false},            // a crystal view is selected
    };
    for (const Row& r : rows)
        EXPECT_EQ(ItemReachable(w, r.action), r.reachable) << r.action;
    EXPECT_TRUE(w->findChild<QAction*>("actionAutomatic_Erase")->isChecked());
    // Items are never enabled and silent: every reachable Calculate item has a command.
    delete w;
}

TEST_F(DisplayWindowTest, UnitCellAsEntireSpecimenMakesOldResultsStaleAndCalculatesAgain)
{
    QTemporaryDir dir;
    TDisplayWindow* w = CalculatedSrTiO3Window(dir);
    TSimulationDocument* doc = w->Document();
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(doc && sim);
    ASSERT_TRUE(sim->CalculationState() & kStateImages);
    ASSERT_FALSE(ItemReachable(w, "actionFull_Calculation")) << "everything is calculated";
    const double unboxedC = doc->Specimen()->c;
    doc->modified = false;

    ASSERT_TRUE(TriggerItem(w, "actionUnitcell_Is_Entire_Specimen"));
    TSpecimen* specimen = doc->Specimen();
    ASSERT_TRUE(specimen->bounded);
    EXPECT_NE(specimen->c, unboxedC) << "the box is another cell";
    // Results of the old cell are stale: everything can be calculated again.
    EXPECT_EQ(sim->CalculationState(), kStateParameters);
    EXPECT_EQ(doc->calculationState, kStateParameters);
    EXPECT_TRUE(doc->modified);
    const struct {
        const char* action;
        bool reachable;
    } rows[] = {{"actionFull_Calculation", true},
                {"actionCalculate_Projected_Potentials", true},
                {"actionCalculate_ExitWavefunctions", false},
                {"actionCalculate_Images", false}};
    for (const auto& r : rows)
        EXPECT_EQ(ItemReachable(w, r.action), r.reachable) << r.action;
    // The specimen answers for its own item: checked while it is bounded.
    EXPECT_TRUE(w->findChild<QAction*>("actionUnitcell_Is_Entire_Specimen")->isChecked());
    // The simulation works on the new cell.
    EXPECT_NEAR(sim->mSliceThickness, specimen->c / std::max<int>(1, specimen->slicesPerCell), 1e-4);

    // A full calculation of the box shows its images without a complaint about the old files.
    sim->mRunControl.threads = 2;
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([](QDialog*) { return int(QDialog::Accepted); });
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w, 600000));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_TRUE(sim->CalculationState() & kStateImages);
    EXPECT_FALSE(ItemReachable(w, "actionFull_Calculation"));
    CloseWindowsTitled(QString());
    delete w;
}

// A listener registered with the window for a code takes that code over: the
// window does nothing of its own, and for 'mono' only marks the document changed.
TEST_F(DisplayWindowTest, ACodeAListenerTakesOverIsLeftToIt)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulationDocument* doc = w->Document();
    ASSERT_TRUE(doc && doc->Specimen());
    {
        TListener taker;
        w->AddListenerForCode(&taker, TCommandCode('calc'));
        w->AddListenerForCode(&taker, TCommandCode('mono'));
        testsupport::AlertRecorder alerts;
        SetModalDialogHook([](QDialog*) { return int(QDialog::Accepted); });
        ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
        EXPECT_FALSE(w->IsCalculating());
        EXPECT_EQ(w->Simulation()->CalculationState() & kStateImages, 0);
        doc->modified = false;
        doc->parametersChanged = false;
        EXPECT_TRUE(w->handleCommand('mono'));
        EXPECT_TRUE(doc->parametersChanged) << "results no longer match the parameters";
        EXPECT_FALSE(doc->modified);
        EXPECT_FALSE(doc->Specimen()->bounded) << "the cell stays the specimen it was";
        SetModalDialogHook({});
    }
    // Without the listener the window calculates again.
    w->Simulation()->mRunControl.threads = 2;
    SetModalDialogHook([](QDialog*) { return int(QDialog::Accepted); });
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w, 600000));
    SetModalDialogHook({});
    EXPECT_TRUE(w->Simulation()->CalculationState() & kStateImages);
    CloseWindowsTitled(QString());
    delete w;
}

TEST_F(DisplayWindowTest, MenusOfAWindowThatIsNotFrontStayAsTheyAre)
{
    QTemporaryDir dir;
    auto* back = new TDisplayWindow;
    back->SetDocument(OpenSrTiO3(dir));
    QAction* full = back->findChild<QAction*>("actionFull_Calculation");
    ASSERT_TRUE(full);
    auto* front = new TDisplayWindow; // now the front display window, without a document
    full->setEnabled(false);
    QMetaObject::invokeMethod(back->findChild<QMenu*>("menuCalculate"), "aboutToShow");
    EXPECT_FALSE(full->isEnabled());
    delete front;
    delete back;
}

TEST_F(DisplayWindowTest, SaveAsItemNamesTheWindowAndP1HasItsOwnItem)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    QMetaObject::invokeMethod(w->findChild<QMenu*>("menuFILE"), "aboutToShow");
    EXPECT_EQ(w->findChild<QAction*>("actionSave_As")->text(), QStringLiteral("Save \"Simulation: SrTiO3\" As..."));
    EXPECT_TRUE(ItemReachable(w, "actionSave_As_P1"));
    delete w;
}

TEST_F(DisplayWindowTest, ConvertingToMonoclinicShowsTheNewCellAndSaysSo)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_TRUE(w->Document());
    TCrystal* crystal = w->Document()->Crystal();
    ASSERT_TRUE(crystal);
    ASSERT_EQ(crystal->basisAtomCount, 3); // Sr, Ti, O in Pm-3m
    static QStringList logged;
    static int logsShown = 0;
    logged.clear();
    logsShown = 0;
    SetLogHandler([](const QString& text) { logged << text; });
    SetShowLogHandler([] { ++logsShown; });
    const bool triggered = TriggerItem(w, "actionConvertToMonoclinic");
    SetLogHandler(nullptr);
    SetShowLogHandler(nullptr);
    ASSERT_TRUE(triggered);
    // The five atoms of the cell are the basis of P 1 now.
    EXPECT_EQ(crystal->operatorCount, 1);
    EXPECT_EQ(crystal->basisAtomCount, 5);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.last().startsWith("Converted to P 1: 5 atoms")) << logged.last().toStdString();
    EXPECT_EQ(logsShown, 1);
    EXPECT_TRUE(w->IsModified());
    ASSERT_TRUE(w->DisplayObjects());
    EXPECT_EQ(w->DisplayObjects()->GetHead()->GetType(), std::uint32_t('spec'));
    w->SetModified(false);
    w->Document()->modified = false;
    delete w;
}

TEST_F(DisplayWindowTest, ClosingAModifiedDocumentAlwaysAsks)
{
    QTemporaryDir dir;
    QString path;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir, &path));
    w->Document()->modified = true;
    int asked = 0;
    int answer = QMessageBox::Cancel;
    SetModalDialogHook([&](QDialog* d) {
        ++asked;
        EXPECT_TRUE(qobject_cast<QMessageBox*>(d)->text().startsWith("The Structure 'SrTiO3'\nhas been modified."))
            << qobject_cast<QMessageBox*>(d)->text().toStdString();
        return answer;
    });
    // Cancel keeps the window, with Alt held too.
    SetAltKeyDown(true);
    EXPECT_FALSE(w->close());
    SetAltKeyDown(false);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->Document()->modified);
    // Discard closes without writing the file.
    const QDateTime written = QFileInfo(path).lastModified();
    answer = QMessageBox::Discard;
    QPointer<TDisplayWindow> guard(w);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(asked, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
}

TEST_F(DisplayWindowTest, CancelledSaveAsKeepsTheDocument)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulationDocument* before = w->Document();
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    ASSERT_TRUE(TriggerItem(w, "actionSave_As"));
    EXPECT_EQ(w->Document(), before);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Simulation: SrTiO3"));
    delete w;
}

// Save As proposes the document's own path, and for a document never saved
// the name of its crystal.
TEST_F(DisplayWindowTest, SaveAsProposesThePathElseTheCrystalsName)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    QString proposed;
    SetModalDialogHook([&proposed](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d))
            proposed = files->selectedFiles().value(0);
        return int(QDialog::Rejected);
    });
    const QString path = w->Document()->path;
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(TriggerItem(w, "actionSave_As"));
    EXPECT_EQ(QFileInfo(proposed).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
    std::strcpy(w->Document()->Crystal()->name, "Perovskite");
    w->Document()->path.clear();
    EXPECT_TRUE(w->handleCommand('svas'));
    SetModalDialogHook({});
    EXPECT_EQ(QFileInfo(proposed).completeBaseName(), QStringLiteral("Perovskite"));
    w->Document()->SetFilePath(path);
    delete w;
}

// New Simulation starts in the simulation folder, which becomes the
// application's default folder when that is still empty.
TEST_F(DisplayWindowTest, NewSimulationSetsAnEmptyDefaultFolder)
{
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    QSettings().setValue(QStringLiteral("simulation/opendirectory"), dir.path());
    const QString kept = gDefaultImageFolder;
    gDefaultImageFolder.clear();
    QString proposed;
    SetModalDialogHook([&proposed](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d))
            proposed = files->selectedFiles().value(0);
        return int(QDialog::Rejected);
    });
    InstallSimulationWindows();
    EXPECT_TRUE(RunApplicationCommand("actionNew_Normal_Structure", ""));
    SetModalDialogHook({});
    RegisterStructureFileOpener({});
    RegisterApplicationCommand("actionNew_Normal_Structure", {});
    EXPECT_EQ(gDefaultImageFolder, dir.path());
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("untitled.at"));
    gDefaultImageFolder = kept;
    SetSettingsFileForTests(QString());
}

// A specimen saved with neither a name nor a file of the simulation asks
// with the save dialog and is written where the user chose.
TEST_F(DisplayWindowTest, SpecimenSavedWithoutANameAsksWhere)
{
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim && sim->mRunControl.askStructureFileName);
    sim->mResultPath.clear();
    sim->mBaseName.clear();
    const QString chosen = dir.filePath(QStringLiteral("cut.at"));
    int asked = 0;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            ++asked;
            files->selectFile(chosen);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    QString error, written;
    EXPECT_TRUE(sim->ExportSpecimenStructureFile(QString(), error, &written)) << error.toStdString();
    SetModalDialogHook({});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(written, chosen);
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readLine(), QByteArray("Quorel Structure File\n"));
    delete w;
    SetSettingsFileForTests(QString());
}

TEST_F(DisplayWindowTest, SaveAsWritesTheProgramsTitleLineAndJoinsTheRecentStructures)
{
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    const QString chosen = dir.filePath(QStringLiteral("renamed.at"));
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(chosen);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionSave_As"));
    SetModalDialogHook({});
    const auto titleLine = [&chosen] {
        QFile f(chosen);
        return f.open(QIODevice::ReadOnly) ? f.readLine() : QByteArray();
    };
    // The opened file's title ("SrTiO3 perovskite") is not written back.
    EXPECT_EQ(titleLine(), QByteArray("Quorel Structure File\n"));
    EXPECT_EQ(RecentFiles(kRecentStructuresKey).value(0), chosen);
    // The document bound after Save As writes the same line: saved by hand and
    // saved by the calculation before its steps.
    ASSERT_TRUE(TriggerItem(w, "actionSave"));
    EXPECT_EQ(titleLine(), QByteArray("Quorel Structure File\n"));
    w->Simulation()->SetThicknessRange(3.905, 3.905, 3.905);
    w->Simulation()->SetFocusRange(0, 0, 0);
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_EQ(titleLine(), QByteArray("Quorel Structure File\n"));
    CloseWindowsTitled(QString());
    delete w;
    SetSettingsFileForTests(QString());
}

TEST_F(DisplayWindowTest, ShowAtomCoordinatesListsTheUnitCell)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_TRUE(ItemReachable(w, "actionShow_Atom_Coordinates"));
    int rows = -1;
    QString title;
    SetModalDialogHook([&](QDialog* d) {
        title = d->windowTitle();
        if (auto* table = d->findChild<QTableWidget*>())
            rows = table->rowCount();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionShow_Atom_Coordinates"));
    SetModalDialogHook({});
    // SrTiO3 in P m -3 m: Sr, Ti and three O in the cell.
    EXPECT_EQ(rows, w->Document()->Crystal()->atomCount) << title.toStdString();
    EXPECT_EQ(rows, 5);
    delete w;
}

} // namespace
