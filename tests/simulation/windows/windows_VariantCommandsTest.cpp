// The variant calculations from the Calculate menu: the option dialog is
// answered, the work runs on the window's worker and the averaged images
// open in windows of their own.
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <cmath>
#include <cstring>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>

#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSImage.h"
#include "stack/TImage3D.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

// At namespace scope because the log handler is a plain function and cannot capture a list. A test
// clears it before installing the handler.
QStringList gVariantLog;
void RecordVariantLog(const QString& text) { gVariantLog << text; }

// Results open image windows, as the program installs them.
class VariantCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallImageWindows(); }
};

// Answers one kind of modal dialog for as long as the object lives: the constructor installs the
// hook, the destructor removes it. The hook holds a pointer to this object, so it must outlive
// every dialog it is to answer. Keep only one alive at a time, because the destructor clears the
// hook whoever installed it.
struct DialogAnswer {
    QString dialog;
    std::vector<std::pair<const char*, QString>> fields;
    int asked = 0;
    int result = -1;  // how the dialog closed
    QString title;
    DialogAnswer(QString name, std::vector<std::pair<const char*, QString>> values)
        : dialog(std::move(name)), fields(std::move(values))
    {
        SetModalDialogHook([this](QDialog* d) {
            // Any other dialog is turned down at once and not counted, so an unexpected one cannot
            // block the test waiting for a user.
            if (d->objectName() != dialog)
                return int(QDialog::Rejected);
            ++asked;
            title = d->windowTitle();
            // Only line edits are filled. A field name that is not found is skipped silently and
            // the dialog keeps its own value there.
            for (auto& [field, text] : fields)
                if (auto* edit = d->findChild<QLineEdit*>(QLatin1String(field)))
                    edit->setText(text);
            // The result is read back after accept() and not assumed, so a dialog that declines to
            // close on OK shows up in `result`.
            d->accept();
            result = d->result();
            return result;
        });
    }
    ~DialogAnswer() { SetModalDialogHook({}); }
};

// Open image windows titled `prefix`..., and how many of them show a
// simulated image (one the atom overlay and the live control act on).
std::pair<int, int> SimulatedImagesTitled(const QString& prefix)
{
    std::pair<int, int> n{0, 0};
    // A title may have leading parts separated by " : ". Only the last part is compared, so "A :
    // Image 1" counts for the prefix "Image ". A title without the separator is compared whole.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TImageWindow*>(top);
            window && window->isVisible() && window->windowTitle().section(QStringLiteral(" : "), -1).startsWith(prefix)) {
            ++n.first;
            n.second += dynamic_cast<TSImage*>(window->Image()) != nullptr;
        }
    return n;
}

} // namespace

TEST_F(VariantCommandsTest, FrozenPhononImagesOpenOneWindowPerThicknessAndFocus)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    // Two configurations are enough to have something to average and keep the run short.
    DialogAnswer answer(QStringLiteral("TFrozenPhononsDialog"), {{"numConfigurations", QStringLiteral("2")}});
    EXPECT_TRUE(ItemReachable(w, "actionCalculate_Frozen_Phonon_Images"));
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Frozen_Phonon_Images"));
    // The dialog is answered inside TriggerItem, so this can be checked before the worker has
    // finished.
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.title, QStringLiteral("Frozen Phonon Options for SrTiO3"));
    // Alerts and result windows are complete only once the run has ended, so everything about
    // results is checked after this wait.
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // Two thicknesses x three focus values, each a simulated image.
    EXPECT_EQ(SimulatedImagesTitled(QStringLiteral("Image ")), std::make_pair(6, 6));
    // Closing also cleans up: the counts go over all windows of the application, and these six
    // would otherwise be counted by the next test.
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Image ")), 6);
    // The run leaves the simulation where it started: it does not mark potentials or exit waves as
    // calculated.
    EXPECT_EQ(w->Simulation()->CalculationState(), kStateParameters);
    EXPECT_TRUE(ItemReachable(w, "actionCalculate_Frozen_Phonon_Images"));
    delete w;
}

