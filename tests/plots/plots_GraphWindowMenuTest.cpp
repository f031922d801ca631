// The plot window as a user drives it: menu items (after their menus are
// opened and found enabled), the mouse tools on the plot, the options
// window, and the files the commands write.
#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"
#include "app/window/WindowRegistry.h"
#include <QToolButton>
#include "app/window/Scrap.h"
#include "core/ui/DialogRunner.h"
#include "image/ImageFileSeams.h"
#include "image/ImageSeams.h"
#include "app/ViewAs.h"
#include <QApplication>
#include "image/TImage.h"
#include "plots/GraphCursor.h"
#include "plots/GraphTextFile.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"
#include "plots/TGraphicsCircle.h"
#include <QClipboard>
#include <QGuiApplication>
#include "plots/ImageTableModel.h"
#include "plots/TTableWindow.h"
#include "support/CommaLocale.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSlider>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QColor>
#include <QComboBox>
#include <QKeyEvent>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/floating/InfoWindow.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakListMenus.h"
#include "core/ui/PopupMenuRunner.h"
#include "peaks/ui/InstallPeakWindows.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"
#include "plots/GraphPeakCommands.h"
#include "core/TDisplayObjectList.h"
#include "imagewindow/dialogs/PlotPadAskerInstall.h"
#include <QRadioButton>
#include "PlotKeys.h"
#include "PlotPeakDialogAnswers.h"
#include "support/ViewInput.h"
#include <QLineEdit>
#include "script/interpreter/ScriptDialogs.h"
#include "script/ui/ScriptWindowServicesInstall.h"
#include "imagewindow/DrawingAreaHooks.h"
#include <complex>

namespace {

// Builds a float image in which each row is one curve. The callback gets x, y and a part number, 0
// for the real value and 1 for the imaginary one, and part 1 is asked for only when the image is
// complex. A real image holds one float per pixel, a complex one two neighbouring floats.
TImage* LineImage(int w, int h, bool complex, const std::function<float(int, int, int)>& value,
                  int type = kLinePlotDisplay)
{
    auto* image = new TImage(w, h, complex ? kPixelComplex32 : kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = image->GetArray()->At(x, y);
            p[0] = value(x, y, 0);
            // A real pixel has only p[0]. Without this condition the write to p[1] would land in
            // the next pixel, and at the last pixel beyond the row.
            if (complex)
                p[1] = value(x, y, 1);
        }
    // The type is set before anybody calls Display, because it decides which window the image
    // gets: the line plot types lead to a TGraphWindow, kTableDisplay to a TTableWindow.
    image->SetDisplayType(type);
    return image;
}

// Opens the menus above an item as a user does, checks they and the item
// are enabled, then triggers it.
::testing::AssertionResult TriggerMenuItem(TWindow* window, const char* action)
{
    // The menu list is walked until the object name matches, and the first match decides the
    // result. The two failure messages keep apart an item that is missing from the menus and one
    // that is there but disabled.
    for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
        if (item.action == QLatin1String(action)) {
            // QAction::trigger does nothing on a disabled action, so a test that skipped this
            // check would fail later with a confusing message, or pass when it expects no change.
            if (!testsupport::OpenMenusOf(window, item))
                return ::testing::AssertionFailure() << action << " is not enabled";
            window->findChild<QAction*>(item.action)->trigger();
            // Events posted by the command run here, so a caller can look at new windows and
            // changed plots at once. Objects waiting for deleteLater may still exist afterwards; a
            // test that counts on their end has to send the DeferredDelete events itself.
            QCoreApplication::processEvents();
            return ::testing::AssertionSuccess();
        }
    return ::testing::AssertionFailure() << action << " is not in the menus";
}

// Walks the menus like TriggerMenuItem but triggers nothing. False means either disabled or not in
// the menus at all, so a mistyped name also gives false. Tests guard against that by expecting the
// same name to be reachable in another window or at another moment.
bool Reachable(TWindow* window, const char* action)
{
    for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
        if (item.action == QLatin1String(action))
            return testsupport::OpenMenusOf(window, item);
    return false;
}

// Answers the next file dialog with a path.
void AnswerFileDialogsWith(const QString& path)
{
    // The hook stays in place and answers each later modal dialog until another hook replaces it
    // or TearDown clears it. The path is captured by value because the hook is called after this
    // function has returned. A dialog that is no file dialog is accepted as it stands.
    SetModalDialogHook([path](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d))
            fd->selectFile(path);
        return int(QDialog::Accepted);
    });
}

// Gives each test a fresh tool palette, an empty scrap and its own temporary folder, and takes
// down whatever plot and table windows the test left open. Tests pass files between a command and
// their checks through fDir.
class GraphWindowMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Google Test builds a new fixture object for each test, so a member could not remember
        // the installation. The static flag lets InstallPlotWindows run once per process.
        static bool installed = false;
        if (!installed) {
            InstallPlotWindows();
            installed = true;
        }
        // Some tests depend on an empty scrap at the start: Paste Into has to be unreachable until
        // something was copied.
        ClearScrap();
        // The tool palette holds the current tool.
        fTools = std::make_unique<TToolWindow>();
        // This follows the creation of the palette because the palette is what stores the tool.
        // Tests that never choose a tool rely on 0, the pointer.
        SetCurrentTool(0);
        // A fatal failure in SetUp makes Google Test skip the test body, so no test tries to write
        // files into a folder that could not be made.
        ASSERT_TRUE(fDir.isValid());
    }
    void TearDown() override
    {
        // The hook goes first. Several tests install lambdas that refer to their own local
        // variables, and those variables are gone by the time TearDown runs.
        SetModalDialogHook({});
        SetCurrentTool(0);
        // The loop runs over a copy of the list, since deleting a window takes it out of the
        // registry and would disturb an iteration over the registry itself. The tables below are
        // handled in the same way.
        for (TGraphWindow* w : QList<TGraphWindow*>(GraphWindowList()))
            delete w;
        for (TTable* w : QList<TTable*>(TableWindowList()))
            delete w;
        ClearScrap();
        // Objects released with deleteLater during the test are destroyed now, while the palette
        // still exists, and do not linger into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Displays the image and returns its plot window, or null when the display type led to some
    // other kind of window. Callers therefore assert on the result before using it.
    TGraphWindow* Show(TImage* image)
    {
        image->Display();
        auto* w = image->GetWindowAs<TGraphWindow>();
        if (w) {
            // The fixed size leaves room for the pixel offsets used by the mouse tests. The events
            // are processed before returning so that the layout is done and DataToScreen works
            // with the final frame.
            w->resize(600, 400);
            w->show();
            QCoreApplication::processEvents();
        }
        return w;
    }
    // The central widget is the plot area that receives the mouse events. Positions given to QTest
    // and those from DataToScreen are relative to it, not to the window.
    QWidget* ViewOf(TGraphWindow* w) { return w->centralWidget(); }
    // A right click in the plot: its options window.
    static TGraphOptionsWindow* RightClickForOptions(TGraphWindow* w)
    {
        // The event goes to the window itself, with the global position worked out from the same
        // local point so that the two agree. sendEvent returns after the handler has run, so the
        // options window can be fetched on the next line.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 100), w->mapToGlobal(QPoint(100, 100)));
        QCoreApplication::sendEvent(w, &event);
        return w->OptionsWindow();
    }
    // QTemporaryDir removes its folder and contents when the fixture is destroyed, so different
    // tests can use the same file name, such as graph.txt, without meeting each other's files.
    QTemporaryDir fDir;
    // The palette is destroyed with the fixture, after TearDown. That is why TearDown can still
    // call SetCurrentTool.
    std::unique_ptr<TToolWindow> fTools;
};

} // namespace

