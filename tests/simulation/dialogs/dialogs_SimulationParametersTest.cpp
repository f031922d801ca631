// The simulation parameters dialog: OK stores only after every field passed, Cancel
// leaves the document as it was, edits below 1 % are kept, coupled fields follow each
// other both ways, and each commit lowers the calculation state just as far as needed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

#include <cmath>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TAtomDialog.h"
#include "crystal/ui/TAtomTable.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TSymmopsDialog.h"
#include "microscope/BeamTilt.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SimulationParametersDialog.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "tests/simulation/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dialogtest;

namespace {

// Each test opens a document through fDocs, passes Run a function that plays the user, and then
// checks the model, the returned flag and the recorded alerts. Tests about refusal or Cancel
// compare a Snapshot taken before the dialog with one taken after it.
class SimulationParameters : public ::testing::Test {
protected:
    // Run clears the hook itself on a normal return. This repeats it for a test that leaves Run
    // early, since a leftover answer could hold references to locals that no longer exist.
    void TearDown() override { SetModalDialogHook({}); }
    // Runs the dialog through its menu entry point; answer fills it and returns the result.
    bool Run(TSimulationDocument& doc, const std::function<int(QDialog*)>& answer)
    {
        // The hook answers every modal dialog opened while the parameters dialog is up, not only
        // that one. An answer whose clicks open sub-dialogs is therefore entered again, and has to
        // look at the object name or class to know which dialog it was given.
        SetModalDialogHook(answer);
        const bool changed = RunSimulationParametersDialog(doc, nullptr);
        SetModalDialogHook({});
        return changed;
    }
    // A document as this dialog leaves it: OK once (the file's 100 A on 1.8 A
    // slices becomes the 100.8 A the fields show), then everything valid again.
    std::unique_ptr<TSimulationDocument> OpenStored(const char* text)
    {
        // Comes back null if the text can't be opened, so callers assert on the result before
        // using it.
        auto doc = fDocs.Open(text);
        if (!doc)
            return doc;
        Run(*doc, [](QDialog* d) { return PressOk(d) ? int(QDialog::Accepted) : 0; });
        // Has to follow the OK above: that commit may change the thicknesses and so lower the
        // state itself. The tests then start from 31 with both flags clear, and whatever they find
        // afterwards comes from their own edit.
        doc->SetCalculationState(1 | 2 | 4 | 8 | 16);
        doc->modified = false;
        doc->parametersChanged = false;
        return doc;
    }
    Documents fDocs;
    // Collects alerts over the whole test, so the loops below clear it after each case to keep one
    // case's messages out of the next.
    testsupport::AlertRecorder fAlerts;
};

// Five bits that add up to 31. As the table of cases below shows, 7 is left when only the images
// are lost, 3 when the exit waves go too, and 1 when the potentials have to be computed again.
constexpr int kAllValidSimulationParameters = 1 | 2 | 4 | 8 | 16;

TEST_F(SimulationParameters, CancelAfterEditsLeavesTheDocumentAsItWas)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValidSimulationParameters);
    const Snapshot before = Snapshot::Of(*doc);
    const bool changed = Run(*doc, [](QDialog* d) {
        // Refuses any other dialog that might come up, because the fields typed into below exist
        // only in the parameters dialog.
        if (d->objectName() != QLatin1String("TSimulationParametersDialog"))
            return int(QDialog::Rejected);
        // Edits that write the model at once in a naive form: voltage, tilt, zone,
        // absorption (through its dialog), then Cancel.
        Type(d, "voltage", "200");
        Type(d, "laueCircleTilt", "5");
        Type(d, "zone4U", "1");
        Type(d, "aAxis", "4.2");
        Type(d, "focusStart", "-300");
        d->findChild<QCheckBox*>("strongCentralBeam")->setChecked(true);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(changed);
    ExpectSame(before, Snapshot::Of(*doc));
}

TEST_F(SimulationParameters, CancelAfterSubEditorsLeavesTheDocumentAsItWas)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    const Snapshot before = Snapshot::Of(*doc);
    // Set only when the lambda reaches its last part, so the check after Run proves that the
    // parameters dialog was opened and its sub-editors were driven. It is compared with null and
    // not dereferenced after Run.
    QDialog* main = nullptr;
    // The last part of this lambda handles the parameters dialog. Its clicks open the sub-editors,
    // which call the same lambda again while the outer call is still waiting, and those calls end
    // in one of the three branches above it.
    Run(*doc, [&](QDialog* d) {
        const QString name = d->objectName();
        if (name == QLatin1String("TAbsorptionParametersDialog")) {
            Child<QRadioButton>(d, "imaginary")->setChecked(true);
            Type(d, "imaginaryPercentage", "12");
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (name == QLatin1String("THKLDialog")) {
            Click(d, "addButton");
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (name == QLatin1String("TSetHKLDialog")) {
            Type(d, "hValue", "1");
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        main = d;
        auto* absorption = Child<QComboBox>(d, "absorption");
        absorption->setCurrentIndex(1);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal that opens the absorption editor is sent by hand.
        emit absorption->activated(1);
        Click(d, "editStoredAmplitudes");
        // Shows that the accepted amplitude list did reach the parameters dialog. Without this the
        // test could pass simply because there was nothing for Cancel to discard.
        EXPECT_EQ(Text(d, "storeAmplitudes"), QStringLiteral("Yes"));
        return int(QDialog::Rejected);
    });
    ASSERT_NE(main, nullptr);
    ExpectSame(before, Snapshot::Of(*doc));
}

// The series the fields show is stored by the first OK; after that, OK
// without an edit changes nothing.
TEST_F(SimulationParameters, OkWithoutChangesChangesNothing)
{
    auto doc = OpenStored(kCubic36);
    ASSERT_TRUE(doc);
    // A slice is 3.6 / 2 = 1.8 A and 100 / 1.8 is 55.6, so the thickness goes to 56 slices, 56 *
    // 1.8 = 100.8 A. The tolerance leaves room for rounding in the stored value.
    EXPECT_NEAR(doc->Specimen()->thicknessStart, 100.8, 1e-4);
    EXPECT_NEAR(doc->Specimen()->thicknessEnd, 100.8, 1e-4);
    const Snapshot before = Snapshot::Of(*doc);
    const bool changed = Run(*doc, [](QDialog* d) { return PressOk(d) ? int(QDialog::Accepted) : 0; });
    EXPECT_FALSE(changed);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(';').toStdString();
    ExpectSame(before, Snapshot::Of(*doc));
}

// Each kind of change lowers the state word just as far as it must.
struct InvalidationCase {
    // Object name of the input field, by which Type finds it in the dialog.
    const char* field;
    const char* text;
    // Expected state word after OK: 7 keeps the exit waves, 3 keeps the potentials, 1 keeps
    // neither.
    int state;  // from all valid (31)
};

TEST_F(SimulationParameters, EachCommitInvalidatesExactlyWhatItChanges)
{
    const InvalidationCase cases[] = {
        {"focusStart", "-400", 1 | 2 | 4},       // lens: images only
        {"cs3", "1.2", 1 | 2 | 4},
        {"spreadOfFocus", "35", 1 | 2 | 4},
        {"objectiveApertureInner", "0.1", 1 | 2 | 4},
        {"thicknessStart", "36", 1 | 2},         // thickness: exit waves and images
        {"laueCircleH", "0.5", 1 | 2},           // beam tilt
        {"voltage", "200", 1 | 2},               // wavelength
        {"gMax", "3", 1},                        // sampling: everything
        {"numSlices", "3", 1},                   // slicing: the potentials too
        {"zone4U", "1", 1},                      // zone: everything
        {"aAxis", "3.7", 1},                     // crystal: everything
    };
    for (const InvalidationCase& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh document for each case, because a state already lowered to 1 by one edit would
        // hide what the next edit does.
        auto doc = OpenStored(kCubic36);
        ASSERT_TRUE(doc);
        const bool changed = Run(*doc, [&](QDialog* d) {
            Type(d, c.field, QLatin1String(c.text));
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(';').toStdString();
        fAlerts.Clear();
        EXPECT_TRUE(changed);
        EXPECT_EQ(doc->calculationState, c.state);
        // The state word is kept both in the document and in its simulation, and a commit has to
        // leave the two equal.
        EXPECT_EQ(doc->Simulation()->CalculationState(), c.state);
        EXPECT_TRUE(doc->modified);
        EXPECT_TRUE(doc->parametersChanged);
    }
}

// A scan takes its lens from its own settings: OK hands them the edited
// microscope, Cancel leaves them alone.
TEST_F(SimulationParameters, OkGivesTheScanSettingsTheEditedLens)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        auto doc = OpenStored(kCubic36);
        ASSERT_TRUE(doc);
        TSimulation& sim = *doc->Simulation();
        sim.mSTEMParameters = std::make_shared<TSTEMParameters>(&sim);
        // The scan starts with a copy of the document's lens, so any difference found after Run
        // was made by the dialog.
        sim.mSTEMParameters->microscope = *doc->Microscope();
        // Read before Run, since OK overwrites the document's value.
        const float oldCs = doc->Microscope()->cs3;
        Run(*doc, [&](QDialog* d) {
            Type(d, "cs3", "1.2");
            Type(d, "voltage", "200");
            if (!ok)
                return int(QDialog::Rejected);
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        const TMicroscope& lens = sim.mSTEMParameters->microscope;
        // The field takes Cs in millimetres and the model holds it in Angstrom, so 1.2 becomes
        // 1.2e7.
        EXPECT_FLOAT_EQ(lens.cs3, ok ? 1.2e7f : oldCs);
        EXPECT_FLOAT_EQ(lens.voltage, ok ? 200.0f : 300.0f);
        // Holds in both passes: after OK both lenses have the new wavelength, after Cancel both
        // still have the old one. A scan lens given the new voltage but not its wavelength would
        // fail here.
        EXPECT_FLOAT_EQ(lens.wavelength, doc->Microscope()->wavelength);
        if (ok)  // relativistic wavelength at 200 kV
            EXPECT_NEAR(lens.wavelength, 0.025079, 2e-5);
    }
}

TEST_F(SimulationParameters, EditsBelowOnePercentAreStored)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValidSimulationParameters);
    const bool changed = Run(*doc, [](QDialog* d) {
        // 302 against 300 kV is a change of 0.67 %, and 3.62 against 3.6 A one of 0.56 %, so a
        // comparison with a tolerance of 1 % would drop both edits.
        Type(d, "voltage", "302");
        Type(d, "aAxis", "3.62");
        return PressOk(d) ? int(QDialog::Accepted) : 0;
    });
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(doc->Microscope()->voltage, 302.0f);
    EXPECT_NEAR(doc->Crystal()->a, 3.62, 1e-9);
    // The wavelength follows the stored voltage.
    EXPECT_NEAR(doc->Microscope()->wavelength, ZoneFieldRules::Wavelength(302.0), 2e-5);
    // The voltage alone would leave 3; the new cell length takes the potentials as well, and the
    // lower result wins.
    EXPECT_EQ(doc->calculationState, 1);
}

// Bad values: the message names the field, nothing is stored (an earlier good edit
// in the same attempt included) and the dialog stays open.
struct BadInput {
    const char* field;
    const char* text;
    // The complete alert text, compared for equality, so a change of wording in the dialog has to
    // be repeated here.
    const char* message;
};

TEST_F(SimulationParameters, BadInputIsRefusedWithItsMessageAndNothingStored)
{
    const BadInput cases[] = {
        {"aAxis", "0", "Improper Value for A"},
        {"aAxis", "-2", "Improper Value for A"},
        {"aAxis", "abc", "Improper Value - \"abc\" - is not a number"},
        {"alpha", "0", "Improper Value for Alpha"},
        {"gamma", "180", "Improper Value for Gamma"},
        {"gMax", "25", "Improper Value for G-max"},
        {"gMax", "0", "Improper Value for G-max"},
        {"numSlices", "0", "Improper Value for number of sub-slices"},
        {"numSlices", "6000", "Improper Value for number of sub-slices"},
        {"voltage", "0", "Improper Value for the Voltage"},
        {"cs3", "150", "Improper Value for Cs"},
        {"spreadOfFocus", "-1", "Improper Value for Spread of Defocus"},
        {"divergence", "60", "Improper Value for Divergence"},
        {"zone4U", "101", "Improper Value for the Zone Axis"},
        {"thicknessStart", "1.5", "Improper Value - 1.50 - for Beg. Thickness"},
        {"objectiveApertureInner", "2.5", "Please Use Min Aperture Size of 0.0\u00c5-1"},
        {"objectiveApertureOuter", "-1", "Use Positive Value for Aperture Size"},
        {"laueCircleH", "2000", "Improper Value for Center of Ewald Sphere"},
        {"apertureCenterK", "-1001", "Improper Value for Center of Aperture"},
        {"opticAxisH", "1e5", "Improper Value for Center of Optic Axis"},
        {"vibrationSigmaA", "11", "Improper Value for Vibration"},
        {"astigmatism2FoldAngle", "400", "Improper Value for 2-fold astigmatism"},
        {"astigmatism3FoldMagnitude", "-1", "Improper Value for 3-fold astigmatism"},
        {"comaMagnitude", "2e7", "Improper Value Coma"},
        {"minimumLensIntensity", "20", "Improper Value for min intensity"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        auto doc = fDocs.Open(kCubic36);
        ASSERT_TRUE(doc);
        doc->SetCalculationState(kAllValidSimulationParameters);
        const Snapshot before = Snapshot::Of(*doc);
        // Starts as true so that the test fails if the dialog never opens and the lambda never
        // runs.
        bool accepted = true;
        const bool changed = Run(*doc, [&](QDialog* d) {
            Type(d, "focusStart", "-250");  // a good edit before the bad one
            Type(d, c.field, QLatin1String(c.text));
            // PressOk reports whether the dialog accepted its fields. When it refuses, the dialog
            // is still open, and the lambda then leaves it by Cancel.
            accepted = PressOk(d);
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(accepted);
        EXPECT_FALSE(changed);
        // Exactly one alert: checking stops at the first bad field. The assertion also protects
        // the call of front() below from an empty list.
        ASSERT_EQ(fAlerts.Alerts().size(), 1);
        EXPECT_EQ(fAlerts.Alerts().front().toStdString(), c.message);
        fAlerts.Clear();
        ExpectSame(before, Snapshot::Of(*doc));
    }
}

TEST_F(SimulationParameters, ZeroZoneAndBackwardDefocusAreRefused)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    const Snapshot before = Snapshot::Of(*doc);
    Run(*doc, [](QDialog* d) {
        // The other two indices are already zero, so clearing W alone gives [000].
        Type(d, "zone4W", "0");
        EXPECT_FALSE(PressOk(d));
        // Puts the zone right again; otherwise the next OK would stop at the zone and never get to
        // the defocus series.
        Type(d, "zone4W", "1");
        Type(d, "focusStart", "-1000");
        Type(d, "focusEnd", "-100");
        // Going from -1000 up to -100 needs a positive step, and -50 leads away from the end.
        Type(d, "focusIncrement", "-50");
        EXPECT_FALSE(PressOk(d));
        return int(QDialog::Rejected);
    });
    // Comparing the whole list checks the order too, and that each refused OK gave one message and
    // no more.
    EXPECT_EQ(fAlerts.Alerts(), QStringList({QStringLiteral("The Zone Axis [000] is not allowed"),
                                             QStringLiteral("Improper Value for Defocus Increment")}));
    ExpectSame(before, Snapshot::Of(*doc));
}

TEST_F(SimulationParameters, ThicknessesSnapToSlicesAndRepeats)
{
    // Repeat 3.6 A, 2 slices per cell: one slice is 1.8 A.
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->Specimen()->slicesPerCell, 2);
    Run(*doc, [](QDialog* d) {
        EXPECT_EQ(Child<QLabel>(d, "repeatDistance")->text(), QStringLiteral("3.60"));
        // With this box off a thickness may end on any slice, not just on a complete cell of two
        // slices.
        Child<QCheckBox>(d, "completeCell")->setChecked(false);
        // In slices of 1.8 A the start 10 is 5.56, rounded to 6 or 10.8 A, and the step 5 is 2.78,
        // rounded to 3 or 5.4 A. Three such steps from 10.8 reach 27.0, while a fourth would reach
        // 32.4 and pass the requested end of 30.
        Type(d, "thicknessStart", "10");
        Type(d, "thicknessIncrement", "5");
        Type(d, "thicknessEnd", "30");
        EXPECT_TRUE(PressOk(d));
        // OK writes the snapped step back into its field, so it can be read here while the dialog
        // still exists.
        EXPECT_EQ(Text(d, "thicknessIncrement"), QStringLiteral("5.40"));
        return int(QDialog::Accepted);
    });
    // Bound once and read again after the second Run, which relies on a commit changing the
    // specimen in place and not replacing the object.
    const TSpecimen& s = *doc->Specimen();
    EXPECT_NEAR(s.thicknessStart, 10.8, 1e-5);
    EXPECT_NEAR(s.thicknessIncrement, 5.4, 1e-5);
    EXPECT_NEAR(s.thicknessEnd, 27.0, 1e-5);
    // The simulation counts the outputs from the stored range.
    EXPECT_EQ(doc->Simulation()->mNumThicknesses, 4);

    // A zero step ends the series at the start.
    Run(*doc, [](QDialog* d) {
        Type(d, "thicknessIncrement", "0");
        EXPECT_TRUE(PressOk(d));
        EXPECT_EQ(Text(d, "thicknessEnd"), QStringLiteral("10.80"));
        return int(QDialog::Accepted);
    });
    EXPECT_NEAR(s.thicknessEnd, s.thicknessStart, 1e-6);
    EXPECT_EQ(s.thicknessIncrement, 0.0);
}

// The thickness check is process-wide: once a snap or a warning set it,
// only a committed change of the output thicknesses lets the simulation
// check (and warn) again.
TEST_F(SimulationParameters, ChangedThicknessesAreCheckedAgainstTheSlices)
{
    auto doc = fDocs.Open(kCubic36);  // repeat 3.6 A, 2 slices of 1.8 A
    ASSERT_TRUE(doc);
    // With the flag already set, a warning can appear only if the commit below clears it, which is
    // what this test is after.
    TSimulation::SetThicknessesChecked();  // as after an earlier snap in this process
    const QString warning = QStringLiteral("One of the output thicknesses fall on an incomplete unit cell");
    auto thicknesses = [](const char* start, const char* step, const char* end) {
        // Captures by value because the returned lambda outlives this call. The pointers
        // themselves stay valid since they point to string literals.
        return [=](QDialog* d) {
            // Sub-division comes first, because the box for complete cells is disabled without it.
            Child<QCheckBox>(d, "subDivide")->setChecked(true);
            Child<QCheckBox>(d, "completeCell")->setChecked(false);
            Type(d, "thicknessStart", start);
            Type(d, "thicknessIncrement", step);
            Type(d, "thicknessEnd", end);
            EXPECT_TRUE(PressOk(d));
            return int(QDialog::Accepted);
        };
    };
    // Steps of 3 slices end inside a cell: the simulation warns once.
    Run(*doc, thicknesses("10", "5", "30"));
    EXPECT_EQ(fAlerts.Alerts().count(warning), 1) << fAlerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(TSimulation::ThicknessesChecked());
    // The same thicknesses again: checked already, no second warning.
    Run(*doc, thicknesses("10.8", "5.4", "27"));
    EXPECT_EQ(fAlerts.Alerts().count(warning), 1);
    // A new end is checked again.
    Run(*doc, thicknesses("10.8", "5.4", "37.8"));
    EXPECT_EQ(fAlerts.Alerts().count(warning), 2) << fAlerts.Alerts().join('|').toStdString();
    // The flag outlives this test, so it is put back for whatever runs next in the same process.
    TSimulation::ResetThicknessCheck();
}

TEST_F(SimulationParameters, CubicCellLengthsFollowEachOther)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        // In a cubic cell only the a axis can be edited; the other lengths and the angles are tied
        // to it or fixed.
        EXPECT_FALSE(Child<QLineEdit>(d, "bAxis")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(d, "cAxis")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(d, "alpha")->isEnabled());
        Type(d, "aAxis", "5.43");
        // The linked fields and the repeat distance follow while the user types, before any OK.
        EXPECT_EQ(Text(d, "bAxis"), QStringLiteral("5.43"));
        EXPECT_EQ(Text(d, "cAxis"), QStringLiteral("5.43"));
        EXPECT_EQ(Child<QLabel>(d, "repeatDistance")->text(), QStringLiteral("5.43"));
        return int(QDialog::Rejected);
    });
}

TEST_F(SimulationParameters, IncrementFieldsCopyTheStartOnlyForAZeroStep)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        Type(d, "focusStart", "-500");
        Type(d, "focusEnd", "100");
        Type(d, "focusIncrement", "0.5");  // a step, though it begins with "0"
        // A step other than zero leaves the end of the defocus series alone, even if it does not
        // divide the range evenly.
        EXPECT_EQ(Text(d, "focusEnd"), QStringLiteral("100"));
        Type(d, "focusIncrement", "0");
        // A zero step means a single value, so the end takes over the start.
        EXPECT_EQ(Text(d, "focusEnd"), QStringLiteral("-500"));
        Type(d, "thicknessStart", "7.2");
        Type(d, "thicknessIncrement", "0.5");
        // The thickness end does move here, to 7.2 + 0.5 = 7.70. That is no multiple of the 1.8 A
        // slice, because snapping waits for OK.
        EXPECT_EQ(Text(d, "thicknessEnd"), QStringLiteral("7.70"));
        Type(d, "thicknessIncrement", "0");
        EXPECT_EQ(Text(d, "thicknessEnd"), QStringLiteral("7.20"));
        return int(QDialog::Rejected);
    });
}

