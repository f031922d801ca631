// The simulated-annealing settings on their fixed 677 x 881 form: every
// control reachable by scrolling on a screen lower than the form; what an
// exit wave as the experimental image offers (the complex wave compared as
// amplitude and phase or as real and imaginary parts) and what relative
// entropy takes away; the stop value and schedule each fitting method
// proposes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <vector>

#include "analysis/comparison/ExperimentalImages.h"
#include "core/ui/DialogRunner.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "tests/refinement/ui/RefinementUiFixture.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace simulated_annealing_form_test {

// A 64 x 64 exit wave of unit modulus.
std::unique_ptr<TImage> ExitWave()
{
    // Each pixel is a pair of floats, real then imaginary: 2 * 64 * 64 = 8192 values. The vector
    // starts at zero and the loop sets the even indices only, which gives 1 + 0i in each pixel.
    std::vector<float> data(2 * 64 * 64);
    for (std::size_t i = 0; i < data.size(); i += 2)
        data[i] = 1.0f;
    return std::make_unique<TImage>(64, 64, kPixelComplex32, data.data());
}

// Adds to the window set-up an engine opened on the two-column cell. Most tests build the settings
// dialog straight on this engine and then read back what the dialog wrote into it, at opening, on
// a click or on Refine.
class SimulatedAnnealingForm : public RefinementUiTest {
protected:
    void SetUp() override
    {
        RefinementUiTest::SetUp();
        QString error;
        fEngine = structure_refinement_fixtures::OpenTwoColumns(fDir, 0.25, error);
        ASSERT_TRUE(fEngine) << error.toStdString();
    }
    // fTarget keeps the image alive, because registration is given a bare pointer; the base
    // TearDown unregisters it before the member is destroyed. A null image is registered as null,
    // so callers with a computed image assert fTarget right after.
    void UseExperiment(std::unique_ptr<TImage> image)
    {
        fTarget = std::move(image);
        RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    }
    std::unique_ptr<StructureRefinement> fEngine;
};

} // namespace simulated_annealing_form_test

using simulated_annealing_form_test::SimulatedAnnealingForm;

