// The specimen dialog of a layered document, driven through its widgets:
// what it shows, the 1 % rule of OK, its field-by-field stop at the first
// bad value, the tilt <-> Laue-circle coupling, and the buttons that act on
// the document at once.
#include "DialogTestSupport.h"

#include <cmath>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "core/ui/DialogRunner.h"
#include "crystal/model/LayFile.h"
#include "crystal/model/TStructureFileRecord.h"
#include "simulation/dialogs/LayeredSpecimenDialog.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/layered/TLayeredSimulation.h"
#include "simulation/LayeredFixtures.h"
#include "support/TestSupport.h"

using namespace dialogtest;

namespace {

constexpr float kCell = 3.6147f;  // copper's cubic cell, A

// Two flat 16 x 16 layers of 2.0 and 3.5 A stacked as given (no layers when
// withLayers is false), 300 kV.
std::unique_ptr<TSimulationDocument> OpenLayered(const QTemporaryDir& dir, std::vector<int> stacking = {1, 2, 1},
                                                 bool withLayers = true)
{
    using namespace layered_fixtures;
    // The file names below are relative while the files are written through dir, so the caller's
    // directory has to outlive every use of the layers. The two flat layers differ in value (1.0
    // and 3.0) as well as in thickness.
    std::vector<TLayerSpec> layers;
    if (withLayers) {
        WriteFlatLayer(dir.filePath("a.pout"), 16, kCell, 1.0f);
        WriteFlatLayer(dir.filePath("b.pout"), 16, kCell, 3.0f);
        layers = {{"a.pout", 2.0f}, {"b.pout", 3.5f}};
    } else {
        // The numbers in the stacking refer to layers counted from 1, so the default {1, 2, 1}
        // would name layers that do not exist here.
        stacking.clear();
    }
    auto doc = OpenStack(dir, kCell, layers, stacking);
    if (doc) {
        doc->Microscope()->SetVoltage(300.0f);
        // Cleared last, after the voltage is set, so that a test which finds the flag true knows
        // that its own steps raised it. A failed open is returned as null, which is why every test
        // asserts doc before using it.
        doc->modified = false;
    }
    return doc;
}

// Relativistic electron wavelength (A) from the physical constants.
double Wavelength(double kilovolts)
{
    // SI constants, so the result is in metres until the factor 1e10 turns it into A. The bracket
    // is the relativistic correction: at 300 kV, eV / (2mc^2) is about 0.294 and the wavelength
    // comes out near 0.0197 A.
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * kilovolts * 1e3;
    return h / std::sqrt(2.0 * m * eV * (1.0 + eV / (2.0 * m * c * c))) * 1e10;
}

QString LabelText(const QDialog& d, const char* name)
{
    // A label that is not found gives an empty string, so a wrong name fails the comparison in the
    // test instead of crashing on a null pointer.
    auto* l = d.findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QString();
}

} // namespace

TEST(LayeredSpecimenDialog, ShowsTheSharedCellAndTheStack)
{
    QTemporaryDir dir;
    // Ten digits and nine commas make the 19 characters. The label expected below keeps the first
    // 15 of them, "1,2,1,2,1,2,1,2", and adds three dots.
    auto doc = OpenLayered(dir, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2});  // 19 characters of text
    ASSERT_TRUE(doc);
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    EXPECT_EQ(Text(&d, "aAxis"), QStringLiteral("3.6147"));
    EXPECT_EQ(Text(&d, "bAxis"), QStringLiteral("3.6147"));
    EXPECT_EQ(Text(&d, "gamma"), QStringLiteral("90.00"));
    EXPECT_EQ(Text(&d, "gMax"), QStringLiteral("2.00"));
    EXPECT_EQ(Text(&d, "cAxis"), QStringLiteral("N/A"));
    EXPECT_EQ(LabelText(d, "numPhasegratings"), QStringLiteral("2"));
    EXPECT_EQ(LabelText(d, "stackingSequence"), QStringLiteral("1,2,1,2,1,2,1,2..."));
    EXPECT_EQ(Text(&d, "totalSpecimenThickness"), QStringLiteral("27.50"));  // 5 x 2.0 + 5 x 3.5
    EXPECT_EQ(Text(&d, "storeAmplitudes"), QStringLiteral("No"));
    // The cell beyond the plane and the zone are fixed.
    for (const char* name : {"cAxis", "alpha", "beta", "zone4U", "zone4V", "zone4W", "zone4T", "zone3U", "zone3V",
                             "zone3W", "totalSpecimenThickness"})
        EXPECT_TRUE(Child<QLineEdit>(&d, name)->isReadOnly()) << name;
    EXPECT_EQ(Text(&d, "zone3W"), QStringLiteral("1"));
    EXPECT_EQ(Child<QComboBox>(&d, "absorption")->currentIndex(), 0);
}

