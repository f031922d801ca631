// The Reconstruction menu as a user meets it: a focal series saved as the
// simulation palette saves it (raw 16-bit ".dat" images and their MAL file),
// Gerchberg-Saxton chosen from the menu of an image window, the series picked
// in the run dialog, the chi-square window filling, and the exit wave with
// its live amplitude and phase coming up; the potential of an exit wave from
// the image window; the other runs' commands enabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <complex>

#include "core/StopFlag.h"
#include "core/ui/QuestionDialogs.h"
#include "image/CalibrationUnit.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "reconstruction/focalseries/MalFile.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"
#include "analysis/ui/alignment/TAlignedImagesWindow.h"
#include "reconstruction/ui/ReconstructionCommands.h"
#include "reconstruction/ui/TReconstructionLogWindow.h"
#include "reconstruction/ui/TRunGSReconstructionDialog.h"
#include "fileformats/save/ImageWriters.h"
#include "reconstruction/ui/TRunShiskeFilterDialog.h"
#include "reconstruction/ui/TRunTIESeriesDialog.h"
#include "reconstruction/ui/TRunningChiSquareWindow.h"
#include "reconstruction/focalseries_SeriesTestSupport.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

namespace reconstructionmenutest {

// A weak phase object imaged at `count` foci (Fresnel propagation written
// here with a naive transform-free convolution would be slow; a 1-D grating
// has a closed form): psi = exp(i a cos(2 pi x / p)) gives
// I = 1 + 2 a sin(pi lambda f k^2) cos(2 pi x / p) to first order.
// `tilt` turns the fringes by a phase ramp along y (radians per row).
void WriteMalSeries(const QString& folder, int n, int count, float firstNm, float stepNm, double tilt = 0.3)
{
    const double lambda = 0.0196865, k = 1.0 / 3.2, a = 0.2;
    for (int i = 0; i < count; ++i) {
        const double f = (firstNm + i * stepNm) * 10.0;
        QByteArray bytes;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double intensity =
                    1 + 2 * a * std::sin(M_PI * lambda * f * k * k) * std::cos(2 * M_PI * x * 0.2 * k + tilt * y);
                const quint16 v = quint16(std::lround(10000 * intensity));
                bytes.append(char(v & 0xff)).append(char(v >> 8));
            }
        QFile file(folder + QStringLiteral("/focus_%1.dat").arg(i + 1, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TMalFileRecord m;
    m.imageSize = n;
    m.samplingRate = 0.02f;
    m.sphericalAberration = 0;
    m.convergenceAngle = 0;
    m.defocusSpread = 0;
    m.apertureRadius = 20;
    m.imageCount = count;
    m.firstDefocus = firstNm;
    m.focalIncrement = stepNm;
    QString error;
    ASSERT_TRUE(WriteMalFile(folder + QStringLiteral("/focus.mal"), m, &error)) << error.toStdString();
}

TImageWindow* NewestImageWindow()
{
    return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last();
}

TImageWindow* WindowNamed(const QString& part)
{
    for (TImageWindow* w : ImageWindowList())
        if (w && w->Image() && w->Image()->GetName().contains(part))
            return w;
    return nullptr;
}

class ReconstructionMenu : public ::testing::Test {
protected:
    void SetUp() override { testsupport::InstallProgramLayers(); }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList()))
            if (w) {
                w->SetModified(false);
                delete w;
            }
        testsupport::RemoveProgramCommands();
        gStopCalculation = false;
    }
};

} // namespace reconstructionmenutest

using namespace reconstructionmenutest;

