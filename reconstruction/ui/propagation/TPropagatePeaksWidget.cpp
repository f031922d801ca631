#include "reconstruction/ui/propagation/TPropagatePeaksWidget.h"

#include "app/floating/ToolWindow.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "peaks/TPeakList.h"
#include "plots/PlotPrimitives.h"
#include "plots/TGraphStyleBox.h"
#include "plots/TSimpleGraphOptionsWindow.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace propagatepeakswidget {

constexpr int kPointerTool = 0, kZoomTool = 1, kHandTool = 19;
// A pan starts only this far inside the plot rectangle.
constexpr int kPanInset = 16;
// A zoom rectangle this small or smaller in either direction is a click.
constexpr int kSmallestZoomRect = 16;

} // namespace propagatepeakswidget

using namespace propagatepeakswidget;

TPropagatePeaksWidget::TPropagatePeaksWidget(QWidget* parent) : TDrawingArea(parent)
{
    setObjectName(QStringLiteral("peaksWidget"));
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(200, 200);
    setMouseTracking(true);
    InitPlotStyle(fStyle);
    fStyle.graphStyle = kGraphPointsLine;
    fStyle.color = TRGBAColor{0.0f, 0.0f, 140.0f / 255.0f, 1.0f};
}

QColor TPropagatePeaksWidget::PeakColor(int i, int m, const TRGBAColor& base)
{
    const QColor c = QColor::fromRgbF(base.red, base.green, base.blue);
    double h = std::max(0.0, double(c.hsvHueF())) + (m > 0 ? double(i) / m : 0.0);
    h -= std::floor(h);
    return QColor::fromHsvF(float(h), c.hsvSaturationF(), c.valueF());
}

QColor TPropagatePeaksWidget::PeakColor(int i, int m) const { return PeakColor(i, m, fStyle.color); }

