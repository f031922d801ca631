// The aberration windows as a user reaches them from an exit wave's image
// window: the microscope settings, the correction window whose spin boxes
// take out an aberration written in the test (preview and applied wave
// within 1e-4), its parameter file and failed writes, a closed image window,
// and the analysis window's chain from peaks to the fitted astigmatism.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QMap>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "peaks/TPeakList.h"
#include "core/RectConversions.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "reconstruction/aberration/AberrationCorrection.h"
#include "reconstruction/aberration/AberrationFit.h"
#include "reconstruction/aberration_TestWaves.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "reconstruction/ui/aberration/TAberrationCorrectionWindow.h"
#include "reconstruction/ui/aberration/TAberrationMicroscopeSettingsDialog.h"
#include "reconstruction/ui/aberration/TAnalyzeAberrationWindow.h"
#include "reconstruction/ui/aberration/TPeakHistogramDisplay.h"
#include "app/floating/ToolWindow.h"
#include "imagewindow/TImageWidget.h"
#include "plots/PlotView.h"
#include "reconstruction/aberration/AtomicShapeModel.h"
#include "stack/TImageStack.h"
#include "support/MenuWalk.h"
#include "app/window/Scrap.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

namespace aberrationwindowstest {

using namespace aberrationtestwaves;

template <class T>
T* NewestTopLevel()
{
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found = t;
    return found;
}

TImageWindow* ShowWave(std::unique_ptr<TImage> wave, const QString& name)
{
    wave->SetName(name);
    TImage* raw = wave.release();
    raw->Display();
    return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last();
}

double MaxDifference(const float* interleaved, const std::vector<Cd>& truth)
{
    double worst = 0;
    for (std::size_t p = 0; p < truth.size(); ++p)
        worst = std::max(worst, std::abs(Cd(interleaved[2 * p], interleaved[2 * p + 1]) - truth[p]));
    return worst;
}

// Answers the settings dialog with 0.2 A per pixel at 300 kV.
int ContinueWithSettings(QDialog* dialog)
{
    auto* settings = qobject_cast<TAberrationMicroscopeSettingsDialog*>(dialog);
    if (!settings)
        return int(QDialog::Rejected);
    settings->findChild<QLineEdit*>(QStringLiteral("sampling"))->setText(QStringLiteral("0.2"));
    settings->findChild<QLineEdit*>(QStringLiteral("voltage"))->setText(QStringLiteral("300"));
    settings->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    return settings->result();
}

// Round Gaussian phase atoms of two species on a checkerboard of 8 px:
// 0.8 rad and 0.4 rad.
std::vector<Cd> TwoSpeciesWave(int n)
{
    std::vector<Cd> psi(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double phase = 0;
            for (int cy = 4; cy < n; cy += 8)
                for (int cx = 4; cx < n; cx += 8) {
                    const double height = ((cx + cy) / 8) % 2 == 0 ? 0.8 : 0.4;
                    phase += height * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * 1.5 * 1.5));
                }
            psi[std::size_t(y) * n + x] = std::polar(1.0, phase);
        }
    return psi;
}

// A drag from data x1 to x2 across the histogram with the current tool.
void DragOnHistogram(TPeakHistogramDisplay* h, double x1, double x2)
{
    const int y = h->CurrentView().frame.top + 10;
    const int p1 = DataToScreen(h->Plot(), h->CurrentView(), x1, 0).x();
    const int p2 = DataToScreen(h->Plot(), h->CurrentView(), x2, 0).x();
    QTest::mousePress(h, Qt::LeftButton, {}, QPoint(p1, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(p2, y), h->mapToGlobal(QPointF(p2, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h, &move);
    QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(p2, y));
}

// A drag with the current tool across image pixels of a view.
void DragOnView(TImageWidget* view, QPoint from, QPoint to)
{
    QPoint a = from, b = to;
    view->ObjectToScreen(a);
    view->ObjectToScreen(b);
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, QPointF(b), view->mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, b);
}

template <class T>
T* Child(QWidget* parent, const char* name)
{
    T* c = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The values searched chosen as a user does: the wave's display mode from
// the search box (1 modulus, 2 phase, 3 squared modulus, 4 real, 5 imaginary).
void SearchIn(TAnalyzeAberrationWindow* analysis, int mode)
{
    auto* box = analysis->findChild<QComboBox*>(QStringLiteral("searchMode"));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(mode - 1);
    emit box->activated(mode - 1);
}

QStringList gAberrationWindowsLog;
void RecordAberrationWindowsLog(const QString& text) { gAberrationWindowsLog << text; }

// Presses Stop on the time bar showing `message` as soon as the work lets
// events run, and keeps the bar's remaining-time text.
class TTimeBarStopper {
public:
    explicit TTimeBarStopper(const QString& message) : fSaved(InstalledProcessEventsHandler())
    {
        // The work lets events run through the program's seam, as the
        // application's handler does.
        SetProcessEventsHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        QObject::connect(&fTimer, &QTimer::timeout, [this, message] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* bar = qobject_cast<TTimeBar*>(w);
                auto* label = bar ? bar->findChild<QLabel*>(QStringLiteral("message")) : nullptr;
                if (!bar || !bar->isVisible() || !label || label->text() != message)
                    continue;
                remaining = bar->findChild<QLabel*>(QStringLiteral("remainingTime"))->text();
                bar->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
                fTimer.stop();
                return;
            }
        });
        fTimer.start(0);
    }
    ~TTimeBarStopper() { SetProcessEventsHandler(fSaved); }
    QString remaining;
private:
    TProcessEventsHandler fSaved;
    QTimer fTimer;
};

class AberrationWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::InstallProgramLayers();
        fSaved = ApplicationIERecord();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        QList<QPointer<QWidget>> made;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TAberrationCorrectionWindow*>(w) || qobject_cast<TAnalyzeAberrationWindow*>(w) ||
                w->inherits("TGraphWindow"))
                made << w;
        for (const QPointer<QWidget>& w : made)
            delete w.data();
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList()))
            if (w) {
                w->SetModified(false);
                delete w;
            }
        testsupport::RemoveProgramCommands();
        ApplicationIERecord() = fSaved;
    }
    TIERecord fSaved;
};

} // namespace aberrationwindowstest

using namespace aberrationwindowstest;

