// The Quantitative menu as a user reaches it: an experimental image loaded
// from a file, compared with a simulation opened from a structure file and
// calculated by the command, the result table read; the difference map;
// two images compared; the front image made the experimental one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <random>

#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/ui/AnalysisWindows.h"
#include "analysis/ui/comparison/TCompareTwoImagesDialog.h"
#include "analysis/ui/comparison/TImageComparisonDialog.h"
#include "analysis/ui/comparison/TResidualImageDisplay.h"
#include "app/services/RecentFiles.h"
#include "app/window/ApplicationCommands.h"
#include "core/Alerts.h"
#include "core/Questions.h"
#include "core/StopFlag.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "plots/ImageTableModel.h"
#include "plots/TResultTable.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace comparison_commands_test {

struct TAnswers {
    explicit TAnswers(TModalDialogHook hook) { SetModalDialogHook(std::move(hook)); }
    ~TAnswers() { SetModalDialogHook({}); }
};

template <class T>
QList<T*> Windows()
{
    QList<T*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w))
            out << t;
    return out;
}

QStringList gCommandLog;
void RecordCommandLog(const QString& text) { gCommandLog << text; }

class ComparisonCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath("settings.ini"));
        InstallImageWindows();
        InstallSimulationWindows();
        InstallAnalysisWindows();
        fSaved = ComparisonSettings();
        gCommandLog.clear();
        SetLogHandler(&RecordCommandLog);
    }
    void TearDown() override
    {
        SetLogHandler(nullptr);
        ComparisonSettings() = fSaved;
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            if (w) {
                if (auto* t = dynamic_cast<TWindow*>(w.data()))
                    t->SetModified(false);
                delete w.data();
            }
        RegisterExperimentalImage(nullptr, QString());
        RegisterSigmaImage(nullptr, QString());
        SetSettingsFileForTests(QString());
    }

    // A display window on the structure file, with 3 focus values and 2
    // thicknesses; nothing calculated.
    TDisplayWindow* OpenSimulation(const QString& structure = QStringLiteral("SrTiO3.at"))
    {
        const QString path = fDir.filePath(structure);
        QFile::copy(QStringLiteral(QUOREL_SOURCE_DIR "/tests/analysis/ui/data/") + structure, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
        EXPECT_TRUE(doc) << error.toStdString();
        if (!doc)
            return nullptr;
        doc->foreignFile = false;
        TSimulation* sim = doc->Simulation();
        sim->SetThicknessRange(3.905, 7.81, 3.905);
        sim->SetFocusRange(-100, 100, 100);
        sim->mRunControl.threads = 2;
        sim->mSaveAfterCommands = false;
        auto* window = new TDisplayWindow;
        window->SetDocument(std::move(doc));
        return window;
    }

    // One result of a calculated simulation, flipped as shown, with a little
    // noise, written as a float TIFF; the simulation's files removed after.
    QString WriteResultFile(int kind, int index, const QString& name)
    {
        TDisplayWindow* reference = OpenSimulation();
        if (!reference)
            return QString();
        bool handled = false;
        QString error;
        EXPECT_TRUE(reference->Simulation()->RunCommand('calc', &handled, error)) << error.toStdString();
        TArray pixels(1, 1, TArray::kReal);
        EXPECT_TRUE(ReadSimulationResult(*reference->Simulation(), kind, index, false, pixels, error))
            << error.toStdString();
        delete reference;
        for (const char* suffix : {".iout", ".mout", ".pout"})
            QFile::remove(fDir.filePath(QStringLiteral("SrTiO3") + QLatin1String(suffix)));
        if (!pixels.HasData())
            return QString();
        TImage result(pixels, 90.0f);
        result.FlipVertical();
        std::mt19937 random(5);
        std::normal_distribution<float> noise(0.0f, 0.002f);
        for (int i = 0; i < result.GetArray()->Count(); ++i)
            result.GetData()[i] += noise(random);
        result.GetArray()->ResetCaches();
        const QString file = fDir.filePath(name);
        EXPECT_TRUE(result.SaveInFormat(file, kPixelFloat32, false, 5));
        fWidth = result.Width();
        fHeight = result.Height();
        return file;
    }

    // The file chooser answered with `file` while `item` runs from the menu.
    static bool LoadThroughTheMenu(TWindow* window, const char* item, const QString& file)
    {
        TAnswers answers([&](QDialog* d) {
            if (auto* f = dynamic_cast<QFileDialog*>(d)) {
                f->selectFile(file);
                QMetaObject::invokeMethod(f, "accept");
            }
            return d->result();
        });
        return testsupport::TriggerReachableItem(window, item);
    }

    // The comparison by `method` (a radio button's name) from the menu; the
    // newest result table.
    static TResultTable* CompareThroughTheMenu(TDisplayWindow* window, const char* item, const char* method)
    {
        window->activateWindow();
        window->MakeFront();
        const QList<TResultTable*> before = Windows<TResultTable>();
        {
            TAnswers answers([&](QDialog* d) {
                if (auto* c = dynamic_cast<TImageComparisonDialog*>(d)) {
                    c->findChild<QRadioButton*>(method)->click();
                    c->accept();
                }
                return d->result();
            });
            EXPECT_TRUE(testsupport::TriggerReachableItem(window, item));
        }
        for (TResultTable* t : Windows<TResultTable>())
            if (!before.contains(t))
                return t;
        return nullptr;
    }

    QTemporaryDir fDir;
    TComparisonSettings fSaved;
    int fWidth = 0, fHeight = 0; // of the last result written
};