TEST(LayeredSpecimenDialog, OpeningRecomputesTheTiltEvenWhenCancelled)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    TSpecimen& s = *doc->Specimen();
    // The stored values contradict each other on purpose: a centre at (1, 0) cannot go with a tilt
    // of 0 and an angle of 45. Opening the dialog has to take H and K as given and work out the
    // other two, which gives about 0.00545 rad and 0 degrees.
    s.laueCircleH = 1.0;
    s.laueCircleK = 0.0;
    s.laueCircleTilt = 0.0;
    s.laueCircleAngle = 45.0;
    {
        // The inner scope destroys the dialog before the checks, so they read what is left in the
        // specimen after a cancel.
        TEditLayeredSpecimenDialog d(*doc, nullptr);
        d.reject();
    }
    // |g| = 1/a along a*: tilt = asin(lambda / a).
    EXPECT_NEAR(s.laueCircleTilt, std::asin(Wavelength(300) / kCell), 2e-6);
    EXPECT_NEAR(s.laueCircleAngle, 0.0, 1e-4);
}

TEST(LayeredSpecimenDialog, TiltAndLaueCircleCentreFollowEachOther)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    Type(&d, "laueCircleH", QStringLiteral("1"));
    Type(&d, "laueCircleK", QStringLiteral("0"));
    EXPECT_EQ(Text(&d, "laueCircleTilt"), QStringLiteral("5.45"));
    // The field shows mrad with two decimals, so rounding alone can put it off by 0.005; the
    // tolerance is just above that. The exact value is about 5.447.
    EXPECT_NEAR(Text(&d, "laueCircleTilt").toDouble(), 1000.0 * std::asin(Wavelength(300) / kCell), 0.006);
    EXPECT_EQ(Text(&d, "laueCircleAngle"), QStringLiteral("0.0"));
    // H is moved away first, so that the 1.00 expected below can only come from the tilt and angle
    // typed next and not from the earlier entry.
    Type(&d, "laueCircleH", QStringLiteral("3"));
    Type(&d, "laueCircleTilt", QStringLiteral("5.45"));
    Type(&d, "laueCircleAngle", QStringLiteral("0.0"));
    EXPECT_EQ(Text(&d, "laueCircleH"), QStringLiteral("1.00"));
    EXPECT_EQ(Text(&d, "laueCircleK"), QStringLiteral("0.00"));
    // At 90 degrees the centre lies on b*.
    Type(&d, "laueCircleAngle", QStringLiteral("90"));
    // The cell is square, so a* and b* have the same length and the tilt that gave H = 1 at 0
    // degrees gives K = 1 at 90.
    EXPECT_EQ(Text(&d, "laueCircleH"), QStringLiteral("0.00"));
    EXPECT_EQ(Text(&d, "laueCircleK"), QStringLiteral("1.00"));
    // Nothing reaches the specimen before OK.
    EXPECT_DOUBLE_EQ(doc->Specimen()->laueCircleH, 0.0);
}

TEST(LayeredSpecimenDialog, IncrementStartingWithZeroCopiesTheStart)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    Type(&d, "thicknessStart", QStringLiteral("12.5"));
    Type(&d, "thicknessEnd", QStringLiteral("40"));
    Type(&d, "thicknessIncrement", QStringLiteral("5"));
    // An increment of 5 leaves the end alone. The 0.5 typed next is not zero, yet its leading "0"
    // is enough to replace the end of 40 with the start of 12.5.
    EXPECT_EQ(Text(&d, "thicknessEnd"), QStringLiteral("40"));
    Type(&d, "thicknessIncrement", QStringLiteral("0.5"));  // only the first character is looked at
    EXPECT_EQ(Text(&d, "thicknessEnd"), QStringLiteral("12.5"));
}