void TPropagatePeaksWidget::SetPeakList(const TPeakList* list)
{
    fPeakStyles.clear();
    const int m = list ? list->GetCount() : 0;
    const TRGBAColor base = DefaultPlotStyle().color;
    for (int i = 0; i < m; ++i) {
        TPlotStyle style = DefaultPlotStyle();
        style.graphStyle = kGraphPoints;
        const QColor c = PeakColor(i, m, base);
        style.color = TRGBAColor{float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
        fPeakStyles.push_back(style);
    }
    update();
}

void TPropagatePeaksWidget::CurveStyleEdited()
{
    update();
    emit curveStyleChanged();
}

void TPropagatePeaksWidget::CurveFieldEdited(const TPlotStyleChange& change)
{
    // Each peak's curve keeps its colour and every field not edited.
    for (TPlotStyle& style : fPeakStyles)
        change(style);
    update();
    emit curveStyleChanged();
}

void TPropagatePeaksWidget::SetDataWindow(const float window[4], const float* view)
{
    std::copy(window, window + 4, fData);
    if (!view) {
        ResetView();
        return;
    }
    std::copy(view, view + 4, fView);
    update();
}

void TPropagatePeaksWidget::ResetView()
{
    for (int i = 0; i < 4; ++i)
        fView[i] = fData[i];
    update();
}

QRect TPropagatePeaksWidget::PlotRectOf(QSize size)
{
    const int w = size.width(), h = size.height();
    const int left = int(0.1 * w), right = int(w - 0.05 * w), top = int(0.075 * h), bottom = int(h - 0.075 * h);
    // Its width and height are right - left and bottom - top, the plot's
    // scale in the mapping between data and pixels.
    return QRect(left, top, right - left, bottom - top);
}

void TPropagatePeaksWidget::VisibleWindow(double window[4]) const
{
    // The peaks plot keeps equal units per pixel; the columns plot stretches
    // its window over the plot rectangle.
    if (fColumns) {
        for (int i = 0; i < 4; ++i)
            window[i] = fView[i];
        return;
    }
    EqualUnitsWindow(window);
}

void TPropagatePeaksWidget::EqualUnitsWindow(double window[4]) const
{
    // The larger scale of the two wins.
    const QRect r = PlotRect();
    const double sx = (fView[1] - fView[0]) / std::max(1, r.width());
    const double sy = (fView[3] - fView[2]) / std::max(1, r.height());
    const double s = std::max(sx, sy) > 0 ? std::max(sx, sy) : 1e-3;
    window[0] = fView[0];
    window[1] = fView[0] + s * r.width();
    window[2] = fView[2];
    window[3] = fView[2] + s * r.height();
}

QPointF TPropagatePeaksWidget::DataToScreen(QPointF data) const
{
    double v[4];
    VisibleWindow(v);
    const QRect r = PlotRect();
    return {r.left() + (data.x() - v[0]) / (v[1] - v[0]) * r.width(),
            r.top() + (v[3] - data.y()) / (v[3] - v[2]) * r.height()};
}

QPointF TPropagatePeaksWidget::ScreenToData(QPointF screen) const
{
    double v[4];
    VisibleWindow(v);
    const QRect r = PlotRect();
    return {v[0] + (screen.x() - r.left()) / std::max(1, r.width()) * (v[1] - v[0]),
            v[3] - (screen.y() - r.top()) / std::max(1, r.height()) * (v[3] - v[2])};
}

int TPropagatePeaksWidget::PeakAt(QPointF screen) const
{
    if (!HasPlot())
        return -1;
    const int m = fAnalysis->PeakCount(), n = fAnalysis->FocusValueCount();
    for (int p = 0; p < m; ++p)
        for (int j = 0; j < n; ++j) {
            const std::complex<float> v = fAnalysis->Sample(p, j);
            const QPointF s = DataToScreen(QPointF(v.real(), v.imag()));
            const double dx = s.x() - screen.x(), dy = s.y() - screen.y();
            if (dx * dx + dy * dy <= 25.0)
                return p;
        }
    return -1;
}

void TPropagatePeaksWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!HasPlot()) {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
        return;
    }
    // The plot primitives over the whole widget: viewport 0.1 .. 0.95 across
    // and 0.075 .. 0.925 up, the visible plane with equal units per pixel.
    double v[4];
    VisibleWindow(v);
    SetPlotDeviceSize(width(), height());
    SetPlotViewportOrigin(0.1f, 0.075f);
    SetPlotViewportSize(0.85f, 0.85f);
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    DrawPlotFrame(&painter, nullptr);
    SetPlotRangeAndDrawAxes(&painter, float(v[0]), float(v[1]), float(v[2]), float(v[3]), false, false, nullptr);
    const QRect plot = QRect(NormalisedToPlotPixel(0.1f, 0.925f), NormalisedToPlotPixel(0.95f, 0.075f)).normalized();
    const auto pixel = [](double x, double y) { return QPoint(PlotXToPixel(float(x)), PlotYToPixel(float(y))); };
    const auto colour = [](const QColor& c) {
        return TRGBAColor{float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
    };
    const TRGBAColor yellow{1, 1, 0, 1};
    const TPropagationAnalysis& a = *fAnalysis;
    const int m = a.PeakCount(), n = a.FocusValueCount();
    const auto drawCurve = [&](const std::vector<QPointF>& points, int p, bool highlighted) {
        std::vector<float> xs, ys;
        for (const QPointF& q : points) {
            xs.push_back(float(q.x()));
            ys.push_back(float(q.y()));
        }
        if (!highlighted) {
            TPlotStyle style = p < int(fPeakStyles.size()) ? fPeakStyles[std::size_t(p)] : fStyle;
            if (p >= int(fPeakStyles.size()))
                style.color = colour(PeakColor(p, m));
            PlotStyledCurve(&painter, xs.data(), ys.data(), int(xs.size()), style);
            return;
        }
        SetPenWidth3(&painter);
        PlotCurve(&painter, xs.data(), ys.data(), int(xs.size()), 0,
                  p < int(fPeakStyles.size()) ? fPeakStyles[std::size_t(p)].graphStyle : fStyle.graphStyle, &yellow);
        SetPenWidth(&painter, 1);
    };
    const auto trajectory = [&](int p) {
        std::vector<QPointF> points;
        for (int j = 0; j < n; ++j)
            points.emplace_back(a.Sample(p, j).real(), a.Sample(p, j).imag());
        return points;
    };
    const bool fittedOnly = fOptions.showOnlyFittedPeaks && a.CosineFitPoints().size() == std::size_t(m);
    if (!fOptions.showCentersOnly || fittedOnly) {
        for (int p = 0; p < m; ++p)
            drawCurve(fittedOnly ? a.CosineFitPoints()[std::size_t(p)] : trajectory(p), p, false);
        if (fHighlighted >= 0 && fHighlighted < m)
            drawCurve(fittedOnly ? a.CosineFitPoints()[std::size_t(fHighlighted)] : trajectory(fHighlighted),
                      fHighlighted, true);
    }
    // Largest steps: circles of 0.02 data units about the point after each.
    if (a.LargestSteps().size() == std::size_t(m))
        for (int p = 0; p < m; ++p) {
            const std::complex<float> z = a.Sample(p, a.LargestSteps()[std::size_t(p)] + 1);
            TPlotStyle style = DefaultPlotStyle();
            style.lineWidth = p == fHighlighted ? 3 : 2;
            style.color = p == fHighlighted ? yellow : colour(PeakColor(p, m));
            PlotCircle(&painter, z.real(), z.imag(), 0.02f, style);
        }
    painter.setClipRect(plot);
    const auto cross = [&](QPoint c) {
        DrawPixelLine(&painter, c + QPoint(-4, 0), c + QPoint(4, 0));
        DrawPixelLine(&painter, c + QPoint(0, -4), c + QPoint(0, 4));
    };
    const auto circle = [&](const TPropagationCircle& c) {
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(pixel(c.cx - c.r, c.cy + c.r), pixel(c.cx + c.r, c.cy - c.r)).normalized());
    };
    // The column plot's pens: circles and disc outlines 2 wide, the centre
    // circle and the lines to the intersections black.
    const int outline = fColumns ? 2 : 1;
    const auto disc = [&](QPoint c, const QColor& fill) {
        painter.setPen(QPen(Qt::black, outline));
        painter.setBrush(fill);
        painter.drawEllipse(c, 6, 6);
        painter.setBrush(Qt::NoBrush);
    };
    if (a.Circles().size() == std::size_t(m) && fOptions.showCircles)
        for (int p = 0; p < m; ++p) {
            const TPropagationCircle& c = a.Circles()[std::size_t(p)];
            if (!c.fitted)
                continue;
            painter.setPen(QPen(p == fHighlighted ? QColor(Qt::yellow) : PeakColor(p, m), outline));
            if (!(fColumns && fOptions.showCentersOnly))
                circle(c);
            cross(pixel(c.cx, c.cy));
        }
    if (a.HasCenterCircle() && (fOptions.showCenterCircle || fOptions.showCentersOnly)) {
        painter.setPen(QPen(fColumns ? Qt::black : Qt::red, 3));
        circle(a.CenterCircle());
        cross(pixel(a.CenterCircle().cx, a.CenterCircle().cy));
    }
    painter.setPen(QPen(Qt::black, 1));
    if (fOptions.useClickedEstimate && fClicked.IsSet())
        disc(pixel(fClicked.x, fClicked.y), Qt::green);
    const TPropagationPoint common = a.CommonPoint();
    if (common.IsSet() && fOptions.showCommonPoint) {
        if (fOptions.showDiagonals && a.Intersections().size() == std::size_t(m)) {
            painter.setPen(QPen(fColumns ? Qt::black : Qt::cyan, 1));
            for (const QPointF& q : a.Intersections())
                PlotLine(&painter, float(common.x), float(common.y), float(q.x()), float(q.y()));
        }
        disc(pixel(common.x, common.y), Qt::yellow);
        if (fOptions.showInitialEstimates) {
            const TPropagationPoint e = fOptions.useClickedEstimate ? fClicked : a.FoundPoint();
            if (e.IsSet()) {
                painter.setPen(QPen(Qt::black, fOptions.useClickedEstimate ? 1 : 4));
                cross(pixel(e.x, e.y));
            }
        }
    }
    painter.setClipping(false);
    // The axes once more over everything.
    painter.setPen(QPen(Qt::black, 1));
    DrawPlotAxes(&painter, false, false, nullptr);
    // Annotations over the curves, within the plot.
    painter.setClipRect(plot);
    DrawObjects(&painter);
    if (fSelection)
        fSelection->Draw(&painter);
    if (!fZoomRect.isEmpty()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(fZoomRect);
    }
}

