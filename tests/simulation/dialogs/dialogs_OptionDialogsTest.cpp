// The small option dialogs: stored reflections, absorption, montage, fixed-size image,
// weak-phase-object series, frozen phonons, incoherent summation, slice count and
// slice method. Each writes its record on OK only and refuses values that cannot work.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>

#include "core/ui/DialogRunner.h"
#include "crystal/model/SliceExportQuestion.h"
#include "simulation/dialogs/AbsorptionDialog.h"
#include "simulation/dialogs/ImageCalculationOptions.h"
#include "simulation/dialogs/MontageDialogs.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SmallOptionDialogs.h"
#include "simulation/dialogs/StoredAmplitudesDialogs.h"
#include "tests/simulation/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dialogtest;

namespace {

// Drives the small option dialogs without a user. A test installs an answer through the
// modal-dialog hook, calls the function or presses the button that shows the dialog, and then
// compares the return value, the record behind the dialog and the recorded alerts. Several tests
// build a dialog object directly instead and press its OK button, which lets one object be
// refused, corrected and pressed again. The hook stays installed until it is replaced, so one
// answer may serve several dialogs, including one opened from inside another. Alerts collect in
// the recorder until they are cleared, so tests that compare the whole list clear it between
// cases.
class OptionDialogs : public ::testing::Test {
protected:
    // The hook is set through a free function and outlives the fixture, while some answers capture
    // test locals by reference. Removing it here keeps a later dialog from calling into a finished
    // test.
    void TearDown() override { SetModalDialogHook({}); }
    void Answer(const std::function<int(QDialog*)>& answer) { SetModalDialogHook(answer); }
    // Turns the outcome of pressing OK into the code a hook must return. A refused OK becomes
    // Rejected, so the function that showed the dialog sees a cancel instead of waiting for a
    // corrected value.
    static int Ok(QDialog* d) { return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected); }
    Documents fDocs;
    testsupport::AlertRecorder fAlerts;
};

// ---- stored reflections ----

TEST_F(OptionDialogs, ReflectionsMustLieInTheZoneAndAppearOnce)
{
    // A reflection lies in a zone when the products of its indices with the zone's sum to 0. For
    // [001], (1 0 1) gives 1 and is refused, while (1 0 0) gives 0 and passes.
    const TVector zone{0, 0, 1, 0};
    THKLDialog list(zone, {}, nullptr);
    int step = 0;
    Answer([&](QDialog* d) {
        // Add (1 0 1): out of zone; then (1 0 0); then (1 0 0) again.
        const char* h[3] = {"1", "1", "1"};
        const char* l[3] = {"1", "0", "0"};
        Type(d, "hValue", QLatin1String(h[step]));
        Type(d, "lValue", QLatin1String(l[step]));
        const bool ok = PressOk(d);
        // A refused dialog is still open, so the same answer corrects l to 0 and presses OK again.
        // The first click therefore ends with (1 0 0) in the list after one alert.
        if (!ok)
            Type(d, "lValue", QStringLiteral("0")), PressOk(d);
        // Advances once per answered dialog: the second click offers (1 0 0) at once, which is in
        // the zone but repeats the entry the first click left behind.
        ++step;
        return d->result();
    });
    Click(&list, "addButton");
    Click(&list, "addButton");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(fAlerts.Alerts(), QStringList({QStringLiteral("Reflection is not in the zone"),
                                             QStringLiteral("Reflection [1,0,0] is already in the list")}));
    EXPECT_EQ(Child<QListWidget>(&list, "hklList")->item(0)->text(), QStringLiteral("1        1        0        0"));
}

