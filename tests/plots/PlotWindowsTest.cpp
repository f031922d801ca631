// Images shown as line plots, Argand plots and tables.
#include "image/ImageCounters.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "plots/GraphData.h"
#include "app/window/WindowRegistry.h"
#include "plots/ImageTableModel.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"
#include "plots/TGraphicsCircle.h"
#include "plots/PlotView.h"
#include "plots/TTableWindow.h"
#include "support/TestSupport.h"
#include "app/services/AppGlobals.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QTableView>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Stands for the image windows below the plot windows: counts raster opens.
int gRasterOpens = 0;

// The hooks are process-wide, so the static flag installs them for the first test and leaves them
// alone for the rest. The counting hook has to be set before InstallPlotWindows, which hands the
// displays it does not open itself on to the hooks it finds in place.
void InstallOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TImageWindowHooks below;
    below.openWindow = [](TImage*) { ++gRasterOpens; };
    SetImageWindowHooks(below);
    InstallPlotWindows();
}

// Calls `value` with x, y and the part: 0 for the real or single value, 1 for the imaginary one.
// The caller owns the returned image until a Display call puts it in a window, which then deletes
// it on closing; tests whose image gets no window, or loses it again, hold it in a unique_ptr.
TImage* MakeImage(int w, int h, bool complex, const std::function<float(int, int, int)>& value)
{
    auto* image = new TImage(w, h, complex ? kPixelComplex32 : kPixelFloat32);
    TArray* a = image->GetArray();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = a->At(x, y);
            p[0] = value(x, y, 0);
            // A float pixel has one value, so writing p[1] there would land in the next pixel, or
            // past the end for the last one.
            if (complex)
                p[1] = value(x, y, 1);
        }
    return image;
}

// deleteLater only posts an event, and no event loop runs in these tests to deliver it. The null
// receiver means the pending deletions of all objects are carried out here.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Gives each test installed hooks, a zero raster count and, at the end, empty window lists. Tests
// may therefore leave their windows open and still compare list sizes with absolute numbers.
class PlotWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallOnce();
        gRasterOpens = 0;
    }
    // Deleting the windows also deletes the images they still hold, which is why tests do not
    // delete a displayed image themselves.
    void TearDown() override
    {
        // Loops over a copy, because a window leaves the list when it is deleted and that would
        // upset an iteration over the list itself.
        for (TGraphWindow* w : QList<TGraphWindow*>(GraphWindowList()))
            delete w;
        for (TTable* w : QList<TTable*>(TableWindowList()))
            delete w;
        FlushDeletes();
    }
    // Null when the image has no window, and also when its host is not a TWindow, so callers check
    // the result before using it.
    static TWindow* OwnerOf(const TImage* image) { return dynamic_cast<TWindow*>(image->GetWindow()); }
};

} // namespace

// Types 4 and 7 depend on the height: one row gives style 0, several rows give style 1. Type 6 is
// style 4 at any height. A style of -1 means the type has no curves, and a kind of 0 that no
// window kind belongs to it, as for type 3 and the out-of-range codes 0, 8 and -4.
TEST(PlotDisplayTypes, EachCodeMapsToItsWindowKindAndCurveStyle)
{
    struct Case {
        int type, height;
        std::uint32_t kind;
        int style;
    };
    const Case cases[] = {
        {1, 5, 'iwnd', -1}, {2, 5, 'srfc', -1}, {3, 5, 0, -1},   {4, 5, 'igrf', 1}, {4, 1, 'igrf', 0},
        {5, 5, 'iTbl', -1}, {6, 5, 'igrf', 4},  {6, 1, 'igrf', 4}, {7, 5, 'igrf', 1}, {7, 1, 'igrf', 0},
        {0, 5, 0, -1},      {8, 5, 0, -1},      {-4, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " height " << c.height);
        EXPECT_EQ(WindowKindForDisplayType(c.type), c.kind);
        EXPECT_EQ(CurveStyleForDisplayType(c.type, c.height), c.style);
    }
}