TEST(LayeredSpecimenDialog, OkAppliesChangesBeyondOnePercent)
{
    // Each row changes one field in a fresh document. Starting from 15, a new cell or G-max leaves
    // state 1, while a new thickness or Laue circle leaves 3, so more of the earlier results
    // survive. The 1 % is relative to the old value: 3.7 against 3.6147 is 2.4 %, 2.01 against
    // 2.00 is 0.5 %.
    struct Row {
        const char* field;
        const char* text;
        int state;           // the calculation state after OK, from 15
        bool modified;
        bool cellChanged;    // the crystal was rebuilt from a new cell
    } rows[] = {
        {nullptr, nullptr, 15, false, false},
        {"aAxis", "3.62", 15, false, false},  // 0.15 %: kept
        {"aAxis", "3.7", 1, true, true},
        {"bAxis", "3.7", 1, true, true},
        {"gamma", "90.5", 15, false, false},  // 0.55 %: stored, nothing reset
        {"gamma", "100", 1, true, true},
        {"gMax", "2.01", 15, false, false},
        {"gMax", "1.5", 1, true, false},
        {"thicknessStart", "2", 3, true, false},
        {"laueCircleK", "0.5", 3, true, false},
    };
    for (const Row& row : rows) {
        const char* what = row.field ? row.field : "none";
        QTemporaryDir dir;
        auto doc = OpenLayered(dir);
        ASSERT_TRUE(doc);
        doc->SetCalculationState(15);
        // Has to follow SetCalculationState, so that the flag checked after the commit reflects
        // the dialog alone.
        doc->modified = false;
        // Read before the dialog exists, because the commit writes gamma back even when the row
        // leaves it alone. Rounding pi/2 to a float moves it by about 4e-8, within the 1e-7
        // allowed below.
        const double gammaBefore = doc->Crystal()->gamma;
        TEditLayeredSpecimenDialog d(*doc, nullptr);
        if (row.field)
            Type(&d, row.field, QLatin1String(row.text));
        QString error;
        // Commit is called directly instead of through the OK button, so the error text is at hand
        // for the failure message.
        EXPECT_TRUE(d.Commit(error)) << what << error.toStdString();
        // The state is held both by the simulation and by the document, and the two must agree
        // after a commit.
        EXPECT_EQ(doc->Simulation()->CalculationState(), row.state) << what;
        EXPECT_EQ(doc->calculationState, row.state) << what;
        EXPECT_EQ(doc->modified, row.modified) << what;
        EXPECT_EQ(doc->Crystal()->structureChanged, row.cellChanged) << what;
        EXPECT_FALSE(d.SpecimenChanged());
        EXPECT_EQ(doc->title, QStringLiteral("Quorel Structure File"));
        const QByteArray field(what);
        // Unlike gamma, a length within 1 % is dropped altogether: after typing 3.62 the crystal
        // still has 3.6147.
        if (field == "aAxis")
            EXPECT_NEAR(doc->Crystal()->a, row.cellChanged ? 3.7 : kCell, 1e-6);
        if (field == "gamma")  // stored whether or not it counts as a change
            EXPECT_NEAR(doc->Crystal()->gamma * 180.0 / M_PI, QByteArray(row.text).toDouble(), 1e-4);
        else  // written back in single precision
            EXPECT_NEAR(doc->Crystal()->gamma, gammaBefore, 1e-7);
        // G-max follows the same rule as the lengths: 2.01 is not stored and the specimen keeps
        // 2.0, while 1.5 is stored and takes the state down to 1.
        if (field == "gMax")
            EXPECT_FLOAT_EQ(doc->Specimen()->gMax, row.state == 1 ? 1.5f : 2.0f);
        // The commit must leave the cell beyond the plane as it was, whichever field was changed.
        EXPECT_DOUBLE_EQ(doc->Crystal()->c, 3.0);
        EXPECT_NEAR(doc->Crystal()->alpha, M_PI / 2, 1e-12);
    }
}