TEST_F(ComparisonCommandsTest, CompareAnExperimentalImageWithTheSimulation)
{
    // The "experimental" image: the simulation's own image at 7.81 A and
    // focus 0, with noise, written as a file by a separate calculation.
    TDisplayWindow* reference = OpenSimulation();
    ASSERT_TRUE(reference);
    bool handled = false;
    QString error;
    ASSERT_TRUE(reference->Simulation()->RunCommand('calc', &handled, error)) << error.toStdString();
    TArray pixels(1, 1, TArray::kReal);
    ASSERT_TRUE(ReadSimulationResult(*reference->Simulation(), kResultImage, 4, false, pixels, error));
    TImage experiment(pixels, 90.0f);
    experiment.FlipVertical(); // as the simulation shows it
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    for (int i = 0; i < experiment.GetArray()->Count(); ++i)
        experiment.GetData()[i] += noise(random);
    experiment.GetArray()->ResetCaches();
    const QString file = fDir.filePath("grain.tif");
    ASSERT_TRUE(experiment.SaveInFormat(file, kPixelFloat32, false, 5));
    delete reference;
    QFile::remove(fDir.filePath("SrTiO3.iout"));
    QFile::remove(fDir.filePath("SrTiO3.mout"));
    QFile::remove(fDir.filePath("SrTiO3.pout"));

    // Load it as the experimental image through the menu.
    TDisplayWindow* window = OpenSimulation();
    ASSERT_TRUE(window);
    {
        TAnswers answers([&](QDialog* d) {
            if (auto* f = dynamic_cast<QFileDialog*>(d)) {
                f->selectFile(file);
                QMetaObject::invokeMethod(f, "accept");
            }
            return d->result();
        });
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionLoad_Experimental_Image"));
    }
    ASSERT_TRUE(HasExperimentalImage());
    EXPECT_EQ(ExperimentalImages().Experimental()->GetName(), QStringLiteral("Experiment-grain-"));

    // Compare by XCF: the command calculates what is missing first.
    window->activateWindow();
    window->MakeFront();
    int dialogs = 0;
    {
        TAnswers answers([&](QDialog* d) {
            if (auto* c = dynamic_cast<TImageComparisonDialog*>(d)) {
                ++dialogs;
                c->findChild<QRadioButton*>("xcfRealSpace")->click();
                c->accept();
            }
            return d->result();
        });
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionCompare_Image_Simulation"));
    }
    EXPECT_EQ(dialogs, 1);
    QList<TResultTable*> tables = Windows<TResultTable>();
    ASSERT_EQ(tables.size(), 1) << gCommandLog.join("").toStdString();
    TResultTable* table = tables.front();
    EXPECT_EQ(table->windowTitle().section(" : ", -1), QStringLiteral("XCF"));
    ASSERT_EQ(table->Columns(), 3);
    ASSERT_EQ(table->Rows(), 2);
    EXPECT_EQ(table->GetColumnTitle(1), QStringLiteral("-100"));
    EXPECT_EQ(table->GetColumnTitle(2), QStringLiteral("0"));
    EXPECT_EQ(table->GetRowTitle(2), QStringLiteral("8"));
    // The best cell is the image the experiment was made from.
    EXPECT_EQ(table->Model()->Highlight().bestRow, 1);
    EXPECT_EQ(table->Model()->Highlight().bestColumn, 1);
    float best = 0;
    ASSERT_TRUE(table->GetCellValue({2, 2}, &best));
    EXPECT_GT(best, 0.99f);
    const QString log = gCommandLog.join("");
    EXPECT_TRUE(log.contains("Comparing image #6(of 6)")) << log.toStdString();
    EXPECT_TRUE(log.contains("IDLE"));
}