TEST_F(OptionDialogs, ListOkChecksEveryReflectionAgainstTheZone)
{
    // A stored beam that is not in the zone now shown blocks OK.
    THKLDialog list(TVector{1, 1, 0, 0}, {TVector{1, -1, 0, 0}, TVector{1, 0, 0, 0}}, nullptr);
    // For the zone [110], (1 -1 0) sums to 1 - 1 = 0 and (1 0 0) sums to 1, so the second entry
    // alone blocks OK.
    EXPECT_FALSE(PressOk(&list));
    EXPECT_EQ(fAlerts.Alerts(), QStringList{QStringLiteral("Reflection [1,0,0] is not in the zone [1,1,0]")});
    auto* items = Child<QListWidget>(&list, "hklList");
    items->setCurrentRow(1);
    // Selecting a row in code does not emit itemClicked, so the signal is sent by hand to give the
    // dialog what a real mouse click would.
    emit items->itemClicked(items->item(1));
    Click(&list, "deleteButton");
    EXPECT_TRUE(PressOk(&list));
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(OptionDialogs, IndicesBeyondSixteenBitsAreRefused)
{
    TSetHKLDialog one(TVector{0, 0, 1, 0}, TVector{}, nullptr);
    // A signed 16-bit index ends at 32767, so 40000 would not survive being stored as one; the
    // dialog has to refuse it while it is still text.
    Type(&one, "hValue", "40000");
    EXPECT_FALSE(PressOk(&one));
    EXPECT_EQ(fAlerts.Alerts().size(), 1);
}

TEST_F(OptionDialogs, ClearingTheStoredListSwitchesStoringOff)
{
    TStoredBeams beams;
    beams.store = true;
    beams.hkl = {{1, 0, 0}, {2, 0, 0}};
    Answer([](QDialog* d) {
        Click(d, "clearButton");
        return Ok(d);
    });
    // Pressing OK on an emptied list counts as a change and also turns the store flag off, so
    // storing is never left on with nothing to store.
    EXPECT_TRUE(EditStoredBeams(beams, TVector{0, 0, 1, 0}, nullptr));
    EXPECT_FALSE(beams.store);
    EXPECT_TRUE(beams.hkl.empty());
    // Unchanged list: no change reported.
    TStoredBeams same;
    same.store = true;
    same.hkl = {{1, 0, 0}};
    Answer([](QDialog* d) { return Ok(d); });
    // The return value means "changed", not "accepted": OK was pressed here, yet the untouched
    // list gives false.
    EXPECT_FALSE(EditStoredBeams(same, TVector{0, 0, 1, 0}, nullptr));
}

TEST_F(OptionDialogs, StoredAmplitudesCommandInvalidatesExitWaves)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(31);
    Answer([](QDialog* d) {
        // The Add button opens the index dialog while the list dialog is still being answered, so
        // this callback is entered a second time from its own Click. The object name tells the two
        // levels apart; without the test the inner dialog would be asked for an add button.
        if (d->objectName() == QLatin1String("TSetHKLDialog")) {
            Type(d, "kValue", "2");
            return Ok(d);
        }
        Click(d, "addButton");
        return Ok(d);
    });
    EXPECT_TRUE(RunStoredAmplitudesDialog(*doc, nullptr));
    // The state falls from 31 to 3, whereas a change of absorption or slice method takes it down
    // to 1. Storing amplitudes leaves more of the earlier results standing than those do.
    EXPECT_EQ(doc->calculationState, 3);
    EXPECT_TRUE(doc->Specimen()->storeAmplitudes);
    EXPECT_EQ(doc->Simulation()->mNumStoredReflections, 1);
}

// ---- absorption ----

TEST_F(OptionDialogs, AbsorptionDialogOffersTenPercentAndZeroMeansNone)
{
    TAbsorptionParameters none;
    // The record's type is still the default, no absorption, so its 3 per cent is ignored and the
    // field offers 10 instead.
    none.percentage = 3;
    TAbsorptionParametersDialog d(none, nullptr);
    EXPECT_TRUE(Child<QRadioButton>(&d, "noAbsorption")->isChecked());
    EXPECT_EQ(Text(&d, "imaginaryPercentage"), QStringLiteral("10"));
    Child<QRadioButton>(&d, "imaginary")->setChecked(true);
    Child<QCheckBox>(&d, "lenzModel")->setChecked(true);
    // Absorption of 0 per cent is the same as none: although both the imaginary button and the
    // Lenz model are switched on, the result comes back as kNone with the Lenz flag cleared.
    Type(&d, "imaginaryPercentage", "0");
    EXPECT_TRUE(PressOk(&d));
    EXPECT_EQ(d.Result().type, TAbsorptionParameters::kNone);
    EXPECT_FALSE(d.Result().lenzModel);
}

