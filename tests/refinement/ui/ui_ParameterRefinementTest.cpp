// Refine Parameters as a user reaches it: the item enabled by its rule, the
// settings dialog answered, the run in its progress window with the live
// graph, Stop and closing during a run, and the refined structure saved.
// The dialog's own rules and the live graph's empty field are checked on
// their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <utility>

#include "analysis/comparison/ExperimentalImages.h"
#include "app/floating/ToolWindow.h"
#include "app/services/RecentFiles.h"
#include "app/window/ApplicationCommands.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/TMicroscope.h"
#include "refinement/ui/RefinementCommands.h"
#include "refinement/ui/TLiveGraphWidget.h"
#include "refinement/ui/TParameterRefinementDialog.h"
#include "refinement/ui/TParameterRefinementProgressWindow.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "tests/refinement/ParameterRefinementFixtures.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TabOrder.h"

namespace parameter_refinement_ui_test {

namespace prf = parameter_refinement_fixtures;

struct TRefineAnswers {
    explicit TRefineAnswers(TModalDialogHook hook) { SetModalDialogHook(std::move(hook)); }
    ~TRefineAnswers() { SetModalDialogHook({}); }
};

QStringList gRefineAlerts;
void RecordRefineAlert(const QString& text) { gRefineAlerts << text; }

template <class T>
QList<T*> RefineWindows()
{
    QList<T*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w))
            out << t;
    return out;
}

// Events run until the condition holds or 60 s passed.
template <class Condition>
bool RefineWaitFor(Condition condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

QString LabelText(QWidget* w, const char* name) { return w->findChild<QLabel*>(QLatin1String(name))->text(); }
// A file-name label's file: its tool tip holds the whole path; its text is
// the name, shortened in the middle when the label is too narrow for it.
QString FileNameShown(QWidget* w, const char* name)
{
    const auto* label = w->findChild<QLabel*>(QLatin1String(name));
    const QString file = QFileInfo(label->toolTip()).fileName();
    EXPECT_TRUE(label->text() == file || label->text().contains(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    return file;
}

class ParameterRefinementUI : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath("settings.ini"));
        InstallImageWindows();
        InstallSimulationWindows();
        InstallRefinementWindows();
        gRefineAlerts.clear();
        SetAlertHandler(&RecordRefineAlert);
    }
    void TearDown() override
    {
        SetAlertHandler(nullptr);
        RegisterExperimentalImage(nullptr, QString());
        RefineWaitFor([] { return TParameterRefinementProgressWindow::RunningCount() == 0; });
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
        RegisterApplicationCommand("actionRefine_Parameters", {});
        SetApplicationCommandRule("actionRefine_Parameters", {});
        SetSettingsFileForTests(QString());
    }

    // A simulation window on the P1 test cell (40 A, focus -300 A), and the
    // target image of that state with noise as the experimental image.
    TDisplayWindow* OpenSimulationWithExperiment()
    {
        fDocument = std::make_unique<prf::PRDocument>(QByteArray(prf::kLowSymmetry));
        if (!fDocument->doc)
            return nullptr;
        fDocument->doc->foreignFile = false;
        fDocument->doc->Simulation()->mSaveAfterCommands = false;
        std::unique_ptr<TImage> target = prf::TargetImage(fDocument->Sim(), 40.0f, -300.0f, 0.05);
        if (!target)
            return nullptr;
        auto* window = new TDisplayWindow;
        window->SetDocument(std::move(fDocument->doc));
        auto* experiment = new TImageWindow(target.release());
        RegisterExperimentalImage(experiment->Image(), QStringLiteral("Experiment-target"));
        window->activateWindow();
        window->MakeFront();
        return window;
    }

    // Refine Parameters from the menu, the dialog answered by `fill`; the new
    // progress window.
    template <class Fill>
    TParameterRefinementProgressWindow* RefineThroughTheMenu(TWindow* window, Fill fill)
    {
        int dialogs = 0;
        {
            TRefineAnswers answers([&](QDialog* d) {
                if (auto* p = dynamic_cast<TParameterRefinementDialog*>(d)) {
                    ++dialogs;
                    fill(p);
                    p->accept();
                }
                return d->result();
            });
            EXPECT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Parameters"));
        }
        EXPECT_EQ(dialogs, 1);
        const QList<TParameterRefinementProgressWindow*> windows = RefineWindows<TParameterRefinementProgressWindow>();
        return windows.isEmpty() ? nullptr : windows.back();
    }

    static void Set(QWidget* w, const char* name, const QString& text)
    {
        w->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
    }

    QTemporaryDir fDir;
    std::unique_ptr<prf::PRDocument> fDocument;
};

} // namespace parameter_refinement_ui_test

