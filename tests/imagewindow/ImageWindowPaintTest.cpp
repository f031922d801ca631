// Fitting, painting, grabbing and the context menus of the image window.
#include "app/window/Scrap.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/ImageWindowFit.h"
#include "imagewindow/TImageWindow.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// ------------------------------------------------------------------ pure fitting

TWindowFitInput Input(QSize client, QSizeF extent)
{
    // Only the client, the extent and the screen width are set here; a test that needs an origin,
    // a last client or the full-screen or maximised flag sets it on the returned record.
    TWindowFitInput in;
    in.client = client;
    in.extent = extent;
    // 1920 is wider than the clients of the other tests, so a maximised window counts as
    // full-width only in the test that gives it a client this wide.
    in.availableScreenWidth = 1920;
    return in;
}

// The zoom is the smaller of the two side ratios, taken after each client side is rounded down to
// an even number. For a client of 601 x 401 and an extent of 100 x 50 the ratios are 600 / 100 = 6
// and 400 / 50 = 8, so 6 wins and 600 x 300 is drawn.
TEST(ImageWindowFit, OddClientSidesAreMadeEvenAndBothAxesShareOneZoom)
{
    struct Case {
        QSize client;
        QSizeF extent;
        double zoom;
        QSize drawn;
    };
    const Case cases[] = {
        {{601, 401}, {300, 200}, 2.0, {600, 400}},   // exactly the even size
        {{601, 401}, {100, 50}, 6.0, {600, 300}},    // width limits
        {{601, 401}, {50, 100}, 4.0, {200, 400}},    // height limits
        {{600, 400}, {300, 200}, 2.0, {600, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extent.width() << "x" << c.extent.height());
        TWindowFitInput in = Input(c.client, c.extent);
        in.origin = QPointF(7.0, 9.0);
        // A last client unlike the present one makes this a real change of size.
        in.lastClient = QSize(10, 10);
        const TWindowFitResult r = FitImageToClient(in);
        ASSERT_TRUE(r.fitted);
        EXPECT_DOUBLE_EQ(r.zoom, c.zoom);
        EXPECT_EQ(r.imageRect.size(), c.drawn);
        // A plain window keeps its origin.
        EXPECT_EQ(r.origin, QPointF(7.0, 9.0));
        EXPECT_EQ(r.imageRect.topLeft(), QPoint(7, 9));
        // The size to remember is the evened one, 600 x 400, also where the client came in as 601
        // x 401.
        EXPECT_EQ(r.lastClient, QSize(600, 400));
        EXPECT_TRUE(r.reapplyGeometry);
        EXPECT_FALSE(r.placeWindow);
    }
}

// 100 x 100 in 800 x 600 gives ratios of 8 and 6. At zoom 6 the image is 600 x 600, so 200 pixels
// stay free across and the left edge lies at 100. The incoming origin (3, 3) is dropped, unlike in
// a plain window.
TEST(ImageWindowFit, FullScreenAndMaximisedCentreTheImage)
{
    TWindowFitInput in = Input({800, 600}, {100, 100});
    in.origin = QPointF(3.0, 3.0);
    in.fullScreen = true;
    TWindowFitResult r = FitImageToClient(in);
    ASSERT_TRUE(r.fitted);
    EXPECT_DOUBLE_EQ(r.zoom, 6.0);
    EXPECT_EQ(r.imageRect, QRect(100, 0, 600, 600));

    in.fullScreen = false;
    in.maximised = true; // narrower than the screen: fitted and centred in place
    r = FitImageToClient(in);
    ASSERT_TRUE(r.fitted);
    EXPECT_EQ(r.imageRect, QRect(100, 0, 600, 600));
    // The client of 800 is below the 1920 available, so the window itself is not moved.
    EXPECT_FALSE(r.placeWindow);

    // The same size again changes nothing when maximised.
    in.lastClient = QSize(800, 600);
    in.origin = QPointF(3.0, 3.0);
    r = FitImageToClient(in);
    EXPECT_FALSE(r.fitted);
}

// A maximised window as wide as the screen is itself placed anew: 160 pixels are left free at the
// left, and the top goes to 42. The fit then uses the reduced width of 1920 - 160 = 1760, not the
// client that was passed in.
TEST(ImageWindowFit, MaximisedOnAFullWidthScreenLeavesRoomOnTheLeft)
{
    TWindowFitInput in = Input({1920, 1000}, {512, 512});
    in.maximised = true;
    TWindowFitResult r = FitImageToClient(in);
    ASSERT_TRUE(r.fitted);
    ASSERT_TRUE(r.placeWindow);
    EXPECT_EQ(r.windowGeometry, QRect(160, 42, 1760, 1000));
    // The height limits: 1760 / 512 is about 3.44, 1000 / 512 about 1.95.
    EXPECT_DOUBLE_EQ(r.zoom, 1000.0 / 512.0);
    // 1000 pixels drawn, centred in 1760.
    EXPECT_EQ(r.imageRect, QRect(380, 0, 1000, 1000));
    EXPECT_EQ(r.lastClient, QSize(1760, 1000));

    // An odd remainder: centred in the odd width, the window made even.
    in.availableScreenWidth = 1921;
    // 1922 is even already and reaches past the 1921 available, so the window still counts as
    // full-width after its sides are made even.
    in.client = QSize(1922, 1000);
    r = FitImageToClient(in);
    ASSERT_TRUE(r.placeWindow);
    EXPECT_EQ(r.windowGeometry, QRect(160, 42, 1760, 1000));
    // 1921 - 160 leaves 1761; the window takes 1760 of it, and the image starts at 761 / 2 = 380
    // in whole pixels.
    EXPECT_EQ(r.imageRect.left(), (1761 - 1000) / 2);
}

// A client side of 1 becomes 0 when made even, and an extent of 0 would be a divisor in the zoom.
// In these cases the result is marked as not fitted.
TEST(ImageWindowFit, CollapsedWindowsAndEmptyImagesKeepTheView)
{
    for (const auto& [client, extent] : {std::pair{QSize(1, 400), QSizeF(10, 10)}, std::pair{QSize(0, 0), QSizeF(10, 10)},
                                          std::pair{QSize(400, 400), QSizeF(0, 10)}}) {
        TWindowFitInput in = Input(client, extent);
        EXPECT_FALSE(FitImageToClient(in).fitted);
    }
}

// The bounding box of a sheared image is width + height * |cos gamma| by height * sin gamma. For
// 100 x 100 at 60 degrees that is 100 + 50 = 150 by 86.6; 120 degrees gives the same box because
// only the size of the cosine counts.
TEST(ImageWindowFit, ObliqueExtentFoldsTheCellAngle)
{
    EXPECT_EQ(ObliqueImageExtent(100, 50, 90.0f), QSizeF(100, 50));
    for (float gamma : {60.0f, 120.0f}) {
        const QSizeF e = ObliqueImageExtent(100, 100, gamma);
        EXPECT_NEAR(e.width(), 150.0, 1e-4);
        EXPECT_NEAR(e.height(), 86.6025, 1e-3);
    }
    // Fitting a 60-degree cell uses the sheared extent.
    const TWindowFitResult r = FitImageToClient(Input({300, 300}, ObliqueImageExtent(100, 100, 60.0f)));
    // The width limits: 300 / 150 = 2 against 300 / 86.6 = 3.46. The drawn height is 2 * 86.6 =
    // 173.2, rounded to 173.
    EXPECT_NEAR(r.zoom, 2.0, 1e-6);
    EXPECT_EQ(r.imageRect.size(), QSize(300, 173));
}

// ------------------------------------------------------------------ pure painting rectangle

TEST(ImageWindowPaintRect, RoundsCornersHalfAwayFromZero)
{
    // Both corners are rounded on their own and the size follows from them, so it can differ from
    // side times zoom. In the last case the top goes from -2.5 to -3 and the bottom from 47.5 to
    // 48, which makes 51 rows out of 50.
    struct Case {
        double dw, dh, zoom;
        QPointF origin;
        QRect expected;
    };
    const Case cases[] = {
        {100, 50, 2.0, {0, 0}, QRect(0, 0, 200, 100)},
        {101, 50, 1.25, {0.5, 0.5}, QRect(1, 1, 126, 62)},     // 126.75 -> 127, 63.0 -> 63
        {100, 50, 1.0, {-0.5, -2.5}, QRect(-1, -3, 101, 51)},  // -0.5 -> -1, 99.5 -> 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dw << " " << c.zoom);
        // Physical sizes of 0 and an angle of 90 degrees keep the calibration and the shear out,
        // so that only the rounding is tested.
        EXPECT_EQ(PaintedImageRect(c.dw, c.dh, c.zoom, c.origin, true, 0.0f, 0.0f, 90.0f), c.expected);
    }
}

// The two numbers after the real-space flag are the physical sides, 100 * 0.1 = 10 and 100 * 0.2 =
// 20. The width from the zoom is kept and the height follows the physical ratio.
TEST(ImageWindowPaintRect, PhysicalProportionsWinForImagesInRealSpace)
{
    // x scale 0.1, y scale 0.2 on 100 x 100 pixels: twice as high as wide,
    // about the centre of the rectangle the zoom gives.
    const QRect r = PaintedImageRect(100, 100, 2.0, {10, 20}, true, 10.0f, 20.0f, 90.0f);
    // The zoom's rectangle covers 20 to 220 in y with its middle at 120; a height of 400 about
    // that middle starts at 120 - 200 = -80.
    EXPECT_EQ(r, QRect(10, -80, 200, 400));
    EXPECT_EQ(r.center().y(), QRect(10, 20, 200, 200).center().y());
    // Equal calibrations, spectra and uncalibrated images keep the zoom's rectangle.
    EXPECT_EQ(PaintedImageRect(100, 100, 2.0, {10, 20}, true, 10.0f, 10.0f, 90.0f), QRect(10, 20, 200, 200));
    // The false flag marks an image that is not in real space; its unequal sides are then ignored.
    EXPECT_EQ(PaintedImageRect(100, 100, 2.0, {10, 20}, false, 10.0f, 20.0f, 90.0f), QRect(10, 20, 200, 200));
    EXPECT_EQ(PaintedImageRect(100, 100, 2.0, {10, 20}, true, 0.0f, 0.0f, 90.0f), QRect(10, 20, 200, 200));
    // Within 0.1 % nothing changes.
    EXPECT_EQ(PaintedImageRect(100, 100, 2.0, {0, 0}, true, 10.0f, 10.005f, 90.0f), QRect(0, 0, 200, 200));
}

// ------------------------------------------------------------------ merging one image into another

TEST(ImageMerge, CopiesAtTheCornerClippedToBothImages)
{
    // Each pixel holds v + x + 10 * y, which is different for every pixel as long as the width is
    // at most 10. A source that starts at 1000 cannot be confused with the target's values, which
    // end at 57, so a pixel copied to the wrong place shows up.
    auto filled = [](int w, int h, float v) {
        auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, v + float(x + 10 * y));
        return image;
    };
    struct Case {
        int x, y;
    };
    // The corners cover a source fully inside, cut at the left and top, cut at the right and
    // bottom, and fully outside, including -4, where the source of width 4 just misses the target.
    // With the corners near the int limits, corner plus width or pixel minus corner does not fit
    // into an int.
    for (const Case c : {Case{2, 1}, Case{-2, -1}, Case{6, 5}, Case{20, 0}, Case{-4, 0}, Case{INT_MAX - 1, INT_MAX - 1},
                         Case{INT_MIN + 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        auto target = filled(8, 6, 0.0f);
        auto source = filled(4, 3, 1000.0f);
        target->Merge(source.get(), c.x, c.y);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Worked out in 64 bits because x - c.x overflows an int for the corner INT_MIN +
                // 1.
                const std::int64_t sx = std::int64_t(x) - c.x, sy = std::int64_t(y) - c.y;
                const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                const float expected = inside ? 1000.0f + float(sx + 10 * sy) : float(x + 10 * y);
                ASSERT_FLOAT_EQ(target->GetPixelValue(x, y), expected) << x << "," << y;
            }
    }
    // A complex image merged into a real one makes it complex and keeps its
    // imaginary parts; a real one merged into a complex one gets zero
    // imaginary parts.
    auto real = filled(4, 4, 0.0f);
    auto complex = filled(2, 2, 50.0f);
    complex->MakeComplex();
    // Complex pixels are stored as pairs of real and imaginary part, so element 1 is the imaginary
    // part of pixel (0, 0), which the merge below moves to (1, 1).
    complex->GetArray()->Data()[1] = 7.0f;
    real->Merge(complex.get(), 1, 1);
    ASSERT_TRUE(real->IsComplex());
    const float* merged = real->GetArray()->At(1, 1);
    EXPECT_FLOAT_EQ(merged[0], 50.0f);
    EXPECT_FLOAT_EQ(merged[1], 7.0f);
    EXPECT_FLOAT_EQ(real->GetArray()->At(0, 0)[0], 0.0f); // outside: the old value, imaginary 0
    // The 2 x 2 source covers columns and rows 1 to 2, so (3, 3) keeps its old 3 + 10 * 3 = 33.
    EXPECT_FLOAT_EQ(real->GetArray()->At(3, 3)[0], 33.0f);
    EXPECT_FLOAT_EQ(real->GetArray()->At(3, 3)[1], 0.0f);
    auto target = filled(4, 4, 0.0f);
    target->MakeComplex();
    // Set to a value other than 0 so that the merge has to clear it.
    target->GetArray()->Data()[1] = 3.0f;
    // The temporary source lives until the end of the whole statement, so the raw pointer stays
    // valid during the merge.
    target->Merge(filled(1, 1, 9.0f).get(), 0, 0);
    EXPECT_FLOAT_EQ(target->GetArray()->Data()[0], 9.0f);
    EXPECT_FLOAT_EQ(target->GetArray()->Data()[1], 0.0f);
}

// ------------------------------------------------------------------ with windows

class ImageWindowPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scrap outlives a single test, and its content decides whether the paste items are
        // enabled, so each test starts and ends with it empty.
        InstallImageWindows();
        ClearScrap();
    }
    void TearDown() override
    {
        // The hooks capture local variables of the tests by reference and must not stay installed
        // once a test has returned.
        SetPopupMenuHook({});
        ClearScrap();
        // The loop runs over a copy of the list, so deleting windows cannot disturb the iteration.
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    // Display() creates the window. The tests check the result for null before they use it, and
    // they delete the windows, not the images shown in them.
    static TImageWindow* Open(TImage* image)
    {
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    // width x height pixels: the left half 0, the right half 1.
    static TImage* Halves(int width, int height)
    {
        // The single step in the middle lets the picture test tell left from right and see whether
        // the image is stretched to both edges.
        auto* image = new TImage(width, height, kPixelFloat32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->SetPixel(x, y, x < width / 2 ? 0.0f : 1.0f);
        image->SetName("halves");
        return image;
    }

    // Sizes the window so that its client area (below the menu bar) is exactly size.
    // The drawing is checked at any size: the width that keeps every menu title
    // (a rule of its own, tested with the menu bar) is lifted here.
    static void SetClientSize(TImageWindow* w, QSize size)
    {
        w->setMinimumWidth(0);
        // A new window size can change the space the menu bar takes, so the resize is repeated up
        // to three times until the client area fits. The events are processed in between so that
        // the layout is up to date when it is measured.
        for (int i = 0; i < 3 && w->centralWidget()->size() != size; ++i) {
            // Adds what the client area lacks to the outer size: a window of 400 x 330 with a
            // client of 400 x 300, asked for 601 x 401, becomes 601 x 431.
            w->resize(w->size() + size - w->centralWidget()->size());
            QApplication::processEvents();
        }
        // A failed ASSERT here ends only this helper; the calling test goes on.
        ASSERT_EQ(w->centralWidget()->size(), size);
    }

    // Separators become "-", so that one list comparison checks both the items and their grouping.
    static QStringList Texts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }

    // Looks for the exact text at the top level of the menu, not in submenus. When nothing matches
    // it gives null, which a popup hook returns to dismiss the menu.
    static QAction* ActionNamed(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // A right click at a point of the client area.
    static void RightClick(TImageWindow* w, QPoint client, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The event goes to the window, not to its central widget, so the client point is shifted
        // by the central widget's position below the menu bar.
        const QPoint at = client + w->centralWidget()->geometry().topLeft();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at), mods);
        // sendEvent returns only after the event is handled, so the results of the menu hook can
        // be checked right after the call.
        QApplication::sendEvent(w, &e);
    }
};

