// The image-control window's histogram display and colour tables, over a
// recorded stand-in for the followed image.
#include "app/services/AppGlobals.h"
#include "app/floating/ImageControlWindow.h"
#include "app/floating/widgets/TColorTableDisplayFrame.h"
#include "app/floating/widgets/TLUTDisplay.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for the followed image: the window reads levels, slices and tables through the const
// getters, and what it sends back is stored or counted. ApplyDisplay overwrites the values the
// getters return, so the window reads its own changes back as it would from a real image.
struct FakeImage : TImageControlTarget {
    std::uint32_t kind = 'stkI';
    float c = 1.0f, b = 0.5f, black = 0.0f, white = 100.0f;
    int slices = 3, slice = 0, setSliceCalls = 0, applyCalls = 0;
    int bins[32] = {};
    QList<QRgb> colours;
    int order[256];
    // Edited tables are kept apart from colours and order, so ColorTable() and ColorIndexTable()
    // go on returning the starting tables after an edit.
    QList<QRgb> receivedColours;
    QList<int> receivedOrder;

    FakeImage()
    {
        // Red equals the index, so no two entries share a colour, and the index table runs
        // backwards. Output entry 0 must therefore be colours[255], qRgb(255, 0, 7); code that
        // ignored the index table would give qRgb(0, 255, 7).
        for (int i = 0; i < 256; ++i) {
            colours.append(qRgb(i, 255 - i, 7));
            order[i] = 255 - i;
        }
        bins[3] = 9;
    }
    std::uint32_t Kind() const override { return kind; }
    const void* Identity() const override { return this; }
    float Contrast() const override { return c; }
    float Brightness() const override { return b; }
    float BlackLevel() const override { return black; }
    float WhiteLevel() const override { return white; }
    float Minimum() const override { return -5.0f; }
    float Maximum() const override { return 120.0f; }
    int SurveyMode() const override { return 1; }
    bool LogScale() const override { return false; }
    int SliceCount() const override { return slices; }
    int CurrentSlice() const override { return slice; }
    void ApplyDisplay(float contrast, float brightness, float bl, float wh) override
    {
        c = contrast, b = brightness, black = bl, white = wh;
        ++applyCalls;
        // Bin 5 carries the number of applies, so a histogram copied before the latest apply shows
        // a smaller count than applyCalls.
        bins[5] = applyCalls;
    }
    void SetLogScale(bool) override {}
    void SetSurveyMode(int, float*, float*) override {}
    void SetSlice(int index) override
    {
        slice = index;
        ++setSliceCalls;
    }
    const int* Histogram() const override { return bins; }
    const QList<QRgb>* ColorTable() const override { return &colours; }
    const int* ColorIndexTable() const override { return order; }
    void SetColorTable(const QList<QRgb>& list) override { receivedColours = list; }
    void SetColorIndexTable(const QList<int>& list) override { receivedOrder = list; }
};

void DragTo(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // A move has no button of its own; the held left button goes in the second button argument,
    // which is what makes this a drag. sendEvent delivers at once, so the effects can be checked
    // on return.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &move);
}

class ImageControlTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new TImageControlWindow;
        image = new FakeImage;
        window->ShowTarget(image, true); // owned by the window
    }
    void TearDown() override
    {
        // Deleting the window is enough, since it owns the image. The global is put back
        // afterwards, so nothing the destructor does to it survives into the next test.
        delete window;
        gImageControlWindow = saved;
    }
    // Initialised when the fixture is constructed, before SetUp creates the new window, so it
    // holds the earlier value of the global.
    TImageControlWindow* saved = gImageControlWindow;
    TImageControlWindow* window = nullptr;
    FakeImage* image = nullptr;
};

} // namespace

TEST_F(ImageControlTables, FramesAreBuiltAndBound)
{
    EXPECT_EQ(window->findChild<TLUTDisplay*>(QStringLiteral("displayLUT")), window->LUTDisplay());
    EXPECT_EQ(window->findChild<TColorTableDisplayFrame*>(QStringLiteral("OutputScale")), window->OutputScale());
    EXPECT_EQ(window->findChild<TColorTableFrame*>(QStringLiteral("ColorScale")), window->ColorScale());
    EXPECT_EQ(window->findChild<TColorTableFrame*>(QStringLiteral("PickColors")), window->PickColors());
    EXPECT_TRUE(window->OutputScale()->IsInteractive());
    EXPECT_FALSE(window->ColorScale()->IsInteractive());
    EXPECT_EQ(window->OutputScale()->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(window->PickColors()->cursor().shape(), Qt::BitmapCursor);
    // Compares addresses: the frame works on the window's own array, not on a copy, so a change
    // made through one is seen by the other.
    EXPECT_EQ(window->ColorScale()->ColorTable(), &window->colorScale);
    EXPECT_EQ(window->PickColors()->ColorTable(), &window->pickColors);
    EXPECT_EQ(window->PickColors()->ShownColors()[0], qRgb(255, 0, 0)); // hue 0
}

TEST_F(ImageControlTables, TakingAnImageFillsTheDisplayAndTheOutputTable)
{
    TLUTDisplay* lut = window->LUTDisplay();
    EXPECT_EQ(lut->Histogram()[3], 9);
    EXPECT_FLOAT_EQ(lut->WhiteLimit(), 100.0f);
    // Output entry i is the image colour at its index-table entry i.
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(window->outputTable[i], image->colours[255 - i]) << i;
        EXPECT_EQ(window->OutputScale()->ShownColors()[i], image->colours[255 - i]) << i;
    }
    // Every change reaches the display: slider, invert, new histogram.
    window->findChild<QSlider*>(QStringLiteral("brightness"))->setValue(70);
    // Slider positions are hundredths: 70 gives a brightness of 0.7.
    EXPECT_FLOAT_EQ(lut->Brightness(), 0.7f);
    EXPECT_EQ(lut->Histogram()[5], image->applyCalls);
    window->invertLUT();
    EXPECT_FLOAT_EQ(lut->Contrast(), -1.0f);
}

