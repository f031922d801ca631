// The windows of a focal-series reconstruction: the chi-square progress
// window (its layout, its status text, its stop button), the comparison of
// propagated waves with the image amplitudes (against a propagation written
// here), the log window saving the parameter file, the MAL options, and the
// customisation of focus values and areas.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#include "app/floating/ToolWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/StopFlag.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/TIERecord.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "plots/PlotView.h"
#include "reconstruction/aberration/PropagatedWaves.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"
#include "reconstruction/ui/ReconstructionCommands.h"
#include "reconstruction/ui/TCustomizeExitWaveReconstructionDialog.h"
#include "simulation/dialogs/TMalOptionsDialog.h"
#include "reconstruction/ui/TPropagatedImagesWindow.h"
#include "reconstruction/ui/TReconstructionImageWidget.h"
#include "reconstruction/ui/TReconstructionLogWindow.h"
#include "reconstruction/ui/TRunningChiSquareWindow.h"
#include "stack/TImageStack.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

namespace reconstructionwindowstest {

using Complex = std::complex<float>;

// Every pixel has modulus 1 and differs only in phase, by at most 0.3 rad, so the modulus varies
// only once the wave is propagated. The scale of 0.2 equals the sampling of TThreeSetSeries and
// the 0.2 used in the expected propagation. All three have to change together.
std::unique_ptr<TImage> ComplexWave(int n)
{
    auto wave = std::make_unique<TImage>(n, n, kPixelComplex32);
    auto* c = reinterpret_cast<Complex*>(wave->GetData());
    // Pixels lie row by row. The cast to size_t comes before the multiplication, so the index is
    // not formed in int.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            c[std::size_t(y) * n + x] = std::polar(1.0f, 0.3f * std::cos(0.4f * x) * std::sin(0.3f * y));
    wave->SetScale(0.2f, 0.2f);
    return wave;
}

// Writes count files of n x n native 32-bit floats with no header, so the reader has to take size
// and type from the record. ASSERT_TRUE returns from this function only: if a file cannot be
// opened the test is marked failed, but the caller goes on.
void WriteRawSeries(const QString& folder, int n, int count)
{
    std::vector<float> pixels(std::size_t(n) * n, 1.0f);
    for (int k = 1; k <= count; ++k) {
        // The image number k enters as a phase, so the files differ from one another while their
        // values stay between 0.9 and 1.1.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 1.0f + 0.1f * float(std::sin(0.3 * i + k));
        // The number is padded to three digits, so k = 2 gives c_002.raw. The record's names must
        // match this form.
        QFile f(folder + QStringLiteral("/c_%1.raw").arg(k, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * 4));
    }
}

// The record of the raw series WriteRawSeries writes (c_001.raw ...).
TIERecord RawSeriesRecord(const QString& folder, int n, int count)
{
    TIERecord record;
    record.folderPath = folder;
    record.seriesPath = folder + QStringLiteral("/c_001.raw");
    record.baseName = QStringLiteral("c_");
    record.fileExtension = QStringLiteral(".raw");
    // Not the count of digits in the names: with 2 here and first number 1, the dialog names the
    // second image c_002.raw, which has three.
    record.numberDigits = 2;
    record.firstNumber = 1;
    record.imageCount = count;
    record.fileFormat = 0;
    record.dataType = kPixelFloat32;
    record.imageWidth = record.imageHeight = n;
    // Makes the per-image arrays for count images. It comes before any of their elements is set;
    // TThreeSetSeries likewise calls it before assigning imageFocus.
    record.AllocateImageArrays(count);
    return record;
}

// Presses at one image pixel of the view, drags to another and releases.
void DragInView(TReconstructionImageWidget* view, QPointF from, QPointF to)
{
    // The pixel is taken by value because ImageToScreen converts it in place: callers pass image
    // coordinates and the event carries widget coordinates. sendEvent returns after the view has
    // handled the event, so the areas can be checked straight after a drag.
    auto send = [view](QEvent::Type type, QPointF pixel, Qt::MouseButtons held) {
        view->ImageToScreen(pixel);
        QMouseEvent e(type, pixel, view->mapToGlobal(pixel), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    // The held buttons follow Qt's convention: the left button is down during press and move, and
    // no longer counted in the release that lets it go. Passing the same point as from and to
    // makes a plain click.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// A series of three n x n amplitudes of 1, 2 and 3 at -100, -80 and -60 A,
// 0.2 A per pixel.
struct TThreeSetSeries {
    // The series must outlive a window that is given its pointers, as they refer to images owned
    // by this struct.
    explicit TThreeSetSeries(int n)
    {
        record.sampling = 0.2f;
        record.imageCount = 3;
        record.AllocateImageArrays(3);
        record.imageFocus = {-100, -80, -60};
        for (int k = 0; k < 3; ++k) {
            // The image starts at zero, so adding k + 1 makes it constant: 1, 2, 3. A single pixel
            // is then enough to tell which set an image came from.
            amplitudes.push_back(std::make_unique<TImage>(n, n, kPixelFloat32));
            *amplitudes.back() += float(k + 1);
            pointers.push_back(amplitudes.back().get());
        }
    }
    TIERecord record;
    // Owns the images. The unique_ptr elements also keep the struct from being copied, which would
    // leave the copy's pointers aimed at the source's images.
    std::vector<std::unique_ptr<TImage>> amplitudes;
    // Borrowed pointers into amplitudes, in the same order, in the form the window's constructor
    // takes.
    std::vector<const TImage*> pointers;
};

} // namespace reconstructionwindowstest

using namespace reconstructionwindowstest;

TEST(ReconstructionWindows, ChiSquareWindowLayoutStatusAndStop)
{
    auto* window = new TRunningChiSquareWindow(nullptr);
    // With this attribute close() also deletes the window, which is why the test ends with close()
    // and has no delete for it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->resize(600, 400);
    // Lets the pending show and resize events run, so that the geometry read below is that of the
    // new size.
    QApplication::processEvents();
    TChiSquareGraphWidget* graph = window->GraphWidget();
    EXPECT_EQ(graph->statusText, QStringLiteral("Initializing"));
    // QRect::right() is left + width - 1, and a QRect made of two points includes both. For a
    // central widget of 600 x 400, right is 599 and bottom 399: the graph reaches from (10, 10) to
    // (589, 329), and the button starts at (420, 337).
    const QRect r = window->centralWidget()->rect();
    EXPECT_EQ(graph->geometry(), QRect(QPoint(10, 10), QPoint(r.right() - 10, r.bottom() - 70)));
    EXPECT_EQ(window->StopButton()->geometry(), QRect(r.right() - 10 - 169, r.bottom() - 30 - 32, 169, 32));
    EXPECT_EQ(window->StopButton()->text(), QStringLiteral("Stop Reconstruction"));
    window->SetStatusText(QStringLiteral("Aligning Images..."));
    EXPECT_EQ(graph->statusText, QStringLiteral("Aligning Images..."));
    window->AddChiSquarePoint(0, 3.0f);
    EXPECT_EQ(graph->pointCount, 1);
    window->AddChiSquarePoint(1, 2.0f);
    EXPECT_EQ(graph->PointList().size(), 2u);
    // The plot of two points has the frame round the whole widget.
    const QImage shot = graph->grab().toImage();
    const int h = shot.height();
    // Half the height is used to meet the frame's vertical lines. The right one lies in the last
    // column but one, and the last column stays white.
    EXPECT_EQ(shot.pixelColor(0, h / 2), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, h / 2), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, h / 2), QColor(Qt::white));
    // The zoom tool dragged inside the plot makes its rectangle the view, and
    // the wheel zooms by 1.2^(delta/240).
    for (int i = 2; i < 20; ++i)
        window->AddChiSquarePoint(i, 2.0f / float(i));
    // Read after the points are added, since the data coordinates below are worked out from this
    // view and must belong to the plot the drag acts on.
    const TPlotView v = graph->CurrentView();
    const QPoint p1(v.frame.left + 20, v.frame.top + 20), p2(v.frame.left + 120, v.frame.top + 80);
    // Both corners are converted before the drag. Afterwards the plot has new ranges, and the same
    // pixels would stand for other data values.
    const QPointF d1 = ScreenToData(graph->Plot(), v, p1.x(), p1.y()), d2 = ScreenToData(graph->Plot(), v, p2.x(), p2.y());
    // The tool is a setting shared by the program, so it is put back to 0 after the drag, while
    // the tool window still exists, and later tests do not start with the zoom tool.
    auto tools = std::make_unique<TToolWindow>();
    SetCurrentTool(1); // the zoom tool
    QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, p1);
    // Built by hand so that it states the left button as held. As usual for a move in Qt, button()
    // is NoButton and only buttons() tells of the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(p2), graph->mapToGlobal(QPointF(p2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(graph, &move);
    QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, p2);
    SetCurrentTool(0);
    tools.reset();
    // p1 is the upper left corner of the rectangle. Screen y grows downwards and data y upwards,
    // so p1 gives xMin and yMax, and p2 gives xMax.
    EXPECT_NEAR(graph->Plot().xMin, d1.x(), 1e-3);
    EXPECT_NEAR(graph->Plot().xMax, d2.x(), 1e-3);
    EXPECT_NEAR(graph->Plot().yMax, d1.y(), 1e-3);
    const double w0 = graph->Plot().xMax - graph->Plot().xMin;
    const QPointF middle((p1.x() + p2.x()) / 2.0, (p1.y() + p2.y()) / 2.0);
    // An angle delta of 240 gives 1.2^(240/240) = 1.2, so the x range must shrink to w0 / 1.2,
    // about 0.83 of its former width.
    QWheelEvent wheel(middle, graph->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(graph, &wheel);
    EXPECT_NEAR(w0 / (graph->Plot().xMax - graph->Plot().xMin), 1.2, 1e-3);
    // Cleared first, so that a true value after the click can only come from the click.
    gStopCalculation = false;
    window->StopButton()->click();
    EXPECT_TRUE(gStopCalculation);
    EXPECT_EQ(window->StopButton()->text(), QStringLiteral("Stopped"));
    EXPECT_FALSE(window->StopButton()->isEnabled());
    // Finishing replaces the button's text even after a stop has already set it to "Stopped".
    window->SetFinished();
    EXPECT_EQ(window->StopButton()->text(), QStringLiteral("Finished"));
    // The flag is global: it is cleared here so that the deletion below is what sets it, and
    // cleared again after that check so that later calculations do not see a stop.
    gStopCalculation = false;
    // Closing a window of a running reconstruction stops it.
    auto* running = new TRunningChiSquareWindow(nullptr);
    // This window never had SetFinished called, so it counts as running, and its destructor alone
    // has to raise the flag. It was not shown either, so no close event takes part.
    delete running;
    EXPECT_TRUE(gStopCalculation);
    gStopCalculation = false;
    window->close();
}