// The first case of the pure fit, now through a real resize: 601 x 401 is treated as 600 x 400,
// and 300 x 200 fits at zoom 2.
TEST_F(ImageWindowPaintTest, ResizedWindowFitsTheImageAtOneZoom)
{
    TImageWindow* w = Open(Halves(300, 200));
    ASSERT_NE(w, nullptr);
    SetClientSize(w, QSize(601, 401));
    EXPECT_DOUBLE_EQ(w->Zoom(), 2.0);
    EXPECT_EQ(w->ImageRect().size(), QSize(600, 400));
}

TEST_F(ImageWindowPaintTest, UnequalCalibrationIsDrawnWithPhysicalProportions)
{
    TImage* image = Halves(100, 100);
    image->SetScale(0.1f, 0.2f);
    TImageWindow* w = Open(image);
    ASSERT_NE(w, nullptr);
    SetClientSize(w, QSize(400, 400));
    const double zoom = w->Zoom();
    const QPointF origin = w->Origin();
    // The rectangle is read after painting, because that is when the physical proportions are
    // applied to it.
    w->grab(); // paints
    const QRect r = w->ImageRect();
    // With the real-space flag off this is the rectangle by zoom alone, the reference for the
    // width and the centre.
    const QRect byZoom = PaintedImageRect(100, 100, zoom, origin, false, 0, 0, 90);
    EXPECT_EQ(r.height(), 2 * r.width());
    EXPECT_EQ(r.width(), byZoom.width());
    // center() gives whole pixels, so a doubled difference of at most 1 lets only equal centres
    // pass.
    EXPECT_LE(std::abs(2 * r.center().y() - 2 * byZoom.center().y()), 1);
}

