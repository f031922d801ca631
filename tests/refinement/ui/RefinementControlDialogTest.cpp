// "Comparison Area / Active Atoms..." as a user reaches it from Refine
// Structure: the comparison area dragged on the experimental image and
// adopted, the atoms under it picked, their x and y (not z) chosen in
// "Atom Refinement Parameters", and the run that follows moving only that
// atom, only in x and y, comparing only that area. Beside it the comparison
// area's own mouse rules and the atom table's rows, header toggles and flags.
#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "analysis/ui/AnalysisWindows.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "crystal/model/CCrystal.h"
#include "imagewindow/TImageWindow.h"
#include "refinement/StructureRefinement.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "refinement/ui/TAtomRefinementDialog.h"
#include "refinement/ui/TImageComparisonWidget.h"
#include "refinement/ui/TRefinementDialog.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "tests/refinement/ui/RefinementUiFixture.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace refinement_control_dialog_test {

using refinement_ui_fixture::Drag;
using refinement_ui_fixture::SendMouse;

// A 100 x 80 image shown in a comparison view 420 pixels square.
struct TShownComparisonArea {
    TImage image{100, 80, kPixelFloat32};
    TImageComparisonWidget view;
    TShownComparisonArea()
    {
        view.setFixedSize(420, 420);
        view.SetImage(&image, false);
        view.show();
        QApplication::processEvents();
    }
    ~TShownComparisonArea() { view.SetImage(nullptr, false); }
};

QPointF ImagePoint(TImageComparisonWidget* v, double x, double y)
{
    QPointF p(x, y);
    v->ImageToScreen(p);
    return p;
}

class RefinementControlDialogTest : public RefinementUiTest {
protected:
    // A display window on the ".at" text `cell` and, as the experimental image, the image
    // of the true two-column cell (first column at x = 0.25).
    TDisplayWindow* OpenColumnsOnTheTrueImage(const QByteArray& cell)
    {
        const QString path = fDir.filePath("columns.at");
        EXPECT_TRUE(structure_refinement_fixtures::WriteCell(path, cell));
        QString error;
        std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
        if (!doc) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        doc->Simulation()->mSaveAfterCommands = false;
        auto* window = new TDisplayWindow;
        window->SetDocument(std::move(doc));
        window->show();
        QTemporaryDir dir;
        auto truth = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);
        fTarget = truth ? structure_refinement_fixtures::ImageOf(*truth, error) : nullptr;
        if (!fTarget) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
        return window;
    }
};

} // namespace refinement_control_dialog_test

using refinement_control_dialog_test::RefinementControlDialogTest;

