// The parameters dialog of a layered document, driven through its widgets:
// what it shows, the values it refuses (nothing stored, the dialog stays
// open), and how far each accepted change lowers the calculation state.
#include "DialogTestSupport.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "crystal/model/LayFile.h"
#include "crystal/model/TStructureFileRecord.h"
#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/LayeredParametersDialog.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/layered/TLayeredSimulation.h"
#include "simulation/LayeredFixtures.h"
#include "support/TestSupport.h"

using namespace dialogtest;

namespace {

// Two flat 16 x 16 layers of 2.0 and 3.5 A, stacked as given.
std::unique_ptr<TSimulationDocument> OpenLayeredLayeredParameters(const QTemporaryDir& dir, std::vector<int> stacking = {1, 2, 1})
{
    using namespace layered_fixtures;
    WriteFlatLayer(dir.filePath("a.pout"), 16, 4.0f, 1.0f);
    WriteFlatLayer(dir.filePath("b.pout"), 16, 4.0f, 3.0f);
    // Stacking numbers count the layers from 1, so {1, 2, 1} is a.pout, b.pout, a.pout. The layer
    // files are written first so that the paths in the ".lay" lead to real files.
    return OpenStack(dir, 4.0f, {{"a.pout", 2.0f}, {"b.pout", 3.5f}}, stacking);
}

// Sets the box by program, which emits toggled but not clicked. The name has to belong to a check
// box of the dialog, since the pointer is used unchecked.
void Check(QDialog* d, const char* name)
{
    d->findChild<QCheckBox*>(QLatin1String(name))->setChecked(true);
}

} // namespace

TEST(LayeredParametersDialog, ShowsCellLayersAndStack)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    EXPECT_EQ(Text(&d, "aAxis"), QStringLiteral("4.0000"));
    EXPECT_EQ(Text(&d, "gamma"), QStringLiteral("90.00"));
    EXPECT_EQ(Text(&d, "gMax"), QStringLiteral("2.00"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("numPhasegratings"))->text(), QStringLiteral("2"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("stackingSequence"))->text(), QStringLiteral("1,2,1"));
    // The sum over the stack and not over the layer list: 2.0 + 3.5 + 2.0 = 7.5 A, where the two
    // layers alone would give 5.5.
    EXPECT_EQ(Text(&d, "totalSpecimenThickness"), QStringLiteral("7.50"));

    // A long sequence shows its first 15 characters.
    QTemporaryDir dir2;
    // A second folder is needed because the helper writes the same file names each time and would
    // overwrite the first document's files.
    auto longDoc = OpenLayeredLayeredParameters(dir2, {1, 2, 1, 2, 1, 2, 1, 2, 1});
    ASSERT_TRUE(longDoc);
    TLayeredSimulationParametersDialog d2(*longDoc, nullptr);
    // Nine numbers and eight commas make 17 characters. The first 15 end after the eighth number,
    // and the dots replace the final ",1".
    EXPECT_EQ(d2.findChild<QLabel*>(QStringLiteral("stackingSequence"))->text(), QStringLiteral("1,2,1,2,1,2,1,2..."));
}