// The samples are (x - 2) + 1i. At x = 0 the phase is atan2(1, -2), about 2.678, and at x = 5 the
// real part is 3, so each check can hold only in its own display mode. The second window shows
// that real data offers neither the phase nor the inverse transform, but does offer the
// auto-correlation.
TEST_F(GraphWindowMenus, ComplexDisplayModesOnlyForComplexLinePlots)
{
    TImage* image = LineImage(6, 1, true, [](int x, int, int p) { return p ? 1.0f : float(x) - 2.0f; },
                              kComplexLinePlotDisplay);
    image->SetName(QStringLiteral("wave"));
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(TriggerMenuItem(w, "complexPhase"));
    EXPECT_EQ(image->GetComplexDisplayMode(), kShowPhase);
    EXPECT_NEAR(w->Plot().Y(0)[0], std::atan2(1.0, -2.0), 1e-5);
    EXPECT_TRUE(w->FindAction("complexPhase")->isChecked());
    EXPECT_TRUE(TriggerMenuItem(w, "complexRealPart"));
    EXPECT_FLOAT_EQ(w->Plot().Y(0)[5], 3.0f);

    TGraphWindow* real = Show(LineImage(6, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(real, nullptr);
    EXPECT_FALSE(Reachable(real, "complexPhase"));
    EXPECT_FALSE(Reachable(real, "actionIFFT"));
    EXPECT_TRUE(Reachable(real, "actionAuto_Correlation"));
}

// The source is a cosine with two whole periods in 16 points, so its energy falls on the frequency
// steps +2 and -2 with nothing between them. The new window is the last in the list, and the
// source is checked through sample 3, which is cos(3 pi / 4), about -0.707, before and after.
TEST_F(GraphWindowMenus, FourierTransformOpensADerivedPlotAndLeavesTheSourceAlone)
{
    TImage* image = LineImage(16, 1, false, [](int x, int, int) { return float(std::cos(2 * M_PI * 2 * x / 16)); });
    image->SetName(QStringLiteral("cosine"));
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    const float before = w->Plot().Y(0)[3];
    const int windows = GraphWindowList().size();
    EXPECT_TRUE(TriggerMenuItem(w, "actionFFT"));
    ASSERT_EQ(GraphWindowList().size(), windows + 1);
    TGraphWindow* fft = GraphWindowList().last();
    // Only the end of the title is compared, because a window tag that depends on the windows
    // already open stands in front of the name.
    EXPECT_TRUE(fft->windowTitle().endsWith(QStringLiteral("Fourier Transform of cosine")));
    EXPECT_FLOAT_EQ(w->Plot().Y(0)[3], before);
    // A reciprocal-space complex plot: inverse transform, no forward one.
    EXPECT_FALSE(Reachable(fft, "actionFFT"));
    EXPECT_TRUE(Reachable(fft, "actionIFFT"));
    // The peaks of cos(2 pi 2 x / 16) lie at +-2 frequency steps of the
    // centred axis.
    const TPlotData& d = fft->Plot();
    int best = 0;
    // The two peaks are equal except for rounding, so either may win this search. The check below
    // therefore takes the absolute value of the step number.
    for (int i = 0; i < d.width; ++i)
        if (d.Y(0)[i] > d.Y(0)[best])
            best = i;
    EXPECT_EQ(std::abs(int(std::lround(d.X(0)[best] / fft->Image()->XScale()))), 2);
}

// A complex reciprocal-space plot (a Fourier transform) offers the inverse
// transform and the extractions, not the commands of real-space data; a
// real plot the other way round.
TEST_F(GraphWindowMenus, ItemsFollowTheSpaceAndTheKindOfTheData)
{
    // Find Peaks stays disabled until the peak windows are installed, and it is one of the items
    // expected on the real plot.
    InstallPeakWindows();
    TImage* image = LineImage(16, 1, false, [](int x, int, int) { return float(std::sin(0.7 * x)); });
    TGraphWindow* real = Show(image);
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(TriggerMenuItem(real, "actionFFT"));
    TGraphWindow* fft = GraphWindowList().last();
    // If the transform had opened nothing, the last window would be the real plot itself and both
    // loops below would examine one window twice.
    ASSERT_NE(fft, real);
    const char* const realOnly[] = {"actionFFT",    "actionPower_Spectrum", "actionMin_and_Max", "actionMean_and_Std_Dev",
                                    "actionStatisticsAll", "actionSmooth", "actionInvert",      "actionOversample",
                                    "actionPad",    "actionFind_Peaks",     "actionAuto_Correlation"};
    const char* const complexOnly[] = {"actionIFFT", "actionReal_Part", "actionImaginary_Part", "actionModulus",
                                       "actionModulus_Square", "actionPhase"};
    // Each name is tried on both windows with opposite expectations. An item that is always on,
    // always off or missing from the menus fails one of the two checks.
    for (const char* item : realOnly) {
        EXPECT_TRUE(Reachable(real, item)) << item;
        EXPECT_FALSE(Reachable(fft, item)) << item;
    }
    for (const char* item : complexOnly) {
        EXPECT_FALSE(Reachable(real, item)) << item;
        EXPECT_TRUE(Reachable(fft, item)) << item;
    }
}

// A selection on a plot (a script's setselection) restricts the Fourier
// transform to its points: one period of a cosine in the first 8 of 16
// points, the rest zero. The 8 selected points transform to the two lines at
// +-1 only; the whole plot would spread into every frequency.
TEST_F(GraphWindowMenus, FourierTransformOfASelectionTakesOnlyItsPoints)
{
    InstallDrawingAreaHooks();
    InstallScriptWindowServices();
    // The samples run 1, 0.707, 0, -0.707, -1 and so on up to x = 7 and are zero from x = 8. The
    // same function feeds the image and the reference transform, so the two cannot drift apart.
    auto value = [](int x) { return x < 8 ? float(std::cos(2 * M_PI * x / 8)) : 0.0f; };
    TImage* image = LineImage(16, 1, false, [&](int x, int, int) { return value(x); });
    image->SetName(QStringLiteral("half"));
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    // Right and bottom are exclusive: 0 to 8 covers the samples 0 to 7, which is why the transform
    // below has a width of 8. The assertion after it makes sure the selection reached the window
    // before the transform is judged.
    SetWindowSelection(image, TIntRect{0, 0, 8, 1}); // left, top, right, bottom
    ASSERT_NE(w->CurrentSelection(), nullptr);
    EXPECT_TRUE(TriggerMenuItem(w, "actionFFT"));
    TGraphWindow* fft = GraphWindowList().last();
    ASSERT_NE(fft, w);
    EXPECT_TRUE(fft->windowTitle().endsWith(QStringLiteral("Fourier Transform of half")));
    ASSERT_EQ(fft->Image()->Width(), 8);
    // The moduli against a discrete transform of the 8 points made here.
    std::vector<double> dft(8);
    // A plain sum over x for each frequency k. For this cosine the modulus is 4 at k = 1 and at k
    // = 7, which is the same as -1, and zero at the other frequencies apart from rounding.
    for (int k = 0; k < 8; ++k) {
        std::complex<double> sum;
        for (int x = 0; x < 8; ++x)
            sum += double(value(x)) * std::polar(1.0, -2 * M_PI * k * x / 8);
        dft[size_t(k)] = std::abs(sum);
    }
    const TPlotData& d = fft->Plot();
    // The plot is divided by its own highest value and the reference by dft[1], its value at the
    // +1 line. The comparison then depends on the shape alone and not on how the transform is
    // scaled.
    double peak = 0.0;
    for (int i = 0; i < d.width; ++i)
        peak = std::max(peak, double(d.Y(0)[i]));
    ASSERT_GT(peak, 0.0);
    for (int i = 0; i < d.width; ++i) {
        // The axis is centred, so k can be negative while the reference is indexed from 0 to 7.
        // Adding 8 before the remainder maps -1 to 7 and leaves 1 at 1; without it the C++
        // remainder of a negative k would be negative and become a huge index.
        const int k = int(std::lround(d.X(0)[i] / fft->Image()->XScale()));
        const double expected = dft[size_t((k + 8) % 8)] / dft[1];
        EXPECT_NEAR(d.Y(0)[i] / peak, expected, 1e-4) << "frequency " << k;
    }
    // The selection stays; without it the whole plot is transformed.
    EXPECT_NE(w->CurrentSelection(), nullptr);
    // With the selection gone the same command must take all 16 points. This shows that the width
    // of 8 came from the selection and not from the data.
    w->SetCurrentSelection(nullptr);
    EXPECT_TRUE(TriggerMenuItem(w, "actionFFT"));
    EXPECT_EQ(GraphWindowList().last()->Image()->Width(), 16);
}

// The tag a plot window takes is the one its image keeps; a number given to
// the window moves both, and the window reads "<tag> : <name>".
TEST_F(GraphWindowMenus, WindowTagsAreKeptByTheImage)
{
    TImage* image = LineImage(4, 1, false, [](int x, int, int) { return float(x); });
    image->SetName(QStringLiteral("ramp"));
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    // The first tag is chosen by the window, so the test asks only that there is one and that the
    // image holds the same number.
    ASSERT_GE(w->TagNumber(), 0);
    EXPECT_EQ(image->WindowTagStart(), w->TagNumber());
    w->SetWindowTag(321);
    EXPECT_STREQ(w->ShortName(), "A321");
    EXPECT_EQ(image->WindowTagStart(), 321);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("A321 : ramp"));
    EXPECT_TRUE(IsWindowTagUsed(321));
    w->SetWindowTag(322);
    EXPECT_FALSE(IsWindowTagUsed(321)) << "the number held before is freed";
    {
        // The recorder lives only in this block, so it holds just the message for 600. The number
        // is not refused outright: the tag ends at the upper limit, as the name A499 below shows.
        testsupport::AlertRecorder alerts;
        w->SetWindowTag(600);
        EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Please use a window tag in the range 0-499")});
    }
    EXPECT_STREQ(w->ShortName(), "A499");
    // With a negative number the title falls back to "untitled" although the image is called
    // "ramp". The test builds the expected text from ShortName because it does not fix which tag
    // the window has now.
    w->SetWindowTag(-1);
    EXPECT_EQ(w->windowTitle(), QString::fromLatin1(w->ShortName()) + QStringLiteral(" : untitled"));
    EXPECT_EQ(image->WindowTagStart(), w->TagNumber());
}

// Save Window stores what the window shows: the plot with its display
// objects (here a lattice), not the curves alone.
TEST_F(GraphWindowMenus, SaveWindowStoresTheObjectsShownOverThePlot)
{
    InstallPeakWindows();
    TGraphWindow* w = Show(LineImage(64, 1, false, [](int x, int, int) { return float(x % 8); }));
    ASSERT_NE(w, nullptr);
    // Saves under the given name and reads the file back. A failed save gives a null image, which
    // the assertion after the first call catches. Both pictures are converted to one pixel format
    // because QImage also compares the format.
    auto saved = [&](const QString& name) {
        AnswerFileDialogsWith(fDir.filePath(name));
        EXPECT_TRUE(TriggerMenuItem(w, "actionSaveWindow"));
        return QImage(fDir.filePath(name)).convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = saved(QStringLiteral("plain.png"));
    // Clearing the lowest bit makes a side even: 401 becomes 400, and 400 stays 400.
    ASSERT_FALSE(plain.isNull());
    // The whole window with its children, each side cut to an even count.
    EXPECT_EQ(plain.size(), QSize(w->width() & ~1, w->height() & ~1));
    const QRect view(ViewOf(w)->mapTo(w, QPoint(0, 0)), ViewOf(w)->size());
    // The cut to even sides can take the last column or row off the plot area. The area is limited
    // to what the file holds, and the freshly drawn curves are cropped to the same size before the
    // comparison.
    const QRect shownView = view.intersected(QRect(QPoint(0, 0), plain.size()));
    ASSERT_FALSE(shownView.isEmpty());
    const QImage curves = w->RenderPlot(ViewOf(w)->size()).copy(QRect(QPoint(0, 0), shownView.size()));
    EXPECT_EQ(plain.copy(shownView), curves) << "nothing over the plot yet";
    SetCurrentTool(18);
    QTest::mouseClick(ViewOf(w), Qt::LeftButton, Qt::NoModifier, DataToScreen(w->Plot(), w->CurrentView(), 20.0, 3.0));
    ASSERT_NE(w->FindLattice(), nullptr);
    const QImage withLattice = saved(QStringLiteral("lattice.png"));
    // Pictures of different size would count as unequal for that reason alone. With the sizes
    // known to match, the difference on the next line must lie in the pixels.
    ASSERT_EQ(withLattice.size(), plain.size());
    EXPECT_NE(withLattice, plain) << "the lattice is in the picture";
}

// A lattice made with the lattice tool or Add Lattice describes itself in
// the information window.
TEST_F(GraphWindowMenus, ANewLatticeIsDescribedInTheInformationWindow)
{
    InstallPeakWindows();
    // The global pointer is put aside here and restored at the end, so later tests do not find it
    // pointing to the information window made for this test.
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    TGraphWindow* w = Show(LineImage(64, 1, false, [](int x, int, int) { return float(x % 8); }));
    ASSERT_NE(w, nullptr);
    // Looks the lattice up anew on each call, so it describes the one present at that moment.
    // Without a lattice the zeroed buffer gives an empty text, which would equal an empty
    // information window; the separate checks for emptiness rule that out.
    auto description = [&] {
        auto* lattice = dynamic_cast<TLattice*>(w->FindLattice());
        char text[256] = {};
        if (lattice)
            lattice->GetDescription(text);
        return QString::fromUtf8(text);
    };
    SetCurrentTool(18);
    QTest::mouseClick(ViewOf(w), Qt::LeftButton, Qt::NoModifier, DataToScreen(w->Plot(), w->CurrentView(), 20.0, 3.0));
    ASSERT_NE(w->FindLattice(), nullptr);
    EXPECT_FALSE(description().isEmpty());
    EXPECT_EQ(info->ObjectText(), description());
    // The text of the first lattice is wiped, so the next comparison cannot pass on what the
    // lattice tool left behind.
    info->SetObjectText(QString());
    EXPECT_TRUE(TriggerMenuItem(w, "actionAdd_Lattice"));
    EXPECT_EQ(info->ObjectText(), description());
    EXPECT_FALSE(info->ObjectText().isEmpty());
    // The window is destroyed before the pointer is restored, so anything its destructor does to
    // gInfoWindow is overwritten by the saved value.
    info.reset();
    gInfoWindow = saved;
}

// The saved text is read back with ReadGraphDataText instead of being compared byte by byte. Two
// rows give two curves, and point 2 of curve 1 is x = 2 with the value 2 + 10 * 1 = 12.
TEST_F(GraphWindowMenus, SaveWritesTheGraphDataAndReportsFailures)
{
    TGraphWindow* w = Show(LineImage(3, 2, false, [](int x, int y, int) { return float(x + 10 * y); }));
    ASSERT_NE(w, nullptr);
    const QString path = fDir.filePath(QStringLiteral("graph.txt"));
    QString caption;
    QStringList filters;
    // This hook also records the caption and the filters while the dialog is alive. It refers to
    // local variables, so it is good only within this test; AnswerFileDialogsWith replaces it
    // further down.
    SetModalDialogHook([&](QDialog* d) {
        auto* fd = dynamic_cast<QFileDialog*>(d);
        if (!fd)
            return int(QDialog::Rejected);
        caption = fd->windowTitle();
        filters = fd->nameFilters();
        fd->selectFile(path);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(TriggerMenuItem(w, "actionSave"));
    EXPECT_EQ(caption, QStringLiteral("Save Graph Data as Text File:"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Text (*.txt)")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::vector<QPointF>> curves;
    QString error;
    ASSERT_TRUE(ReadGraphDataText(file.readAll(), curves, error));
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[1][2], QPointF(2.0, 12.0));
    // A folder in the way: the user is told.
    testsupport::AlertRecorder alerts;
    // The folder "missing" was never created, so the file cannot be opened for writing. The menu
    // item still triggers normally, and the failure shows as exactly one alert. The recorder
    // starts after the successful save and counts this attempt alone.
    AnswerFileDialogsWith(fDir.filePath(QStringLiteral("missing/graph.txt")));
    EXPECT_TRUE(TriggerMenuItem(w, "actionSave"));
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

// The saved numbers have a full stop also where the user's locale writes a
// decimal comma: the file must read back the same anywhere.
TEST_F(GraphWindowMenus, SavedGraphDataKeepsTheFullStopUnderACommaLocale)
{
    // The values 0.25, 0.75 and 1.25 are exact in binary, so the expected six decimals do not
    // depend on rounding.
    TGraphWindow* w = Show(LineImage(3, 1, false, [](int x, int, int) { return 0.5f * float(x) + 0.25f; }));
    ASSERT_NE(w, nullptr);
    testsupport::TCommaLocale locale;
    // Whether such a locale exists depends on the machine. Without one the test could not show
    // anything, so it is skipped and not passed.
    if (!locale.Name())
        GTEST_SKIP() << "no locale with a decimal comma can be loaded";
    const QString path = fDir.filePath(QStringLiteral("graph.txt"));
    AnswerFileDialogsWith(path);
    EXPECT_TRUE(TriggerMenuItem(w, "actionSave"));
    // The locale goes back before the file is opened and before any assertion that could leave the
    // test early. Only the save itself runs under the comma.
    locale.Restore();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("X\tY\n0.000000\t0.250000\n1.000000\t0.750000\n2.000000\t1.250000\n\n"))
        << locale.Name();
}

// Save Window stores a PNG whatever name is typed: a missing suffix gets
// ".png", any other suffix (a ".pdf" too) is replaced by it in the same folder.
TEST_F(GraphWindowMenus, SaveWindowAlwaysWritesAPng)
{
    TGraphWindow* w = Show(LineImage(40, 1, false, [](int x, int, int) { return float(x % 7); }));
    ASSERT_NE(w, nullptr);
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"plot.jpg", "plot.png"},
        {"bare", "bare.png"},
        {"report.pdf", "report.png"},
        {"kept.png", "kept.png"},
        {"upper.PNG", "upper.png"},
    };
    for (const auto& c : cases) {
        AnswerFileDialogsWith(fDir.filePath(QString::fromLatin1(c.typed)));
        EXPECT_TRUE(TriggerMenuItem(w, "actionSaveWindow"));
        const QString png = fDir.filePath(QString::fromLatin1(c.stored));
        // canRead fails when the file is absent or unreadable, and format names the image type the
        // reader found. Together they show that the bytes are a PNG and that the new name is not
        // the only thing that changed.
        QImageReader reader(png);
        ASSERT_TRUE(reader.canRead()) << c.typed;
        EXPECT_EQ(reader.format(), QByteArray("png")) << c.typed;
        EXPECT_EQ(reader.size().width() % 2, 0) << c.typed;
    }
    // The suffix is replaced, not added to a file that is also kept: plot.jpg leads to plot.png,
    // and nothing may remain under the typed name.
    EXPECT_FALSE(QFileInfo::exists(fDir.filePath(QStringLiteral("plot.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(fDir.filePath(QStringLiteral("report.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(fDir.filePath(QStringLiteral("upper.PNG"))));
}

// The copied and the saved picture show what the window shows over the
// curves: its display objects (a script's circle) and the curve cursor.
TEST_F(GraphWindowMenus, CopiedAndSavedPicturesShowTheObjectsAndTheCursor)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    // The circle is centred on (2, 7), away from the line y = x and from the cursor at (6, 6), so
    // its pixels are not covered by either of them.
    w->AddDisplayObject(new TGraphicsCircle(2.0, 7.0, 1.0, QColor(0, 255, 0)));
    const QPoint at = DataToScreen(w->Plot(), w->CurrentView(), 6.0, 6.0);
    QTest::mouseClick(ViewOf(w), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_NE(w->Cursor(), nullptr);
    // Counts the pixels that have exactly this colour; blended ones at an edge do not count. The
    // checks ask for more than 20 and not for a fixed number, since the exact count depends on the
    // drawing.
    const auto count = [](const QImage& picture, QColor colour) {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += picture.pixelColor(x, y) == colour;
        return n;
    };
    // The widget on screen is examined first. If the circle or the yellow cursor were not drawn
    // there at all, the test stops here and does not blame the copied or the saved picture.
    const QImage screen = ViewOf(w)->grab().toImage();
    ASSERT_GT(count(screen, QColor(0, 255, 0)), 20);
    ASSERT_GT(count(screen, QColor(Qt::yellow)), 20);

    EXPECT_TRUE(TriggerMenuItem(w, "actionCopy"));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), ViewOf(w)->size());
    EXPECT_GT(count(copied, QColor(0, 255, 0)), 20);
    EXPECT_GT(count(copied, QColor(Qt::yellow)), 20);

    AnswerFileDialogsWith(fDir.filePath(QStringLiteral("shown.png")));
    EXPECT_TRUE(TriggerMenuItem(w, "actionSaveWindow"));
    const QImage saved(fDir.filePath(QStringLiteral("shown.png")));
    ASSERT_FALSE(saved.isNull());
    EXPECT_GT(count(saved, QColor(0, 255, 0)), 20);
    EXPECT_GT(count(saved, QColor(Qt::yellow)), 20);
}

// Each curve keeps its own length after the merge: 6 points from y = -x and 4 from y = x. The data
// range grows to cover both, from -5 out of the first to 3 out of the second, and the window that
// was copied from still has one curve.
TEST_F(GraphWindowMenus, CopyAndPasteIntoMergesTheCurves)
{
    TGraphWindow* a = Show(LineImage(4, 1, false, [](int x, int, int) { return float(x); }));
    TGraphWindow* b = Show(LineImage(6, 1, false, [](int x, int, int) { return float(-x); }));
    ASSERT_TRUE(a && b);
    // The scrap is empty at this point because SetUp cleared it. The copy below is what turns the
    // item on.
    EXPECT_FALSE(Reachable(b, "actionPasteInto"));
    EXPECT_TRUE(TriggerMenuItem(a, "actionCopy"));
    EXPECT_TRUE(ScrapHasObjects());
    EXPECT_TRUE(TriggerMenuItem(b, "actionPasteInto"));
    EXPECT_EQ(b->FindAction("actionPasteInto")->text(), QStringLiteral("Paste Into Graph"));
    ASSERT_EQ(b->Plot().curveCount, 2);
    EXPECT_EQ(b->Plot().PointCount(0), 6);
    EXPECT_EQ(b->Plot().PointCount(1), 4);
    EXPECT_FLOAT_EQ(b->Plot().Y(1)[3], 3.0f);
    EXPECT_FLOAT_EQ(b->Plot().dataYMin, -5.0f);
    EXPECT_FLOAT_EQ(b->Plot().dataYMax, 3.0f);
    EXPECT_EQ(a->Plot().curveCount, 1);
}

TEST_F(GraphWindowMenus, ZoomToolClicksRectanglesWheelAndDoubleClick)
{
    TGraphWindow* w = Show(LineImage(101, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    // A copy, not a reference, because the ranges of w->Plot() change with each step. The first
    // click and the final reset are both measured against it.
    const TPlotData start = w->Plot();
    SetCurrentTool(1);
    const QPoint at(view->width() / 2, view->height() / 2);
    // The data point under the mouse is noted before the click and compared afterwards. Zooming
    // keeps that point in its place and does not recentre the plot on it.
    const QPointF before = ScreenToData(w->Plot(), w->CurrentView(), at.x(), at.y());
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR((start.xMax - start.xMin) / (w->Plot().xMax - w->Plot().xMin), 1.1, 1e-4);
    const QPointF after = ScreenToData(w->Plot(), w->CurrentView(), at.x(), at.y());
    EXPECT_NEAR(after.x(), before.x(), 1e-3);
    // Shift zooms by two.
    const float width = w->Plot().xMax - w->Plot().xMin;
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at);
    EXPECT_NEAR(width / (w->Plot().xMax - w->Plot().xMin), 2.0, 1e-4);
    // A rectangle of more than 16 pixels becomes the view.
    const TPlotView v = w->CurrentView();
    // The rectangle measures 100 by 60 pixels and lies inside the frame, well above the 16-pixel
    // limit. Its corners are turned into data values before the drag, because the view they refer
    // to is replaced on release.
    const QPoint p1(v.frame.left + 20, v.frame.top + 20), p2(v.frame.left + 120, v.frame.top + 80);
    const QPointF d1 = ScreenToData(w->Plot(), v, p1.x(), p1.y()), d2 = ScreenToData(w->Plot(), v, p2.x(), p2.y());
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p1);
    QTest::mouseMove(view, p2);
    // QTest::mouseMove takes no button argument, so a move event that says the left button is held
    // is sent as well.
    QMouseEvent move(QEvent::MouseMove, QPointF(p2), view->mapToGlobal(QPointF(p2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p2);
    EXPECT_NEAR(w->Plot().xMin, d1.x(), 1e-3);
    EXPECT_NEAR(w->Plot().xMax, d2.x(), 1e-3);
    // Screen y grows downwards, so the upper corner p1 gives the largest data value.
    EXPECT_NEAR(w->Plot().yMax, d1.y(), 1e-3);
    // The wheel zooms by 1.2^(delta/240).
    const float w0 = w->Plot().xMax - w->Plot().xMin;
    // One wheel notch has an angle delta of 120, so the factor is 1.2^(120/240), the square root
    // of 1.2 or about 1.095.
    QWheelEvent wheel(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(w0 / (w->Plot().xMax - w->Plot().xMin), std::sqrt(1.2), 1e-3);
    // A double click resets the view and hands over to the pointer tool.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FLOAT_EQ(w->Plot().xMin, start.xMin);
    EXPECT_FLOAT_EQ(w->Plot().xMax, start.xMax);
    EXPECT_EQ(GetCurrentTool(), 0);
}

// The click lies at x = 6.2, y = 10. The cursor goes to sample 6 and takes the value of the curve
// there, 36, although the sample (3, 9) has a height much closer to the click. The x position
// therefore decides which sample is meant.
TEST_F(GraphWindowMenus, PointerPlacesTheCurveCursorOnTheNearestSample)
{
    TImage* image = LineImage(11, 1, false, [](int x, int, int) { return float(x * x); });
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    const TPlotView v = w->CurrentView();
    const QPoint at = DataToScreen(w->Plot(), v, 6.2, 10.0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_NE(w->Cursor(), nullptr);
    EXPECT_EQ(w->Cursor()->X(), 6.0);
    EXPECT_EQ(w->Cursor()->Y(), 36.0);
    // Outside the plot the cursor goes.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(w->Cursor(), nullptr);
    // Painting with a cursor and after a resize (which drops it) is safe.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(w->RenderPlot(QSize(300, 200)).isNull());
    // The expectation after this line shows that a new size removes the cursor, so code that keeps
    // a pointer from Cursor() must fetch it again after a resize.
    w->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Cursor(), nullptr);
}

// The file does not exist, so the plot has a window but no points. Clicks and double clicks must
// end without a cursor, the transform must be off, and drawing must still give a picture.
TEST_F(GraphWindowMenus, EmptyGraphsTakeClicksAndMenusWithoutHarm)
{
    auto* image = new TImage(QStringLiteral("/nonexistent/never-read.tif"));
    image->SetDisplayType(kLinePlotDisplay);
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    for (int tool : {0, 1, 19}) {
        // The tool is set in each round because a double click can hand over to the pointer, as
        // the zoom test shows.
        SetCurrentTool(tool);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
    }
    EXPECT_EQ(w->Cursor(), nullptr);
    EXPECT_FALSE(Reachable(w, "actionFFT"));
    EXPECT_FALSE(w->RenderPlot(QSize(200, 100)).isNull());
}

// The press that brings a window forward is used up by that: with the zoom tool the range stays,
// and with the pointer no cursor appears. Only a press in the window that is already in front
// reaches the tool.
TEST_F(GraphWindowMenus, FirstPressInAPlotBehindAnotherOnlyBringsItForward)
{
    TGraphWindow* a = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    TGraphWindow* b = Show(LineImage(11, 1, false, [](int x, int, int) { return float(-x); }));
    ASSERT_TRUE(a && b);
    b->MakeFront();
    ASSERT_EQ(gFrontWindow, b);
    QWidget* view = ViewOf(a);
    const TPlotData start = a->Plot();
    const QPoint at(view->width() / 2, view->height() / 2);
    // The pointer comes last so that the press after the loop, made with the same tool in the same
    // place, must place a cursor. The only difference is that the window is now in front.
    for (int tool : {1, 0}) {
        SCOPED_TRACE(tool);
        SetCurrentTool(tool);
        // The click of the previous round left the other window in front, so the starting position
        // has to be made again.
        b->MakeFront();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(gFrontWindow, a);
        EXPECT_FLOAT_EQ(a->Plot().xMin, start.xMin); // no zoom
        EXPECT_FLOAT_EQ(a->Plot().xMax, start.xMax);
        EXPECT_EQ(a->Cursor(), nullptr);             // no curve cursor
    }
    // The next press acts.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NE(a->Cursor(), nullptr);
    SetCurrentTool(1);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR((start.xMax - start.xMin) / (a->Plot().xMax - a->Plot().xMin), 1.1, 1e-4);
}

// The click at (2.2, 17) belongs to sample 2, where the curves are at 2 and 18; 18 is nearer, so
// curve 1 is picked. At (7.1, 6) the values are 7 and 13, so curve 0 is picked. The options window
// is open from the start and must follow each change by itself.
TEST_F(GraphWindowMenus, ShiftPicksTheNearestCurveAndTheOptionsWindowFollows)
{
    // Two rows: y = x and y = 20 - x.
    TGraphWindow* w = Show(LineImage(11, 2, false, [](int x, int y, int) { return y ? 20.0f - x : float(x); }));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Plot().curveCount, 2);
    TGraphOptionsWindow* options = RightClickForOptions(w);
    ASSERT_NE(options, nullptr);
    auto* switcher = options->findChild<QComboBox*>(QStringLiteral("switchGraph"));
    ASSERT_NE(switcher, nullptr);
    QWidget* view = ViewOf(w);
    struct Row {
        double x, y;
        int graph;
        double cursorY;
    };
    // Near (2, 17) the second curve is closer, near (7, 6) the first.
    for (const Row& r : {Row{2.2, 17.0, 1, 18.0}, Row{7.1, 6.0, 0, 7.0}}) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, DataToScreen(w->Plot(), w->CurrentView(), r.x, r.y));
        EXPECT_EQ(w->Plot().activeGraph, r.graph);
        EXPECT_EQ(options->ActiveGraph(), r.graph);
        EXPECT_EQ(switcher->currentIndex(), r.graph);
        ASSERT_NE(w->Cursor(), nullptr);
        EXPECT_DOUBLE_EQ(w->Cursor()->Y(), r.cursorY);
    }
}

// Alt changes the cursor only for the tools that have a second one. The hand tool keeps its open
// hand while Alt is down, and choosing another tool updates the plot's cursor without any mouse
// movement.
TEST_F(GraphWindowMenus, AltShowsTheZoomOutAndHandCursors)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    ExpectAltCursors(w, view);
    // Other tools keep their cursor; choosing a tool gives every plot its cursor.
    SetCurrentTool(19);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    SendAltKey(w, true);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    SetCurrentTool(1);
    // A cursor drawn from a bitmap has the same shape value whatever it shows, so the pictures
    // themselves are compared.
    EXPECT_EQ(view->cursor().bitmap().toImage(), ZoomCursor(false).bitmap().toImage());
}

// Whatever the tool, a press selects and describes the display object under
// it and a press on nothing describes the image; hovering describes the
// image too, above the read-out of the point.
TEST_F(GraphWindowMenus, PressesWithAnyToolAndHoveringDescribeWhatIsUnderThePointer)
{
    InstallPeakWindows();
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    TImage* image = LineImage(64, 1, false, [](int x, int, int) { return float(x % 8); });
    image->SetName(QStringLiteral("steps"));
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    SetCurrentTool(18);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, DataToScreen(w->Plot(), w->CurrentView(), 20.0, 3.0));
    auto* lattice = dynamic_cast<TLattice*>(w->FindLattice());
    ASSERT_NE(lattice, nullptr);
    char text[256] = {};
    lattice->GetDescription(text);
    const QString latticeText = QString::fromUtf8(text);
    image->GetDescription(text);
    const QString imageText = QString::fromUtf8(text);
    // If the two descriptions were equal, the checks below could not tell a press on the lattice
    // from a press on nothing.
    ASSERT_NE(latticeText, imageText);
    for (int tool : {19, 1}) { // hand, zoom
        SCOPED_TRACE(tool);
        SetCurrentTool(tool);
        // Selection and text are cleared in each round, so what is found afterwards comes from
        // this press and not from the round before.
        lattice->SetSelected(false);
        info->SetObjectText(QString());
        // The screen position is worked out again for each press. The zoom tool changes the view,
        // and a pixel kept from before would lie beside the lattice line.
        const QPoint on = DataToScreen(w->Plot(), w->CurrentView(), lattice->origin.x, 3.0);
        ASSERT_TRUE(lattice->Contains(on));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, on);
        EXPECT_TRUE(lattice->IsSelected());
        EXPECT_EQ(info->ObjectText(), latticeText);
        // Half a period from the origin is as far as possible from the lattice lines on either
        // side. Only the x of the converted point is used; the height is set to 5 pixels below the
        // top of the frame.
        const QPoint off(DataToScreen(w->Plot(), w->CurrentView(), lattice->origin.x + lattice->u.x / 2, 0.0).x(),
                         w->CurrentView().frame.top + 5);
        ASSERT_FALSE(lattice->Contains(off));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, off);
        EXPECT_EQ(info->ObjectText(), imageText);
    }
    SetCurrentTool(0);
    info->SetObjectText(QString());
    info->SetPixelText(QString());
    const TPlotView v = w->CurrentView();
    const QPoint over((v.frame.left + v.frame.right) / 2, (v.frame.top + v.frame.bottom) / 2);
    // The move has no button down. This makes it hovering, so the description cannot come from a
    // press.
    QMouseEvent hover(QEvent::MouseMove, QPointF(over), view->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
    EXPECT_EQ(info->ObjectText(), imageText);
    EXPECT_TRUE(info->PixelText().startsWith(QStringLiteral("x = ")));
    info.reset();
    gInfoWindow = saved;
}

// A right press starts a drag as a left one does: with the pointer it drags
// the curve cursor, and with the zoom tool its release zooms in.
TEST_F(GraphWindowMenus, RightButtonDragsTheCursorAndClicksZoom)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x * x); }));
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    const QPoint from = DataToScreen(w->Plot(), w->CurrentView(), 3.0, 10.0);
    const QPoint to = DataToScreen(w->Plot(), w->CurrentView(), 7.0, 10.0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_NE(w->Cursor(), nullptr);
    EXPECT_EQ(w->Cursor()->X(), 3.0);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, from);
    // The event names the right button as held. The cursor must follow the drag from sample 3 to
    // sample 7, where the curve y = x * x has the value 49.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, to);
    ASSERT_NE(w->Cursor(), nullptr);
    EXPECT_EQ(w->Cursor()->X(), 7.0);
    EXPECT_EQ(w->Cursor()->Y(), 49.0);
    SetCurrentTool(1);
    const TPlotData start = w->Plot();
    // The right click with the zoom tool gives the same factor of 1.1 that a plain left click
    // gives in the zoom test.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, from);
    EXPECT_NEAR((start.xMax - start.xMin) / (w->Plot().xMax - w->Plot().xMin), 1.1, 1e-4);
}