TEST_F(ImageWindowPaintTest, ImageInfoSwitchesThePhysicalProportionsOff)
{
    TImage* image = Halves(100, 100);
    image->SetScale(0.1f, 0.2f);
    TImageWindow* w = Open(image);
    ASSERT_NE(w, nullptr);
    SetClientSize(w, QSize(400, 400));
    w->grab();
    ASSERT_EQ(w->ImageRect().height(), 2 * w->ImageRect().width());
    bool shown = false;
    // The hook answers the dialog in place of a user: it notes whether the box was offered and
    // ticked, clears it and accepts.
    SetModalDialogHook([&](QDialog* d) {
        auto* adjust = d->findChild<QCheckBox*>("adjustSize");
        // isVisibleTo asks whether the box would show if the dialog did, which also works while
        // the dialog itself is not on screen.
        shown = adjust && adjust->isVisibleTo(d) && adjust->isChecked();
        if (adjust)
            adjust->setChecked(false);
        d->accept();
        return int(QDialog::Accepted);
    });
    const bool triggered = testsupport::TriggerReachableItem(w, "actionImageInfo");
    // The hook refers to the local variable shown, and this fixture's TearDown clears only the
    // popup hook. It is therefore removed here, before an assertion can leave the test.
    SetModalDialogHook(nullptr);
    ASSERT_TRUE(triggered);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(image->KeepsAspect());
    w->grab();
    EXPECT_EQ(w->ImageRect().height(), w->ImageRect().width()) << "pixel for pixel";
}

