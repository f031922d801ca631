/*
 * Lays an adjustable rectangle over the image view and turns mouse and key input into changes of
 * it. The rectangle is kept in image pixels and converted to view pixels for drawing and hit
 * testing, so it follows the view's mapping. A press stores the mode from HitTest and an anchor,
 * moves recompute the rectangle from both, and the release rounds it and calls fOnAreaReleased.
 * Events that do not concern the area go on to TImageWidget.
 */
#include "refinement/ui/TImageComparisonWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/floating/ToolWindow.h"
#include "image/TImage.h"

TImageComparisonWidget::TImageComparisonWidget(QWidget* parent) : TImageWidget(parent)
{
    setMouseTracking(false);
}

// Zero without an image, which makes SetComparisonRect clamp right and bottom to at most 0; the
// image has to be set first.
int TImageComparisonWidget::ImageWidth() const { return Image() ? Image()->Width() : 0; }
int TImageComparisonWidget::ImageHeight() const { return Image() ? Image()->Height() : 0; }

void TImageComparisonWidget::SetComparisonRect(TIntRect& r)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, ImageWidth());
    r.bottom = std::min(r.bottom, ImageHeight());
    // The braces fill the struct in the order top, left, bottom, right.
    fArea = {double(r.top), double(r.left), double(r.bottom), double(r.right)};
    fHasArea = true;
    fSelected = false;
    fHighlight = false;
    fDragMode = 0;
    RemoveSelection();
    update();
}

void TImageComparisonWidget::AdoptArea()
{
    fSelected = false;
    fHighlight = false;
    update();
}

QRectF TImageComparisonWidget::ScreenArea() const
{
    QPointF a(fArea.left, fArea.top), b(fArea.right, fArea.bottom);
    ImageToScreen(a);
    ImageToScreen(b);
    return QRectF(a, b).normalized();
}

// Works in view pixels, so the grab distance is the same at any zoom. Edge midpoints are tested
// before corners and win on a small frame: at a width of 6, a press on the top-left corner lies 3
// from the top midpoint and returns 3, not 2.
int TImageComparisonWidget::HitTest(QPointF p) const
{
    if (!fHasArea)
        return 0;
    const QRectF s = ScreenArea();
    const double slack = 4.0;
    // Handles (8 x 8 pixels on the corners and the edge midpoints) take a
    // press whether or not the area is selected: a corner grabbed at once resizes.
    const QPointF c = s.center();
    const struct {
        QPointF at;
        int mode;
    } handles[8] = {{{c.x(), s.top()}, 3},   {{s.left(), c.y()}, 9},  {{c.x(), s.bottom()}, 7},
                    {{s.right(), c.y()}, 5}, {s.topLeft(), 2},        {s.topRight(), 4},
                    {s.bottomLeft(), 8},     {s.bottomRight(), 6}};
    for (const auto& h : handles)
        if (std::abs(p.x() - h.at.x()) <= slack && std::abs(p.y() - h.at.y()) <= slack)
            return h.mode;
    if (fSelected)
        return s.contains(p) ? 1 : 0;
    // Not selected: only the frame takes the press.
    const QRectF outer = s.adjusted(-slack, -slack, slack, slack), inner = s.adjusted(slack, slack, -slack, -slack);
    // Up to 8 pixels wide or high, the inner rectangle is empty or inverted and the whole area
    // counts as frame. The size check is needed because QRectF::contains also accepts points in a
    // rectangle of negative width.
    return outer.contains(p) && !(inner.width() > 0 && inner.height() > 0 && inner.contains(p)) ? 1 : 0;
}