TEST(LayeredSpecimenDialog, ZeroIncrementMakesOneThickness)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    Child<QLineEdit>(&d, "thicknessStart")->setText(QStringLiteral("10"));
    Child<QLineEdit>(&d, "thicknessIncrement")->setText(QStringLiteral("0"));
    Child<QLineEdit>(&d, "thicknessEnd")->setText(QStringLiteral("50"));  // set, not typed: the increment rule does not run
    ASSERT_TRUE(PressOk(&d));
    const TSpecimen& s = *doc->Specimen();
    EXPECT_DOUBLE_EQ(s.thicknessStart, 10.0);
    // The 50 in the end field is overruled at OK: with a zero increment the end becomes the start,
    // so 10 / 0 / 50 is stored as 10 / 0 / 10.
    EXPECT_DOUBLE_EQ(s.thicknessEnd, 10.0);
    EXPECT_DOUBLE_EQ(s.thicknessIncrement, 0.0);
    const TSimulation& sim = *doc->Simulation();
    // The simulation keeps its own single-precision copy of the thicknesses, which has to match
    // the specimen after OK.
    EXPECT_FLOAT_EQ(sim.mThicknessStart, 10.0f);
    EXPECT_FLOAT_EQ(sim.mThicknessEnd, 10.0f);
    EXPECT_FLOAT_EQ(sim.mThicknessIncrement, 0.0f);
}

TEST(LayeredSpecimenDialog, OkStopsAtTheFirstBadFieldWithThoseBeforeApplied)
{
    // The flags reveal the order of the checks: the cell and G-max come before the thicknesses,
    // and the Laue circle after them. The start is stored before the increment is judged, so a bad
    // increment still leaves the new start behind. The increment of 20 is larger than the whole
    // range from 10 to 15.
    struct Row {
        const char* field;
        const char* text;
        const char* message;
        bool thicknessApplied;  // the start (typed as 10) was stored before the failure
    } rows[] = {
        {"thicknessIncrement", "20", "Improper Value - 20.00 - for Incremental Thickness", true},
        {"thicknessStart", "-1", "Improper Value - -1.00 - for Beg. Thickness", false},
        {"aAxis", "20000", "Improper Value for A", false},
        // A zero length would divide by zero in the reciprocal cell.
        {"bAxis", "0", "Improper Value for B", false},
        {"gamma", "180", "Improper Value for Gamma", false},
        {"gamma", "0", "Improper Value for Gamma", false},
        {"gMax", "25", "Improper Value for G-max", false},
        {"gMax", "0", "Improper Value for G-max", false},
        {"laueCircleK", "2000", "Improper Value for Center of Ewald Sphere", true},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        auto doc = OpenLayered(dir);
        ASSERT_TRUE(doc);
        // A known start that differs from the 10 typed below, so the later check can tell a stored
        // start from an untouched one. It is set before the dialog opens and reads the specimen.
        doc->Specimen()->thicknessStart = 0.0;
        testsupport::AlertRecorder alerts;
        TEditLayeredSpecimenDialog d(*doc, nullptr);
        Type(&d, "aAxis", QStringLiteral("3.7"));  // a valid change ahead of every failing field but a
        Type(&d, "thicknessStart", QStringLiteral("10"));
        Type(&d, "thicknessIncrement", QStringLiteral("2"));
        Type(&d, "thicknessEnd", QStringLiteral("15"));
        Type(&d, row.field, QLatin1String(row.text));
        EXPECT_FALSE(PressOk(&d)) << row.field;
        // Exactly one alert shows that checking ended at the first bad field. The assertion also
        // guards the call to first(), which must not be made on an empty list.
        ASSERT_EQ(alerts.Alerts().size(), 1) << row.field;
        EXPECT_EQ(alerts.Alerts().first(), QLatin1String(row.message)) << row.field;
        EXPECT_DOUBLE_EQ(doc->Specimen()->thicknessStart, row.thicknessApplied ? 10.0 : 0.0) << row.field;
        // A refused OK is not rolled back: a is dealt with first, so its new value is already in
        // the crystal when a later field fails.
        if (QByteArray(row.field) != "aAxis")
            EXPECT_NEAR(doc->Crystal()->a, 3.7, 1e-6) << row.field;
    }

    // The end before the start.
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    testsupport::AlertRecorder alerts;
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    Type(&d, "thicknessStart", QStringLiteral("50"));
    Type(&d, "thicknessIncrement", QStringLiteral("10"));
    Type(&d, "thicknessEnd", QStringLiteral("20"));
    EXPECT_FALSE(PressOk(&d));
    // Here value(0) yields an empty string if no alert came, so the test fails on the comparison
    // rather than on an invalid access.
    EXPECT_EQ(alerts.Alerts().value(0), QStringLiteral("Improper Value - 20.00 - for Final Thickness"));
    // Corrected, the same dialog closes.
    Type(&d, "thicknessEnd", QStringLiteral("90"));
    // After a refusal the dialog must stay usable, with the start of 50 and increment of 10 still
    // in their fields; only the end is typed again.
    EXPECT_TRUE(PressOk(&d));
    EXPECT_DOUBLE_EQ(doc->Specimen()->thicknessEnd, 90.0);
}