// A rectangle-selection press in the plot drops the curve cursor; one
// outside the plot keeps it.
TEST_F(GraphWindowMenus, SelectionPressInThePlotDropsTheCurveCursor)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    const QPoint in = DataToScreen(w->Plot(), w->CurrentView(), 4.0, 4.0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, in);
    ASSERT_NE(w->Cursor(), nullptr);
    SetCurrentTool(2);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_NE(w->Cursor(), nullptr);
    SetCurrentTool(2);
    // Press and release are sent apart, so that the check between them shows the cursor going at
    // the press already.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, in);
    EXPECT_EQ(w->Cursor(), nullptr);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, in);
}

// Edits in the options window act on the plot while the user types, without an OK button. A
// minimum that is not below the maximum is not taken over.
TEST_F(GraphWindowMenus, RightClickOpensTheOptionsWindowWhichEditsTheRanges)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    TGraphOptionsWindow* options = RightClickForOptions(w);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Graph Window Style"));
    auto* xMin = options->findChild<QLineEdit*>(QStringLiteral("xMin"));
    ASSERT_NE(xMin, nullptr);
    const float xMax = w->Plot().xMax;
    xMin->clear();
    // The keys arrive one by one. With xMax at 10 the text is 12, and its first digit alone would
    // be a valid minimum. The check therefore asks only that xMin stays below xMax and not that it
    // kept its old value.
    QTest::keyClicks(xMin, QString::number(xMax + 2)); // not below xMax: refused
    EXPECT_LT(w->Plot().xMin, xMax);
    xMin->clear();
    QTest::keyClicks(xMin, QStringLiteral("5"));
    EXPECT_FLOAT_EQ(w->Plot().xMin, 5.0f);
    auto* columns = options->findChild<QLineEdit*>(QStringLiteral("columnWidth"));
    ASSERT_NE(columns, nullptr);
    // Key events do not reach a disabled widget, so the field is switched on by hand before
    // typing.
    columns->setEnabled(true);
    columns->clear();
    QTest::keyClicks(columns, QStringLiteral("150"));
    // The typed 150 ends as a column width of 1.0 and not 1.5: the width is held at the full
    // spacing.
    EXPECT_FLOAT_EQ(w->Plot().styles[0].columnWidth, 1.0f);
}

