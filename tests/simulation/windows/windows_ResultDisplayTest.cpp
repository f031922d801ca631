// What a calculation puts into its display window: a single result as a
// simulated image 300 pixels high in the middle, a series as volumes shown
// by their section images (one per thickness for images), the layer
// potentials of a layered document when it is bound, and atom types
// recoloured or resized on a shown view reaching the document.
#include "ProgramWindowFixture.h"

#include <QTreeWidget>
#include <cmath>

#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TSiteBrowser.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/LayeredFixtures.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SimulationResults.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace result_display_test {

// RecordLog is a plain function with no object behind it, so the text it collects has to live at
// namespace scope. The tests read it directly, and it keeps its content until the next LogRecorder
// is made.
QStringList gLog;
void RecordLog(const QString& text) { gLog << text; }

// Records the log while it lives.
struct LogRecorder {
    // Starting from an empty list means a test finds only lines logged after this point, not those
    // of an earlier step or test.
    LogRecorder()
    {
        gLog.clear();
        SetLogHandler(&RecordLog);
    }
    // The handler is set to none, not back to the one before, so two recorders must not overlap:
    // the end of the inner one would also stop the outer one.
    ~LogRecorder() { SetLogHandler(nullptr); }
};

// Walks from the tail of the list along `newer`, so the oldest object comes first and index 0 is
// what the window was given first. The tests rely on this order to match objects with names and
// places. The pointers still belong to the window and dangle once it erases them or is deleted.
std::vector<TObject*> Shown(TDisplayWindow* w)
{
    std::vector<TObject*> shown;
    // A window without a list gives an empty vector, so callers can check the size without a null
    // test.
    if (w->DisplayObjects())
        for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
            shown.push_back(n->object);
    return shown;
}

// For a complex array this averages the modulus of each element, for a real one the first
// component. The array must not be empty, since the sum is divided by the element count.
double Mean(const TArray& a)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            sum += a.IsComplex() ? std::abs(std::complex<double>(a.At(x, y)[0], a.At(x, y)[1])) : a.At(x, y)[0];
    return sum / (double(a.Width()) * a.Height());
}

// A mean does not depend on the order of the rows, so a section of a volume can be compared with
// the file's item without knowing which way up either is stored.
double Mean(const TImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            sum += image.GetPixelValue(x, y);
    return sum / (double(image.Width()) * image.Height());
}

// A calculation from the menu, waited for; no alert.
void Calculate(TDisplayWindow* w, const char* action)
{
    // The recorder has to exist before the item is triggered, or an alert raised at the start
    // would be missed. A failed ASSERT here leaves only this helper; the calling test goes on and
    // meets the consequences in its own checks.
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, action));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
}

// Deletes the window and with it what it shows, so pointers taken from Shown() are not to be used
// afterwards. The modified flag is cleared first, because the results are not meant to be kept.
void CloseUnsaved(TDisplayWindow* w)
{
    if (w->Document())
        w->Document()->modified = false;
    delete w;
}