TEST_F(SimulationParameters, HexagonalZoneIndicesConvertBothWays)
{
    auto doc = fDocs.Open(kGaN);
    ASSERT_TRUE(doc);
    // Precondition: the four-index fields are converted this way only for hexagonal axes.
    ASSERT_TRUE(doc->Crystal()->hexagonalAxes);
    Run(*doc, [](QDialog* d) {
        // The file's [1 0 0 0] and its three-index form [2 1 0].
        EXPECT_EQ(Text(d, "zone4U"), QStringLiteral("1"));
        // The three-index form follows from U = 2u + v and V = u + 2v, so u = 1, v = 0 gives 2 and
        // 1.
        EXPECT_EQ(Text(d, "zone3U"), QStringLiteral("2"));
        EXPECT_EQ(Text(d, "zone3V"), QStringLiteral("1"));
        // Each edit converts at once. Going from [2 1 0] by way of [2 0 0] to [1 0 0] never passes
        // through [000].
        Type(d, "zone3V", "0");
        Type(d, "zone3W", "0");
        Type(d, "zone3U", "1");
        // The way back is u = (2U - V) / 3, v = (2V - U) / 3 and t = -(u + v). For [1 0 0] that
        // gives 2/3, -1/3 and -1/3, shown multiplied by 3 as whole numbers.
        EXPECT_EQ(Text(d, "zone4U"), QStringLiteral("2"));
        EXPECT_EQ(Text(d, "zone4V"), QStringLiteral("-1"));
        EXPECT_EQ(Text(d, "zone4W"), QStringLiteral("0"));
        EXPECT_EQ(Text(d, "zone4T"), QStringLiteral("-1"));
        Type(d, "zone4V", "0");
        Type(d, "zone4U", "1");
        // T is derived and not typed: it is kept at -(u + v), here -(1 + 0).
        EXPECT_EQ(Text(d, "zone4T"), QStringLiteral("-1"));
        EXPECT_EQ(Text(d, "zone3U"), QStringLiteral("2"));
        EXPECT_EQ(Text(d, "zone3V"), QStringLiteral("1"));
        EXPECT_EQ(Text(d, "zone3W"), QStringLiteral("0"));
        return int(QDialog::Rejected);
    });
}