// The marker size takes any whole number above 0 that differs from the
// current one; beyond 16 bits it is held at the largest size.
TEST_F(GraphWindowMenus, OptionsWindowMarkerSizeField)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    TGraphOptionsWindow* options = RightClickForOptions(w);
    ASSERT_NE(options, nullptr);
    auto* points = options->findChild<QRadioButton*>(QStringLiteral("drawPoints"));
    auto* size = options->findChild<QLineEdit*>(QStringLiteral("markerSize"));
    ASSERT_TRUE(points && size);
    // The marker size field can be used once points are drawn, which the assertion after this
    // click confirms.
    points->click();
    ASSERT_TRUE(size->isEnabled());
    // The cases build on each other. "0", "abc" and "-5" are refused and so still show the 2000 of
    // the case before them; moving them would change the expected numbers. 70000 stops at 32767,
    // and "12.5" counts as 12 because the fraction adds nothing.
    const struct {
        const char* text;
        int size;
    } cases[] = {{"7", 7}, {"2000", 2000}, {"0", 2000}, {"abc", 2000}, {"-5", 2000}, {"70000", 32767}, {"12.5", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size->clear();
        QTest::keyClicks(size, QString::fromLatin1(c.text));
        EXPECT_EQ(w->Plot().styles[0].markerSize, c.size);
    }
}

