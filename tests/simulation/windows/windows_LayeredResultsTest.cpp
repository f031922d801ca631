// Results of a layered document reached as a user reaches them: the
// Pendellösung plots of its stored beams, the integrated diffraction
// pattern, live control of its images and the Alt start wave.
#include "WindowFixtures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "app/services/AppGlobals.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "crystal/model/LayFile.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/layered/TLayeredSimulation.h"
#include "simulation/engine/variants/VariantRun.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/TAmplitudeWindow.h"
#include "simulation/windows/TSimulationControlWindow.h"
#include "simulation/LayeredFixtures.h"
#include "support/TestSupport.h"
#include "support/WindowsBefore.h"

using namespace simwin;

namespace {

// A scattering layer: peak cos(2 pi (x + 2 y) / 32) + 0.5 peak cos(2 pi x / 32), 32 x 32, a = b = 4 A.
void WriteWavyLayer(const QString& path, float peak)
{
    // The two cosines put strength into exactly the beams (1,2) and (1,0). Both complete whole
    // periods over the 32 pixels (x + 2 y runs through one period along x and two along y), so the
    // layer repeats without a step at its edges. The maximum is 1.5 peak, at x = y = 0.
    layered_fixtures::WriteLayer(path, 32, 4.0f, [peak](int x, int y) {
        return peak * float(std::cos(2 * M_PI * (x + 2 * y) / 32.0) + 0.5 * std::cos(2 * M_PI * x / 32.0));
    });
}

// Layers of 2.0 and 3.0 A stacked 1,2,1; with `beams` the amplitudes of (1,2) and (1,0) are stored.
std::unique_ptr<TSimulationDocument> OpenWavyStack(const QTemporaryDir& dir, bool beams)
{
    // The layer files must exist before OpenStack, which is given their names. They live in the
    // caller's temporary directory, which removes them when it is destroyed, so the caller has to
    // keep it while the document is in use.
    WriteWavyLayer(dir.filePath("a.pout"), 40.0f);
    WriteWavyLayer(dir.filePath("b.pout"), 10.0f);
    // The stacking counts layers from 1, so {1, 2, 1} is a, b, a: 2 + 3 + 2 = 7 A in all.
    auto doc = layered_fixtures::OpenStack(dir, 4.0f, {{"a.pout", 2.0f}, {"b.pout", 3.0f}}, {1, 2, 1});
    if (!doc)
        return nullptr;
    TSimulation* sim = doc->Simulation();
    sim->mRunControl.threads = 2;
    // From -100 to 100 in steps of 200, which is two focus values. A test that needs a single
    // image sets its own range afterwards.
    sim->SetFocusRange(-100, 100, 200);
    if (beams) {
        sim->mStoreAmplitudes = true;
        // These are the two beams WriteWavyLayer scatters into. Without them the Pendellösung item
        // has nothing to plot and stays off.
        sim->mReflections = {{1, 2, 0, 0}, {1, 0, 0, 0}};
    }
    return doc;
}

// Clears the modified marks of both the document and the window before closing, so that close()
// finds no unsaved change to ask about. A window without a document is accepted.
void CloseUnsaved(TDisplayWindow* w)
{
    if (w->Document())
        w->Document()->modified = false;
    w->SetModified(false);
    w->close();
}

// Copies the values row by row, x running fastest, so two images of one size can be compared index
// by index. The copy matters: live control rewrites the shown image in place, and the earlier
// values would otherwise be lost.
std::vector<float> Pixels(const TImage& image)
{
    std::vector<float> v;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            v.push_back(image.GetPixelValue(x, y));
    return v;
}

// Vectors of different length give 1e9, far above the tolerances used here, so a test for equality
// fails instead of reading past the shorter one. Two empty vectors give 0.
double LargestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 1e9;
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    return worst;
}