// The window propagates its exit wave to the focus of each set. The test repeats the calculation
// from a copy of that wave and compares single pixels, at the series' own focus values and at one
// typed in.
TEST(ReconstructionWindows, PropagatedWavesMatchAPropagationWrittenHere)
{
    const int n = 32;
    TThreeSetSeries series(n);
    TIERecord& record = series.record;
    // In millimetres: 0.5 mm is the 0.5e7 Angstrom used as cs in the expected propagation.
    record.microscope.cs3 = 0.5f;
    // The expected wave has a phase factor only. Focus spread and divergence are therefore zero
    // and the aperture is wide, as damping or a cut-off in the window's transfer would make the
    // two differ.
    record.microscope.focusSpread = 0;
    record.microscope.divergence = 0;
    record.microscope.objectiveApertureOuter = 100;
    const std::vector<const TImage*>& pointers = series.pointers;
    std::unique_ptr<TImage> wave = ComplexWave(n);
    // Copied before the wave is moved into the window, after which the local pointer is empty. The
    // empty list passed next to the record means that no propagated waves are supplied, so the
    // window computes them.
    const TImage reference(*wave);
    auto* window = new TPropagatedImagesWindow(record, {}, pointers, std::move(wave), false);
    EXPECT_EQ(window->size(), QSize(1060, 675));
    EXPECT_EQ(window->SetCount(), 3);
    // The wave at f: |IFFT(FFT(psi) exp(-i chi))|, chi = pi lambda f k^2 + pi/2 Cs lambda^3 k^4.
    auto expected = [&](float f, int x, int y) {
        // A fresh copy for each call, because the transform and the phase factor overwrite the
        // data.
        TArray spectrum(*reference.GetArray());
        spectrum.FFT();
        auto* c = reinterpret_cast<Complex*>(spectrum.Data());
        // The relativistic electron wavelength in Angstrom for 300 kV, about 0.0197. The test does
        // not set a voltage in the record, so the comparison holds only while the record's default
        // is 300 kV.
        const double lambda = double(float(12.263652 / std::sqrt(1000.0 * 300 * (1 + 0.0009785025 * 300)))), cs = 0.5e7;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Turns an array index into a signed frequency in FFT order. For n = 32 the bound
                // is 16: indices 0 to 15 stay as they are, 16 becomes -16 and 31 becomes -1.
                const int t = i < (n + 1) / 2 ? i : i - n, m = j < (n + 1) / 2 ? j : j - n;
                // One frequency step is 1 / (32 x 0.2) = 0.156 per Angstrom, so t = 1, m = 0 gives
                // k2 = 0.0244.
                const double k2 = (t * t + m * m) / (n * 0.2 * n * 0.2);
                // At f = -100 and k2 = 0.0244 the focus term is about -0.151 and the Cs term about
                // +0.036, so chi is about -0.115. A sign error in either term would show in the
                // comparison.
                const double chi = M_PI * lambda * f * k2 + 0.5 * M_PI * cs * std::pow(lambda, 3) * k2 * k2;
                c[std::size_t(j) * n + i] *= std::polar(1.0f, float(-chi));
            }
        // The inverse runs in place: c still points at the spectrum's data and now reads the
        // propagated wave, whose modulus is returned.
        spectrum.IFFT(true, true);
        return std::abs(c[std::size_t(y) * n + x]);
    };
    ASSERT_NE(window->PropagatedWave(0), nullptr);
    EXPECT_NEAR(window->PropagatedWave(0)->GetPixelValue(5, 7), expected(-100, 5, 7), 1e-4);
    EXPECT_EQ(window->PropagatedWave(0)->GetName(), QStringLiteral("Propagated Wave: F = -100.0"));
    // The compared rectangle leaves out an eighth of the size at each side: for 32 pixels that is
    // 4 to 28, for 256 it is 32 to 224.
    const TIntRect box = window->ComparisonRect();
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.right, 28);
    EXPECT_EQ(ComparisonRectangle(256, 256).left, 32);
    EXPECT_EQ(ComparisonRectangle(256, 256).bottom, 224);

    // The controls are found by object name, so renaming one in the window gives a null pointer
    // here rather than a compile error.
    auto* next = window->findChild<QPushButton*>(QStringLiteral("next"));
    auto* previous = window->findChild<QPushButton*>(QStringLiteral("previous"));
    auto* focus = window->findChild<QDoubleSpinBox*>(QStringLiteral("propagatedFocus"));
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    EXPECT_EQ(window->CurrentSet(), 1);
    EXPECT_DOUBLE_EQ(focus->value(), -80.0);
    // Changing the value recomputes the wave of the current set, here set 1, at -30. Reset then
    // has to bring back the wave at the series' own -80, not merely the number in the box.
    focus->setValue(-30.0);
    EXPECT_NEAR(window->PropagatedWave(1)->GetPixelValue(9, 2), expected(-30, 9, 2), 1e-4);
    window->findChild<QPushButton*>(QStringLiteral("reset"))->click();
    EXPECT_NEAR(window->PropagatedWave(1)->GetPixelValue(9, 2), expected(-80, 9, 2), 1e-4);
    // This reaches set 2, the last of three, so Next is disabled just as Previous was at set 0.
    next->click();
    EXPECT_FALSE(next->isEnabled());
    // Checks only that the label no longer reads this fixed text, not what chi-square comes to.
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("chiSq"))->text(), QStringLiteral("4.2367"));
    delete window;

    // Supplied waves: a focus change is only recorded.
    std::vector<const TImage*> supplied = {pointers[2], pointers[1], pointers[0]};
    auto* given = new TPropagatedImagesWindow(record, supplied, pointers, ComplexWave(n), true);
    given->findChild<QDoubleSpinBox*>(QStringLiteral("propagatedFocus"))->setValue(12.0);
    EXPECT_FLOAT_EQ(given->PropagatedFocus(0), 12.0f);
    EXPECT_FLOAT_EQ(given->PropagatedWave(0)->GetPixelValue(1, 1), 3.0f); // the third set's supplied wave
    delete given;
}