TEST(LayeredSpecimenDialog, AcceptedValuesReachTheSimulationKeepingTheLayerSampling)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    // The reference is used again after the dialog has run, so the commit has to update this
    // simulation object in place and not replace it.
    TSimulation& sim = *doc->Simulation();
    ASSERT_EQ(sim.mSamplingWidth, 16);
    QString title;
    // The hook stands in for the user while the dialog is run modally. The title is copied out
    // here because the dialog is out of reach once the call returns. H is typed before the a axis,
    // which matters for the tilt checked below.
    SetModalDialogHook([&title](QDialog* d) {
        title = d->windowTitle();
        Type(d, "laueCircleH", QStringLiteral("1"));
        Type(d, "aAxis", QStringLiteral("3.8"));
        Type(d, "thicknessStart", QStringLiteral("4"));
        Type(d, "thicknessIncrement", QStringLiteral("2"));
        Type(d, "thicknessEnd", QStringLiteral("12"));
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    // False here does not mean that the dialog was cancelled: the checks below find the typed
    // values stored.
    EXPECT_FALSE(RunLayeredSpecimenDialog(*doc, nullptr, QStringLiteral("Layered Simulation: stack")));
    // The hook captures a local variable by reference, so it must be removed before the test ends
    // and before another dialog can call it.
    SetModalDialogHook({});
    EXPECT_EQ(title, QStringLiteral("Specimen Settings: Layered Simulation: stack"));
    // The multislice reads the tilt from the simulation's own copy.
    EXPECT_DOUBLE_EQ(sim.mLaueCircle[0], 1.0);
    // The tilt is the one the field showed (worked out with the cell at the time H was typed).
    EXPECT_NEAR(sim.mLaueCircle[2], 0.00545, 1e-9);
    // The new cell reached the specimen; the layers' files still fix the sampling.
    EXPECT_NEAR(doc->Specimen()->a, 3.8, 1e-5);
    EXPECT_EQ(sim.mSamplingWidth, 16);
    EXPECT_EQ(sim.mSamplingHeight, 16);
    // Re-deriving the specimen from the new cell keeps what the dialog stored.
    EXPECT_DOUBLE_EQ(doc->Specimen()->laueCircleH, 1.0);
    EXPECT_FLOAT_EQ(doc->Specimen()->gMax, 2.0f);
    EXPECT_DOUBLE_EQ(doc->Specimen()->thicknessStart, 4.0);
    EXPECT_DOUBLE_EQ(doc->Specimen()->thicknessEnd, 12.0);
    EXPECT_FLOAT_EQ(sim.mThicknessIncrement, 2.0f);
    EXPECT_EQ(sim.CalculationState(), kStateParameters);
    EXPECT_TRUE(doc->modified);
}

TEST(LayeredSpecimenDialog, DefineStackingWithoutLayersChangesNothing)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir, {}, false);
    ASSERT_TRUE(doc);
    testsupport::AlertRecorder alerts;
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    // Every line edit is recorded, so a change to any of them is caught without naming the fields.
    // The second pass below walks the same dialog, so the two lists can be compared item by item.
    QStringList before;
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
        before << e->text();
    const QString label = LabelText(d, "stackingSequence");
    // Counts the dialogs that are opened. Without layers the button must stop at the alert and
    // never reach the stacking editor.
    int asked = 0;
    SetModalDialogHook([&asked](QDialog*) {
        ++asked;
        return int(QDialog::Rejected);
    });
    Click(&d, "defineStacking");
    SetModalDialogHook({});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("No phasegratings have been set")});
    QStringList after;
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
        after << e->text();
    EXPECT_EQ(after, before);
    EXPECT_EQ(LabelText(d, "stackingSequence"), label);
}