// A client of 301 x 201 gives a picture of 300 x 200, which is the 30 x 20 image at ten times its
// size.
TEST_F(ImageWindowPaintTest, GrabbedPictureIsEvenAndStretched)
{
    TImageWindow* w = Open(Halves(30, 20));
    ASSERT_NE(w, nullptr);
    SetClientSize(w, QSize(301, 201));
    w->PanBy(17, -5); // the picture ignores the view
    // The caller owns the returned pixmap.
    std::unique_ptr<QPixmap> picture(w->GrabContents());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->size(), QSize(300, 200));
    EXPECT_EQ(w->ImageRect(), QRect(0, 0, 300, 200));
    const QImage p = picture->toImage();
    // Left half dark, right half light, edge to edge.
    for (int y : {0, 100, 199}) {
        // The step lies between columns 149 and 150. Comparing 0 with 148 and 151 with 299 leaves
        // one column on each side of it unchecked, so slight smoothing at the step does no harm.
        EXPECT_LT(qGray(p.pixel(0, y)), qGray(p.pixel(299, y)));
        EXPECT_EQ(p.pixel(0, y), p.pixel(148, y));
        EXPECT_EQ(p.pixel(151, y), p.pixel(299, y));
    }
    QImage rendered;
    w->RenderToImage(&rendered);
    EXPECT_EQ(rendered.size(), QSize(300, 200));
}