TEST(LayeredParametersDialog, RefusedValuesStoreNothingAndKeepTheDialogOpen)
{
    struct Row {
        const char* field;
        const char* text;
        const char* message;
    } rows[] = {
        {"aAxis", "-1", "Improper Value for A"},
        {"bAxis", "0", "Improper Value for B"},  // a flat cell
        {"gamma", "180", "Improper Value for Gamma"},
        {"voltage", "0", "Improper Value for the Voltage"},
        {"gamma", "200", "Improper Value for Gamma"},
        {"gMax", "25", "Improper Value for G-max"},
        {"voltage", "20000", "Improper Value for the Voltage"},
        {"cs3", "150", "Improper Value for Cs"},
        {"divergence", "60", "Improper Value for Divergence"},
        {"thicknessEnd", "abc", "Improper Value - \"abc\" - is not a number"},
        {"laueCircleK", "2000", "Improper Value for Center of Ewald Sphere"},
        {"opticAxisH", "-1001", "Improper Value for Center of Optic Axis"},
        {"vibrationAngle", "400", "Improper Value for Vibration"},
        {"comaMagnitude", "-1", "Improper Value Coma"},
        {"minimumLensIntensity", "0.05", "Improper Value for min intensity"},
        {"objectiveApertureInner", "-0.1", "Use Positive Value for Inner Lens Aperture"},
        {"objectiveApertureOuter", "-0.1", "Use Positive Value for Aperture Size"},
    };
    // A fresh document, dialog and alert recorder per row keep one refusal from affecting the
    // next.
    for (const Row& row : rows) {
        QTemporaryDir dir;
        auto doc = OpenLayeredLayeredParameters(dir);
        ASSERT_TRUE(doc);
        // Starting at the highest state used here makes any lowering by a refused dialog visible
        // in the snapshot.
        doc->SetCalculationState(15);
        // Taken before the dialog is built, so that a change made while it opens counts as a
        // difference too.
        Snapshot before = Snapshot::Of(*doc);
        testsupport::AlertRecorder alerts;
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        Type(&d, "cs3", QStringLiteral("1.0"));  // a valid change that must not be stored either
        Type(&d, row.field, QLatin1String(row.text));
        // A positive voltage is in the microscope as it is typed; OK stores nothing more.
        if (qstrcmp(row.field, "voltage") == 0)
            before = Snapshot::Of(*doc);
        EXPECT_FALSE(PressOk(&d)) << row.field;
        // Exactly one alert: checking stops at the first bad value. The ASSERT also guards first()
        // below, which needs a non-empty list.
        ASSERT_EQ(alerts.Alerts().size(), 1) << row.field;
        EXPECT_EQ(alerts.Alerts().first(), QLatin1String(row.message)) << row.field;
        ExpectSame(before, Snapshot::Of(*doc));
    }
}

TEST(LayeredParametersDialog, ThicknessAndDefocusSeriesChecks)
{
    struct Row {
        const char* start;
        const char* inc;
        const char* end;
        // The first row fails because a step of 20 does not fit between 0 and 10, the second
        // because the end, 50, lies below the start, 100. From 10 to 40 in steps of 5 is accepted.
        const char* message;  // empty: accepted
    } thickness[] = {
        {"0", "20", "10", "Improper Value - 20.00 - for Incremental Thickness"},
        {"100", "10", "50", "Improper Value - 50.00 - for Final Thickness"},
        {"10", "5", "40", ""},
    };
    for (const Row& row : thickness) {
        QTemporaryDir dir;
        auto doc = OpenLayeredLayeredParameters(dir);
        ASSERT_TRUE(doc);
        testsupport::AlertRecorder alerts;
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        Type(&d, "thicknessStart", QLatin1String(row.start));
        Type(&d, "thicknessIncrement", QLatin1String(row.inc));
        Type(&d, "thicknessEnd", QLatin1String(row.end));
        const bool ok = PressOk(&d);
        // An empty message marks a row that must be accepted, so the expected result is derived
        // from the first character.
        EXPECT_EQ(ok, *row.message == 0) << row.start;
        // value(0) yields an empty string when no alert was recorded, so a missing message shows
        // as a mismatch instead of an invalid access. The 40.0 below belongs to the one accepted
        // row; another accepted row would need its own expected end.
        if (!ok)
            EXPECT_EQ(alerts.Alerts().value(0), QLatin1String(row.message));
        else
            EXPECT_DOUBLE_EQ(doc->Specimen()->thicknessEnd, 40.0);
    }

    // Defocus increment against the direction of the series.
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    testsupport::AlertRecorder alerts;
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    Type(&d, "focusStart", QStringLiteral("-1000"));
    Type(&d, "focusEnd", QStringLiteral("-100"));
    // The series rises from -1000 to -100, so a step of -100 leads away from its end.
    Type(&d, "focusIncrement", QStringLiteral("-100"));
    EXPECT_FALSE(PressOk(&d));
    EXPECT_EQ(alerts.Alerts().value(0), QStringLiteral("Improper Value for Defocus Increment"));
    // The same dialog is corrected and pressed again, which shows that a refusal leaves it usable
    // and the other typed values in place.
    Type(&d, "focusIncrement", QStringLiteral("100"));
    EXPECT_TRUE(PressOk(&d));
    EXPECT_FLOAT_EQ(doc->Microscope()->focus, -1000.0f);
    EXPECT_FLOAT_EQ(doc->Microscope()->focusEnd, -100.0f);
    EXPECT_FLOAT_EQ(doc->Microscope()->focusIncrement, 100.0f);
}