namespace prui = parameter_refinement_ui_test;
namespace prf = parameter_refinement_fixtures;
using ParameterRefinementUI = parameter_refinement_ui_test::ParameterRefinementUI;

TEST(LiveGraph, ShowsItsMessageUntilTheSecondPoint)
{
    TLiveGraphWidget graph;
    graph.resize(300, 120);
    const auto picture = [&] { return graph.grab().toImage(); };
    const QImage fresh = picture();
    // White field, a one-pixel black outline whose right and bottom sides lie
    // inside the widget's edge.
    EXPECT_EQ(QColor(fresh.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(fresh.pixel(150, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(fresh.pixel(299, 60)), QColor(Qt::white));
    EXPECT_EQ(QColor(fresh.pixel(297, 60)), QColor(Qt::black));
    EXPECT_EQ(QColor(fresh.pixel(150, 119)), QColor(Qt::white));
    EXPECT_EQ(QColor(fresh.pixel(150, 118)), QColor(Qt::black));
    EXPECT_EQ(QColor(fresh.pixel(20, 20)), QColor(Qt::white));
    EXPECT_EQ(graph.Message(), QStringLiteral("Starting..."));
    // The message darkens pixels near the middle.
    int dark = 0;
    for (int y = 50; y < 72; ++y)
        for (int x = 80; x < 170; ++x)
            dark += qGray(fresh.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 10);

    graph.AddLivePoint(1, 0.5);
    EXPECT_EQ(picture(), fresh) << "one point shows the same field";
    graph.AddLivePoint(2, 0.25);
    EXPECT_EQ(graph.PointCount(), 2);
    EXPECT_NE(picture(), fresh) << "two points show the curve";

    TLiveGraphWidget empty;
    empty.resize(300, 120);
    empty.SetMessage(QString());
    const QImage frameOnly = empty.grab().toImage();
    for (int y = 50; y < 72; ++y)
        for (int x = 80; x < 170; ++x)
            ASSERT_EQ(QColor(frameOnly.pixel(x, y)), QColor(Qt::white));
}

TEST(ParameterRefinementDialog, OpensOnTheRecordAndWritesItBack)
{
    prf::PRDocument d;
    ASSERT_TRUE(d.doc);
    ParameterRefinement record(d.Sim());
    record.mSimulation->mLaueCircle[0] = 0.123456;
    record.mSimulation->mLaueCircle[1] = -0.0654321;
    TParameterRefinementDialog dialog(&record);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Microscope Parameter Refinement Settings"));
    const auto edit = [&](const char* name) { return dialog.findChild<QLineEdit*>(QLatin1String(name)); };
    const auto box = [&](const char* name) { return dialog.findChild<QCheckBox*>(QLatin1String(name)); };
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("useXCF")->isChecked());
    // Tab: the values row by row, the frame interval, the boxes, the fit
    // methods, the outputs and the comparison region.
    const QStringList order{"startThickness", "deltaThickness", "startFocus", "deltaFocus", "startCs", "deltaCs",
                            "startDelta", "deltaDelta", "startDivergence", "deltaDivergence", "startTiltMagnitude",
                            "startTiltAngle", "deltaTilt", "startAstigmatism", "startAstigmatismAngle",
                            "deltaAstigmatism", "start3FoldAstigmatism", "start3FoldAstigmatismAngle",
                            "delta3FoldAstigmatism", "frameInterval", "refineThickness", "refineFocus", "refineCs",
                            "refineDelta", "refineDivergence", "refineCrystalTilt", "refineAstigmatism",
                            "refine3FoldAstigmatism", "useXCF", "useReciprocalXCF", "useChiSquare", "createLogFile",
                            "createMovieFile", "setComparisonArea"};
    EXPECT_EQ(testsupport::TabOrderOf(&dialog, order), order);
    EXPECT_EQ(edit("startTemperature")->text(), QStringLiteral("0.01000"));
    EXPECT_EQ(edit("endTemperature")->text(), QStringLiteral("0.00010"));
    EXPECT_EQ(edit("deltaTemperature")->text(), QStringLiteral("0.9000"));
    EXPECT_EQ(edit("numAttemptsPerTemp")->text(), QStringLiteral("25"));
    EXPECT_EQ(edit("numSuccessfulAttempts")->text(), QStringLiteral("5"));
    EXPECT_EQ(edit("frameInterval")->text(), QStringLiteral("1"));
    EXPECT_EQ(edit("imageAgreementLimit")->text(), QStringLiteral("0.01000"));
    EXPECT_EQ(edit("startFocus")->text(), QStringLiteral("-300"));
    EXPECT_EQ(edit("startCs")->text(), QStringLiteral("0.60"));
    QPushButton* refine = dialog.RefineButton();
    EXPECT_EQ(refine->text(), QStringLiteral("Refine..."));
    EXPECT_FALSE(refine->isEnabled());

    // Ticking enables Refine..., unticking the last disables it again.
    box("refineCrystalTilt")->click();
    EXPECT_TRUE(refine->isEnabled());
    box("refineCrystalTilt")->click();
    EXPECT_FALSE(refine->isEnabled());

    // Chi Square changes the temperatures' texts and the label, not the limit.
    dialog.findChild<QRadioButton*>("useChiSquare")->click();
    EXPECT_EQ(edit("startTemperature")->text(), QStringLiteral("0.1"));
    EXPECT_EQ(edit("endTemperature")->text(), QStringLiteral("0.001"));
    EXPECT_EQ(dialog.findChild<QLabel*>("imageFitLabel")->text(), QStringLiteral("Stop for CHI-Square less than "));
    EXPECT_EQ(edit("imageAgreementLimit")->text(), QStringLiteral("0.01000"));

    // Tilt first, thickness second: the entries keep the rows' order.
    box("refineCrystalTilt")->click();
    box("refineThickness")->click();
    edit("startCs")->setText(QStringLiteral("1.2"));
    edit("startThickness")->setText(QStringLiteral("junk"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(record.mNumParameters, 2);
    EXPECT_EQ(record.mParameters[0].code, kRefineThickness);
    EXPECT_EQ(record.mParameters[1].code, kRefineCrystalTilt);
    EXPECT_EQ(record.mParameters[0].maxChange, 5.0f);
    EXPECT_EQ(record.mParameters[1].maxValue, 10000.0f);
    EXPECT_EQ(record.mComparisonType, kParameterFitChiSquare);
    // Cs is written though not refined; a text that is no number reads as 0.
    EXPECT_FLOAT_EQ(record.mMicroscope->cs3, 1.2e7f);
    EXPECT_EQ(record.mSimulation->mThickness, 0.0f);
    // The untouched tilt keeps the exact centre, and its slot starts there.
    EXPECT_EQ(record.mSimulation->mLaueCircle[0], 0.123456);
    EXPECT_EQ(record.mSimulation->mLaueCircle[1], -0.0654321);
    double h = 0, k = 0;
    LaueCircleFromTilt(record.mParameters[1].startValue, record.mParameters[1].startAngle, record.Wavelength(),
                       record.Cell(), &h, &k);
    EXPECT_NEAR(h, 0.123456, 1e-5);
    EXPECT_NEAR(k, -0.0654321, 1e-5);
}

TEST_F(ParameterRefinementUI, RefineParametersFromTheMenuShowsTheRunAndSavesIt)
{
    TDisplayWindow* window = OpenSimulationWithExperiment();
    ASSERT_TRUE(window);
    window->activateWindow();
    window->MakeFront();
    TParameterRefinementProgressWindow* progress = RefineThroughTheMenu(window, [](TParameterRefinementDialog* p) {
        p->findChild<QCheckBox*>("refineThickness")->click();
        p->findChild<QCheckBox*>("refineFocus")->click();
        Set(p, "startThickness", "52");
        Set(p, "deltaThickness", "4");
        Set(p, "startFocus", "-200");
        Set(p, "deltaFocus", "25");
        Set(p, "startTemperature", "0.05");
        Set(p, "endTemperature", "0.00001");
        Set(p, "deltaTemperature", "0.6");
        Set(p, "numAttemptsPerTemp", "10");
        Set(p, "numSuccessfulAttempts", "3");
        Set(p, "imageAgreementLimit", "0");
    });
    ASSERT_TRUE(progress) << prui::gRefineAlerts.join("; ").toStdString();
    QPointer<TParameterRefinementProgressWindow> guard(progress);
    EXPECT_TRUE(progress->windowTitle().startsWith(QStringLiteral("Parameter Refinement - SrTiO3")));
    EXPECT_TRUE(progress->findChild<QCheckBox*>("CBThickness")->isChecked());
    EXPECT_FALSE(progress->findChild<QCheckBox*>("CBThickness")->isEnabled());
    EXPECT_FALSE(progress->findChild<QCheckBox*>("CBCrystalTilt")->isChecked());
    ASSERT_TRUE(prui::RefineWaitFor([&] { return !guard || !guard->IsRunning(); }));
    ASSERT_TRUE(guard);
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Finished"));
    EXPECT_GE(progress->Graph()->PointCount(), 2);
    EXPECT_FALSE(progress->findChild<QPushButton*>("stopCalculation")->isEnabled());
    EXPECT_TRUE(progress->findChild<QPushButton*>("saveParameters")->isEnabled());
    // The best parameters are shown.
    EXPECT_NEAR(prui::LabelText(progress, "thickness").toDouble(), 40.0, 4.0);
    EXPECT_NEAR(prui::LabelText(progress, "defocus").toDouble(), -300.0, 5.0);
    // The final image opened in its own window.
    bool finalShown = false;
    for (TImageWindow* w : prui::RefineWindows<TImageWindow>())
        finalShown = finalShown || (w->Image() && w->Image()->GetName() == "Final Image at the end of Refinement");
    EXPECT_TRUE(finalShown);

    // Save: the proposed name, the file written, the window closed.
    const QString path = fDir.filePath("chosen.at");
    QString proposed;
    {
        prui::TRefineAnswers answers([&](QDialog* d) {
            if (auto* f = dynamic_cast<QFileDialog*>(d)) {
                proposed = f->selectedFiles().value(0);
                f->selectFile(path);
                QMetaObject::invokeMethod(f, "accept");
            }
            return d->result();
        });
        progress->findChild<QPushButton*>("saveParameters")->click();
    }
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("Refined SrTiO3.at"))) << proposed.toStdString();
    ASSERT_TRUE(prui::RefineWaitFor([&] { return !guard; }));
    QString error;
    const std::unique_ptr<TSimulationDocument> back = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_NEAR(back->Specimen()->thicknessStart, 40.0, 4.0);
    EXPECT_NEAR(back->Microscope()->focus, -300.0, 5.0);
}

TEST_F(ParameterRefinementUI, ClosingDuringARunStopsItFirst)
{
    TDisplayWindow* window = OpenSimulationWithExperiment();
    ASSERT_TRUE(window);
    TParameterRefinementProgressWindow* progress = RefineThroughTheMenu(window, [](TParameterRefinementDialog* p) {
        p->findChild<QCheckBox*>("refineFocus")->click();
        // A schedule far too long to end by itself.
        Set(p, "numAttemptsPerTemp", "100000");
        Set(p, "imageAgreementLimit", "0");
    });
    ASSERT_TRUE(progress);
    QPointer<TParameterRefinementProgressWindow> guard(progress);
    ASSERT_TRUE(progress->IsRunning());
    ASSERT_TRUE(prui::RefineWaitFor([&] { return prui::LabelText(progress, "status") == QStringLiteral("Running..."); }));
    progress->close();
    // Refused while the run holds the record; stopped at once.
    ASSERT_TRUE(guard);
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Canceled"));
    ASSERT_TRUE(prui::RefineWaitFor([&] { return !guard; }));
    EXPECT_EQ(TParameterRefinementProgressWindow::RunningCount(), 0);
    bool lastShown = false;
    for (TImageWindow* w : prui::RefineWindows<TImageWindow>())
        lastShown = lastShown || (w->Image() && w->Image()->GetName() == "Last Accepted Image for Refinement");
    EXPECT_TRUE(lastShown);
}

TEST_F(ParameterRefinementUI, RuleAndRefusals)
{
    // No simulation window: the item is off; the command alone says why.
    auto* image = new TImageWindow(prf::CalibratedImage(64, 64, 8, 8).release());
    image->MakeFront();
    EXPECT_FALSE(testsupport::ItemReachable(image, "actionRefine_Parameters"));
    StartParameterRefinement();
    ASSERT_EQ(prui::gRefineAlerts.size(), 1);
    EXPECT_EQ(prui::gRefineAlerts[0], QStringLiteral("No Current Simulation\nMake sure there is an active Simulation Window"));

    // With a simulation but no experimental image, the run refuses with its message.
    TDisplayWindow* window = OpenSimulationWithExperiment();
    ASSERT_TRUE(window);
    // The item is the simulation window's: other windows keep it off.
    EXPECT_TRUE(testsupport::ItemReachable(window, "actionRefine_Parameters"));
    EXPECT_FALSE(testsupport::ItemReachable(image, "actionRefine_Parameters"));
    image->UpdateAllMenus();
    EXPECT_FALSE(image->FindAction("actionRefine_Parameters")->isEnabled());
    window->activateWindow();
    window->MakeFront();
    RegisterExperimentalImage(nullptr, QString());
    // A tool picked while the dialog was open (as for the comparison region)
    // gives way to the pointer when it closes.
    TParameterRefinementProgressWindow* progress = RefineThroughTheMenu(window, [](TParameterRefinementDialog* p) {
        p->findChild<QCheckBox*>("refineFocus")->click();
        SetCurrentTool(2);
    });
    EXPECT_FALSE(progress);
    EXPECT_EQ(GetCurrentTool(), 0);
    ASSERT_EQ(prui::gRefineAlerts.size(), 2);
    EXPECT_EQ(prui::gRefineAlerts[1], QStringLiteral("You haven't loaded an experimental image"));
    // Cancel says nothing and resets the tool all the same.
    {
        prui::TRefineAnswers answers([](QDialog* d) {
            SetCurrentTool(2);
            d->reject();
            return d->result();
        });
        EXPECT_TRUE(testsupport::TriggerReachableItem(window, "actionRefine_Parameters"));
    }
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_EQ(prui::gRefineAlerts.size(), 2);
}

// The Fourier comparison shows the shift it found beside the merit, also in
// the final values.
TEST_F(ParameterRefinementUI, FourierComparisonEndsShowingItsShift)
{
    TDisplayWindow* window = OpenSimulationWithExperiment();
    ASSERT_TRUE(window);
    TParameterRefinementProgressWindow* progress = RefineThroughTheMenu(window, [](TParameterRefinementDialog* p) {
        p->findChild<QRadioButton*>("useReciprocalXCF")->click();
        p->findChild<QCheckBox*>("refineFocus")->click();
        Set(p, "startTemperature", "0.05");
        Set(p, "endTemperature", "0.01");
        Set(p, "deltaTemperature", "0.5");
        Set(p, "numAttemptsPerTemp", "3");
        Set(p, "numSuccessfulAttempts", "1");
        Set(p, "imageAgreementLimit", "0");
    });
    ASSERT_TRUE(progress) << prui::gRefineAlerts.join("; ").toStdString();
    QPointer<TParameterRefinementProgressWindow> guard(progress);
    ASSERT_TRUE(prui::RefineWaitFor([&] { return !guard || !guard->IsRunning(); }));
    ASSERT_TRUE(guard);
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Finished"));
    const QString energy = prui::LabelText(progress, "energy");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?[0-9]+\\.[0-9]{4}, Shift: \\(-?[0-9]+,-?[0-9]+\\)$"))
                    .match(energy)
                    .hasMatch())
        << energy.toStdString();
}

// The window opens at once: the potentials, the first exit wave and image are
// made on the run's worker while the window says what it calculates. With
// the movie asked for, the window's frames are written beside the
// simulation's file under the run's name, and the log file beside it.
TEST_F(ParameterRefinementUI, PreparationRunsBesideTheWindowAndTheMovieIsWritten)
{
    TDisplayWindow* window = OpenSimulationWithExperiment();
    ASSERT_TRUE(window);
    const QString folder = fDocument->dir.path();
    TParameterRefinementProgressWindow* progress = RefineThroughTheMenu(window, [](TParameterRefinementDialog* p) {
        p->findChild<QCheckBox*>("refineFocus")->click();
        Set(p, "startFocus", "-250");
        Set(p, "deltaFocus", "20");
        Set(p, "startTemperature", "0.05");
        Set(p, "endTemperature", "0.001");
        Set(p, "deltaTemperature", "0.5");
        Set(p, "numAttemptsPerTemp", "6");
        Set(p, "imageAgreementLimit", "0");
        p->findChild<QCheckBox*>("createLogFile")->setChecked(true);
        p->findChild<QCheckBox*>("createMovieFile")->setChecked(true);
        Set(p, "frameInterval", "0");
    });
    ASSERT_TRUE(progress) << prui::gRefineAlerts.join("; ").toStdString();
    QPointer<TParameterRefinementProgressWindow> guard(progress);
    // Nothing calculated on the interface thread yet: no image, "Preparing...".
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Preparing..."));
    EXPECT_TRUE(progress->IsRunning());
    auto* calculated = progress->findChild<TImageWidget*>(QStringLiteral("calculatedImage"));
    ASSERT_TRUE(calculated);
    EXPECT_FALSE(calculated->Image());
    const QString movieName = prui::FileNameShown(progress, "movieFileName");
    EXPECT_TRUE(movieName.startsWith(QStringLiteral("SrTiO3_")) && movieName.endsWith(QStringLiteral(".mpg")))
        << movieName.toStdString();
    ASSERT_TRUE(prui::RefineWaitFor([&] { return !guard || !guard->IsRunning(); }));
    ASSERT_TRUE(guard);
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Finished"));
    EXPECT_TRUE(calculated->Image());
    EXPECT_TRUE(prui::gRefineAlerts.isEmpty()) << prui::gRefineAlerts.join("; ").toStdString();
    // First frame, one per shown acceptance (interval 0) and the last one.
    EXPECT_GE(progress->Movie().FrameCount(), 2 + std::min<std::int64_t>(1, progress->Graph()->PointCount()));
    EXPECT_FALSE(progress->Movie().IsOpen());
    QFile movie(QDir(folder).filePath(movieName));
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly)) << movie.fileName().toStdString();
    const QByteArray bytes = movie.readAll();
    ASSERT_GT(bytes.size(), 8);
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\x01\xb3", 4));  // sequence header
    EXPECT_EQ(bytes.right(4), QByteArray("\x00\x00\x01\xb7", 4)); // sequence end code
    const QString logName = prui::FileNameShown(progress, "logFileName");
    EXPECT_EQ(logName, QString(movieName).replace(QStringLiteral(".mpg"), QStringLiteral(".log")));
    QFile log(QDir(folder).filePath(logName));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readLine().startsWith("SuccessIndex\t#Successful Tries\tChi-Square"));
}

