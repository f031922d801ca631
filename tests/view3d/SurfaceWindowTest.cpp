// Images shown as surface plots: the prepared heights, colours and the window.
#include "image/ImageCounters.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "image/TImageColorTable.h"
#include "view3d/SurfaceData.h"
#include "view3d/SurfaceWindows.h"
#include "view3d/TSurfaceWindow.h"
#include "view3d/TSurfaceSettingsDialog.h"
#include "view3d/GraphPictures.h"
#include "view3d/RightClickWatcher.h"
#include "core/ui/DialogRunner.h"
#include "app/services/RecentFiles.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QDir>
#include <QSettings>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <QTemporaryDir>
#include <QEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Counts the openWindow calls that reach the hooks beneath the surface windows, which tells
// whether an image was taken as a surface or passed on. It lives as long as the process, so a test
// that reads it sets it to zero first.
int gOtherOpens = 0;

// Puts the counting hook in place first and the surface windows on top of it. In the other order
// SetImageWindowHooks would come last and replace what InstallSurfaceWindows had set. The hooks
// are not put back, so they stay for the tests that run later in the same process.
void InstallOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TImageWindowHooks below;
    below.openWindow = [](TImage*) { ++gOtherOpens; };
    SetImageWindowHooks(below);
    InstallSurfaceWindows();
}

// Builds a float image, or a complex one, by asking value(x, y, part) for each pixel. Part 0 is
// the real part and part 1 the imaginary one, which is asked for only when complex is true. The
// caller owns the result and has to release it when a window takes it over.
std::unique_ptr<TImage> MakeImage(int w, int h, bool complex, const std::function<float(int, int, int)>& value)
{
    auto image = std::make_unique<TImage>(w, h, complex ? kPixelComplex32 : kPixelFloat32);
    TArray* a = image->GetArray();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A complex pixel is two floats in a row, so p[1] exists only in the complex format;
            // writing it in a real image would hit the next pixel.
            float* p = a->At(x, y);
            p[0] = value(x, y, 0);
            if (complex)
                p[1] = value(x, y, 1);
        }
    return image;
}

// No event loop runs in these tests, so widgets given to deleteLater would stay alive. Sending the
// posted DeferredDelete events by hand destroys them, which the checks on closed windows and on
// the image count depend on.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(SurfaceData, HeightsAreThePixelValuesWithTheTopRowAtTheLargestZ)
{
    // Image row 0 holds 0, 1, 2 and row 1 holds -2, -1, 0. The rows differ, so a grid that was not
    // flipped would fail the comparison below.
    auto image = MakeImage(3, 2, false, [](int x, int y, int) { return float(x) - 2.0f * float(y); });
    const TSurfaceData d = BuildSurfaceData(*image);
    ASSERT_EQ(d.columns, 3);
    ASSERT_EQ(d.rows, 2);
    EXPECT_EQ(d.step, 1);
    // Pixel (i, j) is the item at X = i, Z = h - 1 - j.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(d.At(i, 1 - j), float(i) - 2.0f * float(j)) << i << "," << j;
    // The extremes come from opposite corners: pixel (0, 1) gives 0 - 2 = -2 and pixel (2, 0)
    // gives 2 - 0 = 2.
    EXPECT_FLOAT_EQ(d.minimum, -2.0f);
    EXPECT_FLOAT_EQ(d.maximum, 2.0f);

    // A single pixel is the smallest image: it must give a grid of one item, not an empty one.
    auto one = MakeImage(1, 1, false, [](int, int, int) { return 7.0f; });
    const TSurfaceData single = BuildSurfaceData(*one);
    EXPECT_EQ(single.columns, 1);
    EXPECT_EQ(single.rows, 1);
    EXPECT_FLOAT_EQ(single.At(0, 0), 7.0f);
}