TEST(LayeredParametersDialog, ZeroStepCollapsesTheSeries)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    Type(&d, "thicknessStart", QStringLiteral("30"));
    Type(&d, "thicknessEnd", QStringLiteral("60"));
    // Typed last on purpose: the edit handler reacts to the zero step and replaces the 60 already
    // typed with the start value, before OK is pressed.
    Type(&d, "thicknessIncrement", QStringLiteral("0"));  // copies the start into the end
    EXPECT_EQ(Text(&d, "thicknessEnd"), QStringLiteral("30"));
    Type(&d, "focusStart", QStringLiteral("-500"));
    Type(&d, "focusEnd", QStringLiteral("-500"));
    // The focus series takes the opposite route: here equal ends make the typed step of -20
    // meaningless, and OK stores 0 instead.
    Type(&d, "focusIncrement", QStringLiteral("-20"));  // end equals start: no step
    ASSERT_TRUE(PressOk(&d));
    EXPECT_DOUBLE_EQ(doc->Specimen()->thicknessEnd, 30.0);
    EXPECT_DOUBLE_EQ(doc->Specimen()->thicknessIncrement, 0.0);
    EXPECT_FLOAT_EQ(doc->Microscope()->focusIncrement, 0.0f);
}

TEST(LayeredParametersDialog, ChangesLowerTheStateOnlyAsFarAsNeeded)
{
    struct Row {
        const char* field;  // null: no field typed
        const char* text;
        const char* box1;
        const char* box2;
        // State expected after OK, starting from 15. A lens change leaves 7, a tilt or voltage
        // change 3, and a cell or g-max change 1. With two boxes ticked the lower result wins:
        // exit wave and image together give 3, the image alone 7.
        int state;
        bool modified;
    } rows[] = {
        {nullptr, nullptr, nullptr, nullptr, 15, false},
        {"aAxis", "4.02", nullptr, nullptr, 15, false},  // within 1 %: not a change
        {"cs3", "1.5", nullptr, nullptr, 7, true},
        {"astigmatism2FoldMagnitude", "50", nullptr, nullptr, 7, true},
        {"laueCircleH", "0.5", nullptr, nullptr, 3, true},
        {"voltage", "200", nullptr, nullptr, 3, true},
        {"gamma", "90.5", nullptr, nullptr, 15, false},  // within 1 %
        {"aAxis", "4.5", nullptr, nullptr, 1, true},
        {"gMax", "1.5", nullptr, nullptr, 1, true},
        {nullptr, nullptr, "calculateExitWave", "calculateImage", 3, true},
        {nullptr, nullptr, "calculateImage", nullptr, 7, true},
        {nullptr, nullptr, "strongCentralBeam", nullptr, 7, true},
    };
    // The 1 % limit in numbers: 4.02 against 4 is 0.5 % and gamma 90.5 against 90 is about 0.6 %,
    // so both are ignored, while 4.5 against 4 is 12.5 % and counts.
    for (const Row& row : rows) {
        QTemporaryDir dir;
        auto doc = OpenLayeredLayeredParameters(dir);
        ASSERT_TRUE(doc);
        doc->SetCalculationState(15);
        // Cleared after the setup so that the flag read at the end comes from this dialog.
        doc->modified = false;
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        if (row.field)
            Type(&d, row.field, QLatin1String(row.text));
        if (row.box1)
            Check(&d, row.box1);
        if (row.box2)
            Check(&d, row.box2);
        ASSERT_TRUE(PressOk(&d)) << (row.field ? row.field : row.box1 ? row.box1 : "none");
        const char* what = row.field ? row.field : row.box1 ? row.box1 : "none";
        EXPECT_EQ(doc->Simulation()->CalculationState(), row.state) << what;
        // The document keeps its own copy of the state, which has to follow the simulation's.
        EXPECT_EQ(doc->calculationState, row.state) << what;
        EXPECT_EQ(doc->modified, row.modified) << what;
    }

    // A mark acts after the re-calculation boxes.
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(1);
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    Check(&d, "calculateExitWave");
    Check(&d, "imageCalculated");
    ASSERT_TRUE(PressOk(&d));
    // The re-calculation box lowers the state and the mark raises it to 15. Applied the other way
    // round, the box would have had the last word and left a lower state.
    EXPECT_EQ(doc->Simulation()->CalculationState(), 15);
}