TEST_F(VariantCommandsTest, ZeroConfigurationsAreRefusedAndCancelComputesNothing)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    // The dialog closes on OK; the request then ends with the message. Letters read as 0.
    for (const char* typed : {"0", "ten"}) {
        // Cleared on each pass because the whole list is compared below. The message of the first
        // pass would otherwise make the second fail.
        alerts.Clear();
        DialogAnswer answer(QStringLiteral("TFrozenPhononsDialog"), {{"numConfigurations", QString::fromLatin1(typed)}});
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_Frozen_Phonon_Images"));
        EXPECT_EQ(answer.asked, 1) << typed;
        // The number is checked after the dialog has closed, so the dialog itself reports Accepted
        // even though the request is refused.
        EXPECT_EQ(answer.result, int(QDialog::Accepted)) << typed;
        // No wait is needed here, since a refused request never starts the worker.
        EXPECT_FALSE(w->IsCalculating());
        EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Number of configurations cannot be 0")}) << typed;
    }
    // Every dialog is cancelled from here on, and the incoherent command must then start no work
    // either.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Incoherent_Images"));
    EXPECT_FALSE(w->IsCalculating());
    SetModalDialogHook({});
    delete w;
}

TEST_F(VariantCommandsTest, IncoherentImagesNeedTwoRunsFromParametersOnly)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    testsupport::AlertRecorder alerts;
    // Stays alive across both runs below, so the second dialog gets the same answers as the first.
    DialogAnswer answer(QStringLiteral("TIncoherentImagesDialog"),
                        {{"numPointsBeamSpread", QStringLiteral("2")},
                         {"numPointsEnergySpread", QStringLiteral("2")},
                         {"numX", QStringLiteral("1")},
                         {"numY", QStringLiteral("1")}});
    // First run, from parameters only: it makes the potentials and exit waves the images need and
    // stops there.
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Incoherent_Images"));
    EXPECT_EQ(answer.title, QStringLiteral("Calculate Incoherent Images -  SrTiO3"));
    ASSERT_TRUE(WaitForCalculation(w));
    // The three lowest state bits must all be set. The mask ignores higher bits, which this test
    // makes no claim about.
    EXPECT_EQ(sim->CalculationState() & 7, 7);
    // No image may be open yet; they come with the second run.
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Image ")), 0);
    // The potentials and exit waves it had to make come with their reports.
    for (const char* report : {".p_prnt", ".m_prnt"})
        EXPECT_TRUE(QFileInfo(sim->ResultFilePath(report)).size() > 0) << report;
    // The same command again. The exit waves now exist, so this run goes on to the images.
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Incoherent_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // Six again, two thicknesses times three focus values, and all of them of the simulated kind.
    EXPECT_EQ(SimulatedImagesTitled(QStringLiteral("Image ")), std::make_pair(6, 6));
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Image ")), 6);
    delete w;
}

// The incoherent images open one by one while the sum goes on, and Stop
// keeps those already open.
TEST_F(VariantCommandsTest, IncoherentImagesOpenAsTheyAreMadeAndStopKeepsThem)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    {
        // Kept in a block of its own so that its destructor runs before the next DialogAnswer is
        // built. The other way round, it would clear the hook of the second one.
        DialogAnswer answer(QStringLiteral("TIncoherentImagesDialog"), {{"numPointsBeamSpread", QStringLiteral("1")}});
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_Incoherent_Images"));  // the exit waves first
        ASSERT_TRUE(WaitForCalculation(w));
    }
    // Counts visible windows by title alone, whatever their type, which is enough to notice the
    // first image.
    auto open = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            n += top->isVisible() && top->windowTitle().section(QStringLiteral(" : "), -1).startsWith("Image ");
        return n;
    };
    // 149 tilts x 4 focus samples per image: slow enough to see the first one alone.
    DialogAnswer answer(QStringLiteral("TIncoherentImagesDialog"),
                        {{"numPointsBeamSpread", QStringLiteral("7")},
                         {"numPointsEnergySpread", QStringLiteral("4")},
                         {"numX", QStringLiteral("1")},
                         {"numY", QStringLiteral("1")}});
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Incoherent_Images"));
    bool seenWhileRunning = false;
    QElapsedTimer t;
    t.start();
    // The loop has to process events itself, because windows can only be opened on this thread.
    // The limit of 60 seconds turns a run that hangs into a failed test instead of an endless one.
    while (w->IsCalculating() && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The run is asked about again because it may have ended while the events were processed.
        // Only an image seen with the run still going proves that images open one by one.
        if (open() > 0 && w->IsCalculating()) {
            seenWhileRunning = true;
            w->StopCalculation();
            break;
        }
    }
    // Stopping is a request, not an immediate end, so the worker is waited for before the windows
    // are counted.
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(seenWhileRunning);
    // How many images the sum made before the stop took effect depends on the
    // threads' pace: a run the stop ended says so, one it came too late for
    // shows all six.
    const int kept = CloseWindowsTitled(QStringLiteral("Image "));
    // One image was open when Stop was pressed, and it must still be there.
    EXPECT_GE(kept, 1);
    EXPECT_TRUE(kept == 6 || alerts.Alerts().contains(QStringLiteral("Calculation Canceled")))
        << kept << " images: " << alerts.Alerts().join(QStringLiteral(" | ")).toStdString();
    delete w;
}