TEST_F(SimulationParameters, HexagonalZoneIsStoredInBothFormsAndSavedInFour)
{
    auto doc = fDocs.Open(kGaN);
    ASSERT_TRUE(doc);
    const bool changed = Run(*doc, [](QDialog* d) {
        Type(d, "zone3U", "1");
        Type(d, "zone3V", "0");
        Type(d, "zone3W", "0");
        return PressOk(d) ? int(QDialog::Accepted) : 0;
    });
    ASSERT_TRUE(changed) << fAlerts.Alerts().join(';').toStdString();
    const TSpecimen& s = *doc->Specimen();
    EXPECT_EQ(s.zoneAxis.x, 1.0);
    EXPECT_EQ(s.zoneAxis.y, 0.0);
    EXPECT_EQ(s.zoneAxis.z, 0.0);
    // The model keeps the fractions as they come out of the conversion. Element 3 is the redundant
    // index t and element 2 the one along c.
    EXPECT_NEAR(s.hexZoneAxis[0], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(s.hexZoneAxis[1], -1.0 / 3.0, 1e-12);
    EXPECT_NEAR(s.hexZoneAxis[3], -1.0 / 3.0, 1e-12);
    // The saved file spells the zone in four reduced indices, and reads back as [1 0 0].
    const QByteArray text = doc->FormatText(false);
    const QList<QByteArray> lines = text.split('\n');
    // Guards the access to the fifth line below.
    ASSERT_GT(lines.size(), 4);
    // The file holds the fractions multiplied by 3, in the order u, v, w, t, so the derived index
    // comes last. Simplifying the line makes the check independent of column spacing.
    EXPECT_EQ(lines[4].simplified(), QByteArray("2.000000 -1.000000 0.000000 -1.000000"));
    EXPECT_EQ(doc->calculationState, 1);
}

TEST_F(SimulationParameters, TiltAndReciprocalPositionAreInverse)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        Type(d, "laueCircleH", "1");
        Type(d, "laueCircleK", "0");
        // |g| = 1/a along a: tilt = asin(lambda / a), azimuth 0.
        const double lambda = ZoneFieldRules::Wavelength(300.0);
        // The field shows milliradians, hence the factor 1000. With a wavelength of about 0.01969
        // A the angle is asin(0.01969 / 3.6), or about 5.47 mrad.
        EXPECT_NEAR(Text(d, "laueCircleTilt").toDouble(), 1000.0 * std::asin(lambda / 3.6), 0.01);
        EXPECT_EQ(Text(d, "laueCircleAngle"), QStringLiteral("0.0"));
        Type(d, "laueCircleH", "0");
        Type(d, "laueCircleK", "-1");
        // The azimuth is signed: a position along negative b reads -90, not 270.
        EXPECT_EQ(Text(d, "laueCircleAngle"), QStringLiteral("-90.0"));
        // Back from the tilt.
        Type(d, "laueCircleTilt", QString::number(1000.0 * std::asin(2 * lambda / 3.6), 'f', 4));
        Type(d, "laueCircleAngle", "90");
        EXPECT_EQ(Text(d, "laueCircleH"), QStringLiteral("0.00"));
        EXPECT_EQ(Text(d, "laueCircleK"), QStringLiteral("2.00"));
        // A typed voltage makes every position start again from 0.
        Type(d, "voltage", "200");
        // The reset writes a plain 0, not the 0.00 that a converted position shows. It also
        // reaches the optic axis, which was not edited here.
        EXPECT_EQ(Text(d, "laueCircleK"), QStringLiteral("0"));
        EXPECT_EQ(Text(d, "opticAxisTilt"), QStringLiteral("0"));
        return int(QDialog::Rejected);
    });
    // The typed 200 kV changed the fields only; Cancel keeps it from the model.
    EXPECT_FLOAT_EQ(doc->Microscope()->voltage, 300.0f);
}