TEST(SurfaceData, ComplexImagesArePlottedByTheirRealPartsAndBadValuesAreFlat)
{
    // The real parts are 3 and 6 and the imaginary part is 4 in both pixels. The first pixel would
    // read 5 by modulus and 4 by imaginary part, so a plot that followed the display mode could
    // not pass as 3.
    auto image = MakeImage(2, 1, true, [](int x, int, int p) { return p ? 4.0f : 3.0f * float(x + 1); });
    for (int mode : {kShowModulus, kShowPhase, kShowRealPart, kShowImaginaryPart}) {
        image->SetComplexDisplayMode(mode);
        const TSurfaceData d = BuildSurfaceData(*image);
        EXPECT_FLOAT_EQ(d.At(0, 0), 3.0f) << mode;
        EXPECT_FLOAT_EQ(d.At(1, 0), 6.0f) << mode;
    }

    // NaN stands on the diagonal and 1 elsewhere. The NaN pixels become height 0, and the maximum
    // stays 1, so they do not spoil the range either.
    auto bad = MakeImage(2, 2, false, [](int x, int y, int) { return x == y ? NAN : 1.0f; });
    const TSurfaceData d = BuildSurfaceData(*bad);
    EXPECT_FLOAT_EQ(d.At(0, 1), 0.0f); // pixel (0, 0)
    EXPECT_FLOAT_EQ(d.At(1, 0), 0.0f); // pixel (1, 1)
    EXPECT_FLOAT_EQ(d.maximum, 1.0f);

    // The named file does not exist, so there are no pixels to plot; the result is empty data.
    TImage noPixels(QStringLiteral("/nonexistent/never-read.tif"));
    EXPECT_TRUE(BuildSurfaceData(noPixels).IsEmpty());
}

TEST(SurfaceData, LargeImagesAreSampledOnAGrid)
{
    // Every third pixel is taken in both directions. Columns stand for x = 0, 3, ... 1029, which
    // makes 344; step 2 would still leave 515. The 4 rows shrink to 2, image rows 3 and 0. The
    // value x + 1000 y shows in one number which pixel was picked.
    auto image = MakeImage(1030, 4, false, [](int x, int y, int) { return float(x + 1000 * y); });
    const TSurfaceData d = BuildSurfaceData(*image);
    EXPECT_EQ(d.step, 3);
    EXPECT_EQ(d.columns, 344);
    EXPECT_EQ(d.rows, 2);
    EXPECT_LE(d.columns, kMaxSurfaceGrid);
    // Grid row r is image row h - 1 - 3 r.
    EXPECT_FLOAT_EQ(d.At(1, 0), 3.0f + 3000.0f);
    EXPECT_FLOAT_EQ(d.At(1, 1), 3.0f);
    // Column 343 is x = 3 * 343 = 1029, the last pixel of the row, taken from image row 3.
    EXPECT_FLOAT_EQ(d.At(343, 0), 1029.0f + 3000.0f);
}

TEST(SurfaceData, ColourNMinusOneStandsAtItsPlaceAndAtTheEnd)
{
    // Colour i of n stands at i / n, so three colours stand at 0, 1/3 and 2/3. The last one is
    // repeated at 1, which keeps the top third of the range in one colour and makes four stops.
    const TImageColorTable table(QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(255, 255, 255)});
    const auto stops = SurfaceColorStops(&table);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_DOUBLE_EQ(stops[0].first, 0.0);
    // The position is computed in float and then widened. The double 1.0 / 3.0 differs from it by
    // more than EXPECT_DOUBLE_EQ allows, so the expected value has to take the same way.
    EXPECT_DOUBLE_EQ(stops[1].first, double(1.0f / 3.0f));
    EXPECT_NEAR(stops[1].second.redF(), 1.0, 0.01);
    EXPECT_NEAR(stops[1].second.greenF(), 0.0, 0.01);
    EXPECT_DOUBLE_EQ(stops[2].first, double(2.0f / 3.0f));
    EXPECT_DOUBLE_EQ(stops[3].first, 1.0);
    EXPECT_EQ(stops[3].second, stops[2].second);
    EXPECT_NEAR(stops[3].second.blueF(), 1.0, 0.01);
    // Without a table the result is empty and not the default ramp; a caller that wants the
    // default has to ask for it.
    EXPECT_TRUE(SurfaceColorStops(nullptr).empty());
    const auto fallback = DefaultSurfaceColorStops();
    ASSERT_EQ(fallback.size(), 4u);
    EXPECT_DOUBLE_EQ(fallback[2].first, 0.8);
}

