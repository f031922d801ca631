// Scattering-factor choice and tables, the complex output options and the specimen
// bounds: what each stores on OK, what Cancel leaves, and the values refused.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QApplication>
#include <QTableWidget>

#include <cstdio>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/ComplexOutputDialog.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/dialogs/ScatteringFactorDialogs.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SpecimenBoundsDialog.h"
#include "crystal/model/TBoundsCrystal.h"
#include "simulation/engine/TSpecimen.h"
#include "crystal/ui/CCrystalWidget.h"
#include <QLabel>
#include <QTest>
#include <QRadioButton>
#include <QToolButton>
#include <QIcon>
#include <QImage>
#include "core/ui/TDrawingArea.h"
#include "crystal/model/CCrystal.h"
#include "tests/simulation/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dialogtest;

namespace {

// Runs the dialogs without a user: a test opens a document through fDocs and installs a modal hook
// that receives the dialog, works its controls and returns the result code the dialog is to end
// with. The Run... function is then called, and its return value, the document and the shared
// settings are checked. The hook and the exit-wave settings outlive a test, so TearDown puts both
// back to their defaults.
class ScatteringAndOutput : public ::testing::Test {
protected:
    // Switches QStandardPaths to its test folders. DefaultFitSurvivesARestart relies on this when
    // it asks for a config location to leave the settings path at.
    void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
    void TearDown() override
    {
        // Hooks here capture locals of the test body by reference, so one left installed would
        // refer to variables that no longer exist.
        SetModalDialogHook({});
        ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    }
    // Turns PressOk's answer into the code a hook must return. PressOk gives false when the dialog
    // refuses its input, and the hook then ends with Rejected instead of claiming an acceptance
    // that did not happen.
    static int Ok(QDialog* d) { return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected); }
    Documents fDocs;
    testsupport::AlertRecorder fAlerts;
};

// ---- scattering factors ----

TEST_F(ScatteringAndOutput, ChoosingXRayFiveGaussiansInOneVisitSetsBothFlags)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    // Start from the opposite of both flags the test expects, so neither check can pass on a value
    // that was already there.
    doc->useElectronScatteringParameters = true;
    doc->use5ParameterXRayFit = false;
    // A start value other than 1, so that the 1 expected after OK shows that the change of factors
    // altered the state.
    doc->SetCalculationState(31);
    SetModalDialogHook([](QDialog* d) {
        // The isEnabled() checks are needed because setChecked() also works on a disabled box.
        // Without them the test would pass even if a user could not tick the box after switching
        // to X-ray.
        EXPECT_FALSE(Child<QCheckBox>(d, "eleven")->isEnabled());
        Child<QRadioButton>(d, "xray")->click();
        EXPECT_TRUE(Child<QCheckBox>(d, "eleven")->isEnabled());
        Child<QCheckBox>(d, "eleven")->setChecked(true);
        return Ok(d);
    });
    EXPECT_TRUE(RunScatteringFactorsDialog(*doc, nullptr));
    EXPECT_FALSE(doc->useElectronScatteringParameters);
    EXPECT_TRUE(doc->use5ParameterXRayFit);
    // The specimen carries its own copy of the electron flag and the crystal one of the
    // five-Gaussian flag. OK has to update these together with the document's, or the parts would
    // disagree about the fit.
    EXPECT_FALSE(doc->Specimen()->useElectronScatteringParameters);
    EXPECT_TRUE(doc->Crystal()->use5ParameterXRayFit);
    EXPECT_EQ(doc->calculationState, 1);
    EXPECT_TRUE(doc->modified);
}

