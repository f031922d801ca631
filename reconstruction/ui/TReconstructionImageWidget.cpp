/*
 * Draws three rectangular areas over an image view and lets the user pick, move and resize them
 * with the mouse. The working state is fRects, in image pixels; fFractions holds the areas
 * relative to the image size, and a resize of the view rebuilds the pixels from it. A press
 * chooses the area and the drag mode through HitArea, moves edit the rectangle of fCurrent, and
 * the release rounds it, cuts it and stores its fractions. SetAreas has to run after the image is
 * set; before that no area is drawn and presses go to the base class.
 */
#include "reconstruction/ui/TReconstructionImageWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/Rounding.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"

namespace reconstructionimagewidget {

// Indexed by the Area enum, so the order here has to follow it.
const QColor kAreaColors[3] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255)};

} // namespace reconstructionimagewidget

TReconstructionImageWidget::TReconstructionImageWidget(QWidget* parent) : TImageWidget(parent)
{
    // With tracking off, Qt sends move events only while a button is held down.
    setMouseTracking(false);
}

int TReconstructionImageWidget::ImageWidth() const { return Image() ? Image()->Width() : 0; }
int TReconstructionImageWidget::ImageHeight() const { return Image() ? Image()->Height() : 0; }

void TReconstructionImageWidget::SetAreas(const TIERecord* record)
{
    const double W = ImageWidth(), H = ImageHeight();
    fFractions = {record->reconstructionArea, record->comparisonArea, record->normalizationArea};
    for (int i = 0; i < 3; ++i) {
        const TDoubleRect& f = fFractions[std::size_t(i)];
        fRects[std::size_t(i)] = {double(RoundToInt(H * f.top)), double(RoundToInt(W * f.left)),
                                  double(RoundToInt(H * f.bottom)), double(RoundToInt(W * f.right))};
    }
    fCurrent = kReconstruction;
    fSelected = true;
    fHasAreas = true;
    update();
}

void TReconstructionImageWidget::SelectArea(int area)
{
    // The index goes straight into fRects and kAreaColors, so one outside the enum is ignored.
    if (area < 0 || area > 2)
        return;
    fCurrent = area;
    fSelected = true;
    update();
}

void TReconstructionImageWidget::SetAreaRect(int area, const TDoubleRect& r)
{
    if (area >= 0 && area < 3)
        fRects[std::size_t(area)] = r;
    update();
}

TDoubleRect TReconstructionImageWidget::Fractions(int area) const
{
    // Without an image both sizes are 0; the lower bound of 1 keeps the divisions defined.
    const double W = std::max(1, ImageWidth()), H = std::max(1, ImageHeight());
    const TDoubleRect& r = fRects[std::size_t(area)];
    return {r.top / H, r.left / W, r.bottom / H, r.right / W};
}

// Reading an area through the public getters comes here, so it also fixes what the next resize
// will restore; that is why those getters are not const.
TDoubleRect TReconstructionImageWidget::StoreFractions(int area)
{
    fFractions[std::size_t(area)] = Fractions(area);
    return fFractions[std::size_t(area)];
}

QRectF TReconstructionImageWidget::ScreenRect(int area) const
{
    // The two corners are mapped one by one, and normalized() makes width and height non-negative,
    // which the edge tests in HitArea rely on.
    const TDoubleRect& r = fRects[std::size_t(area)];
    QPointF a(r.left, r.top), b(r.right, r.bottom);
    ImageToScreen(a);
    ImageToScreen(b);
    return QRectF(a, b).normalized();
}

// Intersects an area with the reconstruction area. With the latter spanning 100 to 300, an area
// from 350 to 400 first becomes 350 to 300, is seen to be inverted, and ends as 100 to 300. The
// two axes are handled independently.
void TReconstructionImageWidget::CutToReconstructionArea(int area)
{
    const TDoubleRect& R = fRects[kReconstruction];
    TDoubleRect& a = fRects[std::size_t(area)];
    a.left = std::max(a.left, R.left);
    a.top = std::max(a.top, R.top);
    a.right = std::min(a.right, R.right);
    a.bottom = std::min(a.bottom, R.bottom);
    // An area that lay wholly outside takes the reconstruction area's
    // extent, never a rectangle turned inside out.
    if (a.left > a.right) {
        a.left = R.left;
        a.right = std::max(a.right, R.right);
    }
    if (a.left > a.right)
        a.right = R.right;
    if (a.top > a.bottom) {
        a.top = R.top;
        a.bottom = std::max(a.bottom, R.bottom);
    }
    if (a.top > a.bottom)
        a.bottom = R.bottom;
}

