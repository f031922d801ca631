// The specimen parameters dialog: checks before it stores, Cancel leaves the document
// as it was, coupled zone and tilt fields, thickness snapping, and invalidation of
// exactly what a change makes stale.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <cmath>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SpecimenParametersDialog.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulation.h"
#include "tests/simulation/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dialogtest;

namespace {

class SpecimenParameters : public ::testing::Test {
protected:
    void TearDown() override { SetModalDialogHook({}); }
    bool Run(TSimulationDocument& doc, const std::function<int(QDialog*)>& answer)
    {
        SetModalDialogHook(answer);
        const bool changed = RunSpecimenParametersDialog(doc, nullptr, doc.baseName);
        SetModalDialogHook({});
        return changed;
    }
    static int Ok(QDialog* d) { return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected); }
    Documents fDocs;
    testsupport::AlertRecorder fAlerts;
};

constexpr int kAllValid = 31;

TEST_F(SpecimenParameters, CancelLeavesTheDocumentAsItWas)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValid);
    const Snapshot before = Snapshot::Of(*doc);
    Run(*doc, [](QDialog* d) {
        if (d->objectName() == QLatin1String("TAbsorptionParametersDialog")) {
            Child<QRadioButton>(d, "inelastic")->setChecked(true);
            return Ok(d);
        }
        if (d->objectName() != QLatin1String("TEditSpecimenDialog"))
            return int(QDialog::Rejected);
        Type(d, "zone4U", "1");
        Type(d, "zone4V", "1");
        Type(d, "gMax", "4");
        Type(d, "laueCircleTilt", "3");
        Type(d, "thicknessEnd", "300");
        auto* absorption = Child<QComboBox>(d, "absorption");
        absorption->setCurrentIndex(1);
        emit absorption->activated(1);
        return int(QDialog::Rejected);
    });
    ExpectSame(before, Snapshot::Of(*doc));
}