// The two views zoom with the wheel, each repeating the other, and each holds
// the list of its sets: Alt and a double click open a stack of them.
TEST(ReconstructionWindows, PropagatedViewsZoomTogetherAndStackTheirSets)
{
    // Opening a stack in an image window goes through the program's layers. They are process-wide,
    // so the commands are removed again at the end of the test.
    testsupport::InstallProgramLayers();
    const int n = 32;
    TThreeSetSeries series(n);
    auto* window = new TPropagatedImagesWindow(series.record, {}, series.pointers, ComplexWave(n), false);
    window->show();
    auto* waves = window->findChild<TImageWidget*>(QStringLiteral("propagatedWave"));
    auto* measured = window->findChild<TImageWidget*>(QStringLiteral("imageAmplitude"));
    ASSERT_NE(waves, nullptr);
    ASSERT_NE(measured, nullptr);
    // Taken before the wheel event, which goes to the propagated wave's view alone. The other view
    // has to follow without an event of its own.
    const double zoom = waves->Zoom();
    const QPointF at = waves->ImageRect().center();
    QWheelEvent wheel(at, waves->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(waves, &wheel);
    EXPECT_GT(waves->Zoom(), 1.1 * zoom);
    EXPECT_NEAR(measured->Zoom(), waves->Zoom(), 1e-5 * waves->Zoom());

    // The sets not yet shown enter the stack once computed.
    window->findChild<QPushButton*>(QStringLiteral("next"))->click();
    // The second click computes set 2, so that all three waves are now in the view's list.
    window->findChild<QPushButton*>(QStringLiteral("next"))->click();
    EXPECT_EQ(waves->ImageCount(), 3);
    EXPECT_EQ(waves->ShownImage(), window->PropagatedWave(2));
    for (TImageWidget* view : {waves, measured}) {
        // Counted anew for each view. Exactly one more window must be there before last() is taken
        // as the one the double click opened.
        const int before = int(ImageWindowList().size());
        QTest::mouseDClick(view, Qt::LeftButton, Qt::AltModifier, view->ImageRect().center());
        ASSERT_EQ(int(ImageWindowList().size()), before + 1) << view->objectName().toStdString();
        TImageWindow* opened = ImageWindowList().last();
        ASSERT_NE(opened->Image()->GetOwningStack(), nullptr);
        EXPECT_EQ(opened->Image()->GetOwningStack()->GetCount(), 3);
        opened->SetModified(false);
        delete opened;
    }
    // A focus change replaces the shown wave in the list and the view.
    window->findChild<QDoubleSpinBox*>(QStringLiteral("propagatedFocus"))->setValue(-20.0);
    // The recomputed wave is a replacement, not an addition: the view must show the window's
    // current image for set 2, and the count stays 3 rather than becoming 4.
    EXPECT_EQ(waves->ShownImage(), window->PropagatedWave(2));
    EXPECT_EQ(waves->ImageCount(), 3);
    delete window;
    testsupport::RemoveProgramCommands();
}

// Makes a run's comparison window with room for little more than what the
// process holds: the window's copies and transfer tables do not fit. Exits
// 0 when that gave the run's alert and no window.
[[noreturn]] void PropagatedWindowWithoutMemory()
{
    // At 2048 x 2048 each amplitude takes 16 MiB and the complex wave 32 MiB. These 64 MiB are
    // allocated before the limit is set, so only what the window itself asks for can fail.
    const int n = 2048;
    TIERecord record;
    record.sampling = 0.2f;
    record.imageCount = 2;
    record.AllocateImageArrays(2);
    TGSResult result;
    result.propagatedWindow = true;
    for (int k = 0; k < 2; ++k)
        result.amplitudes.push_back(std::make_unique<TImage>(n, n, kPixelFloat32));
    result.exitWaveCopy = std::make_unique<TImage>(n, n, kPixelComplex32);
    long pages = 0;
    // The first number in statm is the process's virtual size in pages, the same quantity that
    // RLIMIT_AS limits.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // Without that size no limit can be worked out, so the process leaves with 0 and the test
    // passes without trying the shortage.
    if (pages <= 0)
        std::_Exit(0);
    rlimit limit;
    // The present size plus 48 MiB (48 << 20 bytes): enough for small allocations such as the
    // alert's, too little for the window's large arrays.
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(48) << 20);
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
    testsupport::AlertRecorder alerts;
    const bool shown = ShowPropagatedImagesWindow(record, result);
    // Leaves at once, without running destructors or exit handlers under the limit. Only no window
    // together with exactly this one alert gives 0, and an exception that escaped the call would
    // never get here.
    std::_Exit(!shown && alerts.Alerts() == QStringList{QStringLiteral("Out of Memory")} ? 0 : 3);
}

