/*
 * Draws a brightness/contrast transfer line with a row of blue bars, and lets a dock paint the
 * same picture at a child's position. The setters turn slider positions or ready values into
 * fContrast and fBrightness and request a repaint. DrawCurve reads both fields and takes its
 * painter from the caller, so the widget's own paint event and the dock's can share it.
 */
#include "view3d/TLookupDisplayWidget.h"

#include "app/floating/widgets/LUTGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

TLookupDisplayWidget::TLookupDisplayWidget(QWidget* parent) : QWidget(parent) {}

void TLookupDisplayWidget::setContrastValue(int value)
{
    // The slider position becomes an angle, so the slope grows slowly at first and steeply near
    // the end: 0 gives 0, 50 gives tan(pi/4) = 1, the diagonal's slope.
    const float c = float(std::tan(1.5707963267948966 * double(value) / 100.0));
    fContrast = fContrast < 0.0f ? -c : c;
    update();
}

void TLookupDisplayWidget::setBrightnessValue(int value)
{
    fBrightness = float(value) / 100.0f;
    update();
}

void TLookupDisplayWidget::updateBrightness(float brightness)
{
    fBrightness = brightness;
    update();
}

void TLookupDisplayWidget::updateContrast(float contrast)
{
    fContrast = contrast;
    update();
}

void TLookupDisplayWidget::updateBrightnessAndContrast(float contrast, float brightness)
{
    fContrast = contrast;
    fBrightness = brightness;
    update();
}

void TLookupDisplayWidget::mousePressEvent(QMouseEvent* event)
{
    fPress = fLast = event->position().toPoint();
}

void TLookupDisplayWidget::mouseMoveEvent(QMouseEvent* event) { fLast = event->position().toPoint(); }

void TLookupDisplayWidget::DrawCurve(QPainter& painter)
{
    const QRect r = rect();
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    // The last pixel is width - 1: the line runs corner to corner inside.
    const int W = std::int16_t(width() - 1), H = std::int16_t(height() - 1);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.drawLine(TransferLinePixels(fContrast, fBrightness, W, H));
    const QRect inner = r.adjusted(1, 1, -1, -1);
    const int w = std::int16_t(inner.width()), h = std::int16_t(inner.height());
    QPen pen = painter.pen();
    pen.setColor(Qt::blue);
    painter.setPen(pen);
    for (int i = 0; i < 32; ++i) {
        fBars[i] = i;
        // Dividing by 34 rather than 32 leaves a gap at the right: with w = 340 the last bar
        // stands at x = 311.
        const int x = i * w / 34 + 1;
        // Bar 31 rises to 80 percent of the height; the others scale linearly.
        painter.drawLine(x, h - 2, x, int(h - h * 0.8 * fBars[i] / 31));
    }
}

void TLookupDisplayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawCurve(painter);
}

TImageControlDockWidget::TImageControlDockWidget(QWidget* parent) : QDockWidget(parent) {}

void TImageControlDockWidget::paintEvent(QPaintEvent* event)
{
    QDockWidget::paintEvent(event);
    if (auto* lut = findChild<TLookupDisplayWidget*>(QStringLiteral("displayLUT"))) {
        QPainter painter(this);
        // DrawCurve works in the child's own coordinates, so the origin must move there first.
        painter.translate(lut->mapTo(this, QPoint(0, 0)));
        lut->DrawCurve(painter);
    }
}