TEST_F(SpecimenParameters, ZeroZoneIsRefusedAndNothingStored)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValid);
    const Snapshot before = Snapshot::Of(*doc);
    bool accepted = true;
    Run(*doc, [&](QDialog* d) {
        Type(d, "gMax", "3");  // good, and would invalidate everything if stored
        Type(d, "zone4W", "0");
        accepted = PressOk(d);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(fAlerts.Alerts(), QStringList{QStringLiteral("The Zone Axis [000] is not allowed")});
    ExpectSame(before, Snapshot::Of(*doc));
}

TEST_F(SpecimenParameters, BadValuesAreRefusedWithTheirMessages)
{
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"gMax", "25", "Improper Value for G-max"},
        {"gMax", "-1", "Improper Value for G-max"},
        {"numSlices", "0", "Improper Value for number of sub-slices"},
        {"numSlices", "6000", "Improper Value for number of sub-slices"},
        {"zone4U", "-101", "Improper Value for the Zone Axis"},
        {"thicknessStart", "1.5", "Improper Value - 1.50 - for Beg. Thickness"},
        {"laueCircleK", "1001", "Improper Value for Center of Ewald Sphere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        auto doc = fDocs.Open(kCubic36);
        ASSERT_TRUE(doc);
        const Snapshot before = Snapshot::Of(*doc);
        Run(*doc, [&](QDialog* d) {
            Type(d, c.field, QLatin1String(c.text));
            EXPECT_FALSE(PressOk(d));
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(fAlerts.Alerts(), QStringList{QLatin1String(c.message)});
        fAlerts.Clear();
        ExpectSame(before, Snapshot::Of(*doc));
    }
}

TEST_F(SpecimenParameters, CommitsInvalidateJustWhatChanged)
{
    const struct {
        const char* field;
        const char* text;
        int state;
    } cases[] = {
        {"thicknessEnd", "36", 1 | 2},
        {"laueCircleH", "0.004", 1 | 2},  // below 1 % of nothing is still a change
        {"gMax", "2.01", 1},              // 0.5 %: kept, and everything recomputed
        {"zone4U", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto doc = fDocs.Open(kCubic36);
        ASSERT_TRUE(doc);
        doc->SetCalculationState(kAllValid);
        const bool changed = Run(*doc, [&](QDialog* d) {
            Type(d, c.field, QLatin1String(c.text));
            return Ok(d);
        });
        EXPECT_TRUE(changed) << fAlerts.Alerts().join(';').toStdString();
        fAlerts.Clear();
        EXPECT_EQ(doc->calculationState, c.state);
        EXPECT_EQ(doc->Simulation()->CalculationState(), c.state);
        EXPECT_TRUE(doc->modified);
    }
}

TEST_F(SpecimenParameters, OkWithoutEditsChangesNothing)
{
    auto doc = fDocs.Open(kGaN);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValid);
    const Snapshot before = Snapshot::Of(*doc);
    EXPECT_FALSE(Run(*doc, [](QDialog* d) { return Ok(d); }));
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
    ExpectSame(before, Snapshot::Of(*doc));
}

// A tilt left behind by another wavelength is shown as the centre of the Laue
// circle gives it; OK stores what is shown, Cancel nothing.
TEST_F(SpecimenParameters, OkStoresTheTiltTheCentreGivesAtTheCurrentWavelength)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    TSpecimen& s = *doc->Specimen();
    s.laueCircleH = 1;
    s.laueCircleK = 1;
    s.laueCircleTilt = 0.05;
    s.laueCircleAngle = 10;
    // |g| = sqrt(2)/a for (1 1) of the square cell, 45 degrees from a, at 300 kV.
    const double lambda = 12.263652 / std::sqrt(1000.0 * 300.0 * (1.0 + 0.0009785024 * 300.0));
    Run(*doc, [](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_DOUBLE_EQ(s.laueCircleTilt, 0.05);
    Run(*doc, [](QDialog* d) { return Ok(d); });
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
    EXPECT_NEAR(s.laueCircleTilt, std::asin(std::sqrt(2.0) * lambda / 3.6), 1e-6);
    EXPECT_NEAR(s.laueCircleAngle, 45.0, 1e-4);
}

// The microscope's optic-axis and aperture centres get their tilt and azimuth
// again from h, k through the specimen's cell as soon as the dialog opens.
TEST_F(SpecimenParameters, OpeningRederivesTheMicroscopeCentreTilts)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    TMicroscope& m = *doc->Microscope();
    m.opticAxisHK[0] = 1;
    m.opticAxisHK[1] = 1;
    m.opticAxisTilt = 0.05;
    m.opticAxisAngle = 10;
    m.apertureCenterHK[0] = 0;
    m.apertureCenterHK[1] = 2;
    m.apertureCenterTilt = 0.07;
    m.apertureCenterAngle = 3;
    const double lambda = m.wavelength;
    Run(*doc, [](QDialog*) { return int(QDialog::Rejected); });
    // (1 1) of the square 3.6 A cell: |g| = sqrt(2)/3.6 at 45 degrees; (0 2): 2/3.6 along b.
    EXPECT_NEAR(m.opticAxisTilt, std::asin(std::sqrt(2.0) * lambda / 3.6), 1e-6);
    EXPECT_NEAR(m.opticAxisAngle, 45.0, 1e-4);
    EXPECT_NEAR(m.apertureCenterTilt, std::asin(2.0 * lambda / 3.6), 1e-6);
    EXPECT_NEAR(m.apertureCenterAngle, 90.0, 1e-4);
}

// A bounded specimen of one slice gets a suggested count at opening; without
// sub-division the complete-cell box still opens disabled.
TEST_F(SpecimenParameters, BoundedSuggestionLeavesCompleteCellOffWithoutSubDivision)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    TSpecimen& s = *doc->Specimen();
    s.bounded = true;
    s.c = 10.0;
    s.slicesPerCell = 1;
    s.subSlicing = 0;
    s.gMax = 4.0f;
    Run(*doc, [](QDialog* d) {
        EXPECT_GT(Text(d, "numSlices").toInt(), 1);
        EXPECT_TRUE(Child<QCheckBox>(d, "subDivide")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(d, "completeCell")->isEnabled());
        return int(QDialog::Rejected);
    });
}

// Toggling Enforce Complete Unit Cell alone marks the crystal and the
// document changed, and OK writes the structure file's own title.
TEST_F(SpecimenParameters, CompleteCellToggleMarksTheDocumentChanged)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    doc->title = QStringLiteral("read from elsewhere");
    doc->modified = false;
    doc->parametersChanged = false;
    doc->Crystal()->structureChanged = false;
    const bool changed = Run(*doc, [](QDialog* d) {
        auto* complete = Child<QCheckBox>(d, "completeCell");
        complete->setChecked(!complete->isChecked());
        return Ok(d);
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(doc->Crystal()->structureChanged);
    EXPECT_TRUE(doc->parametersChanged);
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(doc->title, QStringLiteral("Quorel Structure File"));
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('|').toStdString();
}

TEST_F(SpecimenParameters, ThicknessesSnapToRepeatsAndSlices)
{
    auto doc = fDocs.Open(kCubic36);  // c = 3.6 A, 2 slices: 1.8 A per slice
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        Child<QCheckBox>(d, "completeCell")->setChecked(false);
        Type(d, "thicknessStart", "10");
        Type(d, "thicknessIncrement", "5");
        Type(d, "thicknessEnd", "30");
        return Ok(d);
    });
    const TSpecimen& s = *doc->Specimen();
    EXPECT_NEAR(s.thicknessStart, 10.8, 1e-5);
    EXPECT_NEAR(s.thicknessIncrement, 5.4, 1e-5);
    EXPECT_NEAR(s.thicknessEnd, 27.0, 1e-5);
}