TEST_F(VariantCommandsTest, TiltSeriesNeedsABoundedSpecimenAndWritesTheMRCFileAskedFor)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    // The command is out of reach until the unit cell is declared to be the entire specimen, which
    // the next step does.
    EXPECT_FALSE(ItemReachable(w, "actionCalculate_Tomography_Series"));
    ASSERT_TRUE(TriggerItem(w, "actionUnitcell_Is_Entire_Specimen"));
    EXPECT_TRUE(ItemReachable(w, "actionCalculate_Tomography_Series"));
    // Clears the screen so that the count at the end of the test can only come from the stack
    // opened by the run.
    CloseWindowsTitled(QString());  // nothing but the display window is kept
    // DialogAnswer fills line edits only. This dialog also needs buttons and a combo box operated,
    // so it gets a hook of its own.
    SetModalDialogHook([](QDialog* d) {
        if (d->objectName() != QLatin1String("TCalculateTiltSeriesDialog"))
            return int(QDialog::Rejected);
        d->findChild<QLineEdit*>("startAngle")->setText("0");
        d->findChild<QLineEdit*>("endAngle")->setText("20");
        d->findChild<QLineEdit*>("incrementAngle")->setText("10");
        d->findChild<QAbstractButton*>("outputMRCFile")->click();
        d->findChild<QAbstractButton*>("calculateXWAmplitude")->click();
        d->findChild<QComboBox*>("dataType")->setCurrentIndex(2);  // "Integer 2 Bytes Signed"
        // Opening the stack is expected to be switched on already; the test does not touch the
        // box.
        EXPECT_TRUE(d->findChild<QCheckBox*>("openImageStack")->isChecked());
        // Presses the real OK button instead of calling accept(), so whatever the dialog does on
        // OK is run too.
        d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TSimulation* sim = w->Simulation();
    // The file name is built from the simulation's name and its sampling size, so it has to be put
    // together from the values in use.
    const QString path = dir.filePath(QStringLiteral("SrTiO3%1x%2_.mrc").arg(sim->mSamplingWidth).arg(sim->mSamplingHeight));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // An MRC header begins with four 32-bit integers: columns, rows, sections and data mode. These
    // 16 bytes cover them, and memcpy reads them without any demand on alignment.
    const QByteArray head = file.read(16);
    std::int32_t words[4];
    std::memcpy(words, head.constData(), 16);
    // From 0 to 20 in steps of 10 gives 20 / 10 = 2 sections, not 3: the end angle adds none of
    // its own.
    EXPECT_EQ(words[2], 2);  // two tilts
    EXPECT_EQ(words[3], 1);  // 16-bit integers, as asked
    // A header of 1024 bytes, then two tilts of two bytes per pixel. At a sampling of 256 x 256
    // that would be 1024 + 262144 = 263168 bytes.
    EXPECT_EQ(file.size(), 1024 + 2 * 2 * sim->mSamplingWidth * sim->mSamplingHeight);
    // The file is opened as a stack when asked.
    EXPECT_GE(CloseWindowsTitled(QString()), 1);
    delete w;
}

// The tilt-series command offers c / (0.25 / (g-max^2 lambda)) slices, not the
// simulation's own slicing.
TEST_F(VariantCommandsTest, TiltSeriesOffersSlicesThinEnoughForGMax)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_TRUE(TriggerItem(w, "actionUnitcell_Is_Entire_Specimen"));
    CloseWindowsTitled(QString());
    TSimulation* sim = w->Simulation();
    // Relativistic electron wavelength in Angstrom from the voltage in kV. At 200 kV: 12.263652 /
    // sqrt(200000 * 1.1957) = 0.0251.
    const double lambda = 12.263652 / std::sqrt(sim->mMicroscope->voltage * 1000.0 *
                                                 (1 + 0.0009785025 * sim->mMicroscope->voltage));
    // The conversion cuts off the fraction. With 200 kV, g-max 2 and c = 3.905, a slice may be
    // 0.25 / 0.1003 = 2.49 thick, and 3.905 / 2.49 = 1.57 becomes 1.
    const int expected = int(sim->GetCellC() / (0.25 / (sim->mGMax * lambda * sim->mGMax)));
    // If both numbers were equal, the test could not tell which of the two the dialog offers.
    ASSERT_NE(expected, sim->mSlicesPerCell);
    QStringList offered;
    // Notes the number offered and cancels, so no series is calculated.
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() != QLatin1String("TCalculateTiltSeriesDialog"))
            return int(QDialog::Rejected);
        auto* slices = d->findChild<QLineEdit*>("numSlices");
        offered << slices->text();
        d->reject();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
    SetModalDialogHook({});
    // Comparing the whole list also proves that the dialog came up exactly once.
    EXPECT_EQ(offered, QStringList({QString::number(expected)}));
    delete w;
}