TEST_F(RefinementControlDialogTest, AreaAndAtomsChosenThereAreWhatTheRunRefines)
{
    using namespace refinement_control_dialog_test;
    // Both columns 0.15 A off; the experimental image is of the true cell.
    QByteArray cell = structure_refinement_fixtures::TwoColumnCell(0.275);
    cell.replace("1 Au 0.75 0.5", "1 Au 0.775 0.5");
    TDisplayWindow* window = OpenColumnsOnTheTrueImage(cell);
    ASSERT_TRUE(window);
    const double W = fTarget->Width(), H = fTarget->Height();

    bool sawControl = false, sawAtoms = false;
    SetModalDialogHook([&](QDialog* d) -> int {
        if (auto* atoms = dynamic_cast<TAtomRefinementDialog*>(d)) {
            sawAtoms = true;
            EXPECT_EQ(atoms->fTable->rowCount(), 1);
            EXPECT_EQ(atoms->fTable->item(0, 1)->text(), QStringLiteral("0.7750"));
            // The header of z's "On" column turns z off for every atom.
            emit atoms->fTable->horizontalHeader()->sectionClicked(6);
            EXPECT_EQ(atoms->fTable->item(0, 6)->checkState(), Qt::Unchecked);
            atoms->accept();
            return atoms->result();
        }
        if (dynamic_cast<TOkCancelDialog*>(d))
            return int(QDialog::Accepted);
        if (auto* control = dynamic_cast<TRefinementDialog*>(d)) {
            sawControl = true;
            control->show();
            QApplication::processEvents();
            TImageComparisonWidget* view = control->fImageView;
            EXPECT_TRUE(control->fCompareEntire->isChecked());
            EXPECT_FALSE(control->fSelection->isEnabled());
            // A click on the frame selects the area; its left edge then goes to 40 % of the width.
            const QPointF leftEdge = ImagePoint(view, 0, H / 2);
            SendMouse(view, QEvent::MouseButtonPress, leftEdge);
            SendMouse(view, QEvent::MouseButtonRelease, leftEdge);
            EXPECT_TRUE(view->IsSelected());
            Drag(view, leftEdge, ImagePoint(view, 0.4 * W, H / 2));
            EXPECT_TRUE(view->IsHighlighted());  // changed, not adopted yet
            EXPECT_TRUE(control->fSelection->isEnabled());
            control->fSelection->click();
            EXPECT_FALSE(view->IsHighlighted());
            EXPECT_TRUE(control->fCompareSelection->isChecked());
            EXPECT_NEAR(control->ComparisonFractions().left, 0.4, 1.5 / W);
            EXPECT_DOUBLE_EQ(control->ComparisonFractions().right, 1.0);
            // The column under the area (x = 0.775) is picked, not the one at 0.275.
            control->fAtomsInRegion->click();
            EXPECT_EQ(control->fInfo->text(), QStringLiteral("1 atom(s) chosen for refinement"));
            control->fOptimize->click();
            control->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            return control->result();
        }
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        EXPECT_TRUE(settings->fSetActiveAtoms->isEnabled());
        settings->fSetActiveAtoms->click();
        return refinement_ui_fixture::AcceptWithSchedule(settings, "0.01", "4", "0.2");
    });
    SetStructureRefinementDefaultSeed(77);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(sawControl);
    EXPECT_TRUE(sawAtoms);
    TStructureRefinementProgressWindow* progress = FinishedProgressWindow();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
    const StructureRefinement& e = progress->Engine();
    EXPECT_NEAR(e.mComparisonRect.left, 0.4, 1.5 / W);
    EXPECT_TRUE(e.mAnnealing.useActiveRect);
    ASSERT_EQ(e.mRefinementList.numGroups, 1);
    EXPECT_EQ(e.mRefinementList.groups[0].atomIndex, std::vector<int>{1});
    EXPECT_EQ(e.mRefinementList.groups[0].refinementFlag, std::vector<std::uint8_t>{3});
    // Only the picked atom moved, and only within the plane.
    EXPECT_DOUBLE_EQ(e.mSpecimen->atoms[0].x, 0.275);
    EXPECT_DOUBLE_EQ(e.mSpecimen->atoms[1].z, 0.0);
    EXPECT_NE(e.mSpecimen->atoms[1].x, 0.775);
}

// Flags set per atom in Optimize... win over the settings' row of flags, which then
// stands disabled with the reason; before any list it is the default and is enabled.
TEST_F(RefinementControlDialogTest, FlagsSetPerAtomWinOverTheSettingsRow)
{
    TDisplayWindow* window = OpenColumnsOnTheTrueImage(structure_refinement_fixtures::TwoColumnCell(0.275));
    ASSERT_TRUE(window);
    bool sawAtoms = false;
    SetModalDialogHook([&](QDialog* d) -> int {
        if (auto* atoms = dynamic_cast<TAtomRefinementDialog*>(d)) {
            sawAtoms = true;
            EXPECT_EQ(atoms->fTable->rowCount(), 2);
            emit atoms->fTable->horizontalHeader()->sectionClicked(6);  // z off for both
            atoms->accept();
            return atoms->result();
        }
        if (dynamic_cast<TOkCancelDialog*>(d))
            return int(QDialog::Accepted);
        if (auto* control = dynamic_cast<TRefinementDialog*>(d)) {
            control->fAtomsInRegion->click();
            control->fOptimize->click();
            control->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            return control->result();
        }
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        for (QCheckBox* box : settings->fFlags)
            EXPECT_TRUE(box->isEnabled());
        settings->fSetActiveAtoms->click();
        for (QCheckBox* box : settings->fFlags) {
            EXPECT_FALSE(box->isEnabled());
            EXPECT_FALSE(box->toolTip().isEmpty());
        }
        // z stays ticked in the row: the atoms' own flags decide.
        EXPECT_TRUE(settings->fFlags[2]->isChecked());
        return refinement_ui_fixture::AcceptWithSchedule(settings, "0.01", "2", "0.2");
    });
    SetStructureRefinementDefaultSeed(78);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(sawAtoms);
    TStructureRefinementProgressWindow* progress = FinishedProgressWindow();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(progress->Succeeded()) << progress->Failure().toStdString();
    const StructureRefinement& e = progress->Engine();
    ASSERT_EQ(e.mRefinementList.numGroups, 2);
    for (const TRefinementGroup& g : e.mRefinementList.groups)
        EXPECT_EQ(g.refinementFlag, std::vector<std::uint8_t>{3});
    for (int i = 0; i < e.mSpecimen->atomCount; ++i)
        EXPECT_DOUBLE_EQ(e.mSpecimen->atoms[i].z, 0.0) << i;
}