TEST_F(ScatteringAndOutput, DefaultWithoutChangeWritesTheSettingsOnly)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(31);
    const Snapshot before = Snapshot::Of(*doc);
    SetModalDialogHook([](QDialog* d) {
        Child<QCheckBox>(d, "setAsDefault")->setChecked(true);
        return Ok(d);
    });
    // False means that the document did not change. Writing the default is no such change, so the
    // calculation state and the rest of the snapshot must survive it.
    EXPECT_FALSE(RunScatteringFactorsDialog(*doc, nullptr));
    ExpectSame(before, Snapshot::Of(*doc));
    QSettings settings;
    settings.beginGroup(QStringLiteral("scatteringFactorParameterFit"));
    EXPECT_EQ(settings.value(QStringLiteral("UseElectronScatteringParameters")).toBool(),
              doc->useElectronScatteringParameters);
    EXPECT_EQ(settings.value(QStringLiteral("Use5ParameterXRayFit")).toBool(), doc->use5ParameterXRayFit);
}

// "Set as Default" reaches a later run of the program. The keys the dialog
// writes go to a settings file of this test's own; the file, copied to a
// fresh folder, is read by new settings objects as after a restart (nothing
// of this process's cache), and the next new document takes the chosen fit.
TEST_F(ScatteringAndOutput, DefaultFitSurvivesARestart)
{
    struct Choice {
        const char* fit;   // radio button
        bool eleven;       // five Gaussians (X-ray only)
        // The flags expected in the new document, as opposed to the two fields above, which say
        // what to press.
        bool electron, fiveGaussians;
    };
    // The electron row expects the five-Gaussian flag to be true although its box is not ticked:
    // that flag is off just for X-ray with the box cleared.
    const Choice choices[] = {{"electron", false, true, true}, {"xray", false, false, false},
                              {"xray", true, false, true}};
    // Both formats are redirected so that a default-constructed QSettings is covered whichever of
    // the two it uses. Qt applies setPath() to settings objects created afterwards, so the call
    // has to come before the document is opened or the dialog runs.
    auto usePath = [](const QString& folder) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    };
    for (const Choice& c : choices) {
        // New folders for each choice keep the default stored in one round from being read in the
        // next.
        QTemporaryDir before, after;
        usePath(before.path());
        auto doc = fDocs.Open(kCubic36);
        ASSERT_TRUE(doc);
        SetModalDialogHook([&c](QDialog* d) {
            Child<QRadioButton>(d, c.fit)->click();
            // With electron factors the box is disabled and is left as it is, as a user would have
            // to leave it.
            if (Child<QCheckBox>(d, "eleven")->isEnabled())
                Child<QCheckBox>(d, "eleven")->setChecked(c.eleven);
            Child<QCheckBox>(d, "setAsDefault")->setChecked(true);
            return Ok(d);
        });
        // The result is ignored on purpose: whether the document changes depends on the fit it
        // opened with, while the default has to be written in either case.
        RunScatteringFactorsDialog(*doc, nullptr);
        const QString written = QSettings().fileName();
        ASSERT_TRUE(QFile::exists(written)) << written.toStdString();
        // Keeps the path below the settings root. A file at before/x/y.conf is copied to
        // after/x/y.conf, where settings objects look once the root has moved.
        const QString copy = after.filePath(QDir(before.path()).relativeFilePath(written));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        ASSERT_TRUE(QFile::copy(written, copy));
        // Must come before the next Open(), since the new document takes its fit from the settings
        // found at that moment.
        usePath(after.path());
        auto fresh = fDocs.Open(kCubic36, "fresh.at");
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->useElectronScatteringParameters, c.electron) << c.fit << " " << c.eleven;
        EXPECT_EQ(fresh->use5ParameterXRayFit, c.fiveGaussians) << c.fit << " " << c.eleven;
        EXPECT_EQ(fresh->Specimen()->useElectronScatteringParameters, c.electron);
        EXPECT_EQ(fresh->Crystal()->use5ParameterXRayFit, c.fiveGaussians);
    }
    // The path applies to the whole process and still points into a temporary folder that was
    // deleted at the end of the last round, so it is moved to a lasting location for later tests.
    usePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