void TPropagatePeaksWidget::StartStretch(QPointF at)
{
    // Bands of 10 pixels along the plot's edges (not its corners) stretch
    // that axis; elsewhere the drag pans.
    // The rectangle's right and bottom edges lie a width and a height from its
    // left and top (QRect's right() and bottom() are one pixel short of them).
    const QRect r = PlotRect();
    const double left = r.left(), top = r.top(), right = left + r.width(), bottom = top + r.height();
    const bool alongX = at.x() >= left + 10 && at.x() <= right - 10;
    const bool alongY = at.y() >= top + 10 && at.y() <= bottom - 10;
    fStretchX = alongX && (std::fabs(at.y() - bottom) <= 10 || std::fabs(at.y() - top) <= 10);
    fStretchY = !fStretchX && alongY && (std::fabs(at.x() - left) <= 10 || std::fabs(at.x() - right) <= 10);
    // Otherwise the drag pans, each move only while the pointer is well inside
    // the plot (StretchOrPan).
    fDragging = true;
}

void TPropagatePeaksWidget::mousePressEvent(QMouseEvent* event)
{
    if (!HasPlot() || event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    fLast = fPressed = at;
    fModifiers = event->modifiers();
    if (fClickToSet) {
        fClickToSet = false;
        emit pointClicked(ScreenToData(at));
        return;
    }
    const int tool = GetCurrentTool();
    if (tool == kZoomTool) {
        fZooming = true;
        fZoomRect = QRect(at.toPoint(), QSize(0, 0));
        return;
    }
    if (tool == kHandTool) {
        StartStretch(at);
        return;
    }
    // The column plot's pointer does nothing.
    if (tool != kPointerTool || fColumns)
        return;
    // An annotation under the press is grabbed: the drag moves it.
    fDraggingObject = false;
    if (TObject* hit = DisplayObjects() ? DisplayObjects()->FindAtPoint(at.toPoint()) : nullptr) {
        if (!hit->IsSelected()) {
            DeselectAll();
            hit->SetSelected(true);
        }
        fCurrentObject = hit;
        fMouseDown = true;
        fAltCloned = false;
        fLastPoint = fCurrentPoint = at.toPoint();
        hit->MouseDown(event, kPointerTool);
        fDraggingObject = true;
        update();
        return;
    }
    fCurrentObject = nullptr;
    if (fSelection) {
        // As in the image view: a press outside deselects it, a press on an
        // unselected one selects it and ends there. A press inside the
        // selected one still picks the trajectory under it; the drag then
        // moves the selection.
        const bool was = fSelection->IsSelected();
        PointerTouchesSelection(at.toPoint());
        if (fSelection->IsSelected()) {
            fMouseDown = true;
            fLastPoint = fCurrentPoint = at.toPoint();
            fDraggingObject = was;
            update();
            if (was)
                PickPeak(at);
            return;
        }
        update();
    }
    // A press on a trajectory picks it and still grips the plot: the drag
    // that follows pans as from empty ground.
    PickPeak(at);
    StartStretch(at);
}

void TPropagatePeaksWidget::PickPeak(QPointF at)
{
    // A press away from every trajectory picks none (-1).
    const int row = PeakAt(at);
    if (row == fHighlighted)
        return;
    fHighlighted = row;
    update();
    emit peakPicked(row);
}

void TPropagatePeaksWidget::StretchOrPan(QPointF now)
{
    const QRect r = PlotRect();
    const double Pw = r.width(), Ph = r.height();
    const double dx = now.x() - fLast.x(), dy = now.y() - fLast.y();
    fLast = now;
    double v[4];
    VisibleWindow(v);
    if (fStretchX || fStretchY) {
        // The far limit moves by the data units per pixel between the near edge and the
        // pointer, times the movement; the other axis keeps the same units per pixel.
        // At the near edge itself there is no such ratio: the move is skipped.
        const QPointF d = ScreenToData(now);
        if (fStretchX && now.x() - r.left() > 1) {
            const double xmax = v[1] - (d.x() - v[0]) / (now.x() - r.left()) * dx;
            if (xmax > v[0]) {
                v[1] = xmax;
                v[3] = v[2] + (v[1] - v[0]) / Pw * Ph;
            }
        } else if (fStretchY && now.y() - r.top() > 1) {
            const double ymax = v[3] - (v[3] - d.y()) / (r.top() - now.y()) * dy;
            if (ymax > v[2]) {
                v[3] = ymax;
                v[1] = v[0] + (v[3] - v[2]) / Ph * Pw;
            }
        }
        std::copy(v, v + 4, fView);
        update();
        return;
    }
    // A pan needs a grip well inside the plot (edges included): on the axes' labels or
    // in the corners a move does nothing.
    const QRectF inner = QRectF(r).adjusted(kPanInset, kPanInset, -kPanInset, -kPanInset);
    if (now.x() < inner.left() || now.x() > inner.right() || now.y() < inner.top() || now.y() > inner.bottom())
        return;
    const double sx = (v[1] - v[0]) * dx / Pw, sy = (v[3] - v[2]) * dy / Ph;
    v[0] -= sx;
    v[1] -= sx;
    v[2] += sy;
    v[3] += sy;
    std::copy(v, v + 4, fView);
    update();
}

void TPropagatePeaksWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF now = event->position();
    if (!(event->buttons() & Qt::LeftButton)) {
        // Edges included: the rectangle's width runs from left to right.
        const QRect r = PlotRect();
        if (HasPlot() && now.x() >= r.left() && now.x() <= r.left() + r.width() && now.y() >= r.top()
            && now.y() <= r.top() + r.height())
            emit mouseOver(ScreenToData(now));
        return;
    }
    fModifiers = event->modifiers();
    if (fDraggingObject) {
        // The area's pointer drag: the grabbed object (a copy once with Alt)
        // or the selection follows.
        TDrawingArea::mouseMoveEvent(event);
        return;
    }
    if (fZooming) {
        // Pixels dragged over, not the pixels the corners cover.
        const QPointF a = fPressed, b = now;
        fZoomRect = QRect(QPoint(int(std::min(a.x(), b.x())), int(std::min(a.y(), b.y()))),
                          QSize(int(std::fabs(b.x() - a.x())), int(std::fabs(b.y() - a.y()))));
        update();
        return;
    }
    if (fDragging)
        StretchOrPan(now);
}

void TPropagatePeaksWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (fDraggingObject) {
        fDraggingObject = false;
        if (fCurrentObject && fCurrentObject != fSelection)
            fCurrentObject->MouseUp(event, kPointerTool);
        TDrawingArea::mouseReleaseEvent(event);
    }
    fMouseDown = false;
    if (fZooming) {
        const QRect z = fZoomRect;
        fZooming = false;
        fZoomRect = QRect();
        if (z.width() > kSmallestZoomRect && z.height() > kSmallestZoomRect) {
            // The longer side of the rectangle fills the plot, centred on it.
            const QRect r = PlotRect();
            const QPointF a = ScreenToData(QPointF(z.left(), z.top()));
            const QPointF b = ScreenToData(QPointF(z.left() + z.width(), z.top() + z.height()));
            const double cx = (a.x() + b.x()) / 2, cy = (a.y() + b.y()) / 2;
            const double s = std::max((b.x() - a.x()) / r.width(), (a.y() - b.y()) / r.height());
            fView[0] = cx - s * r.width() / 2;
            fView[1] = cx + s * r.width() / 2;
            fView[2] = cy - s * r.height() / 2;
            fView[3] = cy + s * r.height() / 2;
            update();
        } else {
            const bool shift = fModifiers & Qt::ShiftModifier, alt = fModifiers & Qt::AltModifier;
            const double f = alt ? (shift ? 0.5 : 1.0 / 1.1) : (shift ? 2.0 : 1.1);
            ZoomAbout(ScreenToData(event->position()), f);
        }
    }
    fDragging = fStretchX = fStretchY = false;
}

void TPropagatePeaksWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // A selected annotation under the pointer takes the request.
    if (TObject* hit = DisplayObjects() ? DisplayObjects()->FindAtPoint(event->pos()) : nullptr;
        hit && hit->IsSelected() && hit->ContextMenu(event))
        return;
    if (!fOptionsWindow) {
        fOptionsWindow = new TSimpleGraphOptionsWindow(nullptr, &fStyle, this);
        fOptionsWindow->setWindowFlag(Qt::Tool);
        // The window edits the record; the plot redraws after each change
        // and every other view of the record follows.
        TGraphStyleBox* box = fOptionsWindow->StyleBox();
        connect(box, &TGraphStyleBox::fieldEdited, this, &TPropagatePeaksWidget::CurveFieldEdited);
        connect(this, &TPropagatePeaksWidget::curveStyleChanged, box, &TGraphStyleBox::ReadRecord);
    }
    fOptionsWindow->move(event->globalPos());
    fOptionsWindow->show();
    fOptionsWindow->raise();
    event->accept();
}

void TPropagatePeaksWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    if (!HasPlot())
        return;
    ResetView();
    if (fColumns) {
        // The whole data window, made equal in units per pixel.
        double v[4];
        EqualUnitsWindow(v);
        std::copy(v, v + 4, fView);
    }
}

