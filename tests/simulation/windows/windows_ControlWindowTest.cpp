// The output control palette over a calculated SrTiO3 series (2 thicknesses
// x 3 focus values): the choice of a result, the numbers it proposes, what
// Display shows where, and what ->File writes.
#include "WindowFixtures.h"
#include "support/WindowsBefore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <QTest>

#include "core/TDisplayObjectList.h"
#include "core/TObjectInfo.h"
#include "diffraction/TDiffractionPattern.h"
#include "simulation/engine/LiveImage.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "fileformats/save/SimulationOutput.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "simulation/engine/FixedSizeImage.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/dialogs/ComplexOutputDialog.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/TSpecimen.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSImage.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "image/TArray.h"
#include "simulation/windows/SimulationOutputFiles.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TSimulationControlWindow.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "fileformats/open/TIERecord.h"
#include "reconstruction/focalseries/MalFile.h"
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include "support/TestSupport.h"

using namespace simwin;

namespace {

// Fixture for the palette tests: SetUp calculates a small series in a temporary folder, the
// palette then acts on that simulation, and the helpers press its source buttons, answer its modal
// prompts and collect what Display put in the window. The six images run focus fastest, so prompt
// entry n (counted from 1) is index n - 1, thickness (n - 1) / 3 and focus (n - 1) % 3, both
// counted from 0.
class ControlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion on the next line leaves SetUp early with sim and palette still null.
        // TearDown runs all the same, and deleting a null pointer does nothing, so the order here
        // matters little to the clean-up.
        window = CalculatedSrTiO3Window(dir);
        ASSERT_TRUE(window->Document());
        sim = window->Simulation();
        palette = new TSimulationControlWindow(nullptr);
    }
    void TearDown() override
    {
        // The hook goes first because the lambdas the tests install capture the fixture or locals
        // of the test body, and it would otherwise stay set for the next test. The temporary
        // folder is a member, so it is removed after both deletes and the result files are there
        // while the window closes.
        SetModalDialogHook({});
        delete palette;
        delete window;
    }
    // A press of source button i as the user makes it.
    void Press(int i, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Sends a press without a release, so what the tests see afterwards, prompts included, has
        // already happened on the press.
        QTest::mousePress(palette->SourceButton(i), Qt::LeftButton, mods);
    }
    // Answers number prompts with `entry` (or the proposal when 0) and records the proposals.
    void AnswerPrompts(int entry = 0, bool selectAll = false)
    {
        // The entry and the tick are captured by value, since the hook runs after this helper has
        // returned. A dialog without a valueString field is rejected, so an unexpected question
        // never passes as a yes.
        SetModalDialogHook([this, entry, selectAll](QDialog* d) {
            auto* value = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
            if (!value)
                return int(QDialog::Rejected);
            // Recorded before the entry overwrites the field; read after setText it would be the
            // test's own number instead of the palette's proposal.
            proposals.push_back(value->text().toInt());
            if (entry != 0)
                value->setText(QString::number(entry));
            // Set both ways, so a tick left over from an earlier prompt cannot carry into a call
            // that asks for a single result.
            if (auto* all = d->findChild<QCheckBox*>(QStringLiteral("selectAll")))
                all->setChecked(selectAll);
            return int(QDialog::Accepted);
        });
    }
    // Walks from the tail along the newer links, so the oldest image comes first; the montage test
    // relies on this to compare names by position. Objects that are not a TImage are left out, and
    // a window without a display list gives an empty vector.
    std::vector<TImage*> ShownImages() const
    {
        std::vector<TImage*> out;
        if (window->DisplayObjects())
            for (auto* n = window->DisplayObjects()->GetTailNode(); n; n = n->newer)
                if (auto* im = dynamic_cast<TImage*>(n->object))
                    out.push_back(im);
        return out;
    }

    QTemporaryDir dir;
    TDisplayWindow* window = nullptr;
    TSimulation* sim = nullptr;
    TSimulationControlWindow* palette = nullptr;
    std::vector<int> proposals;
};

// Proposals are counted from 1 and fChosenIndex from 0. The first press proposes 1 and stores 0,
// the second prompts for nothing, and the third proposes 2 and stores 1. With two exit waves the
// next proposal stays at 2.
TEST_F(ControlWindowTest, ExitWaveProposalsCountOnAndASecondPressOnlyUnchecks)
{
    AnswerPrompts();
    Press(1);
    EXPECT_EQ(palette->fResultKind, kResultExitWave);
    EXPECT_EQ(palette->fChosenIndex, 0);
    Press(1); // unchecks: no prompt, the counter stays
    EXPECT_EQ(palette->fResultKind, 0);
    EXPECT_FALSE(palette->SourceButton(1)->isChecked());
    Press(1);
    EXPECT_EQ(proposals, (std::vector<int>{1, 2}));
    EXPECT_EQ(palette->fChosenIndex, 1);
    // Held at the last one.
    palette->CancelButton()->click();
    // Button 2 chooses an exit wave with the transform already on and shares the counter of button
    // 1. Cancel before it cleared the selection but not the counter, otherwise the proposal here
    // would be 1.
    Press(2);
    EXPECT_EQ(proposals.back(), 2);
    EXPECT_EQ(palette->fTransform, 1);
    EXPECT_EQ(ComplexOutputMode(), 3);
}

// Both ends of the range are held: -3 becomes index 0, and 99 becomes 5, the last of 2 x 3 = 6
// images. Cancel between the two presses is needed because a second press on a checked source only
// unchecks it.
TEST_F(ControlWindowTest, EntriesBelowOneChooseTheFirstResult)
{
    AnswerPrompts(-3);
    Press(3);
    EXPECT_EQ(palette->fChosenIndex, 0);
    palette->CancelButton()->click();
    AnswerPrompts(99);
    Press(3);
    EXPECT_EQ(palette->fChosenIndex, 5);
}