void TReconstructionImageWidget::paintEvent(QPaintEvent* event)
{
    TImageWidget::paintEvent(event);
    TImage* image = Image();
    // The areas are drawn on the image, not on its transform.
    if (!fHasAreas || !image || !image->IsRealSpace() || image->IsFourier())
        return;
    using reconstructionimagewidget::kAreaColors;
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    auto outline = [&](int area) {
        painter.setPen(QPen(kAreaColors[area], 2));
        painter.drawRect(ScreenRect(area));
    };
    // Painted back to front, so the reconstruction outline covers the others where edges coincide.
    for (int i : {int(kNormalization), int(kComparison), int(kReconstruction)})
        outline(i);
    // The current area: an inner frame in its colour, its outline again over
    // any edge it shares with another area, and green handles.
    const QRectF s = ScreenRect(fCurrent);
    painter.setPen(QPen(kAreaColors[fCurrent], 2));
    painter.drawRect(s.adjusted(2, 2, -2, -2).toRect());
    outline(fCurrent);
    if (!fSelected)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    const QPointF handles[8] = {s.topLeft(), QPointF(s.center().x(), s.top()), s.topRight(),
                                QPointF(s.right(), s.center().y()), s.bottomRight(),
                                QPointF(s.center().x(), s.bottom()), s.bottomLeft(), QPointF(s.left(), s.center().y())};
    // The squares are sized in screen pixels, so they look the same at any zoom, and they stay
    // within the slack of 4 that HitArea allows around a frame.
    for (const QPointF& h : handles)
        painter.drawRect(QRectF(h.x() - 3, h.y() - 3, 6, 6));
}

// Returns the area under a screen point, or -1, and writes mode only on a hit. Mode 1 is the
// inside; 2 to 9 run clockwise from the top left corner: 2 top left, 3 top, 4 top right, 5 right,
// 6 bottom right, 7 bottom, 8 bottom left, 9 left.
int TReconstructionImageWidget::HitArea(QPointF p, int* mode) const
{
    auto hit = [&](int area, bool inside) {
        const QRectF s = ScreenRect(area);
        const double slack = 4;
        if (!s.adjusted(-slack, -slack, slack, slack).contains(p))
            return 0;
        const bool l = std::abs(p.x() - s.left()) <= slack, r = std::abs(p.x() - s.right()) <= slack;
        const bool t = std::abs(p.y() - s.top()) <= slack, b = std::abs(p.y() - s.bottom()) <= slack;
        // Corners are tested before edges, because a point at a corner meets the test of both its
        // edges.
        if (t && l)
            return 2;
        if (t && r)
            return 4;
        if (b && r)
            return 6;
        if (b && l)
            return 8;
        if (t)
            return 3;
        if (r)
            return 5;
        if (b)
            return 7;
        if (l)
            return 9;
        return inside ? 1 : 0;
    };
    // The current area takes presses anywhere inside while it is selected;
    // otherwise, like the others, only on its frame.
    if (const int m = hit(fCurrent, fSelected)) {
        *mode = m;
        return fCurrent;
    }
    // Among the other areas the first hit in enum order wins.
    for (int i = 0; i < 3; ++i)
        if (i != fCurrent)
            if (const int m = hit(i, false)) {
                *mode = m;
                return i;
            }
    return -1;
}

void TReconstructionImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (!fHasAreas || !Image()) {
        TImageWidget::mousePressEvent(event);
        return;
    }
    int mode = 0;
    const int area = HitArea(event->position(), &mode);
    // A miss clears the drag mode and the selection but leaves fCurrent, so there is still a
    // current area for the size setters to act on.
    fDragMode = area >= 0 ? mode : 0;
    fSelected = area >= 0;
    fLast = event->position();
    if (area >= 0 && area != fCurrent) {
        fCurrent = area;
        emit areaChosen(area);
    }
    update();
}

void TReconstructionImageWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!fDragMode)
        return;
    // Both points are converted before subtracting, so the area follows the cursor at any zoom: at
    // twofold magnification 10 screen pixels move it by 5 image pixels.
    QPointF now = event->position(), before = fLast;
    ScreenToImage(now);
    ScreenToImage(before);
    const double dx = now.x() - before.x(), dy = now.y() - before.y();
    // The last position advances even when the area is held at a limit, so it moves off again as
    // soon as the cursor turns back.
    fLast = event->position();
    TDoubleRect r = fRects[std::size_t(fCurrent)];
    // The reconstruction area moves within the image, the other two within
    // the reconstruction area: they stop at its edges, keeping their size.
    const TDoubleRect lim = fCurrent == kReconstruction
                                ? TDoubleRect{0, 0, double(ImageHeight()), double(ImageWidth())}
                                : fRects[kReconstruction];
    const int m = fDragMode;
    if (m == 1) {
        const double w = r.right - r.left, h = r.bottom - r.top;
        r.left += dx;
        r.top += dy;
        // Position is clamped, then right and bottom are rebuilt from the saved size. With a limit
        // of 512 and a width of 100, a left edge dragged to 450 stops at 412.
        r.left = std::max(r.left, lim.left);
        r.top = std::max(r.top, lim.top);
        r.left = std::min(r.left, lim.right - w);
        r.top = std::min(r.top, lim.bottom - h);
        r.right = r.left + w;
        r.bottom = r.top + h;
    } else {
        // Corner modes take part in two of these four tests, edge modes in one. The outer clamp
        // leaves at least one pixel: with right at 200, a left edge dragged to 250 stops at 199.
        if (m == 2 || m == 8 || m == 9)
            r.left = std::min(std::max(r.left + dx, lim.left), r.right - 1);
        if (m == 4 || m == 5 || m == 6)
            r.right = std::max(std::min(r.right + dx, lim.right), r.left + 1);
        if (m == 2 || m == 3 || m == 4)
            r.top = std::min(std::max(r.top + dy, lim.top), r.bottom - 1);
        if (m == 6 || m == 7 || m == 8)
            r.bottom = std::max(std::min(r.bottom + dy, lim.bottom), r.top + 1);
    }
    fRects[std::size_t(fCurrent)] = r;
    // Sent for moves as well as resizes, with fractional pixels, since rounding waits for the
    // release.
    emit areaSizeChanged(r);
    update();
}

void TReconstructionImageWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (!fDragMode)
        return;
    fDragMode = 0;
    // The areas are cut from pixel arrays: a drag ends on whole pixels.
    for (TDoubleRect& r : fRects) {
        r.left = std::round(r.left);
        r.right = std::round(r.right);
        r.top = std::round(r.top);
        r.bottom = std::round(r.bottom);
    }
    // The reconstruction area's end cuts the other two to it; the end of
    // another area's drag cuts only that one.
    if (fCurrent == kReconstruction) {
        // Cutting follows the rounding, so the cut edges land on whole pixels too.
        CutToReconstructionArea(kComparison);
        CutToReconstructionArea(kNormalization);
        for (int i = 0; i < 3; ++i)
            StoreFractions(i);
    } else {
        CutToReconstructionArea(fCurrent);
        StoreFractions(fCurrent);
    }
    update();
}

void TReconstructionImageWidget::resizeEvent(QResizeEvent* event)
{
    TImageWidget::resizeEvent(event); // the image fitted to the view
    if (!fHasAreas || !Image())
        return;
    const double W = ImageWidth(), H = ImageHeight();
    for (int i = 0; i < 3; ++i) {
        const TDoubleRect& f = fFractions[std::size_t(i)];
        fRects[std::size_t(i)] = {double(int(H * f.top)), double(int(W * f.left)), double(int(H * f.bottom)),
                                  double(int(W * f.right))};
    }
    // A resize goes back to the reconstruction area. areaChosen is sent before areaSizeChanged, so
    // a listener knows which area the size belongs to.
    if (fCurrent != kReconstruction) {
        fCurrent = kReconstruction;
        emit areaChosen(kReconstruction);
    }
    emit areaSizeChanged(fRects[kReconstruction]);
    update();
}

void TReconstructionImageWidget::useEntireImage(bool on)
{
    // Only switching on acts; switching off leaves the rectangle as it is.
    if (!on || !Image())
        return;
    fRects[std::size_t(fCurrent)] = {0, 0, double(ImageHeight()), double(ImageWidth())};
    emit areaSizeChanged(fRects[std::size_t(fCurrent)]);
    update();
}

// Gives the current area a new width or height about its present centre. Text that is no whole
// number, or is below 32, is ignored, and a value above the image size is capped. At an edge the
// area is shifted, not shrunk: on 512 pixels, an area from 400 to 500 set to 200 would span 350 to
// 550 and ends as 312 to 512.
void TReconstructionImageWidget::SetExtent(bool horizontal, const QString& text)
{
    bool ok = false;
    int v = text.trimmed().toInt(&ok);
    if (!ok || v < 32 || !Image())
        return;
    const int limit = horizontal ? ImageWidth() : ImageHeight();
    v = std::min(v, limit);
    TDoubleRect& r = fRects[std::size_t(fCurrent)];
    // References into fRects, so one path serves both axes and assigning lo and hi changes the
    // area itself.
    double& lo = horizontal ? r.left : r.top;
    double& hi = horizontal ? r.right : r.bottom;
    const int centre = int((lo + hi) * 0.5);
    int start = centre - v / 2, end = start + v;
    if (start < 0) {
        start = 0;
        end = v;
    }
    if (end > limit) {
        start = limit - v;
        end = limit;
    }
    lo = start;
    hi = end;
    if (v > 100) {
        const TDoubleRect& R = fRects[kReconstruction];
        for (int i : {int(kComparison), int(kNormalization)}) {
            TDoubleRect& a = fRects[std::size_t(i)];
            if (horizontal) {
                a.left = std::max(a.left, R.left);
                a.right = std::min(a.right, R.right);
            } else {
                a.top = std::max(a.top, R.top);
                a.bottom = std::min(a.bottom, R.bottom);
            }
        }
    }
    update();
}

void TReconstructionImageWidget::setSelectionWidth(const QString& text) { SetExtent(true, text); }
void TReconstructionImageWidget::setSelectionHeight(const QString& text) { SetExtent(false, text); }