// The margin is a twentieth of the span on each side: 0 to 10 becomes -0.5 to 10.5. With no span,
// a twentieth of the value's magnitude is used, so 4 becomes 3.8 to 4.2 and -4 is widened the same
// way with low still below high. Zero has no magnitude either and gets a fixed 0.05.
TEST(GraphData, RangesGetAMarginAndEmptyRangesAreWidened)
{
    struct Case {
        double low, high, wantLow, wantHigh;
    };
    const Case cases[] = {{0.0, 10.0, -0.5, 10.5}, {-2.0, 2.0, -2.2, 2.2}, {4.0, 4.0, 3.8, 4.2},
                          {-4.0, -4.0, -4.2, -3.8}, {0.0, 0.0, -0.05, 0.05}};
    for (const Case& c : cases) {
        double lo = 0.0, hi = 0.0;
        PadRange(c.low, c.high, lo, hi);
        EXPECT_NEAR(lo, c.wantLow, 1e-12) << c.low << " " << c.high;
        EXPECT_NEAR(hi, c.wantHigh, 1e-12) << c.low << " " << c.high;
    }
}

// A range of 11 with about 6 ticks wanted gives a step of 2, hence 0, 2, 4, 6, 8, 10; the padded
// ends -0.5 and 10.5 carry no tick.
TEST(GraphData, TicksAreRoundStepsInsideTheRange)
{
    const std::vector<double> t = AxisTicks(-0.5, 10.5, 6);
    ASSERT_EQ(t.size(), 6u);
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_DOUBLE_EQ(t[i], 2.0 * double(i));
    // Steps of 0.005 or 0.01 both end at 0.01 inside this range, while 0.002 would go on to 0.012,
    // so checking the two ends is enough to rule out a step that is not round enough.
    const std::vector<double> small = AxisTicks(-0.013, 0.013, 5);
    ASSERT_FALSE(small.empty());
    EXPECT_NEAR(small.front(), -0.01, 1e-12);
    EXPECT_NEAR(small.back(), 0.01, 1e-12);
    // A range without extent or with a NaN end yields no ticks instead of a step of zero or NaN.
    EXPECT_TRUE(AxisTicks(1.0, 1.0).empty());
    EXPECT_TRUE(AxisTicks(0.0, std::nan("")).empty());
}

// Pixel x of row y holds 10y + x, so a value tells its place: point 3 of curve 2 must be 23.
// Swapped rows and columns would show at once.
TEST(GraphData, LineStylesPlotRowsAgainstColumns)
{
    std::unique_ptr<TImage> image(MakeImage(5, 3, false, [](int x, int y, int) { return float(10 * y + x); }));
    const TGraphData rows = BuildGraphData(*image, kRowCurves);
    ASSERT_EQ(rows.curves.size(), 3u);
    ASSERT_EQ(rows.curves[2].points.size(), 5u);
    EXPECT_EQ(rows.curves[2].points[3], QPointF(3.0, 23.0));
    EXPECT_EQ(rows.dataBounds, QRectF(QPointF(0.0, 0.0), QPointF(4.0, 24.0)));
    // In a QRectF top() is the smaller y, so here it is the lower limit. The data run from 0 to 24
    // and the margin is 24 / 20 = 1.2.
    EXPECT_NEAR(rows.limits.top(), -1.2, 1e-9);
    EXPECT_NEAR(rows.limits.bottom(), 25.2, 1e-9);
    // The same three-row image drawn in the single-row style gives one curve, taken from row 0,
    // whose last value is 4.
    const TGraphData single = BuildGraphData(*image, kSingleRowCurve);
    ASSERT_EQ(single.curves.size(), 1u);
    EXPECT_EQ(single.curves[0].points[4], QPointF(4.0, 4.0));
}