// Checks that one source at most stays chosen: pressing button 0 after button 3 unchecks 3 and
// replaces the result kind. The second half presses the Fourier button twice on two kinds of
// result, because the outcome of the second press depends on the kind.
TEST_F(ControlWindowTest, SourcesReplaceEachOtherAndAltChoosesImagePlaneWaves)
{
    AnswerPrompts();
    Press(3);
    EXPECT_EQ(palette->fResultKind, kResultImage);
    Press(0);
    EXPECT_FALSE(palette->SourceButton(3)->isChecked());
    EXPECT_TRUE(palette->SourceButton(0)->isChecked());
    EXPECT_EQ(palette->fResultKind, kResultPotential);
    // Image-plane waves were not computed: Alt still selects them.
    Press(3, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(palette->fResultKind, kResultImagePlaneWave);
    // Fourier transform twice: on an image it stays on, on an exit wave it goes off again.
    palette->FourierButton()->click();
    palette->FourierButton()->click();
    EXPECT_EQ(palette->fTransform, 1);
    palette->CancelButton()->click();
    Press(1);
    palette->FourierButton()->click();
    palette->FourierButton()->click();
    EXPECT_EQ(palette->fTransform, 0);
}

// Two refusals in turn. The state is cut down to parameters and potentials, so the image press is
// refused and the kind stays 0; then the current simulation is cleared, which shows that the
// palette looks it up at the press. Comparing the whole list also proves that neither refusal is
// said twice.
TEST_F(ControlWindowTest, NothingComputedOrNoSimulationIsSaid)
{
    testsupport::AlertRecorder alerts;
    sim->SetCalculationState(kStateParameters | kStatePotentials);
    Press(3);
    EXPECT_EQ(palette->fResultKind, 0);
    SetCurrentSimulation(nullptr);
    Press(0);
    EXPECT_EQ(alerts.Alerts(), (QStringList{"The Image needs to be Calculated", "There is no Simulation Object Selected"}));
}

TEST_F(ControlWindowTest, UnitCellFieldsAreReadAsWholeNumbersFromOneToAHundred)
{
    palette->NumX()->setText("250");
    palette->NumY()->setText("abc");
    // Starting from 0, which is outside the permitted range, shows that ReadUnitCells writes both
    // values even when a field holds no number.
    int x = 0, y = 0;
    palette->ReadUnitCells(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 1);
    palette->NumX()->setText("0");
    palette->NumY()->setText("3");
    palette->ReadUnitCells(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 3);
}

// Entry 5 is index 4: 4 / 3 = 1 gives the second thickness, 7.81 A, printed as T8A, and 4 % 3 = 1
// gives the second focus, 0 A. After Display the palette is back to no result (kind 0) and no
// checked source (-1).
TEST_F(ControlWindowTest, DisplayShowsTheChosenImageCentredAndClearsTheSelection)
{
    AnswerPrompts(5); // thickness 2, focus 2
    Press(3);
    palette->DisplayButton()->click();
    const std::vector<TImage*> shown = ShownImages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->GetName(), QStringLiteral("SrTiO3 Image T8A F0A"));
    // Two pixels of slack cover the rounding when the centre of an odd or even sized rectangle is
    // taken in whole pixels.
    EXPECT_NEAR(shown[0]->GetRect().center().x(), window->ClientRect().center().x(), 2);
    EXPECT_NEAR(shown[0]->GetRect().center().y(), window->ClientRect().center().y(), 2);
    EXPECT_EQ(palette->fResultKind, 0);
    EXPECT_EQ(palette->fCheckedSource, -1);
    EXPECT_FALSE(palette->DisplayButton()->isChecked());
    EXPECT_TRUE(window->AutomaticErase());
}

