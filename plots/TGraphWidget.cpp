#include "plots/TGraphWidget.h"

#include "app/floating/ToolWindow.h"
#include "image/TImage.h"
#include "plots/GraphCursor.h"
#include "plots/GraphTextFile.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TSimpleGraphOptionsWindow.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace {
constexpr int kWidgetZoomTool = 1;
TPlotPaintOptions DefaultWidgetOptions()
{
    TPlotPaintOptions o;
    o.viewport = TPlotViewport{0.1f, 0.11f, 0.9f, 0.91f};
    o.widgetTicks = true;
    o.errorBars = false;
    return o;
}
} // namespace

TGraphWidget::TGraphWidget(QWidget* parent) : QWidget(parent)
{
    ClearGraph();
    fPlot.styles.assign(1, DefaultPlotStyle());
    fPlot.styles[0].graphStyle = kGraphFilled;
}

TGraphWidget::~TGraphWidget()
{
    delete fOptionsWindow.data();
    delete fSimpleOptionsWindow.data();
    fCursor.reset();
}

void TGraphWidget::ClearGraph()
{
    fCursor.reset();
    fPlot = TPlotData{};
    fImage.reset();
    fPoints.clear();
    fPointListMode = false;
    fOptions = DefaultWidgetOptions();
    setMouseTracking(true);
}

void TGraphWidget::SetImage(TImage* image)
{
    fCursor.reset();
    delete fOptionsWindow.data();
    fImage.reset(image);
    fPoints.clear();
    fPointListMode = false;
    if (fImage)
        LoadCurvesFromImage(*fImage, fPlot);
    else
        fPlot = TPlotData{};
}

void TGraphWidget::AddPoint(double x, double y)
{
    if (!fPointListMode) {
        fPoints.clear();
        fImage.reset();
    }
    fPointListMode = true;
    AddPointToPlot(fPlot, fPoints, x, y);
    update();
}

bool TGraphWidget::SetYValues(const float* values, int count)
{
    const int p = fPlot.width;
    if (!values || fPlot.curveCount < 1 || p <= 0 || count < p)
        return false;
    fCursor.reset();
    std::copy(values, values + p, fPlot.Y(0));
    fPlot.pointCounts[0] = p;
    if (fImage && fImage->GetArray() && !fImage->GetArray()->IsComplex() && fImage->Width() >= p)
        std::copy(values, values + p, fImage->GetArray()->At(0, 0));
    const float x0 = fPlot.xMin, x1 = fPlot.xMax, y0 = fPlot.yMin, y1 = fPlot.yMax;
    ComputeExtremes(fPlot);
    fPlot.xMin = x0, fPlot.xMax = x1, fPlot.yMin = y0, fPlot.yMax = y1;
    update();
    return true;
}

void TGraphWidget::UpdateGraphData(bool resetRanges)
{
    if (!fImage)
        return;
    if (RecomputeCurves(*fImage, fPlot, resetRanges))
        fCursor.reset();
    DataChanged();
}

void TGraphWidget::SetActiveGraph(int index)
{
    if (!fImage || index < 0 || index >= fPlot.curveCount)
        return;
    fPlot.activeGraph = index;
    if (!fPlot.argand)
        ReleaseCursor();
    update();
}

void TGraphWidget::ResetView()
{
    fPlot.xMin = fPlot.dataXMin, fPlot.xMax = fPlot.dataXMax;
    fPlot.yMin = fPlot.dataYMin, fPlot.yMax = fPlot.dataYMax;
    // Equal extremes would leave nothing to show.
    if (!(fPlot.xMax > fPlot.xMin) || !(fPlot.yMax > fPlot.yMin))
        FitShownRanges(fPlot);
    DataChanged();
}

void TGraphWidget::DataChanged()
{
    if (fCursor)
        fCursor->Refresh(fPlot, CurrentView(), CursorPoints());
    if (fOptionsWindow)
        fOptionsWindow->UpdateFromPlot();
    update();
}

void TGraphWidget::ReleaseCursor()
{
    fCursor.reset();
    update();
}

TPlotView TGraphWidget::CurrentView() const { return PlotViewFor(size(), fOptions); }

void TGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (fPointListMode ? fPoints.size() < 2 : (!fImage && fPlot.IsEmpty()))
        return;
    TPlotPaintOptions o = fOptions;
    o.fillBackground = false;
    o.pointList = fPointListMode ? &fPoints : nullptr;
    if (fImage && fImage->GetArray() && fImage->GetArray()->IsComplex() && !fPlot.xFromData && !fPointListMode)
        o.modeLabel = ComplexModeLabel(fImage->GetComplexDisplayMode());
    const TPlotView view = PaintPlot(painter, size(), fPlot, o);
    painter.setClipRect(QRect(QPoint(view.frame.left, view.frame.top), QPoint(view.frame.right, view.frame.bottom)));
    if (fCursor)
        fCursor->Draw(painter, fPlot, view);
    if (fZoomRectActive) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(fZoomRect.normalized());
    }
}

