/*
 * Draws peak lists and peak arrays and tests whether a point hits one of their peaks, in image
 * windows and in plots. Drawing and hit testing both branch on InPlot: in a plot a peak stands at
 * its scaled x and its value, placed by PlotPoint through the installed hooks; elsewhere it stands
 * at its x and y, converted by the object's own transforms. The two drawing functions save the
 * painter's state and restore it at the end, so pen and brush changes do not leak to the caller.
 */
#include "peaks/ui/PeakListDisplay.h"

#include <QPainter>
#include <QPen>
#include <cmath>

#include "core/DrawingHelpers.h"
#include "core/Rounding.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakOwnerImage.h"
#include "plots/TGraphWindow.h"

namespace peak_list_display {

QColor Colour(TRGBAColor c)
{
    QColor q;
    RGBAToQColor(&c, &q);
    return q;
}

// The plot's point of (x, value): the abscissa scaled by the plotted image's
// x scale (1 without an image).
bool PlotPoint(TObject* object, double x, double value, double* sx, double* sy)
{
    // False means that the window is no plot or that the conversion hook is not installed; callers
    // then skip the peak.
    TObjectHost* window = object->GetWindow();
    if (PeakWindowKind(window) != TGraphWindow::kKind || !PeakDisplayHooks().graphDataToScreen)
        return false;
    TImage* image = PeakOwnerImage(object, true);
    // Peak positions are in pixels but the plot's axis is in units: at an x scale of 0.5, a peak
    // at x = 40 is drawn at 20 on the axis.
    const double xs = image ? double(image->XScale()) : 1.0;
    PeakDisplayHooks().graphDataToScreen(window, xs * x, value, sx, sy);
    return true;
}

bool InPlot(TObject* object) { return PeakWindowKind(object->GetWindow()) == TGraphWindow::kKind; }

// Shape 1 is a cross, 0 a rectangle, and other values an ellipse. The cross uses only the centre
// and half length, the others only the rectangle, so a caller drawing crosses may pass an empty
// one.
void DrawMarker(QPainter* painter, int shape, const QRect& r, QPoint centre, int half)
{
    if (shape == 1) {
        painter->drawLine(centre.x() - half, centre.y(), centre.x() + half, centre.y());
        painter->drawLine(centre.x(), centre.y() - half, centre.x(), centre.y() + half);
    } else if (shape == 0) {
        painter->drawRect(r);
    } else {
        painter->drawEllipse(r);
    }
}

// Draws a red frame and a yellow one 2 pixels further out: a frame at left 10 and 8 wide gets a
// yellow one at left 8 and 12 wide. The old pen is put back because the next peak's marker is
// drawn with it.
void FrameSelected(QPainter* painter, const QRect& frame)
{
    QPen pen = painter->pen();
    const QPen before = pen;
    pen.setWidth(3);
    pen.setColor(Qt::red);
    painter->setPen(pen);
    painter->drawRect(frame);
    pen.setColor(Qt::yellow);
    painter->setPen(pen);
    painter->drawRect(frame.adjusted(-2, -2, 2, 2));
    painter->setPen(before);
}

// Rect from (left, top, right, bottom), each already rounded: its outline runs
// from left to right, so a square of side right - left is drawn that size.
QRect Sides(int left, int top, int right, int bottom)
{
    // normalized swaps sides that arrive in reverse order, so the rectangle never has a negative
    // size.
    return QRect(left, top, right - left, bottom - top).normalized();
}

} // namespace peak_list_display