// What Display shows of an image or an exit wave is a simulated image with its
// thickness and focus, so Live Microscope Control and the atom overlay reach it.
TEST_F(ControlWindowTest, DisplayedImagesAndExitWavesTakeTheLiveControl)
{
    InstallDisplayLiveControl();
    // The menu item opens the window through the one opener every caller uses.
    static int opened = 0;
    // A static keeps its value between runs in one process, so it is set back here. Being static
    // it also stays valid for the wrapped opener, which remains installed if an assertion ends the
    // test early.
    opened = 0;
    TSImageSeams seams = SImageSeams();
    // The installed opener is kept and called from the wrapper, so the window is still really
    // bound to the image while the calls are counted.
    const auto bind = seams.showLiveControl;
    ASSERT_TRUE(bind);
    seams.showLiveControl = [bind](TSImage* image) {
        ++opened;
        bind(image);
    };
    SetSImageSeams(seams);
    testsupport::AlertRecorder alerts;
    // Entry 4 is index 3: 3 / 3 = 1 gives 7.81 A and 3 % 3 = 0 gives the first focus, -100 A.
    // These are the two numbers the image's record must hold below.
    AnswerPrompts(4); // thickness 2, focus 1
    Press(3);
    palette->DisplayButton()->click();
    std::vector<TImage*> shown = ShownImages();
    ASSERT_EQ(shown.size(), 1u);
    auto* image = dynamic_cast<TSImage*>(shown[0]);
    ASSERT_NE(image, nullptr) << "a plain picture: the lens cannot act on it";
    auto* info = dynamic_cast<const TImageInfo*>(image->GetInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info->thickness, 7.81f);
    EXPECT_FLOAT_EQ(info->focus, -100.0f);
    // The menu item follows the selected object, so the image is clicked first and the selection
    // checked; without that step a disabled item would say nothing about the kind of image.
    ClickAt(window, image->GetRect().center());
    ASSERT_EQ(window->DisplayObjects()->FindSelected(), image);
    ASSERT_TRUE(ItemReachable(window, "actionLive_Microscope_Control"));
    ASSERT_TRUE(TriggerItem(window, "actionLive_Microscope_Control"));
    TLiveMicroscopeControlWindow* live = TLiveMicroscopeControlWindow::Current();
    ASSERT_TRUE(live && live->IsBound());
    EXPECT_EQ(opened, 1);
    delete live;

    Press(1); // the prompt's 4 is held at the last of the two exit waves
    palette->DisplayButton()->click();
    shown = ShownImages();
    // One image, not two: the exit wave took the place of the image displayed before it.
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_NE(dynamic_cast<TSImage*>(shown[0]), nullptr);
    auto* wave = dynamic_cast<const TExitWaveInfo*>(shown[0]->GetInfo());
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->thickness, 7.81f);
    ClickAt(window, shown[0]->GetRect().center());
    EXPECT_TRUE(ItemReachable(window, "actionLive_Microscope_Control"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // Installs the plain opener again in place of the counting one, so later tests do not run
    // through this wrapper.
    InstallDisplayLiveControl();
}

// Every result Display shows is a simulated image with the name record of
// its kind, and a transform a pattern named after what it transforms: the
// live control, the atom overlay and the read-out go by these.
TEST_F(ControlWindowTest, ShownResultsAndPatternsCarryTheRecordsOfTheirKind)
{
    InstallDisplayLiveControl();
    bool handled = false;
    QString error;
    // The fixture's calculation leaves the image-plane waves out, and one row below displays such
    // a wave, so they are computed first.
    ASSERT_TRUE(sim->RunCommand('ipwf', &handled, error)) << error.toStdString(); // the image-plane waves
    // For an image or a wave, index is the result's number counted from 1; for a transform it
    // holds the result kind instead. Names print thickness in whole A, so 7.81 appears as 8 and
    // 3.905 as 4.
    const struct {
        int button;
        Qt::KeyboardModifiers mods;
        const char* part; // the complex output chosen with Alt on the exit wave
        int entry;
        bool transform;
        const char* record;
        int recordKind, index;
        float thickness; // A
        bool live;
    } rows[] = {
        {0, Qt::NoModifier, nullptr, 1, false, "Projected Potential", kRecordPotential, 0, 0.0f, false},
        {1, Qt::AltModifier | Qt::ControlModifier, "intensity", 2, false, "XWF Intensity at 8A", kRecordExitWave, 2,
         7.81f, true},
        {1, Qt::AltModifier | Qt::ControlModifier, "amplitude", 1, false, "XWF Amplitude at 4A", kRecordExitWave, 1,
         3.905f, true},
        {1, Qt::AltModifier | Qt::ControlModifier, "phase", 2, false, "XWF Phase at 8A", kRecordExitWave, 2, 7.81f,
         true},
        {3, Qt::AltModifier | Qt::ControlModifier, nullptr, 5, false, "Image WF Complex # 5, F = 0A, T = 8A",
         kRecordImage, 5, 7.81f, true},
        {1, Qt::AltModifier | Qt::ControlModifier, "complex", 2, true, "Diffraction Pattern [8A]",
         kRecordDiffractogram, kResultExitWave, 7.81f, false},
        {3, Qt::NoModifier, nullptr, 5, true, "FT of Image [T=8\u00c5, F=0A]", kRecordDiffractogram, kResultImage,
         7.81f, false},
        {0, Qt::NoModifier, nullptr, 1, true, "Structure Factors", kRecordDiffractogram, kResultPotential, 3.905f,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.record);
        testsupport::AlertRecorder alerts;
        // One press can open two dialogs: the complex output options, where the row names the
        // radio button to set, and the number prompt, told apart by object name and by the
        // valueString field.
        SetModalDialogHook([&row](QDialog* d) {
            if (d->objectName() == QLatin1String("TComplexOutputDialog")) {
                d->findChild<QRadioButton*>(QLatin1String(row.part))->setChecked(true);
                // The hook answers in place of the user, so accept() is called here to let the
                // dialog run its own handling of OK before the code is returned.
                d->accept();
                return int(QDialog::Accepted);
            }
            auto* value = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
            if (!value)
                return int(QDialog::Rejected);
            value->setText(QString::number(row.entry));
            return int(QDialog::Accepted);
        });
        Press(row.button, row.mods);
        if (row.transform)
            palette->FourierButton()->click();
        palette->DisplayButton()->click();
        SetModalDialogHook({});
        ASSERT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        // The head of the list is the object shown last, here the one this row just displayed.
        TObject* shown = window->DisplayObjects() ? window->DisplayObjects()->GetHead() : nullptr;
        ASSERT_TRUE(shown && shown->GetInfo());
        EXPECT_EQ(QString::fromUtf8(shown->GetInfo()->GetName()), QString::fromUtf8(row.record));
        EXPECT_EQ(shown->GetInfo()->GetKind(), row.recordKind);
        // Transforms are shown as a diffraction pattern, not as a simulated image, so they are
        // checked against their own record and leave the loop here; the live column is not
        // compared for them.
        if (row.transform) {
            ASSERT_EQ(shown->GetType(), TDiffractionPattern::kKind);
            auto* info = dynamic_cast<const TDiffractoGramInfo*>(shown->GetInfo());
            ASSERT_TRUE(info);
            EXPECT_EQ(info->index, row.index) << "the result kind";
            EXPECT_FLOAT_EQ(info->thickness, row.thickness);
            continue;
        }
        ASSERT_TRUE(dynamic_cast<TSImage*>(shown)) << "a plain picture: neither the lens nor the overlay acts on it";
        // Index and thickness are compared when the record is one of these two types, which is why
        // the potential's row can carry zeros there. Focus is 0 for the image row because entry 5
        // is the middle focus value.
        if (auto* wave = dynamic_cast<const TExitWaveInfo*>(shown->GetInfo())) {
            EXPECT_EQ(wave->index, row.index);
            EXPECT_FLOAT_EQ(wave->thickness, row.thickness);
        } else if (auto* image = dynamic_cast<const TImageInfo*>(shown->GetInfo())) {
            EXPECT_EQ(image->index, row.index);
            EXPECT_FLOAT_EQ(image->thickness, row.thickness);
            EXPECT_FLOAT_EQ(image->focus, 0.0f);
        }
        ClickAt(window, shown->GetRect().center());
        ASSERT_EQ(window->DisplayObjects()->FindSelected(), shown);
        EXPECT_EQ(ItemReachable(window, "actionLive_Microscope_Control"), row.live);
    }
    // ExitWaveOutputSettings hands out one shared object that outlives the test, so the choice
    // made through the dialog is put back to the defaults here.
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
}

// A shown pattern hears the document window as the simulation does: it is
// one of the window's listeners until it leaves the window.
TEST_F(ControlWindowTest, ShownPatternListensToTheSimulationsDocumentWindow)
{
    // Without this registration Commanders() of the simulation need not hold the window, and the
    // checks on the pattern would have nothing to agree with.
    window->AddListener(sim); // as the document's window registers its simulation
    ASSERT_EQ(sim->Commanders().first(), static_cast<TCommander*>(window));
    testsupport::AlertRecorder alerts;
    AnswerPrompts(2);
    Press(1);
    palette->FourierButton()->click();
    palette->DisplayButton()->click();
    SetModalDialogHook({});
    ASSERT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    auto* pattern = dynamic_cast<TDiffractionPattern*>(window->DisplayObjects()->GetHead());
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->Commanders(), QList<TCommander*>{window});
    EXPECT_TRUE(window->Listeners().contains(static_cast<TListener*>(pattern)));
    // Erased from the window, it is no longer told anything.
    window->doCommandErase();
    EXPECT_FALSE(window->Listeners().contains(static_cast<TListener*>(pattern)));
    EXPECT_TRUE(window->Listeners().contains(static_cast<TListener*>(sim)));
}