TEST(GraphData, ComplexLinesFollowTheComplexDisplayModeAndArgandUsesRealAndImaginary)
{
    // Pixel x holds 3x + 4x i: modulus 5x.
    std::unique_ptr<TImage> image(
        MakeImage(4, 1, true, [](int x, int, int part) { return part == 0 ? 3.0f * x : 4.0f * x; }));
    // Pixel 2 holds 6 + 8i, so the modulus is 10, the imaginary part 8 and the phase atan2(8, 6).
    // The data are built anew after each change of mode, since the mode is read while building.
    image->SetComplexDisplayMode(kShowModulus);
    EXPECT_FLOAT_EQ(BuildGraphData(*image, kSingleRowCurve).curves[0].points[2].y(), 10.0f);
    image->SetComplexDisplayMode(kShowImaginaryPart);
    EXPECT_FLOAT_EQ(BuildGraphData(*image, kSingleRowCurve).curves[0].points[2].y(), 8.0f);
    image->SetComplexDisplayMode(kShowPhase);
    EXPECT_NEAR(BuildGraphData(*image, kSingleRowCurve).curves[0].points[2].y(), std::atan2(8.0, 6.0), 1e-6);

    // The mode is still set to phase here, yet the points are the plain real and imaginary parts:
    // the Argand style does not look at the mode.
    const TGraphData argand = BuildGraphData(*image, kArgandCurve);
    ASSERT_EQ(argand.curves.size(), 1u);
    ASSERT_EQ(argand.curves[0].points.size(), 4u);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(argand.curves[0].points[size_t(x)], QPointF(3.0 * x, 4.0 * x));

    // A real image lies on the real axis.
    std::unique_ptr<TImage> real(MakeImage(3, 1, false, [](int x, int, int) { return float(x) - 1.0f; }));
    const TGraphData onAxis = BuildGraphData(*real, kArgandCurve);
    EXPECT_EQ(onAxis.curves[0].points[0], QPointF(-1.0, 0.0));
    EXPECT_EQ(onAxis.curves[0].points[2], QPointF(1.0, 0.0));
}

// Of the values 0, NaN, infinity and 3 the two finite ones stay as points. The others must not
// reach the limits, where a single NaN or infinity would leave the axis without a usable scale.
TEST(GraphData, NonFiniteValuesAndEmptyImagesLeaveUsableAxes)
{
    std::unique_ptr<TImage> image(MakeImage(4, 1, false, [](int x, int, int) {
        return x == 1 ? std::numeric_limits<float>::quiet_NaN() : (x == 2 ? INFINITY : float(x));
    }));
    const TGraphData data = BuildGraphData(*image, kSingleRowCurve);
    EXPECT_EQ(data.curves[0].points.size(), 2u);
    EXPECT_TRUE(std::isfinite(data.limits.top()) && std::isfinite(data.limits.bottom()));
    // The path cannot be read, so this image has no pixels and the builder has to report it
    // through `empty`.
    TImage noPixels(QStringLiteral("/nonexistent/never-read.tif"));
    EXPECT_TRUE(BuildGraphData(noPixels, kRowCurves).empty);
}

// The windows stay open through the loop, so the list sizes afterwards count all cases: five
// graphs and one table. A zero raster count shows that no case fell through to the hook below.
TEST_F(PlotWindowTest, DisplayOpensTheWindowOfTheDisplayType)
{
    struct Case {
        int type, height;
        bool complex;
        std::uint32_t kind;
        int style;
    };
    const Case cases[] = {
        {4, 3, false, 'igrf', 1}, {4, 1, false, 'igrf', 0}, {7, 3, true, 'igrf', 1},
        {7, 1, true, 'igrf', 0},  {6, 2, true, 'igrf', 4},  {5, 2, false, 'iTbl', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " height " << c.height);
        TImage* image = MakeImage(4, c.height, c.complex, [](int x, int y, int p) { return float(x + y + p); });
        image->SetDisplayType(c.type);
        image->Display();
        TWindow* owner = OwnerOf(image);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->Kind(), c.kind);
        EXPECT_TRUE(owner->isVisible());
        // The kind just checked decides which static_cast is valid; anything that is not a graph
        // among these cases is a table.
        if (c.kind == TGraphWindow::kKind) {
            auto* g = static_cast<TGraphWindow*>(owner);
            EXPECT_EQ(g->Image(), image);
            EXPECT_EQ(g->CurveStyle(), c.style);
        } else {
            EXPECT_EQ(static_cast<TTableWindow*>(owner)->Image(), image);
        }
    }
    EXPECT_EQ(GraphWindowList().size(), 5);
    EXPECT_EQ(TableWindowList().size(), 1);
    EXPECT_EQ(gRasterOpens, 0);
}