TEST_F(OptionDialogs, AbsorptionChangesInvalidateThePotentials)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(31);
    const Snapshot before = Snapshot::Of(*doc);
    // The first answer edits the fields and then cancels, which shows that typing alone reaches
    // neither the specimen nor the calculation state.
    Answer([](QDialog* d) {
        Child<QRadioButton>(d, "imaginary")->setChecked(true);
        Type(d, "imaginaryPercentage", "8");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(EditAbsorption(*doc, 1, nullptr));
    ExpectSame(before, Snapshot::Of(*doc));
    // The slice potentials carry the absorptive part: a new percentage makes them stale.
    Answer([](QDialog* d) {
        Child<QRadioButton>(d, "imaginary")->setChecked(true);
        Type(d, "imaginaryPercentage", "8");
        return Ok(d);
    });
    EXPECT_TRUE(EditAbsorption(*doc, 1, nullptr));
    EXPECT_EQ(doc->Specimen()->absorption.type, TAbsorptionParameters::kPercentage);
    EXPECT_FLOAT_EQ(doc->Specimen()->absorption.percentage, 8.0f);
    EXPECT_EQ(doc->calculationState, 1);
    // Raised to 31 again because the previous edit already left 1; otherwise the next check would
    // pass without any invalidation taking place.
    doc->SetCalculationState(31);
    Answer([](QDialog* d) {
        // The button needs no click this time, since the stored type is already a percentage.
        // Changing just the number from 8 to 9 must invalidate as much as switching absorption on.
        Type(d, "imaginaryPercentage", "9");
        return Ok(d);
    });
    EXPECT_TRUE(EditAbsorption(*doc, 1, nullptr));
    EXPECT_EQ(doc->calculationState, 1);
}

// ---- montage ----

TEST_F(OptionDialogs, UserMontageGridFollowsTheChosenIndices)
{
    TSimulatedImageSettings s;
    QString error;
    // 4 focus values: focus 1..4 across, thickness 2..3 down.
    ASSERT_TRUE(FillUserMontage(s, 3, 4, 1, 1, 4, 2, 1, 3, 0, error));
    // The arguments are the thickness and focus counts, then start, increment and end for focus
    // and for thickness, then the layout. A cell holds (thickness - 1) * focus count + focus:
    // thickness 2 with focus 1 gives 1 * 4 + 1 = 5, and thickness 3 with focus 4 gives 2 * 4 + 4 =
    // 12.
    EXPECT_EQ(s.userColumns, 4);
    EXPECT_EQ(s.userRows, 2);
    EXPECT_EQ(s.grid[0][0], 5);
    EXPECT_EQ(s.grid[0][3], 8);
    EXPECT_EQ(s.grid[1][0], 9);
    EXPECT_EQ(s.grid[1][3], 12);
    // Layout 1 swaps the axes but not the numbering: thickness 2..3 now runs across and focus 1..4
    // down, so 5 and 9 become neighbours in the first row.
    ASSERT_TRUE(FillUserMontage(s, 3, 4, 1, 1, 4, 2, 1, 3, 1, error));
    EXPECT_EQ(s.userColumns, 2);
    EXPECT_EQ(s.userRows, 4);
    EXPECT_EQ(s.grid[0][0], 5);
    EXPECT_EQ(s.grid[0][1], 9);
    EXPECT_EQ(s.grid[3][1], 12);
    // From 2 in steps of 2 the next focus after 4 would be 6, past the end of 5, so two columns
    // remain. The single thickness is given with increment 0, which is stored as 1.
    ASSERT_TRUE(FillUserMontage(s, 3, 5, 2, 2, 5, 1, 0, 1, 0, error));
    EXPECT_EQ(s.userColumns, 2);  // focus 2 and 4
    EXPECT_EQ(s.thicknessIncrement, 1);
}

TEST_F(OptionDialogs, UserMontageRefusesRangesOutsideTheSeriesOrGrid)
{
    TSimulatedImageSettings s;
    const TSimulatedImageSettings before = s;
    QString error;
    EXPECT_FALSE(FillUserMontage(s, 3, 4, 0, 1, 4, 1, 1, 3, 0, error));   // index 0
    EXPECT_FALSE(FillUserMontage(s, 3, 4, 1, 1, 9, 1, 1, 3, 0, error));   // beyond the focus count
    EXPECT_FALSE(FillUserMontage(s, 3, 4, 1, -1, 4, 1, 1, 3, 0, error));  // backwards
    // All 200 thicknesses exist in this series, so it is the size of the grid that refuses them.
    EXPECT_FALSE(FillUserMontage(s, 200, 1, 1, 1, 1, 1, 1, 200, 0, error)); // 200 rows
    EXPECT_FALSE(error.isEmpty());
    // A refusal must leave the settings as they were, so the ranges have to be checked before the
    // first cell or index is written.
    EXPECT_EQ(s.grid, before.grid);
    EXPECT_EQ(s.focusEnd, before.focusEnd);
}

// Cancel writes none of the dialog's own fields; a user layout accepted in its
// own dialog has been written already and stays.
TEST_F(OptionDialogs, MontageCancelKeepsItsFieldsButNotTheAcceptedUserLayout)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    TSimulatedImageSettings s;
    const TSimulatedImageSettings before = s;
    Answer([](QDialog* d) {
        // Clicking the custom button below opens the layout dialog from inside the outer answer.
        // It is accepted here, while the outer dialog is cancelled afterwards.
        if (d->objectName() == QLatin1String("TMontageOptionsDialog"))
            return Ok(d);
        Type(d, "dx", "9");
        Child<QRadioButton>(d, "custom")->click();
        return int(QDialog::Rejected);
    });
    // False says that the montage dialog was cancelled, not that the settings are untouched: the
    // grid has already been replaced by the accepted layout.
    EXPECT_FALSE(RunMontageDialog(*doc, s, nullptr));
    EXPECT_NE(s.grid, before.grid);
    EXPECT_EQ(s.grid[0][0], 1);
    EXPECT_EQ(s.horizontalSeparation, before.horizontalSeparation);
    EXPECT_EQ(s.layout, 0);
}