TEST(LayeredParametersDialog, LaueCircleFieldsFollowEachOther)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    const double kv = doc->Microscope()->voltage;
    ASSERT_GT(kv, 0);
    // Relativistic wavelength, A, from the voltage alone.
    const double volts = kv * 1000.0;
    // The factor in brackets is the relativistic correction. At 300 kV it is about 1.294 and the
    // wavelength about 0.0197 A. Computing it here keeps the expected tilt independent of the
    // wavelength stored in the microscope.
    const double lambda = 12.2643 / std::sqrt(volts * (1.0 + 0.978476e-6 * volts));
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    Type(&d, "laueCircleH", QStringLiteral("1"));
    Type(&d, "laueCircleK", QStringLiteral("0"));
    // With a = 4 A, (1, 0) has |g| = 0.25 1/A, so at 300 kV the tilt is asin(0.0197 / 4), about
    // 4.92 mrad. The tolerance of 0.006 leaves room for a field rounded to two decimals.
    const double tilt = std::asin(lambda / 4.0) * 1000.0;  // |g| = 1/a
    EXPECT_NEAR(Text(&d, "laueCircleTilt").toDouble(), tilt, 0.006);
    EXPECT_NEAR(Text(&d, "laueCircleAngle").toDouble(), 0.0, 0.05);
    // Changing the angle keeps the tilt and turns the centre. On this square cell, 90 degrees
    // takes (1, 0) to (0, 1).
    Type(&d, "laueCircleAngle", QStringLiteral("90"));
    EXPECT_NEAR(Text(&d, "laueCircleH").toDouble(), 0.0, 0.006);
    EXPECT_NEAR(Text(&d, "laueCircleK").toDouble(), 1.0, 0.006);

    // A voltage typed is in the microscope at once, with its wavelength; the
    // twelve tilt, aperture-centre and optic-axis fields start again at 0, and
    // the coupling then uses the new wavelength.
    Type(&d, "voltage", QStringLiteral("200"));
    // About 0.0251 A at 200 kV, longer than at 300 kV, so the same reflection now needs a larger
    // tilt.
    const double lambda200 = 12.2643 / std::sqrt(200e3 * (1.0 + 0.978476e-6 * 200e3));
    EXPECT_FLOAT_EQ(doc->Microscope()->voltage, 200.0f);
    EXPECT_NEAR(doc->Microscope()->wavelength, lambda200, 1e-5);
    for (const char* name : {"laueCircleH", "laueCircleK", "laueCircleTilt", "laueCircleAngle", "apertureCenterH",
                             "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle", "opticAxisH",
                             "opticAxisK", "opticAxisTilt", "opticAxisAngle"})
        EXPECT_EQ(Text(&d, name), QStringLiteral("0")) << name;
    // H was reset to 0, so K = 1 alone puts the centre at 90 degrees. |g| is again 1/4, and the
    // tilt becomes about 6.27 mrad with the new wavelength.
    Type(&d, "laueCircleK", QStringLiteral("1"));
    EXPECT_NEAR(Text(&d, "laueCircleTilt").toDouble(), std::asin(lambda200 / 4.0) * 1000.0, 0.006);
    EXPECT_NEAR(Text(&d, "laueCircleAngle").toDouble(), 90.0, 0.05);
}

