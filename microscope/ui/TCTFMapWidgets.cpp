/*
 * Paints a square map as grey levels and a profile as a filled curve, each from vectors borrowed
 * by pointer. Both paint methods check pointers and sizes first and stop at the bare frame when
 * there is nothing usable. The owner must keep the vectors alive while they are set and request a
 * repaint after changing them, as the setters do not.
 */
#include "microscope/ui/TCTFMapWidgets.h"

#include "plots/PlotPrimitives.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

QImage StretchedGreyPicture(const float* values, int width, int height)
{
    if (!values || width <= 0 || height <= 0)
        return QImage();
    // Widened before multiplying, so a large map does not overflow int. The check above makes n at
    // least 1, so both extremes exist.
    const std::size_t n = std::size_t(width) * std::size_t(height);
    const auto [lo, hi] = std::minmax_element(values, values + n);
    const float a = *lo, range = *hi - *lo;
    QImage picture(width, height, QImage::Format_Grayscale8);
    for (int r = 0; r < height; ++r) {
        // Rows are fetched one by one because QImage may pad each line, while the source is
        // packed.
        uchar* line = picture.scanLine(r);
        const float* src = values + std::size_t(r) * std::size_t(width);
        for (int c = 0; c < width; ++c) {
            // A flat map (all one value) is drawn mid-grey rather than divided by 0.
            const float v = range > 0 ? (src[c] - a) / range : 0.5f;
            // Adding 0.5 rounds to the nearest level: in a map from 2 to 6, the value 3 gives
            // 0.25, then 64.25, stored as 64.
            line[c] = uchar(std::clamp(int(v * 255.0f + 0.5f), 0, 255));
        }
    }
    return picture;
}

TCTFImageWidget::TCTFImageWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctfDisplay"));
}

void TCTFImageWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A vector shorter than fSize squared would be read past its end, so it counts as no map.
    if (!fMap || fSize <= 0 || fMap->size() < std::size_t(fSize) * std::size_t(fSize))
        return;
    const QImage picture = StretchedGreyPicture(fMap->data(), fSize, fSize);
    p.drawImage(rect(), picture); // over the whole field, frame included
}

TCTFDrawingSurface::TCTFDrawingSurface(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctfCrossSection"));
}

void TCTFDrawingSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect inset = rect().adjusted(1, 1, -1, -1);
    p.fillRect(inset, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(inset.adjusted(0, 0, -1, -1));
    if (!shown || !fValues || !fAxis)
        return;
    // The shorter vector limits the count, so a count set too high cannot run past either one.
    const int n = std::min<int>(fCount, int(std::min(fValues->size(), fAxis->size())));
    const TRGBAColor black{0, 0, 0, 1};
    // The plot fills the framed field: its device starts at the field's corner.
    p.translate(inset.topLeft());
    SetPlotDeviceSize(inset.width(), inset.height());
    SetPlotViewportOrigin(0.0f, 0.0f);
    SetPlotViewportSize(1.0f, 1.0f);
    SetPlotRangeAndDrawAxes(&p, 0.0f, fRange, -1.0f, 1.0f, false, false, &black);
    PlotLine(&p, 0.0f, 0.0f, fRange, 0.0f);
    SetSolidPen(&p);
    PlotCurve(&p, fAxis->data(), fValues->data(), n, 0, kGraphFilled, nullptr);
    SetPenWidth1(&p);
}