// Display modes count from 1 and the menu entries from 0: mode 2 ticks entry 1, "Display Phase",
// and choosing entry 3, "Display Real Part", sets mode 4.
TEST_F(ImageWindowPaintTest, AltMenuOfAComplexImageChecksItsDisplayMode)
{
    TImage* image = Halves(32, 32);
    image->MakeComplex();
    image->SetComplexDisplayMode(2);
    TImageWindow* w = Open(image);
    ASSERT_NE(w, nullptr);
    // The built menu belongs to the caller and is only inspected here; the right clicks below let
    // the window build and run its own.
    std::unique_ptr<QMenu> menu(w->BuildWindowContextMenu());
    const QStringList expected = {"Display Modulus", "Display Phase", "Display Modulus Square", "Display Real Part",
                                  "Display Imaginary Part", "-", "Extract Real Part", "Extract Imaginary Part",
                                  "Extract Modulus", "Extract Modulus Square", "Extract Phase", "-", "Copy", "Paste",
                                  "Paste Into", "-", "Get Info"};
    EXPECT_EQ(Texts(menu.get()), expected);
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu->actions()[i];
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isChecked(), i == 1) << a->text().toStdString();
    }
    EXPECT_FALSE(ActionNamed(menu.get(), "Paste")->isEnabled()); // empty clipboard
    EXPECT_TRUE(ActionNamed(menu.get(), "Get Info")->isEnabled());

    // The items run the window's slots: through the Alt right click.
    QStringList offered;
    // The action returned by the hook counts as the user's choice; the text list shows that the
    // right click offers the same menu as the one built directly.
    SetPopupMenuHook([&](QMenu* m) {
        offered = Texts(m);
        return ActionNamed(m, "Display Real Part");
    });
    RightClick(w, QPoint(5, 5), Qt::AltModifier);
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(image->GetComplexDisplayMode(), 4);

    const int before = ImageWindowList().size();
    SetPopupMenuHook([&](QMenu* m) { return ActionNamed(m, "Extract Phase"); });
    RightClick(w, QPoint(5, 5), Qt::AltModifier);
    // Extracting leaves the source image alone and opens exactly one more window, which is the
    // last in the list and shows a real image.
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_FALSE(ImageWindowList().last()->Image()->IsComplex());

    // Get Info opens the image's information dialog.
    QString asked;
    SetModalDialogHook([&](QDialog* d) {
        asked = d->windowTitle();
        return int(QDialog::Rejected);
    });
    SetPopupMenuHook([&](QMenu* m) { return ActionNamed(m, "Get Info"); });
    RightClick(w, QPoint(5, 5), Qt::AltModifier);
    // Removed at once because the hook writes to a local variable and TearDown does not clear it.
    SetModalDialogHook(nullptr);
    EXPECT_EQ(asked, QString("Image Information"));
}