// Stop pressed while the window prepares: the run never starts, the window
// says "Canceled", nothing is alerted, and it closes.
TEST_F(ParameterRefinementUI, StopWhilePreparingCancelsWithoutAMessage)
{
    TDisplayWindow* window = OpenSimulationWithExperiment();
    ASSERT_TRUE(window);
    TParameterRefinementProgressWindow* progress = RefineThroughTheMenu(
        window, [](TParameterRefinementDialog* p) { p->findChild<QCheckBox*>("refineFocus")->click(); });
    ASSERT_TRUE(progress);
    QPointer<TParameterRefinementProgressWindow> guard(progress);
    auto* stop = progress->findChild<QPushButton*>("stopCalculation");
    ASSERT_TRUE(stop->isEnabled());
    stop->click();
    ASSERT_TRUE(prui::RefineWaitFor([&] { return !guard || !guard->IsRunning(); }));
    ASSERT_TRUE(guard);
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Canceled"));
    EXPECT_TRUE(progress->findChild<QPushButton*>("dismiss")->isEnabled());
    EXPECT_TRUE(prui::gRefineAlerts.isEmpty()) << prui::gRefineAlerts.join("; ").toStdString();
    progress->close();
    EXPECT_TRUE(prui::RefineWaitFor([&] { return !guard; }));
}