TEST(SurfaceWindow, DisplayOpensASurfaceWindowThatFollowsAndDropsTheImage)
{
    InstallOnce();
    gOtherOpens = 0;
    auto image = MakeImage(4, 3, false, [](int x, int y, int) { return float(x * y); });
    image->SetName("height map");
    image->SetDisplayType(kSurfaceDisplay);
    image->Display();
    auto* owner = dynamic_cast<TWindow*>(image->GetWindow());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Kind(), TSurfaceWindow::kKind);
    auto* w = static_cast<TSurfaceWindow*>(owner);
    EXPECT_EQ(w->windowTitle(), QString::fromLatin1(w->ShortName()) + QStringLiteral(" : Surface Plot of height map"));
    EXPECT_TRUE(QString::fromLatin1(w->ShortName()).startsWith(QLatin1Char('A')));
    EXPECT_EQ(w->Image(), image.get());
    // The height is x * y, so the largest, 3 * 2 = 6, lies in the bottom image row, which is grid
    // row 0.
    EXPECT_FLOAT_EQ(w->Data().At(3, 0), 6.0f); // pixel (3, 2), the bottom row
    float lo = 0, hi = 0;
    // Axis 0 runs along the columns and axis 2 along the rows, each up to its count less one: 4
    // columns end at 3 and 3 rows at 2. Axis 1 is the height.
    w->AxisRange(0, &lo, &hi);
    EXPECT_EQ(hi, 3.0f);
    w->AxisRange(2, &lo, &hi);
    EXPECT_EQ(hi, 2.0f);
    EXPECT_EQ(gOtherOpens, 0);

    // Shown again: the same window takes the changed pixels.
    image->SetPixel(3, 2, -1.0f);
    // The second Display must refill the existing window, so that the pointer w stays good and no
    // second window shows the same image.
    image->Display();
    EXPECT_EQ(image->GetWindow(), owner);
    EXPECT_FLOAT_EQ(w->Data().At(3, 0), -1.0f);

    // The QPointer turns null when the widget is destroyed. The live count is taken before the
    // close, so that the check after it sees a change made by the close alone.
    QPointer<QWidget> guard = w;
    const int live = LiveImageCount();
    image->CloseWindow();
    EXPECT_EQ(image->GetWindow(), nullptr);
    // CloseWindow unhooks the image at once, but the widget itself goes only with its deferred
    // delete, so the guard is read after this. The image must survive because the unique_ptr still
    // owns it.
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(LiveImageCount(), live); // dropped, not deleted

    // Other display types are left to the hooks below.
    image->SetDisplayType(kRasterDisplay);
    image->Display();
    EXPECT_EQ(gOtherOpens, 1);
}

TEST(SurfaceWindow, ClosingTheWindowDeletesTheImageItHolds)
{
    InstallOnce();
    // Taken before the image is made, so the count must come back to this value once window and
    // image are both gone.
    const int before = LiveImageCount();
    auto image = MakeImage(2, 2, false, [](int x, int, int) { return float(x); });
    image->SetDisplayType(kSurfaceDisplay);
    image->Display();
    auto* w = dynamic_cast<TSurfaceWindow*>(image->GetWindow());
    ASSERT_NE(w, nullptr);
    // Closing by the user deletes the image, unlike CloseWindow on the image. Ownership is given
    // up first, or the unique_ptr would delete it a second time.
    image.release();
    w->close();
    FlushDeletes();
    EXPECT_EQ(LiveImageCount(), before);
}

TEST(SurfaceWindow, HeadlessPlatformsGetNoGraphButKeepTheData)
{
    if (CanShowSurfaceGraph())
        GTEST_SKIP() << "an OpenGL platform is available";
    // The window is built directly, without the hooks. Its heights are prepared even where there
    // is no graph, which is why the other tests can check Data and AxisRange on a platform without
    // OpenGL.
    auto* w = new TSurfaceWindow(MakeImage(2, 2, false, [](int, int, int) { return 1.0f; }).release());
    EXPECT_EQ(w->Graph(), nullptr);
    EXPECT_EQ(w->Data().columns, 2);
    delete w;
}