TEST_F(ScatteringAndOutput, ParameterTablesHoldOneRowPerElementOrAtomType)
{
    // Without a document the table covers the elements instead of a specimen's atom types. Its 8
    // columns are four pairs of coefficients, with the b of a pair at the odd index.
    const TScatteringTable electron = ElectronScatteringTable(nullptr);
    EXPECT_EQ(electron.rows.size(), 92);
    EXPECT_EQ(electron.columns.size(), 8);
    EXPECT_EQ(electron.rows.front(), QStringLiteral("H"));
    EXPECT_EQ(electron.columns[1], QStringLiteral("b[1]"));
    // Hydrogen's first coefficient as the embedded table lists it.
    EXPECT_NEAR(electron.values[0][0], 0.1324, 1e-6);
    const TScatteringTable xray = XRayScatteringTable(nullptr);
    EXPECT_EQ(xray.rows.size(), 92);
    // Five pairs and the constant c: 2 * 5 + 1 = 11. The four-Gaussian table further down has 2 *
    // 4 + 1 = 9.
    EXPECT_EQ(xray.columns.size(), 11);
    EXPECT_EQ(xray.columns.back(), QStringLiteral("c"));

    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    doc->use5ParameterXRayFit = false;
    const TScatteringTable four = XRayScatteringTable(doc.get());
    // Atom types in the specimen's order (by atomic number).
    EXPECT_EQ(four.rows, QStringList({QStringLiteral("O"), QStringLiteral("Ti"), QStringLiteral("Sr")}));
    EXPECT_EQ(four.columns.size(), 9);
    EXPECT_EQ(four.columns.back(), QStringLiteral("c"));
    // The five-Gaussian rows add up to the element's electron count at s = 0.
    doc->use5ParameterXRayFit = true;
    const TScatteringTable five = XRayScatteringTable(doc.get());
    const std::vector<double>& oxygen = five.values[0];
    // At s = 0 every exponential is 1, so the factor is c plus the five amplitudes. These sit at
    // the even indices 0, 2, 4, 6 and 8, and c is at index 10. Row 0 is oxygen, hence the 8
    // electrons.
    double f0 = oxygen[10];
    for (int i = 0; i < 5; ++i)
        f0 += oxygen[size_t(2 * i)];
    EXPECT_NEAR(f0, 8.0, 1e-3);
}

// An ion type shows the ion's five-Gaussian row, the one the calculation
// uses: O2- adds up to 10 electrons at s = 0, neutral oxygen to 8.
TEST_F(ScatteringAndOutput, FiveGaussianTableShowsTheRowOfAnIonType)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    doc->use5ParameterXRayFit = true;
    TSpecimen* specimen = doc->Specimen();
    ASSERT_TRUE(specimen && specimen->atomTypeSymbols && specimen->atomTypeNumbers);
    // The test renames type 0 and then reads the first row, so that type has to be oxygen for the
    // expected 10 electrons to make sense.
    ASSERT_EQ(specimen->atomTypeNumbers[0], 8);
    // Changes just the symbol; the atomic number stays 8. The ion's row can therefore be found
    // through the symbol alone. The size of 8 limits the write, including the closing null.
    std::snprintf(specimen->atomTypeSymbols[0], 8, "%s", "O2-");
    const TScatteringTable table = XRayScatteringTable(doc.get());
    ASSERT_FALSE(table.rows.isEmpty());
    EXPECT_EQ(table.rows.front(), QStringLiteral("O2-"));
    const std::vector<double>& row = table.values.front();
    double f0 = row[10];
    for (int i = 0; i < 5; ++i)
        f0 += row[size_t(2 * i)];
    EXPECT_NEAR(f0, 10.0, 1e-3);
}

TEST_F(ScatteringAndOutput, TablesOfADocumentAreReused)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    ShowScatteringFactorTables(doc.get(), nullptr);
    QWidget* first = QApplication::activeWindow();
    // Counted after the first call, when the tables are already open, so a second set of windows
    // would raise the number.
    const int windows = QApplication::topLevelWidgets().size();
    ShowScatteringFactorTables(doc.get(), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    (void)first;
    // The tables were opened without a parent and are not modal, so nothing else in this test
    // closes them. They are recognised by the ending of their object names.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().endsWith(QLatin1String("Table")))
            w->close();
}

// ---- complex output ----

