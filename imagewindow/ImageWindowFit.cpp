/*
 * Computes how an image is scaled and placed in a window, from plain numbers and without touching
 * a widget. The fit takes the image's oblique extent, makes the client size even, uses the smaller
 * of the two side ratios as zoom, and hands back the client size that the caller passes in again
 * at the next resize. The painted rectangle is worked out separately from zoom and origin and may
 * change the height to match physical proportions. Nothing is kept between calls.
 */
#include "imagewindow/ImageWindowFit.h"

#include "core/Rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The cell angle folded into (0, 90], in radians.
float FoldedAngle(float gamma)
{
    // An obtuse angle gives the same bounding box as its supplement, so 120 becomes 60 and the
    // cosine stays positive instead of shrinking the width.
    const float g = gamma > 90.0f ? 180.0f - gamma : gamma;
    return g * std::numbers::pi_v<float> / 180.0f;
}
} // namespace

QSizeF ObliqueImageExtent(int width, int height, float cellAngle)
{
    // The right angle returns early because a single-precision cosine of pi/2 is not exactly zero
    // and would add a trace of the height to the width.
    if (cellAngle == 90.0f)
        return QSizeF(width, height);
    const float a = FoldedAngle(cellAngle);
    const float ew = float(width) + float(height) * std::cos(a);
    const float eh = float(height) * std::sin(a);
    return QSizeF(ew, eh);
}

QSize EvenClientSize(QSize size)
{
    return QSize(size.width() - (size.width() & 1), size.height() - (size.height() & 1));
}

TWindowFitResult FitImageToClient(const TWindowFitInput& in)
{
    TWindowFitResult out;
    // An early return hands back the old origin and client size; zoom is then only the default
    // 1.0, so callers must look at fitted first.
    out.origin = in.origin;
    out.lastClient = in.lastClient;
    const QSize client = EvenClientSize(in.client);
    const int W = client.width(), H = client.height();
    const double ew = in.extent.width(), eh = in.extent.height();
    // A collapsed window or an image without extent keeps the view it has:
    // a zero zoom would break every conversion that divides by it.
    if (W <= 0 || H <= 0 || !(ew > 0.0) || !(eh > 0.0))
        return out;

    auto centred = [&](int width, int height, double zoom) {
        // Integer division keeps the origin on whole pixels: a client 800 wide with a picture 601
        // wide gives 199 / 2 = 99.
        return QPointF((width - int(std::trunc(ew * zoom))) / 2, (height - int(std::trunc(eh * zoom))) / 2);
    };
    auto place = [&](double zoom, QPointF origin) {
        out.fitted = true;
        out.zoom = zoom;
        out.origin = origin;
        out.imageRect = QRect(RoundToInt(origin.x()), RoundToInt(origin.y()), int(std::trunc(ew * zoom)),
                              int(std::trunc(eh * zoom)));
    };

    if (in.maximised) {
        // After the full-width case below, lastClient holds the size asked for in windowGeometry,
        // so a resize to just that size ends here instead of fitting again.
        if (client == in.lastClient)
            return out;
        if (W >= in.availableScreenWidth) {
            // Leave room on the left for the floating windows.
            int w2 = in.availableScreenWidth - 160;
            if (w2 <= 0)
                return out;
            const double zoom = std::min(w2 / ew, H / eh);
            place(zoom, centred(w2, H, zoom));
            // The zoom above used the width before this step; a screen of 1367 gives 1207 there
            // and 1206 here.
            w2 -= w2 & 1;
            out.lastClient = QSize(w2, H);
            out.placeWindow = true;
            out.windowGeometry = QRect(160, 42, w2, H);
            return out;
        }
        const double zoom = std::min(W / ew, H / eh);
        place(zoom, centred(W, H, zoom));
    } else {
        const double zoom = std::min(W / ew, H / eh);
        place(zoom, in.fullScreen ? centred(W, H, zoom) : in.origin);
    }
    out.reapplyGeometry = client != in.lastClient;
    out.lastClient = client;
    return out;
}

QRect PaintedImageRect(double dw, double dh, double zoom, QPointF origin, bool realSpace, float physicalWidth,
                       float physicalHeight, float cellAngle)
{
    const int left = RoundToInt(origin.x()), top = RoundToInt(origin.y());
    const int right = RoundToInt(double(float(dw * zoom)) + origin.x());
    int bottom = RoundToInt(double(float(dh * zoom)) + origin.y());
    int y0 = top;
    const int width = right - left;
    // Calibrations that differ: draw with the physical proportions.
    if (realSpace && physicalWidth > 0.0f && physicalHeight > 0.0f && width > 0 && dw > 0.0 && dh > 0.0) {
        const double a = FoldedAngle(cellAngle);
        const double c = std::cos(a), s = std::sin(a);
        const double pw = physicalWidth, ph = physicalHeight;
        // Height over width of the sheared physical cell: at 90 degrees, 2 wide and 1 high gives
        // 0.5.
        const double u = ph * s / (ph * c + pw);
        const double v = (dh * zoom) / (dw * zoom);
        if (std::isfinite(u) && u > 0.0 && v > 0.0 && std::abs(u - v) / v > 0.001) {
            const int height = RoundToInt(width * u);
            // With width 200, u 0.5 and rows 0 to 200, the height becomes 100 and the picture runs
            // from 50 to 150.
            y0 = RoundToInt((top + bottom - height) / 2.0);
            bottom = y0 + height;
        }
    }
    return QRect(left, y0, width, bottom - y0);
}