TEST_F(ReconstructionMenu, GerchbergSaxtonFromTheMenuOnASimulatedMalSeries)
{
    QTemporaryDir dir;
    WriteMalSeries(dir.path(), 32, 6, -60, -2);
    auto* start = new TImage(16, 16, kPixelFloat32);
    start->SetName(QStringLiteral("any image"));
    start->Display();
    TImageWindow* window = NewestImageWindow();
    ASSERT_NE(window, nullptr);
    for (const char* action : {"actionGerchberg_Saxton", "actionLow_Resolution_TIE_Method", "actionShiske_Filter_Restoration"})
        EXPECT_TRUE(testsupport::ItemReachable(window, action)) << action;

    testsupport::AlertRecorder alerts;
    int runDialogs = 0;
    SetModalDialogHook([&](QDialog* dialog) {
        auto* gs = qobject_cast<TRunGSReconstructionDialog*>(dialog);
        if (!gs)
            return int(QDialog::Accepted); // questions: go on
        ++runDialogs;
        gs->SetSeriesFirstFile(dir.filePath(QStringLiteral("focus.mal")));
        gs->findChild<QLineEdit*>(QStringLiteral("iterationsPerCycle"))->setText(QStringLiteral("4"));
        gs->findChild<QLineEdit*>(QStringLiteral("numCycles"))->setText(QStringLiteral("1"));
        gs->findChild<QCheckBox*>(QStringLiteral("searchForOptimumFocii"))->setChecked(false);
        gs->findChild<QCheckBox*>(QStringLiteral("fadeToMean"))->setChecked(false);
        gs->findChild<QCheckBox*>(QStringLiteral("liveUpdateOfReconstruction"))->setChecked(true);
        gs->findChild<QCheckBox*>(QStringLiteral("showImagePlaneWaveFunctions"))->setChecked(true);
        gs->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return gs->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionGerchberg_Saxton"));
    SetModalDialogHook({});
    EXPECT_EQ(runDialogs, 1);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // The record keeps the series for the next run.
    EXPECT_EQ(ApplicationIERecord().imageCount, 6);
    EXPECT_FLOAT_EQ(ApplicationIERecord().imageFocus[0], -600.0f);
    TRunningChiSquareWindow* progress = LastChiSquareWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_GE(progress->GraphWidget()->pointCount, 2);
    EXPECT_EQ(progress->StopButton()->text(), QStringLiteral("Finished"));
    TImageWindow* wave = WindowNamed(QStringLiteral("focus__ExitWave"));
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->Image()->IsComplex());
    EXPECT_EQ(wave->Image()->Width(), 32);
    TImageWindow* amplitude = WindowNamed(QStringLiteral("Amplitude Iteration"));
    TImageWindow* phase = WindowNamed(QStringLiteral("Phase Iteration"));
    ASSERT_NE(amplitude, nullptr);
    ASSERT_NE(phase, nullptr);
    // The live views open side by side at their own height, not one below
    // the other down the cascade of new windows (across, the narrow test
    // screen keeps the menu-bar-wide windows at its left edge).
    EXPECT_EQ(amplitude->pos().y(), 90);
    EXPECT_EQ(phase->pos().y(), 90);
    EXPECT_LE(amplitude->pos().x(), 130);
    // They open about 512 pixels wide (the 32-pixel series at 16 x); later
    // iterations retitle the same windows.
    EXPECT_DOUBLE_EQ(amplitude->OpeningZoom(), 16.0);
    EXPECT_DOUBLE_EQ(phase->OpeningZoom(), 16.0);
    for (TImageWindow* live : {amplitude, phase}) {
        const QString title = live->windowTitle();
        const QString prefix = QString::fromLatin1(live->ShortName()) + QStringLiteral(" : ") +
                               (live == amplitude ? QStringLiteral("Amplitude") : QStringLiteral("Phase")) +
                               QStringLiteral(" Iteration #");
        EXPECT_TRUE(title.startsWith(prefix)) << title.toStdString();
        EXPECT_NE(title, prefix + QStringLiteral("1")) << "retitled by the later iterations";
    }
    // The parameter lines wait in their window, which the run names after
    // the series: nothing is written beside it until the user saves them.
    const QString parameters = dir.filePath(QStringLiteral("focus__Reconstruction.txt"));
    EXPECT_FALSE(QFile::exists(parameters));
    TReconstructionLogWindow* log = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<TReconstructionLogWindow*>(top))
            log = l;
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->FilePath(), parameters);
    EXPECT_TRUE(log->IsModified());
    // Closing it asks; Save writes the file a later run reads as its series.
    QStringList asked;
    SetModalDialogHook([&](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            files->selectFile(parameters);
            return int(QDialog::Accepted);
        }
        asked << dialog->findChildren<QLabel*>().value(0)->text();
        return int(QMessageBox::Save);
    });
    EXPECT_TRUE(log->close());
    SetModalDialogHook({});
    EXPECT_EQ(asked.size(), 1);
    TIERecord saved;
    QString error;
    ASSERT_TRUE(ReadReconstructionParameterFile(parameters, saved, &error)) << error.toStdString();
    EXPECT_EQ(saved.imageCount, 6);
    // The exit wave's window offers its potential.
    EXPECT_TRUE(testsupport::ItemReachable(wave, "actionReconstruct_Potential_From_Exit_Wave"));
    EXPECT_FALSE(testsupport::ItemReachable(window, "actionReconstruct_Potential_From_Exit_Wave"))
        << "a real image has no exit wave";
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("TPropagatedImagesWindow") ||
            qobject_cast<TRunningChiSquareWindow*>(top) || top->inherits("TTextWindow"))
            top->deleteLater();
    QApplication::processEvents();
}