TEST_F(ScatteringAndOutput, ComplexOutputStoresOnOkOnly)
{
    // Passed to the dialog as both input and output. It stays 1 after Cancel and becomes 3 once OK
    // accepts the phase choice.
    std::int16_t code = 1;
    // Makes the same entries as the second visit but ends with Cancel, so the difference in
    // outcome comes from the result code alone.
    SetModalDialogHook([](QDialog* d) {
        Child<QRadioButton>(d, "phase")->setChecked(true);
        Child<QRadioButton>(d, "zeroTo2Pi")->setChecked(true);
        Child<QCheckBox>(d, "checkBox")->setChecked(true);
        Type(d, "lineEdit", "1.25");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(RunOutputOptionsDialog(code, 2.0f, nullptr));
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(ExitWaveOutputSettings().bandLimited);
    EXPECT_FALSE(ExitWaveOutputSettings().phaseZeroToTwoPi);

    SetModalDialogHook([](QDialog* d) {
        // With g-max 2.0 the field starts at 1 / 2.0 = 0.50. Seeing this value also shows that the
        // 1.25 typed before Cancel was not kept.
        EXPECT_EQ(Text(d, "lineEdit"), QStringLiteral("0.50"));  // 1 / g-max
        Child<QRadioButton>(d, "phase")->setChecked(true);
        Child<QRadioButton>(d, "zeroTo2Pi")->setChecked(true);
        Child<QCheckBox>(d, "checkBox")->setChecked(true);
        Type(d, "lineEdit", "1.25");
        return Ok(d);
    });
    EXPECT_TRUE(RunOutputOptionsDialog(code, 2.0f, nullptr, QStringLiteral("Complex Exit-Wave Output Options")));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(ExitWaveOutputSettings().bandLimited);
    EXPECT_TRUE(ExitWaveOutputSettings().phaseZeroToTwoPi);
    // The field takes a spacing but the setting stores its reciprocal: 1 / 1.25 = 0.8.
    EXPECT_FLOAT_EQ(ExitWaveOutputSettings().bandLimit, 0.8f);
}

TEST_F(ScatteringAndOutput, UnusableSpacingKeepsTheLimit)
{
    ExitWaveOutputSettings().bandLimit = 1.5f;
    ExitWaveOutputSettings().bandLimited = true;
    // The limit 1.5 appears in the field as the rounded spacing 0.6667, whose reciprocal is about
    // 1.49993. Storing that would shift the limit at each OK, so a spacing this close counts as
    // unchanged. The other texts give no usable reciprocal.
    for (const char* text : {"0", "-2", "abc", "0.6667"}) {  // the last is within 0.001 of 1/1.5
        TComplexOutputDialog d(0, 2.0f, nullptr);
        Type(&d, "lineEdit", QLatin1String(text));
        // OK still closes the dialog on unusable text and the old limit stays, unlike the bounds
        // dialog, which refuses such input.
        EXPECT_TRUE(PressOk(&d));
        EXPECT_FLOAT_EQ(ExitWaveOutputSettings().bandLimit, 1.5f) << text;
    }
    // Without a limit and g-max 0 the field stays empty instead of showing 1/0.
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    TComplexOutputDialog empty(0, 0.0f, nullptr);
    EXPECT_TRUE(Text(&empty, "lineEdit").isEmpty());
}

// ---- specimen bounds ----

TEST_F(ScatteringAndOutput, BoundsOkWithoutChangeChangesNothing)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(31);
    const Snapshot before = Snapshot::Of(*doc);
    SetModalDialogHook([](QDialog* d) { return Ok(d); });
    // The fields hold rounded text, so storing them again could alter the exact values. OK without
    // an edit has to report no change and leave the calculation state alone.
    EXPECT_FALSE(RunSpecimenBoundsDialog(*doc, nullptr));
    ExpectSame(before, Snapshot::Of(*doc));
}

TEST_F(ScatteringAndOutput, BoundsStoreTheBoxInConsistentUnits)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    doc->SetCalculationState(31);
    double extentA = 0;
    SetModalDialogHook([&](QDialog* d) {
        // Read before anything is typed. The stored bounds are fractions of this extent, so it is
        // needed to turn them back into a length.
        extentA = Text(d, "latticeParameterA0").toDouble();
        Type(d, "latticeParameterA", "10");  // typed, OK without Apply
        Child<QDoubleSpinBox>(d, "rotationX")->setValue(30);
        return Ok(d);
    });
    EXPECT_TRUE(RunSpecimenBoundsDialog(*doc, nullptr));
    const TSpecimen& s = *doc->Specimen();
    EXPECT_FLOAT_EQ(s.boundsSize[0], 10.0f);
    EXPECT_FLOAT_EQ(s.rotationX, 30.0f);
    ASSERT_GT(extentA, 0);
    // Lower plus upper fraction of the extent is the box.
    EXPECT_NEAR((s.boundsFactors[0][1] + s.boundsFactors[0][2]) * extentA, 10.0, 1e-3);
    EXPECT_EQ(doc->calculationState, 1);
    // Reopening shows what was stored, and OK again changes nothing (no drift).
    const Snapshot stored = Snapshot::Of(*doc);
    SetModalDialogHook([](QDialog* d) {
        EXPECT_EQ(Text(d, "latticeParameterA"), QStringLiteral("10.0000"));
        return Ok(d);
    });
    EXPECT_FALSE(RunSpecimenBoundsDialog(*doc, nullptr));
    ExpectSame(stored, Snapshot::Of(*doc));
}

