// The control window's colour tables and level drags reaching a real image.
#include "app/services/AppGlobals.h"
#include "app/floating/ImageControlWindow.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "app/floating/widgets/TColorTableDisplayFrame.h"
#include "app/floating/widgets/TLUTDisplay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Delivers one left-button drag step straight to the widget and returns only once it has been
// handled, so callers can check the outcome on the next line. A mouse press has to come first, and
// a drag with a modifier passes it here again because each event carries its own.
void DragToImageControlAdapter(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &move);
}

// 16 x 16 pixels holding 0..255, so pixel value = display level.
TImage* LevelRamp()
{
    auto* image = new TImage(16, 16, nullptr, 90.0f, kPixelFloat32);
    // Filled row by row: v = 37 goes to column 5, row 2, and 255 to the last pixel (15, 15).
    for (int v = 0; v < 256; ++v)
        image->SetPixel(v % 16, v / 16, float(v));
    image->GetArray()->ResetCaches();
    image->BuildDisplayImage(true);
    image->SetGrayScalePalette();
    return image;
}

class ControlledImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = LevelRamp();
        window = new TImageControlWindow;
        window->ShowTarget(new TImageControlAdapter(image), true);
    }
    void TearDown() override
    {
        // The window goes first because the adapter it was given still points at the image.
        delete window;
        delete image;
        gImageControlWindow = saved;
    }
    // Read while the fixture is constructed, before SetUp creates a window, so TearDown can put
    // the global back as it was.
    TImageControlWindow* saved = gImageControlWindow;
    TImageControlWindow* window = nullptr;
    TImage* image = nullptr;
};

} // namespace

TEST_F(ControlledImage, RotatingTheOutputScaleRemapsThePicture)
{
    ASSERT_NE(image->GetDisplayPicture(), nullptr);
    EXPECT_EQ(image->GetDisplayPicture()->pixelIndex(5, 0), 5);
    EXPECT_EQ(window->LUTDisplay()->Histogram()[0], image->LevelHistogram()[0]);
    TColorTableDisplayFrame* out = window->OutputScale();
    QTest::mousePress(out, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    DragToImageControlAdapter(out, QPoint(26, 5));
    // The step count is read from the widget, so the test does not depend on how many entries a
    // six-pixel drag amounts to.
    const int steps = out->Indices()[0];
    ASSERT_GT(steps, 0);
    // Level v now shows colour-table position (v + steps) mod 256, the top
    // level (pixels at white) included.
    const QImage* picture = image->GetDisplayPicture();
    EXPECT_EQ(picture->pixelIndex(5, 0), 5 + steps);
    EXPECT_EQ(picture->pixelIndex(15, 15), (255 + steps) % 256);
    // The top level wraps round: with 6 steps, for example, it gives 261 % 256 = 5.
    EXPECT_EQ(image->LookupTable()[255], (255 + steps) % 256);
}

TEST_F(ControlledImage, PaintedOutputColoursBecomeTheImageTable)
{
    window->setPickColor(qRgb(0, 0, 255));
    window->OutputScale()->setPickerColor(qRgb(0, 0, 255));
    TColorTableDisplayFrame* out = window->OutputScale();
    QTest::mousePress(out, Qt::LeftButton, Qt::AltModifier, QPoint(0, 5));
    // The stroke covers the left quarter, so entry 0 is painted while entry 200, at about 78
    // percent of an evenly spread scale, must stay grey.
    DragToImageControlAdapter(out, QPoint(out->width() / 4, 5), Qt::AltModifier);
    const QList<QRgb>& colours = image->GetColorTable()->Colors();
    EXPECT_EQ(colours[0], qRgb(0, 0, 255));
    EXPECT_EQ(colours[200], qRgb(200, 200, 200));
    EXPECT_EQ(image->GetDisplayPicture()->color(0), qRgb(0, 0, 255));
}

TEST_F(ControlledImage, LevelDragNarrowsTheImageLevels)
{
    TLUTDisplay* lut = window->LUTDisplay();
    const float W = float(lut->width());
    QTest::mousePress(lut, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    DragToImageControlAdapter(lut, QPoint(lut->width() / 2, 10));
    QTest::mouseRelease(lut, Qt::LeftButton, Qt::NoModifier, QPoint(lut->width() / 2, 10));
    EXPECT_FLOAT_EQ(image->BlackLevel(), 0.0f);
    // The integer halving repeats the one in the drag's end point. A width of 256 gives 128 * 255
    // / 256 = 127.5.
    EXPECT_NEAR(image->WhiteLevel(), float(lut->width() / 2) * 255.0f / W, 1e-3f);
    // Pixels above the new white level are at the top of the table.
    EXPECT_EQ(image->GetDisplayPicture()->pixelIndex(15, 15), 255);
    EXPECT_EQ(window->LUTDisplay()->Histogram()[31], image->LevelHistogram()[31]);
    // With white near 127.5, the 128 pixels holding 128 to 255 lie above it, which is why more
    // than 100 are expected here.
    EXPECT_GT(image->LevelHistogram()[31], 100);
}