TEST_F(VariantCommandsTest, WPOImagesAreLaidOutInTheDisplayWindow)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    // The resolution limit runs downwards, so start is the larger number: 3, 2.5, 2 in steps of
    // 0.5.
    DialogAnswer answer(QStringLiteral("TWPODialog"), {{"start", QStringLiteral("3")},
                                                       {"end", QStringLiteral("2")},
                                                       {"decrement", QStringLiteral("0.5")},
                                                       {"numX", QStringLiteral("1")},
                                                       {"numY", QStringLiteral("1")},
                                                       {"zoom", QStringLiteral("1")}});
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_WPO_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // Limits 3, 2.5 and 2 side by side, left to right.
    ASSERT_TRUE(w->DisplayObjects());
    std::vector<TImage*> shown;
    // Walks from the tail along `newer`, that is from the oldest object to the newest, which gives
    // the images in the order they were made.
    for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
        shown.push_back(dynamic_cast<TImage*>(n->object));
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_TRUE(shown[0] && shown[1] && shown[2]);
    EXPECT_EQ(shown[0]->GetName(), QStringLiteral("WPO: Resolution=3.00"));
    EXPECT_EQ(shown[2]->GetName(), QStringLiteral("WPO: Resolution=2.00"));
    // Simulated images with their weak-phase-object record.
    for (TImage* image : shown) {
        EXPECT_TRUE(dynamic_cast<TSImage*>(image));
        EXPECT_EQ(image->GetType(), TSImage::kSImageKind);
        // The record has to be of the weak-phase-object type and carry the same name as its image.
        auto* record = dynamic_cast<TWPOObjectInfo*>(image->GetInfo());
        ASSERT_TRUE(record);
        EXPECT_EQ(QString::fromUtf8(record->GetName()), image->GetName());
    }
    EXPECT_LT(shown[0]->GetRect().left(), shown[1]->GetRect().left());
    // An equal top edge together with a growing left edge means the images share a row.
    EXPECT_EQ(shown[0]->GetRect().top(), shown[1]->GetRect().top());
    delete w;
}

// A magnification below 1 shrinks one cell before it is repeated: the
// repeated image is three whole copies of the shrunk cell.
TEST_F(VariantCommandsTest, WPOShrinksTheCellBeforeRepeatingIt)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    // Runs the command for the given number of cells in x and returns the object at the head of
    // the list, the newest one. Start and end are both 2, so each run makes a single image. The
    // result is null if nothing is shown or the newest object is not an image.
    auto newest = [w](int cells) {
        DialogAnswer answer(QStringLiteral("TWPODialog"), {{"start", QStringLiteral("2")},
                                                           {"end", QStringLiteral("2")},
                                                           {"decrement", QStringLiteral("0.5")},
                                                           {"numX", QString::number(cells)},
                                                           {"numY", QStringLiteral("1")},
                                                           {"zoom", QStringLiteral("0.7")}});
        EXPECT_TRUE(TriggerItem(w, "actionCalculate_WPO_Images"));
        EXPECT_TRUE(WaitForCalculation(w));
        TImage* image = w->DisplayObjects() ? dynamic_cast<TImage*>(w->DisplayObjects()->GetHeadNode()->object) : nullptr;
        return image;
    };
    TImage* one = newest(1);
    ASSERT_TRUE(one);
    // The width is read before the second run, so the test does not depend on the first image
    // afterwards.
    const int cell = one->Width();
    TImage* three = newest(3);
    ASSERT_TRUE(three);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // The order of the two steps shows in the width. A cell 25 pixels wide at 0.7 becomes 17 or
    // 18, and three copies give 51 or 54. Repeating first would shrink 75 to about 52, which is
    // not three whole cells.
    ASSERT_EQ(three->Width(), 3 * cell);
    // Compares the first copy with the third, pixel for pixel, in every third row. The values must
    // be equal, not just close, since the copies come from one shrunk cell.
    for (int y = 0; y < three->Height(); y += 3)
        for (int x = 0; x < cell; ++x)
            ASSERT_EQ(three->GetPixelValue(x, y), three->GetPixelValue(x + 2 * cell, y)) << x << ' ' << y;
    delete w;
}