TEST_F(ComparisonCommandsTest, ExitWaveAmplitudeAndPhaseWithASigmaImage)
{
    // Experiments made from the thicker slab's exit-wave amplitude and the
    // thinner one's phase: each comparison's best row is the thickness it
    // came from, with a standard-deviation image loaded beside.
    const QString amplitude = WriteResultFile(kResultExitWaveAmplitude, 1, "amplitude.tif");
    const QString phase = WriteResultFile(kResultExitWavePhase, 0, "phase.tif");
    ASSERT_FALSE(amplitude.isEmpty());
    ASSERT_FALSE(phase.isEmpty());
    TImage flat(fWidth, fHeight, kPixelFloat32);
    for (int i = 0; i < flat.GetArray()->Count(); ++i)
        flat.GetData()[i] = 0.01f;
    flat.GetArray()->ResetCaches();
    const QString sigma = fDir.filePath("noise.tif");
    ASSERT_TRUE(flat.SaveInFormat(sigma, kPixelFloat32, false, 5));

    TDisplayWindow* window = OpenSimulation();
    ASSERT_TRUE(window);
    ASSERT_TRUE(LoadThroughTheMenu(window, "actionLoad_Experimental_Image", amplitude));
    ASSERT_TRUE(LoadThroughTheMenu(window, "actionLoad_Sigma_Image", sigma));
    ASSERT_TRUE(HasExperimentalImage());
    ASSERT_TRUE(ExperimentalImages().Sigma());
    EXPECT_EQ(ExperimentalImages().Sigma()->GetName(), QStringLiteral("Sigma(noise)"));

    struct Case {
        const char* item;
        const char* method;
        int bestRow;
        bool higherIsBetter;
    };
    for (const Case& c : {Case{"actionCompare_XW_Amplitude_Simulation", "chiSquare", 1, false},
                          Case{"actionCompare_XW_Amplitude_Simulation", "xcfRealSpace", 1, true},
                          Case{"actionCompare_XW_Phase_Simulation", "xcfRealSpace", 0, true}}) {
        if (c.bestRow == 0)
            ASSERT_TRUE(LoadThroughTheMenu(window, "actionLoad_Experimental_Image", phase));
        TResultTable* table = CompareThroughTheMenu(window, c.item, c.method);
        ASSERT_TRUE(table) << c.item << " " << c.method << ": " << gCommandLog.join("").toStdString();
        ASSERT_EQ(table->Columns(), 1) << "exit waves do not depend on the focus";
        ASSERT_EQ(table->Rows(), 2);
        EXPECT_EQ(table->Model()->Highlight().bestRow, c.bestRow) << c.item << " " << c.method;
        float best = 0, other = 0;
        ASSERT_TRUE(table->GetCellValue({c.bestRow + 1, 1}, &best));
        ASSERT_TRUE(table->GetCellValue({2 - c.bestRow, 1}, &other));
        if (c.higherIsBetter) {
            EXPECT_GT(best, 0.99f) << c.item;
            EXPECT_GT(best, other) << c.item;
        } else {
            EXPECT_LT(best, other) << c.item;
        }
    }
}