// These are the last five entries of the complex image's menu; the display and extract groups are
// missing.
TEST_F(ImageWindowPaintTest, AltMenuOfARealImageHasOnlyClipboardItems)
{
    TImageWindow* w = Open(Halves(32, 32));
    ASSERT_NE(w, nullptr);
    std::unique_ptr<QMenu> menu(w->BuildWindowContextMenu());
    EXPECT_EQ(Texts(menu.get()), (QStringList{"Copy", "Paste", "Paste Into", "-", "Get Info"}));
}

TEST_F(ImageWindowPaintTest, WithoutAltTheImageOffersItsOwnMenu)
{
    TImage* image = Halves(32, 32);
    image->MakeComplex();
    TImageWindow* w = Open(image);
    ASSERT_NE(w, nullptr);
    // The image's menu keeps its display modes in a submenu; the window's are flat.
    bool firstIsSubmenu = false;
    // One hook serves both clicks and sets the flag anew each time. Returning null dismisses the
    // menu, so neither click changes the image.
    SetPopupMenuHook([&](QMenu* m) {
        firstIsSubmenu = !m->actions().isEmpty() && m->actions().first()->menu();
        return nullptr;
    });
    RightClick(w, QPoint(5, 5));
    EXPECT_TRUE(firstIsSubmenu);
    RightClick(w, QPoint(5, 5), Qt::AltModifier);
    EXPECT_FALSE(firstIsSubmenu);
}