void TImageComparisonWidget::paintEvent(QPaintEvent* event)
{
    TImageWidget::paintEvent(event);
    if (!fHasArea || !Image())
        return;
    QPainter painter(this);
    const QColor normal(255, 255, 0), highlight(0, 0, 255);
    const QRectF s = ScreenArea();
    painter.setPen(QPen(fSelected || fHighlight ? highlight : normal, 3.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(s);
    if (!fSelected)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    const QPointF c = s.center();
    for (const QPointF& h : {s.topLeft(), QPointF(c.x(), s.top()), s.topRight(), QPointF(s.right(), c.y()),
                             s.bottomRight(), QPointF(c.x(), s.bottom()), s.bottomLeft(), QPointF(s.left(), c.y())})
        painter.drawRect(QRectF(h.x() - 4, h.y() - 4, 8, 8));
}

void TImageComparisonWidget::mousePressEvent(QMouseEvent* event)
{
    // The area answers the pointer tool; the selection tool draws a rubber band over it.
    const int mode = GetCurrentTool() == 0 ? HitTest(event->position()) : 0;
    if (!mode) {
        // Only the selection ends here. fHighlight stays, so an area changed but not yet adopted
        // remains blue.
        if (fSelected) {
            fSelected = false;
            update();
        }
        TImageWidget::mousePressEvent(event);
        return;
    }
    fSelected = true;
    fDragMode = mode;
    QPointF p = event->position();
    ScreenToImage(p);
    // The anchor is what stays: the opposite corner or edge; a move keeps its last point.
    const TDoubleRect& r = fArea;
    // An edge drag uses one coordinate of its anchor: for mode 3 that is the bottom, and x is
    // ignored by mouseMoveEvent.
    switch (mode) {
    case 2: fAnchor = {r.right, r.bottom}; break;
    case 4: fAnchor = {r.left, r.bottom}; break;
    case 6: fAnchor = {r.left, r.top}; break;
    case 8: fAnchor = {r.right, r.top}; break;
    case 3: fAnchor = {r.left, r.bottom}; break;
    case 7: fAnchor = {r.left, r.top}; break;
    case 5: fAnchor = {r.left, r.top}; break;
    case 9: fAnchor = {r.right, r.top}; break;
    default: fAnchor = p; break;
    }
    update();
}

void TImageComparisonWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!fDragMode) {
        TImageWidget::mouseMoveEvent(event);
        return;
    }
    QPointF p = event->position();
    ScreenToImage(p);
    const double W = ImageWidth(), H = ImageHeight();
    const double x = std::clamp(p.x(), 0.0, W), y = std::clamp(p.y(), 0.0, H);
    TDoubleRect& r = fArea;
    const int m = fDragMode;
    // The anchor follows the pointer even when the step was cut short. With left at 10, a move by
    // -25 stops at 0, and moving back by 5 gives 5 at once. The clamps need an area that lies
    // within the image, otherwise their bounds would cross.
    if (m == 1) {
        // Moved as a whole, kept inside the image at its size.
        const double dx = std::clamp(p.x() - fAnchor.x(), -r.left, W - r.right);
        const double dy = std::clamp(p.y() - fAnchor.y(), -r.top, H - r.bottom);
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        fAnchor = p;
    } else {
        // Sorting pointer and anchor lets the sides swap. With the anchor at 100, x = 40.7 gives
        // 40 to 100 and x = 130.2 gives 100 to 130.
        if (m != 3 && m != 7) {
            r.left = std::floor(std::min(x, fAnchor.x()));
            r.right = std::floor(std::max(x, fAnchor.x()));
        }
        if (m != 5 && m != 9) {
            r.top = std::floor(std::min(y, fAnchor.y()));
            r.bottom = std::floor(std::max(y, fAnchor.y()));
        }
    }
    fHighlight = true;
    update();
}

void TImageComparisonWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!fDragMode) {
        TImageWidget::mouseReleaseEvent(event);
        return;
    }
    fDragMode = 0;
    // A move can leave fractions; the image limits are whole numbers, so rounding cannot push a
    // side past them.
    for (double* v : {&fArea.left, &fArea.top, &fArea.right, &fArea.bottom})
        *v = std::round(*v);
    fHighlight = true;
    update();
    // Called last, so the handler sees the finished rectangle and its call of AdoptArea is not
    // undone by the highlight set above. A plain click on the area calls it too.
    if (fOnAreaReleased)
        fOnAreaReleased();
}

void TImageComparisonWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!arrow || !fHasArea || !fSelected || fDragMode || !Image()) {
        TImageWidget::keyPressEvent(event);
        return;
    }
    // One view pixel in image pixels; the area keeps to whole pixels.
    QPointF a(0.0, 0.0), b(1.0, 1.0);
    // The difference of two mapped points cancels the scroll offset. If one view pixel spans 4
    // image pixels the step is 4; if it spans 0.25, rounding gives 0 and the minimum of 1 applies.
    ScreenToImage(a);
    ScreenToImage(b);
    const double stepX = std::max(1.0, std::round(std::abs(b.x() - a.x())));
    const double stepY = std::max(1.0, std::round(std::abs(b.y() - a.y())));
    TDoubleRect& r = fArea;
    const double W = ImageWidth(), H = ImageHeight();
    double dx = key == Qt::Key_Left ? -stepX : key == Qt::Key_Right ? stepX : 0.0;
    double dy = key == Qt::Key_Up ? -stepY : key == Qt::Key_Down ? stepY : 0.0;
    // Kept inside the image at its size.
    dx = std::clamp(dx, -r.left, std::max(0.0, W - r.right));
    dy = std::clamp(dy, -r.top, std::max(0.0, H - r.bottom));
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    // Marks the change as not adopted; unlike a mouse release, a key does not call
    // fOnAreaReleased.
    fHighlight = true;
    update();
    event->accept();
}