// Stop pressed after the run's last look at the flag, while it makes its
// final image: the run reports no stop, yet the window stays "Canceled".
TEST_F(ParameterRefinementUI, StopWhileTheRunEndsStaysCanceled)
{
    TDisplayWindow* window = OpenSimulationWithExperiment();
    ASSERT_TRUE(window);
    // The run waits at its end until let go; the hook is dropped however the
    // test leaves.
    struct THold {
        std::atomic<bool> reached{false};
        std::promise<void> promise;
        std::shared_future<void> released = promise.get_future().share();
        bool letGo = false;
        void Release()
        {
            if (!std::exchange(letGo, true))
                promise.set_value();
        }
        ~THold()
        {
            Release();
            prui::RefineWaitFor([] { return TParameterRefinementProgressWindow::RunningCount() == 0; });
            TParameterRefinementProgressWindow::SetRunEndHookForTests({});
        }
    } hold;
    TParameterRefinementProgressWindow::SetRunEndHookForTests([&hold] {
        hold.reached.store(true);
        hold.released.wait();
    });
    TParameterRefinementProgressWindow* progress = RefineThroughTheMenu(window, [](TParameterRefinementDialog* p) {
        p->findChild<QCheckBox*>("refineFocus")->click();
        Set(p, "startTemperature", "0.05");
        Set(p, "endTemperature", "0.01");
        Set(p, "deltaTemperature", "0.5");
        Set(p, "numAttemptsPerTemp", "2");
        Set(p, "imageAgreementLimit", "0");
    });
    ASSERT_TRUE(progress) << prui::gRefineAlerts.join("; ").toStdString();
    QPointer<TParameterRefinementProgressWindow> guard(progress);
    ASSERT_TRUE(prui::RefineWaitFor([&] { return hold.reached.load(); }));
    ASSERT_TRUE(guard);
    ASSERT_TRUE(progress->IsRunning());
    auto* stop = progress->findChild<QPushButton*>("stopCalculation");
    ASSERT_TRUE(stop->isEnabled());
    stop->click();
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Canceled"));
    hold.Release();
    ASSERT_TRUE(prui::RefineWaitFor([&] { return !guard || !guard->IsRunning(); }));
    ASSERT_TRUE(guard);
    EXPECT_FALSE(progress->Result().stopped);
    EXPECT_EQ(prui::LabelText(progress, "status"), QStringLiteral("Canceled"));
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(progress->findChild<QPushButton*>("saveParameters")->isEnabled());
    EXPECT_TRUE(progress->findChild<QPushButton*>("dismiss")->isEnabled());
}