// A tilt left behind by another wavelength (the voltage changed in the microscope
// dialog) is shown as the centre gives it; OK stores what is shown, Cancel nothing.
TEST_F(SimulationParameters, OkStoresTheTiltsTheirCentresGiveAtTheCurrentWavelength)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    TSpecimen& s = *doc->Specimen();
    TMicroscope& m = *doc->Microscope();
    // Centre and tilt disagree on purpose: at 300 kV a centre of (1, 0) belongs to a tilt of about
    // 0.0055 rad, not 0.05.
    s.laueCircleH = 1;
    s.laueCircleK = 0;
    s.laueCircleTilt = 0.05;
    s.laueCircleAngle = 30;
    // The optic axis is stored twice, as separate members and as a pair, and both copies are set
    // so that they agree.
    m.opticAxisH = m.opticAxisHK[0] = 0;
    m.opticAxisK = m.opticAxisHK[1] = 2;
    m.opticAxisTilt = 0.07;
    m.opticAxisAngle = 10;
    // |g| = H/a along a, K/b along b: tilt = asin(lambda |g|) at 300 kV.
    const double lambda = 12.263652 / std::sqrt(1000.0 * 300.0 * (1.0 + 0.0009785024 * 300.0));
    // Opening the dialog computes new tilts for display. The exact comparisons below show that
    // nothing of this reaches the model without OK.
    Run(*doc, [](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_DOUBLE_EQ(s.laueCircleTilt, 0.05);
    EXPECT_DOUBLE_EQ(m.opticAxisTilt, 0.07);
    Run(*doc, [](QDialog* d) { return PressOk(d) ? int(QDialog::Accepted) : 0; });
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
    // The model holds tilts in radians and azimuths in degrees, while the dialog shows tilts in
    // milliradians.
    EXPECT_NEAR(s.laueCircleTilt, std::asin(lambda / 3.6), 1e-6);
    EXPECT_NEAR(s.laueCircleAngle, 0.0, 1e-4);
    EXPECT_NEAR(m.opticAxisTilt, std::asin(2.0 * lambda / 3.6), 1e-6);
    EXPECT_NEAR(m.opticAxisAngle, 90.0, 1e-4);
    // The tilt is derived from the centre, so the centre itself must come through unchanged.
    EXPECT_DOUBLE_EQ(s.laueCircleH, 1.0);
}

TEST_F(SimulationParameters, OuterApertureBeyondGMaxIsLimited)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        Type(d, "objectiveApertureOuter", "3.0");
        return PressOk(d) ? int(QDialog::Accepted) : 0;
    });
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
    // The limit is 99 % of g-max, 0.99 * 2.0 = 1.98. The typed 3.0 is reduced to it without a
    // message, unlike the values that are refused.
    EXPECT_FLOAT_EQ(doc->Microscope()->objectiveApertureOuter, 0.99f * 2.0f);
}