// A result too large to repeat: TImage::Tile says so, Display adds nothing of
// its own, shows nothing and clears the selection.
TEST_F(ControlWindowTest, AFixedSizeImageTooLargeToRepeatIsReportedOnce)
{
    TSimulatedImageSettings& settings = ImageSettingsOf(sim);
    settings.fixedImage = true;
    settings.imageSize = 1024;
    settings.magnification = 1000.0f; // about 262000 cells along each side
    testsupport::AlertRecorder alerts;
    AnswerPrompts(5);
    Press(3);
    palette->DisplayButton()->click();
    SetModalDialogHook({});
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Unable to allocate sufficient memory")});
    EXPECT_TRUE(ShownImages().empty());
    EXPECT_EQ(palette->fResultKind, 0);
    EXPECT_EQ(palette->fCheckedSource, -1);
    settings.fixedImage = false;
}

// Select All gathers the results into one volume shown by its section image
// in the middle of the front display window, calibrated in A with the step
// of its series along z.
TEST_F(ControlWindowTest, SelectAllShowsOneVolumeOfTheSeriesCentred)
{
    // dz is the step of the series: the thickness step of 3.905 A for the waves and the focus step
    // of 100 A for the images. The images run through both thicknesses in one volume, so its depth
    // is 6 x 100 = 600 A although focus itself covers three values.
    const struct {
        int button, kind;
        const char* name;
        int sections;
        double dz; // A
    } rows[] = {
        {1, kResultExitWave, "SrTiO3 ExitWaves-Complex (1-2)", 2, 3.905},
        {3, kResultImage, "SrTiO3 Images (1-6)", 6, 100.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::AlertRecorder alerts;
        // Entry 0 leaves the proposal alone; the tick in the prompt's selectAll box is what asks
        // for the whole series.
        AnswerPrompts(0, true);
        Press(row.button);
        palette->DisplayButton()->click();
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        const std::vector<TImage*> shown = ShownImages();
        ASSERT_EQ(shown.size(), 1u);
        auto* section = dynamic_cast<TSectionImage*>(shown[0]);
        ASSERT_TRUE(section && section->GetVolume());
        TImage3D* volume = section->GetVolume();
        EXPECT_EQ(section->GetName(), QLatin1String(row.name));
        EXPECT_EQ(volume->GetName(), QLatin1String(row.name));
        ASSERT_EQ(volume->Nz(), row.sections);
        EXPECT_NEAR(volume->SamplingZ(), row.dz, 1e-3);
        EXPECT_NEAR(volume->PhysicalZ(), row.sections * row.dz, 1e-3);
        EXPECT_EQ(volume->UnitCode(), 1);
        EXPECT_EQ(section->GetCalibrationUnit(), 1);
        EXPECT_NEAR(volume->PhysicalX(), 3.905, 1e-3);
        EXPECT_EQ(section->GetSurveyMode(), kEntireImage);
        const QRect client = window->ClientRect();
        EXPECT_NEAR(section->GetRect().center().x(), (client.left() + client.right()) / 2, 1);
        EXPECT_NEAR(section->GetRect().center().y(), (client.top() + client.bottom()) / 2, 1);
        // Section z is result z (rows turned upwards, so compare the means).
        for (int z = 0; z < row.sections; ++z) {
            // Read straight from the result file by index, as an independent value for section z.
            // The sum does not depend on the order of the rows and takes in both parts of a
            // complex wave.
            TArray item(1, 1, TArray::kReal);
            QString error;
            ASSERT_TRUE(ReadSimulationResult(*sim, row.kind, z, false, item, error));
            std::unique_ptr<TImage> cut(volume->GetImage(z));
            const TArray* a = cut->GetArray();
            ASSERT_EQ(a->FloatCount(), item.FloatCount());
            double s1 = 0, s2 = 0;
            for (int i = 0; i < a->FloatCount(); ++i) {
                s1 += a->Data()[i];
                s2 += item.Data()[i];
            }
            // The tolerance is one thousandth of the sum but never below 1e-3, so a sum close to
            // zero does not demand exact equality.
            EXPECT_NEAR(s1, s2, 1e-3 * std::max(1.0, std::fabs(s2))) << "section " << z;
        }
        EXPECT_EQ(palette->fCheckedSource, -1);
        EXPECT_TRUE(window->AutomaticErase());
    }
}

TEST_F(ControlWindowTest, FixedSizeImagesOpenInTheirOwnWindows)
{
    // 64 pixels of 0.5 A cover 32 A: round(32 / 3.905) = 8 cells, cut and resized to 64 x 64.
    InstallImageWindows();  // as the program's start does
    TSimulatedImageSettings& settings = ImageSettingsOf(sim);
    settings.fixedImage = true;
    settings.imageSize = 64;
    settings.magnification = 0.5f;
    int nx = 0, ny = 0;
    QString error;
    ASSERT_TRUE(FixedImageRepeats(64, 0.5f, 3.905, 3.905, 90.0, nx, ny, error));
    EXPECT_EQ(nx, 8);
    AnswerPrompts(5);
    Press(3);
    palette->DisplayButton()->click();
    EXPECT_TRUE(ShownImages().empty()) << "not placed in the display window";
    TImageWindow* shown = nullptr;
    // The image has its own top-level window, so it is looked for by name among the application's
    // widgets. The list of visible windows gathered next serves the failure message.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* iw = qobject_cast<TImageWindow*>(w); iw && iw->Image() &&
                                                        iw->Image()->GetName() == QLatin1String("SrTiO3 Image T8A F0A"))
            shown = iw;
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            titles << w->metaObject()->className() + QStringLiteral(":") + w->windowTitle();
    ASSERT_TRUE(shown) << titles.join(" | ").toStdString();
    EXPECT_EQ(shown->Image()->Width(), 64);
    EXPECT_EQ(shown->Image()->Height(), 64);
    delete shown;
    // Select All: one stack window of them all, named after the series, each further
    // image under its own result name, and no window per result.
    AnswerPrompts(0, true);
    Press(3);
    // Taken after the press and right before Display, so the windows counted below are those this
    // one click opened and not leftovers of the single image above.
    const testsupport::TWindowsBefore before;
    palette->DisplayButton()->click();
    TImageWindow* stack = nullptr;
    int loose = 0;
    titles.clear();
    for (TWindow* w : before.NewWindows())
        if (auto* iw = qobject_cast<TImageWindow*>(w); iw && iw->Image()) {
            // A window counts as the stack when its image belongs to a stack of the series' name,
            // and as loose when its image belongs to none. Looking for both catches a stack that
            // opens together with separate windows for its images.
            titles << iw->Image()->GetName();
            TImageStack* owner = iw->Image()->GetOwningStack();
            if (owner && owner->GetName() == QLatin1String("SrTiO3 Images"))
                stack = iw;
            else if (!owner)
                ++loose;
        }
    EXPECT_EQ(loose, 0) << titles.join(" | ").toStdString();
    EXPECT_TRUE(ShownImages().empty()) << "not placed in the display window";
    ASSERT_TRUE(stack) << titles.join(" | ").toStdString();
    TImageStack* owner = stack->Image()->GetOwningStack();
    ASSERT_EQ(owner->GetCount(), 6);
    EXPECT_EQ(stack->Image()->GetName(), QLatin1String("SrTiO3 Images")) << "the shown image takes the stack's name";
    QSet<QString> names;
    // Starts at 1 because image 0 carries the stack's name. The set of five distinct names shows
    // that no result was put in twice; the pattern allows a minus sign for the focus of -100 A.
    for (int i = 1; i < 6; ++i) {
        const QString name = owner->GetImage(i)->GetName();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^SrTiO3 Image T\\d+A F-?\\d+A$")).match(name).hasMatch())
            << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 5);
    delete stack;
    // A size the image cannot have is refused with a message, nothing shown.
    testsupport::AlertRecorder alerts;
    // With 0 pixels there is no area to fill, so the choice is accepted at the press and refused
    // at Display with one message.
    settings.imageSize = 0;
    AnswerPrompts(5);
    Press(3);
    palette->DisplayButton()->click();
    EXPECT_EQ(alerts.Alerts().size(), 1);
    settings.fixedImage = false;
}