TEST_F(OptionDialogs, MontageOkStoresLayoutAndSeparations)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    TSimulatedImageSettings s;
    Answer([](QDialog* d) {
        Child<QGroupBox>(d, "montage")->setChecked(true);
        // An empty separation is taken as 0 and accepted, unlike the negative one tried further
        // down.
        Type(d, "dx", "");
        Type(d, "dy", "6");
        Child<QRadioButton>(d, "thicknessAcross")->setChecked(true);
        return Ok(d);
    });
    EXPECT_TRUE(RunMontageDialog(*doc, s, nullptr));
    EXPECT_TRUE(s.automaticMontage);
    EXPECT_EQ(s.horizontalSeparation, 0);
    EXPECT_EQ(s.verticalSeparation, 6);
    EXPECT_EQ(s.layout, 1);
    // Negative separations are refused.
    TMontageDialog bad(s, 1, 1, nullptr);
    Type(&bad, "dx", "-4");
    EXPECT_FALSE(PressOk(&bad));
    EXPECT_EQ(s.horizontalSeparation, 0);
}

// ---- fixed-size image ----

TEST_F(OptionDialogs, FixedImageSettingsStoreOnOkAndRefuseUnusableValues)
{
    TSimulatedImageSettings s;
    s.magnification = 1.0f / 3.0f;
    {
        TFixedImageSettingsDialog d(s, nullptr);
        EXPECT_EQ(Text(&d, "imageSize"), QStringLiteral("512"));
        // The magnification is shown with six significant digits, so the text stands for slightly
        // less than the stored third.
        EXPECT_EQ(Text(&d, "imageMagnification"), QStringLiteral("0.333333"));
        Type(&d, "imageSize", "1024");
        Type(&d, "imageMagnification", "0.25");
        EXPECT_TRUE(PressOk(&d));
    }
    EXPECT_EQ(s.imageSize, 1024);
    EXPECT_FLOAT_EQ(s.magnification, 0.25f);
    // The size must be a whole number above 0 and the magnification a number above 0. Each pair
    // breaks one of these rules and raises one alert, which makes the five counted at the end.
    for (auto [size, magnification] : {std::pair{"0", "0.2"}, std::pair{"12.5", "0.2"}, std::pair{"64", "0"},
                                       std::pair{"64", "-1"}, std::pair{"64", "x"}}) {
        TFixedImageSettingsDialog d(s, nullptr);
        Type(&d, "imageSize", QLatin1String(size));
        Type(&d, "imageMagnification", QLatin1String(magnification));
        EXPECT_FALSE(PressOk(&d)) << size << " " << magnification;
    }
    EXPECT_EQ(s.imageSize, 1024);
    EXPECT_EQ(fAlerts.Alerts().size(), 5);
}

// ---- weak-phase-object series ----