// Resetting the view shows the data extremes at zoom 1, and the options
// window reads the new ranges; the curve cursor stays.
TEST_F(GraphWindowMenus, ResetViewShowsTheDataRanges)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x * x) - 20.0f; }));
    ASSERT_NE(w, nullptr);
    TGraphOptionsWindow* options = RightClickForOptions(w);
    ASSERT_NE(options, nullptr);
    QWidget* view = ViewOf(w);
    const QPoint at(view->width() / 2, view->height() / 2);
    SetCurrentTool(0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_NE(w->Cursor(), nullptr);
    SetCurrentTool(1);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at);
    SetCurrentTool(0);
    // Makes sure the shift click really zoomed in. Without this the ranges checked below could be
    // right although ResetView did nothing.
    ASSERT_LT(w->Plot().xMax - w->Plot().xMin, w->Plot().dataXMax - w->Plot().dataXMin);
    w->SetZoomValue(2.0);
    w->ResetView();
    const TPlotData& plot = w->Plot();
    // The curve is x * x - 20 for x from 0 to 10, so its extremes are -20 at the first point and
    // 80 at the last.
    EXPECT_FLOAT_EQ(plot.xMin, 0.0f);
    EXPECT_FLOAT_EQ(plot.xMax, 10.0f);
    EXPECT_FLOAT_EQ(plot.yMin, -20.0f);
    EXPECT_FLOAT_EQ(plot.yMax, 80.0f);
    EXPECT_EQ(w->Zoom(), 1.0);
    EXPECT_NE(w->Cursor(), nullptr);
    for (const auto& [name, value] : {std::pair{"xMin", 0.0f}, {"xMax", 10.0f}, {"yMin", -20.0f}, {"yMax", 80.0f}}) {
        auto* edit = options->findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_FLOAT_EQ(edit->text().toFloat(), value) << name;
    }
}

// The opacity text and slider set the alpha of the curve's colours and
// follow each other; a text that is no number reads as 0, one outside
// 0-100 changes nothing.
TEST_F(GraphWindowMenus, OptionsWindowOpacityTextAndSlider)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    TGraphOptionsWindow* options = RightClickForOptions(w);
    ASSERT_NE(options, nullptr);
    auto* text = options->findChild<QLineEdit*>(QStringLiteral("opacityValue"));
    auto* slider = options->findChild<QSlider*>(QStringLiteral("opacitySlider"));
    ASSERT_TRUE(text && slider);
    const auto alpha = [&] { return w->Plot().styles[0].color.alpha; };
    const float before = alpha();

    // setText does not count as an edit by the user, so the key that follows makes the one edit
    // under test. That the alpha stays at its earlier value also shows that the 15 was never
    // applied.
    text->setText(QStringLiteral("15"));
    QTest::keyClick(text, Qt::Key_0); // 150
    EXPECT_FLOAT_EQ(alpha(), before);

    // 50 moves the slider to 49, whose own change then sets 49/99.
    text->setText(QStringLiteral("5"));
    QTest::keyClick(text, Qt::Key_0);
    EXPECT_EQ(slider->value(), 49);
    EXPECT_FLOAT_EQ(alpha(), 49.0f / 99.0f);
    EXPECT_EQ(text->text(), QStringLiteral("49"));

    // A text on its way to a fraction reads as its whole part.
    for (const auto& [shown, key] : {std::pair{"80", Qt::Key_Period}, std::pair{"80.", Qt::Key_5}}) {
        // The slider is moved away first, so a value of 79 afterwards has to come from the key and
        // not from the previous round.
        slider->setValue(10);
        text->setText(QString::fromLatin1(shown));
        QTest::keyClick(text, key);
        EXPECT_EQ(slider->value(), 79) << shown;
        EXPECT_FLOAT_EQ(alpha(), 79.0f / 99.0f) << shown;
    }

    // Deleting the whole text leaves an empty field, which is no number and so makes the curve
    // fully transparent.
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
    EXPECT_EQ(slider->value(), 0);

    slider->setValue(33);
    EXPECT_FLOAT_EQ(alpha(), 33.0f / 99.0f);
    EXPECT_EQ(text->text(), QStringLiteral("33"));
    // The alpha must also reach the plot's own colour list, not just the style record that the
    // options window edits.
    ASSERT_FALSE(w->Plot().colors.empty());
    EXPECT_FLOAT_EQ(w->Plot().colors[0].alpha, 33.0f / 99.0f);
}

