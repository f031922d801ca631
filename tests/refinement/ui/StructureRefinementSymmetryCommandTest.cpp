// Quantitative ▸ Refine Structure with the crystal's symmetry, as a user does
// it: the settings dialog offers the symmetry only for a structure with more
// than one operator; with it checked only the independent atom moves and its
// copies follow it back to the structure of the experimental image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cmath>

#include "analysis/ui/AnalysisWindows.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/CCrystal.h"
#include "imagewindow/TImageWindow.h"
#include "refinement/ui/RefinementAtomsBox.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace structure_refinement_symmetry_command_test {

// Drives the refinement command from its menu item to the finished run, once with a four-fold cell
// and once with a cell whose symmetry must not be offered. Each test opens a cell in a display
// window, registers a simulated target as the experimental image and installs a hook that answers
// the settings dialog while the menu item is being triggered. The hook copies what it sees into
// the test's local variables, which are checked afterwards. Settings file, handlers, seed and
// registered image are state outside the fixture, so TearDown puts them back and deletes the
// windows.
class SymmetryRefinementCommandTest : public ::testing::Test {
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
        // The hook goes first because it refers to local variables of the test body, which no
        // longer exist here.
        SetModalDialogHook({});
        SetLogHandler(nullptr);
        SetStructureRefinementDefaultSeed(0);
        // Deleting one window may take others with it; a QPointer then reads as null, and the
        // casts and the delete below do nothing for it.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TStructureRefinementProgressWindow*>(w) || dynamic_cast<TWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows) {
            if (auto* p = dynamic_cast<TStructureRefinementProgressWindow*>(w.data()))
                p->Stop();
            if (auto* t = dynamic_cast<TWindow*>(w.data()))
                t->SetModified(false);
            delete w.data();
        }
        // The registration holds a plain pointer to the image owned by fTarget, so it is withdrawn
        // before the fixture's members are destroyed.
        RegisterExperimentalImage(nullptr, QString());
        SetSettingsFileForTests(QString());
    }

    // Returns null when the cell can't be written or opened, so callers must check it. The window
    // is left to TearDown to delete.
    TDisplayWindow* OpenCell(const QString& name, const QByteArray& text)
    {
        const QString path = fDir.filePath(name);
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

    // Makes the target from the same kind of cell with its atom at x 0.25, y 0.1. A failed ASSERT
    // leaves only this helper, not the calling test.
    void LoadFourFoldTarget()
    {
        QString error;
        QTemporaryDir dir;
        const QString path = dir.filePath("truth.at");
        ASSERT_TRUE(structure_refinement_fixtures::WriteCell(path, structure_refinement_fixtures::FourFoldCell(0.25, 0.1)));
        StructureRefinement truth;
        ASSERT_TRUE(truth.Open(path, error)) << error.toStdString();
        fTarget = structure_refinement_fixtures::ImageOf(truth, error);
        ASSERT_TRUE(fTarget) << error.toStdString();
        RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    }

    QTemporaryDir fDir;
    std::unique_ptr<TImage> fTarget;
};

} // namespace structure_refinement_symmetry_command_test

using structure_refinement_symmetry_command_test::SymmetryRefinementCommandTest;

TEST_F(SymmetryRefinementCommandTest, IndependentAtomAndItsCopiesRefineTogether)
{
    TDisplayWindow* window = OpenCell("fourfold.at", structure_refinement_fixtures::FourFoldCell(0.275, 0.1));
    ASSERT_TRUE(window);
    LoadFourFoldTarget();
    bool offered = false;
    QString summary;
    // A dialog of another type is rejected, so it can't hold up the test waiting for a user.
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
        // Read after the box is checked, since the expected text describes the state with symmetry
        // on.
        summary = atoms->fSummary->text();
        settings->fFlags[2]->setChecked(false);  // x and y
        settings->fShift->setValue(0.2);
        settings->fCutoff->setValue(0.0001);
        settings->fAttempts->setValue(20);
        // accept() sets the result that the next line hands back.
        settings->accept();
        return settings->result();
    });
    // Must precede the trigger, so that the run starts from a fixed seed.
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
    // The test occupies the interface thread, so it has to process events itself while the run
    // goes on. After five minutes it gives up, and the check below reports the failure.
    while (progress->IsRunning() && t.elapsed() < 300000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
    const StructureRefinement& e = progress->Engine();
    ASSERT_EQ(e.mBasisAtoms.size(), 1u);
    const double x = e.mBasisAtoms[0].x, y = e.mBasisAtoms[0].y;
    // The start at x 0.275 is 0.025 * 6.0 = 0.15 away by this measure, so an atom that never moved
    // fails. With y exact, x must end within about 0.0083 of 0.25.
    EXPECT_LT(std::hypot((x - 0.25) * 6.0, (y - 0.1) * 6.0), 0.05) << x << " " << y;
    // Every copy where the four-fold axis puts the refined atom: (-y, x) among them.
    bool rotated = false;
    // 1.0 - y is -y brought back into the cell: an atom at (0.25, 0.1) has a copy at (0.9, 0.25).
    // The tolerance of 1e-9 is far tighter than the fit's, so a copy refined on its own would
    // hardly pass.
    for (int i = 0; i < e.mSpecimen->atomCount; ++i)
        rotated = rotated || (std::fabs(e.mSpecimen->atoms[i].x - (1.0 - y)) < 1e-9 &&
                              std::fabs(e.mSpecimen->atoms[i].y - x) < 1e-9);
    EXPECT_TRUE(rotated);
    // The document of the display window is not changed by the refinement.
    EXPECT_DOUBLE_EQ(window->Simulation()->mSpecimen->atoms[0].x, 0.275);
}

TEST_F(SymmetryRefinementCommandTest, SymmetryIsOfferedOnlyWithMoreThanOneOperator)
{
    TDisplayWindow* window = OpenCell("columns.at", structure_refinement_fixtures::TwoColumnCell(0.275));
    ASSERT_TRUE(window);
    LoadFourFoldTarget();
    // Each flag starts at the opposite of its expected value, so the test also fails if the hook
    // never sees the settings dialog.
    bool offered = true, deselectable = false, allAfter = true;
    SetModalDialogHook([&](QDialog* d) {
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        offered = settings->fAtoms->fUseSymmetry->isEnabled();
        // Read before the click, because click() does nothing on a disabled button.
        deselectable = settings->fAtoms->fDeselect->isEnabled();
        settings->fAtoms->fDeselect->click();
        allAfter = settings->fAtoms->fAllAtoms->isChecked();
        // The test only inspects the controls, so the dialog is answered with a rejection.
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_FALSE(offered);
    EXPECT_TRUE(deselectable);
    EXPECT_FALSE(allAfter);  // nothing is picked after Deselect All
}