TEST(LayeredSpecimenDialog, DefineStackingShowsTheNewStackAndThickness)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(15);
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    // Plays the user in the stacking editor: it replaces the text and accepts. The new order uses
    // layer 2 twice, so both the label and the thickness have to change.
    SetModalDialogHook([](QDialog* s) {
        s->findChild<QPlainTextEdit*>(QStringLiteral("stackingText"))->setPlainText(QStringLiteral("2,2,1"));
        return int(QDialog::Accepted);
    });
    Click(&d, "defineStacking");
    SetModalDialogHook({});
    EXPECT_EQ(LabelText(d, "stackingSequence"), QStringLiteral("2,2,1"));
    // 3.5 + 3.5 + 2.0. After a restack the total is shown with one decimal, whereas on opening it
    // has two, as in 27.50; the expected text depends on which of the two paths filled the field.
    EXPECT_EQ(Text(&d, "totalSpecimenThickness"), QStringLiteral("9.0"));
    // The stack thickness became the one output thickness.
    EXPECT_EQ(Text(&d, "thicknessStart"), QStringLiteral("9.00"));
    EXPECT_EQ(Text(&d, "thicknessEnd"), QStringLiteral("9.00"));
    EXPECT_EQ(Text(&d, "thicknessIncrement"), QStringLiteral("0.00"));
    // Starting from 15, a new stacking keeps the parameters and the potentials and drops the later
    // stages.
    EXPECT_EQ(doc->calculationState, kStateParameters | kStatePotentials);
    // Cancel keeps it: the stacking acted on the document at once.
    d.reject();
    EXPECT_EQ(dynamic_cast<TLayeredSimulation*>(doc->Simulation())->GetStackingSequence(), QStringLiteral("2,2,1"));
}

TEST(LayeredSpecimenDialog, AbsorptionChoiceActsAtOnce)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    // A specimen that already has absorption, so that both the list's fixed starting entry and the
    // switch to "None" can be seen to matter.
    doc->Specimen()->absorption.type = TAbsorptionParameters::kPercentage;
    doc->Specimen()->absorption.percentage = 10.0f;
    doc->SetCalculationState(15);
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    auto* list = Child<QComboBox>(&d, "absorption");
    EXPECT_EQ(list->currentIndex(), 0);  // whatever the specimen has
    // The signal is emitted by hand because the list already stands at 0: setting the same index
    // again would send no change signal. OK is not pressed, so the checks below see the effect of
    // the choice alone.
    emit list->activated(0);             // "None" switches absorption off
    EXPECT_EQ(doc->Specimen()->absorption.type, TAbsorptionParameters::kNone);
    EXPECT_EQ(doc->Simulation()->CalculationState(), kStateParameters);
    EXPECT_TRUE(doc->modified);
}

TEST(LayeredSpecimenDialog, SetPhasegratingsShowsTheLayersCell)
{
    QTemporaryDir dir;
    auto doc = OpenLayered(dir);
    ASSERT_TRUE(doc);
    TEditLayeredSpecimenDialog d(*doc, nullptr);
    // The layers' files set the specimen's cell, not the crystal's.
    doc->Specimen()->a = 3.7;
    doc->Specimen()->gMax = 1.5f;
    QStringList asked;
    // The layers dialog is cancelled, yet the fields must still be refreshed afterwards.
    // Collecting the names in a list also catches a second dialog or a wrong one.
    SetModalDialogHook([&asked](QDialog* layers) {
        asked << layers->objectName();
        return int(QDialog::Rejected);
    });
    Click(&d, "definePhasegratings");
    SetModalDialogHook({});
    EXPECT_EQ(asked, QStringList{QStringLiteral("TDefineLayersDialog")});
    EXPECT_EQ(Text(&d, "aAxis"), QStringLiteral("3.7000"));
    // The b axis was not touched in the specimen, so it must come back from the refresh unchanged.
    EXPECT_EQ(Text(&d, "bAxis"), QStringLiteral("3.6147"));
    EXPECT_EQ(Text(&d, "gMax"), QStringLiteral("1.50"));
    EXPECT_EQ(LabelText(d, "numPhasegratings"), QStringLiteral("2"));
}