// The display code gives shown plots their curve look: rows as lines, a single
// row filled, Argand points joined; transforms (complex, reciprocal) too.
TEST_F(PlotWindowTest, DisplayedPlotsTakeTheirCurveLook)
{
    struct Case {
        int type, height;
        int graphStyle;
    };
    const Case cases[] = {{7, 1, kGraphFilled}, {7, 3, kGraphLine}, {6, 2, kGraphPointsLine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " height " << c.height);
        TImage* image = MakeImage(8, c.height, true, [](int x, int y, int p) { return float(x + y + p); });
        // A complex line plot in real space is drawn as real against imaginary parts. Clearing the
        // flag makes type 7 plot rows, so the line and filled looks can be told from the Argand
        // one.
        image->SetRealSpace(false);
        image->SetDisplayType(c.type);
        image->Display();
        auto* g = dynamic_cast<TGraphWindow*>(OwnerOf(image));
        ASSERT_NE(g, nullptr);
        // Without this check an empty style list would skip the loop below and the test would pass
        // with nothing compared.
        ASSERT_FALSE(g->Plot().styles.empty());
        for (const TPlotStyle& s : g->Plot().styles)
            EXPECT_EQ(s.graphStyle, c.graphStyle);
    }
}

// The phase mode is set on the real images too, and their label must still be empty: it depends on
// the pixels being complex and not on the stored mode.
TEST_F(PlotWindowTest, ComplexPlotsNameTheirDisplayModeArgandPlotsToo)
{
    struct Case {
        int type;
        bool complex, realSpace;
        const char* label;
    };
    const Case cases[] = {
        {kArgandDisplay, true, true, "Phase"},   // real against imaginary parts
        {kLinePlotDisplay, true, true, "Phase"}, // also plotted as real against imaginary
        {kLinePlotDisplay, true, false, "Phase"},
        {kArgandDisplay, false, true, ""},
        {kLinePlotDisplay, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " complex " << c.complex << " real space " << c.realSpace);
        TImage* image = MakeImage(8, 2, c.complex, [](int x, int y, int p) { return float(x + y + p); });
        image->SetRealSpace(c.realSpace);
        image->SetComplexDisplayMode(kShowPhase);
        image->SetDisplayType(c.type);
        image->Display();
        auto* g = dynamic_cast<TGraphWindow*>(OwnerOf(image));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->PaintOptions().modeLabel.toStdString(), c.label);
    }
}

// Types 1 and 2 reach the counting hook, which opens nothing, while 3, 0 and 9 stop before it.
// That makes two counted opens out of five displays.
TEST_F(PlotWindowTest, RasterGoesToTheImageWindowsAndRGBOrUnknownTypesOpenNothing)
{
    for (int type : {1, 2, 3, 0, 9}) {
        // No window takes the image in any of these cases, so the test has to delete it.
        std::unique_ptr<TImage> image(MakeImage(4, 4, false, [](int x, int, int) { return float(x); }));
        image->SetDisplayType(type);
        image->Display();
        EXPECT_EQ(image->GetWindow(), nullptr) << type;
    }
    // Raster and surface plots are passed on to the hooks installed before.
    EXPECT_EQ(gRasterOpens, 2);
    EXPECT_TRUE(GraphWindowList().isEmpty());
    EXPECT_TRUE(TableWindowList().isEmpty());
}

// The second Display has to find the window through the image and refill it. A new window would
// show as a different pointer and a list size of 2.
TEST_F(PlotWindowTest, DisplayingAnImageInItsGraphWindowAgainUpdatesThatWindow)
{
    TImage* image = MakeImage(6, 1, false, [](int x, int, int) { return float(x); });
    image->SetDisplayType(kLinePlotDisplay);
    image->Display();
    auto* g = image->GetWindowAs<TGraphWindow>();
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->GraphData().curves[0].points[3].y(), 3.0f);
    image->SetPixel(3, 0, 42.0f);
    image->Display();
    EXPECT_EQ(image->GetWindowAs<TGraphWindow>(), g);
    EXPECT_EQ(GraphWindowList().size(), 1);
    EXPECT_FLOAT_EQ(g->GraphData().curves[0].points[3].y(), 42.0f);
    // The limits are worked out again as well: the data now reach from 0 to 42, so the upper limit
    // becomes 42 + 2.1 and the changed point stays inside the axes.
    EXPECT_GT(g->GraphData().limits.bottom(), 42.0);
}