// The ranges are start, end and step: 3.905 to 11.715 by 3.905 gives three thicknesses, -200 to
// 200 by 100 gives five focus values. The fifteen images must therefore arrive as three volumes of
// five sections.
TEST(ResultDisplay, ImagesStandAsOneVolumeOverFocusPerThicknessOneUnderTheOther)
{
    QTemporaryDir dir;
    auto* w = SrTiO3Window(dir, {3.905, 11.715, 3.905}, {-200, 200, 100});
    TSimulation* sim = w->Simulation();
    LogRecorder log;
    Calculate(w, "actionFull_Calculation");
    EXPECT_TRUE(w->AutomaticErase()) << "erasing is on again after the volumes";

    const std::vector<TObject*> shown = Shown(w);
    ASSERT_EQ(shown.size(), 3u);
    const QRect client = w->ClientRect();
    const int H = client.height();
    // Three volumes divide the height into four parts, and each takes at most 0.8 of a part. With
    // H = 600 that is 120 pixels, with centres at 150, 300 and 450; the limit of 300 pixels counts
    // only from H = 1500 on.
    const int height = std::min(300, int(std::floor(0.8 * H / 4)));
    // The names carry the thickness rounded to whole units: 3.905 becomes 4, 7.81 becomes 8 and
    // 11.715 becomes 12. The 1-5 is the range of focus values.
    const char* names[] = {"SrTiO3 Images T4A 1-5", "SrTiO3 Images T8A 1-5", "SrTiO3 Images T12A 1-5"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto* section = dynamic_cast<TSectionImage*>(shown[size_t(k)]);
        ASSERT_TRUE(section && section->GetVolume());
        TImage3D* volume = section->GetVolume();
        EXPECT_EQ(volume->Nz(), 5);
        EXPECT_EQ(section->GetName(), QLatin1String(names[k]));
        EXPECT_EQ(volume->GetName(), QLatin1String(names[k]));
        EXPECT_EQ(volume->UnitCode(), 1);
        EXPECT_NEAR(volume->PhysicalX(), 3.905, 1e-3);
        // Stacked one under the other, centred on the window's middle.
        EXPECT_NEAR(section->GetRect().height(), height, 1);
        EXPECT_NEAR(section->GetRect().center().y(), client.top() + std::floor((k + 1) * double(H) / 4), 1);
        EXPECT_NEAR(section->GetRect().center().x(), client.left() + client.width() / 2, 1);
        // Section z holds image k * 5 + z of the file.
        for (int z = 0; z < 5; ++z) {
            // Results in the file are counted from 0 with focus running fastest: the last section
            // of the third volume is 2 * 5 + 4 = 14, the last of fifteen.
            TArray item(1, 1, TArray::kReal);
            QString error;
            ASSERT_TRUE(ReadSimulationResult(*sim, kResultImage, k * 5 + z, false, item, error));
            // GetImage hands over an image that the caller has to delete. The tolerance below is
            // relative to the mean, so it suits any brightness.
            std::unique_ptr<TImage> cut(volume->GetImage(z));
            EXPECT_NEAR(Mean(*cut), Mean(item), 1e-4 * std::fabs(Mean(item))) << "section " << z;
        }
    }
    // The log counts thicknesses from 1, unlike the index k of the loop above.
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(gLog.contains(QString::asprintf(
            "\nDisplaying Stack of 1x1 Unit Cells of 5 Calculated Images at Thickness #%d\n", k)))
            << gLog.join('|').toStdString();
    CloseUnsaved(w);
}