TEST_F(OptionDialogs, WPOSeriesOpensWithDefaultsAndChecksTheResolutions)
{
    TWPOParameters p;
    p.startRes = 9;  // a previous series' values never show
    Answer([](QDialog* d) {
        EXPECT_EQ(Text(d, "start"), QStringLiteral("3"));
        EXPECT_EQ(Text(d, "decrement"), QStringLiteral("0.2"));
        // The resolutions' fields are small boxes beside their labels.
        EXPECT_EQ(Child<QLineEdit>(d, "start")->maximumSize(), QSize(50, 21));
        EXPECT_EQ(Child<QLineEdit>(d, "end")->maximumSize(), QSize(50, 21));
        EXPECT_EQ(Child<QLineEdit>(d, "decrement")->maximumWidth(), 60);
        return Ok(d);
    });
    EXPECT_TRUE(RunWPOSeriesDialog(p, nullptr));
    EXPECT_TRUE(p.accepted);
    EXPECT_FLOAT_EQ(p.thickness, 10.0f);

    // Resolutions run from coarse to fine, so the start may not be smaller than the end. A
    // decrement of 0 fails for a fixed step between different ends; it passes in automatic mode
    // and when both ends are 2. Equal ends of 0 still fail, on the ending resolution.
    const struct {
        const char* start;
        const char* end;
        const char* decrement;
        bool automatic;
        const char* message;  // null: accepted
    } cases[] = {
        {"1", "3", "0.2", false, "Error ! EndRes. > StartRes."},
        {"3", "1", "0", false, "Error !, Delta Resolution must be > 0"},
        {"3", "1", "0", true, nullptr},
        {"2", "2", "0", false, nullptr},
        {"3", "1", "-0.5", false, nullptr},
        {"0", "0", "0", false, "Error !, the ending resolution must be > 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.end + " " + c.decrement);
        Answer([&](QDialog* d) {
            Type(d, "start", QLatin1String(c.start));
            Type(d, "end", QLatin1String(c.end));
            Type(d, "decrement", QLatin1String(c.decrement));
            Child<QRadioButton>(d, c.automatic ? "automatic" : "fixed")->setChecked(true);
            return Ok(d);
        });
        EXPECT_EQ(RunWPOSeriesDialog(p, nullptr), c.message == nullptr);
        // The same record goes through all cases, so a refusal has to clear the flag that an
        // earlier accepted run set.
        EXPECT_EQ(p.accepted, c.message == nullptr);
        if (c.message)
            EXPECT_EQ(fAlerts.Alerts(), QStringList{QLatin1String(c.message)});
        else
            EXPECT_TRUE(fAlerts.Alerts().isEmpty());
        fAlerts.Clear();
    }
}

// ---- frozen phonons and incoherent summation ----

TEST_F(OptionDialogs, FrozenPhononAndIncoherentDefaultsAndRefusals)
{
    TFrozenPhononOptions phonons;
    Answer([](QDialog* d) {
        // Every label and check box of the frozen-phonon form is 8-point, the hints too.
        if (d->objectName() == QLatin1String("TFrozenPhononsDialog")) {
            int small = 0;
            for (const QLabel* l : d->findChildren<QLabel*>())
                small += l->font().pointSize() == 8 && l->text().startsWith(QLatin1String("Use arrow keys"));
            EXPECT_EQ(small, 2);
        }
        return Ok(d);
    });
    EXPECT_TRUE(RunFrozenPhononDialog(phonons, nullptr));
    EXPECT_EQ(phonons.numConfigurations, 10);
    EXPECT_FALSE(phonons.showPotentials || phonons.showAveragePotential || phonons.showExitWaves);

    TIncoherentImageOptions incoherent;
    // The hook installed for the frozen phonons answers this dialog too; the object name check
    // keeps the label count away from it.
    EXPECT_TRUE(RunIncoherentImageDialog(incoherent, nullptr));
    EXPECT_EQ(incoherent.numPointsBeamSpread, 7);
    EXPECT_EQ(incoherent.numPointsEnergySpread, 100);
    EXPECT_EQ(incoherent.numX, 2);

    // A count of 0, or letters read as 0, closes the dialog (the calculation refuses it);
    // a negative one does not.
    TFrozenPhononsDialog zero(nullptr);
    Type(&zero, "numConfigurations", "0");
    EXPECT_TRUE(PressOk(&zero));
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
    Type(&zero, "numConfigurations", "-3");
    EXPECT_FALSE(PressOk(&zero));
    fAlerts.Clear();
    Type(&zero, "numConfigurations", "abc");
    EXPECT_TRUE(PressOk(&zero));
    EXPECT_EQ(zero.GetNumConfigurations(), 0);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
    // Beam-spread points of 0 (or letters) would divide by zero: refused, the dialog stays.
    TIncoherentImagesDialog none(nullptr);
    Type(&none, "numPointsEnergySpread", "0");
    EXPECT_FALSE(PressOk(&none));
    // A valid energy count is put back first, so that the next refusal can come only from the
    // beam-spread text.
    Type(&none, "numPointsEnergySpread", "100");
    Type(&none, "numPointsBeamSpread", "seven");
    EXPECT_FALSE(PressOk(&none));
}

// ---- slice count and slice method ----

TEST_F(OptionDialogs, SliceCountShowsTheSliceThickness)
{
    TSliceCountDialog d(20.0f, 8, nullptr);
    auto* spin = Child<QSpinBox>(&d, "numSlices");
    EXPECT_EQ(spin->maximum(), 8);
    EXPECT_EQ(spin->value(), 8);
    // The label is the cell length divided by the count: 20 / 8 = 2.5, and after the spin box
    // moves to 5, 20 / 5 = 4.
    EXPECT_EQ(Child<QLabel>(&d, "sliceThickness")->text(), QStringLiteral("2.5"));
    spin->setValue(5);
    EXPECT_EQ(Child<QLabel>(&d, "sliceThickness")->text(), QStringLiteral("4"));
    int slices = 3;
    Answer([](QDialog* dialog) {
        Child<QSpinBox>(dialog, "numSlices")->setValue(2);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(RunSliceCountDialog(250, 20.0, slices, nullptr));
    EXPECT_EQ(slices, 3);
}

TEST_F(OptionDialogs, SliceMethodChangeInvalidatesEverythingAndDoublesOneSlice)
{
    auto doc = fDocs.Open(kSrTiO3);  // one slice per cell
    ASSERT_TRUE(doc);
    doc->SetCalculationState(31);
    const Snapshot before = Snapshot::Of(*doc);
    Answer([](QDialog* d) { return Ok(d); });  // no change
    EXPECT_FALSE(RunSliceMethodDialog(*doc, nullptr));
    ExpectSame(before, Snapshot::Of(*doc));
    Answer([](QDialog* d) {
        Child<QRadioButton>(d, "threeD")->setChecked(true);
        return Ok(d);
    });
    EXPECT_TRUE(RunSliceMethodDialog(*doc, nullptr));
    EXPECT_TRUE(doc->Specimen()->completeCell);
    // The cell had one slice; choosing the three-dimensional method raises that to two, and the
    // flag for the complete cell is set in both the specimen and the simulation record.
    EXPECT_EQ(doc->Specimen()->slicesPerCell, 2);
    EXPECT_EQ(doc->calculationState, 1);
    EXPECT_TRUE(doc->Simulation()->mCompleteCell);
    EXPECT_TRUE(doc->parametersChanged);
}

TEST_F(OptionDialogs, SliceExportQuestionAsksCountThenBaseName)
{
    // The question is reached through a callable that this call installs, so it must run before
    // SliceExportQuestion() is used.
    InstallSliceCountDialog();
    ASSERT_NE(SliceExportQuestion(), nullptr);
    TSliceExportRequest request;
    request.cellC = 12;
    request.defaultCount = 3;
    request.maxCount = 6;
    Answer([](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(QStringLiteral("/tmp/slices_base.at"));
            return int(QDialog::Accepted);
        }
        // The count that leaves no slice empty is the start and the limit.
        auto* spin = Child<QSpinBox>(d, "numSlices");
        EXPECT_EQ(spin->minimum(), 1);
        // The default of 3 limits the spin box although the request allows up to 6. With a cell of
        // 12 the three slices are 4 thick each.
        EXPECT_EQ(spin->maximum(), 3);
        EXPECT_EQ(spin->value(), 3);
        EXPECT_EQ(Child<QLabel>(d, "sliceThickness")->text(), QStringLiteral("4"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Slice Crystal [001]"));
        spin->setValue(2);
        return Ok(d);
    });
    TSliceExportAnswer answer;
    EXPECT_TRUE(SliceExportQuestion()(request, &answer));
    EXPECT_EQ(answer.count, 2);
    EXPECT_TRUE(answer.basePath.endsWith(QLatin1String("slices_base.at")));
    Answer([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_FALSE(SliceExportQuestion()(request, &answer));
}

} // namespace