// Memory running out while a run's comparison window is made: the run's
// alert and no window, never an exception leaving the run (which would end
// the program).
TEST(ReconstructionWindowsDeathTest, PropagatedWindowWithoutMemoryAlerts)
{
    // In this style the child process starts the test program afresh instead of going on from a
    // bare fork, which matters once threads may exist. The memory limit is set in that child, so
    // the other tests are not affected.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PropagatedWindowWithoutMemory(), ::testing::ExitedWithCode(0), "");
}

TEST(ReconstructionWindows, LogWindowSavesTheParameterFile)
{
    QTemporaryDir dir;
    TIERecord record;
    record.folderPath = dir.path();
    record.seriesPath = dir.filePath(QStringLiteral("a_001.dat"));
    record.baseName = QStringLiteral("a_");
    record.fileExtension = QStringLiteral(".dat");
    record.imageCount = 2;
    record.lastNumber = 1;
    record.AllocateImageArrays(2);
    // Handed over by pointer to the log window, so the vector must live as long as the window
    // does.
    const std::vector<FPoint> shifts = {{0.5, 1.5}, {-2.25, 3.0}};
    const QString path = dir.filePath(QStringLiteral("a__Reconstruction.txt"));
    auto* log = new TReconstructionLogWindow(path, record, &shifts);
    AppendToTextWindow(log, ReconstructionParametersText(record, &shifts));
    // Changes the editor only. The save below must write the parameters from the record and the
    // shifts, so this line must not turn up in the file.
    log->Editor()->append(QStringLiteral("edited text is not what the file keeps"));
    EXPECT_TRUE(log->IsModified());
    ASSERT_TRUE(log->fileSave());
    EXPECT_FALSE(log->IsModified());
    TIERecord back;
    QString error;
    ASSERT_TRUE(ReadReconstructionParameterFile(path, back, &error)) << error.toStdString();
    // Read back from text, hence a tolerance that leaves room for rounding to two decimals.
    EXPECT_NEAR(back.imageShifts[1].x, -2.25, 0.005);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("edited text"));
    // A file that cannot be written is said so.
    testsupport::AlertRecorder alerts;
    // The folder "missing" does not exist in the temporary directory, so the file cannot be
    // created. The null pointer shows that the window can also be made without shifts.
    auto* broken = new TReconstructionLogWindow(dir.filePath(QStringLiteral("missing/x.txt")), record, nullptr);
    EXPECT_FALSE(broken->fileSave());
    EXPECT_EQ(alerts.Alerts().size(), 1);
    delete broken;
    delete log;
}