// The clip must be smaller than the 32 x 32 target on both sides; one equal side is enough to
// disable the item. The display type counts as well, so a clip of fitting size shown as a line
// plot is refused.
TEST_F(ImageWindowPaintTest, PasteIntoNeedsASmallerRasterImage)
{
    TImageWindow* w = Open(Halves(32, 32));
    ASSERT_NE(w, nullptr);
    struct Case {
        int width, height, displayType;
        bool enabled;
    };
    const Case cases[] = {
        {32, 16, 1, false}, // same width
        {16, 32, 1, false}, // same height
        {16, 16, 1, true},
        {16, 16, 4, false}, // shown as a line plot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.displayType);
        auto* clip = new TImage(c.width, c.height, kPixelFloat32);
        clip->SetDisplayType(c.displayType);
        // The clip is handed to the scrap and not deleted here. The menu is built after this step
        // because its items take their state from what the scrap holds at that moment.
        PutOnScrap(clip);
        std::unique_ptr<QMenu> menu(w->BuildWindowContextMenu());
        const QStringList texts = Texts(menu.get());
        ASSERT_EQ(texts.size(), 5);
        // Taken by position, since the item's text changes together with its enabled state.
        QAction* into = menu->actions()[2];
        EXPECT_EQ(into->isEnabled(), c.enabled);
        EXPECT_EQ(into->text(), c.enabled ? QString("Paste Into Image") : QString("Paste Into"));
        EXPECT_TRUE(menu->actions()[1]->isEnabled()); // Paste: the clipboard holds something
    }
}

