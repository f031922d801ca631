// Pasted bitmaps: made from images, moved, resized with their shape kept,
// drawn with handles, and shown in a window of their own.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "image/ImageEventSeams.h"
#include "image/TImage.h"
#include "image/TPicture.h"

namespace {

// Pictures are built from images, then queried, dragged, painted and opened in a window, without a
// real window being needed. ShownImage supplies an image that already has a display picture, and
// Move supplies the drag events. Dragging depends on order: Contains records which part was hit,
// and MouseMove acts on that record. The rectangles treat right and bottom as the far edge, so the
// tests subtract coordinates where they need a drawn size.
std::unique_ptr<TImage> ShownImage(int w, int h)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(x));
    image->SetShown(true);
    image->RebuildDisplay(true);
    return image;
}

// The left button is reported as held, so the event stands for a drag. Local and global position
// are the same.
QMouseEvent Move(QPoint p)
{
    return QMouseEvent(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

TEST(Picture, MadeFromTheDisplayPicture)
{
    auto image = ShownImage(199, 99);
    // Without a display picture the constructor would render one instead, which is a different
    // path with its own test.
    ASSERT_NE(image->GetDisplayPicture(), nullptr);
    TPicture picture(*image, nullptr);
    EXPECT_EQ(picture.GetType(), std::uint32_t('pict'));
    EXPECT_EQ(picture.Picture().size(), QSize(199, 99));
    // The far corner is (199, 99), the size itself, so QRect::width() and height() give 200 and
    // 100. That is why the aspect below is exactly 2 and not 199 / 99 = 2.01.
    EXPECT_EQ(picture.GetRect(), QRect(QPoint(0, 0), QPoint(199, 99)));
    EXPECT_FLOAT_EQ(picture.Aspect(), 2.0f);

    // Clone hands over a new object, typed as its base class. The cast proves that the copy is
    // still a picture.
    std::unique_ptr<TObject> clone(picture.Clone());
    auto* copy = dynamic_cast<TPicture*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), std::uint32_t('pict'));
    EXPECT_EQ(copy->Picture(), picture.Picture());
    EXPECT_FLOAT_EQ(copy->Aspect(), 2.0f);

    TPicture pasted(picture, nullptr);
    EXPECT_EQ(pasted.Picture(), picture.Picture());
    EXPECT_EQ(pasted.GetRect(), picture.GetRect());
}

TEST(Picture, ImageWithoutPictureIsRenderedAtAnEvenSize)
{
    // The display was not built here, so the picture is rendered from the image, with 21 by 11
    // rounded down to the even 20 by 10.
    TImage image(21, 11, kPixelFloat32, nullptr, 90.0f);
    image.SetRect(QRect(0, 0, 21, 11));
    TPicture picture(image, nullptr);
    EXPECT_EQ(picture.GetRect(), QRect(QPoint(0, 0), QPoint(20, 10)));
    EXPECT_EQ(picture.Picture().size(), QSize(20, 10));

    TImage empty(4, 4, kPixelFloat32, nullptr, 90.0f);
    empty.SetRect(QRect(0, 0, 1, 1)); // rounds down to nothing
    TPicture none(empty, nullptr);
    EXPECT_TRUE(none.Picture().isNull());
}