// The wave comparison brings the experimental image to the front again once
// the waves are there; Stop ends it with "Cancelled !" (no "IDLE"), shows the
// figures so far and drops the difference map of part of the residuals.
TEST_F(ComparisonCommandsTest, StoppedWaveComparisonKeepsItsFiguresButNoMap)
{
    const QString amplitude = WriteResultFile(kResultExitWaveAmplitude, 1, "amplitude.tif");
    ASSERT_FALSE(amplitude.isEmpty());
    TDisplayWindow* window = OpenSimulation();
    ASSERT_TRUE(window);
    ASSERT_TRUE(LoadThroughTheMenu(window, "actionLoad_Experimental_Image", amplitude));
    ASSERT_TRUE(HasExperimentalImage());
    QPointer<TImageWindow> experiment = ExperimentalImages().Experimental()->GetWindowAs<TImageWindow>();
    ASSERT_TRUE(experiment);
    experiment->hide();

    // Stop is pressed while the first wave is compared.
    SetLogHandler([](const QString& text) {
        gCommandLog << text;
        if (text.contains(QStringLiteral("Comparing image #1(")))
            gStopCalculation = true;
    });
    TResultTable* table = CompareThroughTheMenu(window, "actionCompare_XW_Amplitude_Simulation", "differenceImage");
    SetLogHandler(&RecordCommandLog);
    ASSERT_TRUE(experiment);
    EXPECT_TRUE(experiment->isVisible());
    ASSERT_TRUE(table) << gCommandLog.join("").toStdString();
    EXPECT_EQ(table->Rows(), 2);
    // Named after the method as a whole comparison is; the stop is in the log.
    EXPECT_EQ(table->windowTitle().section(" : ", -1), QStringLiteral("Chi-Square"));
    float first = 0;
    ASSERT_TRUE(table->GetCellValue({1, 1}, &first));
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_TRUE(Windows<TResidualImageDisplay>().isEmpty());
    const QString log = gCommandLog.join("");
    // (The simulation's own calculation logs its "IDLE" before the comparison.)
    const int cancelled = log.indexOf("Cancelled !");
    ASSERT_GE(cancelled, 0) << log.toStdString();
    EXPECT_FALSE(log.mid(cancelled).contains("IDLE")) << log.toStdString();
    EXPECT_FALSE(gStopCalculation);

    // Without Stop the map is shown and the log ends with "IDLE".
    gCommandLog.clear();
    ASSERT_TRUE(CompareThroughTheMenu(window, "actionCompare_XW_Amplitude_Simulation", "differenceImage"));
    EXPECT_EQ(Windows<TResidualImageDisplay>().size(), 1);
    const QString full = gCommandLog.join("");
    const int last = full.lastIndexOf("Comparing image #2(of 2)");
    ASSERT_GE(last, 0) << full.toStdString();
    EXPECT_TRUE(full.mid(last).contains("IDLE")) << full.toStdString();
    EXPECT_FALSE(full.contains("Cancelled !"));
}

