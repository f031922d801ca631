// "Structure Refinement Control" as a user works it, opened through
// "Comparison Area / Active Atoms..." of the refinement settings: the tool
// column sets the application's tool for both views, atoms are picked by
// their labels' tag numbers and by a rectangle drawn on the model, the model
// is viewed along a zone and back, a rubber band drawn on the image becomes
// the comparison area, and the sparse-image group writes the dose over the
// image's area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>
#include <vector>

#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/QuestionDialogs.h"
#include "crystal/model/CCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/TImageComparisonWidget.h"
#include "refinement/ui/TRefinementDialog.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "tests/refinement/ui/RefinementUiFixture.h"

namespace refinement_control_form_test {

std::vector<QString> gFormAlerts;

// Two gold columns; the one at x = 0.275 carries the tag 7 in its label.
QByteArray TaggedColumns()
{
    QByteArray cell = structure_refinement_fixtures::TwoColumnCell(0.275);
    cell.replace("1 Au 0.275000", "1 Au7 0.275000");
    return cell;
}

class RefinementControlForm : public RefinementUiTest {
protected:
    void SetUp() override
    {
        RefinementUiTest::SetUp();
        // The tools are the palette's: one for the whole program.
        static TToolWindow* palette = new TToolWindow(nullptr);
        (void)palette;
        gFormAlerts.clear();
        SetAlertHandler([](const QString& text) { gFormAlerts.push_back(text); });
        QString error;
        fEngine = structure_refinement_fixtures::OpenCellText(fDir, QStringLiteral("tagged.at"), TaggedColumns(), error);
        ASSERT_TRUE(fEngine) << error.toStdString();
        fTarget = structure_refinement_fixtures::ImageOf(*fEngine, error);
        ASSERT_TRUE(fTarget) << error.toStdString();
        RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    }
    void TearDown() override
    {
        SetAlertHandler(nullptr);
        RefinementUiTest::TearDown();
    }
    // Opens the control dialog the way the settings dialog's button does and
    // runs `work` in it; the tag prompt answers from `tags` in turn. Returns
    // whether the settings dialog's Refine is enabled afterwards.
    bool RunControl(const std::function<void(TRefinementDialog&)>& work, std::vector<QString> tags = {})
    {
        bool opened = false;
        SetModalDialogHook([&](QDialog* d) -> int {
            if (auto* control = dynamic_cast<TRefinementDialog*>(d)) {
                opened = true;
                control->show();
                QApplication::processEvents();
                work(*control);
                return control->result();
            }
            if (auto* number = dynamic_cast<TGetNumberDialog*>(d)) {
                if (tags.empty())
                    return int(QDialog::Rejected);
                number->findChild<QLineEdit*>()->setText(tags.front());
                tags.erase(tags.begin());
                number->accept();
                return number->result();
            }
            if (dynamic_cast<TOkCancelDialog*>(d))
                return int(QDialog::Accepted);
            return int(QDialog::Rejected);
        });
        TStructureRefinementDialog settings(*fEngine);
        EXPECT_TRUE(settings.fSetActiveAtoms->isEnabled());
        settings.fSetActiveAtoms->click();
        QApplication::processEvents();
        EXPECT_TRUE(opened);
        return settings.RefineButton()->isEnabled();
    }
    // OK as the user presses it, once it is seen enabled.
    static void PressOk(TRefinementDialog& d)
    {
        QPushButton* ok = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(ok->isEnabled());
        ok->click();
    }
    QPointF ModelPoint(double x, double y) const
    {
        double p[2];
        fEngine->mCrystal->ModelToScreen({x, y, 0}, p);
        return QPointF(p[0], p[1]);
    }

    std::unique_ptr<StructureRefinement> fEngine;
};

} // namespace refinement_control_form_test

using refinement_control_form_test::RefinementControlForm;