// Images come thickness by thickness with focus inside: indices 0 to 2 form the upper row at 4 A
// and 3 to 5 the lower row at 8 A. That is why 0 and 2 share a top edge while 3 lies below 2. The
// first image starts 2 pixels in from the corner of the client area.
TEST_F(ControlWindowTest, MontageShowsThicknessDownAndFocusAcross)
{
    ImageSettingsOf(sim).automaticMontage = true;
    palette->NumX()->setText("2");
    palette->NumY()->setText("2");
    Press(3); // a montage asks nothing
    EXPECT_TRUE(proposals.empty());
    palette->DisplayButton()->click();
    const std::vector<TImage*> shown = ShownImages();
    ASSERT_EQ(shown.size(), 6u);
    const char* names[6] = {"SrTiO3 Image T4A F-100A", "SrTiO3 Image T4A F0A", "SrTiO3 Image T4A F100A",
                            "SrTiO3 Image T8A F-100A", "SrTiO3 Image T8A F0A", "SrTiO3 Image T8A F100A"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shown[size_t(i)]->GetName(), QLatin1String(names[i])) << i;
    EXPECT_EQ(shown[0]->GetRect().top(), shown[2]->GetRect().top());
    EXPECT_LT(shown[2]->GetRect().top(), shown[3]->GetRect().top());
    EXPECT_LT(shown[0]->GetRect().left(), shown[1]->GetRect().left());
    EXPECT_EQ(shown[0]->GetRect().topLeft(), window->ClientRect().topLeft() + QPoint(2, 2));
    // Two by two unit cells: twice the pixels of one cell along each axis.
    TArray one(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultImage, 0, false, one, error));
    // A single cell made from the same result gives the size to compare with, so the check does
    // not depend on the sampling of the calculation.
    auto single = MakeResultImage(*sim, one, 1, 1, error);
    ASSERT_TRUE(single);
    EXPECT_EQ(shown[0]->Width(), 2 * single->Width());
    EXPECT_EQ(shown[0]->Height(), 2 * single->Height());
    EXPECT_TRUE(window->AutomaticErase()) << "restored after the montage";
}

TEST_F(ControlWindowTest, FileWritesNumberedTiffsAndAsksBeforeReplacingThem)
{
    ImageSettingsOf(sim).automaticMontage = true;
    const QString chosen = dir.filePath("out.tif");
    int replaceAnswer = QDialog::Rejected;
    int questions = 0;
    // A file dialog gets the filter and the name; whatever else opens is counted as a question and
    // answered with the current value of replaceAnswer, which the test changes between runs
    // through the reference.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectNameFilter("8 Bit GrayScale TIFF");
            files->selectFile(chosen);
            return int(QDialog::Accepted);
        }
        ++questions;
        return replaceAnswer;
    });
    Press(3);
    palette->FileButton()->click();
    // The extension of the chosen name is dropped and a number added: out.tif becomes out_001.tif
    // to out_006.tif. No file exists yet, so no question may be asked.
    const QStringList expected = OutputFileNames(dir.filePath("out"), 3, 6);
    ASSERT_EQ(expected.size(), 6);
    EXPECT_TRUE(expected.first().endsWith("out_001.tif"));
    EXPECT_TRUE(expected.last().endsWith("out_006.tif"));
    for (const QString& p : expected)
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(palette->fOutputFileType, 3);
    EXPECT_EQ(palette->fResultKind, 0);

    // The same again: asked once, No writes nothing.
    QFile::remove(expected[2]);
    // Writing cleared the selection, so the source has to be pressed again before every further
    // use of File.
    Press(3);
    palette->FileButton()->click();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(QFileInfo::exists(expected[2]));
    replaceAnswer = QDialog::Accepted;
    Press(3);
    palette->FileButton()->click();
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(QFileInfo::exists(expected[2]));
}