TEST_F(PlotWindowTest, DisplayingAnImageInItsTableAgainUpdatesThatTable)
{
    TImage* image = MakeImage(3, 2, false, [](int x, int y, int) { return float(x * 10 + y); });
    image->SetDisplayType(kTableDisplay);
    image->Display();
    auto* t = image->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Model()->index(1, 2).data().toString(), QStringLiteral("21.00"));
    image->SetPixel(2, 1, 0.125f);
    image->Display();
    EXPECT_EQ(image->GetWindowAs<TTableWindow>(), t);
    EXPECT_EQ(TableWindowList().size(), 1);
    EXPECT_EQ(t->Model()->index(1, 2).data().toString(), QStringLiteral("0.1250"));
}

// CloseWindow on the image parts the two: the image loses its window at once, and the window goes
// without taking the image along. The unique_ptr is right here for that reason, where after a
// plain close() of the window it would delete the image a second time.
TEST_F(PlotWindowTest, CloseWindowDropsTheImageAndDeletesTheWindow)
{
    for (int type : {kLinePlotDisplay, kArgandDisplay, kTableDisplay}) {
        SCOPED_TRACE(type);
        std::unique_ptr<TImage> image(MakeImage(4, 2, false, [](int x, int, int) { return float(x); }));
        image->SetDisplayType(type);
        image->Display();
        // A QPointer turns null when its widget is destroyed, so the deletion can be checked
        // without touching a dead pointer.
        QPointer<QWidget> window = OwnerOf(image.get());
        ASSERT_FALSE(window.isNull());
        // Counted while the window is still open; an equal count after it is gone proves that its
        // destructor left the image alone.
        const int live = LiveImageCount();
        image->CloseWindow();
        EXPECT_EQ(image->GetWindow(), nullptr);
        FlushDeletes();
        EXPECT_TRUE(window.isNull());
        // The window let go of the image: it is still ours to delete.
        EXPECT_EQ(LiveImageCount(), live);
        EXPECT_EQ(image->Width(), 4);
        image->CloseWindow(); // no window any more: nothing happens
    }
    EXPECT_TRUE(GraphWindowList().isEmpty());
    EXPECT_TRUE(TableWindowList().isEmpty());
}

// The counterpart of CloseWindow: here the window itself is closed while it still holds the image,
// so the image dies with it. `image` is a plain pointer and must not be used after the flush.
TEST_F(PlotWindowTest, ClosingAWindowThatStillHoldsItsImageDeletesTheImage)
{
    const int before = LiveImageCount();
    for (int type : {kLinePlotDisplay, kTableDisplay}) {
        TImage* image = MakeImage(4, 2, false, [](int x, int, int) { return float(x); });
        image->SetDisplayType(type);
        image->Display();
        EXPECT_EQ(LiveImageCount(), before + 1);
        OwnerOf(image)->close();
        FlushDeletes();
        EXPECT_EQ(LiveImageCount(), before) << type;
    }
}

// Column c belongs to pixel c / 2, real part when c is even and imaginary when odd. Column 5 is
// thus the imaginary part of pixel 2, titled with the one-based number 3, and in the second row
// column 4 holds 2 + 10 = 12.
TEST_F(PlotWindowTest, TableShowsRealAndComplexPixelValues)
{
    TImage* image = MakeImage(3, 2, true, [](int x, int y, int p) { return p == 0 ? float(x + 10 * y) : -0.5f * x; });
    image->SetDisplayType(kTableDisplay);
    image->Display();
    auto* t = image->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    TImageTableModel* m = t->Model();
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->columnCount(), 6); // real and imaginary column per pixel
    // Titled as the saved text is: Real k and Imag k per pixel, rows R1, R2.
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Real 2"));
    EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Imag 3"));
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), QStringLiteral("R2"));
    // Column 4 of row 2: the imaginary part of the second pixel of the second row.
    EXPECT_EQ(m->index(1, 3).data().toString(), QStringLiteral("-0.5000"));
    EXPECT_EQ(m->index(1, 4).data().toString(), QStringLiteral("12.00"));
    EXPECT_EQ(m->index(1, 5).data().toString(), QStringLiteral("-1.0000"));
    // The row comes first here too: row 2 lies past the two rows, and a cell outside the table
    // reads as NaN instead of touching memory beyond the pixels.
    EXPECT_TRUE(std::isnan(m->CellValue(2, 0)));
    EXPECT_EQ(t->View()->horizontalHeader()->defaultSectionSize(), 60);
    EXPECT_EQ(t->View()->verticalHeader()->defaultSectionSize(), 16);
}