void DrawPeakList(TPeakList* list, QPainter* painter)
{
    using namespace peak_list_display;
    if (!list || !painter)
        return;
    painter->save();
    // Without a brush, markers and selection frames stay outlines; a filled frame would cover the
    // marker drawn just before it.
    painter->setBrush(Qt::NoBrush);
    QPen pen(list->IsSelected() ? QColor(Qt::green) : Colour(list->colour));
    pen.setWidth(2);
    painter->setPen(pen);
    const int s = list->markerHalfSize;
    const bool plot = InPlot(list);
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* p = list->GetPeak(i);
        QRect r;
        QPoint centre;
        int half = s;
        QRect frame;
        if (plot) {
            double sx = 0, sy = 0;
            if (!PlotPoint(list, p->x, p->value, &sx, &sy))
                continue;
            r = Sides(RoundToInt(sx - s), RoundToInt(sy - s), RoundToInt(sx + s), RoundToInt(sy + s));
            centre = QPoint(RoundToInt(sx), RoundToInt(sy));
            // In a plot the selection frame is twice the marker's size: with s = 4 the marker is 8
            // pixels across and the frame 16. In an image both are the same rectangle.
            frame = Sides(RoundToInt(sx - 2 * s), RoundToInt(sy - 2 * s), RoundToInt(sx + 2 * s),
                          RoundToInt(sy + 2 * s));
        } else {
            // The box is given as top, left, bottom, right, hence y before x. It is in image
            // units, so the marker grows with the zoom, while in a plot it keeps its size in
            // pixels.
            TDoubleRect box{p->y - s, p->x - s, p->y + s, p->x + s};
            list->ObjectToScreen(box);
            r = Sides(RoundToInt(box.left), RoundToInt(box.top), RoundToInt(box.right), RoundToInt(box.bottom));
            QPointF c(p->x, p->y);
            list->ObjectToScreen(c);
            centre = QPoint(RoundToInt(c.x()), RoundToInt(c.y()));
            // Half the converted width keeps the cross in step with the box: with s = 4 at double
            // zoom the box is 16 pixels wide and each arm 8 long.
            half = RoundToInt(0.5 * (box.right - box.left));
            frame = r;
        }
        DrawMarker(painter, list->markerShape, r, centre, half);
        if (p->selected)
            FrameSelected(painter, frame);
    }
    painter->restore();
}

bool PeakListContains(TPeakList* list, QPoint point)
{
    using namespace peak_list_display;
    if (!list)
        return false;
    if (InPlot(list)) {
        for (int i = 0; i < list->GetCount(); ++i) {
            const TPeak* p = list->GetPeak(i);
            double sx = 0, sy = 0;
            if (PlotPoint(list, p->x, p->value, &sx, &sy)) {
                const double dx = point.x() - sx, dy = point.y() - sy;
                // The reach is the square root of 10, about 3.16 pixels: an offset of (3, 0) gives
                // 9 and hits, (3, 1) gives 10 and misses. The list's marker size plays no part.
                if (dx * dx + dy * dy < 10.0)
                    return true;
            }
        }
        return false;
    }
    // Here the point is taken into object coordinates, so the same limit is measured in image
    // units and covers more of the screen at higher zoom.
    QPointF o(point);
    list->ScreenToObject(o);
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* p = list->GetPeak(i);
        const double dx = o.x() - p->x, dy = o.y() - p->y;
        if (dx * dx + dy * dy < 10.0)
            return true;
    }
    return false;
}

void DrawPeakArray(TPeakArray* array, QPainter* painter)
{
    using namespace peak_list_display;
    if (!array || !painter)
        return;
    painter->save();
    QPen pen(array->IsSelected() ? QColor(Qt::green) : QColor(Qt::red));
    pen.setWidth(2);
    painter->setPen(pen);
    const bool plot = InPlot(array);
    for (int i = 0; i < array->GetCount(); ++i) {
        double sx = 0, sy = 0;
        if (plot) {
            if (!PlotPoint(array, array->x[std::size_t(i)], array->value[std::size_t(i)], &sx, &sy))
                continue;
        } else {
            QPointF c(array->x[std::size_t(i)], array->y[std::size_t(i)]);
            array->ObjectToScreen(c);
            sx = c.x();
            sy = c.y();
        }
        // Array entries are drawn as crosses with arms of 4 pixels at every zoom; unlike a list,
        // an array has no marker settings read here.
        DrawMarker(painter, 1, QRect(), QPoint(RoundToInt(sx), RoundToInt(sy)), 4);
    }
    painter->restore();
}

bool PeakArrayContains(TPeakArray* array, QPoint point)
{
    using namespace peak_list_display;
    if (!array)
        return false;
    const bool plot = InPlot(array);
    QPointF o(point);
    // Only the image case converts the point; in a plot it stays in screen pixels, to be compared
    // with PlotPoint's result.
    if (!plot)
        array->ScreenToObject(o);
    for (int i = 0; i < array->GetCount(); ++i) {
        if (plot) {
            double sx = 0, sy = 0;
            if (PlotPoint(array, array->x[std::size_t(i)], array->value[std::size_t(i)], &sx, &sy)) {
                const double dx = point.x() - sx, dy = point.y() - sy;
                if (dx * dx + dy * dy < 10.0)
                    return true;
            }
            continue;
        }
        // The entry's rounded position, the squared distance truncated.
        const double dx = o.x() - RoundToInt(array->x[std::size_t(i)]);
        const double dy = o.y() - RoundToInt(array->y[std::size_t(i)]);
        if (int(dx * dx + dy * dy) < 10)
            return true;
    }
    return false;
}