QImage TGraphWidget::RenderPlot(QSize size) const
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    TPlotPaintOptions o = fOptions;
    o.pointList = fPointListMode ? &fPoints : nullptr;
    PaintPlot(painter, size, fPlot, o);
    return picture;
}

void TGraphWidget::resizeEvent(QResizeEvent* event)
{
    fCursor.reset();
    QWidget::resizeEvent(event);
}

void TGraphWidget::mousePressEvent(QMouseEvent* event)
{
    if (!fToolsEnabled || event->button() != Qt::LeftButton)
        return;
    fDown = true;
    const QPoint p = event->position().toPoint();
    const TPlotView view = CurrentView();
    if (GetCurrentTool() == kWidgetZoomTool) {
        fZoomRectActive = fZoomEnabled && view.frame.Contains(p);
        fZoomRect = QRect(p, p);
        return;
    }
    if (fPlot.argand || (!fImage && !fPointListMode))
        return;
    if (!view.frame.Contains(p)) {
        ReleaseCursor();
        return;
    }
    if (!fCursor || !fCursor->StripContains(p))
        fCursor = std::make_unique<TGraphCursor>(fPlot, view, p, CursorPoints());
    update();
}

void TGraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!fDown || !fToolsEnabled)
        return;
    const QPoint p = event->position().toPoint();
    if (fZoomRectActive) {
        fZoomRect.setBottomRight(p);
        update();
        return;
    }
    if (!fCursor)
        return;
    const TPlotView view = CurrentView();
    if (!fCursor->StripContains(p))
        fCursor = std::make_unique<TGraphCursor>(fPlot, view, QPoint(p.x(), view.frame.top), CursorPoints());
    fCursor->MoveTo(fPlot, view, p, CursorPoints());
    update();
}

void TGraphWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!fDown)
        return;
    fDown = false;
    if (GetCurrentTool() == kWidgetZoomTool && fZoomEnabled) {
        const QRect r = fZoomRect.normalized();
        const bool big = fZoomRectActive && r.width() > 16 && r.height() > 16;
        fZoomRectActive = false;
        const TPlotView view = CurrentView();
        if (big) {
            ZoomToPixelRect(fPlot, view, r);
        } else {
            const QPointF at = ScreenToData(fPlot, view, event->position().x(), event->position().y());
            const bool shift = event->modifiers() & Qt::ShiftModifier, alt = event->modifiers() & Qt::AltModifier;
            ZoomAbout(fPlot, at.x(), at.y(), ClickZoomFactor(shift, alt));
        }
        DataChanged();
    }
}

void TGraphWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    if (GetCurrentTool() != kWidgetZoomTool)
        return;
    fCursor.reset();
    ResetViewRanges(fPlot, fImage ? fImage->XScale() : 0.0f);
    DataChanged();
    SetCurrentTool(0);
}

void TGraphWidget::wheelEvent(QWheelEvent* event)
{
    if (!fImage && !fPointListMode)
        return;
    event->accept();
    if (!fZoomEnabled)
        return;
    const double f = WheelZoomFactor(event->angleDelta().y());
    if (f == 0.0)
        return;
    const QPointF at = ScreenToData(fPlot, CurrentView(), event->position().x(), event->position().y());
    ZoomAbout(fPlot, at.x(), at.y(), f);
    update();
}

void TGraphWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!fOptionsWindow) {
        fOptionsWindow = new TGraphOptionsWindow(
            &fPlot, [this] { update(); }, [this](int i) { SetActiveGraph(i); }, this);
        fOptionsWindow->setWindowFlag(Qt::Tool, true);
        fOptionsWindow->SetActiveGraphField(fPlot.activeGraph);
        fOptionsWindow->UpdateFromPlot();
        fOptionsWindow->move(event->globalPos());
    }
    fOptionsWindow->show();
    fOptionsWindow->raise();
}

QByteArray TGraphWidget::DataText() const
{
    if (fPointListMode && !fPoints.empty())
        return PointListText(fPoints);
    return GraphDataText(fPlot, false);
}

bool TGraphWidget::WriteGraphData(const QString& path, QString& error) const
{
    return WriteTextFile(path, DataText(), error);
}

TSimpleGraphOptionsWindow* TGraphWidget::OpenSimpleOptionsWindow(TPlotStyle* record)
{
    if (!fSimpleOptionsWindow) {
        fSimpleOptionsWindow = new TSimpleGraphOptionsWindow(this, record, this);
        fSimpleOptionsWindow->setWindowFlag(Qt::Tool, true);
    }
    fSimpleOptionsWindow->show();
    fSimpleOptionsWindow->raise();
    return fSimpleOptionsWindow;
}