// The log as the log window receives it.
QStringList gLayeredLogTexts;
// A free function cannot capture a test's locals, so the texts go to the list above. The test
// clears that list before it installs the handler.
void RecordLayeredLog(const QString& text) { gLayeredLogTexts << text; }

class LayeredResultsTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite.
    static void SetUpTestSuite()
    {
        InstallImageWindows();
        InstallDisplayLiveControl();
    }
};

TEST_F(LayeredResultsTest, PendellosungPlotsOfTheStoredBeams)
{
    QTemporaryDir dir;
    auto* plain = new TDisplayWindow;
    plain->SetDocument(OpenWavyStack(dir, false));
    EXPECT_FALSE(ItemReachable(plain, "actionDraw_Pendellossung_Plots")) << "no beams stored";
    CloseUnsaved(plain);

    // OpenWavyStack writes the same file names each time, so the second document gets a directory
    // of its own.
    QTemporaryDir other;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenWavyStack(other, true));
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_ExitWavefunctions"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // Taken after the calculation, so that only windows opened by the plot command itself count as
    // new.
    const testsupport::TWindowsBefore before;
    ASSERT_TRUE(TriggerItem(w, "actionDraw_Pendellossung_Plots"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TAmplitudeWindow* plots = nullptr;
    for (TWindow* x : gWindowList)
        if (before.IsNew(x))
            plots = dynamic_cast<TAmplitudeWindow*>(x);
    ASSERT_TRUE(plots);
    EXPECT_EQ(plots->windowTitle(), QStringLiteral("Pendell\u00f6sung Plots - stack"));
    delete plots;
    CloseUnsaved(w);
}

TEST_F(LayeredResultsTest, IntegratedPatternFromTheCalculateMenu)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenWavyStack(dir, false));
    TSimulation* sim = w->Simulation();
    QString title;
    // Answers the dialog in the user's place and rejects any other dialog. It returns the dialog's
    // own result after accept(), so fields the dialog refuses would not be reported as accepted.
    SetModalDialogHook([&title](QDialog* d) {
        if (d->objectName() != QLatin1String("TDiffractionPatternParameterDialog"))
            return int(QDialog::Rejected);
        title = d->windowTitle();
        // With a disk size of 0 the run is expected to have a single tilt, which the log line and
        // patternTilts are checked for below.
        for (auto [field, text] : {std::pair{"imageSize", "64"}, {"gMax", "1"}, {"diskSize", "0"}})
            if (auto* edit = d->findChild<QLineEdit*>(QLatin1String(field)))
                edit->setText(QLatin1String(text));
        d->accept();
        return d->result();
    });
    testsupport::AlertRecorder alerts;
    gLayeredLogTexts.clear();
    SetLogHandler(&RecordLayeredLog);
    const testsupport::TWindowsBefore before;
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Integrated_Diffraction_Pattern"));
    // The hook holds a reference to the local title, so it is removed as soon as the modal dialog
    // has been answered.
    SetModalDialogHook({});
    EXPECT_EQ(title, QStringLiteral("Calculate Integrated Diffraction Pattern for stack"));
    ASSERT_TRUE(WaitForCalculation(w));
    // Whatever is still queued is handled while the log recorder is installed; only then is the
    // handler taken away.
    QCoreApplication::processEvents();
    SetLogHandler(nullptr);
    // Each message of the run is a line of its own in the log.
    EXPECT_TRUE(gLayeredLogTexts.contains(QStringLiteral("Calculating Tilt #1 of 1\n")))
        << gLayeredLogTexts.join('|').toStdString();
    for (const QString& text : gLayeredLogTexts)
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n'))) << text.toStdString();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    int patterns = 0;
    for (TWindow* x : gWindowList)
        if (before.IsNew(x) && x->windowTitle().endsWith(QStringLiteral("Integrated Diffraction Pattern - stack"))) {
            ++patterns;
            x->hide();
            // The deletion is only posted, so no window is destroyed while the loop is still
            // walking gWindowList.
            x->deleteLater();
        }
    EXPECT_EQ(patterns, 1);
    // A missing variant run counts as 0 tilts, which fails the check instead of dereferencing
    // null.
    EXPECT_EQ(sim->mVariantRun ? sim->mVariantRun->patternTilts : 0, 1);
    QCoreApplication::processEvents();

    // With no stacking the item is off.
    QString error;
    ASSERT_TRUE(dynamic_cast<TLayeredSimulation*>(sim)->SetStacking({}, nullptr, error));
    EXPECT_FALSE(ItemReachable(w, "actionCalculate_Integrated_Diffraction_Pattern"));
    CloseUnsaved(w);
}