// The form is the one Refine Structure shows; on a screen 768 pixels high
// it is scrolled, and each control can be brought into view.
TEST_F(SimulatedAnnealingForm, FixedFormKeepsEveryControlReachableOnALowScreen)
{
    TDisplayWindow* window = nullptr;
    {
        QString error;
        std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(fDir.filePath("columns.at"), error);
        ASSERT_TRUE(doc) << error.toStdString();
        doc->Simulation()->mSaveAfterCommands = false;
        window = new TDisplayWindow;
        window->SetDocument(std::move(doc));
        window->show();
    }
    QString error;
    fTarget = structure_refinement_fixtures::ImageOf(*fEngine, error);
    ASSERT_TRUE(fTarget) << error.toStdString();
    RegisterExperimentalImage(fTarget.get(), QStringLiteral("Experiment-target"));
    bool seen = false;
    // The hook answers in place of the user, and its return value stands as the dialog's result.
    // Rejected is returned on each path, so no refinement starts from this test.
    SetModalDialogHook([&](QDialog* d) {
        auto* settings = dynamic_cast<TStructureRefinementDialog*>(d);
        if (!settings)
            return int(QDialog::Rejected);
        // Without this flag the test would pass with none of the expectations below executed if
        // the settings dialog did not come up.
        seen = true;
        // The areas of the form where they belong.
        EXPECT_EQ(settings->fForm->size(), QSize(677, 881));
        // Each place is x, y, width and height in form pixels. The first box ends at 12 + 353 =
        // 365, which leaves 7 pixels before the one beside it at 372.
        const struct {
            const char* name;
            QRect place;
        } areas[] = {{"groupBox", QRect(12, 4, 353, 221)},     {"groupBox_5", QRect(372, 4, 293, 221)},
                     {"groupBox_3", QRect(12, 226, 654, 513)}, {"groupBox_6", QRect(12, 744, 655, 80)},
                     {"loadSettings", QRect(8, 834, 265, 32)}, {"buttonBox", QRect(484, 834, 183, 32)}};
        for (const auto& a : areas) {
            auto* w = settings->fForm->findChild<QWidget*>(QLatin1String(a.name));
            EXPECT_TRUE(w) << a.name;
            // The hook returns an int, so ASSERT_TRUE, which needs a void function, cannot be used
            // here; the test for null guards the geometry check instead.
            if (w)
                EXPECT_EQ(w->geometry(), a.place) << a.name;
        }
        // A screen of 1366 x 768: the dialog fits and scrolls to each control.
        settings->resize(settings->width(), 700);
        // Shown without a modal loop, with events processed once, so that layout and scroll range
        // are settled before they are measured.
        settings->show();
        QApplication::processEvents();
        QScrollArea* scroll = settings->fScroll;
        // A dialog 700 pixels high cannot show a form of 881, so at least 181 pixels have to be
        // reached by scrolling.
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        for (QWidget* w : settings->fForm->findChildren<QWidget*>()) {
            // Only named line edits and buttons count, check boxes and radio buttons included.
            // isVisibleTo asks whether a control is hidden within the form, not whether it is
            // scrolled out of sight.
            if (w->objectName().isEmpty() || !w->isVisibleTo(settings->fForm) ||
                !(qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)))
                continue;
            const QPoint at = w->mapTo(settings->fForm, QPoint(0, 0));
            // ensureVisible takes a point and margins around it: the control's centre and half its
            // size plus one pixel bring in the whole control. One 100 wide at x = 40 has its
            // centre at 90 and a margin of 51, so 39 to 141 is shown.
            scroll->ensureVisible(at.x() + w->width() / 2, at.y() + w->height() / 2, w->width() / 2 + 1,
                                  w->height() / 2 + 1);
            const QRect shown(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << w->objectName().toStdString();
        }
        EXPECT_EQ(settings->RefineButton()->text(), QStringLiteral("Refine"));
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Structure"));
    EXPECT_TRUE(seen);
}

// Two dialogs are opened in turn on the one engine. The second finds real and imaginary parts
// chosen because Refine in the first stored that choice.
TEST_F(SimulatedAnnealingForm, ExitWaveExperimentComparesTheComplexWave)
{
    UseExperiment(simulated_annealing_form_test::ExitWave());
    // Starts from the plain image comparison, so the 4 read after opening can only have been
    // written by the dialog. Complex fitting method 1 is amplitude and phase, 0 is real and
    // imaginary parts.
    fEngine->mAnnealing.imageComparisonType = 1;
    fEngine->mAnnealing.complexFittingMethod = 1;
    {
        TStructureRefinementDialog d(*fEngine);
        EXPECT_TRUE(d.fCompareExitWave->isChecked());
        EXPECT_TRUE(d.fCompareExitWave->isEnabled());
        EXPECT_FALSE(d.fCompareImage->isEnabled());
        EXPECT_TRUE(d.fComplexFitting->isEnabled());
        EXPECT_TRUE(d.fAmplitudePhase->isChecked());
        EXPECT_EQ(fEngine->mAnnealing.imageComparisonType, 4);  // written on opening
        // The amplitude alone: the complex choice goes off, and back on with the wave.
        d.fCompareAmplitude->click();
        EXPECT_FALSE(d.fComplexFitting->isEnabled());
        d.fCompareExitWave->click();
        EXPECT_TRUE(d.fComplexFitting->isEnabled());
        d.fRealImaginary->click();
        EXPECT_FALSE(d.RefineButton()->isEnabled()) << "no atoms chosen to move";
        // Refine stays off until the atoms to move are chosen, so this has to come before the
        // click on it.
        refinement_ui_fixture::ChooseActiveAtoms(d);
        ASSERT_TRUE(d.RefineButton()->isEnabled());
        d.RefineButton()->click();
        ASSERT_EQ(d.result(), int(QDialog::Accepted)) << d.fMessage->text().toStdString();
    }
    EXPECT_EQ(fEngine->mAnnealing.imageComparisonType, 4);
    EXPECT_EQ(fEngine->mAnnealing.complexFittingMethod, 0);

    // Relative entropy compares the amplitude, no complex wave, no phase, no local match.
    fEngine->mSparseImage = true;
    TStructureRefinementDialog d(*fEngine);
    EXPECT_TRUE(d.fRealImaginary->isChecked());
    // Ticked first, so that the check below shows relative entropy clearing the box and not merely
    // disabling it.
    d.fUseLocalMatch->setChecked(true);
    d.fUseEntropy->click();
    EXPECT_TRUE(d.fCompareAmplitude->isChecked());
    EXPECT_FALSE(d.fCompareExitWave->isEnabled());
    EXPECT_FALSE(d.fComplexFitting->isEnabled());
    EXPECT_FALSE(d.fComparePhase->isEnabled());
    EXPECT_FALSE(d.fUseLocalMatch->isEnabled());
    EXPECT_FALSE(d.fUseLocalMatch->isChecked());
    // The engine's sparse flag is cleared by the click itself; Refine has not been pressed on this
    // dialog.
    EXPECT_FALSE(fEngine->mSparseImage);
    d.fUseChiSquare->click();
    EXPECT_TRUE(d.fCompareExitWave->isEnabled());
    EXPECT_TRUE(d.fComparePhase->isEnabled());
    EXPECT_TRUE(d.fUseLocalMatch->isEnabled());
}

TEST_F(SimulatedAnnealingForm, RealExperimentNeverComparesAComplexWave)
{
    QString error;
    UseExperiment(structure_refinement_fixtures::ImageOf(*fEngine, error));
    ASSERT_TRUE(fTarget) << error.toStdString();
    // A comparison type left from an exit wave: opening on a real image has to bring it back to 1,
    // in the dialog and in the engine.
    fEngine->mAnnealing.imageComparisonType = 4;
    TStructureRefinementDialog d(*fEngine);
    EXPECT_TRUE(d.fCompareImage->isChecked());
    EXPECT_FALSE(d.fCompareExitWave->isEnabled());
    EXPECT_FALSE(d.fComplexFitting->isEnabled());
    EXPECT_EQ(fEngine->mAnnealing.imageComparisonType, 1);
}

// Opening shows each method's own stop value, whatever the engine held; the
// method buttons propose their schedule and stop value.
TEST_F(SimulatedAnnealingForm, FittingMethodsProposeTheirStopValueAndSchedule)
{
    QString error;
    UseExperiment(structure_refinement_fixtures::ImageOf(*fEngine, error));
    ASSERT_TRUE(fTarget) << error.toStdString();
    const struct {
        int method;
        const char* openingValue;
        const char* openingLabel;
    } openings[] = {{0, "0.010", "Stop for \n1-XCF  \nless than"},
                    {1, "1.000", "Stop for \nCHI-Square \nless than"},
                    {3, "10.000", "Stop for \nRelative-Entropy \nless than"}};
    for (const auto& o : openings) {
        fEngine->mAnnealing.fittingMethod = o.method;
        // 7.0 is none of the three opening values, so a dialog that showed the engine's own value
        // would fail for each method.
        fEngine->mCutoffImageMatchingEnergy = 7.0;
        TStructureRefinementDialog d(*fEngine);
        EXPECT_EQ(d.fCutoff->text(), QLatin1String(o.openingValue)) << o.method;
        EXPECT_EQ(d.fImageFitLabel->text(), QLatin1String(o.openingLabel)) << o.method;
        EXPECT_EQ(d.fComparePhase->isEnabled(), o.method != 3) << o.method;
    }
    // Opening on chi-square and clicking it last makes each click in the table below a real change
    // of method.
    fEngine->mAnnealing.fittingMethod = 1;
    TStructureRefinementDialog d(*fEngine);
    // These texts need a table of their own: a click proposes "0.01" where opening shows "0.010",
    // and the labels for 1-XCF and chi-square then say "Stop when" instead of "Stop for".
    const struct {
        QRadioButton* button;
        const char* start;
        const char* end;
        const char* label;
        const char* limit;
    } methodButtons[] = {{d.fUseXCF, "0.001", "0.00001", "Stop when \n1-XCF  \nless than", "0.01"},
                 {d.fUseEntropy, "0.1", "0.001", "Stop for \nRelative-Entropy \nless than", "10.0"},
                 {d.fUseChiSquare, "0.1", "0.001", "Stop when \nCHI-Square \nless than", "1.0"}};
    for (const auto& s : methodButtons) {
        s.button->click();
        EXPECT_EQ(d.fStart->text(), QLatin1String(s.start)) << s.label;
        EXPECT_EQ(d.fEnd->text(), QLatin1String(s.end)) << s.label;
        EXPECT_EQ(d.fImageFitLabel->text(), QLatin1String(s.label));
        EXPECT_EQ(d.fCutoff->text(), QLatin1String(s.limit)) << s.label;
    }
    // Refine writes the fields; a local-area half-width of 2.5 is a 5 A side.
    d.fUseXCF->click();
    // Differs from the 0.01 the button proposed, so the engine's value shows that the edited text
    // was read.
    d.fCutoff->setText(QStringLiteral("0.02"));
    d.fUseLocalMatch->setChecked(true);
    d.fLocalAreaSize->setText(QStringLiteral("2.5"));
    d.fSuccessful->setText(QStringLiteral("7"));
    refinement_ui_fixture::ChooseActiveAtoms(d);
    d.RefineButton()->click();
    ASSERT_EQ(d.result(), int(QDialog::Accepted)) << d.fMessage->text().toStdString();
    EXPECT_EQ(fEngine->mAnnealing.fittingMethod, 0);
    EXPECT_DOUBLE_EQ(fEngine->mCutoffImageMatchingEnergy, 0.02);
    // The temperatures were not typed in: they are the schedule proposed by the click on 1-XCF,
    // carried through Refine into the engine.
    EXPECT_FLOAT_EQ(fEngine->mAnnealing.startTemperature, 0.001f);
    EXPECT_FLOAT_EQ(fEngine->mAnnealing.endTemperature, 0.00001f);
    EXPECT_DOUBLE_EQ(fEngine->mLocalAreaSide, 5.0);
    EXPECT_EQ(fEngine->mAnnealing.numSuccessfulAttempts, 7);
}