// A reconstruction of part of the series marks that part on the exit wave;
// on a zoomed wave the mark covers those pixels on screen.
// A calculated crystal's focal series as one MRC file: a strong object (a
// cell of four atoms, 1 rad at the strongest, 0.05 A per pixel, 256 pixels)
// imaged at -100 ... +80 A with the lens of a fresh record, drift-free, each
// image cut to 240 x 240 pixels as a recorded one is (the run fades it and
// measures shifts in a box, where the alerts came from). Run
// from the menu with every setting of the dialog at its default, it gives
// no alert (there used to be one per image in every forward check: "Images
// need to have the same dimensions") and keeps the images where they are.
// The chi-square question it asks on the way names this program, and its
// text offers the answers its buttons give.
TEST_F(ReconstructionMenu, GerchbergSaxtonOnADriftFreeSeriesAtTheDefaults)
{
    using namespace focalseriestestsupport;
    const int n = 256, side = 240, images = 10;
    const double sampling = 0.05, first = -100, step = 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("series.mrc"));
    {
        const Wave psi = PhaseWave(FourAtomCellPhase(n, sampling, 1.0));
        TImageStack frames;
        for (int k = 0; k < images; ++k) {
            const std::vector<double> image =
                LensIntensity(psi, n, sampling, WavelengthFromConstants(300), first + k * step, TTestLens{});
            auto* frame = new TStackImage(&frames, side, side, kPixelFloat32);
            for (int y = 0; y < side; ++y)
                std::copy(image.begin() + std::ptrdiff_t(y) * n, image.begin() + std::ptrdiff_t(y) * n + side,
                          frame->GetData() + std::ptrdiff_t(y) * side);
            frame->SetScale(float(sampling), float(sampling));
            frame->SetCalibrationUnit(kUnitAngstrom);
            ASSERT_TRUE(frames.Add(frame));
        }
        ASSERT_TRUE(frames.SaveAsMRC(path));
    }
    ApplicationIERecord() = TIERecord(); // the dialog's defaults, not an earlier run's settings
    auto* start = new TImage(16, 16, kPixelFloat32);
    start->Display();
    TImageWindow* window = NewestImageWindow();
    ASSERT_NE(window, nullptr);
    testsupport::AlertRecorder alerts;
    QStringList questions;
    SetModalDialogHook([&](QDialog* dialog) {
        if (auto* gs = qobject_cast<TRunGSReconstructionDialog*>(dialog)) {
            gs->SetSeriesFirstFile(path);
            EXPECT_EQ(gs->findChild<QLineEdit*>(QStringLiteral("numImages"))->text(), QStringLiteral("10"));
            EXPECT_EQ(gs->findChild<QLineEdit*>(QStringLiteral("sampling"))->text(), QStringLiteral("0.05"));
            // The series' own first focus; its step is the default one.
            gs->findChild<QLineEdit*>(QStringLiteral("startingFocus"))->setText(QStringLiteral("-100"));
            gs->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            return gs->result();
        }
        if (auto* question = qobject_cast<TContinueCancelDialog*>(dialog)) {
            const QString text = question->findChild<QLabel*>(QStringLiteral("text"))->text();
            questions << text;
            EXPECT_EQ(question->windowTitle(), QStringLiteral("Quorel"));
            auto* box = question->findChild<QDialogButtonBox*>();
            EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Continue"));
            EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Stop"));
            if (text.startsWith(QLatin1String("Chi-Square has increased"))) {
                EXPECT_EQ(text, QStringLiteral("Chi-Square has increased twice in succession. Do you want to "
                                               "Cancel or Continue?"));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected); // no cycles beyond the dialog's
        }
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionGerchberg_Saxton"));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().size() << " alerts, the first: "
                                           << alerts.Alerts().value(0).toStdString();
    EXPECT_FALSE(questions.filter(QStringLiteral("Chi-Square has increased")).isEmpty())
        << "the series makes the run ask";
    const TIERecord& r = ApplicationIERecord();
    ASSERT_EQ(r.imageShifts.size(), std::size_t(images));
    for (int k = 0; k < images; ++k)
        EXPECT_LT(std::hypot(r.imageShifts[std::size_t(k)].x, r.imageShifts[std::size_t(k)].y), 0.3)
            << "image " << k + 1 << ": (" << r.imageShifts[std::size_t(k)].x << ", "
            << r.imageShifts[std::size_t(k)].y << ")";
    ASSERT_GE(r.imageFocus.size(), std::size_t(images));
    for (int k = 0; k < images; ++k)
        EXPECT_NEAR(r.imageFocus[std::size_t(k)], first + k * step, 2.0) << "image " << k + 1;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("TPropagatedImagesWindow") ||
            qobject_cast<TRunningChiSquareWindow*>(top) || top->inherits("TTextWindow"))
            top->deleteLater();
    QApplication::processEvents();
}