// The user's exit-wave band limit and its switch are what they were after a
// wave comparison, whether it computed the waves, compared or was cancelled.
TEST_F(ComparisonCommandsTest, WaveComparisonKeepsTheUsersBandLimit)
{
    const QString amplitude = WriteResultFile(kResultExitWaveAmplitude, 1, "amplitude.tif");
    ASSERT_FALSE(amplitude.isEmpty());
    TDisplayWindow* window = OpenSimulation();
    ASSERT_TRUE(window);
    ASSERT_TRUE(LoadThroughTheMenu(window, "actionLoad_Experimental_Image", amplitude));
    const TExitWaveOutputSettings before = ExitWaveOutputSettings();
    static float gMax = 0;
    gMax = window->Simulation()->mGMax;
    const float limit = 0.8f * gMax;
    ExitWaveOutputSettings().bandLimited = true;
    ExitWaveOutputSettings().bandLimit = limit;
    // The simulation is refreshed while the comparison runs (as an edit of
    // its parameters does), which resets the limit.
    SetLogHandler([](const QString& text) {
        gCommandLog << text;
        if (text.contains(QStringLiteral("Comparing image #1(")))
            ResetExitWaveOutputSettings(gMax);
    });
    ASSERT_TRUE(CompareThroughTheMenu(window, "actionCompare_XW_Amplitude_Simulation", "chiSquare"))
        << gCommandLog.join("").toStdString();
    SetLogHandler(&RecordCommandLog);
    ASSERT_TRUE(gCommandLog.join("").contains("Comparing image #1(")) << gCommandLog.join("").toStdString();
    EXPECT_TRUE(ExitWaveOutputSettings().bandLimited);
    EXPECT_EQ(ExitWaveOutputSettings().bandLimit, limit);

    // Cancelled at the dialog.
    {
        TAnswers answers([](QDialog*) { return int(QDialog::Rejected); });
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionCompare_XW_Phase_Simulation"));
    }
    EXPECT_TRUE(ExitWaveOutputSettings().bandLimited);
    EXPECT_EQ(ExitWaveOutputSettings().bandLimit, limit);
    ExitWaveOutputSettings() = before;
}