TEST_F(RefinementControlForm, ToolColumnSetsTheApplicationToolAndSaysWhatItDoes)
{
    RunControl([](TRefinementDialog& d) {
        EXPECT_TRUE(d.fPointerButton->isChecked());
        EXPECT_EQ(GetCurrentTool(), 0);
        EXPECT_EQ(d.fInfo->text(), QStringLiteral("Use tools to manipulate model and image"));
        const struct {
            QToolButton* button;
            int tool;
            const char* info;
        } rows[] = {
            {d.fSelectionRectButton, 2, "Select area for image comparison (image) and select atoms to move (model)"},
            // The palette's rotate tool is its dual-purpose button (26), which the model view turns by.
            {d.fRotateButton, 26, "Rotate crystal. Pressing 'Shift' key rotates model around the Z-axis"},
            {d.fQuestionButton, 10, "Click on selected atoms to get information"},
            {d.fZoomButton, 1, "Magnify or Demagnify (Press 'Option' key). 'Shift' key (de)magnifies in steps of 2"},
            {d.fRulerButton, 5, "Click on two atoms to measure their distance"},
            {d.fAngleButton, 14, "Click on three atoms to measure the angle between them"},
            {d.fAddAtomButton, 6, "Click on an atom to add it to the list of atoms to be refined"},
            {d.fDeleteAtomButton, 15, "Click on an atom to remove it from the list of atoms to be refined"},
        };
        for (const auto& row : rows) {
            ASSERT_TRUE(row.button->isEnabled());
            row.button->click();
            EXPECT_EQ(GetCurrentTool(), row.tool) << row.info;
            EXPECT_TRUE(row.button->isChecked()) << row.info;
            EXPECT_EQ(d.fInfo->text(), QString::fromUtf8(row.info));
        }
        // The pointer leaves the last report standing.
        d.fPointerButton->click();
        EXPECT_EQ(GetCurrentTool(), 0);
        EXPECT_EQ(d.fInfo->text(), QString::fromUtf8(rows[7].info));
        d.reject();
    });
}

TEST_F(RefinementControlForm, TagCommandsMarkTheTaggedAtomsAndProposeTheNextNumber)
{
    RunControl(
        [this](TRefinementDialog& d) {
            const CCrystal& model = *fEngine->mCrystal;
            ASSERT_TRUE(d.fAddTagGroup->isEnabled());
            ASSERT_TRUE(d.fGroupTagGroup->isEnabled());
            EXPECT_EQ(TRefinementDialog::NextProposedTag(), 7);  // the smallest tag of the model
            // No label carries 3: nothing marked, and 3 is proposed again.
            d.fAddTagGroup->click();
            ASSERT_EQ(refinement_control_form_test::gFormAlerts.size(), 1u);
            EXPECT_EQ(refinement_control_form_test::gFormAlerts[0], QStringLiteral("The Tag Group #3 does not exist"));
            EXPECT_EQ(TRefinementDialog::NextProposedTag(), 3);
            EXPECT_EQ(model.mUnitCellAtoms[0].state, 0);
            // 7: the tagged column alone, in no group; 8 comes next.
            d.fAddTagGroup->click();
            EXPECT_EQ(model.mUnitCellAtoms[0].state, 1);
            EXPECT_EQ(model.mUnitCellAtoms[0].refinementGroup, 0);
            EXPECT_EQ(model.mUnitCellAtoms[1].state, 0);
            EXPECT_EQ(TRefinementDialog::NextProposedTag(), 8);
            // Cancel in the prompt goes on with the proposal: 8 is no tag.
            d.fGroupTagGroup->click();
            EXPECT_EQ(refinement_control_form_test::gFormAlerts.back(),
                      QStringLiteral("The Tag Group #8 does not exist"));
            EXPECT_EQ(d.fInfo->text(), QStringLiteral("1 atom(s) chosen for refinement"));
            d.reject();
        },
        {QStringLiteral("3"), QStringLiteral("7")});
}