// Cancel keeps a typed voltage, as it went in at once, but what was computed
// at the old voltage is no longer marked as computed.
TEST(LayeredParametersDialog, TypedVoltageStaysOnCancelAndTheExitWavesGo)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(15);
    {
        // The inner scope ends the first dialog before the document is checked and a second dialog
        // is opened on it.
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        Type(&d, "voltage", QStringLiteral("120"));
        d.reject();
        // Changed() is true despite the rejection, so a caller cannot take the dialog's result
        // alone as a sign that the document is untouched.
        EXPECT_TRUE(d.Changed());
    }
    EXPECT_FLOAT_EQ(doc->Microscope()->voltage, 120.0f);
    // Down from 15 to 3, the same level an accepted voltage change gives.
    EXPECT_EQ(doc->Simulation()->CalculationState(), 3);
    // Opened and cancelled without typing: nothing happens.
    TLayeredSimulationParametersDialog again(*doc, nullptr);
    again.reject();
    EXPECT_FALSE(again.Changed());
    EXPECT_EQ(doc->Simulation()->CalculationState(), 3);
}

// OK makes the record a layered one: its title line, a two-dimensional cell
// (c 3 A, alpha = beta = 90 degrees), zone [0 0 1] in both records and no
// hexagonal axes; a state of exactly 3 counts as a pending change; the lens
// cut-off counts as changed on any difference, not only beyond 1 %.
TEST(LayeredParametersDialog, OkMakesTheCellAndZoneThoseOfALayerStack)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    TCrystal& X = *doc->Crystal();
    TSpecimen& S = *doc->Specimen();
    // The cell, axes flag and zones are set to values a layer stack cannot have, so the checks
    // below pass just when OK replaces them.
    X.c = 7.0;
    X.alpha = X.beta = 80.0 * M_PI / 180.0;
    X.hexagonalAxes = true;
    S.zoneAxis = TVector{1, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
        S.hexZoneAxis[i] = 2.0;
    doc->SetCalculationState(3);
    // Both flags are cleared after the setup, so what is read later was set by pressing OK.
    doc->parametersChanged = false;
    doc->modified = false;
    {
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        // Nothing is typed: the corrections come from OK itself.
        ASSERT_TRUE(PressOk(&d));
    }
    EXPECT_EQ(doc->title, QStringLiteral("Quorel Structure File"));
    EXPECT_DOUBLE_EQ(X.c, 3.0);
    EXPECT_NEAR(X.alpha, M_PI / 2, 1e-12);
    EXPECT_NEAR(X.beta, M_PI / 2, 1e-12);
    EXPECT_FALSE(X.hexagonalAxes);
    const double zone[4] = {0, 0, 1, 0};
    // TVector's members are copied into an array so that one loop can check both zone records
    // against the same four numbers.
    const double specimenZone[4] = {S.zoneAxis.x, S.zoneAxis.y, S.zoneAxis.z, S.zoneAxis.w};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(S.hexZoneAxis[i], zone[i]) << i;
        EXPECT_EQ(specimenZone[i], zone[i]) << i;
    }
    EXPECT_TRUE(doc->parametersChanged);
    // Correcting c and the angles does not lower the state, although a typed change of the a axis
    // would take it down to 1.
    EXPECT_EQ(doc->Simulation()->CalculationState(), 3);

    // A half-per-cent change of the minimum lens intensity invalidates the images.
    doc->SetCalculationState(15);
    const float held = doc->Microscope()->minimumLensIntensity;
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    // Eight significant digits carry the 0.5 % difference through the text field; a shorter text
    // might round it away. The same relative change of the a axis, 4 to 4.02, is ignored.
    Type(&d, "minimumLensIntensity", QString::number(double(held) * 1.005, 'g', 8));
    ASSERT_TRUE(PressOk(&d));
    EXPECT_FLOAT_EQ(doc->Microscope()->minimumLensIntensity, float(double(held) * 1.005));
    EXPECT_EQ(doc->Simulation()->CalculationState(), 7);
}