TEST_F(ImageControlTables, BandDragAppliesNewLevels)
{
    TLUTDisplay* lut = window->LUTDisplay();
    const int W = lut->width();
    QTest::mousePress(lut, Qt::LeftButton, Qt::NoModifier, QPoint(W / 4, 10));
    DragTo(lut, QPoint(W / 2, 10));
    QTest::mouseRelease(lut, Qt::LeftButton, Qt::NoModifier, QPoint(W / 2, 10));
    // The full width spans levels 0 to 100, so a pixel x stands for 100 * x / W; with W = 200 the
    // drag from 50 to 100 gives 25 and 50. The integer divisions repeat those of the mouse
    // positions, so an odd width gives the same pixel.
    const float black = 100.0f * float(W / 4) / float(W), white = 100.0f * float(W / 2) / float(W);
    EXPECT_NEAR(image->black, black, 1e-4f);
    EXPECT_NEAR(image->white, white, 1e-4f);
    EXPECT_NEAR(window->black, black, 1e-4f);
    // The edit field follows the drag too, with up to six significant digits.
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("white"))->text(), QString::number(double(white), 'g', 6));
    EXPECT_NEAR(lut->BlackLimit(), black, 1e-4f);

    // The free entry does the same while the window exists.
    SetControlWindowLevels(10.0f, 20.0f);
    EXPECT_FLOAT_EQ(image->white, 20.0f);
    EXPECT_FLOAT_EQ(lut->WhiteLimit(), 20.0f);
}

TEST_F(ImageControlTables, OutputScaleEditsReachTheImage)
{
    TColorTableDisplayFrame* out = window->OutputScale();
    const int W = out->width();
    // A drag of about ten entries rotates the order; all 256 go to the image.
    QTest::mousePress(out, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    // The integer division can fall just short of ten entries, and the added pixel makes up for
    // it. The exact count stays open, so the checks take it from the order received.
    DragTo(out, QPoint(20 + W * 10 / 256 + 1, 5));
    ASSERT_EQ(image->receivedOrder.size(), 256);
    const int steps = image->receivedOrder[0];
    EXPECT_GT(steps, 0);
    // Entry i holds (i + steps) % 256, so the end wraps round: with 10 steps entry 0 is 10 and
    // entry 255 is 9.
    EXPECT_EQ(image->receivedOrder[255], (255 + steps) % 256);
    // Reset returns to the unrotated order.
    window->resetLUT();
    // The expected 0 is not the image's own order[0], which is 255: the frame counts positions in
    // the output table, where the image's order has already been applied.
    EXPECT_EQ(out->Indices()[0], 0);

    // A colour picked from the pick table paints the output scale with Alt.
    QTest::mouseClick(window->PickColors(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 5));
    EXPECT_EQ(window->pickedColor.rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(out->PickerColor().rgb(), qRgb(255, 0, 0));
    // The Alt drag covers the left half only, so entries 0 and 10 turn red while entry 255 must
    // keep its colour.
    QTest::mousePress(out, Qt::LeftButton, Qt::AltModifier, QPoint(0, 5));
    DragTo(out, QPoint(W / 2, 5), Qt::AltModifier);
    ASSERT_EQ(image->receivedColours.size(), 256);
    EXPECT_EQ(image->receivedColours[0], qRgb(255, 0, 0));
    EXPECT_EQ(image->receivedColours[255], window->outputTable[255]);
    EXPECT_EQ(window->outputTable[10], qRgb(255, 0, 0)); // the bound table was painted
}

TEST_F(ImageControlTables, SliceOutsideTheCountChangesNothing)
{
    // Slices are numbered from 1 here, so 0 and 4 lie just outside the three slices. Slice 3 is
    // accepted and reaches the image as index 2.
    for (int n : {0, -1, 4, 100})
        window->setImageSlice(n);
    EXPECT_EQ(image->setSliceCalls, 0);
    window->setImageSlice(3);
    EXPECT_EQ(image->setSliceCalls, 1);
    EXPECT_EQ(image->slice, 2);
    image->kind = 'imag'; // a plain image has no slices
    window->setImageSlice(1);
    // The kind changed after the window took the image, so the count stays at 1 only if the kind
    // is looked up again on each call.
    EXPECT_EQ(image->setSliceCalls, 1);
}

TEST_F(ImageControlTables, ReleasedImageIsNotTouched)
{
    // After this call the test uses only the window and leaves the image pointer alone.
    ReleaseImageFromControlWindow(image);
    EXPECT_EQ(window->Target(), nullptr);
    // Both calls report table edits meant for an image; with Target() null they must return
    // without using it.
    window->outputColorTableChanged();
    window->outputColorLUTChanged();
    window->setPickColor(qRgb(1, 2, 3)); // kept without an image
    EXPECT_EQ(window->pickedColor.rgb(), qRgb(1, 2, 3));
}
