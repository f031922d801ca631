// The lookup-table display and the colour-table frames, driven with mouse
// events on offscreen widgets.
#include "app/services/AppGlobals.h"
#include "app/floating/widgets/LUTGeometry.h"
#include "app/floating/widgets/TColorTableDisplayFrame.h"
#include "app/floating/widgets/TColorTableFrame.h"
#include "app/floating/widgets/TLUTDisplay.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A move with the left button held (QTest's move carries no modifiers).
void DragTo(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &move);
}

QList<QRgb> Table(int n)
{
    QList<QRgb> t;
    for (int i = 0; i < n; ++i)
        t.append(qRgb(i, 2 * i, 3 * i));
    return t;
}

// Keeps the control window out of the way of a widget on its own.
struct NoControlWindow {
    TImageControlWindow* saved = gImageControlWindow;
    NoControlWindow() { gImageControlWindow = nullptr; }
    ~NoControlWindow() { gImageControlWindow = saved; }
};

} // namespace

TEST(LUTDisplay, TransferLineEnds)
{
    const int W = 100, H = 80;
    struct Case {
        float c, b;
        QLine line;
    } cases[] = {
        {1.0f, 0.5f, QLine(0, H, W, 0)},          // the diagonal
        {2.0f, 0.5f, QLine(W / 4, H, 3 * W / 4, 0)},
        {-1.0f, 0.5f, QLine(0, 0, W, H)},         // inverted: top-left to bottom-right
        {0.0f, 0.3f, QLine(0, H - 24, W, H - 24)}, // flat at round(H * b)
        {1.0f, 0.8f, QLine(0, H - 48, 40, 0)},    // starts on the left edge, 0.6 up
        {-2.0f, 0.25f, QLine(0, H - 60, 38, H)},  // l = 0.75; ends at x = 1.5 * 0.25
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransferLinePixels(c.c, c.b, W, H), c.line) << c.c << " " << c.b;
}

TEST(LUTDisplay, SliderSlotsKeepTheSign)
{
    TLUTDisplay lut;
    EXPECT_FLOAT_EQ(lut.Contrast(), 1.0f);
    EXPECT_FLOAT_EQ(lut.Brightness(), 0.5f);
    EXPECT_EQ(lut.Histogram()[31], 31);
    lut.setContrastValue(0);
    EXPECT_FLOAT_EQ(lut.Contrast(), 0.0f);
    lut.updateContrast(-3.0f);
    lut.setContrastValue(50);
    EXPECT_NEAR(lut.Contrast(), -1.0f, 1e-6f);
    lut.invertContrast();
    EXPECT_NEAR(lut.Contrast(), 1.0f, 1e-6f);
    lut.setBrightnessValue(30);
    EXPECT_FLOAT_EQ(lut.Brightness(), 0.3f);
    lut.resetLUT();
    EXPECT_FLOAT_EQ(lut.Contrast(), 1.0f);
    EXPECT_FLOAT_EQ(lut.Brightness(), 0.5f);
}

TEST(LUTDisplay, HistogramBars)
{
    EXPECT_EQ(HistogramBarX(0, 136), 1);
    EXPECT_EQ(HistogramBarX(31, 136), 125);
    EXPECT_EQ(HistogramBarTop(10, 10, 100), 20); // the highest bar: 80 %
    EXPECT_EQ(HistogramBarTop(0, 10, 100), 100);

    // Painted: the initial ramp 0..31 rises; all zeros draw nothing. The
    // transfer line is moved to the top edge, out of the bars' way.
    TLUTDisplay lut;
    lut.resize(136, 100);
    lut.updateBrightnessAndContrast(0.0f, 1.0f);
    auto cyanRows = [&](int bin) {
        QImage picture(lut.size(), QImage::Format_RGB32);
        lut.render(&picture);
        int rows = 0;
        for (int y = 0; y < picture.height(); ++y)
            rows += picture.pixel(HistogramBarX(bin, lut.width()), y) == qRgb(0, 255, 255);
        return rows;
    };
    EXPECT_EQ(cyanRows(0), 0);
    EXPECT_NEAR(cyanRows(31), 80, 1);
    EXPECT_NEAR(cyanRows(16), 80 * 16 / 31, 1);
    const int zeros[32] = {};
    lut.SetHistogram(zeros);
    EXPECT_EQ(cyanRows(31), 0);
}