TEST_F(ScatteringAndOutput, BoundsViewShowsTheBoxAndTurnsOnlyItsOwnAtoms)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    const Snapshot before = Snapshot::Of(*doc);
    const TSpecimen& s = *doc->Specimen();
    const double firstX = s.atoms[0].x, firstY = s.atoms[0].y;
    SetModalDialogHook([&](QDialog* d) {
        auto* dialog = qobject_cast<TChangeSpecimenBoundsDialog*>(d);
        EXPECT_TRUE(dialog);
        TBoundsCrystal* m = dialog ? dialog->BoundsCrystal() : nullptr;
        auto* view = d->findChild<CCrystalWidget*>(QStringLiteral("viewingArea"));
        EXPECT_TRUE(m && view && view->Crystal() == m);
        // The EXPECT macros carry on after a failure, and ASSERT cannot be used in a lambda that
        // returns int, so the hook leaves by hand before using a null pointer.
        if (!m || !view)
            return int(QDialog::Rejected);
        EXPECT_GT(m->mNumberOfDisplayAtoms, 0);
        // Applying the same lengths twice shows the same box.
        Type(d, "latticeParameterA", "10");
        Click(d, "applyBounds");
        // The scale is noted after the first Apply. If Apply worked on its own result instead of
        // the typed length, the second click would change it.
        const float once = m->mAngstromPerPixel;
        Click(d, "applyBounds");
        EXPECT_FLOAT_EQ(m->mAngstromPerPixel, once);
        EXPECT_NEAR(m->mBounds[0][1] + m->mBounds[0][2], 10.0 / m->mCell[0], 1e-6);
        // Viewing along a puts a on the depth axis.
        Child<QRadioButton>(d, "viewAlongA")->click();
        EXPECT_DOUBLE_EQ(m->mViewDirection.x, 1.0);
        // Row 2 of the view matrix is the depth axis. Its a component must be the full cell
        // length; the sign, which depends on the side looked from, is left open.
        EXPECT_NEAR(std::fabs(m->mViewMatrix[2][0]), m->mCell[0], 1e-6);
        // A rotation X of 90 degrees moves the model's atoms, never the specimen's,
        // as the cut will turn them: by -90 degrees about x.
        const double y0 = m->mUnitCellAtoms[0].y, z0 = m->mUnitCellAtoms[0].z;
        Child<QDoubleSpinBox>(d, "rotationX")->setValue(90);
        // Atom positions are fractions of the cell edges, measured here from the centre at 0.5.
        // Turning z into y therefore needs the ratio of the edges. With edges of 10 along y and 20
        // along z, a z offset of 0.25 is a length of 5, which is a y offset of 0.5 in size.
        const double c = m->mCell[2] / m->mCell[1];
        EXPECT_NEAR(m->mUnitCellAtoms[0].y - 0.5, -(z0 - 0.5) * c, 1e-6);
        EXPECT_NEAR(m->mUnitCellAtoms[0].z - 0.5, (y0 - 0.5) / c, 1e-6);
        // The question tool's report goes to the dialog's line.
        const TProjectedAtom& top = m->mDisplayAtoms[m->mNumberOfDisplayAtoms - 1];
        // The model's screenY counts upwards from the bottom of its rectangle while widget
        // coordinates count downwards. With top 20, height 300 and screenY 100 the click goes to y
        // = 20 + 300 - 100 = 220.
        const QPoint at(m->mModelRect.left + int(top.screenX), m->mModelRect.top + m->mModelHeight - int(top.screenY));
        const TDrawingAreaHooks saved = DrawingAreaHooks();
        TDrawingAreaHooks question = saved;
        // Makes the view take the click as one with the question tool. The other hooks are kept
        // from the copy, and the saved set is put back right after the click.
        question.currentTool = [] { return 10; };
        SetDrawingAreaHooks(question);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        SetDrawingAreaHooks(saved);
        EXPECT_TRUE(Child<QLabel>(d, "infoPanel")->text().contains(QStringLiteral(": at (")))
            << Child<QLabel>(d, "infoPanel")->text().toStdString();
        return int(QDialog::Rejected);
    });
    // The dialog was cancelled after its own model had been rotated, so the specimen's atoms must
    // still have the coordinates read at the start.
    EXPECT_FALSE(RunSpecimenBoundsDialog(*doc, nullptr));
    EXPECT_DOUBLE_EQ(s.atoms[0].x, firstX);
    EXPECT_DOUBLE_EQ(s.atoms[0].y, firstY);
    ExpectSame(before, Snapshot::Of(*doc));
}