TEST(ReconstructionWindows, MalOptionsDialogStoresOrRefuses)
{
    TMalFileOptions options;
    options.imageSize = 512;
    options.outputName = QStringLiteral("foc");
    // With montage on, the sequence number is automatic: its field is disabled, and the 4 set here
    // must come through OK unchanged.
    options.montage = true;
    options.sequenceNumber = 4;
    {
        // The dialog is never run, only clicked: OK writes through the pointer and sets the
        // result. The options are checked after the dialog has gone, so the values must have
        // reached the struct.
        TMalOptionsDialog d(&options, nullptr);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("MAL File Options"));
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("size512"))->isChecked());
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("foc.mal"));
        EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("sequenceNumber"))->isEnabled());
        // The size buttons exclude one another, so checking 256 releases the 512 the dialog
        // started with.
        d.findChild<QRadioButton*>(QStringLiteral("size256"))->setChecked(true);
        d.findChild<QLineEdit*>(QStringLiteral("sampling"))->setText(QStringLiteral("0.01"));
        d.findChild<QCheckBox*>(QStringLiteral("pcLineEndings"))->setChecked(false);
        d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(options.imageSize, 256);
    EXPECT_FLOAT_EQ(options.sampling, 0.01f);
    EXPECT_FALSE(options.pcLineEndings);
    EXPECT_EQ(options.sequenceNumber, 4) << "montage: automatic";
    testsupport::AlertRecorder alerts;
    TMalOptionsDialog bad(&options, nullptr);
    // A sampling of 0 is refused with one alert. The dialog is not accepted and the options keep
    // the 0.01 stored by the first dialog.
    bad.findChild<QLineEdit*>(QStringLiteral("sampling"))->setText(QStringLiteral("0"));
    bad.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(bad.result(), QDialog::Accepted);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_FLOAT_EQ(options.sampling, 0.01f);
}