// Start and end are equal in both ranges, so there is one thickness and one focus value and each
// result is a single image. The four steps run one after another on the same window, and each must
// replace what the step before it left.
TEST(ResultDisplay, SingleResultsAreSimulatedImages300PixelsHighInTheMiddle)
{
    QTemporaryDir dir;
    auto* w = SrTiO3Window(dir, {7.81, 7.81, 0}, {-100, -100, 0});
    const QRect client = w->ClientRect();
    const struct {
        const char* action;
        const char* name;
        const char* log;
        // Kind of the record attached to the image; with -1 the checks of the record are skipped.
        int recordKind; // -1: no record
    } steps[] = {
        {"actionCalculate_Projected_Potentials", "SrTiO3 Potential",
         "\nDisplaying 1x1 Unit Cells of Calculated Projected Potential\n", -1},
        {"actionCalculate_ExitWavefunctions", "SrTiO3 ExitWave-Complex T8A",
         "\nDisplaying 1x1 Unit Cells of the Calculated Exit Wavefunction\n", 5},
        {"actionCalculate_Images", "SrTiO3 Image T8A F-100A", "\nDisplaying 1x1 Unit Cells of the Calculated Image\n",
         6},
        {"actionCalculate_Imageplane_Wavefunctions", "SrTiO3 ImagePlane WaveFunction-Complex T8A F-100A",
         "\nDisplaying 1x1 Unit Cells of the Calculated Image Plane Wavefunction\n", -1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        LogRecorder log;
        Calculate(w, step.action);
        const std::vector<TObject*> shown = Shown(w);
        ASSERT_EQ(shown.size(), 1u) << "the window was erased first";
        auto* image = dynamic_cast<TSImage*>(shown[0]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetName(), QLatin1String(step.name));
        EXPECT_EQ(image->GetRect().height(), 300);
        // The width follows from the fixed height and the proportions of the data; one pixel is
        // allowed for rounding.
        EXPECT_NEAR(image->GetRect().width(), 300.0 * image->Width() / image->Height(), 1);
        EXPECT_NEAR(image->GetRect().center().x(), client.center().x(), 1);
        EXPECT_NEAR(image->GetRect().center().y(), client.center().y(), 1);
        EXPECT_TRUE(gLog.contains(QLatin1String(step.log))) << gLog.join('|').toStdString();
        if (step.recordKind < 0)
            continue;
        ASSERT_TRUE(image->GetInfo());
        // This check has to stand before the casts: a record of an unexpected class would pass
        // both of them by without a failure.
        EXPECT_EQ(image->GetInfo()->GetKind(), step.recordKind);
        if (auto* wave = dynamic_cast<TExitWaveInfo*>(image->GetInfo())) {
            EXPECT_STREQ(wave->GetName(), "XWF Complex T8A");
            EXPECT_FLOAT_EQ(wave->thickness, 7.81f);
        }
        if (auto* record = dynamic_cast<TImageInfo*>(image->GetInfo())) {
            // The index in the record counts from 1, so the only image of the series is number 1.
            EXPECT_EQ(record->index, 1);
            EXPECT_FLOAT_EQ(record->focus, -100.0f);
        }
    }
    CloseUnsaved(w);
}

// Four thicknesses, 3.905 to 15.62, give four sections. The three focus values do not multiply
// them, because the exit wave is taken before the lens acts.
TEST(ResultDisplay, ExitWavesOfSeveralThicknessesAreOneComplexVolume)
{
    QTemporaryDir dir;
    auto* w = SrTiO3Window(dir, {3.905, 15.62, 3.905}, {-100, 100, 100});
    TSimulation* sim = w->Simulation();
    // The potentials are calculated before the recorder is made, so the log checked below comes
    // from the exit wave step alone.
    Calculate(w, "actionCalculate_Projected_Potentials");
    LogRecorder log;
    Calculate(w, "actionCalculate_ExitWavefunctions");
    const std::vector<TObject*> shown = Shown(w);
    ASSERT_EQ(shown.size(), 1u);
    auto* section = dynamic_cast<TSectionImage*>(shown[0]);
    ASSERT_TRUE(section && section->GetVolume());
    EXPECT_EQ(section->GetName(), QStringLiteral("SrTiO3 ExitWaves 1-4"));
    EXPECT_EQ(section->GetVolume()->Nz(), 4);
    EXPECT_TRUE(section->GetVolume()->IsComplex());
    EXPECT_EQ(section->GetRect().height(), 300);
    const QRect client = w->ClientRect();
    EXPECT_NEAR(section->GetRect().center().y(), client.center().y(), 1);
    EXPECT_TRUE(gLog.contains(QStringLiteral("\nDisplaying Stack of 1x1 Unit Cells of 4 Calculated Exit Wavefunctions\n")));
    // Without absorption every thickness keeps the incident intensity.
    for (int z = 0; z < 4; ++z) {
        std::unique_ptr<TImage> cut(section->GetVolume()->GetImage(z));
        double sum = 0;
        const TArray* a = cut->GetArray();
        // Real and imaginary parts alternate, element i at 2i and 2i + 1. The sum of their squares
        // divided by the element count is the mean intensity, which is 1 for the incident wave.
        for (int i = 0; i < a->Count(); ++i)
            sum += double(a->Data()[2 * i]) * a->Data()[2 * i] + double(a->Data()[2 * i + 1]) * a->Data()[2 * i + 1];
        EXPECT_NEAR(sum / a->Count(), 1.0, 1e-2) << "thickness " << z;
    }

    // A series that cannot be read says which result and keeps the window's erasing.
    testsupport::AlertRecorder alerts;
    // With the file gone, the first read already fails. Exactly one alert is expected, so the
    // display must stop there and not report all four thicknesses.
    ASSERT_TRUE(QFile::remove(sim->ResultFilePath(".mout")));
    w->ShowExitWaves();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().startsWith("Unable to load the Wavefunction for thickness # 1"))
        << alerts.Alerts().first().toStdString();
    // Erasing is switched off while volumes are put up, so the failing path has to switch it on
    // again too; otherwise later results would pile up on old ones.
    EXPECT_TRUE(w->AutomaticErase());
    CloseUnsaved(w);
}

// Two thicknesses by three focus values make six images: 1 to 3 belong to the first volume, 4 to 6
// to the second.
TEST(ResultDisplay, ImagesOfOneThicknessThatFailMidwayLeaveNoHalfVolume)
{
    QTemporaryDir dir;
    auto* w = SrTiO3Window(dir, {3.905, 7.81, 3.905}, {-100, 100, 100});
    TSimulation* sim = w->Simulation();
    Calculate(w, "actionFull_Calculation");
    ASSERT_EQ(Shown(w).size(), 2u); // two thicknesses of three focus values
    // The file cut after the fourth image: the first volume stands, the second is not shown.
    const QString path = sim->ResultFilePath(".iout");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Bytes of one image, four for each real value; 64 x 64 samples would be 16384. The cast comes
    // first so that the product is formed in 64 bits.
    const qint64 item = qint64(sim->mSamplingWidth) * sim->mSamplingHeight * 4;
    // Taking two images off the end leaves 1 to 4. The second volume can then read its first
    // section and fails at image 5, which is the case of a half-filled volume.
    ASSERT_TRUE(file.resize(file.size() - 2 * item));
    file.close();
    testsupport::AlertRecorder alerts;
    w->ShowImages();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().startsWith("Unable to load the Image # 5")) << alerts.Alerts().first().toStdString();
    // Only the first volume is left: the two from the calculation were erased, and the unfinished
    // second one was not added.
    ASSERT_EQ(Shown(w).size(), 1u);
    EXPECT_EQ(Shown(w)[0]->GetType(), TSectionImage::kSectionKind);
    EXPECT_TRUE(w->AutomaticErase());
    CloseUnsaved(w);
}