// Tab walks the options window: ranges, grid, colour, the marker controls,
// then the graph styles.
TEST_F(GraphWindowMenus, OptionsWindowFocusOrder)
{
    TGraphWindow* w = Show(LineImage(11, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    TGraphOptionsWindow* options = RightClickForOptions(w);
    ASSERT_NE(options, nullptr);
    const QStringList wanted = {"xMin",        "xMax",        "yMin",        "yMax",     "drawGrid",
                                "lineColor",   "drawFilledMarkers", "markerSize", "drawSquares", "drawCrosses",
                                "drawCircles", "drawPoints",  "drawLine",    "drawFilledLine", "drawFilled"};
    QStringList walked;
    QWidget* start = options->findChild<QWidget*>(QStringLiteral("xMin"));
    ASSERT_NE(start, nullptr);
    QWidget* at = start;
    // The focus chain is a ring, so the walk ends when it is back at its start. Widgets that are
    // not in the wanted list are passed over, which lets labels or helper widgets sit between the
    // controls without failing the test.
    do {
        if (wanted.contains(at->objectName()) && !walked.contains(at->objectName()))
            walked << at->objectName();
        at = at->nextInFocusChain();
    } while (at && at != start);
    EXPECT_EQ(walked, wanted);
}

// The text starts with a title line, numbers the columns from 1 and labels the row R1. Zero is
// written as a bare "0", while 0.5 gets six decimals; fields are separated by tabs.
TEST_F(GraphWindowMenus, TableSavesItsValuesAsText)
{
    TImage* image = LineImage(2, 1, false, [](int x, int, int) { return 0.5f * x; }, kTableDisplay);
    image->SetName(QStringLiteral("values"));
    image->Display();
    auto* t = image->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    const QString path = fDir.filePath(QStringLiteral("table.txt"));
    AnswerFileDialogsWith(path);
    EXPECT_TRUE(TriggerMenuItem(t, "actionSave_As"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("col/row\t1\t2\nR1\t0\t0.500000\n"));
}

namespace {
// The recorder below is passed as a plain function pointer and cannot carry state, so the saved
// paths are gathered in this global list. The test that uses it clears it first.
QStringList gSavedImages;
// Takes the place of the real image writer: it notes the path, clears the modified flag as a
// finished save would, and reports success. No file is written.
bool RecordSave(TImage& image)
{
    gSavedImages << image.GetFilePath();
    image.SetModified(false);
    return true;
}
} // namespace

// Titles a caller gave the table (a peak list's, a fit's) are the ones saved.
TEST_F(GraphWindowMenus, TableSavesTheTitlesItShows)
{
    TImage* image = LineImage(2, 2, false, [](int x, int y, int) { return 0.5f * x + y; }, kTableDisplay);
    image->SetName(QStringLiteral("peaks"));
    image->Display();
    auto* t = image->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    // Titles are counted from 1. The first row is left alone and keeps its default R1, while the
    // second is renamed, so the expected text shows a given and a default title side by side.
    t->SetColumnTitle(1, QStringLiteral("X-Pos"));
    t->SetColumnTitle(2, QStringLiteral("Ampl"));
    t->SetRowTitle(2, QStringLiteral("2"));
    const QString path = fDir.filePath(QStringLiteral("peaks.txt"));
    AnswerFileDialogsWith(path);
    EXPECT_TRUE(TriggerMenuItem(t, "actionSave_As"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The values are 0, 0.5, 1 and 1.5. Whole numbers are written without decimals, and 1.5 has
    // fewer decimals than 0.5.
    EXPECT_EQ(file.readAll(), QByteArray("col/row\tX-Pos\tAmpl\nR1\t0\t0.500000\n2\t1\t1.5000\n"));
}

TEST_F(GraphWindowMenus, TableSavesItsImageToItsFileAndShowsItAsAPlot)
{
    // The writers are shared by the whole process. They are put aside here and set back once the
    // save was checked, and only the save entry is replaced in the copy.
    const TImageFileWriters before = ImageFileWriters();
    TImageFileWriters writers = before;
    writers.save = &RecordSave;
    SetImageFileWriters(writers);
    gSavedImages.clear();
    TImage* image = LineImage(2, 1, false, [](int x, int, int) { return 0.5f * x; }, kTableDisplay);
    const QString path = fDir.filePath(QStringLiteral("values.tif"));
    image->SetFilePath(path);
    // The flag is raised by hand so that finding it cleared afterwards proves that the save went
    // through the writer.
    image->SetModified(true);
    image->Display();
    auto* t = image->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    t->show();
    QCoreApplication::processEvents();
    // An image read from a file is saved back to that file, not as text.
    EXPECT_TRUE(TriggerMenuItem(t, "actionSave"));
    // The item names the image after its file without the suffix: values.tif gives "values".
    EXPECT_EQ(t->findChild<QAction*>(QStringLiteral("actionSave"))->text(), QStringLiteral("Save Image \"values\""));
    EXPECT_EQ(gSavedImages, QStringList{path});
    EXPECT_FALSE(image->IsModified());
    EXPECT_TRUE(Reachable(t, "actionSave_As"));
    EXPECT_EQ(t->findChild<QAction*>(QStringLiteral("actionSave_As"))->text(), QStringLiteral("Save Image As..."));
    SetImageFileWriters(before);

    // The representations: raster, table (checked) and line plot; no Argand
    // plot of real data. Line plot shows the same values in a plot window.
    InstallViewAsCommands();
    EXPECT_TRUE(Reachable(t, "actionViewAsRaster_Image"));
    EXPECT_TRUE(t->findChild<QAction*>(QStringLiteral("actionViewAsTable"))->isChecked());
    EXPECT_FALSE(Reachable(t, "actionViewAsArgand_Plot"));
    const int windows = GraphWindowList().size();
    QApplication::setActiveWindow(t);
    EXPECT_TRUE(TriggerMenuItem(t, "actionViewAsLine_Plot"));
    // The old view may be waiting for its deferred deletion, so those events are sent before the
    // windows are counted. The table pointer is not used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(GraphWindowList().size(), windows + 1);
    EXPECT_FLOAT_EQ(GraphWindowList().last()->Plot().Y(0)[1], 0.5f);
}

// An image without a file path has nothing to be saved back to, so the same menu item writes the
// table as text. The three dots in its label announce the file dialog, which the hook answers.
TEST_F(GraphWindowMenus, TableOfAnImageWithoutFileOffersToSaveTheTable)
{
    TImage* image = LineImage(2, 1, false, [](int x, int, int) { return float(x); }, kTableDisplay);
    image->SetName(QStringLiteral("fresh"));
    image->Display();
    auto* t = image->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    const QString path = fDir.filePath(QStringLiteral("fresh.txt"));
    AnswerFileDialogsWith(path);
    EXPECT_TRUE(TriggerMenuItem(t, "actionSave"));
    EXPECT_EQ(t->findChild<QAction*>(QStringLiteral("actionSave"))->text(), QStringLiteral("Save Table \"fresh\"..."));
    EXPECT_TRUE(QFile::exists(path));
}

// Export Raw Data As writes what the plot or table shows as bare elements:
// real values in the real types, complex ones as pairs only.
TEST_F(GraphWindowMenus, PlotsAndTablesExportTheirValuesAsRawData)
{
    // Reads the file as bare 4-byte floats in the machine's own byte order. A file that is missing
    // or cannot be opened gives an empty vector, which then fails the comparison.
    auto readFloats = [](const QString& path) {
        QFile f(path);
        std::vector<float> v;
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            v.resize(size_t(bytes.size()) / 4);
            std::memcpy(v.data(), bytes.constData(), v.size() * 4);
        }
        return v;
    };
    TGraphWindow* plot = Show(LineImage(4, 1, false, [](int x, int, int) { return 1.5f * x - 2.0f; }));
    ASSERT_NE(plot, nullptr);
    AnswerFileDialogsWith(fDir.filePath(QStringLiteral("plot.raw")));
    EXPECT_TRUE(TriggerMenuItem(plot, "actionReal_4_Byte"));
    // 1.5 * x - 2 for x from 0 to 3. The four values are exact in binary, so they can be compared
    // without a tolerance.
    EXPECT_EQ(readFloats(fDir.filePath(QStringLiteral("plot.raw"))), (std::vector<float>{-2.0f, -0.5f, 1.0f, 2.5f}));
    // 16-bit: the range 4.5 is scaled onto 0..65535.
    AnswerFileDialogsWith(fDir.filePath(QStringLiteral("plot16.raw")));
    EXPECT_TRUE(TriggerMenuItem(plot, "actionInteger_2_Byte_Unsigned"));
    QFile words(fDir.filePath(QStringLiteral("plot16.raw")));
    ASSERT_TRUE(words.open(QIODevice::ReadOnly));
    // Four points of two bytes each, with no header before them.
    EXPECT_EQ(words.size(), 8);
    EXPECT_FALSE(Reachable(plot, "actionComplex_8_Byte"));

    TGraphWindow* wave = Show(LineImage(2, 1, true, [](int x, int, int p) { return p ? -1.0f : float(x); },
                                        kComplexLinePlotDisplay));
    ASSERT_NE(wave, nullptr);
    EXPECT_FALSE(Reachable(wave, "actionReal_4_Byte"));
    AnswerFileDialogsWith(fDir.filePath(QStringLiteral("wave.raw")));
    EXPECT_TRUE(TriggerMenuItem(wave, "actionComplex_8_Byte"));
    // Real and imaginary parts alternate: (0, -1) for the first point and (1, -1) for the second.
    EXPECT_EQ(readFloats(fDir.filePath(QStringLiteral("wave.raw"))), (std::vector<float>{0.0f, -1.0f, 1.0f, -1.0f}));

    TImage* values = LineImage(3, 2, false, [](int x, int y, int) { return float(x + 10 * y); }, kTableDisplay);
    values->Display();
    auto* table = values->GetWindowAs<TTableWindow>();
    ASSERT_NE(table, nullptr);
    AnswerFileDialogsWith(fDir.filePath(QStringLiteral("table.raw")));
    EXPECT_TRUE(TriggerMenuItem(table, "actionReal_4_Byte"));
    // The table is written row by row, the three values of row 0 before those of row 1, whose
    // values start at 10.
    EXPECT_EQ(readFloats(fDir.filePath(QStringLiteral("table.raw"))),
              (std::vector<float>{0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f}));
}

// The highest value of the table is 0.97 and appears twice in the second row; only the first of
// the two is bold. With 0.9 as the threshold, 0.95 is red while 0.9 itself is not, so the limit is
// not part of the marked range.
TEST_F(GraphWindowMenus, ResultTableMarksTheBestAndTheCellsBeyondTheThreshold)
{
    const float fom[2][3] = {{0.5f, 0.95f, 0.9f}, {0.97f, 0.2f, 0.97f}};
    TImage* image = LineImage(3, 2, false, [&](int x, int y, int) { return fom[y][x]; }, kTableDisplay);
    image->Display();
    auto* t = image->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    t->ShowAsResultTable(1.0f, 0.9f);
    TImageTableModel* m = t->Model();
    // The titles count from 1 while the model counts from 0: column 2 reads F3 and row 1 reads T2.
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("F3"));
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), QStringLiteral("T2"));
    EXPECT_EQ(m->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(m->index(0, 2).data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(m->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->index(1, 2).data(Qt::FontRole).isValid());
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("0.9500"));
}

// The window is made without an image and is fed through SetProfile. New data of the same length
// keeps the ranges that were set by hand, but a new length shows the whole profile again and drops
// the cursor.
TEST_F(GraphWindowMenus, ProfilesKeepTheViewAtTheSameLengthAndMarkTheCursor)
{
    auto* w = new TGraphWindow(nullptr);
    w->resize(600, 400);
    w->show();
    QCoreApplication::processEvents();
    // The window outlives this body (the fixture deletes it) and reports the
    // cursor's end from its destructor: the marks are kept alive with it.
    auto marks = std::make_shared<std::vector<double>>();
    // The shared pointer is captured by value. The callback thus owns a share of the list and can
    // still write to it when the window is deleted in TearDown.
    w->SetProfileMarker([marks](double x1, double) { marks->push_back(x1); });
    std::vector<float> profile(50);
    for (int i = 0; i < 50; ++i)
        profile[size_t(i)] = float(i % 10);
    w->SetProfile(profile.data(), 50, 0.2f, QStringLiteral("nm"));
    EXPECT_FLOAT_EQ(w->Plot().xMax, 49 * 0.2f); // the whole profile, exactly
    EXPECT_EQ(w->Plot().xUnit, QStringLiteral("nm"));
    w->SetShownRanges(1.0f, 3.0f, 0.0f, 5.0f);
    // One sample is raised far above the others. The data range must follow to 42 while the shown
    // range stays where it was set.
    profile[3] = 42.0f;
    w->SetProfile(profile.data(), 50, 0.2f, QStringLiteral("nm"));
    EXPECT_FLOAT_EQ(w->Plot().xMin, 1.0f); // same length: the view stays
    EXPECT_FLOAT_EQ(w->Plot().dataYMax, 42.0f);
    QWidget* view = w->centralWidget();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, DataToScreen(w->Plot(), w->CurrentView(), 2.0, 1.0));
    ASSERT_NE(w->Cursor(), nullptr);
    ASSERT_FALSE(marks->empty());
    // The marker receives a sample number and not a position: 2.0 divided by the step of 0.2 gives
    // 10.
    EXPECT_NEAR(marks->back(), 10.0, 1e-6); // x 2.0 nm is sample 10
    w->SetProfile(profile.data(), 20, 0.2f, QStringLiteral("nm"));
    EXPECT_FLOAT_EQ(w->Plot().xMin, 0.0f); // another length: whole profile
    EXPECT_EQ(marks->back(), -1.0);         // the cursor went, the mark too
}

// Three answers to the same dialog: cancel, a factor that is too large, and 3. The first two leave
// the number of windows as it was, and only the second gives a message. The last makes 8 * 3 = 24
// points.
TEST_F(GraphWindowMenus, OversampleCancelledOrOutOfRangeMakesNothing)
{
    TGraphWindow* w = Show(LineImage(8, 1, false, [](int x, int, int) { return float(x); }));
    ASSERT_NE(w, nullptr);
    const int windows = GraphWindowList().size();
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_TRUE(TriggerMenuItem(w, "actionOversample"));
    EXPECT_EQ(GraphWindowList().size(), windows);
    // A huge factor is refused with a message rather than allocated.
    SetModalDialogHook([](QDialog* d) {
        if (auto* e = d->findChild<QLineEdit*>())
            e->setText(QStringLiteral("100000"));
        return int(QDialog::Accepted);
    });
    testsupport::AlertRecorder alerts;
    EXPECT_TRUE(TriggerMenuItem(w, "actionOversample"));
    EXPECT_EQ(GraphWindowList().size(), windows);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    SetModalDialogHook([](QDialog* d) {
        if (auto* e = d->findChild<QLineEdit*>())
            e->setText(QStringLiteral("3"));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(TriggerMenuItem(w, "actionOversample"));
    ASSERT_EQ(GraphWindowList().size(), windows + 1);
    EXPECT_EQ(GraphWindowList().last()->Plot().width, 24);
}

// Padding keeps the source and opens a new window named after it. The dialog is answered three
// times: with a typed value, with the mean, and with a size below that of the source, which is
// refused.
TEST_F(GraphWindowMenus, PadAsksTheSizeAndTheValueOfTheNewPoints)
{
    InstallPlotPadAsker();
    TGraphWindow* w = Show(LineImage(4, 1, false, [](int x, int, int) { return float(x + 1); }));
    ASSERT_NE(w, nullptr);
    w->Image()->SetName(QStringLiteral("ramp"));
    const int windows = GraphWindowList().size();
    QString proposed;
    // Fills the pad dialog (width, height, value or the source's mean) and
    // presses OK.
    const auto answer = [&](const char* width, const char* height, const char* value, bool mean) {
        // The arguments are copied because the dialog opens after this lambda has returned. Only
        // the proposed size is held by reference, so that the test can read it afterwards.
        SetModalDialogHook([=, &proposed](QDialog* d) {
            auto* widthField = d->findChild<QLineEdit*>(QStringLiteral("width"));
            auto* heightField = d->findChild<QLineEdit*>(QStringLiteral("height"));
            if (!widthField || !heightField)
                return int(QDialog::Rejected);
            // The proposal is read before the fields are overwritten.
            proposed = widthField->text() + QLatin1Char('x') + heightField->text();
            widthField->setText(QLatin1String(width));
            heightField->setText(QLatin1String(height));
            d->findChild<QLineEdit*>(QStringLiteral("value"))->setText(QLatin1String(value));
            d->findChild<QRadioButton*>(mean ? "padWithMean" : "padWithValue")->setChecked(true);
            // Going through the dialog's own accept lets it do its usual work on the entries, and
            // the hook then returns whatever result the dialog settled on.
            d->accept();
            return d->result();
        });
    };
    // Twice the points is proposed, and one curve stays one; the new points
    // take the typed value around the centred data.
    answer("8", "1", "7", false);
    EXPECT_TRUE(TriggerMenuItem(w, "actionPad"));
    EXPECT_EQ(proposed, QStringLiteral("8x1"));
    ASSERT_EQ(GraphWindowList().size(), windows + 1);
    TGraphWindow* padded = GraphWindowList().last();
    EXPECT_EQ(padded->Image()->GetName(), QStringLiteral("Padded ramp"));
    const float* y = padded->Plot().Y(0);
    ASSERT_EQ(padded->Plot().width, 8);
    // Four points in eight leave (8 - 4) / 2 = 2 new ones on each side of the data.
    const std::vector<float> want = {7, 7, 1, 2, 3, 4, 7, 7};
    EXPECT_EQ(std::vector<float>(y, y + 8), want);
    // With the mean of the source (2.5) instead.
    answer("6", "1", "0", true);
    EXPECT_TRUE(TriggerMenuItem(w, "actionPad"));
    ASSERT_EQ(GraphWindowList().size(), windows + 2);
    EXPECT_FLOAT_EQ(GraphWindowList().last()->Plot().Y(0)[0], 2.5f);
    // A smaller size is refused with the message; no window opens.
    testsupport::AlertRecorder alerts;
    answer("3", "1", "0", false);
    EXPECT_TRUE(TriggerMenuItem(w, "actionPad"));
    EXPECT_EQ(GraphWindowList().size(), windows + 2);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("New Dimensions must be greater than the original image dimension"));
}

// Follows one plot from no peaks and no lattice to both, and checks at each stage which items are
// on. The fit needs the peaks of the search and the lattice of Add Lattice, and the last two
// commands need the fitted lattice, so the order of the steps matters.
TEST_F(GraphWindowMenus, PeakAndLatticeItemsFollowTheirObjects)
{
    // Peaks of a sine of period 8 samples: maxima at x = 2, 10, 18, ...
    TGraphWindow* w = Show(LineImage(64, 1, false, [](int x, int, int) {
        // A sine moved by a quarter turn is a cosine: at x = 2 the argument is pi / 2 and the
        // value 11, the maximum, and this repeats every 8 samples up to x = 62.
        return float(10.0 + std::sin(2.0 * M_PI * (x - 2) / 8.0 + M_PI / 2));
    }));
    ASSERT_NE(w, nullptr);
    // Without the peak window layer the items stay off.
    SetGraphPeakCommandRunner(nullptr);
    for (const char* item : {"actionFind_Peaks", "actionAdd_Lattice", "actionEdit_Lattice", "actionFit_Lattice",
                             "actionKeep_Only_Peak_at_Lattice_Points", "actionRemove_Peaks_at_Lattice_Points"})
        EXPECT_FALSE(Reachable(w, item)) << item;
    InstallPeakWindows();
    EXPECT_TRUE(Reachable(w, "actionFind_Peaks"));
    EXPECT_TRUE(Reachable(w, "actionAdd_Lattice"));
    EXPECT_FALSE(Reachable(w, "actionEdit_Lattice")) << "no lattice yet";
    EXPECT_FALSE(Reachable(w, "actionFit_Lattice"));

    SetModalDialogHook(plot_peak_dialog_answers::AnswerSinePeakSearch);
    EXPECT_TRUE(TriggerMenuItem(w, "actionFind_Peaks"));
    auto* list = dynamic_cast<TPeakList*>(w->FindPeakList());
    ASSERT_NE(list, nullptr);
    // There are eight maxima in 64 points. Asking for at least six leaves room for those near the
    // ends that a search may pass over.
    ASSERT_GE(list->GetCount(), 6);
    for (int i = 0; i < list->GetCount(); ++i)
        EXPECT_EQ(int(std::lround(list->GetPeak(i)->x)) % 8, 2) << list->GetPeak(i)->x;
    EXPECT_TRUE(TriggerMenuItem(w, "actionFind_Peaks"));
    // The second argument is a position counted from 0, so null at 1 means that there is no second
    // peak list.
    EXPECT_EQ(w->DisplayObjects()->FindOfType('pkLs', 1), nullptr) << "the second search replaces the first list";
    // The first list was replaced, so the pointer is fetched again; the old one must not be used
    // from here on.
    list = dynamic_cast<TPeakList*>(w->FindPeakList());
    ASSERT_NE(list, nullptr);

    EXPECT_TRUE(TriggerMenuItem(w, "actionAdd_Lattice"));
    auto* lattice = dynamic_cast<TLattice*>(w->FindLattice());
    ASSERT_NE(lattice, nullptr);
    EXPECT_TRUE(Reachable(w, "actionEdit_Lattice"));
    // Fit from a start near the period: the lattice takes the spacing of the maxima.
    SetModalDialogHook(plot_peak_dialog_answers::AnswerFitNearThePeriod);
    EXPECT_TRUE(TriggerMenuItem(w, "actionFit_Lattice"));
    EXPECT_NEAR(lattice->u.x, 8.0, 1e-3);
    // The origin may lie on any of the maxima, so only its remainder after division by the period
    // is compared: 2, 10 and 18 all give 2.
    EXPECT_NEAR(std::fmod(lattice->origin.x, 8.0), 2.0, 1e-3);
    // Every peak sits on the lattice: keeping them keeps all, removing them removes all.
    const int found = list->GetCount();
    // Accepts the tolerance that the dialog proposes and checks that it is 0.15. The hook stays in
    // place and also answers the removal further down.
    SetModalDialogHook([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
        EXPECT_EQ(edit ? edit->text() : QString(), "0.15");
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(TriggerMenuItem(w, "actionKeep_Only_Peak_at_Lattice_Points"));
    EXPECT_EQ(list->GetCount(), found);
    // The command is sent straight to the window instead of through its menu. All peaks lie on the
    // lattice, so none is left.
    EXPECT_TRUE(w->handleCommand('KPLa'));
    EXPECT_EQ(list->GetCount(), 0);
}

// "Raw peaks (Pixel position)" over a profile: an array's entries stay on
// their rounded samples and take the largest of the three values about them;
// a list's peaks move onto that sample.
TEST_F(GraphWindowMenus, RawPeaksOfAnArrayKeepTheirSampleAndTakeTheLargestValue)
{
    InstallPeakWindows();
    // A triangle with its top of 10 at x = 12, falling by 1 per sample: 9 at 11 and 13, 3 at 19, 2
    // at 20.
    TGraphWindow* w = Show(LineImage(32, 1, false, [](int x, int, int) { return float(10 - std::abs(x - 12)); }));
    ASSERT_NE(w, nullptr);
    auto* array = new TPeakArray(2);
    array->x[0] = 10.6f; // rounds to 11; the top (10) is at 12
    array->x[1] = 20.2f; // rounds to 20; the largest about it (3) is at 19
    w->AddDisplayObject(array);
    auto* list = new TPeakList;
    TPeak peak(10.6, 0.0, 0.0f);
    list->AddPeak(&peak);
    w->AddDisplayObject(list);
    bool offered = false;
    // The hook is shown the menu in place of the user and returns the action to choose, or null
    // for none. It also notes whether the item was enabled, which the assertions below rely on.
    SetPopupMenuHook([&offered](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Raw peaks (Pixel position)")) {
                offered = a->isEnabled();
                return a;
            }
        return nullptr;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
    PeakArrayContextMenu(array, &e);
    ASSERT_TRUE(offered);
    // The entry stays on sample 11 although the top is next to it, but its value is the largest of
    // the samples 10, 11 and 12, namely 10. The list's peak below starts at the same place and
    // moves to 12.
    EXPECT_EQ(array->x[0], 11.0f);
    EXPECT_EQ(array->value[0], 10.0f);
    EXPECT_EQ(array->x[1], 20.0f);
    EXPECT_EQ(array->value[1], 3.0f);
    // Cleared so that the second menu has to offer the item as well; otherwise the result from the
    // array's menu would be left standing.
    offered = false;
    PeakListContextMenu(list, &e);
    // TearDown clears only the modal dialog hook. This one refers to a local variable and so has
    // to be removed before the test ends.
    SetPopupMenuHook({});
    ASSERT_TRUE(offered);
    EXPECT_EQ(list->GetPeak(0)->x, 12.0);
    EXPECT_EQ(list->GetPeak(0)->value, 10.0f);
}

// A plot's selection (only a script sets one) does not sort the peaks: both
// selection items of the list's menu keep every peak and only deselect it.
TEST_F(GraphWindowMenus, SelectionItemsKeepThePeaksOfAPlot)
{
    InstallDrawingAreaHooks();
    InstallScriptWindowServices();
    InstallPeakWindows();
    TImage* image = LineImage(32, 1, false, [](int x, int, int) { return float(x); });
    TGraphWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    auto* list = new TPeakList;
    // One peak lies inside the selection from 0 to 8 and one outside. If either item did sort by
    // the selection, one of the two would disappear and the count would fall to 1.
    for (double x : {4.0, 20.0}) {
        TPeak peak(x, 0.0, 1.0f);
        list->AddPeak(&peak);
    }
    w->AddDisplayObject(list);
    SetWindowSelection(image, TIntRect{0, 0, 8, 1}); // over the first peak only
    ASSERT_NE(w->CurrentSelection(), nullptr);
    for (const char* item : {"Remove Peaks Inside Selection", "Remove Peaks Outside Selection"}) {
        bool offered = false;
        SetPopupMenuHook([item, &offered](QMenu* menu) -> QAction* {
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String(item)) {
                    offered = a->isEnabled();
                    return a;
                }
            return nullptr;
        });
        // Choosing an item deselects the list, so it is selected again for each round; otherwise
        // the second round would prove nothing.
        list->SetSelected(true);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
        PeakListContextMenu(list, &e);
        EXPECT_TRUE(offered) << item;
        EXPECT_EQ(list->GetCount(), 2) << item;
        EXPECT_FALSE(list->IsSelected()) << item;
    }
    SetPopupMenuHook({});
}

// The lattice tool of the palette: a press in the plot starts a lattice at
// the pressed x, a second press replaces it, and the pointer tool comes back.
TEST_F(GraphWindowMenus, LatticeToolPlacesOneLatticeAtThePress)
{
    InstallPeakWindows();
    TGraphWindow* w = Show(LineImage(64, 1, false, [](int x, int, int) { return float(x % 8); }));
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    // The tool is chosen through its palette button, so the test also covers the path from the
    // button to the current tool.
    QToolButton* latticeTool = fTools->ButtonForTool(18);
    ASSERT_TRUE(latticeTool && latticeTool->isEnabled());
    for (const double x : {20.0, 41.0}) {
        // The button is pressed again in each round because placing a lattice gives the tool back
        // to the pointer.
        latticeTool->click();
        ASSERT_EQ(GetCurrentTool(), 18);
        const QPoint at = DataToScreen(w->Plot(), w->CurrentView(), x, 3.0);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(GetCurrentTool(), 0);
        auto* lattice = dynamic_cast<TLattice*>(w->FindLattice());
        ASSERT_NE(lattice, nullptr);
        EXPECT_EQ(w->DisplayObjects()->FindOfType('latt', 1), nullptr) << "one lattice";
        // DataToScreen gives whole pixels, so the pressed point is not exactly 20 or 41. The pixel
        // is turned back into a data value and the origin is compared with that.
        const QPointF pressed = ScreenToData(w->Plot(), w->CurrentView(), at.x(), at.y());
        EXPECT_NEAR(lattice->origin.x, pressed.x(), 1e-6);
        EXPECT_GT(lattice->u.x, 0.0);
    }
    EXPECT_TRUE(Reachable(w, "actionEdit_Lattice"));
}

// A right click in the plot on a selected object gets that object's menu;
// on an object that is not selected it opens the options window.
TEST_F(GraphWindowMenus, RightClickOnASelectedLatticeGetsTheLatticeMenu)
{
    InstallPeakWindows();
    TGraphWindow* w = Show(LineImage(64, 1, false, [](int x, int, int) { return float(x % 8); }));
    ASSERT_NE(w, nullptr);
    QWidget* view = ViewOf(w);
    SetCurrentTool(18);
    const QPoint at = DataToScreen(w->Plot(), w->CurrentView(), 20.0, 3.0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    TObject* lattice = w->FindLattice();
    ASSERT_NE(lattice, nullptr);
    // A pointer press between the lattice's lines leaves it unselected.
    auto* placed = dynamic_cast<TLattice*>(lattice);
    ASSERT_NE(placed, nullptr);
    const QPoint between(DataToScreen(w->Plot(), w->CurrentView(), placed->origin.x + placed->u.x / 2, 0.0).x(),
                         w->CurrentView().frame.top + 5);
    // The point must miss the lattice and the lattice must end up unselected. Otherwise the right
    // click below would get the lattice's menu and test the wrong case.
    ASSERT_FALSE(lattice->Contains(between));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, between);
    ASSERT_FALSE(lattice->IsSelected());
    // Sent to the plot's view as the toolkit does; the window takes it.
    EXPECT_TRUE(testsupport::RightClickMenuTexts(view, at).isEmpty());
    ASSERT_NE(w->OptionsWindow(), nullptr) << "an unselected lattice leaves the options window";
    // The options window is removed so that the check at the end can tell that the second right
    // click did not open one.
    delete w->OptionsWindow();

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at); // the pointer selects it
    ASSERT_TRUE(lattice->IsSelected());
    EXPECT_EQ(testsupport::RightClickMenuTexts(view, at), (QStringList{"Fit Lattice", "Copy"}));
    EXPECT_EQ(w->OptionsWindow(), nullptr);
}