// A press that meets no area deselects the current one: a later press inside
// it no longer drags it, a press on its frame selects it again.
TEST(ReconstructionWindows, PressOutsideTheAreasDeselectsTheCurrentOne)
{
    TReconstructionImageWidget view;
    view.resize(256, 256);
    view.SetImage(new TImage(64, 64, kPixelFloat32), true);
    TIERecord record;
    record.reconstructionArea = {0.25, 0.25, 0.75, 0.75}; // pixels 16 .. 48
    view.SetAreas(&record);
    ASSERT_EQ(view.CurrentArea(), TReconstructionImageWidget::kReconstruction);
    ASSERT_TRUE(view.CurrentAreaSelected());
    // Does the same conversion as DragInView, in place on the copied point.
    auto send = [&view](QEvent::Type type, QPointF pixel, Qt::MouseButtons held) {
        view.ImageToScreen(pixel);
        QMouseEvent e(type, pixel, view.mapToGlobal(pixel), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    };
    auto drag = [&](QPointF from, QPointF to) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    const TDoubleRect start = view.AreaRect(TReconstructionImageWidget::kReconstruction);
    drag(QPointF(6, 32), QPointF(6, 32)); // between the image's edge and the area
    EXPECT_FALSE(view.CurrentAreaSelected());
    // Starts inside the area. Were it still selected, these 8 pixels would carry it from 16 .. 48
    // to 24 .. 56, so both edges are checked.
    drag(QPointF(32, 32), QPointF(40, 32));
    EXPECT_DOUBLE_EQ(view.AreaRect(TReconstructionImageWidget::kReconstruction).left, start.left);
    EXPECT_DOUBLE_EQ(view.AreaRect(TReconstructionImageWidget::kReconstruction).right, start.right);
    // Its left edge: selected again, and the edge follows the drag.
    drag(QPointF(16, 32), QPointF(12, 32));
    EXPECT_TRUE(view.CurrentAreaSelected());
    EXPECT_EQ(view.CurrentArea(), TReconstructionImageWidget::kReconstruction);
    EXPECT_DOUBLE_EQ(view.AreaRect(TReconstructionImageWidget::kReconstruction).left, 12.0);
    EXPECT_DOUBLE_EQ(view.AreaRect(TReconstructionImageWidget::kReconstruction).right, start.right);
}

TEST(ReconstructionWindows, CustomisationOfFocusValuesAndAreas)
{
    QTemporaryDir dir;
    const int n = 64;
    WriteRawSeries(dir.path(), n, 5);
    TIERecord record;
    record.folderPath = dir.path();
    record.seriesPath = dir.filePath(QStringLiteral("c_001.raw"));
    record.baseName = QStringLiteral("c_");
    record.fileExtension = QStringLiteral(".raw");
    record.numberDigits = 2;
    record.firstNumber = 1;
    record.imageCount = 5;
    record.fileFormat = 0;
    record.dataType = kPixelFloat32;
    record.imageWidth = record.imageHeight = n;
    record.AllocateImageArrays(5);
    {
        TCustomizeExitWaveReconstructionDialog d(&record, nullptr);
        ASSERT_TRUE(d.HasImage());
        EXPECT_EQ(d.size(), QSize(900, 665));
        auto* focus = d.findChild<QLineEdit*>(QStringLiteral("currentFocus"));
        // Without custom values the focus is start + i x step, with the defaults -2400 and 20
        // showing here: image 1 has -2380 and image 3 has -2340.
        EXPECT_EQ(focus->text(), QStringLiteral("-2400"));
        EXPECT_FALSE(focus->isEnabled());
        d.findChild<QPushButton*>(QStringLiteral("nextImage"))->click();
        EXPECT_EQ(d.CurrentIndex(), 1);
        EXPECT_EQ(focus->text(), QStringLiteral("-2380"));
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("currentImageName"))->text(), QStringLiteral("c_002.raw"));
        // A focus file sets the first values; the rest keep theirs.
        const QString file = dir.filePath(QStringLiteral("focus.txt"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Blanks and line ends both separate values. Three numbers for five images replace indices
        // 0 to 2, while 3 and 4 stay at -2340 and -2320.
        f.write("-2000 -1950\n-1900\n");
        // Closed so that the text is on disk before the dialog opens the file by name.
        f.close();
        ASSERT_TRUE(d.ReadFociiFrom(file));
        EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("customizeFocus"))->isChecked());
        EXPECT_FLOAT_EQ(d.WorkingFocus(2), -1900.0f);
        EXPECT_FLOAT_EQ(d.WorkingFocus(3), -2340.0f);
        // The lock belongs to the current image, which is index 1 since the Next click, so
        // focusLocked[1] is what OK must set.
        d.findChild<QCheckBox*>(QStringLiteral("lockFocus"))->click();
        // The comparison area made 40 wide around its centre, then OK.
        TReconstructionImageWidget* view = d.View();
        d.findChild<QComboBox*>(QStringLiteral("areaBox"))->setCurrentIndex(1);
        EXPECT_EQ(view->CurrentArea(), 1);
        // The centre stays at 32, so a width of 40 gives 32 - 20 = 12 and 32 + 20 = 52.
        view->setSelectionWidth(QStringLiteral("40"));
        EXPECT_DOUBLE_EQ(view->AreaRect(1).left, 12.0);
        EXPECT_DOUBLE_EQ(view->AreaRect(1).right, 52.0);
        view->setSelectionWidth(QStringLiteral("31")); // below 32: nothing
        EXPECT_DOUBLE_EQ(view->AreaRect(1).right, 52.0);
        d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    }
    // The areas are stored as fractions of the image: the left edge at pixel 12 of 64 becomes
    // 0.1875.
    EXPECT_TRUE(record.customFocii);
    EXPECT_EQ(record.imageFocus, (std::vector<float>{-2000, -1950, -1900, -2340, -2320}));
    EXPECT_EQ(record.focusLocked[1], 1);
    EXPECT_NEAR(record.comparisonArea.left, 12.0 / 64, 1e-9);
    {
        // Cancel: the areas are kept, the focus values are not.
        TCustomizeExitWaveReconstructionDialog d(&record, nullptr);
        d.findChild<QCheckBox*>(QStringLiteral("customizeFocus"))->click(); // off: start + i x step
        // Area 0 is the reconstruction area. A width of 48 around 32 puts its left edge at 8,
        // stored as 8 / 64 = 0.125 even though the dialog is left by Cancel.
        d.View()->SelectArea(0);
        d.View()->setSelectionWidth(QStringLiteral("48"));
        d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    }
    EXPECT_TRUE(record.customFocii);
    EXPECT_FLOAT_EQ(record.imageFocus[0], -2000.0f);
    EXPECT_NEAR(record.reconstructionArea.left, 8.0 / 64, 1e-9);
}