TEST_F(RefinementControlForm, RectangleOnTheModelGroupsTheAtomsUnderIt)
{
    RunControl([this](TRefinementDialog& d) {
        const CCrystal& model = *fEngine->mCrystal;
        EXPECT_FALSE(d.fAddGroupSelection->isEnabled());
        d.fSelectionRectButton->click();
        // Around the column at (0.75, 0.5) of the cell, not the one at 0.275.
        const QPointF a = ModelPoint(0.6, 0.35), b = ModelPoint(0.9, 0.65);
        refinement_ui_fixture::Drag(d.fModelView, QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                               QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
        EXPECT_EQ(GetCurrentTool(), 0);  // back to the pointer
        ASSERT_TRUE(d.fAddGroupSelection->isEnabled());
        EXPECT_TRUE(d.fAddSelection->isEnabled());
        EXPECT_TRUE(d.fInfo->text().startsWith(QStringLiteral("Model Selection Rectangle (xmin,ymin) = [0.6")))
            << d.fInfo->text().toStdString();
        d.fAddGroupSelection->click();
        EXPECT_EQ(model.mUnitCellAtoms[1].state, 1);
        EXPECT_EQ(model.mUnitCellAtoms[1].refinementGroup, 1);  // the first group made by hand
        EXPECT_EQ(model.mUnitCellAtoms[0].state, 0);
        EXPECT_FALSE(d.fAddGroupSelection->isEnabled());
        EXPECT_FALSE(d.fModelView->AreaSelection());
        d.reject();
    });
}

// Marks made in the dialog reach the engine's model only through OK: Cancel
// leaves the model as the engine's list has it, and the next opening shows that.
TEST_F(RefinementControlForm, CancelDropsTheMarksMadeInTheDialog)
{
    const CCrystal& model = *fEngine->mCrystal;
    auto marks = [&model] {
        std::vector<std::pair<int, int>> out;
        for (int k = 0; k < model.mNumberOfAtoms; ++k)
            out.emplace_back(model.mUnitCellAtoms[k].state, model.mUnitCellAtoms[k].refinementGroup);
        return out;
    };
    const auto unmarked = marks();
    auto groupAroundSecondColumn = [this](TRefinementDialog& d) {
        d.fSelectionRectButton->click();
        const QPointF a = ModelPoint(0.6, 0.35), b = ModelPoint(0.9, 0.65);
        refinement_ui_fixture::Drag(d.fModelView, QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                    QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
        d.fAddGroupSelection->click();
    };
    RunControl([&](TRefinementDialog& d) {
        groupAroundSecondColumn(d);
        EXPECT_EQ(model.mUnitCellAtoms[1].state, 1);
        d.reject();
    });
    EXPECT_EQ(marks(), unmarked);
    RunControl([&](TRefinementDialog& d) {
        EXPECT_EQ(marks(), unmarked) << "the next opening shows no mark";
        d.reject();
    });

    // An accepted list stays marked through a later Cancel.
    RunControl([&](TRefinementDialog& d) {
        d.fAddTagGroup->click();
        PressOk(d);
    }, {QStringLiteral("7")});
    ASSERT_EQ(fEngine->mRefinementList.numGroups, 1);
    std::vector<std::pair<int, int>> opened;
    RunControl([&](TRefinementDialog& d) {
        opened = marks();
        d.reject();
    });
    ASSERT_NE(opened, unmarked);
    EXPECT_EQ(marks(), opened);
    EXPECT_EQ(fEngine->mRefinementList.numGroups, 1);
    // Marking again starts over: the emptied list stays emptied, and Cancel
    // leaves no mark the list does not have.
    RunControl([&](TRefinementDialog& d) {
        groupAroundSecondColumn(d);
        EXPECT_EQ(fEngine->mRefinementList.numGroups, 0);
        d.reject();
    });
    EXPECT_EQ(marks(), unmarked);
}

TEST_F(RefinementControlForm, ViewModelFromAZoneAndResetView)
{
    RunControl([this](TRefinementDialog& d) {
        const CCrystal& model = *fEngine->mCrystal;
        d.fZone[0]->setText(QStringLiteral("1"));
        d.fZone[1]->setText(QStringLiteral("1"));
        d.fZone[2]->setText(QStringLiteral("0"));
        ASSERT_TRUE(d.fViewModel->isEnabled());
        d.fViewModel->click();
        EXPECT_EQ(model.mViewDirection.x, 1);
        EXPECT_EQ(model.mViewDirection.y, 1);
        EXPECT_EQ(model.mViewDirection.z, 0);
        // "Reset View" goes back to [0 0 1] and says so in the fields.
        ASSERT_TRUE(d.fResetView->isEnabled());
        d.fResetView->click();
        EXPECT_EQ(d.fZone[0]->text(), QStringLiteral("0"));
        EXPECT_EQ(d.fZone[1]->text(), QStringLiteral("0"));
        EXPECT_EQ(d.fZone[2]->text(), QStringLiteral("1"));
        EXPECT_EQ(model.mViewDirection.z, 1);
        EXPECT_EQ(model.mViewDirection.x, 0);
        // [0 0 0] is no direction: the view stays.
        d.fZone[2]->setText(QStringLiteral("x"));
        d.fViewModel->click();
        EXPECT_EQ(model.mViewDirection.z, 1);
        d.reject();
    });
}

TEST_F(RefinementControlForm, RubberBandOnTheImageBecomesTheComparisonArea)
{
    const double W = fTarget->Width(), H = fTarget->Height();
    RunControl([&](TRefinementDialog& d) {
        TImageComparisonWidget* view = d.fImageView;
        EXPECT_FALSE(d.fSelection->isEnabled());
        d.fSelectionRectButton->click();
        QPointF from(0.1 * W, 0.2 * H), to(0.5 * W, 0.6 * H);
        view->ImageToScreen(from);
        view->ImageToScreen(to);
        refinement_ui_fixture::Drag(view, from, to);
        ASSERT_TRUE(view->Selection());
        EXPECT_EQ(GetCurrentTool(), 0);
        ASSERT_TRUE(d.fSelection->isEnabled());
        EXPECT_TRUE(d.fInfo->text().startsWith(QStringLiteral("Image Selection Rectangle (top,left) = [0.2")))
            << d.fInfo->text().toStdString();
        d.fSelection->click();
        EXPECT_FALSE(view->Selection());  // the band became the area
        EXPECT_FALSE(view->IsHighlighted());
        EXPECT_TRUE(d.fCompareSelection->isChecked());
        EXPECT_FALSE(d.fSelection->isEnabled());
        const TDoubleRect f = d.ComparisonFractions();
        EXPECT_NEAR(f.left, 0.1, 1.5 / W);
        EXPECT_NEAR(f.top, 0.2, 1.5 / H);
        EXPECT_NEAR(f.right, 0.5, 1.5 / W);
        EXPECT_NEAR(f.bottom, 0.6, 1.5 / H);
        d.accept();
    });
    EXPECT_TRUE(fEngine->mAnnealing.useActiveRect);
    EXPECT_NEAR(fEngine->mComparisonRect.left, 0.1, 1.5 / W);
    EXPECT_NEAR(fEngine->mComparisonRect.bottom, 0.6, 1.5 / H);
}

// The image's row 0 is the top of the cell (largest y): an area over the upper
// rows picks the atom drawn there, not its mirror image in y.
TEST_F(RefinementControlForm, AtomsInRegionAreThoseUnderTheComparisonArea)
{
    QByteArray cell = structure_refinement_fixtures::TwoColumnCell(0.25);
    cell.replace("1 Au 0.250000 0.5", "1 Au 0.250000 0.8");  // upper left
    cell.replace("1 Au 0.75 0.5", "1 Au 0.75 0.2");           // lower right
    QString error;
    fEngine = structure_refinement_fixtures::OpenCellText(fDir, QStringLiteral("halves.at"), cell, error);
    ASSERT_TRUE(fEngine) << error.toStdString();
    fTarget = structure_refinement_fixtures::ImageOf(*fEngine, error);
    ASSERT_TRUE(fTarget) << error.toStdString();
    RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-halves"));
    const int W = fTarget->Width(), H = fTarget->Height();
    // The image shows each column at its own place with row 0 at the top of the
    // cell: there it stands out more than at the place mirrored in y.
    const double mean = fTarget->GetArray()->GetMean();
    auto contrast = [&](double fx, double fy) {
        return std::abs(*fTarget->GetArray()->At(int(fx * W), int(fy * H)) - mean);
    };
    ASSERT_GT(contrast(0.25, 0.2), 1.5 * contrast(0.25, 0.8));
    ASSERT_GT(contrast(0.75, 0.8), 1.5 * contrast(0.75, 0.2));

    RunControl([&](TRefinementDialog& d) {
        const CCrystal& model = *fEngine->mCrystal;
        TImageComparisonWidget* view = d.fImageView;
        d.fSelectionRectButton->click();
        QPointF from(0.0, 0.0), to(W, 0.4 * H);  // the upper rows, all across
        view->ImageToScreen(from);
        view->ImageToScreen(to);
        refinement_ui_fixture::Drag(view, from, to);
        ASSERT_TRUE(d.fSelection->isEnabled());
        d.fSelection->click();
        ASSERT_TRUE(d.fAtomsInRegion->isEnabled());
        d.fAtomsInRegion->click();
        EXPECT_EQ(model.mUnitCellAtoms[0].state, 1);  // at y = 0.8, under the area
        EXPECT_EQ(model.mUnitCellAtoms[1].state, 0);  // at y = 0.2, under the area mirrored in y
        EXPECT_EQ(d.fInfo->text(), QStringLiteral("1 atom(s) chosen for refinement"));
        d.reject();
    });
}

TEST_F(RefinementControlForm, SparseImageGroupWritesTheDoseOverTheImage)
{
    // The image spans the 6 x 6 A cell: 36 square angstroms.
    const double area = 36.0;
    fEngine->mSparseImage = false;
    fEngine->electronCount = 123.0;
    RunControl([&](TRefinementDialog& d) {
        EXPECT_FALSE(d.fSparseImage->isChecked());
        EXPECT_EQ(d.fFrequencyLimit->text(), QStringLiteral("1.50"));
        EXPECT_FALSE(d.fStartFromSparseImage->isEnabled());
        d.fSparseImage->setChecked(true);
        emit d.fSparseImage->clicked(true);
        EXPECT_TRUE(d.fRecalculateSparseImage->isEnabled());
        // "Set from experiment": the mean count per pixel over the pixel's area.
        d.fUseExperimentalDose->click();
        const TArray& pixels = *fTarget->GetArray();
        double sum = 0.0;
        for (long long i = 0; i < pixels.Count(); ++i)
            sum += pixels.Data()[i];
        const double mean = sum / double(pixels.Count());
        const double expected = fTarget->Width() * fTarget->Height() * mean / area;
        EXPECT_NEAR(d.fElectronCount->text().toDouble(), expected, 1e-5 * expected);
        d.fUseExperimentalDose->click();
        EXPECT_EQ(d.fElectronCount->text(), QStringLiteral("1.0e3"));
        d.fSmoothImage->setChecked(true);
        d.fFrequencyLimit->setText(QStringLiteral("0.8"));
        d.fRecalculateSparseImage->setChecked(false);
        d.accept();
    });
    EXPECT_TRUE(fEngine->mSparseImage);
    EXPECT_NEAR(fEngine->electronCount, 1000.0 * area, 1e-3);
    EXPECT_TRUE(fEngine->mSmoothImage);
    EXPECT_DOUBLE_EQ(fEngine->mFrequencyCutoff, 0.8);
    EXPECT_FALSE(fEngine->mRecalculateSparseImage);
    EXPECT_FALSE(fEngine->mUseStartingSparseImage);  // none was chosen

    // Unchecked, the group leaves the engine's sparse fields as they were.
    RunControl([](TRefinementDialog& d) {
        d.fSparseImage->setChecked(false);
        d.fElectronCount->setText(QStringLiteral("5"));
        d.accept();
    });
    EXPECT_FALSE(fEngine->mSparseImage);
    EXPECT_NEAR(fEngine->electronCount, 1000.0 * area, 1e-3);
}

// The dose is per square angstrom of the experimental image, however it is
// calibrated; an image without a length calibration is taken to span the
// cell, as the simulated one does. The dialog opened again shows the dose.
TEST_F(RefinementControlForm, DoseRoundTripsOverTheImageAreaInEveryCalibration)
{
    const double W = fTarget->Width(), H = fTarget->Height();
    const struct {
        int unit;
        float xScale, yScale;
    } rows[] = {{kUnitAngstrom, float(6.0 / W), float(6.0 / H)},
                {kUnitNanometre, float(0.6 / W), float(0.6 / H)},
                {kUnitPixels, 1.0f, 1.0f}};
    for (const auto& row : rows) {
        fTarget->SetCalibrationUnit(row.unit);
        fTarget->SetScale(row.xScale, row.yScale);
        RunControl([](TRefinementDialog& d) {
            d.fSparseImage->setChecked(true);
            d.fElectronCount->setText(QStringLiteral("1000"));
            d.accept();
        });
        EXPECT_NEAR(fEngine->electronCount, 1000.0 * 36.0, 0.05) << row.unit;
        QString shown;
        RunControl([&shown](TRefinementDialog& d) {
            shown = d.fElectronCount->text();
            d.reject();
        });
        EXPECT_NEAR(shown.toDouble(), 1000.0, 1e-3) << row.unit;
    }
}

// A starting sparse image once chosen stays when a later choice is cancelled.
TEST_F(RefinementControlForm, CancelledSparseImageChoiceKeepsTheEarlierImage)
{
    fEngine->mStartingSparseImage = std::make_unique<TImage>(*fTarget);
    const TImage* earlier = fEngine->mStartingSparseImage.get();
    RunControl([](TRefinementDialog& d) {
        d.fSparseImage->setChecked(true);
        ASSERT_TRUE(d.fSelectSparseImage->isEnabled());
        d.fSelectSparseImage->click();  // the file dialog is cancelled
        EXPECT_FALSE(d.fStartFromSparseImage->isEnabled());
        d.reject();
    });
    EXPECT_EQ(fEngine->mStartingSparseImage.get(), earlier);
}

// OK turns the marks into the list the run moves: the tagged column alone, or,
// with "move close atoms together", joined by the other column 2.85 A away in
// projection when the spread is 3 A (its copy at 3.15 A stays out). The atoms
// keep their own flags (x, y, z).
TEST_F(RefinementControlForm, OkBuildsTheListFromTheMarks)
{
    const struct {
        bool together;
        const char* spread;
        std::vector<int> atoms;
    } rows[] = {{false, "3", {0}}, {true, "3", {0, 1}}, {true, "2.5", {0}}};
    for (const auto& row : rows) {
        bool closed = false;
        RunControl(
            [&](TRefinementDialog& d) {
                ASSERT_TRUE(d.fDeselectAll->isEnabled());
                d.fDeselectAll->click();
                if (d.fMoveTogether->isChecked() != row.together)
                    d.fMoveTogether->click();
                d.fColumnSpread->setText(QString::fromLatin1(row.spread));
                d.fAddTagGroup->click();
                PressOk(d);
                closed = !d.isVisible() && d.result() == QDialog::Accepted;
            },
            {QStringLiteral("7")});
        EXPECT_TRUE(closed) << row.spread;
        EXPECT_TRUE(refinement_control_form_test::gFormAlerts.empty());
        ASSERT_EQ(fEngine->mRefinementList.numGroups, 1) << row.together << row.spread;
        const TRefinementGroup& g = fEngine->mRefinementList.groups[0];
        EXPECT_EQ(g.atomIndex, row.atoms) << row.together << row.spread;
        EXPECT_EQ(g.refinementFlag, std::vector<std::uint8_t>(row.atoms.size(), 7));
        if (row.together)
            EXPECT_FLOAT_EQ(fEngine->mAnnealing.groupAtomsWithin, QString::fromLatin1(row.spread).toFloat());
    }
}

// With nothing to move OK says so and the dialog stays open for the user to
// mark atoms; the grouping typed in does not reach the engine. Without an
// active element both reasons are given.
TEST_F(RefinementControlForm, OkWithNothingToMoveSaysSoAndClosesWithRefineOff)
{
    const struct {
        bool activeGold;
        std::vector<QString> alerts;
    } rows[] = {
        {true, {QStringLiteral("There are no atoms defined to be moved")}},
        {false, {QStringLiteral("There are no active elements defined"),
                 QStringLiteral("There are no atoms defined to be moved")}},
    };
    for (const auto& row : rows) {
        refinement_control_form_test::gFormAlerts.clear();
        int result = -1;
        const bool refineOn = RunControl([&](TRefinementDialog& d) {
            // What "Active Elements..." of the settings leaves (opening the settings makes all active).
            if (!row.activeGold)
                fEngine->SetActiveElementList({});
            d.fDeselectAll->click();
            PressOk(d);
            result = d.result();
        });
        // The alerts say why, the dialog closes as every OK does, and the settings
        // dialog keeps its run off until atoms are chosen.
        EXPECT_EQ(result, int(QDialog::Accepted)) << row.activeGold;
        EXPECT_EQ(refinement_control_form_test::gFormAlerts, row.alerts);
        EXPECT_EQ(fEngine->mRefinementList.numGroups, 0);
        EXPECT_FALSE(refineOn) << row.activeGold;
    }
}