TEST(LayeredParametersDialog, MicroscopeListFillsTheLensFields)
{
    TMicroscopeListEntry listed;
    listed.name = QStringLiteral("Field 200");
    listed.voltage = 200;
    listed.cs = 1.2f;
    listed.focusSpread = 45;
    // The lambda holds its own copy of the entry, so the provider does not depend on the local
    // variable. It is set before the dialog is built, so the list can be filled from it.
    SetMicroscopeListProvider([listed] { return QList<TMicroscopeListEntry>{listed}; });
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(15);
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    auto* chooser = Child<QComboBox>(&d, "microscopeName");
    // Three rows: the document's own microscope, a separator and the one listed entry.
    ASSERT_EQ(chooser->count(), 3);
    const QString voltage = Text(&d, "voltage");
    // A separator is still a row with an index. Selecting it by program must not overwrite the
    // lens fields.
    chooser->setCurrentIndex(1);  // the separator
    EXPECT_EQ(Text(&d, "voltage"), voltage);
    chooser->setCurrentIndex(2);
    EXPECT_EQ(Text(&d, "voltage"), QStringLiteral("200"));
    EXPECT_EQ(Text(&d, "cs3"), QStringLiteral("1.2"));
    EXPECT_EQ(Text(&d, "spreadOfFocus"), QStringLiteral("45"));
    ASSERT_TRUE(PressOk(&d));
    // The provider is shared by the whole program, so it is removed for the tests that follow.
    SetMicroscopeListProvider({});
    EXPECT_EQ(doc->Microscope()->name, "Field 200");
    EXPECT_FLOAT_EQ(doc->Microscope()->voltage, 200.0f);
    // The list and the field give Cs in millimetres and the microscope holds it in Angstrom: 1.2
    // mm is 1.2e7 A.
    EXPECT_FLOAT_EQ(doc->Microscope()->cs3, 1.2e7f);
    // A new voltage invalidates the exit waves.
    EXPECT_EQ(doc->Simulation()->CalculationState(), 3);
}

TEST(LayeredParametersDialog, AbsorptionListOpensTheOptionsAndReturnsToNone)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    QStringList asked;
    // Records which dialog was asked for and answers as if the user had cancelled it.
    SetModalDialogHook([&asked](QDialog* d) {
        asked << d->objectName();
        return int(QDialog::Rejected);
    });
    const Snapshot before = Snapshot::Of(*doc);
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    auto* list = Child<QComboBox>(&d, "absorption");
    EXPECT_EQ(list->currentIndex(), 0);
    list->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's choice
    // would send it.
    emit list->activated(0);  // "None": no dialog, no change
    EXPECT_TRUE(asked.isEmpty());
    list->setCurrentIndex(1);
    emit list->activated(1);
    // The hook refers to a local list, so it is removed as soon as the dialogs under test have
    // been asked for.
    SetModalDialogHook({});
    EXPECT_EQ(asked, QStringList{QStringLiteral("TAbsorptionParametersDialog")});
    // Cancelling the options brings the list back to "None", the row it shows when the dialog
    // opens.
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_FALSE(d.Changed());
    ExpectSame(before, Snapshot::Of(*doc));
}

TEST(LayeredParametersDialog, NoneInTheAbsorptionListSwitchesAbsorptionOff)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    // Absorption is switched on directly in the specimen, so the list's "None" has something to
    // switch off.
    doc->Specimen()->absorption.type = TAbsorptionParameters::kPercentage;
    doc->Specimen()->absorption.percentage = 10.0f;
    doc->SetCalculationState(15);
    doc->modified = false;
    bool asked = false;
    SetModalDialogHook([&asked](QDialog*) {
        asked = true;
        return int(QDialog::Rejected);
    });
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    auto* list = Child<QComboBox>(&d, "absorption");
    EXPECT_EQ(list->currentIndex(), 0);  // whatever the specimen has
    // The list already stands at 0, so setting that index again would emit nothing. The activated
    // signal is what tells the dialog that the user picked "None".
    emit list->activated(0);
    SetModalDialogHook({});
    EXPECT_FALSE(asked);
    // Checked before the dialog is closed: the choice acts without waiting for OK.
    EXPECT_EQ(doc->Specimen()->absorption.type, TAbsorptionParameters::kNone);
    // The potentials held the absorptive part.
    EXPECT_EQ(doc->Simulation()->CalculationState(), kStateParameters);
    EXPECT_TRUE(doc->modified);
    EXPECT_TRUE(d.Changed());
    // It acted at once: Cancel keeps it.
    d.reject();
    EXPECT_EQ(doc->Specimen()->absorption.type, TAbsorptionParameters::kNone);
}

