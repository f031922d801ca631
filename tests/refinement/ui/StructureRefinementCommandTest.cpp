// Quantitative ▸ Refine Structure as a user reaches it: off without an
// experimental image; with one, the settings dialog, then the progress window
// that cannot be closed while it runs and that ends with the displaced column
// back at its place; Cancel starts nothing. With the crystal's symmetry (offered
// only for more than one operator) the independent atom moves and its copies follow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "analysis/ui/AnalysisWindows.h"
#include "app/services/RecentFiles.h"
#include "simulation/engine/TSimulationDocument.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "imagewindow/TImageWindow.h"
#include "refinement/ui/RefinementAtomsBox.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/refinement/StructureRefinementFixtures.h"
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

class StructureRefinementCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath("settings.ini"));
        InstallImageWindows();
        InstallSimulationWindows();
        InstallAnalysisWindows();
        InstallStructureRefinementCommand();
        SetLogHandler([](const QString&) {});
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetLogHandler(nullptr);
        SetStructureRefinementDefaultSeed(0);
        for (TStructureRefinementProgressWindow* p : ProgressWindows()) {
            p->Stop();
            delete p;
        }
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            if (w) {
                if (auto* t = dynamic_cast<TWindow*>(w.data()))
                    t->SetModified(false);
                delete w.data();
            }
        RegisterExperimentalImage(nullptr, QString());
        SetSettingsFileForTests(QString());
    }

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

    QTemporaryDir fDir;
    std::unique_ptr<TImage> fTarget;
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
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        ++dialogs;
        // A start temperature equal to the end one is refused and the dialog stays.
        settings->fStart->setValue(settings->fEnd->value());
        settings->accept();
        EXPECT_FALSE(settings->fMessage->text().isEmpty());
        EXPECT_NE(settings->result(), int(QDialog::Accepted));
        settings->fStart->setValue(0.1);
        settings->fFlags[2]->setChecked(false);  // x and y
        settings->fShift->setValue(0.2);
        settings->fCutoff->setValue(0.0001);
        settings->fAttempts->setValue(20);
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
    EXPECT_EQ(progress->fStatus->text(), QStringLiteral("Final Image at the end of Refinement"));
    const TAtom& moved = progress->Engine().mSpecimen->atoms[0];
    EXPECT_LT(std::hypot((moved.x - 0.25) * 6.0, (moved.y - 0.5) * 6.0), 0.05);
    // The document of the display window is not changed by the refinement.
    EXPECT_DOUBLE_EQ(window->Simulation()->mSpecimen->atoms[0].x, 0.275);
    EXPECT_TRUE(progress->fFinalImage->isEnabled());
    progress->close();
    QApplication::processEvents();
    EXPECT_FALSE(progress);
}

TEST_F(StructureRefinementCommandTest, CancelStartsNothing)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(ProgressWindows().isEmpty());
}

TEST_F(StructureRefinementCommandTest, RefinedStructureOpensInItsOwnSimulationWindow)
{
    TDisplayWindow* window = OpenDisplacedCell();
    ASSERT_TRUE(window);
    LoadTarget();
    SetModalDialogHook([](QDialog* d) {
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        settings->fStart->setValue(0.01);
        settings->fAttempts->setValue(1);
        settings->accept();
        return settings->result();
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
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        TRefinementAtomsBox* atoms = settings->fAtoms;
        offered = atoms->fUseSymmetry->isEnabled();
        // No labels are tags here: the tag buttons stay off.
        EXPECT_FALSE(atoms->fTagAtoms->isEnabled());
        EXPECT_FALSE(atoms->fTagGroup->isEnabled());
        atoms->fUseSymmetry->setChecked(true);
        summary = atoms->fSummary->text();
        settings->fFlags[2]->setChecked(false);  // x and y
        settings->fShift->setValue(0.2);
        settings->fCutoff->setValue(0.0001);
        settings->fAttempts->setValue(20);
        settings->accept();
        return settings->result();
    });
    SetStructureRefinementDefaultSeed(4711);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(offered);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("1 independent atoms (4 symmetry operators)"))) << summary.toStdString();
    TStructureRefinementProgressWindow* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<TStructureRefinementProgressWindow*>(w))
            progress = p;
    ASSERT_TRUE(progress);
    QElapsedTimer t;
    t.start();
    while (progress->IsRunning() && t.elapsed() < 300000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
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
    bool offered = true, deselectable = false, allAfter = true;
    SetModalDialogHook([&](QDialog* d) {
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        offered = settings->fAtoms->fUseSymmetry->isEnabled();
        deselectable = settings->fAtoms->fDeselect->isEnabled();
        settings->fAtoms->fDeselect->click();
        allAfter = settings->fAtoms->fAllAtoms->isChecked();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_FALSE(offered);
    EXPECT_TRUE(deselectable);
    EXPECT_FALSE(allAfter);  // nothing is picked after Deselect All
}
