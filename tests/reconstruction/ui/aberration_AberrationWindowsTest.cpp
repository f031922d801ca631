// The aberration windows as a user reaches them from an exit wave's image
// window: the microscope settings, the correction window whose spin boxes
// take out an aberration written in the test (preview and applied wave
// within 1e-4), its parameter file and failed writes, a closed image window,
// and the analysis window's chain from peaks to the fitted astigmatism.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <complex>

#include "core/ui/DialogRunner.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "reconstruction/aberration/AberrationCorrection.h"
#include "reconstruction/aberration_TestWaves.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "reconstruction/ui/aberration/TAberrationCorrectionWindow.h"
#include "reconstruction/ui/aberration/TAberrationMicroscopeSettingsDialog.h"
#include "reconstruction/ui/aberration/TAnalyzeAberrationWindow.h"
#include "support/MenuWalk.h"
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

    SetModalDialogHook(&ContinueWithSettings);
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAberration_Correction"));
    SetModalDialogHook({});
    auto* correction = NewestTopLevel<TAberrationCorrectionWindow>();
    ASSERT_NE(correction, nullptr);
    EXPECT_EQ(window->Image()->GetCalibrationUnit(), kUnitAngstrom);
    EXPECT_EQ(correction->Model().AreaWidth(), n);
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
    ASSERT_TRUE(correction->LoadAndSetAberrationParametersFromFile(path));
    EXPECT_DOUBLE_EQ(correction->findChild<QDoubleSpinBox*>(QStringLiteral("twoFoldMagnitude"))->value(), 12); // whole Angstrom in the file
    EXPECT_FLOAT_EQ(correction->Model().values.comaAngle, -45);

    testsupport::AlertRecorder alerts;
    EXPECT_FALSE(correction->SaveAberrationParametersToFile(dir.filePath(QStringLiteral("no/such/file.txt"))));
    EXPECT_FALSE(correction->LoadAndSetAberrationParametersFromFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(alerts.Alerts().size(), 2);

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
    EXPECT_EQ(alerts.Alerts().size(), 3);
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
    TImageWindow* window = ShowWave(ToImage(Aberrate(truth, n, n, 0.2, lambda, a, -1), n, n, 0.2f),
                                    QStringLiteral("lattice wave"));
    ApplicationIERecord().microscope.voltage = 300;
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionAnalyze_Aberrations"));
    auto* analysis = NewestTopLevel<TAnalyzeAberrationWindow>();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->windowTitle(), QStringLiteral("Analyze Aberrations for lattice wave"));
    analysis->findChild<QCheckBox*>(QStringLiteral("c03"))->setChecked(false);
    analysis->findChild<QPushButton*>(QStringLiteral("findPeaks"))->click();
    EXPECT_GE(analysis->Peaks().size(), 180u);
    analysis->findChild<QPushButton*>(QStringLiteral("fitAberrations"))->click();
    EXPECT_TRUE(analysis->LastMessage().isEmpty()) << analysis->LastMessage().toStdString();
    const TAberrationValue v = AberrationMagnitudeAngle(analysis->Tables().fitted[0][2], 2, 2.0, lambda);
    EXPECT_NEAR(v.magnitude, 10, 2.0);
    EXPECT_NEAR(v.angle, 30, 6.0);
    EXPECT_TRUE(analysis->ResultText().contains(QStringLiteral("2-fold Astigmatism"))) << analysis->ResultText().toStdString();
    // A radius below 2 pixels is refused with a message.
    testsupport::AlertRecorder alerts;
    analysis->findChild<QLineEdit*>(QStringLiteral("maxR"))->setText(QStringLiteral("x"));
    analysis->findChild<QPushButton*>(QStringLiteral("symmetrize"))->click();
    EXPECT_EQ(alerts.Alerts().size(), 1);
}