// The object's corner on the screen is turned back into an image pixel through the window's zoom
// and origin, and the merge copies the pixels there. 320 / 32 gives zoom 10, so one image pixel
// covers 10 x 10 screen pixels.
TEST_F(ImageWindowPaintTest, MergePastesAtTheObjectsCornerAndRemovesIt)
{
    auto* image = new TImage(32, 32, kPixelFloat32);
    image->SetName("target");
    TImageWindow* w = Open(image);
    ASSERT_NE(w, nullptr);
    SetClientSize(w, QSize(320, 320));
    const double z = w->Zoom();
    const QPointF o = w->Origin();
    ASSERT_GT(z, 1.0);

    auto makePasted = [&]() {
        auto* pasted = new TImage(8, 4, kPixelFloat32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                pasted->SetPixel(x, y, 1.0f + float(x));
        w->AddDisplayObject(pasted);
        // Its corner a little inside the window pixel of image pixel (5, 3).
        const int left = int(o.x() + 5 * z + 0.4 * z), top = int(o.y() + 3 * z + 0.4 * z);
        // With zoom 10 and origin 0 the corner is at 50 + 4 = 54 and 30 + 4 = 34, that is at image
        // position (5.4, 3.4), which gives pixel (5, 3) whether it is cut off or rounded. The
        // rectangle is set after the object is added, so this place is the one that counts.
        pasted->SetRect(QRect(left, top, int(8 * z), int(4 * z)));
        return pasted;
    };

    // Nothing selected: the click selects the object under it. Dismissing
    // the menu leaves everything else as it was.
    TImage* pasted = makePasted();
    // Cleared so that the selection seen after the click can only come from the click itself.
    w->DeselectAll();
    ASSERT_EQ(w->SelectedObject(), nullptr);
    QStringList offered;
    SetPopupMenuHook([&](QMenu* m) {
        offered = Texts(m);
        return nullptr;
    });
    RightClick(w, pasted->GetRect().center());
    EXPECT_EQ(offered, QStringList{"Merge"});
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 1);
    EXPECT_EQ(w->SelectedObject(), pasted);
    EXPECT_EQ(w->HitObject(), pasted);
    // Still 0: a merge would have put the pasted image's first value, 1, here.
    EXPECT_FLOAT_EQ(image->GetPixelValue(5, 3), 0.0f);

    // This hook stays installed and also answers the second merge further down.
    SetPopupMenuHook([&](QMenu* m) { return ActionNamed(m, "Merge"); });
    // The merge takes the pasted object out of the window, so the pointer is not used again until
    // a new object is made.
    RightClick(w, pasted->GetRect().center());
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 0);
    EXPECT_EQ(w->SelectedObject(), nullptr);
    EXPECT_TRUE(w->IsModified());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The 8 x 4 object at (5, 3) covers columns 5 to 12 and rows 3 to 6.
            const bool inside = x >= 5 && x < 13 && y >= 3 && y < 7;
            ASSERT_FLOAT_EQ(image->GetPixelValue(x, y), inside ? 1.0f + float(x - 5) : 0.0f) << x << "," << y;
        }

    // A complex image merged into the real one: the window's image becomes
    // complex and keeps the merged imaginary parts.
    pasted = makePasted();
    // Made complex only after it was filled, so the real parts stay 1 + x. They equal those of the
    // first merge, and only the imaginary parts bring new values.
    pasted->MakeComplex();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            pasted->GetArray()->At(x, y)[1] = -2.0f - float(y);
    w->DeselectAll();
    RightClick(w, pasted->GetRect().center());
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 0);
    // The merge must change the image in place: the window still shows the same object although
    // its pixels have become complex.
    ASSERT_EQ(w->Image(), image);
    ASSERT_TRUE(image->IsComplex());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 5 && x < 13 && y >= 3 && y < 7;
            const float* v = image->GetArray()->At(x, y);
            ASSERT_FLOAT_EQ(v[0], inside ? 1.0f + float(x - 5) : 0.0f) << x << "," << y;
            ASSERT_FLOAT_EQ(v[1], inside ? -2.0f - float(y - 3) : 0.0f) << x << "," << y;
        }
    w->repaint(); // the complex image draws
}

// The same placement as in the pure fit, but reached through a resize of a real maximised window
// and measured against the actual screen.
TEST_F(ImageWindowPaintTest, MaximisedWindowLeavesRoomForTheFloatingWindows)
{
    TImageWindow* w = Open(Halves(64, 64));
    ASSERT_NE(w, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The test screen is narrower than the menu titles beside the floating windows.
    w->setMinimumWidth(0);
    w->showMaximized();
    QApplication::processEvents();
    if (!w->isMaximized())
        GTEST_SKIP() << "this platform does not maximise";
    // A resize to the full screen width now places the window itself.
    w->resize(screen.width(), screen.height());
    QApplication::processEvents();
    // Clearing the lowest bit makes the width even: a screen of 1921 leaves 1761, and the window
    // takes 1760.
    const int w2 = (screen.width() - 160) & ~1;
    EXPECT_EQ(w->geometry().topLeft(), QPoint(160, 42));
    EXPECT_EQ(w->width(), w2);
    const QRect r = w->ImageRect();
    // QRect::right() is the last column inside, hence the extra 1. The free space at the right may
    // differ from that at the left by one pixel when the remainder is odd.
    EXPECT_LE(std::abs((screen.width() - 160) - r.right() - 1 - r.left()), 1); // centred across
}

} // namespace