// Both kinds of window build the title from their short name, " : " and the image name. They
// differ in when they read it: a graph follows each renaming, a table keeps the name it was opened
// with.
TEST_F(PlotWindowTest, GraphWindowsRetitleWithTheImageNameTablesKeepTheirTitle)
{
    TImage* line = MakeImage(4, 1, false, [](int x, int, int) { return float(x); });
    line->SetName("profile");
    line->SetDisplayType(kLinePlotDisplay);
    line->Display();
    auto* g = line->GetWindowAs<TGraphWindow>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->windowTitle(), QString::fromLatin1(g->ShortName()) + " : profile");
    EXPECT_TRUE(QString::fromLatin1(g->ShortName()).startsWith('A'));
    line->SetName("renamed");
    EXPECT_EQ(g->windowTitle(), QString::fromLatin1(g->ShortName()) + " : renamed");
    // Renamed to nothing: the title shows the empty name as given.
    line->SetName(QString());
    EXPECT_EQ(g->windowTitle(), QString::fromLatin1(g->ShortName()) + " : ");

    TImage* table = MakeImage(2, 2, false, [](int x, int, int) { return float(x); });
    table->SetName("values");
    table->SetDisplayType(kTableDisplay);
    table->Display();
    auto* t = table->GetWindowAs<TTableWindow>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->windowTitle(), QString::fromLatin1(t->ShortName()) + " : values");
    EXPECT_TRUE(QString::fromLatin1(t->ShortName()).startsWith('A'));
    // The image's tag refers to the table showing it, so the two numbers have to agree.
    EXPECT_EQ(table->WindowTagStart(), t->TagNumber());
    // The image is renamed while its table is open, and the title must still say "values".
    table->SetName("other");
    EXPECT_EQ(t->windowTitle(), QString::fromLatin1(t->ShortName()) + " : values");

    // An image that was given no name gets "Untitled" in a table's title, unlike the empty name in
    // a graph's title above.
    TImage* unnamed = MakeImage(2, 2, false, [](int x, int, int) { return float(x); });
    unnamed->SetDisplayType(kTableDisplay);
    unnamed->Display();
    auto* u = unnamed->GetWindowAs<TTableWindow>();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->windowTitle(), QString::fromLatin1(u->ShortName()) + " : Untitled");
}

// The real part is x and the imaginary part y, so in the Argand style point 1 of curve 2 is (1,
// 2). A plot still in the row style would have the column number as x and the displayed value as
// y.
TEST_F(PlotWindowTest, CurveStyleChangesReplotAndUnknownStylesAreRefused)
{
    TImage* image = MakeImage(4, 3, true, [](int x, int y, int p) { return p ? float(y) : float(x); });
    image->SetDisplayType(kComplexLinePlotDisplay);
    image->Display();
    auto* g = image->GetWindowAs<TGraphWindow>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GraphData().curves.size(), 3u);
    g->SetCurveStyle(kArgandCurve);
    EXPECT_EQ(g->CurveStyle(), kArgandCurve);
    EXPECT_EQ(g->GraphData().curves[2].points[1], QPointF(1.0, 2.0));
    // Created just before the refused call, so the one alert recorded can come from that call
    // alone. The style set earlier must survive the refusal.
    testsupport::AlertRecorder alerts;
    g->SetCurveStyle(7);
    EXPECT_EQ(g->CurveStyle(), kArgandCurve);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(PlotWindowTest, PlotIsDrawnWithOneColourPerRow)
{
    // One row rises from 0 to 15 and the other falls from 15 to 0. They cross once and elsewhere
    // lie apart, so neither curve can cover the other.
    TImage* image = MakeImage(16, 2, false, [](int x, int y, int) { return float(y ? 15 - x : x); });
    image->SetDisplayType(kLinePlotDisplay);
    image->Display();
    auto* g = image->GetWindowAs<TGraphWindow>();
    ASSERT_NE(g, nullptr);
    const QImage picture = g->RenderPlot(QSize(300, 200));
    // Each row has its own colour (hue stepped from the first); both appear.
    ASSERT_EQ(g->Plot().colors.size(), 2u);
    for (const TRGBAColor& colour : g->Plot().colors) {
        const QColor want = QColor::fromRgbF(colour.red, colour.green, colour.blue);
        int hits = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // A difference below 8 in each channel counts as the row's colour, which leaves
                // room for rounding from the fractional colour to 8 bits.
                const QColor c = picture.pixelColor(x, y);
                hits += std::abs(c.red() - want.red()) < 8 && std::abs(c.green() - want.green()) < 8
                     && std::abs(c.blue() - want.blue()) < 8;
            }
        EXPECT_GT(hits, 50); // the row's curve crosses the frame
    }
    // If both rows had the same colour, each would find the other's pixels and the loop would
    // pass, so the colours are compared as well.
    EXPECT_NE(g->Plot().colors[0].red, g->Plot().colors[1].red);
}