TEST_F(ControlWindowTest, AltOnTheExitWaveOpensTheComplexOutputOptions)
{
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    // The dialog opens 200 pixels right of where it would open by itself
    // over the control window.
    palette->move(40, 30);
    QPoint alone;
    {
        // The block destroys this dialog once its position is read, so that it is gone before the
        // palette opens its own.
        TComplexOutputDialog plain(0, 1.0f, palette);
        plain.show();
        alone = plain.pos();
    }
    QStringList titles;
    QPoint opened;
    SetModalDialogHook([&](QDialog* d) {
        titles << d->objectName() + QStringLiteral(": ") + d->windowTitle();
        if (d->objectName() != QLatin1String("TComplexOutputDialog"))
            return int(QDialog::Rejected);
        // The position is settled when the dialog is shown, and the hook runs in place of the
        // user's turn, so show() comes before pos() is read.
        d->show();
        opened = d->pos();
        d->findChild<QRadioButton*>("phase")->setChecked(true);
        d->findChild<QRadioButton*>("zeroTo2Pi")->setChecked(true);
        d->accept();
        return int(QDialog::Accepted);
    });
    Press(1, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(titles.value(0), "TComplexOutputDialog: Complex Exit-Wave Output Options");
    EXPECT_EQ(opened, alone + QPoint(200, 0));
    EXPECT_EQ(palette->fResultKind, kResultExitWavePhase);
    EXPECT_EQ(ComplexOutputMode(), 2);
    EXPECT_TRUE(ExitWaveOutputSettings().phaseZeroToTwoPi);
    // The shown phase lies in 0 ... 2 pi as chosen.
    AnswerPrompts(1);
    palette->DisplayButton()->click();
    const std::vector<TImage*> shown = ShownImages();
    ASSERT_EQ(shown.size(), 1u);
    TArray* phase = shown[0]->GetArray();
    EXPECT_GE(phase->GetMinimum(), 0.0f);
    EXPECT_LT(phase->GetMaximum(), float(2 * M_PI) + 1e-4f);
    // Each phase is the -pi ... pi phase of the same wave, moved up by 2 pi where negative.
    TArray full(1, 1, TArray::kReal), half(1, 1, TArray::kReal);
    QString error;
    // The setting is looked up at the time of the read, so the same wave can be read twice with
    // the switch on and off. As an example, a phase of -1 is expected as -1 + 6.2832 = 5.2832,
    // while 1 stays 1.
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWavePhase, 1, false, full, error));
    ExitWaveOutputSettings().phaseZeroToTwoPi = false;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWavePhase, 1, false, half, error));
    ExitWaveOutputSettings().phaseZeroToTwoPi = true;
    ASSERT_EQ(full.Count(), half.Count());
    for (int i = 0; i < full.Count(); ++i) {
        const float h = half.Data()[i];
        ASSERT_GT(h, float(-M_PI) - 1e-5f);
        ASSERT_NEAR(full.Data()[i], h < 0 ? h + float(2 * M_PI) : h, 1e-5f) << i;
    }
    // Cancel hands the previous choice back and keeps the settings.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    Press(1, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(palette->fResultKind, kResultExitWavePhase);
    EXPECT_TRUE(ExitWaveOutputSettings().phaseZeroToTwoPi);
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
}

TEST_F(ControlWindowTest, BandLimitDropsFrequenciesBeyondItFromTheExitWave)
{
    const TSpecimen& s = *sim->mSpecimen;
    const float limit = float(1.5 * std::max(s.aStar, s.bStar)); // keeps the (0,0) and (1,0) families
    // Sums the squared modulus of all coefficients beyond the limit, with the angle between the
    // reciprocal axes in the cross term. For equal axes at right angles the limit squared is 2.25
    // a*², so (2,0) with 4 a*² counts and (1,1) with 2 a*² does not.
    auto beyondLimit = [&](const TArray& spectrum) {
        double outside = 0.0;
        const int w = spectrum.Width(), h = spectrum.Height();
        // These bounds take each frequency once for odd and even sizes: 4 rows run from -2 to 1, 5
        // rows from -2 to 2. AtWrapped takes the negative indices.
        for (int i = -h / 2; i < h - h / 2; ++i)
            for (int j = -w / 2; j < w - w / 2; ++j) {
                const double gx = j * s.aStar, gy = i * s.bStar;
                if (gx * gx + gy * gy + 2 * gx * gy * s.cosGammaStar > double(limit) * limit) {
                    const float* v = spectrum.AtWrapped(j, i);
                    outside += double(v[0]) * v[0] + double(v[1]) * v[1];
                }
            }
        return outside;
    };
    TArray wave(1, 1, TArray::kReal);
    QString error;
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    // Read without a limit first, to show that there is something beyond it; otherwise the later
    // check would pass on a wave that never reached that far.
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 1, true, wave, error)) << error.toStdString();
    EXPECT_GT(beyondLimit(wave), 1e-6) << "the unlimited wave reaches beyond the limit";
    ExitWaveOutputSettings().bandLimited = true;
    ExitWaveOutputSettings().bandLimit = limit;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 1, true, wave, error)) << error.toStdString();
    // The bound scales with the squared norm of the wave, and the small constant keeps it above
    // zero for a tiny norm.
    EXPECT_LT(beyondLimit(wave), 1e-9 * wave.GetNorm() * wave.GetNorm() + 1e-12);
    // The same limit at the simulation's g-max changes nothing.
    ExitWaveOutputSettings().bandLimit = sim->mGMax;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 1, true, wave, error));
    EXPECT_GT(beyondLimit(wave), 1e-6);
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
}