TEST_F(SimulationParameters, OverrideBoxesRaiseTheStateWord)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(1);
    const bool changed = Run(*doc, [](QDialog* d) {
        Child<QCheckBox>(d, "potentialCalculated")->setChecked(true);
        Child<QCheckBox>(d, "imageCalculated")->setChecked(true);
        return PressOk(d) ? int(QDialog::Accepted) : 0;
    });
    EXPECT_TRUE(changed);
    // 15 is 1 + 2 + 4 + 8. Bit 4, the exit waves, is raised although no box for it was ticked
    // here, because images cannot be valid without them. Bit 16 stays clear.
    EXPECT_EQ(doc->calculationState, 15);
    EXPECT_EQ(doc->Simulation()->CalculationState(), 15);
}

// Tab walks the numbers column by column before the boxes: the zone after the
// cell, g-max after the slices, the check boxes and buttons after the lens.
TEST_F(SimulationParameters, TabWalksTheNumbersBeforeTheBoxes)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        // The next widget Tab stops at: the chain skipping what takes no keyboard focus.
        const auto after = [d](const char* name) {
            QWidget* w = d->findChild<QWidget*>(QLatin1String(name));
            if (!w)
                return QString();
            for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain())
                if ((n->focusPolicy() & Qt::TabFocus) && n->isEnabled())
                    return n->objectName();
            return QString();
        };
        EXPECT_EQ(after("gamma"), QStringLiteral("zone4U"));
        EXPECT_EQ(after("numSlices"), QStringLiteral("gMax"));
        EXPECT_EQ(after("gMax"), QStringLiteral("thicknessStart"));
        // "Enforce Complete Unit Cell" comes next but is off without sub-division.
        EXPECT_EQ(after("vibrationAngle"), QStringLiteral("editStoredAmplitudes"));
        EXPECT_EQ(after("subDivide"), QStringLiteral("calculatePotential"));
        return int(QDialog::Rejected);
    });
}