// The area clamps to the image; a press inside an unselected area away from
// its frame misses it; dragging the top-left handle past the bottom-right
// corner turns the rectangle round; a move stops at the border at its size.
TEST(ImageComparisonWidget, AreaClampsSelectsOnItsFrameAndDragsWithinTheImage)
{
    using namespace refinement_control_dialog_test;
    TShownComparisonArea shown;
    TImageComparisonWidget& view = shown.view;
    TIntRect r{-5, -5, 110, 90};
    view.SetComparisonRect(r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 80);
    TIntRect inner{20, 20, 60, 60};
    view.SetComparisonRect(inner);
    int released = 0;
    view.fOnAreaReleased = [&released] { ++released; };
    // Well inside, not selected: no hit.
    EXPECT_EQ(view.HitTest(ImagePoint(&view, 40, 40)), 0);
    const QPointF topLeft = ImagePoint(&view, 20, 20);
    SendMouse(&view, QEvent::MouseButtonPress, topLeft);
    SendMouse(&view, QEvent::MouseButtonRelease, topLeft);
    EXPECT_TRUE(view.IsSelected());
    EXPECT_EQ(released, 1);
    EXPECT_EQ(view.HitTest(ImagePoint(&view, 40, 40)), 1);
    EXPECT_EQ(view.HitTest(topLeft), 2);
    // The top-left handle dragged to (70, 75): left and top become the old right and bottom.
    Drag(&view, topLeft, ImagePoint(&view, 70, 75));
    TDoubleRect a = view.ComparisonRect();
    EXPECT_NEAR(a.left, 60, 1);
    EXPECT_NEAR(a.top, 60, 1);
    EXPECT_NEAR(a.right, 70, 1);
    EXPECT_NEAR(a.bottom, 75, 1);
    EXPECT_EQ(released, 2);
    // Moved far to the left: stops at the border, same size.
    const double width = a.right - a.left, height = a.bottom - a.top;
    Drag(&view, ImagePoint(&view, 65, 67), ImagePoint(&view, -200, 67));
    a = view.ComparisonRect();
    EXPECT_DOUBLE_EQ(a.left, 0.0);
    EXPECT_NEAR(a.right - a.left, width, 1e-9);
    EXPECT_NEAR(a.bottom - a.top, height, 1e-9);
    // The arrow keys nudge the selected area a pixel at a time, not past the border.
    ASSERT_TRUE(view.IsSelected());
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down);
    a = view.ComparisonRect();
    EXPECT_DOUBLE_EQ(a.left, 1.0);
    EXPECT_NEAR(a.right - a.left, width, 1e-9);
    EXPECT_NEAR(a.bottom - a.top, height, 1e-9);
    const double top = a.top;
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(view.ComparisonRect().left, 0.0);
    EXPECT_NEAR(view.ComparisonRect().right - view.ComparisonRect().left, width, 1e-9);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(view.ComparisonRect().top, top - 1.0);
    view.AdoptArea();
    EXPECT_FALSE(view.IsHighlighted());
    // Once adopted (not selected) the keys leave it.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(view.ComparisonRect().left, 0.0);
    view.SetImage(nullptr, false);
}

// A handle of an area that is not selected grabs its corner or edge at once:
// the drag resizes (the opposite side stays) instead of moving the whole area.
TEST(ImageComparisonWidget, HandlesOfAnUnselectedAreaResizeIt)
{
    using namespace refinement_control_dialog_test;
    TShownComparisonArea shown;
    TImageComparisonWidget& view = shown.view;
    const struct {
        QPointF from, to; // image pixels
        double left, top, right, bottom;
    } cases[] = {
        {{60, 50}, {80, 70}, 20, 30, 80, 70}, // bottom-right corner
        {{40, 30}, {40, 10}, 20, 10, 60, 50}, // top edge: only the top
        {{20, 40}, {5, 60}, 5, 30, 60, 50},   // left edge: only the left
    };
    for (const auto& c : cases) {
        TIntRect r{20, 30, 60, 50};
        view.SetComparisonRect(r);
        ASSERT_FALSE(view.IsSelected());
        Drag(&view, ImagePoint(&view, c.from.x(), c.from.y()), ImagePoint(&view, c.to.x(), c.to.y()));
        const TDoubleRect a = view.ComparisonRect();
        EXPECT_NEAR(a.left, c.left, 1) << c.from.x() << "," << c.from.y();
        EXPECT_NEAR(a.top, c.top, 1) << c.from.x() << "," << c.from.y();
        EXPECT_NEAR(a.right, c.right, 1) << c.from.x() << "," << c.from.y();
        EXPECT_NEAR(a.bottom, c.bottom, 1) << c.from.x() << "," << c.from.y();
        EXPECT_TRUE(view.IsHighlighted());
    }
    view.SetImage(nullptr, false);
}