// Gerchberg-Saxton from the menu on the parameter file of an earlier run (the
// way to run a series again with its settings), which holds that run's image
// shifts: a common 1.2 / -0.7 pixel shift of a drift-free series. The run
// starts from them and hands them on; the parameter file stays as it was.
TEST_F(ReconstructionMenu, GerchbergSaxtonStartsFromTheShiftsOfThePreviousRun)
{
    using namespace focalseriestestsupport;
    const int n = 64, images = 6;
    const double sampling = 0.2;
    QTemporaryDir dir;
    TIERecord previous = WriteSeries(dir.path(), PhaseWave(LatticePhase(n, sampling, 3.2, 0.4, 0.3)), n, sampling,
                                     -100, 20, images, 0.0);
    previous.imagesAreSimulated = false;
    previous.alignImages = true;
    previous.numCycles = 1;
    previous.iterationsPerCycle = 4;
    const std::vector<FPoint> shifts(std::size_t(images), FPoint{1.2, -0.7});
    const QString path = dir.filePath(QStringLiteral("s__Reconstruction.txt"));
    QString error;
    ASSERT_TRUE(WriteReconstructionParameterFile(path, previous, &shifts, &error)) << error.toStdString();
    auto* start = new TImage(16, 16, kPixelFloat32);
    start->Display();
    TImageWindow* window = NewestImageWindow();
    ASSERT_NE(window, nullptr);
    {
        testsupport::AlertRecorder alerts;
        SetModalDialogHook([&](QDialog* dialog) {
            if (auto* gs = qobject_cast<TRunGSReconstructionDialog*>(dialog)) {
                EXPECT_EQ(gs->findChild<QCheckBox*>(QStringLiteral("keepImageShifts")), nullptr);
                gs->SetSeriesFirstFile(path);
                gs->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
                return gs->result();
            }
            return int(QDialog::Accepted); // questions on the way: go on
        });
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionGerchberg_Saxton"));
        SetModalDialogHook({});
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        const TIERecord& r = ApplicationIERecord();
        ASSERT_EQ(r.imageShifts.size(), std::size_t(images));
        for (int k = 0; k < images; ++k) {
            const FPoint p = r.imageShifts[std::size_t(k)];
            const FPoint expected = shifts[std::size_t(k)];
            EXPECT_LT(std::hypot(p.x - expected.x, p.y - expected.y), 0.3)
                << "image " << k + 1 << ": (" << p.x << ", " << p.y << ")";
        }
        // The run leaves the parameter file it started from as it was.
        TIERecord again;
        ASSERT_TRUE(ReadReconstructionParameterFile(path, again, &error)) << error.toStdString();
        ASSERT_EQ(again.imageShifts.size(), std::size_t(images));
        EXPECT_NEAR(again.imageShifts[0].x, 1.2, 0.005);
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("TPropagatedImagesWindow") ||
            qobject_cast<TRunningChiSquareWindow*>(top) || top->inherits("TTextWindow"))
            top->deleteLater();
    QApplication::processEvents();
}

