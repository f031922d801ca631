#include "crystal/ui/CCrystalWidget.h"

#include "core/Rounding.h"
#include "core/TObject.h"
#include "crystal/model/CCrystal.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

CCrystalWidget::CCrystalWidget(QWidget* parent) : TDrawingArea(parent) { SetSelection(nullptr); }

CCrystalWidget::~CCrystalWidget()
{
    if (fCrystal && fCrystal->mWidget == this) {
        fCrystal->mWidget = nullptr;
        fCrystal->mCommander = nullptr;
    }
}

void CCrystalWidget::SetCrystal(CCrystal* crystal)
{
    if (fCrystal && fCrystal->mWidget == this) {
        fCrystal->mWidget = nullptr;
        fCrystal->mCommander = nullptr;
    }
    fCrystal = crystal;
    if (crystal) {
        crystal->mWidget = this;
        crystal->mCommander = this;
        crystal->SetDrawingArea(this);
        crystal->SetParentWidget(this);
        crystal->SetModelRect(rect());
    }
    update();
}

void CCrystalWidget::SetViewDirection(double u, double v, double w, double t)
{
    if (!fCrystal)
        return;
    fCrystal->SetViewDirection({u, v, w, t});
    update();
}

TIntRect CCrystalWidget::CellRect() const
{
    if (!fCrystal)
        return {};
    double origin[2], a[2], b[2];
    fCrystal->ModelToScreen({0, 0, 0}, origin);
    fCrystal->ModelToScreen({1, 0, 0}, a);
    fCrystal->ModelToScreen({0, 1, 0}, b);
    // The corners of b and a swap roles when the view has turned a to the left,
    // so that left <= right and top <= bottom always hold.
    const double* topLeft = b;
    const double* bottomRight = a;
    if (!(a[0] > origin[0]))
        std::swap(topLeft, bottomRight);
    TIntRect r{RoundToInt(topLeft[0]), RoundToInt(topLeft[1]), RoundToInt(bottomRight[0]), RoundToInt(bottomRight[1])};
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

void CCrystalWidget::InitCellSelection()
{
    if (!fCrystal)
        return;
    TIntRect r = CellRect();
    if (TObject* selection = SetSelectionRect(r))
        selection->SetSelected(true);
}

void CCrystalWidget::SelectWholeCell()
{
    InitCellSelection();
    update();
}

void CCrystalWidget::selectPointerTool() { SetDrawingAreaTool(0); }
void CCrystalWidget::selectZoomTool() { SetDrawingAreaTool(1); }
void CCrystalWidget::selectMeasureTool() { SetDrawingAreaTool(5); }
void CCrystalWidget::selectRotateTool() { SetDrawingAreaTool(26); }
void CCrystalWidget::selectHandTool() { SetDrawingAreaTool(19); }

void CCrystalWidget::paintEvent(QPaintEvent*)
{
    if (!fCrystal)
        return;
    QPainter painter(this);
    painter.setBackground(palette().color(backgroundRole()));
    const QRect inset = rect().adjusted(1, 1, -1, -1);
    painter.drawRect(inset);
    fCrystal->Draw(&painter);
    DrawObjects(&painter);
    const QColor bg = painter.background().color();
    const bool dark = 0.3 * bg.redF() + 0.59 * bg.greenF() + 0.11 * bg.blueF() < 0.4;
    painter.setPen(QPen(dark ? QColor::fromRgbF(0.7, 0.7, 0.7) : QColor(Qt::black), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inset);
}

void CCrystalWidget::resizeEvent(QResizeEvent* event)
{
    TDrawingArea::resizeEvent(event);
    if (fCrystal)
        fCrystal->SetModelRect(rect());
}

void CCrystalWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    fPressPoint = fLastPoint = fCurrentPoint = at;
    if (!fCrystal)
        return;
    SetModifierFlags(event->modifiers());
    if (event->modifiers() & Qt::AltModifier)
        return; // Alt-dragging pans
    QPoint p = at;
    switch (DrawingAreaTool()) {
    case 1:
        fCrystal->Zoom((event->modifiers() & Qt::ShiftModifier) ? 2.0f : 1.1f);
        break;
    case 5:
        fCrystal->MeasureDistance(&p);
        break;
    case 6:
    case 15:
        fCrystal->ShowMessage(kNoRefinementText);
        break;
    case 10:
        fCrystal->ShowAtomInfo(&p);
        break;
    case 14:
        fCrystal->MeasureAngle(&p);
        break;
    default:
        return;
    }
    update();
}

void CCrystalWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (fCrystal && (event->buttons() & Qt::LeftButton)) {
        const int tool = DrawingAreaTool();
        const bool alt = event->modifiers() & Qt::AltModifier;
        const bool panTool = tool == 0 || tool == 2 || tool == 3 || tool == 9 || tool == 25 || tool == 26;
        if ((alt && panTool) || tool == 19) {
            fCrystal->Offset(at.x() - fLastPoint.x(), fLastPoint.y() - at.y());
            update();
        } else if (tool == 9 || tool == 26) {
            fCrystal->RotateByMouse(at.x() - fLastPoint.x(), at.y() - fLastPoint.y(),
                                    event->modifiers() & Qt::ShiftModifier);
            update();
        }
    }
    fLastPoint = at;
}

void CCrystalWidget::mouseReleaseEvent(QMouseEvent* event)
{
    fCurrentPoint = event->position().toPoint();
    update();
}

void CCrystalWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (fCrystal && fCrystal->MouseDoubleClick(event, DrawingAreaTool()))
        update();
}

void CCrystalWidget::wheelEvent(QWheelEvent* event)
{
    if (!fCrystal || !Switches().zoom) {
        event->accept();
        return;
    }
    const float factor = float(std::pow(1.2, event->angleDelta().y() / 240.0));
    if (std::fabs(1.0f - factor) < 0.01f) {
        event->ignore();
        return;
    }
    fCrystal->Zoom(factor);
    event->accept();
    update();
}