TEST(LayeredParametersDialog, FixedCellAndZoneAreShownReadOnly)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    // The c axis reads "N/A" although the record holds 3 A. Both forms of the zone show [0 0 1],
    // the four-index one with a fourth index of 0. Gamma is not in the table, because it stays
    // editable.
    const struct {
        const char* field;
        const char* text;
    } fixed[] = {{"cAxis", "N/A"}, {"alpha", "90.00"}, {"beta", "90.00"}, {"zone4U", "0"}, {"zone4V", "0"},
                 {"zone4W", "1"}, {"zone4T", "0"}, {"zone3U", "0"}, {"zone3V", "0"}, {"zone3W", "1"}};
    for (const auto& f : fixed) {
        EXPECT_EQ(Text(&d, f.field), QLatin1String(f.text)) << f.field;
        EXPECT_TRUE(Child<QLineEdit>(&d, f.field)->isReadOnly()) << f.field;
    }
}

namespace {

// The microscope dialog as the windows install it: here it defines an active plate.
bool DefineHalfPiPlate(TMicroscope& microscope, const TCellGeometry*, QWidget*)
{
    // The first argument is the phase shift that the test below reads back as 0.5. Assigning to
    // the pointer also deletes a plate the microscope had before.
    microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.01f, 0.5f, std::int16_t(0), 0.0f);
    return true;
}

} // namespace

TEST(LayeredParametersDialog, PhasePlateListAndEditorActOnOk)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(15);
    {
        // Without a plate the list reads "None" and choosing a state does nothing.
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        auto* list = Child<QComboBox>(&d, "phaseplate");
        EXPECT_EQ(list->itemText(0), QStringLiteral("None"));
        EXPECT_EQ(list->currentIndex(), 0);
        // Index 1 stands for inactive and 2 for active. With no plate to switch, OK must neither
        // create one nor lower the state.
        list->setCurrentIndex(2);
        ASSERT_TRUE(PressOk(&d));
        EXPECT_EQ(doc->Microscope()->phasePlate, nullptr);
        EXPECT_EQ(doc->Simulation()->CalculationState(), 15);
    }
    {
        // The editor's plate shows as "Defined", active; Cancel leaves the microscope without one.
        SetMicroscopeDialogRunner(&DefineHalfPiPlate);
        // Built after the runner is installed, since the edit button is enabled just when there is
        // an editor to run.
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        EXPECT_TRUE(Child<QPushButton>(&d, "editPhasePlate")->isEnabled());
        Click(&d, "editPhasePlate");
        auto* list = Child<QComboBox>(&d, "phaseplate");
        EXPECT_EQ(list->itemText(0), QStringLiteral("Defined"));
        EXPECT_EQ(list->currentIndex(), 2);
        d.reject();
        // The editor's plate reached the dialog's list but not the document, so cancelling leaves
        // nothing to undo.
        EXPECT_EQ(doc->Microscope()->phasePlate, nullptr);
    }
    {
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        Click(&d, "editPhasePlate");
        ASSERT_TRUE(PressOk(&d));
        // Removed before the assertions, and so that the next dialog is built without an editor.
        SetMicroscopeDialogRunner(nullptr);
        // An ASSERT because the lines below dereference the plate.
        ASSERT_NE(doc->Microscope()->phasePlate, nullptr);
        EXPECT_TRUE(doc->Microscope()->phasePlate->active);
        EXPECT_FLOAT_EQ(doc->Microscope()->phasePlate->phaseShift, 0.5f);
        // A lens change: the exit waves stand.
        EXPECT_EQ(doc->Simulation()->CalculationState(), 7);
    }
    // The accepted plate left the state at 7. Raising it again makes the next drop to 7 visible.
    doc->SetCalculationState(15);
    {
        // An existing plate opens as it is; "Inactive" switches it off on OK.
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        auto* list = Child<QComboBox>(&d, "phaseplate");
        EXPECT_EQ(list->itemText(0), QStringLiteral("Defined"));
        EXPECT_EQ(list->currentIndex(), 2);
        EXPECT_FALSE(Child<QPushButton>(&d, "editPhasePlate")->isEnabled());  // no editor installed
        list->setCurrentIndex(1);
        EXPECT_TRUE(doc->Microscope()->phasePlate->active);  // nothing before OK
        ASSERT_TRUE(PressOk(&d));
        // The plate itself stays in the microscope; OK clears its active flag and lowers the state
        // as for other lens changes.
        EXPECT_FALSE(doc->Microscope()->phasePlate->active);
        EXPECT_EQ(doc->Simulation()->CalculationState(), 7);
        EXPECT_TRUE(doc->modified);
    }
}