// Display must open a window even when the file gives no pixels, and painting has to cope with a
// plot that has no curve to fit its axes to.
TEST_F(PlotWindowTest, ImageWithoutPixelsOpensAnEmptyGraph)
{
    auto* image = new TImage(QStringLiteral("/nonexistent/never-read.tif"));
    image->SetDisplayType(kLinePlotDisplay);
    image->Display();
    auto* g = image->GetWindowAs<TGraphWindow>();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->GraphData().empty);
    EXPECT_FALSE(g->RenderPlot(QSize(100, 80)).isNull());
}

TEST_F(PlotWindowTest, CircleOverAGraphTakesItsRadiusOnTheYAxis)
{
    // x from 0 to 10, y from 0 to 1: a radius of 0.2 spans many more pixels
    // on the y axis than on the x axis.
    TArray x(11, 1), y(11, 1);
    for (int i = 0; i <= 10; ++i) {
        x.At(i, 0)[0] = float(i);
        y.At(i, 0)[0] = 0.1f * float(i);
    }
    // This window is built straight from the x and y arrays, with no image behind it.
    auto* g = new TGraphWindow(QStringLiteral("circle"), x, y);
    g->resize(600, 400);
    g->AddDisplayObject(new TGraphicsCircle(5.0, 0.5, 0.2, QColor(255, 0, 0)));
    QWidget* view = g->centralWidget();
    const QImage shot = view->grab().toImage();
    // Read after grab() has painted the widget, so that the frame and ranges match the picture
    // being measured.
    const TPlotView v = g->CurrentView();
    const TVisibleRange r = VisibleRange(g->Plot(), v);
    // The circle's centre and its top on the plot's own axes.
    const QPoint centre = DataToScreen(g->Plot(), v, 5.0, 0.5);
    // Data units turned into pixels by the visible y range: if that is 1.1, a radius of 0.2 is
    // about 18 percent of the frame height. Measured along x, with a range near 11, it would be
    // about 2 percent of the width and far outside the tolerance of 3 pixels.
    const double rhoY = 0.2 / double(r.yMax - r.yMin) * v.frame.Height();
    int top = -1;
    // Goes down the centre's pixel column from the top of the picture, so the first red pixel is
    // the upper edge of the circle. It stops before the centre, and `top` stays -1 if nothing red
    // was met.
    for (int row = 0; row < centre.y(); ++row) {
        const QColor c = shot.pixelColor(centre.x(), row);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
            top = row;
            break;
        }
    }
    ASSERT_GE(top, 0) << "no circle drawn above the centre";
    EXPECT_NEAR(centre.y() - top, rhoY, 3.0);
    delete g;
    FlushDeletes();
}

TEST_F(PlotWindowTest, LinePlotWindowIsAsWideAsItsPointsAllowAtLeast600)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (int points : {100, 1200, 5000}) {
        // Each pass starts from the same window position; otherwise the position would move on
        // with every window and change the room to the right. The reset has to come before the
        // position is read.
        ResetCascadePosition();
        TImage* image = MakeImage(points, 1, false, [](int x, int, int) { return float(x % 7); });
        image->SetDisplayType(kLinePlotDisplay);
        // The new window stands at the running position of new windows.
        const int left = PeekCascadePosition().x();
        image->Display();
        auto* g = image->GetWindowAs<TGraphWindow>();
        ASSERT_NE(g, nullptr);
        // One pixel per point, never less than 600, never past the screen's
        // right edge from where the window was placed.
        const int room = screen.width() - std::max(0, left);
        // On a screen 1920 wide with the window at its left edge, 100 points give 600, 1200 give
        // 1200 and 5000 give 1920. With 200 pixels of room or less the screen is left out of
        // account, so the width does not shrink to a sliver.
        const int want = room > 200 ? std::min(std::max(points, 600), room) : std::max(points, 600);
        EXPECT_EQ(g->width(), want) << points;
        EXPECT_EQ(g->height(), 400);
        delete g;
        FlushDeletes();
    }
}