// The dialog's incomplete-cell warning and the simulation's snapping share
// one check: once the dialog warned, the simulation neither snaps nor warns
// again until an output thickness changes.
TEST_F(SpecimenParameters, IncompleteCellWarningIsTheSimulationsThicknessCheck)
{
    auto doc = fDocs.Open(kCubic36);  // c = 3.6 A, 2 slices: 1.8 A per slice
    ASSERT_TRUE(doc);
    TSimulation::ResetThicknessCheck();
    const QString warning =
        QStringLiteral("Be aware that one or more of the output thickness values correspond to an incomplete repeat distance");
    auto subDivided = [](const char* end) {
        return [=](QDialog* d) {
            Child<QCheckBox>(d, "subDivide")->setChecked(true);
            Child<QCheckBox>(d, "completeCell")->setChecked(false);
            Type(d, "thicknessStart", "10");
            Type(d, "thicknessIncrement", "5");
            Type(d, "thicknessEnd", end);
            return Ok(d);
        };
    };
    Run(*doc, subDivided("30"));  // steps of 3 slices: inside a cell
    EXPECT_EQ(fAlerts.Alerts(), QStringList{warning});
    EXPECT_TRUE(TSimulation::ThicknessesChecked());
    Run(*doc, subDivided("27"));  // as stored: nothing changed, nothing shown
    EXPECT_EQ(fAlerts.Alerts(), QStringList{warning});
    Run(*doc, subDivided("37.8"));  // a new end is checked again
    EXPECT_EQ(fAlerts.Alerts(), QStringList({warning, warning}));
    TSimulation::ResetThicknessCheck();
}

TEST_F(SpecimenParameters, HexagonalIndexFormsFollowEachOther)
{
    auto doc = fDocs.Open(kGaN);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        Type(d, "zone3V", "0");
        Type(d, "zone3W", "0");
        Type(d, "zone3U", "1");
        EXPECT_EQ(Text(d, "zone4U"), QStringLiteral("2"));
        EXPECT_EQ(Text(d, "zone4V"), QStringLiteral("-1"));
        EXPECT_EQ(Text(d, "zone4W"), QStringLiteral("0"));
        EXPECT_EQ(Text(d, "zone4T"), QStringLiteral("-1"));
        // Four indices 1 0 0 -1 read as a plane normal give (1 0 0); back to a direction.
        Type(d, "zone4U", "1");
        Type(d, "zone4V", "0");
        Type(d, "zone4W", "0");
        Child<QRadioButton>(d, "viewDirectionHKL")->click();
        EXPECT_EQ(Text(d, "zone3U"), QStringLiteral("1"));
        EXPECT_EQ(Text(d, "zone3V"), QStringLiteral("0"));
        EXPECT_EQ(Text(d, "zone3W"), QStringLiteral("0"));
        Child<QRadioButton>(d, "viewDirectionUVW")->click();
        EXPECT_EQ(Text(d, "zone4U"), QStringLiteral("2"));
        EXPECT_EQ(Text(d, "zone4V"), QStringLiteral("-1"));
        EXPECT_EQ(Text(d, "zone4T"), QStringLiteral("-1"));
        return int(QDialog::Rejected);
    });
}