TEST_F(LayeredResultsTest, LiveFocusOfALayeredImageMatchesAFreshCalculation)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenWavyStack(dir, false));
    TSimulation* sim = w->Simulation();
    // One focus value: a simulated image (a series would be a volume).
    sim->SetFocusRange(-100, -100, 0);
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 1);
    auto* image = dynamic_cast<TSImage*>(w->DisplayObjects()->GetTailNode()->object);
    ASSERT_NE(image, nullptr);

    // The picture's context menu opens the live window.
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        // A disabled item is passed over and null chooses nothing, so an item that is off shows up
        // below as a live window that is missing or not bound.
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Live Microscope Control") && a->isEnabled())
                return a;
        return nullptr;
    });
    // The event carries the same point twice: in window coordinates and mapped to the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, image->GetRect().center(),
                            w->mapToGlobal(image->GetRect().center()));
    image->ContextMenu(&event);
    SetPopupMenuHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TLiveMicroscopeControlWindow* live = TLiveMicroscopeControlWindow::Current();
    ASSERT_TRUE(live && live->IsBound());
    auto* focus = live->findChild<QDoubleSpinBox*>(QStringLiteral("focusValue"));
    ASSERT_TRUE(focus && focus->isEnabled());

    const std::vector<float> before = Pixels(*image);
    focus->setValue(-450);
    QCoreApplication::processEvents();
    ASSERT_FALSE(live->UpdatePending());
    EXPECT_TRUE(live->Status().isEmpty()) << live->Status().toStdString();
    const std::vector<float> steered = Pixels(*image);
    // Guards the comparison further down: if focus had no effect on this picture, the steered and
    // the fresh image would agree without proving anything.
    EXPECT_GT(LargestDifference(steered, before), 1e-3) << "the focus change reached the shown image";

    // A fresh calculation of the images at -450 A.
    sim->SetFocusRange(-450, -450, 100);
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    // Still one object, so the new picture has taken the place of the old one. From here on the
    // test uses the copied values in steered and no longer the image pointer.
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 1);
    auto* fresh = dynamic_cast<TImage*>(w->DisplayObjects()->GetTailNode()->object);
    ASSERT_NE(fresh, nullptr);
    EXPECT_LT(LargestDifference(Pixels(*fresh), steered), 1e-4);
    // The live window is shared through Current(), so it is deleted here and does not carry over
    // into later tests.
    delete live;
    CloseUnsaved(w);
}