TEST_F(AberrationWindows, CorrectionFromTheMenuRestoresTheWaveAndAppliesIt)
{
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = AtomWave(n, n, 0.2, 40);
    Aberrations a;
    a.a2 = 10;
    a.a2Angle = 30;
    a.a3 = 400;
    a.a3Angle = -20;
    a.coma = 300;
    a.comaAngle = 75;
    auto wave = ToImage(Aberrate(truth, n, n, 0.2, lambda, a, -1), n, n, 0.2f);
    wave->SetCalibrationUnit(kUnitPixels); // the settings dialog calibrates it
    wave->SetScale(1, 1);
    TImageWindow* window = ShowWave(std::move(wave), QStringLiteral("aberrated wave"));
    ASSERT_NE(window, nullptr);
    auto* real = new TImage(16, 16, kPixelFloat32);
    real->Display();
    TImageWindow* realWindow = ImageWindowList().last();
    EXPECT_FALSE(testsupport::ItemReachable(realWindow, "actionAberration_Correction")) << "no exit wave";
    EXPECT_FALSE(testsupport::ItemReachable(realWindow, "actionAnalyze_Aberrations")) << "no exit wave";

    // Cancel opens nothing and changes nothing.
    ApplicationIERecord().microscope.voltage = 300;
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    EXPECT_EQ(NewestTopLevel<TAberrationCorrectionWindow>(), nullptr);
    EXPECT_EQ(window->Image()->GetCalibrationUnit(), kUnitPixels);
    // A sampling that is no number is refused in the dialog, which stays
    // open; the program's record keeps its sampling.
    {
        const float sampling = ApplicationIERecord().sampling;
        testsupport::AlertRecorder alerts;
        bool stayedOpen = false;
        SetModalDialogHook([&stayedOpen](QDialog* dialog) {
            auto* settings = qobject_cast<TAberrationMicroscopeSettingsDialog*>(dialog);
            if (!settings)
                return int(QDialog::Rejected);
            settings->findChild<QLineEdit*>(QStringLiteral("sampling"))->setText(QStringLiteral("abc"));
            settings->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            stayedOpen = settings->result() != QDialog::Accepted;
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("The sampling and the voltage must be positive numbers")});
        EXPECT_EQ(ApplicationIERecord().sampling, sampling);
        EXPECT_EQ(NewestTopLevel<TAberrationCorrectionWindow>(), nullptr);
    }

    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    EXPECT_EQ(window->Image()->GetCalibrationUnit(), kUnitAngstrom);
    EXPECT_EQ(correction->Model().AreaWidth(), n);
    // A fixed 1254 x 666 window; Tab walks the corrections, the image focus, then the buttons.
    EXPECT_EQ(correction->minimumSize(), QSize(1254, 666));
    EXPECT_EQ(correction->maximumSize(), QSize(1254, 666));
    const char* const tabOrder[] = {"focusShiftMagnitude", "focusShiftIncrement", "twoFoldMagnitude",
                                    "twoFoldIncrement", "threeFoldMagnitude", "threeFoldIncrement",
                                    "comaMagnitude", "comaIncrement", "twoFoldAngle", "twoFoldAngleIncrement",
                                    "threeFoldAngle", "threeFoldAngleIncrement", "comaAngle", "comaAngleIncrement",
                                    "imageFocus", "imageFocusIncrement", "showLinearImage", "linearImagingMode",
                                    "applyPhasePlate", "loadParameters", "saveParameters", "recreateFocusSeries"};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        QWidget* from = correction->findChild<QWidget*>(QLatin1String(tabOrder[i]));
        ASSERT_NE(from, nullptr) << tabOrder[i];
        // Spin boxes pass focus through their line edit.
        QWidget* next = from->nextInFocusChain();
        // Tab skips its own parts and what takes no focus (group boxes, labels).
        while (next && (next->parentWidget() == from || !(next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        if (next && next->objectName().isEmpty() && next->parentWidget())
            next = next->parentWidget();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->objectName(), QLatin1String(tabOrder[i + 1]))
            << "after " << tabOrder[i] << ": " << next->metaObject()->className() << " in "
            << (next->parentWidget() ? next->parentWidget()->objectName().toStdString() : std::string());
    }
    const std::pair<const char*, double> entries[] = {{"twoFoldMagnitude", 10}, {"twoFoldAngle", 30},
                                                       {"threeFoldMagnitude", 400}, {"threeFoldAngle", -20},
                                                       {"comaMagnitude", 300},      {"comaAngle", 75}};
    for (const auto& [name, value] : entries) {
        auto* box = correction->findChild<QDoubleSpinBox*>(QLatin1String(name));
        ASSERT_NE(box, nullptr) << name;
        box->setValue(value);
    }
    double worst = 0;
    for (std::size_t p = 0; p < truth.size(); ++p) {
        const Cd preview = std::polar(double(correction->Model().AmplitudeImage().GetData()[p]),
                                      double(correction->Model().PhaseImage().GetData()[p]));
        worst = std::max(worst, std::abs(preview - truth[p]));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_NE(correction->findChild<QLabel*>(QStringLiteral("amplitudeStdv"))->text(), QStringLiteral("0.0123"));

    correction->findChild<QPushButton*>(QStringLiteral("applyPhasePlate"))->click();
    EXPECT_LT(MaxDifference(window->Image()->GetData(), truth), 1e-4);
    EXPECT_NEAR(ApplicationIERecord().microscope.astigmatism2FoldMagnitude, 10, 1e-3);
    EXPECT_NEAR(ApplicationIERecord().microscope.astigmatism2FoldAngle, 30, 1e-3);
    // Applying again gives the same wave and the same record.
    correction->findChild<QPushButton*>(QStringLiteral("applyPhasePlate"))->click();
    EXPECT_LT(MaxDifference(window->Image()->GetData(), truth), 1e-4);
    EXPECT_NEAR(ApplicationIERecord().microscope.astigmatism2FoldMagnitude, 10, 1e-3);

    // The focus check plots a point per Angstrom.
    correction->findChild<QPushButton*>(QStringLiteral("checkFocus"))->click();
    EXPECT_EQ(correction->ScanPoints(), 81);
    // A range end that is no number reads as 0: 0 .. 40.
    testsupport::AlertRecorder alerts;
    correction->findChild<QLineEdit*>(QStringLiteral("minFocus"))->setText(QStringLiteral("low"));
    correction->findChild<QPushButton*>(QStringLiteral("checkFocus"))->click();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(correction->ScanPoints(), 41);
}

TEST_F(AberrationWindows, ParameterFileRoundTripFailedWriteAndClosedSource)
{
    const std::vector<Cd> truth = AtomWave(64, 64, 0.2, 8);
    TImageWindow* window = ShowWave(ToImage(truth, 64, 64, 0.2f), QStringLiteral("wave"));
    ApplicationIERecord().microscope.voltage = 300;
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    correction->findChild<QDoubleSpinBox*>(QStringLiteral("twoFoldMagnitude"))->setValue(12);
    correction->findChild<QDoubleSpinBox*>(QStringLiteral("comaAngle"))->setValue(-45);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wave_Aberrations.txt"));
    ASSERT_TRUE(correction->SaveAberrationParametersToFile(path));
    correction->findChild<QDoubleSpinBox*>(QStringLiteral("twoFoldMagnitude"))->setValue(0);
    correction->findChild<QDoubleSpinBox*>(QStringLiteral("comaAngle"))->setValue(0);
    // "loadParameters" proposes the series' own file beside the series.
    TIERecord& record = ApplicationIERecord();
    record.baseName = QStringLiteral("wave");
    record.folderPath = dir.path();
    record.seriesPath = dir.filePath(QStringLiteral("wave1.tif"));
    int asked = 0;
    SetModalDialogHook([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        if (!files)
            return int(QDialog::Rejected);
        ++asked;
        EXPECT_EQ(QDir(files->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        EXPECT_EQ(QFileInfo(files->selectedFiles().value(0)).fileName(), QStringLiteral("wave_Aberrations.txt"));
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
    correction->findChild<QPushButton*>(QStringLiteral("loadParameters"))->click();
    SetModalDialogHook({});
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(correction->findChild<QDoubleSpinBox*>(QStringLiteral("twoFoldMagnitude"))->value(), 12); // whole Angstrom in the file
    EXPECT_FLOAT_EQ(correction->Model().values.comaAngle, -45);

    testsupport::AlertRecorder alerts;
    EXPECT_FALSE(correction->SaveAberrationParametersToFile(dir.filePath(QStringLiteral("no/such/file.txt"))));
    EXPECT_EQ(alerts.Alerts().size(), 1);
    // A file that cannot be opened: an information box titled "Unable to open
    // file" with the system's reason, the window unchanged.
    {
        static QString boxTitle, boxText;
        SetInformationHandler([](const QString& title, const QString& text) { boxTitle = title, boxText = text; });
        EXPECT_FALSE(correction->LoadAndSetAberrationParametersFromFile(dir.filePath(QStringLiteral("missing.txt"))));
        SetInformationHandler(nullptr);
        EXPECT_EQ(boxTitle, QStringLiteral("Unable to open file"));
        EXPECT_FALSE(boxText.isEmpty());
        EXPECT_FALSE(boxText.contains(QStringLiteral("Unable to open file"))) << boxText.toStdString();
        EXPECT_EQ(alerts.Alerts().size(), 1) << "the box is the only message";
        EXPECT_FLOAT_EQ(correction->Model().values.comaAngle, -45);
    }

    // A selection of 50 x 120 pixels gives a 50-pixel working square at its
    // corner, and the selection becomes that square.
    window->SetCurrentSelection(new TSelection(TDoubleRect{5, 10, 125, 60}));
    correction->SetWorkingArea();
    const TIntRect area = correction->Model().WorkingRect();
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.top, 5);
    EXPECT_EQ(area.right, 60);
    EXPECT_EQ(area.bottom, 55);
    const auto* selection = dynamic_cast<const TSelection*>(window->CurrentSelection());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->ObjectRect().bottom, 55);

    // The image window closes first: the window keeps working, applying is refused.
    window->SetModified(false);
    delete window;
    correction->findChild<QDoubleSpinBox*>(QStringLiteral("focusShiftMagnitude"))->setValue(20);
    correction->findChild<QPushButton*>(QStringLiteral("applyPhasePlate"))->click();
    EXPECT_EQ(correction->SourceWindow(), nullptr);
    EXPECT_EQ(alerts.Alerts().size(), 2);
}

// A file that stops early (a line without a colon, or fewer than eleven
// lines) keeps the values read so far but does not recalibrate the wave.
TEST_F(AberrationWindows, ParameterFileThatStopsEarlyDoesNotRecalibrate)
{
    TImageWindow* window = ShowWave(ToImage(AtomWave(64, 64, 0.2, 8), 64, 64, 0.2f), QStringLiteral("wave"));
    ApplicationIERecord().microscope.voltage = 300;
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    const float sampling = correction->Model().Sampling();
    QTemporaryDir dir;
    struct Case {
        const char* text;
        int alerts;
        float voltage;
    } cases[] = {{"Sampling [Angstrom]:\t\t0.5000\nMicroscope Voltage [kV]:\t200\nno colon here\n", 1, 200},
                 {"Sampling [Angstrom]:\t\t0.5000\nMicroscope Voltage [kV]:\t120\n", 0, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ApplicationIERecord().sampling = sampling;
        const QString path = dir.filePath(QStringLiteral("short.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        testsupport::AlertRecorder alerts;
        EXPECT_FALSE(correction->LoadAndSetAberrationParametersFromFile(path));
        EXPECT_EQ(alerts.Alerts().size(), c.alerts);
        EXPECT_FLOAT_EQ(ApplicationIERecord().sampling, 0.5f);
        EXPECT_FLOAT_EQ(correction->Model().Microscope().voltage, c.voltage);
        EXPECT_FLOAT_EQ(correction->Model().Sampling(), sampling);
        EXPECT_FLOAT_EQ(correction->Model().ExitWave().XScale(), sampling);
        EXPECT_FLOAT_EQ(correction->Model().WorkingArea().XScale(), sampling);
    }
}

// The settings dialog as the correction command shows it: the sampling by
// the image's unit, a new record's microscope, the box title larger than its
// rows, and Continue storing what is shown.
TEST_F(AberrationWindows, MicroscopeSettingsShowTheSamplingByTheImagesUnit)
{
    TImageWindow* window = ShowWave(ToImage(AtomWave(32, 32, 0.2, 4), 32, 32, 0.2f), QStringLiteral("wave"));
    ASSERT_NE(window, nullptr);
    ApplicationIERecord() = TIERecord();
    ApplicationIERecord().sampling = 0.123456789f;
    struct Case {
        int unit;
        float scale;
        const char* shown;
    } cases[] = {{kUnitNanometre, 0.02f, "0.200000"},
                 {kUnitReciprocalAngstrom, 0.5f, "0.2"},
                 {kUnitAngstrom, 0.15f, "0.150000"},
                 {kUnitPixels, 1.0f, "0.123457"}};
    for (const Case& c : cases) {
        window->Image()->SetCalibrationUnit(c.unit);
        window->Image()->SetScale(c.scale, c.scale);
        QMap<QString, QString> texts;
        int boxPoints = 0, rowPoints = 0;
        SetModalDialogHook([&](QDialog* dialog) {
            auto* settings = qobject_cast<TAberrationMicroscopeSettingsDialog*>(dialog);
            if (!settings)
                return int(QDialog::Rejected);
            for (const char* name : {"sampling", "voltage", "cs", "cs5", "delta", "div", "aperture"})
                texts[QLatin1String(name)] = settings->findChild<QLineEdit*>(QLatin1String(name))->text();
            boxPoints = settings->findChild<QGroupBox*>(QStringLiteral("groupBox"))->font().pointSize();
            rowPoints = settings->findChild<QLineEdit*>(QStringLiteral("voltage"))->font().pointSize();
            EXPECT_EQ(settings->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                          ->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Continue"));
            if (c.unit != kUnitPixels)
                return int(QDialog::Rejected);
            settings->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            return settings->result();
        });
        // The menu offers it for pixels and lengths; the command takes any unit.
        const bool offered = c.unit == kUnitPixels || c.unit == kUnitAngstrom || c.unit == kUnitNanometre;
        if (offered)
            ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
        else
            ASSERT_TRUE(window->handleCommand('aber'));
        EXPECT_EQ(testsupport::ItemReachable(window, "actionAberration_Correction"), offered) << c.unit;
        SetModalDialogHook({});
        EXPECT_EQ(texts.value(QStringLiteral("sampling")), QLatin1String(c.shown)) << c.unit;
        EXPECT_EQ(boxPoints, 10);
        EXPECT_EQ(rowPoints, 8);
        const QStringList microscope = {texts.value("voltage"), texts.value("cs"), texts.value("cs5"),
                                        texts.value("delta"), texts.value("div"), texts.value("aperture")};
        EXPECT_EQ(microscope, QStringList({"300", "0.6000", "0.00", "30", "0.20", "1.50"}));
    }
    // Continue with the fields as shown: the values as written, the image
    // calibrated with them.
    EXPECT_FLOAT_EQ(ApplicationIERecord().sampling, 0.123457f);
    EXPECT_FLOAT_EQ(ApplicationIERecord().microscope.voltage, 300.0f);
    EXPECT_EQ(window->Image()->GetCalibrationUnit(), kUnitAngstrom);
    EXPECT_FLOAT_EQ(window->Image()->XScale(), 0.123457f);
    ASSERT_NE(NewestTopLevel<TAberrationCorrectionWindow>(), nullptr);
}

// An amplitude that changes only from row to row: its autocorrelation is flat
// along the first row, the walk runs to 64 and the width shown is 128, in
// the shortest form.
TEST_F(AberrationWindows, AveragePeakWidthOfRowWiseAmplitudeIs128)
{
    const int n = 128;
    std::vector<Cd> psi(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            psi[std::size_t(y) * n + x] = std::polar(1.0 + 0.4 * std::sin(2 * M_PI * y / 16.0), 0.1);
    TImageWindow* window = ShowWave(ToImage(psi, n, n, 0.2f), QStringLiteral("rows"));
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    ASSERT_EQ(correction->Model().AreaWidth(), n);
    auto* width = correction->findChild<QLabel*>(QStringLiteral("amplitudeAvePeakWidth"));
    EXPECT_EQ(width->text(), QStringLiteral("0.0123")) << "the placeholder until a value changes";
    // An angle without a magnitude changes no value of the wave.
    Child<QDoubleSpinBox>(correction, "twoFoldAngle")->setValue(10);
    EXPECT_EQ(width->text(), QStringLiteral("128"));
}

// A round Gaussian amplitude of sigma s on a 100-pixel working area: its
// cyclic autocorrelation along the zero-lag row is A(x) = G(x) + G(100 - x)
// with G(x) = exp(-x^2/(4 s^2)); it falls to its middle and rises after it.
// The width shown is twice the lag where A has dropped by 1/e of its fall
// from A(0) to A(50).
TEST_F(AberrationWindows, AveragePeakWidthOfAGaussianAmplitudeIsItsOneOverEWidth)
{
    const int n = 100;
    const double s = 12;
    std::vector<Cd> psi(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r2 = double((x - 50) * (x - 50) + (y - 50) * (y - 50));
            psi[std::size_t(y) * n + x] = std::polar(std::exp(-r2 / (2 * s * s)), 0.3);
        }
    auto a = [&](double x) { return std::exp(-x * x / (4 * s * s)) + std::exp(-(n - x) * (n - x) / (4 * s * s)); };
    const double t = a(0) - (a(0) - a(n / 2)) / std::exp(1.0);
    double lo = 0, hi = n / 2;
    for (int i = 0; i < 60; ++i)
        (a(0.5 * (lo + hi)) > t ? lo : hi) = 0.5 * (lo + hi);
    const double expected = lo + hi;

    TImageWindow* window = ShowWave(ToImage(psi, n, n, 0.2f), QStringLiteral("gaussian"));
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    ASSERT_EQ(correction->Model().AreaWidth(), n);
    Child<QDoubleSpinBox>(correction, "twoFoldAngle")->setValue(10);
    auto* width = correction->findChild<QLabel*>(QStringLiteral("amplitudeAvePeakWidth"));
    EXPECT_NEAR(width->text().toDouble(), expected, 0.02) << width->text().toStdString();
}

TEST_F(AberrationWindows, AnalysisFromTheMenuFindsTheAstigmatism)
{
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = LatticeWave(n);
    Aberrations a;
    a.a2 = 10;
    a.a2Angle = 30;
    auto uncalibrated = ToImage(std::vector<Cd>(32 * 32, Cd(1, 0)), 32, 32, 0.2f);
    uncalibrated->SetCalibrationUnit(kUnitPixels);
    TImageWindow* plain = ShowWave(std::move(uncalibrated), QStringLiteral("uncalibrated"));
    {
        testsupport::AlertRecorder alerts;
        ASSERT_TRUE(testsupport::TriggerReachableItem(plain, "actionAnalyze_Aberrations"));
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_EQ(alerts.Alerts().front(), QStringLiteral("Please Calibrate the Image first"));
    }
    // A real image: the menu offers nothing, but the command sent by code says why.
    auto real = std::make_unique<TImage>(32, 32, kPixelFloat32);
    real->SetScale(0.2f, 0.2f);
    real->SetCalibrationUnit(kUnitAngstrom);
    TImageWindow* realWindow = ShowWave(std::move(real), QStringLiteral("real image"));
    EXPECT_FALSE(testsupport::ItemReachable(realWindow, "actionAnalyze_Aberrations"));
    {
        testsupport::AlertRecorder alerts;
        EXPECT_TRUE(realWindow->handleCommand('abER'));
        EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("The Image is not Complex")});
        EXPECT_EQ(NewestTopLevel<TAnalyzeAberrationWindow>(), nullptr);
    }
    TImageWindow* window = ShowWave(ToImage(Aberrate(truth, n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("lattice wave"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->windowTitle(), QStringLiteral("Analyze Aberrations for lattice wave"));
    analysis->findChild<QCheckBox*>(QStringLiteral("c03"))->setChecked(false);
    analysis->findChild<QCheckBox*>(QStringLiteral("c04"))->setChecked(true);
    auto* fit = analysis->findChild<QPushButton*>(QStringLiteral("fitAberrations"));
    EXPECT_FALSE(fit->isEnabled()) << "no reference yet";
    SearchIn(analysis, 2);
    analysis->findChild<QPushButton*>(QStringLiteral("findPeaks"))->click();
    EXPECT_GE(analysis->Peaks().size(), 180u);
    analysis->findChild<QPushButton*>(QStringLiteral("createSymmetrizedWave"))->click();
    ASSERT_TRUE(fit->isEnabled()) << analysis->LastMessage().toStdString();
    ApplicationIERecord().microscope.astigmatism2FoldMagnitude = 7;
    ApplicationIERecord().microscope.astigmatism2FoldAngle = 11;
    ApplicationIERecord().sampling = 0.5f;
    fit->click();
    EXPECT_TRUE(analysis->LastMessage().isEmpty()) << analysis->LastMessage().toStdString();
    const TAberrationValue v = AberrationMagnitudeAngle(analysis->Tables().fitted[0][2], 2, 2.0, lambda);
    EXPECT_NEAR(v.magnitude, 10, 2.0);
    EXPECT_NEAR(v.angle, 30, 6.0);
    // The window's record takes the fitted astigmatism (the wave's: 10 A at
    // 30 degrees) and the fit's sampling; the program's record keeps its own.
    EXPECT_NEAR(analysis->Record().microscope.astigmatism2FoldMagnitude, 10, 2.0);
    EXPECT_NEAR(analysis->Record().microscope.astigmatism2FoldAngle, 30, 6.0);
    EXPECT_FLOAT_EQ(analysis->Record().sampling, 0.2f);
    // Every fitted aberration reaches the microscope, the 4-fold astigmatism
    // as the summary reports it, and its table takes the whole fitted table
    // with its own (m, n) indices.
    const TMicroscope& scope = analysis->Record().microscope;
    const TAberrationValue a4 = AberrationMagnitudeAngle(analysis->Tables().accumulated[0][4], 4, 4.0, lambda);
    EXPECT_FLOAT_EQ(scope.astigmatism4FoldMagnitude, float(a4.magnitude));
    EXPECT_FLOAT_EQ(scope.astigmatism4FoldAngle, float(a4.angle));
    for (int n = 0; n < 7; ++n)
        for (int m = 0; m < 7; ++m) {
            EXPECT_EQ(scope.aberrationTable[n][m].re, analysis->Tables().fitted[n][m].re) << n << m;
            EXPECT_EQ(scope.aberrationTable[n][m].im, analysis->Tables().fitted[n][m].im) << n << m;
            EXPECT_EQ(scope.aberrationTable[n][m].n, m);
            EXPECT_EQ(scope.aberrationTable[n][m].m, n);
        }
    EXPECT_NE(scope.aberrationTable[0][2].re, 0.0f);
    EXPECT_EQ(ApplicationIERecord().microscope.astigmatism2FoldMagnitude, 7.0f);
    EXPECT_EQ(ApplicationIERecord().microscope.astigmatism2FoldAngle, 11.0f);
    EXPECT_EQ(ApplicationIERecord().sampling, 0.5f);
    EXPECT_TRUE(analysis->ResultText().contains(QStringLiteral("2-fold Astigmatism"))) << analysis->ResultText().toStdString();
    // A radius below 2 pixels is refused with a message, then the step's own.
    testsupport::AlertRecorder alerts;
    analysis->findChild<QLineEdit*>(QStringLiteral("maxR"))->setText(QStringLiteral("x"));
    analysis->findChild<QPushButton*>(QStringLiteral("distanceMatrix"))->click();
    EXPECT_EQ(alerts.Alerts(), (QStringList{QStringLiteral("The maximum distance must be at least 2 pixels"),
                                            QStringLiteral("Error returned from solving for the Linear Equations Ax = b")}));
    EXPECT_FALSE(analysis->findChild<QPushButton*>(QStringLiteral("shapeFunction"))->isEnabled());
}

// A selection drawn in the region's view chooses the part of the region the
// next shape model covers: the model's image and peaks are that part's, and
// the fit compares the same part of the wave and gives the model its
// corrected wave. Without peaks the step says so and then that it failed.
TEST_F(AberrationWindows, AnalysisSelectionInTheRegionChoosesTheNextModelsPart)
{
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    Aberrations a;
    a.a2 = 10;
    a.a2Angle = 30;
    TImageWindow* window = ShowWave(ToImage(Aberrate(LatticeWave(n), n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("lattice wave"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    {
        testsupport::AlertRecorder alerts;
        EXPECT_FALSE(analysis->generateDistanceMatrix());
        EXPECT_EQ(alerts.Alerts(), (QStringList{QStringLiteral("There is no peak list associated with the image"),
                                                QStringLiteral("Error returned from solving for the Linear Equations Ax = b")}));
    }
    Child<QCheckBox>(analysis, "c03")->setChecked(false);
    Child<QLineEdit>(analysis, "maxR")->setText(QStringLiteral("4"));
    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    ASSERT_EQ(analysis->Region().Width(), n);
    auto* regionView = Child<TImageWidget>(analysis, "WaveFunction");
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(2);
    DragOnView(regionView, QPoint(32, 24), QPoint(112, 104));
    SetCurrentTool(0);
    ASSERT_NE(regionView->Selection(), nullptr);
    auto* matrix = Child<QPushButton>(analysis, "distanceMatrix");
    matrix->click();
    ASSERT_NE(analysis->ShapeModel(), nullptr) << analysis->LastMessage().toStdString();
    EXPECT_EQ(analysis->ShapeModel()->ModelImage().Width(), n) << "the selection counts from the next matrix";
    matrix->click();
    const TAtomicShapeModel* model = analysis->ShapeModel();
    ASSERT_NE(model, nullptr) << analysis->LastMessage().toStdString();
    const TIntRect part = model->Region();
    EXPECT_NEAR(part.left, 32, 1);
    EXPECT_NEAR(part.top, 24, 1);
    EXPECT_NEAR(part.right - part.left, 80, 2);
    EXPECT_NEAR(part.bottom - part.top, 80, 2);
    ASSERT_EQ(model->ModelImage().Width(), part.right - part.left);
    ASSERT_EQ(model->ModelImage().Height(), part.bottom - part.top);
    const float* region = analysis->Region().GetData();
    const float* cut = model->ModelImage().GetData();
    const std::vector<float> uncorrected(cut, cut + 2 * std::size_t(part.right - part.left) * (part.bottom - part.top));
    EXPECT_EQ(cut[0], region[2 * (std::size_t(part.top) * n + part.left)]);
    EXPECT_EQ(cut[1], region[2 * (std::size_t(part.top) * n + part.left) + 1]);
    // Each kept peak sits where the region's peak is, counted from the part's corner.
    ASSERT_FALSE(model->ShapePeaks().empty());
    for (const TShapePeak& sp : model->ShapePeaks()) {
        bool found = false;
        for (const TPeak& p : analysis->Peaks())
            found = found || (std::abs(float(p.x) - part.left - sp.x) < 1e-3f && std::abs(float(p.y) - part.top - sp.y) < 1e-3f);
        EXPECT_TRUE(found) << sp.x << " " << sp.y;
    }
    Child<QPushButton>(analysis, "shapeFunction")->click();
    Child<QPushButton>(analysis, "symmetrize")->click();
    ASSERT_NE(analysis->Reference(), nullptr) << analysis->LastMessage().toStdString();
    EXPECT_EQ(analysis->Reference()->Width(), part.right - part.left);
    auto* fit = Child<QPushButton>(analysis, "fitAberrations");
    ASSERT_TRUE(fit->isEnabled());
    {
        testsupport::AlertRecorder alerts;
        fit->click();
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('\n')).toStdString();
    }
    const TAberrationValue v = AberrationMagnitudeAngle(analysis->Tables().fitted[0][2], 2, 2.0, lambda);
    EXPECT_NEAR(v.magnitude, 10, 2.5);
    EXPECT_NEAR(v.angle, 30, 8.0);
    // The model's part now holds the corrected wave of that same part, so a
    // later shape solve works on it.
    {
        const TImage& corrected = analysis->Region();
        const TImage& image = model->ModelImage();
        ASSERT_EQ(image.Width(), part.right - part.left);
        ASSERT_EQ(image.Height(), part.bottom - part.top);
        double largest = 0, moved = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                for (int c = 0; c < 2; ++c) {
                    const std::size_t at = 2 * (std::size_t(y) * image.Width() + x) + c;
                    const std::size_t from = 2 * (std::size_t(y + part.top) * corrected.Width() + x + part.left) + c;
                    largest = std::max(largest, double(std::abs(image.GetData()[at] - corrected.GetData()[from])));
                    moved = std::max(moved, double(std::abs(image.GetData()[at] - uncorrected[at])));
                }
        EXPECT_EQ(largest, 0.0);
        EXPECT_GT(moved, 0.01) << "the correction changed the wave";
    }
}

// The shape solve and the fit can take long: each shows a time bar whose
// Stop ends it, the solve with "Calculation Aborted", the fit with the log
// line and no summary; work after a stop runs normally. A fit that fails
// still leaves the window as any fit does.
// Peaks shown on the wave's window are the analysis' first peaks: moved into
// the region, counted in the histogram and its one type, and the model
// steps are open at once.
TEST_F(AberrationWindows, AnalysisTakesThePeaksShownOnTheWave)
{
    const int n = 128;
    // The lattice with modulus 0.5 in its left half and 1 in its right half.
    std::vector<Cd> psi = LatticeWave(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n / 2; ++x)
            psi[std::size_t(y) * n + x] *= 0.5;
    TImageWindow* window = ShowWave(ToImage(psi, n, n, 0.2f), QStringLiteral("peaked wave"));
    ApplicationIERecord().microscope.voltage = 300;
    struct Given {
        double x, y;
        float value;
        int type;
    };
    const Given given[] = {{40.5, 50.0, 1.5f, 0}, {64.0, 64.0, 2.5f, 2}, {80.0, 70.25, 2.0f, 1}};
    const TRGBAColor typed{0.0f, 0.5f, 1.0f, 1.0f};
    auto* list = new TPeakList;
    for (const Given& g : given) {
        TPeak p;
        p.x = g.x;
        p.y = g.y;
        p.value = g.value;
        p.third = g.type;
        if (g.type)
            p.colour = typed;
        list->AddPeak(&p);
    }
    window->AddDisplayObject(list);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    const TIntRect region = analysis->AnalysisRegion();
    EXPECT_EQ(region.left, 0); // a 128-pixel wave is its own region
    ASSERT_EQ(analysis->Peaks().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(analysis->Peaks()[i].x, given[i].x - region.left);
        EXPECT_DOUBLE_EQ(analysis->Peaks()[i].y, given[i].y - region.top);
    }
    EXPECT_TRUE(analysis->findChild<QPushButton*>(QStringLiteral("distanceMatrix"))->isEnabled());
    EXPECT_TRUE(analysis->findChild<QPushButton*>(QStringLiteral("createSymmetrizedWave"))->isEnabled());
    auto* types = analysis->findChild<QListWidget*>(QStringLiteral("peakTypes"));
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->item(0)->text(), QStringLiteral("1.50 - 2.50"));
    // The given peaks keep their types and colours.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(analysis->WavePeaks()[i].third, given[i].type);
        EXPECT_EQ(analysis->Peaks()[i].third, given[i].type);
        EXPECT_FLOAT_EQ(analysis->WavePeaks()[i].colour.blue, given[i].type ? 1.0f : 0.0f);
    }
    // The search range starts 1 % of the wave's modulus range below the
    // lowest modulus at the peaks (rounded positions), up to the maximum.
    ASSERT_EQ(analysis->ExitWave().GetComplexDisplayMode(), int(kShowModulus));
    double lo = 1e30, hi = -1e30;
    for (const Cd& v : psi) {
        lo = std::min(lo, std::abs(v));
        hi = std::max(hi, std::abs(v));
    }
    const double atPeaks = std::min({std::abs(psi[std::size_t(50) * n + 41]), std::abs(psi[std::size_t(64) * n + 64]),
                                     std::abs(psi[std::size_t(70) * n + 80])});
    const double tolerance = 1e-5 * std::max(1.0, hi);
    EXPECT_NEAR(Child<QLineEdit>(analysis, "minPeakValue")->text().toDouble(), atPeaks - 0.01 * (hi - lo), tolerance);
    EXPECT_NEAR(Child<QLineEdit>(analysis, "maxPeakValue")->text().toDouble(), hi, tolerance);
    // The window's own copy: the source list is untouched by the analysis.
    EXPECT_EQ(list->GetCount(), 3);
    analysis->close();
}

TEST_F(AberrationWindows, AnalysisShapeSolveAndFitStopFromTheirTimeBarsOrFail)
{
    const int n = 128;
    TImageWindow* window = ShowWave(ToImage(LatticeWave(n), n, n, 0.2f), QStringLiteral("lattice"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    Child<QLineEdit>(analysis, "maxR")->setText(QStringLiteral("4"));
    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    Child<QPushButton>(analysis, "distanceMatrix")->click();
    auto* shapes = Child<QPushButton>(analysis, "shapeFunction");
    ASSERT_TRUE(shapes->isEnabled()) << analysis->LastMessage().toStdString();
    auto* symmetrize = Child<QPushButton>(analysis, "symmetrize");
    {
        TTimeBarStopper stopper(QStringLiteral("Generating Radial Shape Functions. This might take a while"));
        testsupport::AlertRecorder alerts;
        shapes->click();
        EXPECT_EQ(stopper.remaining, QStringLiteral("No Time estimate available. Be patient or Cancel"));
        EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Calculation Aborted")});
        EXPECT_FALSE(symmetrize->isEnabled());
        EXPECT_FALSE(gStopCalculation);
    }
    shapes->click();
    ASSERT_TRUE(symmetrize->isEnabled()) << analysis->LastMessage().toStdString();
    symmetrize->click();
    auto* fit = Child<QPushButton>(analysis, "fitAberrations");
    ASSERT_TRUE(fit->isEnabled()) << analysis->LastMessage().toStdString();
    const TLogHandler saved = CurrentLogHandler();
    gAberrationWindowsLog.clear();
    SetLogHandler(&RecordAberrationWindowsLog);
    {
        TTimeBarStopper stopper(QStringLiteral("Solving for Aberration Coefficients. This might take a while"));
        fit->click();
        EXPECT_EQ(stopper.remaining, QStringLiteral("No Time estimate available. Be patient or Cancel"));
    }
    SetLogHandler(saved);
    const QString text = gAberrationWindowsLog.join(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("User Terminated the algorithm!\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Relative Change"))) << "stopped before the first pass";
    EXPECT_EQ(Child<QListWidget>(analysis, "aberrations2")->count(), 0);
    EXPECT_FALSE(gStopCalculation);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TTimeBar*>(w) && w->isVisible()) << "the bars close with their work";

    // Nothing ticked: the fit fails with its message and the log line, and
    // the commands after a fit are there all the same.
    Child<QPushButton>(analysis, "resetAnalysis")->click();
    EXPECT_FALSE(Child<QPushButton>(analysis, "printAberrations")->isEnabled());
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    ASSERT_TRUE(fit->isEnabled()) << analysis->LastMessage().toStdString();
    for (const char* name : {"c02", "c03", "c11", "c04", "c12", "c05", "c13", "c21", "c06", "c22"})
        Child<QCheckBox>(analysis, name)->setChecked(false);
    gAberrationWindowsLog.clear();
    SetLogHandler(&RecordAberrationWindowsLog);
    testsupport::AlertRecorder alerts;
    fit->click();
    SetLogHandler(saved);
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Please select a specific Aberration to test")});
    EXPECT_TRUE(gAberrationWindowsLog.join(QString()).contains(QStringLiteral("Error occured in the fitting routine\n")));
    for (const char* name : {"createAberratedWave", "applyAberrations", "correctAberrations", "printAberrations"})
        EXPECT_TRUE(Child<QPushButton>(analysis, name)->isEnabled()) << name;
    EXPECT_EQ(Child<QPushButton>(analysis, "checkFocus")->text(), QStringLiteral("Check Focus"));
}

// "Show Phase Difference" during the fit: each pass opens a window
// "Phase Difference Image" with the cross-spectrum phase on the spiral
// (centred, nothing beyond the spiral's reach). A stop after a pass keeps
// that pass's lines in both lists.
TEST_F(AberrationWindows, AnalysisFitShowsEveryPassesPhaseDifferenceAndAStopKeepsTheLastPass)
{
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    Aberrations a;
    a.a2 = 10;
    TImageWindow* window = ShowWave(ToImage(Aberrate(LatticeWave(n), n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("astigmatic"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    for (const char* name : {"c03", "c11"})
        Child<QCheckBox>(analysis, name)->setChecked(false);
    Child<QLineEdit>(analysis, "maxR")->setText(QStringLiteral("4"));
    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    auto* fit = Child<QPushButton>(analysis, "fitAberrations");
    ASSERT_TRUE(fit->isEnabled()) << analysis->LastMessage().toStdString();
    auto* spiral = Child<QCheckBox>(analysis, "testSpiral");
    EXPECT_EQ(spiral->text(), QStringLiteral("Show Phase Difference"));
    spiral->setChecked(true);
    auto phaseWindows = [] {
        QList<TImageWindow*> found;
        for (TImageWindow* w : ImageWindowList())
            if (w->Image() && w->Image()->GetName() == QStringLiteral("Phase Difference Image"))
                found << w;
        return found;
    };
    const TLogHandler saved = CurrentLogHandler();
    gAberrationWindowsLog.clear();
    SetLogHandler(&RecordAberrationWindowsLog);
    fit->click();
    SetLogHandler(saved);
    const int passes = int(gAberrationWindowsLog.join(QString()).count(QStringLiteral("Relative Change")));
    ASSERT_GE(passes, 2);
    const QList<TImageWindow*> shown = phaseWindows();
    ASSERT_EQ(shown.size(), passes);
    const TImage* phase = shown.front()->Image();
    ASSERT_FALSE(phase->IsComplex());
    ASSERT_EQ(phase->Width(), n);
    ASSERT_EQ(phase->Height(), n);
    int onSpiral = 0;
    for (int i = 0; i < n * n; ++i) {
        const float v = phase->GetData()[i];
        EXPECT_LE(std::abs(v), float(M_PI) + 1e-5f);
        onSpiral += v != 0;
    }
    EXPECT_GE(onSpiral, 16);
    EXPECT_EQ(phase->GetData()[0], 0.0f) << "the corner lies beyond the spiral";
    for (TImageWindow* w : shown) {
        w->SetModified(false);
        delete w;
    }

    // Stop as soon as the first pass has shown its image.
    Child<QPushButton>(analysis, "resetAnalysis")->click();
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    ASSERT_TRUE(fit->isEnabled()) << analysis->LastMessage().toStdString();
    const TProcessEventsHandler events = InstalledProcessEventsHandler();
    SetProcessEventsHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (phaseWindows().isEmpty())
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* bar = qobject_cast<TTimeBar*>(w); bar && bar->isVisible())
                bar->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        stopper.stop();
    });
    stopper.start(0);
    gAberrationWindowsLog.clear();
    SetLogHandler(&RecordAberrationWindowsLog);
    fit->click();
    SetLogHandler(saved);
    SetProcessEventsHandler(events);
    const QString text = gAberrationWindowsLog.join(QString());
    EXPECT_EQ(text.count(QStringLiteral("Relative Change")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("User Terminated the algorithm!\n")));
    EXPECT_EQ(phaseWindows().size(), 1);
    auto* fitted = Child<QListWidget>(analysis, "aberrations");
    auto* summary = Child<QListWidget>(analysis, "aberrations2");
    ASSERT_EQ(fitted->count(), 2);
    EXPECT_TRUE(fitted->item(0)->text().startsWith(QStringLiteral("C02x = ")));
    ASSERT_EQ(summary->count(), 1);
    EXPECT_TRUE(summary->item(0)->text().startsWith(QStringLiteral("2-Ast = "))) << summary->item(0)->text().toStdString();
}

// Every pass of the fit shows its corrected region while the run goes on:
// the region of the exit wave corrected with the table of that pass (no
// defocus), in the display mode the region had; the exit wave stays.
TEST_F(AberrationWindows, AnalysisFitPreviewsTheCorrectedRegionAfterEveryPass)
{
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    Aberrations a;
    a.a2 = 10;
    TImageWindow* window = ShowWave(ToImage(Aberrate(LatticeWave(n), n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("astigmatic"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    for (const char* name : {"c03", "c11"})
        Child<QCheckBox>(analysis, name)->setChecked(false);
    Child<QLineEdit>(analysis, "maxR")->setText(QStringLiteral("4"));
    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    auto* fit = Child<QPushButton>(analysis, "fitAberrations");
    ASSERT_TRUE(fit->isEnabled()) << analysis->LastMessage().toStdString();
    const int mode = analysis->Region().GetComplexDisplayMode();
    const TImage wave(analysis->ExitWave());

    // Looked at whenever the run lets the interface work.
    const TProcessEventsHandler events = InstalledProcessEventsHandler();
    SetProcessEventsHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    const TImage* seen = &analysis->Region();
    int previews = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (&analysis->Region() == seen)
            return;
        seen = &analysis->Region();
        ++previews;
        QString message;
        const auto expected = CorrectedRegion(analysis->ExitWave(), analysis->AnalysisRegion(),
                                              analysis->Tables().fitted, analysis->Wavelength(), &message);
        ASSERT_TRUE(expected) << message.toStdString();
        ASSERT_EQ(seen->Width(), expected->Width());
        ASSERT_EQ(seen->Height(), expected->Height());
        const auto* got = reinterpret_cast<const std::complex<float>*>(seen->GetData());
        const auto* want = reinterpret_cast<const std::complex<float>*>(expected->GetData());
        for (int i = 0; i < seen->Width() * seen->Height(); i += 97)
            EXPECT_LT(std::abs(got[i] - want[i]), 1e-4f * (1.0f + std::abs(want[i]))) << "pixel " << i;
        EXPECT_EQ(seen->GetComplexDisplayMode(), mode);
    });
    watcher.start(0);
    const TLogHandler saved = CurrentLogHandler();
    gAberrationWindowsLog.clear();
    SetLogHandler(&RecordAberrationWindowsLog);
    fit->click();
    SetLogHandler(saved);
    watcher.stop();
    SetProcessEventsHandler(events);
    const int passes = int(gAberrationWindowsLog.join(QString()).count(QStringLiteral("Relative Change")));
    ASSERT_GE(passes, 2);
    EXPECT_EQ(previews, passes) << "one preview per pass, shown during the run";
    const auto* before = reinterpret_cast<const std::complex<float>*>(wave.GetData());
    const auto* after = reinterpret_cast<const std::complex<float>*>(analysis->ExitWave().GetData());
    for (int i = 0; i < n * n; i += 61)
        EXPECT_EQ(before[i], after[i]) << "the exit wave is not changed";
}

// "Create Aberration Corrected Wave" after the fit: a window "Corrected
// ExitWave" with the exit wave times exp(-i chi) of the fitted table (chi
// written out here) below 1.5 1/A and nothing above, which brings back the
// wave the test aberrated.
TEST_F(AberrationWindows, AnalysisCreatesTheCorrectedWaveInAWindowOfItsOwn)
{
    const int n = 128;
    const double sampling = 0.2, lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = LatticeWave(n);
    Aberrations a;
    a.a2 = 10;
    a.a2Angle = 30;
    const std::vector<Cd> aberrated = Aberrate(truth, n, n, sampling, lambda, a, -1);
    TImageWindow* window = ShowWave(ToImage(aberrated, n, n, float(sampling)), QStringLiteral("astigmatic"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    // The range tool shows its pictures, one for off and one for on, and no text.
    auto* range = Child<QToolButton>(analysis, "selectPeakRange");
    EXPECT_TRUE(range->text().isEmpty());
    ASSERT_FALSE(range->icon().isNull());
    EXPECT_NE(range->icon().pixmap(32, QIcon::Normal, QIcon::Off).toImage(),
              range->icon().pixmap(32, QIcon::Normal, QIcon::On).toImage());

    auto* create = Child<QPushButton>(analysis, "createAberratedWave");
    EXPECT_EQ(create->text(), QStringLiteral("Create Aberration Corrected Wave"));
    EXPECT_FALSE(create->isEnabled()) << "nothing fitted yet";
    Child<QCheckBox>(analysis, "c03")->setChecked(false);
    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    Child<QPushButton>(analysis, "fitAberrations")->click();
    ASSERT_TRUE(create->isEnabled()) << analysis->LastMessage().toStdString();
    const int windows = ImageWindowList().size();
    create->click();
    ASSERT_EQ(ImageWindowList().size(), windows + 1);
    TImageWindow* shown = ImageWindowList().last();
    const TImage* corrected = shown->Image();
    ASSERT_NE(corrected, nullptr);
    EXPECT_EQ(corrected->GetName(), QStringLiteral("Corrected ExitWave"));
    ASSERT_TRUE(corrected->IsComplex());
    ASSERT_EQ(corrected->Width(), n);
    ASSERT_EQ(corrected->Height(), n);

    // The same steps written out: chi = sum (g lambda)^N (re cos m phi + im sin m phi) of the
    // fitted entries, C10 with re only.
    const TAberrationTable& fitted = analysis->Tables().fitted;
    const int entries[][3] = {{1, 0, 2}, {0, 2, 2}, {1, 1, 3}, {0, 3, 3}, {0, 4, 4}, {1, 2, 4},
                              {0, 5, 5}, {1, 3, 5}, {2, 1, 5}, {0, 6, 6}, {2, 2, 6}};
    auto lowPassed = [n, sampling, lambda, &fitted, &entries](std::vector<Cd> psi, bool correct) {
        Dft1(psi, n, n, true, -1);
        Dft1(psi, n, n, false, -1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double kx = (j <= n / 2 ? j : j - n) / (n * sampling);
                const double ky = (i <= n / 2 ? i : i - n) / (n * sampling);
                Cd& z = psi[std::size_t(i) * n + j];
                if (kx * kx + ky * ky >= 2.25) {
                    z = 0;
                    continue;
                }
                if (!correct)
                    continue;
                const double gl = std::sqrt(kx * kx + ky * ky) * lambda, phi = std::atan2(ky, kx);
                double chi = 0;
                for (const auto& e : entries) {
                    const TAberrationCoefficient& c = fitted[e[0]][e[1]];
                    const double im = e[1] == 0 ? 0.0 : double(c.im);
                    chi += std::pow(gl, e[2]) * (double(c.re) * std::cos(e[1] * phi) + im * std::sin(e[1] * phi));
                }
                z *= std::polar(1.0, -chi);
            }
        Dft1(psi, n, n, true, 1);
        Dft1(psi, n, n, false, 1);
        return psi;
    };
    const auto* values = reinterpret_cast<const float*>(corrected->GetData());
    EXPECT_LT(MaxDifference(values, lowPassed(aberrated, true)), 1e-4);
    // Against the wave before the aberration: far closer than the aberrated wave was.
    const std::vector<Cd> target = lowPassed(truth, false), before = lowPassed(aberrated, false);
    double after2 = 0, before2 = 0;
    for (std::size_t p = 0; p < target.size(); ++p) {
        after2 += std::norm(Cd(values[2 * p], values[2 * p + 1]) - target[p]);
        before2 += std::norm(before[p] - target[p]);
    }
    EXPECT_LT(std::sqrt(after2 / before2), 0.2) << std::sqrt(after2 / before2);
    // Reset starts again: no corrected wave until the next fit.
    Child<QPushButton>(analysis, "resetAnalysis")->click();
    EXPECT_FALSE(create->isEnabled());
}

// The group curves lie under the rulers: a ruler's band drawn across a
// group's entries tints them, as it tints the histogram.
TEST_F(AberrationWindows, HistogramRulersLieOverTheGroupCurves)
{
    TPeakHistogramDisplay histogram;
    histogram.resize(400, 240);
    std::vector<float> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(1.0f + float(i) / 49.0f);
    histogram.SetPeakValues(values);
    ASSERT_TRUE(histogram.HasValues());
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(5);
    const double first = histogram.Data().x.front(), last = histogram.Data().x.back();
    DragOnHistogram(&histogram, first, last);
    ASSERT_TRUE(histogram.AddPeakGroup());
    histogram.RemoveRulers(); // the group stays, without its band
    const TPeakGroup g = histogram.PeakGroups().front();
    const QRgb group = QColor::fromRgbF(g.colour.red, g.colour.green, g.colour.blue).rgb();

    // Pixels wholly inside the group's curve, between its first and last entries.
    const TPlotView view = histogram.CurrentView();
    const int from = DataToScreen(histogram.Plot(), view, first, 0).x() + 4;
    const int to = DataToScreen(histogram.Plot(), view, last, 0).x() - 4;
    const QImage before = histogram.grab().toImage();
    std::vector<QPoint> onCurve;
    for (int y = view.frame.top + 2; y < view.frame.bottom - 1; ++y)
        for (int x = from; x <= to; ++x)
            if (before.pixel(x, y) == group)
                onCurve.emplace_back(x, y);
    ASSERT_GT(onCurve.size(), 20u);

    // A new ruler over the whole range: its band (red, half opaque) covers the curve.
    SetCurrentTool(5);
    DragOnHistogram(&histogram, first, last);
    ASSERT_NE(histogram.RangeRuler(), nullptr);
    ASSERT_TRUE(histogram.RangeRuler()->IsFilled());
    const QImage after = histogram.grab().toImage();
    const double a = 128.0 / 255.0;
    int tinted = 0;
    for (const QPoint& p : onCurve) {
        const QColor c(after.pixel(p));
        tinted += std::abs(c.red() - (a * 255 + (1 - a) * qRed(group))) <= 3
                  && std::abs(c.green() - (1 - a) * qGreen(group)) <= 3
                  && std::abs(c.blue() - (1 - a) * qBlue(group)) <= 3;
    }
    EXPECT_GT(tinted, int(onCurve.size()) * 9 / 10) << tinted << " of " << onCurve.size();
}

// The histogram has a frame, no complex-mode label over its plot (its data
// are complex only to pair x with counts), and rulers drawn past the plot
// into the margins are not cut off.
TEST_F(AberrationWindows, HistogramFrameNoModeLabelAndRulersInTheMargins)
{
    TPeakHistogramDisplay histogram;
    histogram.resize(400, 240);
    std::vector<float> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(1.0f + float(i) / 49.0f);
    histogram.SetPeakValues(values);
    ASSERT_TRUE(histogram.HasValues());
    const TPlotView view = histogram.CurrentView();
    const QImage plain = histogram.grab().toImage();
    EXPECT_EQ(QColor(plain.pixel(0, 120)), QColor(Qt::black)) << "the widget frame";
    int inked = 0;
    for (int y = 3; y < view.frame.top - 2; ++y)
        for (int x = 3; x < 390; ++x)
            inked += QColor(plain.pixel(x, y)) != QColor(Qt::white);
    EXPECT_EQ(inked, 0) << "nothing is written above the plot";

    // A ruler over the whole range, then the view narrowed a little on the
    // right: the ruler's right end now lies in the right margin and shows there.
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(5);
    const double first = histogram.Data().x.front(), last = histogram.Data().x.back();
    DragOnHistogram(&histogram, first, last);
    ASSERT_NE(histogram.RangeRuler(), nullptr);
    const double perPixel = (last - first) / (view.frame.right - view.frame.left);
    histogram.SetShownRanges(float(first), float(last - 4 * perPixel), histogram.Plot().yMin, histogram.Plot().yMax);
    const int s2 = DataToScreen(histogram.Plot(), histogram.CurrentView(),
                                std::max(histogram.RangeRuler()->StartX(), histogram.RangeRuler()->EndX()), 0).x();
    ASSERT_GT(s2, view.frame.right + 1);
    ASSERT_LT(s2, 395);
    const QImage ruled = histogram.grab().toImage();
    int lineRows = 0;
    for (int y = view.frame.top + 2; y < view.frame.bottom - 2; ++y)
        lineRows += QColor(ruled.pixel(s2, y)) != QColor(Qt::white);
    EXPECT_GT(lineRows, (view.frame.bottom - view.frame.top) / 2);
}

TEST_F(AberrationWindows, AnalysisPeakGroupsFromTheHistogramTypeTheShapes)
{
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    Aberrations a;
    a.a2 = 10;
    a.a2Angle = 30;
    TImageWindow* window = ShowWave(ToImage(Aberrate(TwoSpeciesWave(n), n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("two species"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    const auto tools = std::make_unique<TToolWindow>();
    auto* histogram = Child<TPeakHistogramDisplay>(analysis, "peakHistogram");
    auto* types = Child<QListWidget>(analysis, "peakTypes");
    auto* add = Child<QPushButton>(analysis, "addPeakGroup");
    auto* range = Child<QToolButton>(analysis, "selectPeakRange");
    // Both species: phases from 0.2 rad up.
    SearchIn(analysis, 2);
    Child<QLineEdit>(analysis, "minPeakValue")->setText(QStringLiteral("0.2"));
    Child<QPushButton>(analysis, "findPeaks")->click();
    ASSERT_GE(analysis->Peaks().size(), 200u) << analysis->LastMessage().toStdString();
    ASSERT_TRUE(histogram->HasValues());
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->item(0)->text(), QString::asprintf("%.2f - %.2f", double(histogram->MinValue()),
                                                        double(histogram->MaxValue())));
    // The two species sit near 0.4 and 0.8 rad (the astigmatism blurs them a little).
    const float middle = 0.5f * (histogram->MinValue() + histogram->MaxValue());
    int weak = 0;
    for (const TPeak& p : analysis->WavePeaks())
        weak += p.value < middle;
    EXPECT_GT(weak, 60);
    EXPECT_LT(weak, int(analysis->WavePeaks().size()) - 60);
    // The counts are shown with room: a tenth of their span below, a fifth above.
    {
        const std::vector<float>& counts = histogram->Data().counts;
        const double m = *std::min_element(counts.begin(), counts.end());
        const double M = *std::max_element(counts.begin(), counts.end());
        ASSERT_GT(M, m);
        EXPECT_NEAR(histogram->Plot().yMin, m - (M - m) / 10, 1e-4);
        EXPECT_NEAR(histogram->Plot().yMax, M + (M - m) / 5, 1e-4);
        EXPECT_NEAR(histogram->Plot().xMin, histogram->Data().x.front(), 1e-6);
        EXPECT_NEAR(histogram->Plot().xMax, histogram->Data().x.back(), 1e-6);
    }

    // A ruler over each half of the histogram, each made a group.
    EXPECT_FALSE(add->isEnabled());
    const std::pair<double, double> halves[] = {{histogram->Data().x.front(), middle},
                                                {middle + 0.01, histogram->Data().x.back()}};
    for (const auto& [lo, hi] : halves) {
        range->click();
        EXPECT_EQ(GetCurrentTool(), 5);
        DragOnHistogram(histogram, lo, hi);
        ASSERT_TRUE(add->isEnabled()) << "a released ruler arms the button";
        ASSERT_TRUE(histogram->RangeRuler());
        EXPECT_TRUE(histogram->RangeRuler()->IsFilled()) << "a released ruler shows its band";
        add->click();
        EXPECT_FALSE(add->isEnabled());
        EXPECT_FALSE(range->isChecked());
    }
    ASSERT_EQ(histogram->PeakGroups().size(), 2u);
    EXPECT_FALSE(Child<QCheckBox>(analysis, "useSinglePeakType")->isChecked());
    ASSERT_EQ(types->count(), 2);
    const TPeakGroup& g0 = histogram->PeakGroups()[0];
    const TPeakGroup& g1 = histogram->PeakGroups()[1];
    EXPECT_EQ(types->item(1)->text(), QString::asprintf("%.2f - %.2f", double(g1.lower), double(g1.upper)));
    // Group colours: the curve's hue stepped by a quarter and a half turn.
    const QColor curve = QColor::fromRgbF(histogram->Plot().colors.front().red, histogram->Plot().colors.front().green,
                                          histogram->Plot().colors.front().blue);
    const double hue0 = std::max(0.0f, curve.hsvHueF());
    EXPECT_NEAR(QColor::fromRgbF(g0.colour.red, g0.colour.green, g0.colour.blue).hsvHueF(),
                std::fmod(hue0 + 0.25, 1.0), 0.01);
    EXPECT_NEAR(QColor::fromRgbF(g1.colour.red, g1.colour.green, g1.colour.blue).hsvHueF(),
                std::fmod(hue0 + 0.5, 1.0), 0.01);
    for (const TPeak& p : analysis->WavePeaks()) {
        const TPeakGroup& g = p.value <= g0.upper ? g0 : g1;
        if (p.value >= g.lower && p.value <= g.upper)
            EXPECT_FLOAT_EQ(p.colour.red, g.colour.red);
    }
    // A new search replaces the histogram's data; the groups keep their rulers,
    // and dragging one still sets its group's range.
    Child<QPushButton>(analysis, "findPeaks")->click();
    ASSERT_EQ(histogram->PeakGroups().size(), 2u);
    ASSERT_EQ(histogram->Rulers().size(), 2);
    {
        TGraphRuler* first = histogram->Rulers().front();
        for (TGraphRuler* r : histogram->Rulers())
            if (std::min(r->StartX(), r->EndX()) < std::min(first->StartX(), first->EndX()))
                first = r;
        const double keptLower = std::min(first->StartX(), first->EndX());
        const double newUpper = 0.5 * (keptLower + middle);
        SetCurrentTool(0);
        const QPoint end = first->EndX() > first->StartX() ? first->EndPixel() : first->StartPixel();
        const QPoint to(DataToScreen(histogram->Plot(), histogram->CurrentView(), newUpper, 0).x(), end.y());
        QTest::mousePress(histogram, Qt::LeftButton, {}, end);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), histogram->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(histogram, &move);
        QTest::mouseRelease(histogram, Qt::LeftButton, {}, to);
        const TPeakGroup& moved = histogram->PeakGroups()[0];
        EXPECT_NEAR(moved.upper, newUpper, 2 * histogram->Data().binWidth);
        EXPECT_EQ(types->item(0)->text(), QString::asprintf("%.2f - %.2f", double(moved.lower), double(moved.upper)));
    }
    auto* finalize = Child<QPushButton>(analysis, "apply");
    ASSERT_TRUE(finalize->isEnabled());
    finalize->click();
    EXPECT_TRUE(histogram->Rulers().isEmpty());
    EXPECT_FALSE(finalize->isEnabled());
    EXPECT_EQ(histogram->PeakGroups().size(), 2u) << "finalizing keeps the groups";

    // Step by step: distance matrix, shapes of both species, motif, fit.
    auto* shapes = Child<QPushButton>(analysis, "shapeFunction");
    auto* motif = Child<QPushButton>(analysis, "symmetrize");
    EXPECT_FALSE(shapes->isEnabled());
    Child<QPushButton>(analysis, "distanceMatrix")->click();
    ASSERT_NE(analysis->ShapeModel(), nullptr);
    EXPECT_EQ(analysis->ShapeModel()->TypeCount(), 2);
    const int R = analysis->ShapeModel()->maxRadius;
    EXPECT_EQ(analysis->ShapeModel()->DesignColumns(), 2 * (R + 1) + 1);
    ASSERT_TRUE(shapes->isEnabled());
    EXPECT_FALSE(motif->isEnabled());
    shapes->click();
    auto* spin = Child<QSpinBox>(analysis, "spinBox");
    ASSERT_TRUE(spin->isEnabled());
    EXPECT_EQ(spin->maximum(), 2);
    auto* shapeView = Child<TImageWidget>(analysis, "atomicShapeWidget");
    ASSERT_NE(shapeView->Image(), nullptr);
    EXPECT_EQ(shapeView->Image()->Width(), 2 * R);
    auto* realPart = Child<TGraphWidget>(analysis, "RealPartS");
    ASSERT_TRUE(realPart->HasData());
    // Edit > Copy takes the profile plot that has the focus, and only then.
    ClearScrap();
    EXPECT_FALSE(testsupport::ItemReachable(analysis, "actionCopy")) << "no plot has the focus";
    realPart->setFocus();
    ASSERT_TRUE(testsupport::TriggerReachableItem(analysis, "actionCopy"));
    {
        auto* copied = dynamic_cast<TImage*>(FirstScrapObject());
        ASSERT_NE(copied, nullptr);
        ASSERT_EQ(copied->Width(), realPart->Image()->Width());
        EXPECT_EQ(copied->GetPixelValue(1, 0), realPart->Image()->GetPixelValue(1, 0));
    }
    ClearScrap();
    EXPECT_EQ(realPart->Image()->Width(), R * 4) << "the profile oversampled by 4";
    // Real part of exp(i phase) at the centre: cos 0.8 for the strong, cos 0.4 for the weak species.
    auto centre = [&] {
        const TImage* picture = shapeView->Image();
        const std::size_t at = std::size_t(R) * 2 * R + R;
        return double(picture->GetData()[picture->IsComplex() ? 2 * at : at]);
    };
    const double first = centre();
    spin->setValue(2);
    const double second = centre();
    EXPECT_EQ(realPart->Image()->Width(), R);
    const bool weakFirst = g0.upper < g1.lower;
    EXPECT_GT(weakFirst ? first - second : second - first, 0.15) << first << " " << second;
    ASSERT_TRUE(motif->isEnabled());
    motif->click();
    ASSERT_NE(analysis->Reference(), nullptr);
    auto* fit = Child<QPushButton>(analysis, "fitAberrations");
    ASSERT_TRUE(fit->isEnabled());
    Child<QCheckBox>(analysis, "c03")->setChecked(false);
    fit->click();
    EXPECT_TRUE(analysis->LastMessage().isEmpty()) << analysis->LastMessage().toStdString();
    const TAberrationValue v = AberrationMagnitudeAngle(analysis->Tables().fitted[0][2], 2, 2.0, lambda);
    EXPECT_NEAR(v.magnitude, 10, 2.0);

    // A new region keeps the model, given the region's peaks; the reference,
    // the profiles and the steps after the distance matrix start again.
    {
        const auto tools = std::make_unique<TToolWindow>();
        SetCurrentTool(2);
        DragOnView(Child<TImageWidget>(analysis, "exitWave"), QPoint(20, 30), QPoint(80, 70));
        SetCurrentTool(0);
    }
    ASSERT_NEAR(analysis->AnalysisRegion().left, 20, 1);
    ASSERT_NE(analysis->ShapeModel(), nullptr);
    ASSERT_NE(analysis->ShapeModel()->Peaks(), nullptr);
    EXPECT_EQ(std::size_t(analysis->ShapeModel()->Peaks()->GetCount()), analysis->Peaks().size());
    EXPECT_NE(shapeView->Image(), nullptr);
    EXPECT_EQ(analysis->Reference(), nullptr);
    EXPECT_FALSE(realPart->HasData());
    for (QPushButton* step : {shapes, motif, fit})
        EXPECT_FALSE(step->isEnabled()) << step->objectName().toStdString();
    EXPECT_TRUE(Child<QPushButton>(analysis, "distanceMatrix")->isEnabled());

    // Clearing leaves one whole-range line and no groups.
    Child<QPushButton>(analysis, "clear")->click();
    EXPECT_TRUE(histogram->PeakGroups().empty());
    ASSERT_EQ(types->count(), 1);
    EXPECT_TRUE(Child<QCheckBox>(analysis, "useSinglePeakType")->isChecked());
}

// A ruler narrower than an entry, between two entry centres, still makes a
// group: no entry to colour, but its range is listed and the peaks whose
// values lie in it take its type.
TEST_F(AberrationWindows, AnalysisPeakGroupBetweenTwoEntriesStillTypesItsPeaks)
{
    const int n = 128;
    TImageWindow* window = ShowWave(ToImage(TwoSpeciesWave(n), n, n, 0.2f), QStringLiteral("two species"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    const auto tools = std::make_unique<TToolWindow>();
    auto* histogram = Child<TPeakHistogramDisplay>(analysis, "peakHistogram");
    auto* types = Child<QListWidget>(analysis, "peakTypes");
    auto* add = Child<QPushButton>(analysis, "addPeakGroup");
    SearchIn(analysis, 2);
    Child<QLineEdit>(analysis, "minPeakValue")->setText(QStringLiteral("0.2"));
    Child<QPushButton>(analysis, "findPeaks")->click();
    ASSERT_TRUE(histogram->HasValues()) << analysis->LastMessage().toStdString();
    const std::vector<float>& x = histogram->Data().x;
    const double width = histogram->Data().binWidth;
    ASSERT_GE(x.size(), 3u);
    // The middle half of the gap between two centres that holds a peak value.
    std::size_t gap = x.size();
    for (const TPeak& p : analysis->WavePeaks())
        for (std::size_t j = 0; j + 1 < x.size() && gap == x.size(); ++j)
            if (p.value > x[j] + width / 4 && p.value < x[j + 1] - width / 4)
                gap = j;
    ASSERT_LT(gap, x.size() - 1);
    QSignalSpy added(histogram, &TPeakHistogramDisplay::peakTypeAdded);
    Child<QToolButton>(analysis, "selectPeakRange")->click();
    DragOnHistogram(histogram, x[gap] + width / 4, x[gap + 1] - width / 4);
    ASSERT_EQ(added.count(), 1);
    EXPECT_TRUE(added.front().front().toBool());
    ASSERT_TRUE(add->isEnabled());
    const TGraphRuler* ruler = histogram->RangeRuler();
    ASSERT_NE(ruler, nullptr);
    const float lower = float(std::min(ruler->StartX(), ruler->EndX()));
    const float upper = float(std::max(ruler->StartX(), ruler->EndX()));
    ASSERT_GT(lower, x[gap]);
    ASSERT_LT(upper, x[gap + 1]);
    add->click();
    ASSERT_EQ(histogram->PeakGroups().size(), 1u);
    const TPeakGroup g = histogram->PeakGroups().front();
    EXPECT_EQ(g.entryCount, 0);
    EXPECT_EQ(g.firstEntry, int(gap + 1));
    EXPECT_EQ(g.type, 0);
    EXPECT_FLOAT_EQ(g.lower, lower);
    EXPECT_FLOAT_EQ(g.upper, upper);
    EXPECT_FALSE(add->isEnabled());
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->item(0)->text(), QString::asprintf("%.2f - %.2f", double(lower), double(upper)));
    auto* finalize = Child<QPushButton>(analysis, "apply");
    ASSERT_TRUE(finalize->isEnabled());
    finalize->click();
    int inRange = 0;
    for (const TPeak& p : analysis->WavePeaks())
        if (p.value >= lower && p.value <= upper) {
            ++inRange;
            EXPECT_FLOAT_EQ(p.colour.red, g.colour.red);
            EXPECT_FLOAT_EQ(p.colour.green, g.colour.green);
        }
    EXPECT_GE(inRange, 1);
    // A second group takes the next type.
    Child<QToolButton>(analysis, "selectPeakRange")->click();
    DragOnHistogram(histogram, x[gap + 1], x.back());
    add->click();
    ASSERT_EQ(histogram->PeakGroups().size(), 2u);
    EXPECT_EQ(histogram->PeakGroups()[1].type, 1);
    EXPECT_GT(histogram->PeakGroups()[1].entryCount, 0);
}

TEST_F(AberrationWindows, AnalysisRegionFollowsTheSelectionAsASquare)
{
    // 200 x 160: the default region is the central 128 x 128 square. A weak
    // phase grating exp(i eps cos(2 pi x / 8 px)).
    const double eps = 0.01;
    std::vector<Cd> grating(std::size_t(200) * 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x)
            grating[std::size_t(y) * 200 + x] = std::polar(1.0, eps * std::cos(2 * kPiT * x / 8));
    ApplicationIERecord().microscope.voltage = 300;
    TImageWindow* window = ShowWave(ToImage(grating, 200, 160, 0.2f), QStringLiteral("grating"));
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    TIntRect r = analysis->AnalysisRegion();
    EXPECT_EQ(r.left, 36);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right, 164);
    EXPECT_EQ(r.bottom, 144);
    auto* view = Child<TImageWidget>(analysis, "exitWave");
    ASSERT_NE(view->Selection(), nullptr) << "the region is shown as the selection";
    // A new 60 x 40 rectangle becomes a 60 x 60 square at the same corner.
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(2);
    DragOnView(view, QPoint(20, 30), QPoint(80, 70));
    r = analysis->AnalysisRegion();
    EXPECT_EQ(r.right - r.left, r.bottom - r.top);
    EXPECT_NEAR(r.right - r.left, 60, 2);
    EXPECT_NEAR(r.left, 20, 1);
    EXPECT_NEAR(r.top, 30, 1);
    EXPECT_EQ(analysis->Region().Width(), r.right - r.left);
    const TIntRect shown = DoubleRectToIntRect(static_cast<TSelection*>(view->Selection())->ObjectRect());
    EXPECT_EQ(shown.bottom - shown.top, shown.right - shown.left);
    // Arrow keys move it; the region goes along.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(analysis->AnalysisRegion().left, r.left + 1);
    // Amplitude contrast after a focus change of 50 A: the grating's weak
    // phase turns into eps sin(pi lambda df k^2) cos(2 pi x / 8 px), whose
    // standard deviation over whole periods is that amplitude / sqrt 2.
    const double lambda = ReconstructionWavelength(300), k = 1.0 / (8 * 0.2);
    const double expected = eps * std::abs(std::sin(kPiT * lambda * 50 * k * k)) / std::sqrt(2.0);
    EXPECT_NEAR(analysis->amplitudeSigma(50.0f), expected, 0.03 * expected);
    EXPECT_NEAR(analysis->amplitudeSigma(0.0f), 0.0, 1e-5);
}

TEST_F(AberrationWindows, AnalysisCheckFocusSwitchesToApplyAndEditingArmsItAgain)
{
    // A lattice wave shifted by +15 A: the scan proposes -15, applying it restores the wave.
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = LatticeWave(n);
    Aberrations a;
    a.focus = 15;
    TImageWindow* window = ShowWave(ToImage(Aberrate(truth, n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("defocused"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    auto* check = Child<QPushButton>(analysis, "checkFocus");
    EXPECT_FALSE(check->isEnabled());
    // The fit's end and the application of its (here empty) table enable it.
    SearchIn(analysis, 2);
    analysis->findChild<QPushButton*>(QStringLiteral("findPeaks"))->click();
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    Child<QPushButton>(analysis, "fitAberrations")->click();
    auto* applyAberrations = Child<QPushButton>(analysis, "applyAberrations");
    ASSERT_TRUE(applyAberrations->isEnabled());
    applyAberrations->click();
    ASSERT_TRUE(check->isEnabled());
    EXPECT_EQ(check->text(), QStringLiteral("Check Focus"));
    EXPECT_FALSE(Child<QLineEdit>(analysis, "dFocus")->isEnabled());
    // Editing while armed changes nothing.
    auto* minFocus = Child<QLineEdit>(analysis, "minFocus");
    auto* maxFocus = Child<QLineEdit>(analysis, "maxFocus");
    // The form's range is what the window shows.
    EXPECT_EQ(minFocus->text(), QStringLiteral("-100"));
    EXPECT_EQ(maxFocus->text(), QStringLiteral("100"));
    QTest::keyClicks(minFocus, QStringLiteral("0"));
    minFocus->setText(QStringLiteral("-40"));
    maxFocus->setText(QStringLiteral("40"));
    EXPECT_TRUE(analysis->CheckFocusArmed());
    check->click();
    EXPECT_EQ(analysis->ScanPoints(), 81);
    EXPECT_FALSE(analysis->CheckFocusArmed());
    EXPECT_EQ(check->text(), QStringLiteral("Apply Focus"));
    auto* dFocus = Child<QLineEdit>(analysis, "dFocus");
    EXPECT_TRUE(dFocus->isEnabled());
    EXPECT_EQ(dFocus->text(), QStringLiteral("-15"));
    // Pressing it now applies the focus (in a window of its own), not another scan.
    check->click();
    ASSERT_NE(analysis->FocusCorrectedWave(), nullptr);
    EXPECT_EQ(analysis->FocusCorrectedWave()->GetName(), QStringLiteral("Focus Corrected ExitWave"));
    EXPECT_EQ(analysis->ScanPoints(), 81);
    // Editing the range arms the scan again.
    QTest::keyClicks(Child<QLineEdit>(analysis, "maxFocus"), QStringLiteral("0"));
    EXPECT_TRUE(analysis->CheckFocusArmed());
    EXPECT_EQ(check->text(), QStringLiteral("Check Focus"));
}

// Applying the fitted table empties it, so applying again only cuts off the
// frequencies at or above 1.5 1/A. The mask group enables its two shapes.
TEST_F(AberrationWindows, AnalysisSecondApplicationOnlyCutsTheHighFrequencies)
{
    const int n = 128;
    const double sampling = 0.2;
    // The lattice plus a weak phase wave at 2 1/A along x (51 periods), whose
    // first row alone carries about 0.025 at that frequency.
    std::vector<Cd> psi = LatticeWave(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            psi[std::size_t(y) * n + x] *= std::polar(1.0, 0.05 * std::cos(2 * kPiT * 51 * x / n));
    TImageWindow* window = ShowWave(ToImage(psi, n, n, float(sampling)), QStringLiteral("lattice"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);

    auto* mask = Child<QGroupBox>(analysis, "mask");
    auto* cosine = Child<QRadioButton>(analysis, "cosine");
    auto* circular = Child<QRadioButton>(analysis, "circular");
    ASSERT_TRUE(mask->isChecked() && cosine->isChecked() && cosine->isEnabled());
    circular->click();
    EXPECT_FALSE(cosine->isChecked());
    mask->setChecked(false);
    EXPECT_FALSE(cosine->isEnabled());
    EXPECT_FALSE(circular->isEnabled());
    EXPECT_TRUE(circular->isChecked()) << "the choice is kept while the mask is off";
    mask->setChecked(true);
    cosine->click();

    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    Child<QPushButton>(analysis, "fitAberrations")->click();
    auto* apply = Child<QPushButton>(analysis, "applyAberrations");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    for (const auto& row : analysis->Tables().fitted)
        for (const TAberrationCoefficient& c : row) {
            EXPECT_EQ(c.re, 0.0f);
            EXPECT_EQ(c.im, 0.0f);
        }
    const auto* z = reinterpret_cast<const std::complex<float>*>(analysis->ExitWave().GetData());
    const std::vector<Cd> first(z, z + std::size_t(n) * n);
    std::vector<Cd> expected = first;
    Dft1(expected, n, n, true, -1);
    Dft1(expected, n, n, false, -1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double kx = (j <= n / 2 ? j : j - n) / (n * sampling), ky = (i <= n / 2 ? i : i - n) / (n * sampling);
            if (kx * kx + ky * ky >= 2.25)
                expected[std::size_t(i) * n + j] = 0;
        }
    Dft1(expected, n, n, true, 1);
    Dft1(expected, n, n, false, 1);
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    const TImage& second = analysis->ExitWave();
    ASSERT_EQ(second.Width(), n);
    const float* w = reinterpret_cast<const float*>(second.GetData());
    EXPECT_LT(MaxDifference(w, expected), 1e-4);
    // The first application cut them already: the phase wave at 2 1/A is gone.
    Cd at51 = 0;
    for (int x = 0; x < n; ++x)
        at51 += first[std::size_t(x)] * std::polar(1.0, -2 * kPiT * 51 * x / n);
    EXPECT_LT(std::abs(at51) / n, 1e-4);
}

TEST_F(AberrationWindows, SeriesExportNamesItsFilesByTheRecordsDigitsAndLogsTwice)
{
    const int n = 32;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIERecord& record = ApplicationIERecord();
    record.seriesReady = true;
    record.baseName = QStringLiteral("wave");
    record.folderPath = dir.path();
    record.sampling = 0.2f;
    record.microscope.voltage = 300;
    record.firstNumber = 1;
    record.imagesUsed = 10;
    record.startFocus.assign(10, 0.0f);
    record.imageFocus.assign(10, 0.0f);
    for (int i = 0; i < 10; ++i)
        record.startFocus[std::size_t(i)] = record.imageFocus[std::size_t(i)] = -100.0f + 20.0f * float(i);
    TImageWindow* window = ShowWave(ToImage(AtomWave(n, n, 0.2, 4), n, n, 0.2f), QStringLiteral("wave"));
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    auto* recreate = correction->findChild<QPushButton*>(QStringLiteral("recreateFocusSeries"));
    ASSERT_TRUE(recreate->isEnabled());
    // Digit code 0, 1, 2: plain, two and three digits, numbered from firstNumber.
    const struct {
        int digits;
        const char* stem;
        const char* first;
        const char* last;
    } cases[] = {{0, "plain", "plain1.raw", "plain10.raw"},
                 {1, "two", "two01.raw", "two10.raw"},
                 {2, "wave", "wave001.raw", "wave010.raw"}};
    const TLogHandler saved = CurrentLogHandler();
    for (const auto& c : cases) {
        ApplicationIERecord().numberDigits = c.digits;
        const QString stem = dir.filePath(QLatin1String(c.stem));
        QString proposed;
        SetModalDialogHook([&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files)
                return int(QDialog::Rejected);
            proposed = files->selectedFiles().value(0);
            // The dialog adds its suffix: the stem still names the files.
            files->selectFile(stem + QStringLiteral(".raw"));
            return int(QDialog::Accepted);
        });
        gAberrationWindowsLog.clear();
        SetLogHandler(&RecordAberrationWindowsLog);
        recreate->click();
        SetLogHandler(saved);
        SetModalDialogHook({});
        EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(QStringLiteral("waveSeries_"))) << proposed.toStdString();
        const QStringList made = QDir(dir.path()).entryList({QLatin1String(c.stem) + QStringLiteral("*.raw")});
        EXPECT_EQ(made.size(), 10) << c.stem;
        EXPECT_TRUE(made.contains(QLatin1String(c.first))) << c.first;
        EXPECT_TRUE(made.contains(QLatin1String(c.last))) << c.last;
        EXPECT_EQ(QFileInfo(dir.filePath(QLatin1String(c.first))).size(), qint64(n) * n * 4);
        ASSERT_EQ(gAberrationWindowsLog.size(), 2) << gAberrationWindowsLog.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(gAberrationWindowsLog[0], QStringLiteral("Creating/Saving Series..."));
        EXPECT_EQ(gAberrationWindowsLog[1], QStringLiteral("\nFinished exporting the files\n"));
    }
}

TEST_F(AberrationWindows, AnalysisPrintsTheFittedTwoFoldAstigmatism)
{
    // Gaussian phase atoms with 10 A of two-fold astigmatism at 0 degrees,
    // recorded at 200 kV while the program's record still says 300 kV: the
    // user types the voltage, and the fit works with it (at 300 kV it would
    // report 10 lambda(200) / lambda(300) = 13 A).
    const int n = 128;
    const double lambda = ReconstructionWavelength(200);
    Aberrations a;
    a.a2 = 10;
    TImageWindow* window = ShowWave(ToImage(Aberrate(LatticeWave(n), n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("astigmatic"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    auto* voltage = Child<QLineEdit>(analysis, "voltage");
    EXPECT_EQ(voltage->text(), QStringLiteral("300"));
    EXPECT_FALSE(voltage->isReadOnly());
    Child<QCheckBox>(analysis, "c03")->setChecked(false);
    auto* print = Child<QPushButton>(analysis, "printAberrations");
    EXPECT_FALSE(print->isEnabled());
    // Shapes out to 4 px: the atoms stand 8 px apart.
    Child<QLineEdit>(analysis, "maxR")->setText(QStringLiteral("4"));
    const int opened = analysis->ExitWave().GetComplexDisplayMode();
    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    Child<QPushButton>(analysis, "createSymmetrizedWave")->click();
    {
        // "300x" is no voltage: the fit is refused by name.
        QTest::keyClicks(voltage, QStringLiteral("x"));
        testsupport::AlertRecorder alerts;
        Child<QPushButton>(analysis, "fitAberrations")->click();
        EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("The calibration and the voltage must be positive numbers")});
        EXPECT_FALSE(print->isEnabled());
    }
    voltage->clear();
    QTest::keyClicks(voltage, QStringLiteral("200"));
    Child<QPushButton>(analysis, "fitAberrations")->click();
    ASSERT_TRUE(print->isEnabled()) << analysis->LastMessage().toStdString();
    const TLogHandler saved = CurrentLogHandler();
    gAberrationWindowsLog.clear();
    SetLogHandler(&RecordAberrationWindowsLog);
    print->click();
    SetLogHandler(saved);
    const QString text = gAberrationWindowsLog.join(QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("\n\n --------------- Aberration Coefficients ----------------\n")));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 13) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2-fold Astigmatism = 10 A at 0.0 Deg.\n"))) << text.toStdString();
    // Reset: every coefficient 0 again. The wave starts over as it came; the
    // region keeps the mode it was last viewed in.
    const int viewed = opened == 4 ? 5 : 4;
    SearchIn(analysis, viewed);
    auto* reset = Child<QPushButton>(analysis, "resetAnalysis");
    ASSERT_TRUE(reset->isEnabled());
    ASSERT_GT(analysis->Record().microscope.astigmatism2FoldMagnitude, 5.0f);
    reset->click();
    for (const auto& row : analysis->Tables().accumulated)
        for (const auto& c : row)
            EXPECT_TRUE(c.re == 0 && c.im == 0);
    EXPECT_EQ(analysis->Record().microscope.astigmatism2FoldMagnitude, 0.0f);
    EXPECT_EQ(analysis->Record().microscope.astigmatism2FoldAngle, 0.0f);
    EXPECT_EQ(analysis->ExitWave().GetComplexDisplayMode(), opened);
    EXPECT_EQ(analysis->Region().GetComplexDisplayMode(), viewed);
    EXPECT_EQ(Child<TImageWidget>(analysis, "WaveFunction")->Image(), &analysis->Region());
}

// A selection drawn before the window opens does not pick the area: the
// window opens on the central square of 256 pixels and the selection
// becomes it. The statistics show their placeholders until a value
// changes, and the recorded images are the record's stack as it was then.
TEST_F(AberrationWindows, CorrectionOpensOnTheCentralSquareWithPlaceholdersAndItsOwnStack)
{
    const int w = 512, h = 300;
    TIERecord& record = ApplicationIERecord();
    record.seriesReady = true;
    record.baseName = QStringLiteral("stacked");
    record.imagesUsed = 2;
    record.startFocus = {-100, -50};
    record.imageFocus = record.startFocus;
    record.imageShifts.clear();
    record.reconstructionArea = {0, 0, 1, 1};
    record.imageStack = std::make_unique<TImageStack>();
    for (const float level : {2.0f, 3.0f}) {
        auto* image = new TImage(w, h, kPixelFloat32);
        std::fill(image->GetData(), image->GetData() + std::size_t(w) * h, level);
        image->GetData()[std::size_t(100) * w + 200] = 3 * level;
        ASSERT_TRUE(record.imageStack->Add(image));
    }
    TImageWindow* window = ShowWave(ToImage(AtomWave(w, h, 0.2, 40), w, h, 0.2f), QStringLiteral("wide wave"));
    ASSERT_NE(window, nullptr);
    window->SetCurrentSelection(new TSelection(TDoubleRect{10, 128, 290, 384})); // 256 x 280
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    const TIntRect r = correction->Model().WorkingRect();
    EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int, 4>{128, 22, 384, 278}));
    const auto* s = dynamic_cast<const TSelection*>(window->CurrentSelection());
    ASSERT_NE(s, nullptr);
    const TIntRect shown = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ((std::array<int, 4>{shown.left, shown.top, shown.right, shown.bottom}),
              (std::array<int, 4>{128, 22, 384, 278}));
    const char* const statistics[] = {"amplitudeStdv", "amplitudeAvePeakWidth", "amplitudeMax",
                                      "phaseMin",      "phaseMax",              "phaseRange"};
    for (const char* name : statistics)
        EXPECT_EQ(Child<QLabel>(correction, name)->text(), QStringLiteral("0.0123")) << name;

    // The program's record loses its stack: the window still compares with its copy.
    record.imageStack.reset();
    auto* experimental = Child<QCheckBox>(correction, "showExperimentalImage");
    ASSERT_TRUE(experimental->isEnabled());
    Child<QDoubleSpinBox>(correction, "imageFocus")->setValue(-90);
    experimental->click();
    const TImage* compared = correction->ComparisonImage();
    ASSERT_NE(compared, nullptr);
    ASSERT_EQ(compared->Width(), 256);
    const double mean = 2.0 + 4.0 / (double(w) * h);
    EXPECT_NEAR(compared->GetData()[std::size_t(100 - 22) * 256 + (200 - 128)], 6.0 / mean, 1e-4);
    EXPECT_NEAR(compared->GetData()[std::size_t(10) * 256 + 10], 2.0 / mean, 1e-4);

    Child<QDoubleSpinBox>(correction, "twoFoldMagnitude")->setValue(5);
    for (const char* name : statistics)
        EXPECT_NE(Child<QLabel>(correction, name)->text(), QStringLiteral("0.0123")) << name;
}

// The window opens on the central square min(W, H, 256) and the selection shows
// it, also when the command had made a square of the user's selection (left 10,
// top 20, right 110, bottom 80); without a selection a 200 x 300 wave gets the
// selection (0, 50, 200, 250). Either way the selection is selected.
TEST_F(AberrationWindows, CorrectionOpensOnTheCentralSquareAndSelectsIt)
{
    struct Case {
        int w, h;
        bool selection;
        std::array<int, 4> square;
    };
    for (const Case& c : {Case{200, 160, true, {20, 0, 180, 160}}, Case{200, 300, false, {0, 50, 200, 250}}}) {
        TImageWindow* window =
            ShowWave(ToImage(AtomWave(c.w, c.h, 0.2, 40), c.w, c.h, 0.2f), QStringLiteral("small wave"));
        ASSERT_NE(window, nullptr);
        if (c.selection)
            window->SetCurrentSelection(new TSelection(TDoubleRect{20, 10, 80, 110}));
        SetModalDialogHook(&ContinueWithSettings);
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
        SetModalDialogHook({});
        auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
        ASSERT_NE(correction, nullptr);
        const TIntRect r = correction->Model().WorkingRect();
        EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), c.square) << c.h;
        EXPECT_EQ(correction->Model().AreaWidth(), c.square[2] - c.square[0]) << c.h;
        auto* s = dynamic_cast<TSelection*>(window->CurrentSelection());
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->IsSelected()) << c.h;
        const TIntRect shown = DoubleRectToIntRect(s->ObjectRect());
        EXPECT_EQ((std::array<int, 4>{shown.left, shown.top, shown.right, shown.bottom}), c.square) << c.h;
        correction->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AberrationWindows, ExperimentalHalfComesFromTheShiftedFileNearestInFocus)
{
    // Three raw 32 x 32 series files: 2 everywhere, 6 at pixel (5, 7); the
    // second image was measured shifted by (3, 2) pixels, which is taken out.
    const int n = 32;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 1; i <= 3; ++i) {
        std::vector<float> pixels(std::size_t(n) * n, 2.0f);
        pixels[std::size_t(7) * n + 5] = 6.0f;
        QFile file(dir.filePath(QStringLiteral("img%1.raw").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(float)));
    }
    TIERecord& record = ApplicationIERecord();
    record.seriesReady = true;
    record.folderPath = dir.path();
    record.baseName = QStringLiteral("img");
    record.fileExtension = QStringLiteral(".raw");
    record.numberDigits = 0;
    record.firstNumber = 1;
    record.increment = 1;
    record.imagesUsed = 3;
    record.imageCount = 3;
    record.startFocus = {-100, -80, -60};
    record.imageFocus = record.startFocus;
    record.imageShifts = {{0, 0}, {3, 2}, {0, 0}};
    record.fileFormat = 0;
    record.dataType = kPixelFloat32;
    record.dataOffset = 0;
    record.imageWidth = n;
    record.imageHeight = n;
    record.imageStack.reset();
    TImageWindow* window = ShowWave(ToImage(AtomWave(n, n, 0.2, 4), n, n, 0.2f), QStringLiteral("series wave"));
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    auto* experimental = Child<QCheckBox>(correction, "showExperimentalImage");
    ASSERT_TRUE(experimental->isEnabled()) << "a series of files is enough";
    auto* imageFocus = Child<QDoubleSpinBox>(correction, "imageFocus");
    experimental->click();
    const double mean = 2.0 + 4.0 / (n * n);
    // Nearest focus (the first of equal distances), and where its bump lands.
    const struct {
        double focus;
        int x, y;
    } cases[] = {{-79, 2, 5}, {-90, 5, 7}, {-55, 5, 7}, {-81, 2, 5}};
    for (const auto& c : cases) {
        imageFocus->setValue(c.focus);
        const TImage* shown = correction->ComparisonImage();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->Width(), n);
        const float* v = shown->GetData();
        EXPECT_NEAR(v[std::size_t(c.y) * n + c.x], 6.0 / mean, 1e-4) << c.focus;
        EXPECT_NEAR(v[std::size_t(20) * n + 20], 2.0 / mean, 1e-4) << c.focus;
    }
    // Both shown: the left half is calculated, the right half recorded.
    imageFocus->setValue(-100);
    Child<QCheckBox>(correction, "showLinearImage")->click();
    const float* v = correction->ComparisonImage()->GetData();
    EXPECT_NEAR(v[std::size_t(20) * n + 20], 2.0 / mean, 1e-4);
    EXPECT_LT(v[std::size_t(7) * n + 5], 2.0) << "the recorded bump is not in the calculated half";
    // A missing file leaves the right half at the calculated mean.
    QFile::remove(dir.filePath(QStringLiteral("img1.raw")));
    testsupport::AlertRecorder alerts;
    imageFocus->setValue(-101);
    v = correction->ComparisonImage()->GetData();
    EXPECT_NEAR(v[std::size_t(20) * n + 20], v[std::size_t(3) * n + 30], 1e-6);
}

namespace aberrationwindowstest {

// A rectangle drawn with the palette's selection tool in an image window,
// from image pixel (x1, y1) to (x2, y2).
void DrawSelection(TImageWindow* w, QPointF from, QPointF to)
{
    static TToolWindow* palette = new TToolWindow(nullptr);
    auto* button = palette->findChild<QToolButton*>(QStringLiteral("selectionRectButton"));
    ASSERT_TRUE(button && button->isEnabled());
    button->click();
    const QPoint offset = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
    auto at = [&](QPointF p) {
        return QPoint(int(std::lround(w->Origin().x() + p.x() * w->Zoom())),
                      int(std::lround(w->Origin().y() + p.y() * w->Zoom()))) +
               offset;
    };
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at(from));
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = at(from + (to - from) * (i / 4.0));
        QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at(to));
    SetCurrentTool(0);
}

// Labels whose text does not fit the place the form gives them.
QStringList CutLabels(QWidget* window)
{
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty())
            continue;
        const QSize hint = label->sizeHint();
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : hint.width() <= label->width() && hint.height() <= label->height();
        // Nor may its parent cut it off.
        const QRect inParent = label->geometry();
        const bool shown = label->parentWidget()->rect().contains(inParent);
        if (!fits || !shown)
            cut << QStringLiteral("%1 \"%2\" %3x%4 needs %5x%6")
                       .arg(label->objectName(), label->text())
                       .arg(label->width())
                       .arg(label->height())
                       .arg(hint.width())
                       .arg(hint.height());
    }
    return cut;
}

} // namespace aberrationwindowstest

TEST_F(AberrationWindows, CorrectionFollowsASelectionDrawnInTheImageWindow)
{
    const int n = 256;
    TImageWindow* window = ShowWave(ToImage(LatticeWave(n), n, n, 0.2f), QStringLiteral("lattice"));
    ASSERT_NE(window, nullptr);
    window->show();
    window->ResetView();
    ApplicationIERecord().microscope.voltage = 300;
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    EXPECT_EQ(correction->Model().AreaWidth(), 256);
    // The twofold magnitude set first: the new area keeps the correction.
    Child<QDoubleSpinBox>(correction, "twoFoldMagnitude")->setValue(20);
    const TCorrectionStatistics whole = correction->Model().Statistics();

    // The command leaves the whole-wave square selected, and a press inside a
    // selected frame moves it: the new rectangle is drawn once it is not.
    ASSERT_NE(window->CurrentSelection(), nullptr);
    EXPECT_TRUE(window->CurrentSelection()->IsSelected());
    window->CurrentSelection()->SetSelected(false);
    // A 100 x 120 rectangle becomes the 100 x 100 square at its corner, at
    // once: the window hears the image window, it does not poll it.
    DrawSelection(window, QPointF(20, 30), QPointF(120, 150));
    TIntRect r = correction->Model().WorkingRect();
    EXPECT_NEAR(r.left, 20, 1);
    EXPECT_NEAR(r.top, 30, 1);
    EXPECT_EQ(r.right - r.left, r.bottom - r.top);
    EXPECT_NEAR(r.right - r.left, 100, 2);
    EXPECT_EQ(correction->Model().AreaWidth(), r.right - r.left);
    const auto* s = dynamic_cast<const TSelection*>(window->CurrentSelection());
    ASSERT_NE(s, nullptr);
    const TIntRect shown = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ(shown.right - shown.left, shown.bottom - shown.top) << "the image window shows the square";
    EXPECT_NE(correction->Model().Statistics().amplitudeStdv, whole.amplitudeStdv);
    EXPECT_DOUBLE_EQ(correction->Model().values.twoFold, 20.0);

    // A 10 x 10 rectangle near the far corner: 32 x 32 ending at the corner.
    DrawSelection(window, QPointF(240, 240), QPointF(250, 250));
    r = correction->Model().WorkingRect();
    EXPECT_EQ(r.right, n);
    EXPECT_EQ(r.bottom, n);
    EXPECT_EQ(r.right - r.left, 32);

    // Keys move and remove the selection too: an arrow moves the square, and
    // Delete gives the central square back, shown again as the selection.
    DrawSelection(window, QPointF(20, 30), QPointF(120, 130));
    const TIntRect before = correction->Model().WorkingRect();
    window->setFocus();
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_NE(correction->Model().WorkingRect().left, before.left);
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(correction->Model().AreaWidth(), n);
    const auto* central = dynamic_cast<const TSelection*>(window->CurrentSelection());
    ASSERT_NE(central, nullptr);
    const TIntRect all = DoubleRectToIntRect(central->ObjectRect());
    EXPECT_EQ(all.right - all.left, n);
    EXPECT_EQ(all.bottom - all.top, n);

    // Once the window is closed, a new selection reaches nothing.
    correction->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(NewestTopLevel<TAberrationCorrectionWindow>(), nullptr);
    DrawSelection(window, QPointF(10, 10), QPointF(90, 90));
    EXPECT_FALSE(window->HasListenerFor(TImageWindow::kSelectionChangedCode));
}

// The working square the window marks on a zoomed wave lies over the same
// pixels on screen as in the image: image pixel times zoom plus origin.
// The analysis takes the selection it opens on as drawn, however small; a
// selection drawn later in its wave view becomes a square of the larger side.
TEST_F(AberrationWindows, AnalysisRegionIsTheSelectionAsDrawnWhateverItsSize)
{
    const int n = 128;
    ApplicationIERecord().microscope.voltage = 300;
    const struct {
        QPointF from, to;
    } cases[] = {{{10, 20}, {60, 100}}, {{10, 20}, {20, 26}}};
    TAnalyzeAberrationWindow* analysis = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.x());
        delete analysis;
        TImageWindow* window = ShowWave(ToImage(LatticeWave(n), n, n, 0.2f), QStringLiteral("lattice"));
        ASSERT_NE(window, nullptr);
        window->show();
        window->ResetView();
        DrawSelection(window, c.from, c.to);
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
        analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
        ASSERT_NE(analysis, nullptr);
        const TIntRect r = analysis->AnalysisRegion();
        EXPECT_NEAR(r.left, c.from.x(), 1);
        EXPECT_NEAR(r.top, c.from.y(), 1);
        EXPECT_NEAR(r.right - r.left, c.to.x() - c.from.x(), 1);
        EXPECT_NEAR(r.bottom - r.top, c.to.y() - c.from.y(), 1);
        EXPECT_EQ(analysis->Region().Width(), r.right - r.left);
        EXPECT_EQ(analysis->Region().Height(), r.bottom - r.top);
    }
    // A 6 x 3 rectangle drawn in the wave view beside the region: a 6 x 6
    // square at its corner, given back to the view.
    auto* view = Child<TImageWidget>(analysis, "exitWave");
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(2);
    DragOnView(view, QPoint(22, 28), QPoint(28, 31));
    const TIntRect r = analysis->AnalysisRegion();
    EXPECT_EQ(r.left, 22);
    EXPECT_EQ(r.top, 28);
    EXPECT_EQ(r.right - r.left, 6);
    EXPECT_EQ(r.bottom - r.top, 6);
    EXPECT_EQ(analysis->Region().Width(), 6);
    ASSERT_NE(view->Selection(), nullptr);
    const TIntRect shown = DoubleRectToIntRect(static_cast<TSelection*>(view->Selection())->ObjectRect());
    EXPECT_EQ(shown.right - shown.left, 6);
    EXPECT_EQ(shown.bottom - shown.top, 6);
}

TEST_F(AberrationWindows, WorkingSquareMarkedOnAZoomedWaveCoversItsPixelsOnScreen)
{
    const int n = 64;
    TImageWindow* window = ShowWave(ToImage(LatticeWave(n), n, n, 0.2f), QStringLiteral("small wave"));
    ASSERT_NE(window, nullptr);
    window->show();
    window->ZoomAbout(QPoint(0, 0), 3.0);
    ASSERT_GT(window->Zoom(), 1.5);
    ApplicationIERecord().microscope.voltage = 300;
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    ASSERT_NE(NewestTopLevel<TAberrationCorrectionWindow>(), nullptr);
    auto* s = dynamic_cast<TSelection*>(window->CurrentSelection());
    ASSERT_NE(s, nullptr);
    const TDoubleRect o = s->ObjectRect();
    EXPECT_EQ(o.right - o.left, n);
    const std::array<QPointF, 4> screen = s->ScreenCorners();
    const double z = window->Zoom();
    EXPECT_NEAR(screen[0].x(), window->Origin().x() + o.left * z, 1.0);
    EXPECT_NEAR(screen[0].y(), window->Origin().y() + o.top * z, 1.0);
    EXPECT_NEAR(screen[2].x() - screen[0].x(), n * z, 1.0) << "the square spans the whole wave on screen";
    EXPECT_NEAR(screen[2].y() - screen[0].y(), n * z, 1.0);
}

TEST_F(AberrationWindows, PeakSearchRangeFollowsThePeaksAndTheDisplayMode)
{
    // Modulus 0 with three round bumps of 0.4, 0.5 and 0.6 and one pixel of 1.
    const int n = 64;
    std::vector<Cd> psi(std::size_t(n) * n, Cd(0, 0));
    const std::array<std::pair<QPoint, double>, 3> bumps = {
        {{QPoint(16, 16), 0.4}, {QPoint(40, 20), 0.5}, {QPoint(24, 44), 0.6}}};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (const auto& [c, height] : bumps)
                psi[std::size_t(y) * n + x] +=
                    height * std::exp(-((x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y())) / (2.0 * 2 * 2));
    psi[std::size_t(50) * n + 50] = Cd(1, 0);
    ApplicationIERecord().microscope.voltage = 300;
    TImageWindow* window = ShowWave(ToImage(psi, n, n, 0.2f), QStringLiteral("bumps"));
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    SearchIn(analysis, 1);
    auto* low = Child<QLineEdit>(analysis, "minPeakValue");
    auto* high = Child<QLineEdit>(analysis, "maxPeakValue");
    auto* minima = Child<QCheckBox>(analysis, "findMinima");
    // No peaks yet: the top quarter of the values, with minima the bottom one.
    EXPECT_NEAR(low->text().toDouble(), 0.75, 1e-5);
    EXPECT_NEAR(high->text().toDouble(), 1.0, 1e-5);
    minima->click();
    EXPECT_NEAR(low->text().toDouble(), 0.0, 1e-5);
    EXPECT_NEAR(high->text().toDouble(), 0.25, 1e-5);
    minima->click();
    EXPECT_FALSE(Child<QPushButton>(analysis, "distanceMatrix")->isEnabled()) << "no peaks";

    // The three bumps only, found over the whole wave, not only the region.
    low->setText(QStringLiteral("0.3"));
    high->setText(QStringLiteral("0.7"));
    Child<QPushButton>(analysis, "findPeaks")->click();
    ASSERT_EQ(analysis->WavePeaks().size(), 3u) << analysis->LastMessage().toStdString();
    // Then the range starts 1 % of the value range below the lowest peak.
    EXPECT_NEAR(low->text().toDouble(), 0.39, 1e-4);
    EXPECT_NEAR(high->text().toDouble(), 1.0, 1e-5);
    minima->click();
    EXPECT_NEAR(low->text().toDouble(), 0.0, 1e-5);
    EXPECT_NEAR(high->text().toDouble(), 0.61, 1e-4);
    minima->click();
    EXPECT_TRUE(Child<QPushButton>(analysis, "distanceMatrix")->isEnabled());
    const TIntRect r = analysis->AnalysisRegion();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(analysis->Peaks()[i].x, analysis->WavePeaks()[i].x - r.left) << "region coordinates";
        EXPECT_DOUBLE_EQ(analysis->Peaks()[i].y, analysis->WavePeaks()[i].y - r.top);
    }

    // Squared modulus shown: the peaks take its values, so do the histogram and the range.
    auto values = [&] {
        std::vector<double> v;
        for (const TPeak& p : analysis->WavePeaks())
            v.push_back(p.value);
        std::sort(v.begin(), v.end());
        return v;
    };
    SearchIn(analysis, 3);
    std::vector<double> squared = values();
    EXPECT_NEAR(squared[0], 0.16, 2e-3);
    EXPECT_NEAR(squared[2], 0.36, 2e-3);
    EXPECT_NEAR(Child<TPeakHistogramDisplay>(analysis, "peakHistogram")->MaxValue(), 0.36, 2e-3);
    EXPECT_NEAR(low->text().toDouble(), squared[0] - 0.01, 1e-3);
    EXPECT_EQ(analysis->Region().GetComplexDisplayMode(), 3) << "the views share one display mode";
    // The region view's own mode change (its message) reaches the wave too.
    auto* regionView = Child<TImageWidget>(analysis, "WaveFunction");
    regionView->Image()->SetComplexDisplayMode(1);
    regionView->NotifyListeners(TImageWidget::kDisplayModeChanged, regionView->Image());
    EXPECT_EQ(analysis->ExitWave().GetComplexDisplayMode(), 1);
    EXPECT_NEAR(values()[0], 0.4, 2e-3);
    EXPECT_EQ(Child<QComboBox>(analysis, "searchMode")->currentIndex(), 0);

    // Nothing in range: the message, and the former peaks stay removed from the wave view.
    low->setText(QStringLiteral("2"));
    high->setText(QStringLiteral("3"));
    testsupport::AlertRecorder alerts;
    Child<QPushButton>(analysis, "findPeaks")->click();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), QStringLiteral("Failed to find any peaks for the specified parameters"));
    const TDisplayObjectList* objects = Child<TImageWidget>(analysis, "exitWave")->DisplayObjects();
    EXPECT_TRUE(!objects || !objects->FindOfType(TPeakList::kPeakListKind, 0));
    low->setText(QStringLiteral("low"));
    Child<QPushButton>(analysis, "findPeaks")->click();
    EXPECT_EQ(alerts.Alerts().size(), 2) << "a value that is no number";
}

TEST_F(AberrationWindows, BothWindowsAreDocumentWindowsWithEveryLabelReadable)
{
    const int n = 128;
    TImageWindow* window = ShowWave(ToImage(LatticeWave(n), n, n, 0.2f), QStringLiteral("lattice"));
    ApplicationIERecord().microscope.voltage = 300;
    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    TWindow* windows[] = {NewestTopLevel<TAberrationCorrectionWindow>(), NewestTopLevel<TAnalyzeAberrationWindow>()};
    for (TWindow* w : windows) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // One of the program's windows, with its menus (the Windows menu among them).
        EXPECT_TRUE(gWindowList.contains(w)) << w->windowTitle().toStdString();
        EXPECT_NE(w->findChild<QMenu*>(QStringLiteral("menuWindows")), nullptr);
        EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    }
    // Every label readable as the windows open; the analysis window's lower
    // pane holds more below its first height, readable when pulled up.
    QWidget* analysis = windows[1];
    auto* upper = Child<QWidget>(analysis, "splitView1");
    auto* lower = Child<QWidget>(analysis, "splitView2");
    auto* splitter = Child<QSplitter>(analysis, "splitter");
    EXPECT_EQ(lower->height(), 124);
    // The aberrations to fit and the accumulated values show as the window opens.
    for (const char* name : {"groupBox_2", "label_18", "aberrations2"}) {
        auto* shown = Child<QWidget>(lower, name);
        EXPECT_TRUE(lower->rect().contains(shown->geometry())) << name << " below the lower pane's first height";
    }
    for (const char* name : {"aberrations", "aberrations2"})
        EXPECT_EQ(Child<QListWidget>(analysis, name)->height(), 103) << name;
    for (QCheckBox* box : Child<QGroupBox>(analysis, "groupBox_2")->findChildren<QCheckBox*>())
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->objectName().toStdString();
    for (QPushButton* button : lower->findChildren<QPushButton*>())
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->objectName().toStdString();
    for (QWidget* part : {static_cast<QWidget*>(windows[0]), upper}) {
        const QStringList cut = CutLabels(part);
        EXPECT_TRUE(cut.isEmpty()) << part->objectName().toStdString() << ": "
                                   << cut.join(QStringLiteral("; ")).toStdString();
    }
    // The calibration and voltage the window writes show whole.
    for (const char* name : {"calibration", "voltage"}) {
        auto* field = Child<QLineEdit>(analysis, name);
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()) + 8, field->width()) << name;
    }
    splitter->setSizes({upper->height() + lower->height() - 230, 230});
    EXPECT_EQ(lower->height(), 230);
    const QStringList cutBelow = CutLabels(lower);
    EXPECT_TRUE(cutBelow.isEmpty()) << cutBelow.join(QStringLiteral("; ")).toStdString();
    splitter->setSizes({upper->height() + lower->height() - 124, 124});
    // The analysis form: its size range, and the upper pane shows all it holds.
    EXPECT_EQ(analysis->minimumSize(), QSize(1024, 770));
    EXPECT_EQ(analysis->maximumSize(), QSize(1024, 790));
    for (QWidget* child : upper->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(analysis))
            EXPECT_TRUE(upper->rect().contains(child->geometry()))
                << child->objectName().toStdString() << " outside the upper pane of height " << upper->height();
    EXPECT_FALSE(Child<TPeakHistogramDisplay>(analysis, "peakHistogram")->Options().yTickLabels);
    // Closing goes as for every document window.
    for (TWindow* w : windows)
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(NewestTopLevel<TAberrationCorrectionWindow>(), nullptr);
    EXPECT_EQ(NewestTopLevel<TAnalyzeAberrationWindow>(), nullptr);
}

TEST_F(AberrationWindows, PeaksDeletedAndAddedInTheWaveViewReachTheRegionAndHistogram)
{
    const int n = 128;
    ApplicationIERecord().microscope.voltage = 300;
    TImageWindow* window = ShowWave(ToImage(LatticeWave(n), n, n, 0.2f), QStringLiteral("lattice"));
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    const auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(0);
    SearchIn(analysis, 2);
    Child<QPushButton>(analysis, "findPeaks")->click();
    const std::size_t found = analysis->WavePeaks().size();
    ASSERT_GE(found, 200u);
    auto* view = Child<TImageWidget>(analysis, "exitWave");
    auto* histogram = Child<TPeakHistogramDisplay>(analysis, "peakHistogram");
    auto total = [&] {
        double sum = 0;
        for (float c : histogram->Data().counts)
            sum += c;
        return sum;
    };
    EXPECT_DOUBLE_EQ(total(), double(found));
    // The atom at (60, 60): a click selects the list, Control-click deletes it.
    QPoint atom(60, 60);
    view->ObjectToScreen(atom);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, atom);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, atom);
    ASSERT_EQ(analysis->WavePeaks().size(), found - 1);
    EXPECT_EQ(analysis->Peaks().size(), found - 1) << "the region's peaks follow";
    EXPECT_DOUBLE_EQ(total(), double(found - 1)) << "so does the histogram";
    for (const TPeak& p : analysis->WavePeaks())
        EXPECT_FALSE(std::abs(p.x - 60) < 1 && std::abs(p.y - 60) < 1);
    // Control-Shift-click beside the next atom adds a peak at the phase
    // maximum within 5 pixels: the deleted atom's.
    QPoint beside(66, 60);
    view->ObjectToScreen(beside);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, beside);
    ASSERT_EQ(analysis->WavePeaks().size(), found);
    EXPECT_DOUBLE_EQ(total(), double(found));
    const TIntRect r = analysis->AnalysisRegion();
    const bool back = std::any_of(analysis->Peaks().begin(), analysis->Peaks().end(), [&](const TPeak& p) {
        return std::abs(p.x + r.left - 60) < 1 && std::abs(p.y + r.top - 60) < 1 && std::abs(p.value - 0.8) < 0.05;
    });
    EXPECT_TRUE(back) << "the added peak, in region coordinates, with the phase of the atom";
}