// Rows in group order (an atom twice: the later row decides), values shown
// "%2.4f", header toggles, flags written to the atoms and the groups with
// bits above 16 kept, "Test each variable separately", and Cancel.
TEST(AtomRefinementDialog, RowsHeaderTogglesAndTheFlagsWrittenBack)
{
    QTemporaryDir dir;
    QString error;
    auto e = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    CCrystal& model = *e->mCrystal;
    ASSERT_GE(model.mNumberOfAtoms, 2);
    model.mUnitCellAtoms[0].refineFlags = 0x1F | 0x40;
    model.mUnitCellAtoms[1].refineFlags = 0x1F & ~1u;  // x off
    TRefinementList list;
    list.groups.push_back({3, {0, 1, 0}, {0, 0, 0}});
    list.groups.push_back({2, {1, 0}, {0, 0}});
    list.numGroups = 2;
    bool oneByOne = false;
    {
        TAtomRefinementDialog d(&oneByOne);
        d.FillAtomTable(model, list);
        ASSERT_EQ(d.fTable->rowCount(), 5);
        EXPECT_EQ(d.fTable->item(0, 0)->text(), QStringLiteral("Au"));
        EXPECT_EQ(d.fTable->item(0, 1)->text(), QStringLiteral("0.2500"));
        EXPECT_EQ(d.fTable->item(1, 1)->text(), QStringLiteral("0.7500"));
        // One atom's x is off: the first click checks every x box.
        d.columnClicked(2);
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(d.fTable->item(row, 2)->checkState(), Qt::Checked);
        d.columnClicked(2);
        EXPECT_EQ(d.fTable->item(0, 2)->checkState(), Qt::Unchecked);
        d.columnClicked(1);  // a value header changes nothing
        EXPECT_EQ(d.fTable->item(0, 2)->checkState(), Qt::Unchecked);
        d.reject();  // Cancel: nothing written
    }
    EXPECT_EQ(model.mUnitCellAtoms[0].refineFlags, 0x1F | 0x40);
    EXPECT_EQ(list.groups[0].refinementFlag, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_FALSE(oneByOne);
    {
        TAtomRefinementDialog d(&oneByOne);
        d.FillAtomTable(model, list);
        // Atom 0: z off in its first row, on again in its last row (the later decides).
        d.fTable->item(0, 6)->setCheckState(Qt::Unchecked);
        d.fTable->item(2, 8)->setCheckState(Qt::Unchecked);  // atom 0's second row: Dw off
        d.fTestEach->setChecked(true);
        d.accept();
        ASSERT_EQ(d.result(), int(QDialog::Accepted));
        d.StoreRefinementFlags(model, list);
    }
    EXPECT_TRUE(oneByOne);
    // Atom 0's last row (group 2, second entry) has everything on: all five bits, 0x40 kept.
    EXPECT_EQ(model.mUnitCellAtoms[0].refineFlags, 0x1F | 0x40);
    EXPECT_EQ(list.groups[0].refinementFlag[0], std::uint8_t((0x1F & ~4u) | 0x40));
    EXPECT_EQ(list.groups[0].refinementFlag[2], std::uint8_t((0x1F & ~8u) | 0x40));
    EXPECT_EQ(model.mUnitCellAtoms[1].refineFlags, 0x1F & ~1u);
}

// A list fixed earlier (one group of both columns with x and y) is what OK
// leaves in the model's marks: both atoms chosen, group number 1, its flags.
TEST_F(RefinementControlDialogTest, OkMarksTheModelFromTheList)
{
    QString error;
    auto e = structure_refinement_fixtures::OpenTwoColumns(fDir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    fTarget = structure_refinement_fixtures::ImageOf(*e, error);
    ASSERT_TRUE(fTarget) << error.toStdString();
    RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    ASSERT_TRUE(CanEditActiveAtoms(*e));
    e->mRefinementList.groups = {{2, {0, 1}, {3, 3}}};
    e->mRefinementList.numGroups = 1;
    CCrystal& model = *e->mCrystal;
    for (int i = 0; i < 2; ++i) {
        model.mUnitCellAtoms[i].state = 0;
        model.mUnitCellAtoms[i].refinementGroup = -1;
    }
    SetModalDialogHook([](QDialog* d) {
        if (auto* control = dynamic_cast<TRefinementDialog*>(d)) {
            control->accept();
            return control->result();
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(EditActiveAtoms(*e));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(model.mUnitCellAtoms[i].state, 1) << i;
        EXPECT_EQ(model.mUnitCellAtoms[i].refinementGroup, 1) << i;
        EXPECT_EQ(model.mUnitCellAtoms[i].refineFlags, 3) << i;
    }
    EXPECT_FALSE(e->mAnnealing.useActiveRect);  // the whole image
}