namespace {

// Shows a 5 x 4 image with the heights x + 10 y, from 0 to 34, for the life of a test. The
// destructor deletes the window itself, so a test must not let the window be destroyed earlier.
struct TSurfaceOfRamp {
    TSurfaceWindow* window = nullptr;
    TSurfaceOfRamp()
    {
        auto image = MakeImage(5, 4, false, [](int x, int y, int) { return float(x + 10 * y); });
        image->SetName("ramp");
        // The local image dies at the end of this constructor, so the window has to work on an
        // image of its own; the tests reach that one through Image().
        window = ShowSurfacePlot(*image);
    }
    ~TSurfaceOfRamp()
    {
        delete window;
        FlushDeletes();
    }
};

} // namespace

TEST(SurfaceWindow, PalettesChangeTheImageAndTheRamp)
{
    TSurfaceOfRamp s;
    TSurfaceWindow* w = s.window;
    ASSERT_TRUE(w->Image());
    EXPECT_EQ(w->Image()->GetName(), QStringLiteral("ramp"));
    const struct {
        int code;
        int kind;
    } rows[] = {{'rnbo', kRainbowPalette}, {'blbd', kBlackBodyPalette}, {'gray', kGrayPalette}};
    for (const auto& r : rows) {
        ASSERT_TRUE(w->handleCommand(r.code));
        EXPECT_EQ(w->Image()->GetPaletteKind(), r.kind);
        const TImageColorTable* table = w->Image()->GetColorTable();
        ASSERT_TRUE(table);
        // The expected ramp is computed from the image's own table, not from fixed colours, so the
        // check ties what the graph uses to what the image holds after the command.
        const auto expected = SurfaceColorStops(table);
        ASSERT_EQ(w->PaletteStops().size(), expected.size());
        EXPECT_EQ(w->PaletteStops().back().second, expected.back().second);
    }
    // A null table changes nothing.
    const auto before = w->PaletteStops();
    w->SetPalette(nullptr);
    EXPECT_EQ(w->PaletteStops(), before);
}

// The colour-mode menu checks the palette kind of the image. Indexed Color
// and RGB (kinds 2 and 3, colour tables read from files) have no command:
// they appear, checked, only while the image has that kind.
TEST(SurfaceWindow, ColourModeMenuChecksThePaletteKindOfTheImage)
{
    TSurfaceOfRamp s;
    TSurfaceWindow* w = s.window;
    const char* const names[] = {"actionGrayscale", "actionIndexed_Color", "actionRGB", "actionBlackbody_Pseudocolor",
                                 "actionRainbow_Pseudocolor"};
    // Runs parallel to names: entry k is the palette kind that item k stands for.
    const int kinds[] = {1, 2, 3, 5, 6};
    QMenu* view = w->findChild<QMenu*>(QStringLiteral("viewMenu"));
    QMenu* mode = w->findChild<QMenu*>(QStringLiteral("menuColor_Mode"));
    ASSERT_TRUE(view && mode);
    QStringList order;
    for (QAction* a : mode->actions())
        order << a->objectName();
    EXPECT_EQ(order, QStringList({names[0], names[1], names[2], names[3], names[4]}));
    for (int row = 0; row < 5; ++row) {
        // The kind is set directly because kinds 2 and 3 cannot be reached by a command.
        w->Image()->SetPaletteKind(kinds[row]);
        // The signals are sent by hand in the order a user opens the menus, first View and then
        // its submenu, so that the window can bring the items up to date before they are read.
        emit view->aboutToShow();
        ASSERT_TRUE(mode->isEnabled());
        emit mode->aboutToShow();
        for (int k = 0; k < 5; ++k) {
            QAction* a = w->findChild<QAction*>(QLatin1String(names[k]));
            ASSERT_TRUE(a) << names[k];
            // Items 1 and 2 are the two without a command. With kind 2 (row 1) Indexed Color is
            // visible, enabled and checked while RGB is hidden; with kind 1 (row 0) both are
            // hidden.
            const bool fileKind = k == 1 || k == 2;
            EXPECT_EQ(a->isVisible(), !fileKind || k == row) << names[k] << " for palette kind " << kinds[row];
            EXPECT_EQ(a->isEnabled(), !fileKind || k == row) << names[k] << " for palette kind " << kinds[row];
            EXPECT_EQ(a->isChecked(), k == row) << names[k] << " for palette kind " << kinds[row];
        }
    }
    // A palette command on an indexed-colour image replaces the table, and
    // the menu follows.
    w->Image()->SetPaletteKind(2);
    QAction* gray = w->findChild<QAction*>(QStringLiteral("actionGrayscale"));
    emit view->aboutToShow();
    emit mode->aboutToShow();
    // A disabled action ignores trigger(), so without this check a failure would show up only as a
    // wrong palette kind.
    ASSERT_TRUE(gray->isEnabled());
    gray->trigger();
    EXPECT_EQ(w->Image()->GetPaletteKind(), 1);
    emit mode->aboutToShow();
    EXPECT_FALSE(w->findChild<QAction*>(QStringLiteral("actionIndexed_Color"))->isVisible());
}