// With "Display Images in an ImageStack" the series becomes one volume in the
// display window, 0.8 of its height and centred, one section per limit.
TEST_F(VariantCommandsTest, WPOVolumeIsShownCentredInTheDisplayWindow)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    // A fixed size, set before the document is opened, gives the layout a known area to work in.
    w->resize(800, 600);
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([](QDialog* d) {
        if (d->objectName() != QLatin1String("TWPODialog"))
            return int(QDialog::Rejected);
        for (auto [field, text] : {std::pair{"start", "3"}, {"end", "2"}, {"decrement", "0.5"}, {"numX", "1"},
                                   {"numY", "1"}, {"zoom", "1"}})
            d->findChild<QLineEdit*>(QLatin1String(field))->setText(QLatin1String(text));
        // These two are buttons, which DialogAnswer does not operate, hence the separate hook.
        d->findChild<QAbstractButton*>("fixed")->click();
        d->findChild<QAbstractButton*>("imageStack")->click();
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_WPO_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    ASSERT_TRUE(w->DisplayObjects() && w->DisplayObjects()->GetHeadNode());
    auto* volume = dynamic_cast<TImage3D*>(w->DisplayObjects()->GetHeadNode()->object);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetName(), QStringLiteral("WPO Images for SrTiO3"));
    // Limits 3, 2.5 and 2 make three sections.
    EXPECT_EQ(volume->Nz(), 3);
    const QRect client = w->ClientRect();
    const QRect shown = volume->GetRect();
    // A client area 500 high would give a volume 400 high. The tolerance of one pixel here and for
    // the centre allows for rounding to whole pixels.
    EXPECT_NEAR(shown.height(), 0.8 * client.height(), 1.0);
    EXPECT_NEAR(shown.center().x(), client.center().x(), 1.0);
    EXPECT_NEAR(shown.center().y(), client.center().y(), 1.0);
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("WPO")), 0) << "no stack window";
    // The window paints its section.
    EXPECT_FALSE(w->grab().isNull());
    delete w;
}

TEST_F(VariantCommandsTest, IntegratedPatternOpensOneWindowOverThePotentials)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    DialogAnswer answer(QStringLiteral("TDiffractionPatternParameterDialog"),
                        {{"imageSize", QStringLiteral("32")}, {"diskSize", QStringLiteral("1")}});
    // The potentials come first, as the pattern is calculated from them. The answer above is
    // already in place but reacts only to the pattern's own dialog.
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Projected_Potentials"));
    ASSERT_TRUE(WaitForCalculation(w));
    // Closes what the potentials run has opened, so that only windows of the pattern run remain to
    // be counted.
    CloseWindowsTitled(QString());
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Integrated_Diffraction_Pattern"));
    EXPECT_EQ(answer.title, QStringLiteral("Calculate Integrated Diffraction Pattern for SrTiO3"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Integrated Diffraction Pattern - SrTiO3")), 1);
    delete w;
}

TEST_F(VariantCommandsTest, FailedIntegratedPatternIsToldByItsAlertAlone)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    // A potential file that is there but cannot be read.
    QFile bad(w->Simulation()->ResultFilePath(QStringLiteral(".pout")));
    // Written before the command is given, so that the run finds this file where it expects the
    // potentials and fails while using it.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a potential");
    bad.close();
    testsupport::AlertRecorder alerts;
    DialogAnswer answer(QStringLiteral("TDiffractionPatternParameterDialog"),
                        {{"imageSize", QStringLiteral("32")}, {"diskSize", QStringLiteral("1")}});
    // The list is shared by the whole program run, so lines from earlier use have to go before
    // recording starts.
    gVariantLog.clear();
    SetLogHandler(&RecordVariantLog);
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Integrated_Diffraction_Pattern"));
    ASSERT_TRUE(WaitForCalculation(w));
    // Delivers messages still queued when the run ended. Without this, a late log line would
    // arrive after the handler is removed and go unnoticed.
    QCoreApplication::processEvents();
    // The handler is taken out before the checks, because a failed ASSERT leaves the test at once
    // and would keep it installed.
    SetLogHandler(nullptr);
    // Exactly one alert: the failure must not be reported a second time by another part of the
    // run.
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().startsWith(QStringLiteral("Error calculating the Integrated Diffraction Pattern")))
        << alerts.Alerts().first().toStdString();
    // A failed run must not log "Idle" as well. Lines are trimmed first, so padding or a line end
    // cannot hide the word.
    for (const QString& line : gVariantLog)
        EXPECT_NE(line.trimmed(), QStringLiteral("Idle"));
    delete w;
}