TEST(LayeredParametersDialog, StackingButtonNeedsLayers)
{
    QTemporaryDir dir;
    // The record gets a cell and a g-max but neither layers nor a stacking, so there is nothing to
    // put in order.
    TStructureFileRecord rec(true);
    rec.a = rec.b = 4.0f;
    rec.c = 3.0f;
    rec.gMax = 2.0f;
    QString path = dir.filePath("empty.lay");
    ASSERT_TRUE(WriteLayFile(path, rec));
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    testsupport::AlertRecorder alerts;
    int asked = 0;
    // Counts any dialog that opens; the stacking editor must give way to an alert, so the count
    // has to stay 0.
    SetModalDialogHook([&asked](QDialog*) {
        ++asked;
        return int(QDialog::Rejected);
    });
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    Click(&d, "defineStacking");
    SetModalDialogHook({});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("No phasegratings have been set")});
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("stackingSequence"))->text().isEmpty());
}

TEST(LayeredParametersDialog, AcceptedTiltKeepsTheLayerSampling)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    TSimulation& sim = *doc->Simulation();
    // Establishes that the sampling came from the 16 x 16 layer files before the dialog touches
    // anything; otherwise the final check would say little.
    ASSERT_EQ(sim.mSamplingWidth, 16);
    TLayeredSimulationParametersDialog d(*doc, nullptr);
    Type(&d, "laueCircleH", QStringLiteral("0.5"));
    ASSERT_TRUE(PressOk(&d));
    // Shows that the accepted tilt did reach the simulation, so the unchanged sampling below is
    // not the result of nothing having been applied.
    EXPECT_DOUBLE_EQ(sim.mLaueCircle[0], 0.5);
    // The layers' potential files are 16 x 16; a sampling worked out from the
    // cell and g-max (32 x 32 here) would not fit them.
    EXPECT_EQ(sim.mSamplingWidth, 16);
    EXPECT_EQ(sim.mSamplingHeight, 16);
}

TEST(LayeredParametersDialog, OpeningRecomputesTheThreeTiltsEvenWhenCancelled)
{
    QTemporaryDir dir;
    auto doc = OpenLayeredLayeredParameters(dir);
    ASSERT_TRUE(doc);
    TSpecimen& s = *doc->Specimen();
    TMicroscope& m = *doc->Microscope();
    // The centres and tilts are made to disagree on purpose: two centres off the origin with a
    // tilt of 0, and one centre at the origin with a tilt of 0.3. The stored tilts can then match
    // their centres just by being recomputed.
    s.laueCircleH = 1.0;
    s.laueCircleTilt = 0.0;
    m.opticAxisHK[1] = 1.0;
    m.opticAxisTilt = 0.0;
    m.apertureCenterTilt = 0.3;  // its centre is (0, 0)
    const double lambda = m.wavelength;
    {
        TLayeredSimulationParametersDialog d(*doc, nullptr);
        EXPECT_NEAR(Text(&d, "laueCircleTilt").toDouble(), 1000.0 * std::asin(lambda / 4.0), 0.006);
        // Rejected without typing, so the new tilts come from opening the dialog.
        d.reject();
    }
    // |g| = 1/a on a cell of 4 A.
    EXPECT_NEAR(s.laueCircleTilt, std::asin(lambda / 4.0), 1e-6);
    // The stored tilts are in radians while the field shows milliradians, hence the factor 1000
    // above; the angles are in degrees. H = 1 lies along 0 degrees.
    EXPECT_NEAR(s.laueCircleAngle, 0.0, 1e-4);
    EXPECT_NEAR(m.opticAxisTilt, std::asin(lambda / 4.0), 1e-6);
    // The optic axis was moved along K, so it has the same |g| as the Laue circle centre but an
    // angle of 90 degrees.
    EXPECT_NEAR(m.opticAxisAngle, 90.0, 1e-4);
    // A centre at (0, 0) means no tilt, so the 0.3 set above is replaced by 0.
    EXPECT_DOUBLE_EQ(m.apertureCenterTilt, 0.0);
}