TEST(SurfaceWindow, DisplayLimitsDialogIsMadeOnceAndSetsTheAxes)
{
    TSurfaceOfRamp s;
    TSurfaceWindow* w = s.window;
    EXPECT_EQ(w->SettingsDialog(), nullptr);
    ASSERT_TRUE(w->handleCommand('Info'));
    TSurfaceSettingsDialog* dialog = w->SettingsDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Display Limits"));
    // Looks for a line edit first and then for a label of that name. An absent widget gives
    // "missing", so it fails as a readable mismatch instead of a null access.
    auto text = [dialog](const char* name) {
        if (auto* e = dialog->findChild<QLineEdit*>(QLatin1String(name)))
            return e->text();
        if (auto* l = dialog->findChild<QLabel*>(QLatin1String(name)))
            return l->text();
        return QStringLiteral("missing");
    };
    // Min and max of each graph axis; the ranges in the image's own terms.
    EXPECT_EQ(text("xMax"), QStringLiteral("4"));
    EXPECT_EQ(text("zMax"), QStringLiteral("3"));
    EXPECT_EQ(text("yMin"), QStringLiteral("0"));
    // The highest point of the ramp is pixel (4, 3): 4 + 10 * 3 = 34.
    EXPECT_EQ(text("yMax"), QStringLiteral("34"));
    EXPECT_EQ(text("xrange"), QStringLiteral("(0 - 4)"));
    EXPECT_EQ(text("zrange"), QStringLiteral("(0 - 3)"));
    EXPECT_EQ(text("yrange"), QStringLiteral("(0.00 - 34.00)"));

    dialog->findChild<QLineEdit*>(QStringLiteral("xMin"))->setText(QStringLiteral("1"));
    dialog->findChild<QLineEdit*>(QStringLiteral("yMax"))->setText(QStringLiteral("20.5"));
    dialog->findChild<QLineEdit*>(QStringLiteral("zMax"))->setText(QStringLiteral("two"));
    // Accepting carries the fields over to the axes. The x axis then runs from 1 to 4, because
    // xMax was left as it was, and the unreadable zMax does not hold back the other values.
    dialog->accept();
    float lo = 0, hi = 0;
    w->AxisRange(0, &lo, &hi);
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 4.0f);
    w->AxisRange(1, &lo, &hi);
    EXPECT_EQ(hi, 20.5f);
    w->AxisRange(2, &lo, &hi);
    EXPECT_EQ(hi, 0.0f) << "text that is no number reads as 0";

    // A right click raises the same dialog.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(50, 50));
    // Accepting has hidden the dialog. The right click must bring back the same object, hence the
    // comparison of pointers as well as the check that it is visible.
    QCoreApplication::sendEvent(w, &click);
    EXPECT_TRUE(click.isAccepted());
    EXPECT_EQ(w->SettingsDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
}