void TPropagatePeaksWidget::ZoomAbout(QPointF data, double f)
{
    double v[4];
    VisibleWindow(v);
    fView[0] = data.x() - (data.x() - v[0]) / f;
    fView[1] = data.x() + (v[1] - data.x()) / f;
    fView[2] = data.y() - (data.y() - v[2]) / f;
    fView[3] = data.y() + (v[3] - data.y()) / f;
    update();
}

void TPropagatePeaksWidget::wheelEvent(QWheelEvent* event)
{
    const int a = event->angleDelta().y();
    if (!HasPlot() || std::abs(a) < 6)
        return;
    ZoomAbout(ScreenToData(event->position()), std::pow(1.2, a / 240.0));
    event->accept();
}

void TPropagatePeaksWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fColumns)
        return; // the columns plot follows the new size at the next paint
    const QSize before = event->oldSize();
    if (!before.isValid() || before.isEmpty())
        return;
    // The lower-left corner stays and so does the scale: the new width and
    // height show more or less of the plane.
    const QRect was = PlotRectOf(before), now = PlotRect();
    const double sx = (fView[1] - fView[0]) / std::max(1, was.width());
    const double sy = (fView[3] - fView[2]) / std::max(1, was.height());
    const double s = std::max(sx, sy);
    if (!(s > 0) || !std::isfinite(s))
        return;
    fView[1] = fView[0] + s * now.width();
    fView[3] = fView[2] + s * now.height();
}

void TPropagatePeaksWidget::keyPressEvent(QKeyEvent* event)
{
    // Keys move or delete a selected annotation; otherwise they belong to
    // the window.
    if (HasSelectedObject() || (fSelection && fSelection->IsSelected())) {
        TDrawingArea::keyPressEvent(event);
        return;
    }
    QWidget::keyPressEvent(event);
}
