/*
 * Paints from stored state alone: the slots change contrast, brightness or the limits, and the
 * next paint reads what it needs. A drag runs from press, which clears the band, through moves,
 * which rebuild it, to release, which turns its edges into levels and clears it again.
 */
#include "app/floating/widgets/TLUTDisplay.h"

#include "app/floating/ImageControlWindow.h"
#include "app/floating/widgets/LUTGeometry.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kLUTHalfPi = 1.5707963267948966;
}

TLUTDisplay::TLUTDisplay(QWidget* parent) : QWidget(parent)
{
    // A rising ramp from 0 to 31 stands in until SetHistogram supplies counts.
    for (int i = 0; i < 32; ++i)
        fHistogram[i] = i;
}

void TLUTDisplay::SetHistogram(const int* bins)
{
    // A null pointer keeps the previous bins; otherwise 32 ints are read.
    if (bins)
        std::copy(bins, bins + 32, fHistogram);
}

void TLUTDisplay::setContrastValue(int value)
{
    // The tangent turns a 0 to 100 setting into a slope: 0 gives 0, 50 gives 1 (the slope resetLUT
    // restores), and values near 100 give a nearly vertical line.
    const float c = float(std::tan(kLUTHalfPi * double(value) / 100.0));
    // A negative slope means inverted contrast, so its sign survives a new setting: with -1
    // stored, 50 gives -1 again.
    fContrast = fContrast < 0.0f ? -c : c;
    update();
}

void TLUTDisplay::setBrightnessValue(int value)
{
    fBrightness = float(value) / 100.0f;
    update();
}

void TLUTDisplay::invertContrast()
{
    fContrast = -fContrast;
    update();
}

void TLUTDisplay::resetLUT()
{
    fContrast = 1.0f;
    fBrightness = 0.5f;
    update();
}

void TLUTDisplay::updateBrightness(float brightness)
{
    fBrightness = brightness;
    update();
}

void TLUTDisplay::updateContrast(float contrast)
{
    fContrast = contrast;
    update();
}

void TLUTDisplay::updateBrightnessAndContrast(float contrast, float brightness)
{
    fContrast = contrast;
    fBrightness = brightness;
    update();
}

void TLUTDisplay::updateDisplayLimits(float blackValue, float whiteValue)
{
    // paintEvent does not draw the limits, so no repaint is requested.
    fBlack = blackValue;
    fWhite = whiteValue;
}

void TLUTDisplay::DrawHistogram(QPainter& painter)
{
    // Bars are scaled to the fullest bin; without a positive count there is no scale and nothing
    // is drawn.
    const int largest = std::max(0, *std::max_element(fHistogram, fHistogram + 32));
    if (largest <= 0)
        return;
    const int W = width(), H = height();
    painter.setPen(QPen(Qt::cyan, 1));
    for (int i = 0; i < 32; ++i) {
        const int x = HistogramBarX(i, W);
        painter.drawLine(x, H, x, HistogramBarTop(fHistogram[i], largest, H));
    }
}

void TLUTDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int W = width(), H = height();
    QLinearGradient ramp(0, H / 2.0, W, H / 2.0);
    ramp.setColorAt(0.0, Qt::black);
    ramp.setColorAt(1.0, Qt::white);
    painter.fillRect(rect(), ramp);
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(TransferLinePixels(fContrast, fBrightness, W, H));
    DrawHistogram(painter);
    // Painted last and translucent, so ramp, line and bars show through the band.
    if (fBand.width() > 0)
        painter.fillRect(fBand, QColor(255, 147, 0, 158));
}

void TLUTDisplay::mousePressEvent(QMouseEvent* event)
{
    fPress = fCurrent = event->position().toPoint();
    // A click without movement leaves the band null, and release then changes no levels.
    fBand = QRect();
}

void TLUTDisplay::mouseMoveEvent(QMouseEvent* event)
{
    fCurrent = event->position().toPoint();
    const int left = std::min(fPress.x(), fCurrent.x());
    const int right = std::max(fPress.x(), fCurrent.x());
    // Both corners are inclusive, hence height() - 1: dragging from x 80 back to 30 gives left 30,
    // right 80 and width 51.
    fBand = QRect(QPoint(left, 0), QPoint(right, height() - 1));
    update();
}

void TLUTDisplay::mouseReleaseEvent(QMouseEvent* event)
{
    fPress = fCurrent = event->position().toPoint();
    // Work on copies, so the stored limits change only when LevelsFromBand accepts the band.
    float black = fBlack, white = fWhite;
    if (!fBand.isNull() && LevelsFromBand(fBand.left(), fBand.right(), width(), black, white)) {
        fBlack = black;
        fWhite = white;
        SetControlWindowLevels(black, white);
    }
    fBand = QRect();
    update();
}