// The graph's own window takes the mouse, so a right click over it reaches
// the surface window only through the watcher; the graph keeps its events.
TEST(SurfaceWindow, RightClickOverTheGraphWindowAsksForTheLimitsButARightDragDoesNot)
{
    // Takes the place of the graph's window, so the watcher can be tested without OpenGL. It
    // counts the presses that get through to it.
    struct Counting : QWindow {
        int presses = 0;
        void mousePressEvent(QMouseEvent* e) override { ++presses, e->accept(); }
    } graph;
    QList<QPoint> clicks;
    TRightClickWatcher watcher(&graph, [&](QPoint at) { clicks << at; });
    auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint global) {
        // Local and global positions are the same here, so the point handed to the callback can be
        // compared with the release point. On a release the held buttons are already empty, as Qt
        // reports them.
        QMouseEvent e(type, QPointF(global), QPointF(global), QPointF(global), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(&graph, &e);
    };
    struct Row {
        Qt::MouseButton button;
        QPoint release; // pressed at (100, 100)
        bool asks;
    };
    // One pixel of movement still counts as a click, while 60 across and 30 down is a drag. The
    // left button never asks, even when it does not move.
    const Row rows[] = {
        {Qt::RightButton, {101, 100}, true},   // a still click
        {Qt::RightButton, {160, 130}, false},  // a drag turns the graph
        {Qt::LeftButton, {100, 100}, false},
    };
    for (const Row& row : rows) {
        clicks.clear();
        send(QEvent::MouseButtonPress, row.button, {100, 100});
        send(QEvent::MouseButtonRelease, row.button, row.release);
        EXPECT_EQ(clicks.size(), row.asks ? 1 : 0) << row.release.x();
        if (row.asks && !clicks.isEmpty())
            EXPECT_EQ(clicks.front(), row.release);
    }
    // Each of the three rows sends one press, the right ones included, so the watcher may look at
    // events but must not swallow them.
    EXPECT_EQ(graph.presses, 3) << "the graph still gets every press";
}

TEST(SurfaceWindow, SaveScreenWritesPNGWhateverSuffixWasTyped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The 3D windows propose their pictures in the image folder.
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("pictures"))));
    QSettings().setValue(QStringLiteral("images/opendirectory"), dir.filePath(QStringLiteral("pictures")));
    // The simulation folder is set to a different path, so a proposal built from the wrong setting
    // would show in the comparison below.
    QSettings().setValue(QStringLiteral("simulation/opendirectory"), dir.filePath(QStringLiteral("simulations")));
    QWidget window;
    // The proposed name drops the window's short name "A3 : " and keeps the rest of the title.
    window.setWindowTitle(QStringLiteral("A3 : Surface Plot of ramp"));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const struct {
        const char* typed;
        const char* written;
    } rows[] = {{"plot.jpg", "plot.png"}, {"bare", "bare.png"}, {"kept.png", "kept.png"}};
    for (const auto& r : rows) {
        QString proposed;
        SetModalDialogHook([&](QDialog* d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                // The proposal has to be read before selectFile replaces it with the typed name.
                proposed = fd->selectedFiles().value(0);
                fd->selectFile(dir.filePath(QLatin1String(r.typed)));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        SaveGraphPicture(&window, [&] { return picture; });
        // The hook holds references to proposed and r, which end with this round, so it is removed
        // before they do.
        SetModalDialogHook({});
        EXPECT_EQ(proposed, dir.filePath(QStringLiteral("pictures/Surface Plot of ramp.png")));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QLatin1String(r.written)))) << r.typed;
        EXPECT_EQ(QImage(dir.filePath(QLatin1String(r.written))).size(), picture.size());
        // A .png name alone proves little; the reader has to recognise the content as PNG, also
        // for the name typed as .jpg.
        EXPECT_EQ(QImageReader(dir.filePath(QLatin1String(r.written))).format(), QByteArray("png")) << r.typed;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("plot.jpg"))));

    // The threshold surface's pictures take the format their name says.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
            fd->selectFile(dir.filePath(QStringLiteral("surface.tif")));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    // Here the typed suffix decides, so .tif stays and no .png appears beside it. Reading the file
    // back needs Qt's TIFF image plugin.
    SaveGraphPicture(&window, [&] { return picture; }, TScreenPictureFormat::BySuffix);
    SetModalDialogHook({});
    EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("surface.tif"))).format(), QByteArray("tiff"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("surface.png"))));
    // The temporary folder is removed when the test ends, so the settings must not go on pointing
    // into it.
    SetSettingsFileForTests(QString());
}