TEST(Picture, CornerResizeKeepsTheAspect)
{
    auto image = ShownImage(199, 99);
    TPicture picture(*image, nullptr);
    picture.SetSelected(true);
    // This call has to come before any move: it finds the handle near (1, 1) and sets the mode
    // that MouseMove uses.
    ASSERT_TRUE(picture.Contains(QPoint(1, 1)));
    ASSERT_EQ(picture.GetHandleMode(), 2);
    // The pointer is 110 above the bottom edge and 199 - 40 = 159 from the right one. The height
    // wins, since 110 * 2 = 220 is wider than 159, and the opposite corner stays where it is.
    QMouseEvent up = Move(QPoint(40, 99 - 110));
    EXPECT_FALSE(picture.MouseMove(&up, 0));
    const QRect r = picture.GetRect();
    EXPECT_EQ(r.right() - r.left(), 220);
    EXPECT_EQ(r.bottom() - r.top(), 110);
    EXPECT_EQ(r.bottomRight(), QPoint(199, 99));

    // Past the anchor: the corners swap, nothing stops it.
    QMouseEvent past = Move(QPoint(0, 120));
    picture.MouseMove(&past, 0);
    // Top now lies below bottom, so code reading this rectangle must cope with a negative height.
    EXPECT_EQ(picture.GetRect().top(), 120);
    EXPECT_EQ(picture.GetRect().bottom(), 99);

    // Other tools resize nothing.
    const QRect before = picture.GetRect();
    QMouseEvent again = Move(QPoint(0, 0));
    picture.MouseMove(&again, 1);
    EXPECT_EQ(picture.GetRect(), before);
}

TEST(Picture, ClickInsideUnselectedPictureMoves)
{
    auto image = ShownImage(40, 20);
    TPicture picture(*image, nullptr);
    ASSERT_TRUE(picture.Contains(QPoint(0, 0))); // a corner, but not selected
    EXPECT_EQ(picture.GetHandleMode(), 1);
    QMouseEvent m = Move(QPoint(5, 3));
    // The grab point was (0, 0), so the picture moves by (5, 3). The anchor then follows the
    // pointer, which makes the next move count from there.
    picture.MouseMove(&m, 0);
    EXPECT_EQ(picture.GetRect().topLeft(), QPoint(5, 3));
    EXPECT_EQ(picture.Anchor(), QPoint(5, 3));
    EXPECT_FALSE(picture.Contains(QPoint(100, 100)));

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The same press gives different answers depending on the second argument alone.
    EXPECT_TRUE(picture.MouseDown(&press, 1));
    EXPECT_TRUE(picture.MouseDown(&press, 19));
    EXPECT_FALSE(picture.MouseDown(&press, 0));
}

TEST(Picture, SelectedPictureShowsFrameAndHandles)
{
    auto image = ShownImage(40, 20);
    TPicture picture(*image, nullptr);
    // Moved away from the canvas edge, so that the corner handle can be painted whole.
    picture.Offset(10, 10);
    picture.SetSelected(true);
    QImage canvas(80, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels of the canvas are read.
        QPainter p(&canvas);
        picture.Draw(&p);
    }
    // Frame and handle meet here and green wins, so the handles lie over the frame. Halfway along
    // the edge, at x = 30, only the frame is seen.
    EXPECT_EQ(canvas.pixelColor(10, 10), QColor(0, 255, 0));  // handle at the corner
    EXPECT_EQ(canvas.pixelColor(30, 10), QColor(255, 0, 0));  // frame along the top edge
    EXPECT_EQ(canvas.pixelColor(70, 50), QColor(Qt::white));  // outside
}

TEST(Picture, OwnWindowShowsACopy)
{
    // These are static because a lambda without captures can reach them.
    static TObject* shown = nullptr;
    static QRect geometry;
    static QString title;
    TImageEventHooks saved = ImageEventHooks();
    TImageEventHooks h;
    h.openObjectWindow = [](TObject* object, const QRect& r, const QString& t) {
        shown = object;
        geometry = r;
        title = t;
    };
    SetImageEventHooks(h);
    auto image = ShownImage(30, 10);
    TPicture picture(*image, nullptr);
    // An offset away from the origin makes it visible that the copy is moved to (0, 0).
    picture.Offset(7, 7);
    picture.DisplayInObjectWindow();
    // The hooks are shared, so they are restored before the first ASSERT, which could leave the
    // test early.
    SetImageEventHooks(saved);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, &picture); // the window's list owns its own object
    EXPECT_EQ(title, QStringLiteral("Untitled Picture"));
    EXPECT_EQ(geometry.size(), picture.GetRect().size());
    EXPECT_EQ(shown->GetRect().topLeft(), QPoint(0, 0));
    // The hook above puts the object into no list, so the test has to delete it.
    delete shown;
}

} // namespace