// The start exit wave: a complex image of the series' size is taken; a file
// that cannot be opened changes nothing; a real image is refused and drops
// the wave chosen before.
TEST_F(ReconstructionMenu, GerchbergSaxtonStartExitWaveChoices)
{
    QTemporaryDir dir;
    WriteMalSeries(dir.path(), 32, 6, -60, -2);
    TImage wave(32, 32, kPixelComplex32);
    TImage flat(32, 32, kPixelFloat32);
    const QString wavePath = dir.filePath(QStringLiteral("wave.mrc")), flatPath = dir.filePath(QStringLiteral("flat.mrc"));
    ASSERT_TRUE(SaveImageAsMRC(wave, wavePath));
    ASSERT_TRUE(SaveImageAsMRC(flat, flatPath));
    TIERecord record;
    TRunGSReconstructionDialog gs(&record, nullptr);
    gs.SetSeriesFirstFile(dir.filePath(QStringLiteral("focus.mal")));
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(gs.SetStartExitWave(wavePath));
    EXPECT_TRUE(gs.Work().exitWaveChosen);
    EXPECT_FALSE(gs.SetStartExitWave(dir.filePath(QStringLiteral("missing.mrc"))));
    EXPECT_TRUE(gs.Work().exitWaveChosen);
    EXPECT_NE(gs.Work().referenceExitWave, nullptr);
    EXPECT_FALSE(gs.SetStartExitWave(flatPath));
    EXPECT_FALSE(gs.Work().exitWaveChosen);
    EXPECT_EQ(gs.Work().referenceExitWave, nullptr);
    EXPECT_TRUE(alerts.Alerts().join('\n').contains(
        QStringLiteral("The Selected Image must be Complex to be used as starting Exit Wave")));
}

TEST_F(ReconstructionMenu, GerchbergSaxtonAreaMarkedOnTheWaveFollowsItsZoom)
{
    QTemporaryDir dir;
    WriteMalSeries(dir.path(), 32, 6, -60, -2);
    auto* start = new TImage(16, 16, kPixelFloat32);
    start->Display();
    TImageWindow* window = NewestImageWindow();
    ASSERT_NE(window, nullptr);
    SetModalDialogHook([&](QDialog* dialog) {
        auto* gs = qobject_cast<TRunGSReconstructionDialog*>(dialog);
        if (!gs)
            return int(QDialog::Accepted);
        gs->SetSeriesFirstFile(dir.filePath(QStringLiteral("focus.mal")));
        gs->findChild<QLineEdit*>(QStringLiteral("iterationsPerCycle"))->setText(QStringLiteral("2"));
        gs->findChild<QLineEdit*>(QStringLiteral("numCycles"))->setText(QStringLiteral("1"));
        gs->findChild<QCheckBox*>(QStringLiteral("searchForOptimumFocii"))->setChecked(false);
        gs->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        ApplicationIERecord().reconstructionArea = TDoubleRect{0.25, 0.25, 0.75, 0.75}; // top, left, bottom, right
        return gs->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionGerchberg_Saxton"));
    SetModalDialogHook({});
    TImageWindow* wave = WindowNamed(QStringLiteral("focus__ExitWave"));
    ASSERT_NE(wave, nullptr);
    auto* area = dynamic_cast<TSelection*>(wave->CurrentSelection());
    ASSERT_NE(area, nullptr);
    const TDoubleRect o = area->ObjectRect();
    EXPECT_EQ(o.right - o.left, 16.0);
    wave->ZoomAbout(QPoint(0, 0), 3.0);
    ASSERT_GT(wave->Zoom(), 1.5);
    const std::array<QPointF, 4> c = area->ScreenCorners();
    EXPECT_NEAR(c[0].x(), wave->Origin().x() + o.left * wave->Zoom(), 1.0);
    EXPECT_NEAR(c[2].x() - c[0].x(), 16.0 * wave->Zoom(), 1.0);
    EXPECT_NEAR(c[2].y() - c[0].y(), 16.0 * wave->Zoom(), 1.0);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("TPropagatedImagesWindow") ||
            qobject_cast<TRunningChiSquareWindow*>(top) || top->inherits("TTextWindow"))
            top->deleteLater();
    QApplication::processEvents();
}

TEST_F(ReconstructionMenu, CancelledRunDialogRunsNothing)
{
    auto* start = new TImage(16, 16, kPixelFloat32);
    start->Display();
    TImageWindow* window = NewestImageWindow();
    const TIERecord before = ApplicationIERecord();
    int shown = 0;
    // A dialog answered without OK (as the menu walks answer it) runs nothing.
    SetModalDialogHook([&shown](QDialog*) {
        ++shown;
        return int(QDialog::Accepted);
    });
    testsupport::AlertRecorder alerts;
    for (const char* action : {"actionGerchberg_Saxton", "actionLow_Resolution_TIE_Method", "actionShiske_Filter_Restoration"})
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, action)) << action;
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(ApplicationIERecord().seriesReady, before.seriesReady);
    EXPECT_EQ(ApplicationIERecord().imageCount, before.imageCount);
}