TEST(LUTDisplay, BandDragNarrowsTheLevels)
{
    NoControlWindow guard;
    struct Case {
        int from, to;
        float black, white; // expected after the release, from 0..255 over 100 px
    } cases[] = {
        {10, 13, 0.0f, 255.0f},                  // 4 px: nothing
        {13, 10, 0.0f, 255.0f},                  // either direction
        {10, 14, 25.5f, 35.7f},                  // 5 px: narrowed
        {0, 99, 0.0f, 99.0f / 100.0f * 255.0f},  // whole width: just below white
        {-20, 150, 0.0f, 255.0f},                // beyond the edges: never widened
    };
    for (const Case& c : cases) {
        TLUTDisplay lut;
        lut.resize(100, 40);
        QTest::mousePress(&lut, Qt::LeftButton, Qt::NoModifier, QPoint(c.from, 20));
        DragTo(&lut, QPoint(c.to, 20));
        EXPECT_EQ(lut.Band().width(), std::abs(c.to - c.from) + 1);
        QTest::mouseRelease(&lut, Qt::LeftButton, Qt::NoModifier, QPoint(c.to, 20));
        EXPECT_TRUE(lut.Band().isNull());
        EXPECT_NEAR(lut.BlackLimit(), c.black, 1e-3f) << c.from << "->" << c.to;
        EXPECT_NEAR(lut.WhiteLimit(), c.white, 1e-3f) << c.from << "->" << c.to;
    }
    // A press and release without a move leaves the levels.
    TLUTDisplay lut;
    lut.resize(100, 40);
    lut.updateDisplayLimits(10.0f, 20.0f);
    QTest::mouseClick(&lut, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    EXPECT_FLOAT_EQ(lut.BlackLimit(), 10.0f);
    EXPECT_FLOAT_EQ(lut.WhiteLimit(), 20.0f);
}

TEST(ColorTableFrame, BindingGrowsButNeverShrinks)
{
    TColorTableFrame frame;
    EXPECT_EQ(frame.EntryCount(), 0);
    EXPECT_EQ(frame.PickerColor(), QColor(0, 0, 0, 255));
    QList<QRgb> big = Table(256), small = Table(128);
    frame.SetColorTable(&big);
    frame.SetColorTable(&small);
    EXPECT_EQ(frame.ShownColors().size(), 256);
    EXPECT_EQ(frame.Indices().size(), 256);
    EXPECT_EQ(frame.EntryCount(), 128);
    EXPECT_EQ(frame.ShownColors()[127], small[127]);
    EXPECT_EQ(frame.Indices()[127], 127);

    // Nothing bound, an empty table or a frame of no size: no pick, no crash.
    QList<QRgb> empty;
    frame.SetColorTable(&empty);
    frame.resize(0, 0);
    QSignalSpy picked(&frame, &TColorTableFrame::colorPicked);
    QTest::mouseClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    frame.SetColorTable(&small);
    QTest::mouseClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    EXPECT_EQ(picked.count(), 0);
    QImage picture(10, 10, QImage::Format_RGB32);
    frame.render(&picture);
}

TEST(ColorTableFrame, PickEmitsTheColourUnderTheMouse)
{
    QList<QRgb> table = Table(8);
    TColorTableFrame wide, tall;
    wide.resize(80, 10);
    tall.resize(10, 80);
    wide.SetColorTable(&table);
    tall.SetColorTable(&table);
    struct Case {
        TColorTableFrame* frame;
        QPoint at;
        int entry; // -1: nothing picked
    } cases[] = {
        {&wide, {0, 5}, 0},  {&wide, {15, 5}, 1}, {&wide, {19, 5}, 1}, {&wide, {79, 5}, 7},
        {&wide, {80, 5}, -1}, {&wide, {-1, 5}, -1},
        {&tall, {5, 0}, 7},  {&tall, {5, 15}, 6}, {&tall, {5, 79}, 0}, // top cell shows the last entry
    };
    for (const Case& c : cases) {
        QSignalSpy picked(c.frame, &TColorTableFrame::colorPicked);
        QTest::mousePress(c.frame, Qt::LeftButton, Qt::NoModifier, c.at);
        QTest::mouseRelease(c.frame, Qt::LeftButton, Qt::NoModifier, c.at);
        if (c.entry < 0) {
            EXPECT_EQ(picked.count(), 0) << c.at.x() << "," << c.at.y();
        } else {
            ASSERT_EQ(picked.count(), 1) << c.at.x() << "," << c.at.y();
            EXPECT_EQ(picked[0][0].value<QRgb>(), table[c.entry]) << c.at.x() << "," << c.at.y();
        }
    }
    // The painted cells agree with the picks.
    QImage picture(tall.size(), QImage::Format_RGB32);
    tall.render(&picture);
    EXPECT_EQ(picture.pixel(5, 15), table[6] | 0xFF000000u);
    QImage row(wide.size(), QImage::Format_RGB32);
    wide.render(&row);
    EXPECT_EQ(row.pixel(15, 5), table[1] | 0xFF000000u);
}

TEST(ColorTableFrame, DragRotatesTheOrder)
{
    QList<QRgb> table = Table(8);
    const QList<QRgb> original = table;
    TColorTableFrame frame;
    frame.resize(80, 10); // 10 px a cell
    frame.SetColorTable(&table);
    QSignalSpy rotated(&frame, &TColorTableFrame::colorTableEntriesChanged);

    DragTo(&frame, QPoint(30, 5)); // switch off: nothing
    EXPECT_EQ(rotated.count(), 0);
    EXPECT_EQ(frame.Indices()[0], 0);

    frame.SetInteractive(true);
    QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    DragTo(&frame, QPoint(34, 5)); // 0.4 cell: no step
    EXPECT_EQ(rotated.count(), 0);
    DragTo(&frame, QPoint(49, 5)); // 1.5 cells from the last point: 2 steps
    EXPECT_EQ(rotated.count(), 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(frame.Indices()[i], (i + 2) % 8);
        EXPECT_EQ(frame.ShownColors()[i], table[(i + 2) % 8]);
    }
    DragTo(&frame, QPoint(19, 5)); // 3 steps back, wrapping below 0
    EXPECT_EQ(frame.Indices()[0], 7);

    // A whole turn changes nothing but is still reported.
    const QList<int> before = frame.Indices();
    DragTo(&frame, QPoint(99, 5));
    EXPECT_EQ(rotated.count(), 3);
    EXPECT_EQ(frame.Indices().mid(0, 8), before.mid(0, 8));
    EXPECT_EQ(table, original); // the table itself is never changed

    // New colours keep the rotation; a reset drops it.
    table[7] = qRgb(1, 1, 1);
    frame.UpdateColors();
    EXPECT_EQ(frame.ShownColors()[0], qRgb(1, 1, 1));
    frame.ResetColorTable();
    EXPECT_EQ(frame.Indices()[0], 0);
    EXPECT_EQ(frame.ShownColors()[7], qRgb(1, 1, 1));

    // A tall frame rotates by vertical motion.
    TColorTableFrame tall;
    tall.resize(10, 80);
    tall.SetColorTable(&table);
    tall.SetInteractive(true);
    QTest::mousePress(&tall, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    DragTo(&tall, QPoint(40, 20));
    EXPECT_EQ(tall.Indices()[0], 1);
}

TEST(ColorTableDisplayFrame, AltDragPaintsTheRange)
{
    QList<QRgb> table = Table(8);
    TColorTableDisplayFrame wide;
    wide.resize(80, 10);
    wide.SetColorTable(&table);
    wide.SetInteractive(true);
    wide.setPickerColor(qRgb(10, 20, 30));
    QSignalSpy painted(&wide, &TColorTableFrame::colorTableChanged);
    QSignalSpy picked(&wide, &TColorTableFrame::colorPicked);

    QTest::mousePress(&wide, Qt::LeftButton, Qt::AltModifier, QPoint(10, 5));
    EXPECT_EQ(picked.count(), 0); // the display frame does not pick
    EXPECT_EQ(wide.cursor().shape(), Qt::BitmapCursor);
    DragTo(&wide, QPoint(12, 5), Qt::AltModifier); // round(0.2) = 0: nothing
    EXPECT_EQ(painted.count(), 0);
    DragTo(&wide, QPoint(35, 5), Qt::AltModifier); // lo = 1, hi = round(3.5) = 4
    EXPECT_EQ(painted.count(), 1);
    for (int i = 0; i < 8; ++i) {
        const bool inside = i >= 1 && i <= 4;
        EXPECT_EQ(table[i], inside ? qRgb(10, 20, 30) : qRgb(i, 2 * i, 3 * i)) << i;
        EXPECT_EQ(wide.ShownColors()[i], table[i]) << i;
    }
    QTest::mouseRelease(&wide, Qt::LeftButton, Qt::AltModifier, QPoint(35, 5));
    EXPECT_EQ(wide.cursor().shape(), Qt::SizeVerCursor);

    // Without Alt a drag rotates instead.
    QSignalSpy rotated(&wide, &TColorTableFrame::colorTableEntriesChanged);
    QTest::mousePress(&wide, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    DragTo(&wide, QPoint(20, 5));
    EXPECT_EQ(rotated.count(), 1);
    EXPECT_EQ(painted.count(), 1);

    // A tall frame paints positions n - hi .. n - lo (the cells from the top).
    QList<QRgb> column = Table(8);
    TColorTableDisplayFrame tall;
    tall.resize(10, 80);
    tall.SetColorTable(&column);
    tall.SetInteractive(true);
    tall.setPickerColor(qRgb(200, 100, 50));
    QTest::mousePress(&tall, Qt::LeftButton, Qt::AltModifier, QPoint(5, 10));
    DragTo(&tall, QPoint(5, 35), Qt::AltModifier);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(column[i], i >= 4 ? qRgb(200, 100, 50) : qRgb(i, 2 * i, 3 * i)) << i;

    // With the switch off nothing is painted.
    tall.SetInteractive(false);
    const QList<QRgb> kept = column;
    QTest::mousePress(&tall, Qt::LeftButton, Qt::AltModifier, QPoint(5, 0));
    DragTo(&tall, QPoint(5, 79), Qt::AltModifier);
    EXPECT_EQ(column, kept);
}