// The dialog's own look and its start: 8-point controls with a 10-point
// button box; the width and height fields show the image's size until the
// view is first laid out, then the reconstruction area's. Previous onto a
// first image whose file has gone says so and stays where it was.
TEST(ReconstructionWindows, CustomisationDialogOpensOnTheImageAndTellsOfMissingFiles)
{
    QTemporaryDir dir;
    const int n = 64;
    WriteRawSeries(dir.path(), n, 3);
    TIERecord record = RawSeriesRecord(dir.path(), n, 3);
    record.reconstructionArea = {0.25, 0.25, 0.75, 0.75}; // pixels 16 .. 48
    // Made before the dialog, so that an alert raised while it opens would be recorded too and
    // caught by the check for an empty list.
    testsupport::AlertRecorder alerts;
    TCustomizeExitWaveReconstructionDialog d(&record, nullptr);
    ASSERT_TRUE(d.HasImage());
    auto* buttons = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->font().pointSize(), 10);
    for (const char* name : {"areaBox", "currentFocus", "nextImage", "useEntireImage", "currentImageName"})
        EXPECT_EQ(d.findChild<QWidget*>(QLatin1String(name))->font().pointSize(), 8) << name;
    auto* width = d.findChild<QLineEdit*>(QStringLiteral("width"));
    auto* height = d.findChild<QLineEdit*>(QStringLiteral("height"));
    EXPECT_EQ(width->text(), QStringLiteral("64"));
    EXPECT_EQ(height->text(), QStringLiteral("64"));
    // Showing the dialog lays out the view, and the fields change from the image's 64 to the
    // area's 48 - 16 = 32.
    d.show();
    EXPECT_EQ(width->text(), QStringLiteral("32"));
    EXPECT_EQ(height->text(), QStringLiteral("32"));
    EXPECT_FALSE(d.findChild<QCheckBox*>(QStringLiteral("useEntireImage"))->isChecked());
    EXPECT_EQ(d.View()->CurrentArea(), TReconstructionImageWidget::kReconstruction);
    EXPECT_DOUBLE_EQ(d.View()->AreaRect(TReconstructionImageWidget::kReconstruction).left, 16.0);

    // Previous needs an image to go back to, so the dialog moves to index 1 first. The first file
    // is removed only then, since the dialog needs it when it opens.
    d.findChild<QPushButton*>(QStringLiteral("nextImage"))->click();
    ASSERT_EQ(d.CurrentIndex(), 1);
    ASSERT_TRUE(alerts.Alerts().isEmpty());
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("c_001.raw"))));
    d.findChild<QPushButton*>(QStringLiteral("previousImage"))->click();
    // The index and the name must both still be those of the second image: a failed load may not
    // leave the dialog half way between two images.
    EXPECT_EQ(d.CurrentIndex(), 1);
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("The file c_001.raw does not exist!")});
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("currentImageName"))->text(), QStringLiteral("c_002.raw"));
    d.hide();
}