// A stack of one-row images is shown in a plot window: showing another of
// its images plots that image there with the ranges fitted to it, or keeps
// the view while Alt is held; the window owns the stack.
TEST_F(PlotWindowTest, StackPagesItsImagesInItsPlotWindow)
{
    auto* stack = new TImageStack();
    for (int f = 1; f <= 3; ++f) {
        std::vector<float> v(8);
        // Image f holds f * f * x, so its last value is 7, 28 or 63 and shows which image is
        // plotted.
        for (int x = 0; x < 8; ++x)
            v[size_t(x)] = float(f * f * x);
        ASSERT_TRUE(stack->Add(new TStackImage(stack, 8, 1, v.data(), kPixelFloat32)));
    }
    // The token expires with the stack, so the end of the test can ask whether the stack is gone
    // without using the pointer.
    const std::weak_ptr<const void> alive = stack->LifeToken();
    stack->SetName(QStringLiteral("series"));
    stack->SetCurrentImage(0);
    stack->Display();
    TImage* first = stack->GetCurrentImage();
    auto* g = first->GetWindowAs<TGraphWindow>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Image(), first);
    EXPECT_FLOAT_EQ(g->Plot().Y(0)[7], 7.0f);

    // Changing the current image moves the window from the old image to the new one: the graph
    // stays the same object, and the first image is left without a window.
    stack->SetCurrentImage(1);
    TImage* second = stack->GetCurrentImage();
    EXPECT_EQ(g->Image(), second);
    EXPECT_EQ(second->GetWindow(), static_cast<TObjectHost*>(g));
    EXPECT_EQ(first->GetWindow(), nullptr);
    EXPECT_FLOAT_EQ(g->Plot().Y(0)[7], 28.0f);
    // Fitted: 0..28 with a twentieth on each side.
    EXPECT_FLOAT_EQ(g->Plot().yMax, 28.0f + 1.4f);
    EXPECT_EQ(g->windowTitle(), QString::fromLatin1(g->ShortName()) + " : series");

    // The arguments are x low, x high, y low, y high. These ranges differ from a fit to any of the
    // images, so it is plain below whether the view was kept.
    g->SetShownRanges(1.0f, 3.0f, 2.0f, 5.0f);
    // The Alt state is shared by the whole program, so it is put back right after the change; left
    // on, it would also keep the view in the Display further down.
    SetAltKeyDown(true);
    stack->SetCurrentImage(2);
    SetAltKeyDown(false);
    EXPECT_EQ(g->Image(), stack->GetCurrentImage());
    EXPECT_FLOAT_EQ(g->Plot().Y(0)[7], 63.0f);
    // Keeping the view concerns the shown ranges alone: the data range is that of the third image,
    // 63, while the axis still ends at 5.
    EXPECT_FLOAT_EQ(g->Plot().dataYMax, 63.0f);
    EXPECT_FLOAT_EQ(g->Plot().xMin, 1.0f);
    EXPECT_FLOAT_EQ(g->Plot().yMax, 5.0f);
    // Shown again without Alt: fitted to it.
    stack->Display();
    EXPECT_FLOAT_EQ(g->Plot().yMax, 63.0f + 3.15f);

    // An image of no stack is not taken in.
    std::unique_ptr<TImage> stranger(MakeImage(8, 1, false, [](int x, int, int) { return float(-x); }));
    // Here the graph window is named directly as the target. It must keep the stack's image, and
    // the stranger stays without a window and remains the test's to delete.
    stranger->Display(g, nullptr);
    EXPECT_EQ(g->Image(), stack->GetCurrentImage());
    EXPECT_EQ(stranger->GetWindow(), nullptr);

    // Closing the window takes the stack with it.
    ASSERT_FALSE(alive.expired());
    delete g;
    FlushDeletes();
    EXPECT_TRUE(alive.expired());
}