// Save Screen from the window's File menu: "Save Image As" without a filter, and
// the overwrite question asked once, about the .png name that would be written.
TEST(SurfaceWindow, SaveScreenAsksAboutTheFileItWouldWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    QSettings().setValue(QStringLiteral("images/opendirectory"), dir.path());
    TSurfaceOfRamp surface;
    ASSERT_NE(surface.window, nullptr);
    QAction* save = surface.window->findChild<QAction*>(QStringLiteral("actionSaveWindow"));
    ASSERT_NE(save, nullptr);
    // Called as if the File menu were about to open, so that the window can set the item's state
    // before saveScreen looks at it.
    surface.window->on_actionFileMenuAboutToShow();
    // Without OpenGL the item is disabled; its slot still asks the same way.
    const auto saveScreen = [&] {
        if (save->isEnabled())
            save->trigger();
        else
            surface.window->doCommandSaveScreen();
    };

    // In the first row only the typed plot.jpg exists; plot.png would be written, so nothing is
    // overwritten and nothing is asked. In the second row plot.png exists too, which makes one
    // question.
    struct Row {
        const char* typed;
        std::vector<const char*> existing;
        int questions;
    } rows[] = {{"plot.jpg", {"plot.jpg"}, 0}, {"plot.jpg", {"plot.jpg", "plot.png"}, 1}};
    for (const Row& r : rows) {
        for (const char* f : r.existing) {
            QFile file(dir.filePath(QLatin1String(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // A known content, so that a file that was written over can be told from one left
            // alone.
            file.write("old");
        }
        QString caption;
        QStringList filters;
        QStringList questions;
        SetModalDialogHook([&](QDialog* d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                caption = fd->windowTitle();
                filters = fd->nameFilters();
                fd->selectFile(dir.filePath(QLatin1String(r.typed)));
                return int(QDialog::Accepted);
            }
            QStringList texts;
            for (QLabel* l : d->findChildren<QLabel*>())
                texts << l->text();
            // Every dialog other than the file dialog is recorded by its label texts and refused,
            // so the existing plot.png is not to be replaced.
            questions << texts.join(QLatin1Char(' '));
            return int(QDialog::Rejected);
        });
        saveScreen();
        SetModalDialogHook({});
        EXPECT_EQ(caption, QStringLiteral("Save Image As"));
        // QFileDialog may report "All Files (*)" when no filter was set, so both forms count as
        // having none.
        EXPECT_TRUE(filters.isEmpty() || filters == QStringList{QStringLiteral("All Files (*)")}) << filters.join(';').toStdString();
        // Other messages may have been recorded as well; only those about an existing file count
        // as overwrite questions.
        const QStringList asked = questions.filter(QStringLiteral("already exists"));
        ASSERT_EQ(asked.size(), r.questions) << r.typed;
        if (!asked.isEmpty())
            EXPECT_TRUE(asked.first().contains(QStringLiteral("plot.png"))) << asked.first().toStdString();
        QFile jpg(dir.filePath(QStringLiteral("plot.jpg")));
        ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
        // The typed .jpg must keep its old content in both rows, whatever was asked.
        EXPECT_EQ(jpg.readAll(), QByteArray("old"));
        for (const char* f : r.existing)
            QFile::remove(dir.filePath(QLatin1String(f)));
        // The first row may have written plot.png although it is not in its list. Left behind, it
        // would blur the start of the next row; if there is none, remove just returns false.
        QFile::remove(dir.filePath(QStringLiteral("plot.png")));
    }
    SetSettingsFileForTests(QString());
}