TEST_F(SimulationParameters, SlicesEditedToOneDisablesSubDivision)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        auto* sub = Child<QCheckBox>(d, "subDivide");
        // Goes to several slices first, so that the disabled box below is the effect of the 1 and
        // not just how the dialog opened.
        Type(d, "numSlices", "4");
        EXPECT_TRUE(sub->isEnabled());
        Type(d, "numSlices", "1");
        EXPECT_FALSE(sub->isEnabled());
        // The box is cleared as well as disabled, since a tick left in a disabled box would still
        // be read by OK.
        EXPECT_FALSE(sub->isChecked());
        return int(QDialog::Rejected);
    });
}

TEST_F(SimulationParameters, GMaxSetsTheOuterApertureAndSliceCount)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    Run(*doc, [](QDialog* d) {
        Type(d, "gMax", "1.5");
        // The outer aperture follows at 99 % of g-max: 0.99 * 1.5 = 1.485.
        EXPECT_EQ(Text(d, "objectiveApertureOuter"), QStringLiteral("1.485"));
        // 1 + trunc(4 d lambda g^2) with d = 3.6 A at 300 kV.
        const double lambda = ZoneFieldRules::Wavelength(300.0);
        // Here 4 * 3.6 * 0.01969 * 2.25 is about 0.64, which truncates to 0 and gives one slice.
        EXPECT_EQ(Text(d, "numSlices").toInt(), 1 + int(4 * 3.6 * lambda * 1.5 * 1.5));
        Type(d, "gMax", "2.5");
        // 99 % of 2.5 would be 2.475, but the aperture filled in automatically goes no higher than
        // 2.0.
        EXPECT_EQ(Text(d, "objectiveApertureOuter"), QStringLiteral("2.000"));
        return int(QDialog::Rejected);
    });
}

// Monoclinic: b, c and beta are free, so their own messages can be reached.
const char* kMonoclinic = "Monoclinic test cell\n"
                          "14\n"
                          "5.150000 5.210000 5.310000 90.000000 99.200000 90.000000\n"
                          "2.000000 0\n"
                          "0 0 1\n"
                          "4 1 0 0 0\n"
                          "1 1\n"
                          "1 Zr 0.275000 0.040000 0.208000 0.500000 1.000000\n"
                          "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 "
                          "0.00 0.010000\n"
                          "300.000000\n"
                          "0.000000 0.000000\n"
                          "100.000000\n"
                          "NO\n"
                          "-600.000000\n"
                          "2.000000 0.000000\n"
                          " 0.000000 0.000000 0.000000 0.000000\n"
                          "-x,y+1/2,-z+1/2\n"
                          "-x,-y,-z\n"
                          "x,-y+1/2,z+1/2\n"
                          "x,y,z\n";

TEST_F(SimulationParameters, FreeCellParametersHaveTheirOwnMessages)
{
    const BadInput cases[] = {
        {"bAxis", "-2", "Improper Value for B"},
        {"cAxis", "0", "Improper Value for C"},
        {"beta", "180", "Improper Value for Beta"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.field);
        auto doc = fDocs.Open(kMonoclinic);
        ASSERT_TRUE(doc);
        const Snapshot before = Snapshot::Of(*doc);
        Run(*doc, [&](QDialog* d) {
            // These fields are locked in the cubic test cell, so this makes sure that the
            // monoclinic one really frees them.
            EXPECT_TRUE(Child<QLineEdit>(d, c.field)->isEnabled());
            Type(d, c.field, QLatin1String(c.text));
            EXPECT_FALSE(PressOk(d));
            return int(QDialog::Rejected);
        });
        // Comparing the full list requires exactly one message and this exact text.
        EXPECT_EQ(fAlerts.Alerts(), QStringList{QLatin1String(c.message)});
        fAlerts.Clear();
        ExpectSame(before, Snapshot::Of(*doc));
    }
}