TEST_F(LayeredResultsTest, AltStartsTheExitWavesFromAChosenFile)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenWavyStack(dir, false));
    TSimulation* sim = w->Simulation();
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_ExitWavefunctions"));
    ASSERT_TRUE(WaitForCalculation(w));
    TResultFileContents once;
    QString error;
    ASSERT_TRUE(ReadResultFileItems(sim->ResultFilePath(".mout"), once, error)) << error.toStdString();
    const QString start = dir.filePath("start.mout");
    // The second run writes its waves to the same result path, so the start wave has to be a
    // separate copy.
    ASSERT_TRUE(QFile::copy(sim->ResultFilePath(".mout"), start));

    // Cancelling the file dialog runs nothing; the chosen wave is the start:
    // the stack passed twice.
    sim->SetCalculationState(kStateParameters);
    ASSERT_TRUE(ExitWavesFromAChosenStart(w, start));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TResultFileContents twice;
    ASSERT_TRUE(ReadResultFileItems(sim->ResultFilePath(".mout"), twice, error)) << error.toStdString();
    TArray expected(1, 1, TArray::kComplex);
    auto* layered = dynamic_cast<TLayeredSimulation*>(sim);
    // The reference is one pass through 1,2,1,1,2,1, which is 14 A: the first run's 7 A continued
    // by the same 7 A. This changes the document's stacking, so it comes after the second run has
    // been read back.
    ASSERT_TRUE(layered->SetStacking({1, 2, 1, 1, 2, 1}, nullptr, error));
    ASSERT_TRUE(layered->ComputeStackWave(expected, error)) << error.toStdString();
    ASSERT_EQ(twice.items.size(), 1u);
    double worst = 0;
    // Runs over floats, not pixels, so the real and the imaginary parts are both compared.
    for (int i = 0; i < expected.FloatCount(); ++i)
        worst = std::max(worst, double(std::fabs(expected.Data()[i] - twice.items[0].Data()[i])));
    EXPECT_LT(worst, 1e-4);
    CloseUnsaved(w);
}

// The palette takes a layered simulation's potentials from its layer files:
// one per layer, present as soon as the document is open.
TEST_F(LayeredResultsTest, PaletteShowsAndWritesThePotentialOfAChosenLayer)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenWavyStack(dir, false));
    auto palette = std::make_unique<TSimulationControlWindow>(nullptr);
    QStringList prompts;
    // One hook serves every dialog of this test: the file dialog gets a name and a type, the value
    // prompt gets layer 2 and has its labels recorded, and anything else is simply accepted.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectNameFilter(QStringLiteral("Floating Point TIFF"));
            files->selectFile(dir.filePath(QStringLiteral("layer.tif")));
            return int(QDialog::Accepted);
        }
        if (auto* value = d->findChild<QLineEdit*>(QStringLiteral("valueString"))) {
            for (const QLabel* label : d->findChildren<QLabel*>())
                prompts << label->text();
            value->setText(QStringLiteral("2"));
        }
        return int(QDialog::Accepted);
    });
    testsupport::AlertRecorder alerts;
    // The prompt comes up on the press itself, so no release is sent. Its total is 2 because it
    // counts the layer files, not the three entries of the stacking.
    QTest::mousePress(palette->SourceButton(0), Qt::LeftButton);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(prompts.contains(QStringLiteral("Display which potential (total of 2) "))) << prompts.join('|').toStdString();
    // The prompt counts from 1 and the index from 0, so the answer 2 is stored as 1.
    EXPECT_EQ(palette->fChosenIndex, 1);
    palette->DisplayButton()->click();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    // Layer b: 10 (cos(2 pi (x + 2y) / 32) + 0.5 cos(2 pi x / 32)), largest 15 at x = y = 0.
    TImage* shown = nullptr;
    // Walks from the tail towards newer objects and keeps the last image met, which is the newest.
    for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
        if (auto* image = dynamic_cast<TImage*>(n->object))
            shown = image;
    ASSERT_TRUE(shown);
    // The maximum tells the layers apart: b reaches 10 x 1.5 = 15, while a would reach 60.
    EXPECT_NEAR(shown->GetArray()->GetMaximum(), 15.0f, 0.05f);

    prompts.clear();
    QTest::mousePress(palette->SourceButton(0), Qt::LeftButton);
    palette->FileButton()->click();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    // The chosen name layer.tif is written with the potential's index added: index 1 gives
    // layer_001.tif.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("layer_001.tif"))));
    // The hook refers to the locals prompts and dir, so it must be gone before the test returns.
    SetModalDialogHook({});
    CloseUnsaved(w);
}

} // namespace