TEST_F(ControlWindowTest, PartSpectraIgnoreTheRealSpaceDisplayChoices)
{
    // In Fourier space an intensity, amplitude or phase is the spectrum of the
    // unlimited part (phase on -pi ... pi), whatever the limit and circle say.
    const TSpecimen& s = *sim->mSpecimen;
    QString error;
    for (int kind : {kResultExitWaveIntensity, kResultExitWaveAmplitude, kResultExitWavePhase}) {
        // Back to the defaults at the start of each turn, because the turn before left the limit
        // and the phase circle switched on and the reference wave must be read without them.
        ExitWaveOutputSettings() = TExitWaveOutputSettings{};
        TArray truth(1, 1, TArray::kReal);
        // The reference is built by hand: the complex wave in real space, then its intensity,
        // amplitude or phase, then the Fourier transform of that part. The read further down must
        // give the same spectrum directly.
        ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 1, false, truth, error)) << error.toStdString();
        if (kind == kResultExitWaveIntensity)
            truth.ModulusSquared(false);
        else if (kind == kResultExitWaveAmplitude)
            truth.Modulus(false);
        else
            truth.Phase(false);
        truth.ToComplex();
        truth.FFT();
        ExitWaveOutputSettings().bandLimited = true;
        ExitWaveOutputSettings().bandLimit = float(1.5 * std::max(s.aStar, s.bStar));
        ExitWaveOutputSettings().phaseZeroToTwoPi = true;
        TArray spectrum(1, 1, TArray::kReal);
        ASSERT_TRUE(ReadSimulationResult(*sim, kind, 1, true, spectrum, error)) << error.toStdString();
        ASSERT_EQ(spectrum.Count(), truth.Count());
        ASSERT_TRUE(spectrum.IsComplex());
        // The norm over the root of the count gives a typical size of one coefficient, so the
        // tolerance fits each of the three kinds; the added 1e-6 keeps it from being zero.
        const float scale = float(truth.GetNorm() / std::sqrt(double(truth.Count()))) + 1e-6f;
        for (int i = 0; i < 2 * truth.Count(); ++i)
            ASSERT_NEAR(spectrum.Data()[i], truth.Data()[i], 1e-4f * scale) << "kind " << kind << " at " << i;
    }
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
}

TEST_F(ControlWindowTest, FileOffersEbnAndWritesOneNumberedFileEach)
{
    ImageSettingsOf(sim).automaticMontage = true;
    QStringList offered;
    // The filter list is copied before a choice is made, so the test sees what was offered as well
    // as what was written.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            offered = files->nameFilters();
            files->selectNameFilter("EBN Binary File");
            files->selectFile(dir.filePath("ebn"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    Press(3);
    palette->FileButton()->click();
    EXPECT_TRUE(offered.contains("EBN Binary File"));
    EXPECT_EQ(palette->fOutputFileType, 8);
    const QStringList written = OutputFileNames(dir.filePath("ebn"), 8, 6);
    ASSERT_EQ(written.size(), 6);
    EXPECT_TRUE(written.last().endsWith("ebn_006.ebn"));
    for (const QString& p : written) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.toStdString();
        // The first 14 bytes are enough for the two fields checked: a 16-bit code at offset 0 and
        // a 32-bit number at offset 2, both little-endian.
        const QByteArray head = f.read(14);
        ASSERT_EQ(head.size(), 14);
        EXPECT_EQ(qFromLittleEndian<qint16>(head.constData()), 5) << "a real image";
        EXPECT_GT(qFromLittleEndian<qint32>(head.constData() + 2), 0);
    }
    // A complex exit wave is offered EBN too.
    ImageSettingsOf(sim).automaticMontage = false;
    offered.clear();
    // Rejecting the file dialog stops before anything is written, as this part is about the
    // filters. The exact list also shows that a complex wave is not offered the 8-bit TIFF.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            offered = files->nameFilters();
            return int(QDialog::Rejected);
        }
        return int(QDialog::Accepted); // the number prompt: its proposal
    });
    Press(1);
    palette->FileButton()->click();
    EXPECT_EQ(offered, (QStringList{"Floating Point TIFF", "EBN Binary File", "Binary Floating Point"}));
}

TEST_F(ControlWindowTest, MontageWithoutAGridWritesTheFirstResultAlone)
{
    int entry = 1;
    QString target;
    // target and entry are captured by reference, so one hook serves every write below with the
    // values set just before it.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectNameFilter("EBN Binary File");
            files->selectFile(dir.filePath(target));
            return int(QDialog::Accepted);
        }
        if (auto* value = d->findChild<QLineEdit*>(QStringLiteral("valueString")))
            value->setText(QString::number(entry));
        return int(QDialog::Accepted);
    });
    // Writes one chosen image and returns its bytes. If the file cannot be opened the result is
    // empty, which the assertion on the first file catches.
    auto write = [&](const QString& name, int choice) {
        target = name;
        entry = choice;
        Press(3);
        palette->FileButton()->click();
        QFile f(OutputFileNames(dir.filePath(name), 8, 1).first());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    };
    const QByteArray first = write("first", 1);
    const QByteArray fourth = write("fourth", 4);
    ASSERT_FALSE(first.isEmpty());
    // Needed for the last comparison: were the two files equal, it could not tell the first result
    // from the fourth.
    ASSERT_NE(first, fourth) << "the results differ";
    // Result 4 chosen, then the montage switched on with arrangement 2.
    entry = 4;
    // The order matters: the result is chosen while the montage is off, so index 3 is stored, and
    // the montage is switched on afterwards. File must then write result 1 and not the stored one.
    Press(3);
    ASSERT_EQ(palette->fChosenIndex, 3);
    ImageSettingsOf(sim).automaticMontage = true;
    ImageSettingsOf(sim).layout = 2;
    target = "alone";
    palette->FileButton()->click();
    const QStringList two = OutputFileNames(dir.filePath("alone"), 8, 2);
    EXPECT_FALSE(QFileInfo::exists(two[1])) << "a single cell";
    QFile alone(two[0]);
    ASSERT_TRUE(alone.open(QIODevice::ReadOnly));
    EXPECT_EQ(alone.readAll(), first);
}

// The log as the log window receives it.
QStringList gFileLog;
// Appends each text as its own entry, so the MRC test can count repeats and look at the last one.
void RecordFileLog(const QString& text) { gFileLog << text; }