TEST_F(SimulationParameters, MicroscopeChooserFillsTheLensFieldsFromTheList)
{
    // Replaces the source of the list for the whole process with a single known entry, so the test
    // does not depend on the microscopes set up on the machine. It is removed again after Run.
    SetMicroscopeListProvider([] {
        TMicroscopeListEntry entry;
        entry.name = QStringLiteral("Test200");
        entry.voltage = 200;
        entry.cs = 1.2f;
        entry.focusSpread = 35;
        entry.divergence = 0.3f;
        entry.aperture = 1.1f;
        return QList<TMicroscopeListEntry>{entry};
    });
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValidSimulationParameters);
    Run(*doc, [](QDialog* d) {
        auto* chooser = Child<QComboBox>(d, "microscopeName");
        EXPECT_EQ(chooser->count(), 3);  // the document's, a separator, the list
        // The separator counts as an item, so the list entry has index 2. No activated signal is
        // sent here, as this chooser reacts to the change of index alone.
        chooser->setCurrentIndex(2);
        EXPECT_EQ(Text(d, "voltage"), QStringLiteral("200"));
        EXPECT_EQ(Text(d, "cs3"), QStringLiteral("1.2"));
        EXPECT_EQ(Text(d, "divergence"), QStringLiteral("0.3"));
        // Choosing leaves the positions alone (only a typed voltage resets them).
        EXPECT_EQ(Text(d, "laueCircleTilt"), QStringLiteral("0.00"));
        return PressOk(d) ? int(QDialog::Accepted) : 0;
    });
    SetMicroscopeListProvider({});
    EXPECT_EQ(doc->Microscope()->name, "Test200");
    EXPECT_FLOAT_EQ(doc->Microscope()->voltage, 200.0f);
    EXPECT_FLOAT_EQ(doc->Microscope()->cs3, 1.2e7f);
    // 1.1 lies below the limit of 0.99 * g-max and is stored as it is.
    EXPECT_FLOAT_EQ(doc->Microscope()->objectiveApertureOuter, 1.1f);
    // The new voltage changes the wavelength, which costs the exit waves and images but leaves the
    // potentials valid.
    EXPECT_EQ(doc->calculationState, 1 | 2);
}

TEST_F(SimulationParameters, ChoosingAHexagonalSpaceGroupSetsTheCellAndRebuildsOnOk)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(kAllValidSimulationParameters);
    const Snapshot before = Snapshot::Of(*doc);
    // Plays the user in the space group dialog that opens on top of the parameters dialog; the
    // class check at the top of each answer routes to it.
    auto choose194 = [](QDialog* d) {
        Child<QLineEdit>(d, "lineEdit")->setText(QStringLiteral("194"));
        return int(QDialog::Accepted);
    };
    // Cancel after choosing: the crystal keeps its group.
    Run(*doc, [&](QDialog* d) {
        if (qobject_cast<THexagonalSpacegroupDialog*>(d))
            return choose194(d);
        auto* chooser = Child<QComboBox>(d, "spacegroupChooser");
        // The simple cubic group 221 has 48 operators. This count from before the choice shows
        // that the later 24 is a real change.
        EXPECT_EQ(d->findChild<QLabel*>("numSymmops")->text(), QStringLiteral("48"));
        Type(d, "aAxis", "3.6");
        chooser->setCurrentIndex(4);
        // Sent by hand, because setting the index from code does not emit activated, and that
        // signal is what opens the dialog for the hexagonal groups.
        emit chooser->activated(4);
        EXPECT_EQ(Text(d, "spacegroupNumber"), QStringLiteral("194"));
        // P6_3/mmc: 24 operators put an atom at the origin on 2a, (0,0,0) and (0,0,1/2).
        EXPECT_EQ(d->findChild<QLabel*>("numSymmops")->text(), QStringLiteral("24"));
        EXPECT_EQ(d->findChild<QLabel*>("numAtoms")->text(), QStringLiteral("2"));
        // In the hexagonal cell b follows a and gamma is fixed at 120 degrees, while c becomes
        // free. The fourth zone index is enabled as well.
        EXPECT_EQ(Text(d, "bAxis"), QStringLiteral("3.6000"));
        EXPECT_EQ(Text(d, "gamma"), QStringLiteral("120.00"));
        EXPECT_TRUE(Child<QLineEdit>(d, "cAxis")->isEnabled());
        EXPECT_TRUE(Child<QLineEdit>(d, "zone4T")->isEnabled());
        return int(QDialog::Rejected);
    });
    // The counts and cell shown above were worked out for display only, so the document's crystal
    // must still be the cubic one.
    ExpectSame(before, Snapshot::Of(*doc));
    EXPECT_EQ(doc->Crystal()->spaceGroup, 221);

    const bool changed = Run(*doc, [&](QDialog* d) {
        if (qobject_cast<THexagonalSpacegroupDialog*>(d))
            return choose194(d);
        auto* chooser = Child<QComboBox>(d, "spacegroupChooser");
        emit chooser->activated(4);
        Type(d, "cAxis", "5.9");
        return PressOk(d) ? int(QDialog::Accepted) : 0;
    });
    EXPECT_TRUE(changed) << fAlerts.Alerts().join(';').toStdString();
    EXPECT_EQ(doc->Crystal()->spaceGroup, 194);
    EXPECT_TRUE(doc->Crystal()->hexagonalAxes);
    // The model holds cell angles in radians, the fields show degrees.
    EXPECT_NEAR(doc->Crystal()->gamma * 180.0 / M_PI, 120.0, 1e-6);
    EXPECT_NEAR(doc->Crystal()->c, 5.9, 1e-9);
    EXPECT_GT(doc->Crystal()->operatorCount, 1);
    EXPECT_EQ(doc->calculationState, 1);
}