// The three-index U typed into its own field counts only as a whole number
// ("1.5" converts as 0); the other fields read it as the number it is.
TEST_F(SpecimenParameters, TypedThreeIndexUCountsOnlyWhenWhole)
{
    auto doc = fDocs.Open(kGaN);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        auto four = [d] {
            return QStringList{Text(d, "zone4U"), Text(d, "zone4V"), Text(d, "zone4W"), Text(d, "zone4T")};
        };
        Type(d, "zone3W", "0");
        Type(d, "zone3V", "1");
        Type(d, "zone3U", "0");
        const QStringList zero = four();
        Type(d, "zone3U", "1");
        const QStringList one = four();
        EXPECT_NE(zero, one);
        Type(d, "zone3U", "1.5");
        EXPECT_EQ(four(), zero) << "converted with U = 0";
        // A V typed beside it reads U = 1.5: neither the whole 1 nor 0.
        Type(d, "zone3V", "1");
        EXPECT_NE(four(), zero);
        EXPECT_NE(four(), one);
        return int(QDialog::Rejected);
    });
}

TEST_F(SpecimenParameters, NonHexagonalZoneEditsCopyToTheDisabledTwin)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        EXPECT_FALSE(Child<QLineEdit>(d, "zone4T")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(d, "zone3V")->isEnabled());
        Type(d, "zone4V", "1");
        EXPECT_EQ(Text(d, "zone3V"), QStringLiteral("1"));
        // [0 1 1] of a = 3.6: repeat sqrt(2) a.
        EXPECT_EQ(Child<QLabel>(d, "repeatDistance")->text(), QStringLiteral("5.09"));
        // A zone edit that leaves three zeros changes nothing else.
        Child<QLineEdit>(d, "zone3V")->setText(QStringLiteral("0"));
        Child<QLineEdit>(d, "zone3W")->setText(QStringLiteral("0"));
        Type(d, "zone4U", "0");
        EXPECT_EQ(Child<QLabel>(d, "repeatDistance")->text(), QStringLiteral("5.09"));
        return int(QDialog::Rejected);
    });
}

TEST_F(SpecimenParameters, SuggestedSlicesFollowGMaxAndShowTheSampling)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    const float gMax = doc->Specimen()->gMax;
    const int width = doc->Specimen()->sampleWidth;
    Run(*doc, [&](QDialog* d) {
        Type(d, "gMax", "4");
        const double lambda = doc->Microscope()->wavelength;
        EXPECT_EQ(Text(d, "numSlices").toInt(), 1 + int(4 * 3.6 * lambda * 16.0));
        // 4 samples per 1/g-max over 3.6 A: 57.6 -> 64 pixels.
        EXPECT_EQ(Child<QLabel>(d, "width")->text(), QStringLiteral("64"));
        return int(QDialog::Rejected);
    });
    // The live size leaves the specimen's own sampling alone.
    EXPECT_EQ(doc->Specimen()->gMax, gMax);
    EXPECT_EQ(doc->Specimen()->sampleWidth, width);
}

TEST_F(SpecimenParameters, StoredBeamsEditedForTheTypedZoneSurviveTheZoneChange)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValid);
    Run(*doc, [](QDialog* d) {
        const QString name = d->objectName();
        if (name == QLatin1String("THKLDialog")) {
            Click(d, "addButton");
            return Ok(d);
        }
        if (name == QLatin1String("TSetHKLDialog")) {
            // In the zone [1 1 0] typed below: h + k = 0.
            Type(d, "hValue", "1");
            Type(d, "kValue", "-1");
            return Ok(d);
        }
        Type(d, "zone4U", "1");
        Type(d, "zone4V", "1");
        Type(d, "zone4W", "0");
        Click(d, "editStoredAmplitudes");
        return Ok(d);
    });
    const TSpecimen& s = *doc->Specimen();
    EXPECT_TRUE(s.storeAmplitudes);
    ASSERT_EQ(s.numStoredBeams, 1);
    EXPECT_EQ(s.storedBeamH[0], 1);
    EXPECT_EQ(s.storedBeamK[0], -1);
    EXPECT_EQ(doc->calculationState, 1);
}

} // namespace