// Stands in for the program's current tool. Both hook lambdas capture nothing and share it as a
// global. It starts at -1 so that the 0 expected at opening must have been set by the dialog.
int gBoundsDialogTool = -1;

TEST_F(ScatteringAndOutput, BoundsToolButtonsPickTheViewsToolAndRotate90TurnsOnlyTheView)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    const Snapshot before = Snapshot::Of(*doc);
    const TDrawingAreaHooks saved = DrawingAreaHooks();
    TDrawingAreaHooks h = saved;
    h.currentTool = [] { return gBoundsDialogTool; };
    h.setCurrentTool = [](int t) { gBoundsDialogTool = t; };
    // Installed before the dialog runs, because the dialog already selects its first tool while
    // opening.
    SetDrawingAreaHooks(h);
    SetModalDialogHook([](QDialog* d) {
        auto* dialog = qobject_cast<TChangeSpecimenBoundsDialog*>(d);
        TBoundsCrystal* m = dialog ? dialog->BoundsCrystal() : nullptr;
        EXPECT_TRUE(m);
        if (!m)
            return int(QDialog::Rejected);
        // The pointer shows its picture, a second one while checked; every
        // tool has a 32-pixel icon.
        auto picture = [](const QIcon& icon, QIcon::State state) {
            // QImage comparison also takes the pixel format into account, so both sides are
            // converted to the same one before they are compared.
            return icon.pixmap(QSize(32, 32), QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QIcon pointer = Child<QToolButton>(d, "pointerButton")->icon();
        EXPECT_EQ(picture(pointer, QIcon::Off),
                  QImage(QStringLiteral(":/Images/pointer.png")).convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(picture(pointer, QIcon::On),
                  QImage(QStringLiteral(":/Images/pointer2.png")).convertToFormat(QImage::Format_ARGB32));
        for (const char* name : {"pointerButton", "handToolButton", "zoomButton", "rotateButton", "measureButton"}) {
            auto* b = Child<QToolButton>(d, name);
            EXPECT_FALSE(b->icon().isNull()) << name;
            EXPECT_EQ(b->iconSize(), QSize(32, 32)) << name;
        }
        // The pointer is the tool at opening.
        EXPECT_EQ(gBoundsDialogTool, 0);
        EXPECT_TRUE(Child<QToolButton>(d, "pointerButton")->isChecked());
        struct Tool {
            const char* button;
            int tool;
            const char* hint;
        };
        // The pointer comes last because it is already checked at opening. After the other four,
        // clicking it is a real change back to tool 0 and to its hint.
        for (const Tool& t : {Tool{"handToolButton", 19, "Use HandTool to move the Model around"},
                              Tool{"zoomButton", 1, "Use ZoomTool to change the magnification of the Model"},
                              Tool{"rotateButton", 26, "Use RotateTool to rotate the Model around"},
                              Tool{"measureButton", 5, "Use MeasureTool to Measure distances between atoms"},
                              Tool{"pointerButton", 0, "Double-Clicking in the View for any Tool will reset the View"}}) {
            auto* b = Child<QToolButton>(d, t.button);
            EXPECT_TRUE(b && b->isEnabled()) << t.button;
            if (!b)
                continue;
            b->click();
            EXPECT_EQ(gBoundsDialogTool, t.tool) << t.button;
            EXPECT_TRUE(b->isChecked()) << t.button;
            EXPECT_EQ(Child<QLabel>(d, "infoPanel")->text(), QLatin1String(t.hint));
        }
        // Rotate 90: the a axis, drawn to the right, now points along the screen's
        // vertical with the same length; four turns bring it back.
        auto axisA = [m] {
            double o[2], a[2];
            m->ModelToScreen({0, 0, 0}, o);
            m->ModelToScreen({1, 0, 0}, a);
            return QPointF(a[0] - o[0], a[1] - o[1]);
        };
        const QPointF a0 = axisA();
        // The axis must be clearly longer than the 1-pixel tolerance used below, or the
        // comparisons would say nothing about direction.
        EXPECT_GT(std::fabs(a0.x()), 10.0);
        EXPECT_NEAR(a0.y(), 0.0, 1.0);
        auto* quarter = Child<QPushButton>(d, "rotate90Degrees");
        EXPECT_TRUE(quarter && quarter->isEnabled());
        quarter->click();
        const QPointF a1 = axisA();
        EXPECT_NEAR(a1.x(), 0.0, 1.0);
        // The absolute values leave the sense of the turn open; the length and the change of axis
        // are what is tested.
        EXPECT_NEAR(std::fabs(a1.y()), std::fabs(a0.x()), 1.0);
        for (int i = 0; i < 3; ++i)
            quarter->click();
        EXPECT_NEAR(axisA().x(), a0.x(), 1.0);
        EXPECT_NEAR(axisA().y(), a0.y(), 1.0);
        return Ok(d);
    });
    // Only the view turned: OK reports no change and stores nothing.
    EXPECT_FALSE(RunSpecimenBoundsDialog(*doc, nullptr));
    // TearDown does not reset the drawing-area hooks, so the test has to put them back itself.
    SetDrawingAreaHooks(saved);
    ExpectSame(before, Snapshot::Of(*doc));
}

TEST_F(ScatteringAndOutput, BoundsRefuseEmptyBoxesAndCancelStoresNothing)
{
    auto doc = fDocs.Open(kCubic36);
    ASSERT_TRUE(doc);
    const Snapshot before = Snapshot::Of(*doc);
    SetModalDialogHook([](QDialog* d) {
        for (const char* text : {"0", "-3", "x"}) {
            Type(d, "latticeParameterB", QLatin1String(text));
            // A refused OK leaves the dialog open, so the next text can be tried in the same
            // visit.
            EXPECT_FALSE(PressOk(d)) << text;
        }
        Type(d, "latticeParameterB", "12");
        // Applies a valid length and then cancels, which shows that Apply changes the preview but
        // not the document.
        Click(d, "applyBounds");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(RunSpecimenBoundsDialog(*doc, nullptr));
    // One alert for each of the three refused texts; the valid 12 that was applied afterwards adds
    // none.
    EXPECT_EQ(fAlerts.Alerts().size(), 3);
    ExpectSame(before, Snapshot::Of(*doc));
}

} // namespace