TEST(ResultDisplay, ScreenSizesOfResultsAndLayerPotentials)
{
    // A result at 300 pixels high unless the window is narrower than it.
    EXPECT_EQ(CalculatedResultSize(64, 64, 300, 900), QSize(300, 300));
    // At 300 high this would be 3000 wide, more than 900 - 40 = 860, so the width decides and the
    // height becomes 86.
    EXPECT_EQ(CalculatedResultSize(1000, 100, 300, 900), QSize(860, 86));
    // Layer potentials: the longer side made at least 256 and at most 512 pixels.
    const struct {
        int w, h;
        QSize shown;
    } layers[] = {{128, 128, {256, 256}}, {1024, 512, {512, 256}}, {300, 200, {300, 200}}, {100, 50, {256, 128}},
                  {600, 101, {512, 86}}};
    // The longer side decides the scale: 100 x 50 grows by 2.56 to 256 x 128, 600 x 101 shrinks by
    // 512/600 to 512 x 86 (86.19 rounded), and 300 x 200 is already between the limits and stays.
    for (const auto& c : layers)
        EXPECT_EQ(LayerPotentialSize(c.w, c.h), c.shown) << c.w << " x " << c.h;
}

TEST(ResultDisplay, ALayeredDocumentShowsItsLayerPotentialsTiledFromTheTopLeft)
{
    QTemporaryDir dir;
    // Every value of a.pout is its column number and b.pout is constant, so the two layers can be
    // told apart by their pixels.
    layered_fixtures::WriteLayer(dir.filePath("a.pout"), 128, 4.0f, [](int x, int) { return float(x); });
    layered_fixtures::WriteFlatLayer(dir.filePath("b.pout"), 128, 4.0f, 2.0f);
    auto* w = new TDisplayWindow;
    // Room for three 256-pixel layers in a row, not four.
    ASSERT_GE(w->width(), 792);
    // The third layer ends at 536 + 256 = 792 and a fourth beside it would end at 800 + 256 =
    // 1056. The corners expected below hold only for a width between these two.
    ASSERT_LT(w->width(), 1056);
    LogRecorder log;
    testsupport::AlertRecorder alerts;
    // Binding the document is what shows the layers, with no command triggered, so both recorders
    // have to be in place before this call.
    w->SetDocument(layered_fixtures::OpenStack(
        dir, 4.0f, {{"a.pout", 2.0f}, {"b.pout", 3.0f}, {"a.pout", 1.0f}, {"b.pout", 1.0f}}, {1, 2}));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Layered Simulation: stack")));
    const std::vector<TObject*> shown = Shown(w);
    // One object for each layer of the stack, not for each file: the two files are used twice
    // each.
    ASSERT_EQ(shown.size(), 4u) << "the layers, and no specimen cell";
    auto* first = dynamic_cast<TImage*>(shown[0]);
    auto* second = dynamic_cast<TImage*>(shown[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetName(), QStringLiteral("a.pout"));
    EXPECT_STREQ(first->GetInfo()->GetName(), "a.pout");
    EXPECT_EQ(second->GetName(), QStringLiteral("b.pout"));
    // 128 x 128 enlarged to 256 x 256, 8 pixels apart; the fourth would pass
    // the window's right edge and starts the next row.
    const QPoint corners[] = {{8, 8}, {272, 8}, {536, 8}, {8, 272}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown[size_t(i)]->GetRect(), QRect(corners[i], QSize(256, 256))) << "layer " << i + 1;
    // The layer's values, the file's rows turned upwards.
    EXPECT_FLOAT_EQ(first->GetPixelValue(5, 0), 5.0f);
    // A file used by two layers is logged once for each of them.
    EXPECT_EQ(gLog.count(QStringLiteral("a.pout\n")), 2);
    EXPECT_EQ(gLog.count(QStringLiteral("b.pout\n")), 2);
    CloseUnsaved(w);

    // A layer whose file is gone is named; the next one is still shown.
    ASSERT_TRUE(QFile::remove(dir.filePath("a.pout")));
    auto* gap = new TDisplayWindow;
    // The same recorder serves the second window, so it is emptied first.
    alerts.Clear();
    gap->SetDocument(layered_fixtures::OpenStack(dir, 4.0f, {{"a.pout", 2.0f}, {"b.pout", 3.0f}}, {2}));
    ASSERT_TRUE(gap->Document());
    const QString missing = QStringLiteral("The file '%1' does not exist").arg(dir.filePath("a.pout"));
    EXPECT_TRUE(alerts.Alerts().contains(missing)) << alerts.Alerts().join('\n').toStdString();
    ASSERT_EQ(Shown(gap).size(), 1u);
    EXPECT_EQ(dynamic_cast<TImage*>(Shown(gap)[0])->GetName(), QStringLiteral("b.pout"));
    // The missing layer takes up no room: b.pout moves to the first corner instead of standing at
    // (272, 8).
    EXPECT_EQ(Shown(gap)[0]->GetRect().topLeft(), QPoint(8, 8));
    CloseUnsaved(gap);
}

// The site browser on the specimen shown in the front display window: a
// radius and a colour chosen for oxygen reach every oxygen atom of the
// document's crystal and specimen, and no other atom.
TEST(ResultDisplay, AtomTypesEditedOnTheShownSpecimenReachTheDocument)
{
    InstallDisplayWindowLayers();
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_EQ(FrontDisplayWindow(), w);
    // If nothing is shown, at() throws and the test fails here instead of reading past the end.
    auto* view = dynamic_cast<TSpecimen*>(Shown(w).at(0));
    ASSERT_TRUE(view);
    TCrystal* crystal = w->Document()->Crystal();
    TSpecimen* specimen = w->Document()->Specimen();
    // The radius of strontium before the edit, to show later that the change for oxygen left it
    // alone.
    double strontium = -1;
    for (int i = 0; i < crystal->basisAtomCount; ++i)
        if (crystal->basisAtoms[i].atomicNumber == 38)
            strontium = crystal->basisAtoms[i].radius;

    view->ShowSiteBrowser();
    auto* browser = dynamic_cast<TSiteBrowser*>(view->siteBrowser);
    ASSERT_TRUE(browser);
    QTreeWidget* tree = browser->Tree();
    QTreeWidgetItem* oxygen = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QStringLiteral("O"))
            oxygen = tree->topLevelItem(i);
    ASSERT_TRUE(oxygen);
    // The double click on the radius column comes first, as it would from a user, and setText then
    // makes the tree emit itemChanged like a finished edit. No events are processed before the
    // checks, so the change has to reach the document within these calls.
    emit tree->itemDoubleClicked(oxygen, 3);
    oxygen->setText(3, QStringLiteral("1.7"));

    // Counting the atoms guards against a loop that finds no oxygen and so passes without checking
    // anything.
    int oxygens = 0;
    for (int i = 0; i < crystal->basisAtomCount; ++i) {
        const TAtom& a = crystal->basisAtoms[i];
        if (a.atomicNumber == 8) {
            ++oxygens;
            EXPECT_DOUBLE_EQ(a.radius, 1.7);
        } else if (a.atomicNumber == 38) {
            EXPECT_DOUBLE_EQ(a.radius, strontium);
        }
    }
    EXPECT_GT(oxygens, 0);
    int specimenOxygens = 0;
    for (int i = 0; i < specimen->atomCount; ++i)
        if (specimen->atoms[i].atomicNumber == 8) {
            ++specimenOxygens;
            EXPECT_DOUBLE_EQ(specimen->atoms[i].radius, 1.7);
        }
    // SrTiO3 has three oxygens in a formula unit, so a whole cell cannot have fewer; the specimen
    // may hold more.
    EXPECT_GE(specimenOxygens, 3) << "every oxygen of the cell";

    // The same list handed in directly copies colours too.
    TAtom recoloured = crystal->basisAtoms[0];
    // Only the local copy is changed here, so the new colour can reach the specimen's atoms only
    // through the call below. It is matched by atomic number: one entry recolours every atom of
    // that element.
    recoloured.color.red = 1234;
    PropagateAtomProperties(&recoloured, 1);
    for (int i = 0; i < specimen->atomCount; ++i)
        if (specimen->atoms[i].atomicNumber == recoloured.atomicNumber)
            EXPECT_EQ(specimen->atoms[i].color.red, 1234);
    // The browser was opened from the view, which the window owns, so it is deleted while both
    // still exist.
    delete browser;
    CloseUnsaved(w);
}

} // namespace result_display_test