TEST_F(ControlWindowTest, MrcHoldsTheWholeMontageAndLogsEachSection)
{
    ImageSettingsOf(sim).automaticMontage = true;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectNameFilter("MRC File");
            files->selectFile(dir.filePath("out.mrc"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    gFileLog.clear();
    // The handler in use is kept and put back before the first check, so a failing assertion
    // cannot leave this recorder installed.
    const TLogHandler before = CurrentLogHandler();
    SetLogHandler(&RecordFileLog);
    Press(3);
    palette->FileButton()->click();
    SetLogHandler(before);
    EXPECT_EQ(palette->fOutputFileType, 7);
    const QString mrc = dir.filePath("out.mrc");
    // The same line is expected six times, once per section, although all sections go into one
    // file.
    EXPECT_EQ(gFileLog.count(QStringLiteral("Writing the MRC output file: ") + mrc + QStringLiteral("\n")), 6)
        << gFileLog.join('|').toStdString();
    EXPECT_EQ(gFileLog.last(), QStringLiteral("IDLE\n"));
    QFile f(mrc);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An MRC header is 1024 bytes and starts with the three sizes as 32-bit integers. Six sections
    // of nx x ny values at 4 bytes each must fill the rest exactly; the qint64 keeps the product
    // from being worked out in int.
    const QByteArray head = f.read(1024);
    ASSERT_EQ(head.size(), 1024);
    const qint32 nx = qFromLittleEndian<qint32>(head.constData());
    const qint32 ny = qFromLittleEndian<qint32>(head.constData() + 4);
    EXPECT_EQ(qFromLittleEndian<qint32>(head.constData() + 8), 6) << "six sections";
    EXPECT_EQ(f.size(), 1024 + qint64(nx) * ny * 6 * 4);
}

TEST_F(ControlWindowTest, AResultThatCannotBeReadIsNamedByItsKind)
{
    ImageSettingsOf(sim).automaticMontage = true;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectNameFilter("8 Bit GrayScale TIFF");
            files->selectFile(dir.filePath("lost.tif"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    // Only the file is removed; the simulation still counts its images as calculated. So the press
    // is accepted and the failure comes when File reads the results, with one message for the
    // whole montage.
    ASSERT_TRUE(QFile::remove(sim->ResultFilePath(QStringLiteral(".iout"))));
    testsupport::AlertRecorder alerts;
    Press(3);
    palette->FileButton()->click();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].startsWith(QStringLiteral("Could not load the requested Image.\n")))
        << alerts.Alerts()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("lost_001.tif")));
    EXPECT_EQ(palette->fResultKind, 0);
}

TEST_F(ControlWindowTest, MalInputFileWritesAFocalSeriesAReconstructionReads)
{
    ImageSettingsOf(sim).automaticMontage = true;
    int optionDialogs = 0;
    // Two dialogs follow each other: the file dialog, then the options of the MAL format, where
    // the hook picks 256 pixels and 0.025 nm. result() is returned after accept(), so the hook
    // reports what the dialog itself decided.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectNameFilter("MAL Input File");
            files->selectFile(dir.filePath("focus"));
            return int(QDialog::Accepted);
        }
        if (d->objectName() == QLatin1String("TMalOptionsDialog")) {
            ++optionDialogs;
            d->findChild<QRadioButton*>(QStringLiteral("size256"))->setChecked(true);
            d->findChild<QLineEdit*>(QStringLiteral("sampling"))->setText(QStringLiteral("0.025"));
            d->accept();
            return d->result();
        }
        return int(QDialog::Rejected);
    });
    Press(3);
    palette->FileButton()->click();
    EXPECT_EQ(optionDialogs, 1);
    EXPECT_EQ(palette->fOutputFileType, 6);
    const QStringList written = OutputFileNames(dir.filePath("focus"), 6, 6);
    ASSERT_TRUE(written.last().endsWith("focus_006.dat"));
    for (const QString& p : written)
        EXPECT_EQ(QFileInfo(p).size(), 256 * 256 * 2) << p.toStdString();

    // The MAL file names the series and carries the run's optics and focus.
    TIERecord record;
    QString error;
    // Read back with the reader for such files, so the test covers the names and numbers in the
    // text as well as the pixels of the first image.
    std::unique_ptr<TImage> first = ReadMalFile(dir.filePath("focus.mal"), record, &error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_EQ(first->Width(), 256);
    EXPECT_EQ(record.imageCount, 6);
    EXPECT_EQ(record.baseName, QStringLiteral("focus_"));
    // 0.025 nm per pixel asked; whole unit cells (16 x 3.905 A) give 0.244 A.
    EXPECT_NEAR(record.sampling, 16 * 3.905 / 256, 0.002);
    const std::vector<float> focus = sim->FocusValues();
    ASSERT_GE(focus.size(), 2u);
    ASSERT_GE(record.imageFocus.size(), 2u);
    EXPECT_NEAR(record.imageFocus[0], focus[0], 0.5);
    EXPECT_NEAR(record.imageFocus[1] - record.imageFocus[0], focus[1] - focus[0], 0.5);
    // Intensities around one are written scaled by 10000.
    const double mean = first->GetArray()->GetMean();
    // The wide bounds stand for a mean intensity between 0.3 and 3, enough to notice a missing or
    // doubled scale factor.
    EXPECT_GT(mean, 3000);
    EXPECT_LT(mean, 30000);

    // Cancel in the options writes nothing.
    for (const QString& p : written)
        QFile::remove(p);
    QFile::remove(dir.filePath("focus.mal"));
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectNameFilter("MAL Input File");
            files->selectFile(dir.filePath("focus"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    Press(3);
    palette->FileButton()->click();
    EXPECT_FALSE(QFileInfo::exists(written.first()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("focus.mal")));
}

// Numbers are padded to three digits, so the tenth file is 010 and not 0010. A single file is
// numbered too, as out_001.bin, whereas type 7 gives one plain name whatever the count.
TEST(OutputFileNamesTest, NumbersRunPastNineAndMrcIsOneFile)
{
    const QStringList twelve = OutputFileNames("/x/out", 4, 12);
    EXPECT_EQ(twelve[8], QStringLiteral("/x/out_009.tif"));
    EXPECT_EQ(twelve[9], QStringLiteral("/x/out_010.tif"));
    EXPECT_EQ(twelve[11], QStringLiteral("/x/out_012.tif"));
    EXPECT_EQ(OutputFileNames("/x/out", 2, 1), QStringList{"/x/out_001.bin"});
    EXPECT_EQ(OutputFileNames("/x/out", 7, 6), QStringList{"/x/out.mrc"});
    EXPECT_EQ(OutputFileNames("/x/out", 8, 2), (QStringList{"/x/out_001.ebn", "/x/out_002.ebn"}));
}

} // namespace