TEST_F(ReconstructionMenu, TransportOfIntensityShowsThePhaseAndTheAlignedImages)
{
    QTemporaryDir dir;
    WriteMalSeries(dir.path(), 32, 3, -60, -20);
    auto* start = new TImage(16, 16, kPixelFloat32);
    start->Display();
    TImageWindow* window = NewestImageWindow();
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([&](QDialog* dialog) {
        auto* tie = qobject_cast<TRunTIESeriesDialog*>(dialog);
        if (!tie)
            return int(QDialog::Accepted);
        tie->SetSeriesFirstFile(dir.filePath(QStringLiteral("focus.mal")));
        tie->findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->setChecked(false);
        tie->findChild<QGroupBox*>(QStringLiteral("alignImages"))->setChecked(true);
        tie->findChild<QCheckBox*>(QStringLiteral("showAlignedImages"))->setChecked(true);
        tie->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return tie->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionLow_Resolution_TIE_Method"));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TImageWindow* phase = WindowNamed(QStringLiteral("Phase Image"));
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->Image()->Width(), 32);
    TAlignedImagesWindow* aligned = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TAlignedImagesWindow*>(top))
            aligned = a;
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->ImageCount(), 3);
    EXPECT_EQ(aligned->Record().imagesUsed, 3);
    aligned->close();
    delete aligned;
}

TEST_F(ReconstructionMenu, ShiskeFilterShowsThePotentialOfTheGrating)
{
    // Fringes along x only, 2 periods over 32 pixels: the potential is the
    // grating cos(2 pi x / 16) over a constant.
    QTemporaryDir dir;
    WriteMalSeries(dir.path(), 32, 3, -60, -20, 0.0);
    auto* start = new TImage(16, 16, kPixelFloat32);
    start->Display();
    TImageWindow* window = NewestImageWindow();
    testsupport::AlertRecorder alerts;
    int runDialogs = 0;
    SetModalDialogHook([&](QDialog* dialog) {
        auto* shiske = qobject_cast<TRunShiskeFilterDialog*>(dialog);
        if (!shiske)
            return int(QDialog::Accepted);
        ++runDialogs;
        shiske->SetSeriesFirstFile(dir.filePath(QStringLiteral("focus.mal")));
        shiske->findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->setChecked(true);
        shiske->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return shiske->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(window, "actionShiske_Filter_Restoration"));
    SetModalDialogHook({});
    EXPECT_EQ(runDialogs, 1);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TImageWindow* potential = WindowNamed(QStringLiteral("Reconstructed Potential"));
    ASSERT_NE(potential, nullptr);
    ASSERT_EQ(potential->Image()->Width(), 32);
    ASSERT_EQ(potential->Image()->Height(), 32);
    EXPECT_NEAR(potential->Image()->XScale(), 0.2, 1e-6);
    const float* v = potential->Image()->GetData();
    double mean = 0;
    for (int i = 0; i < 32 * 32; ++i)
        mean += v[i] / (32.0 * 32.0);
    double vv = 0, vg = 0, gg = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double g = std::cos(2 * M_PI * x / 16.0), d = v[y * 32 + x] - mean;
            vv += d * d;
            vg += d * g;
            gg += g * g;
        }
    EXPECT_GT(vg / std::sqrt(vv * gg), 0.9);
}
