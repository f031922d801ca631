// View limits of an image window: the zoom stays within 1/64..64 however
// far the wheel or the zoom tool push it, and X deletes what is selected
// like Delete and Backspace.
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TImageWindow* OpenSmall()
{
    auto* image = new TImage(16, 16, kPixelFloat32);
    image->SetName("view");
    image->Display();
    return image->GetWindowAs<TImageWindow>();
}

TEST(ImageWindowViewLimits, ZoomStaysInItsRangeAndMappingStaysFinite)
{
    InstallImageWindows();
    TImageWindow* w = OpenSmall();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 200; ++i)
        w->ZoomAbout(QPoint(10, 10), 0.5);
    EXPECT_DOUBLE_EQ(w->Zoom(), kMinViewZoom);
    EXPECT_GE(w->ImageRect().width(), 0);
    for (int i = 0; i < 200; ++i)
        w->ZoomAbout(QPoint(10, 10), 3.0);
    EXPECT_DOUBLE_EQ(w->Zoom(), kMaxViewZoom);
    // 16 pixels at the largest zoom: the rectangle still fits an int.
    EXPECT_EQ(w->ImageRect().width(), 16 * 64);
    // Zooming to a one-pixel rectangle is capped too.
    w->ZoomToRect(QRect(0, 0, 1, 1));
    EXPECT_LE(w->Zoom(), kMaxViewZoom);
    const QPoint p = w->ImagePointAt(QPoint(5, 5));
    EXPECT_TRUE(std::abs(p.x()) < 100000 && std::abs(p.y()) < 100000);
    delete w;
}

TEST(ImageWindowViewLimits, PlainXDeletesTheSelectedObjectsThenTheSelection)
{
    InstallImageWindows();
    TImageWindow* w = OpenSmall();
    ASSERT_NE(w, nullptr);
    w->SetCurrentSelection(new TSelection(TDoubleRect{2.0, 2.0, 10.0, 10.0}));
    w->CurrentSelection()->SetSelected(true);
    auto* object = new TImage(4, 4, kPixelFloat32);
    w->AddDisplayObject(object);
    object->SetSelected(true);
    ASSERT_TRUE(w->HasSelectedObject());
    // The selected objects go first; the selection stays.
    QTest::keyClick(w, Qt::Key_X);
    ASSERT_NE(w->DisplayObjects(), nullptr);
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 0);
    EXPECT_EQ(w->SelectedObject(), nullptr);
    ASSERT_NE(w->CurrentSelection(), nullptr);
    // Then the selected selection.
    QTest::keyClick(w, Qt::Key_X);
    EXPECT_EQ(w->CurrentSelection(), nullptr);
    // With nothing selected the key reaches the image and the window stays.
    QTest::keyClick(w, Qt::Key_X);
    EXPECT_TRUE(w->isVisible());
    delete w;
}

} // namespace