// The comparison and normalisation areas are dragged within the
// reconstruction area and stop at its edge keeping their size (they used
// to run past it and be cut smaller at the release); the end of a drag cuts
// only the area dragged, unless it is the reconstruction area: an area made
// the whole image stays so until it is itself pressed and released.
TEST(ReconstructionWindows, AreasStayWithinTheReconstructionArea)
{
    QTemporaryDir dir;
    const int n = 64;
    WriteRawSeries(dir.path(), n, 1);
    TIERecord record = RawSeriesRecord(dir.path(), n, 1);
    record.reconstructionArea = {0.25, 0.25, 0.75, 0.75}; // pixels 16 .. 48
    record.comparisonArea = {0.375, 0.375, 0.625, 0.625}; // 24 .. 40
    TCustomizeExitWaveReconstructionDialog d(&record, nullptr);
    TReconstructionImageWidget* view = d.View();
    auto* areaBox = d.findChild<QComboBox*>(QStringLiteral("areaBox"));
    const int comparison = TReconstructionImageWidget::kComparison;
    const int normalization = TReconstructionImageWidget::kNormalization;

    // The combo box lists the areas in the order of the view's constants, so a constant serves as
    // its index.
    areaBox->setCurrentIndex(comparison);
    // Moves by +20 and -4. Unbounded, x would become 44 .. 60; it stops with the right edge at 48
    // and keeps its width of 16, giving 32 .. 48. The y range is free to move from 24 .. 40 to 20
    // .. 36.
    DragInView(view, QPointF(32, 32), QPointF(52, 28));
    EXPECT_DOUBLE_EQ(view->AreaRect(comparison).left, 32.0);
    EXPECT_DOUBLE_EQ(view->AreaRect(comparison).right, 48.0);
    EXPECT_DOUBLE_EQ(view->AreaRect(comparison).top, 20.0);
    EXPECT_DOUBLE_EQ(view->AreaRect(comparison).bottom, 36.0);
    // Its edge stops at the reconstruction area's too.
    DragInView(view, QPointF(32, 28), QPointF(4, 28));
    EXPECT_DOUBLE_EQ(view->AreaRect(comparison).left, 16.0);
    EXPECT_DOUBLE_EQ(view->AreaRect(comparison).right, 48.0);
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("width"))->text(), QStringLiteral("32"));

    areaBox->setCurrentIndex(normalization);
    // Acts on the current area, here normalisation, and may take it beyond the reconstruction
    // area: 0 .. 64 against 16 .. 48.
    d.findChild<QCheckBox*>(QStringLiteral("useEntireImage"))->click();
    EXPECT_DOUBLE_EQ(view->AreaRect(normalization).left, 0.0);
    EXPECT_DOUBLE_EQ(view->AreaRect(normalization).right, 64.0);
    areaBox->setCurrentIndex(comparison);
    // A click without movement inside the comparison area. Its release may cut that area only, so
    // normalisation must still reach 64.
    DragInView(view, QPointF(30, 28), QPointF(30, 28));
    EXPECT_DOUBLE_EQ(view->AreaRect(normalization).right, 64.0) << "not cut by another area's release";
    areaBox->setCurrentIndex(normalization);
    // The same click with normalisation current does cut it, to the reconstruction area's 16 ..
    // 48.
    DragInView(view, QPointF(30, 28), QPointF(30, 28));
    EXPECT_DOUBLE_EQ(view->AreaRect(normalization).left, 16.0);
    EXPECT_DOUBLE_EQ(view->AreaRect(normalization).right, 48.0);
    EXPECT_DOUBLE_EQ(view->AreaRect(normalization).bottom, 48.0);
    d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    // Pixel 16 of 64 is stored as 0.25 and pixel 48 as 0.75.
    EXPECT_DOUBLE_EQ(record.comparisonArea.left, 0.25);
    EXPECT_DOUBLE_EQ(record.normalizationArea.right, 0.75);
}

// The current area is drawn over the others: a comparison area sharing its
// left edge with the reconstruction area shows that edge yellow, not red.
TEST(ReconstructionWindows, CurrentAreaOutlineIsDrawnOverASharedEdge)
{
    QTemporaryDir dir;
    const int n = 64;
    WriteRawSeries(dir.path(), n, 1);
    TIERecord record = RawSeriesRecord(dir.path(), n, 1);
    record.reconstructionArea = {0.25, 0.25, 0.75, 0.75}; // pixels 16 .. 48
    record.comparisonArea = {0.375, 0.25, 0.625, 0.625};  // left edge at 16 too
    TCustomizeExitWaveReconstructionDialog d(&record, nullptr);
    d.show();
    // Lets the dialog be laid out and drawn at its shown size before the view is grabbed and image
    // pixels are converted to widget positions.
    QCoreApplication::processEvents();
    TReconstructionImageWidget* view = d.View();
    d.findChild<QComboBox*>(QStringLiteral("areaBox"))->setCurrentIndex(TReconstructionImageWidget::kComparison);
    ASSERT_EQ(view->CurrentArea(), TReconstructionImageWidget::kComparison);
    ASSERT_DOUBLE_EQ(view->AreaRect(TReconstructionImageWidget::kComparison).left, 16.0);
    const QImage shot = view->grab().toImage();
    // Row 28 lies on both left edges, 16 .. 40 for comparison and 16 .. 48 for reconstruction, so
    // the two outlines cover the same pixel and its colour tells which was drawn last.
    QPointF edge(16, 28); // away from the edge's handle
    // Converts the point in place, so edge is a position in the grabbed picture from here on.
    view->ImageToScreen(edge);
    const QColor shown = shot.pixelColor(edge.toPoint());
    EXPECT_EQ(shown, QColor(255, 255, 0)) << shown.name().toStdString();
    d.hide();
}