// The crystal's buttons open the crystal's own dialogs: the basis and the operators
// are edited on the document's crystal (rebuilt at once, whatever the parameter
// dialog's end), the unit-cell atoms are listed.
TEST_F(SimulationParameters, CrystalButtonsEditTheBasisAndOperatorsAndListTheAtoms)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    // Held across the edits, which relies on the crystal being rebuilt in place.
    TCrystal& x = *doc->Crystal();
    const int operators = x.operatorCount;
    ASSERT_EQ(x.spaceGroup, 221);
    ASSERT_EQ(x.basisAtomCount, 3);
    // Texts are copied out while the dialogs are open, because their widgets cannot be relied on
    // once Run has returned.
    QString atomsTitle, groupShown, operatorsShown, basisShown, atomsShown;
    int atomRows = -1;
    QString firstX;
    const bool changed = Run(*doc, [&](QDialog* d) {
        if (qobject_cast<TSymmopsDialog*>(d)) {
            Click(d, "addSymmop");
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (qobject_cast<TBasisAtomsDialog*>(d)) {
            Click(d, "addAtom");
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (auto* atoms = qobject_cast<TAtomDialog*>(d)) {
            atomsTitle = d->windowTitle();
            atomRows = atoms->mTable->rowCount();
            // Second row, second column: the row after the first atom and the column after the
            // leading one.
            firstX = atoms->mTable->item(1, 1)->text();
            Click(d, "dismiss");
            return int(QDialog::Accepted);
        }
        if (d->objectName() != QLatin1String("TSimulationParametersDialog"))
            return int(QDialog::Rejected);
        // Click returns only when the editor it opened has been closed, so each text read below
        // already shows the result of that editor. The operators come first, then the basis, and
        // the atom list last, when both edits are in.
        Click(d, "showSymmops");
        groupShown = Text(d, "spacegroupNumber");
        operatorsShown = d->findChild<QLabel*>("numSymmops")->text();
        Click(d, "showBasisAtoms");
        basisShown = d->findChild<QLabel*>("numBasisAtoms")->text();
        atomsShown = d->findChild<QLabel*>("numAtoms")->text();
        Click(d, "showAtoms");
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(changed) << "the crystal was rebuilt although the parameters were cancelled";
    EXPECT_EQ(x.operatorCount, operators + 1);
    // With an extra operator the set is no longer that of group 221, so the crystal falls back to
    // group 1.
    EXPECT_EQ(x.spaceGroup, 1);
    EXPECT_EQ(groupShown, QStringLiteral("1")) << "the dialog shows the group the edit left";
    EXPECT_EQ(x.basisAtomCount, 4);
    EXPECT_EQ(operatorsShown, QString::number(operators + 1)) << "counts shown anew after each editor";
    EXPECT_EQ(basisShown, QStringLiteral("4"));
    EXPECT_EQ(atomsShown, QString::number(doc->Specimen()->unitCellAtomCount));
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(atomsTitle, QStringLiteral("Atoms in the Unit Cell for test"));
    EXPECT_EQ(atomRows, x.unitCellAtomCount);
    // A coordinate between 0 and 1 with four decimals, such as 0.5000, has six characters.
    EXPECT_EQ(firstX.size(), 6) << firstX.toStdString(); // four decimals
}

} // namespace

namespace {
// Globals because the runner is a plain function, which has no captures to write its findings to.
TCellGeometry gEditorCell;
bool gEditorHadCell = false;
bool RecordEditorCell(TMicroscope&, const TCellGeometry* cell, QWidget*)
{
    gEditorHadCell = cell != nullptr;
    if (cell)
        gEditorCell = *cell;
    // Reports that nothing was edited, so the dialog has no change to take over.
    return false;
}
} // namespace

// The phase-plate "Set/Edit..." hands the editor the specimen's cell, whose
// reflections its spot overlay draws (SrTiO3 [001]: a* = b* = 1/3.905 1/A).
TEST_F(SimulationParameters, PhasePlateEditorGetsTheSpecimensCell)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    SetMicroscopeDialogRunner(&RecordEditorCell);
    // Cleared first, so that the assertion below cannot pass on a value left from an earlier run
    // in the same process.
    gEditorHadCell = false;
    Run(*doc, [&](QDialog* d) {
        auto* edit = Child<QPushButton>(d, "editPhasePlate");
        EXPECT_TRUE(edit->isEnabled());
        edit->click();
        return int(QDialog::Rejected);
    });
    SetMicroscopeDialogRunner(nullptr);
    // Without a recorded cell the numbers below would only test a default or stale geometry.
    ASSERT_TRUE(gEditorHadCell);
    EXPECT_NEAR(gEditorCell.aStar, 1 / 3.905, 1e-6);
    EXPECT_NEAR(gEditorCell.bStar, 1 / 3.905, 1e-6);
    EXPECT_NEAR(gEditorCell.cosGammaStar, 0, 1e-9);
}

namespace {
bool RemovePhasePlate(TMicroscope& microscope, const TCellGeometry*, QWidget*)
{
    microscope.phasePlate.reset();
    // Reports an edit, in contrast to RecordEditorCell, so that the dialog takes over the
    // microscope without its plate.
    return true;
}
} // namespace

// Taking the phase plate away also puts its loose values back to none: no
// shift, radii 0.001.
TEST_F(SimulationParameters, RemovingThePhasePlateClearsItsValues)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    TMicroscope& m = *doc->Microscope();
    // The plate and the three loose members get the same values, as if the plate had been set in
    // the usual way. All of them differ from the cleared values, so the checks below can tell
    // whether they were reset.
    m.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.02f, 0.05f, std::int16_t(0), 0.0f);
    m.phaseShift = 0.5f;
    m.phasePlateInnerRadius = 0.02f;
    m.phasePlateOuterRadius = 0.05f;
    SetMicroscopeDialogRunner(&RemovePhasePlate);
    Run(*doc, [](QDialog* d) {
        Child<QPushButton>(d, "editPhasePlate")->click();
        // OK is needed here: the plate is taken off in the dialog, and the document sees it only
        // on commit.
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    SetMicroscopeDialogRunner(nullptr);
    EXPECT_EQ(doc->Microscope()->phasePlate, nullptr);
    EXPECT_EQ(doc->Microscope()->phaseShift, 0.0f);
    // The radii go back to 0.001 and not to zero, and are compared exactly because the constant is
    // stored unchanged.
    EXPECT_EQ(doc->Microscope()->phasePlateInnerRadius, 0.001f);
    EXPECT_EQ(doc->Microscope()->phasePlateOuterRadius, 0.001f);
}