TEST_F(ComparisonCommandsTest, ExitWaveOfAnObliqueCellKeepsItsHeight)
{
    // Magnesium down [0001]: a cell with gamma = 120. The experiment is the
    // simulation's own exit-wave amplitude at the cell's size in Angstrom
    // with the cell's angle: it fits as it is, no size question is asked
    // (the images' rule, 180 - gamma, squeezed it by sin gamma and asked)
    // and the thickness it came from is found.
    TDisplayWindow* reference = OpenSimulation(QStringLiteral("Mg-hcp-0001.at"));
    ASSERT_TRUE(reference);
    const float gamma = reference->Simulation()->mSpecimen->GetCellAngle();
    ASSERT_NEAR(gamma, 120.0f, 0.01f);
    // One and two cells thick.
    const double c = 5.211;
    reference->Simulation()->SetThicknessRange(c, 2 * c, c);
    ASSERT_EQ(reference->Simulation()->OutputThicknesses().size(), 2u);
    bool handled = false;
    QString error;
    ASSERT_TRUE(reference->Simulation()->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(reference->Simulation()->RunCommand('clxw', &handled, error)) << error.toStdString();
    TArray pixels(1, 1, TArray::kReal);
    ASSERT_TRUE(ReadSimulationResult(*reference->Simulation(), kResultExitWaveAmplitude, 1, false, pixels, error))
        << error.toStdString();
    const float cellWidth = float(reference->Simulation()->mSpecimen->a * reference->Simulation()->mSpecimen->sinBeta);
    const float cellHeight = float(reference->Simulation()->mSpecimen->b * reference->Simulation()->mSpecimen->sinAlpha);
    delete reference;
    for (const char* suffix : {".iout", ".mout", ".pout"})
        QFile::remove(fDir.filePath(QStringLiteral("Mg-hcp-0001") + QLatin1String(suffix)));
    // Flipped top to bottom as the comparison shows simulated waves, on the
    // cell's own axes.
    auto experiment = std::make_unique<TImage>(pixels, gamma);
    experiment->FlipVertical();
    experiment->SetCellAngle(gamma);
    experiment->SetCalibrationUnit(kUnitAngstrom);
    experiment->SetScale(cellWidth / float(experiment->Width()), cellHeight / float(experiment->Height()));
    experiment->UpdateUnitStrings();
    const int height = experiment->Height();
    RegisterExperimentalImage(experiment.get(), QStringLiteral("Experiment-Mg-"));

    static int questions = 0;
    questions = 0;
    SetOkCancelHandler([](const QString&, const QString&, const QString&) {
        ++questions;
        return false;
    });
    TDisplayWindow* window = OpenSimulation(QStringLiteral("Mg-hcp-0001.at"));
    ASSERT_TRUE(window);
    window->Simulation()->SetThicknessRange(c, 2 * c, c);
    TResultTable* table = CompareThroughTheMenu(window, "actionCompare_XW_Amplitude_Simulation", "chiSquare");
    SetOkCancelHandler(nullptr);
    EXPECT_EQ(questions, 0) << "the image has the cell's size and angle";
    ASSERT_TRUE(table) << gCommandLog.join("").toStdString();
    ASSERT_EQ(table->Rows(), 2);
    EXPECT_EQ(table->Model()->Highlight().bestRow, 1);
    float best = 0, other = 0;
    ASSERT_TRUE(table->GetCellValue({2, 1}, &best));
    ASSERT_TRUE(table->GetCellValue({1, 1}, &other));
    EXPECT_LT(best, 1e-3f * other) << "the wave it came from fits to rounding";
    EXPECT_EQ(ExperimentalImages().Experimental()->Height(), height) << "the registered image is left as it is";
    RegisterExperimentalImage(nullptr, QString());
}

TEST_F(ComparisonCommandsTest, DifferenceMapAndTwoImages)
{
    auto* a = new TImageWindow([] {
        auto* image = new TImage(48, 40, kPixelFloat32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                image->SetPixel(x, y, float(std::sin(0.3 * x) + std::cos(0.2 * y)));
        image->GetArray()->ResetCaches();
        image->SetName("A");
        return image;
    }());
    auto* b = new TImageWindow(new TImage(*a->Image()));
    b->Image()->SetPixel(10, 10, 50.0f);
    b->Image()->GetArray()->ResetCaches();
    {
        TAnswers answers([&](QDialog* d) {
            if (auto* c = dynamic_cast<TCompareTwoImagesDialog*>(d)) {
                c->selectFirstImageFromMenu(1);
                c->selectSecondImageFromMenu(2);
                c->findChild<QRadioButton*>("differenceImage")->click();
                c->accept();
            }
            return d->result();
        });
        ASSERT_TRUE(testsupport::TriggerReachableItem(a, "actionCompare_2Images"));
    }
    QList<TResidualImageDisplay*> maps = Windows<TResidualImageDisplay>();
    ASSERT_EQ(maps.size(), 1);
    EXPECT_EQ(maps.front()->windowTitle().section(" : ", -1), QStringLiteral("Difference Image Map"));
    ASSERT_EQ(maps.front()->Count(), 1);
    // The one differing pixel lies far beyond a standard deviation: coloured.
    QPoint pixel;
    const QRect cell = maps.front()->CellRect(0);
    EXPECT_NE(maps.front()->CellPicture(0).pixelIndex(10, 10), 0);
    EXPECT_EQ(maps.front()->CellPicture(0).pixelIndex(20, 20), 0);
    ASSERT_TRUE(maps.front()->ImageAt(cell.topLeft() + QPoint(1, 1), &pixel));
    QList<TResultTable*> tables = Windows<TResultTable>();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables.front()->GetColumnTitle(1), QStringLiteral("ChiSquare"));
    // A double click opens the residual in an image window of its own.
    const int before = ImageWindowList().size();
    EXPECT_TRUE(maps.front()->OpenImageAt(cell.topLeft() + QPoint(2, 2)));
    EXPECT_EQ(ImageWindowList().size(), before + 1);

    // The front image made the experimental image, as a copy.
    SetFrontImageWindow(a); // as activating it does
    ASSERT_TRUE(testsupport::TriggerReachableItem(a, "actionExperimental_Image_Front_Image"));
    ASSERT_TRUE(HasExperimentalImage());
    EXPECT_NE(ExperimentalImages().Experimental(), a->Image());
    EXPECT_EQ(ExperimentalImages().Experimental()->GetName(), QStringLiteral("Experiment-A"));
    // Closing its window empties the register.
    for (TImageWindow* w : ImageWindowList())
        if (w->Image() == ExperimentalImages().Experimental()) {
            w->SetModified(false);
            delete w;
            break;
        }
    EXPECT_FALSE(HasExperimentalImage());
}

// From a simulation window too the command takes the front image window's
// image, not the image selected in the simulation window.
TEST_F(ComparisonCommandsTest, TheSimulationWindowGivesTheFrontImageWindowsImage)
{
    TDisplayWindow* window = OpenSimulation();
    ASSERT_TRUE(window);
    // One image: shown as a simulated image (a series is shown as volumes).
    window->Simulation()->SetThicknessRange(7.81, 7.81, 0);
    window->Simulation()->SetFocusRange(0, 0, 0);
    bool handled = false;
    QString error;
    ASSERT_TRUE(window->Simulation()->RunCommand('calc', &handled, error)) << error.toStdString();
    window->ShowImages();
    // The user picks the image shown; an exit wave sits in the front image window.
    std::vector<TImage*> shown;
    for (auto* n = window->DisplayObjects()->GetTailNode(); n; n = n->newer)
        if (auto* image = dynamic_cast<TImage*>(n->object))
            shown.push_back(image);
    ASSERT_EQ(shown.size(), 1u);
    TImage* picked = shown.front();
    window->DeselectAll();
    picked->SetSelected(true);
    ASSERT_FALSE(picked->GetName().isEmpty());
    auto* exitWave = new TImageWindow(new TImage(7, 5, kPixelFloat32));
    exitWave->Image()->SetPixel(3, 4, 2.5f);
    exitWave->Image()->GetArray()->ResetCaches();
    exitWave->Image()->SetName(QStringLiteral("exit wave"));
    SetFrontImageWindow(exitWave);
    window->MakeFront();
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionExperimental_Image_Front_Image"));
    ASSERT_TRUE(HasExperimentalImage());
    TImage* experiment = ExperimentalImages().Experimental();
    EXPECT_NE(experiment, exitWave->Image());
    EXPECT_EQ(experiment->GetName(), QStringLiteral("Experiment-exit wave"));
    ASSERT_EQ(experiment->Width(), 7);
    ASSERT_EQ(experiment->Height(), 5);
    EXPECT_EQ(experiment->GetPixelValue(3, 4), 2.5f);

    // Its own window, named after it; the experiment made from there too.
    const int before = ImageWindowList().size();
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionPlace_Object_In_Window"));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageWindow* separate = ImageWindowList().last();
    EXPECT_EQ(separate->Image()->GetName(), picked->GetName());
    EXPECT_TRUE(separate->windowTitle().endsWith(picked->GetName())) << separate->windowTitle().toStdString();
    SetFrontImageWindow(separate);
    ASSERT_TRUE(testsupport::TriggerReachableItem(separate, "actionExperimental_Image_Front_Image"));
    EXPECT_EQ(ExperimentalImages().Experimental()->GetName(), QStringLiteral("Experiment-") + picked->GetName());
    // The experimental image's own window gives a copy of itself, safely.
    TImageWindow* experimentWindow = ImageWindowList().last();
    ASSERT_EQ(experimentWindow->Image(), ExperimentalImages().Experimental());
    SetFrontImageWindow(experimentWindow);
    ASSERT_TRUE(testsupport::TriggerReachableItem(experimentWindow, "actionExperimental_Image_Front_Image"));
    ASSERT_TRUE(HasExperimentalImage());
    EXPECT_EQ(ExperimentalImages().Experimental()->Width(), picked->Width());
}

} // namespace comparison_commands_test
