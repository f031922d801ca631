// Mouse, keys and wheel of the crystal drawing widget: each event goes to the
// crystal first; what it leaves is done by the current tool. Selection tools
// (rectangle, polygon, oval, line) behave as in every drawing area.
#include "crystal/ui/TCrystalDrawingArea.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/floating/ZoomCursor.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "crystal/model/TCrystal.h"
#include "image/ImageEventSeams.h"

namespace {

enum TCrystalTool {
    kPointerTool = 0,
    kZoomTool = 1,
    kRectangleTool = 2,
    kPolygonTool = 4,
    kRulerTool = 5,
    kCrystalRotateTool = 9,
    kAtomInfoTool = 10,
    kOvalTool = 11,
    kAngleTool = 14,
    kHandTool = 19,
    kLineTool = 25,
    kRotateTool = 26,
};

bool IsSelectionTool(int tool)
{
    return tool == kRectangleTool || tool == kPolygonTool || tool == kOvalTool || tool == kLineTool;
}

} // namespace

void TCrystalDrawingArea::keyPressEvent(QKeyEvent* event)
{
    SetModifierFlags(event->modifiers());
    if ((event->modifiers() & Qt::AltModifier) && DrawingAreaTool() == kZoomTool)
        setCursor(ZoomCursor(true));
    if (!fCrystal)
        return;
    if (fCrystal->KeyDown(event)) {
        update();
        return;
    }
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (HasSelectedObject()) {
            DeleteSelectedObjects();
            fCurrentObject = nullptr;
            update();
        } else if (Selection() && Selection()->IsSelected()) {
            SetSelection(nullptr);
            update();
        }
        return;
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default:
        TDrawingArea::keyPressEvent(event);
        return;
    }
    if (HasSelectedObject())
        MoveSelectedObjects(dx, dy);
    else
        fCrystal->RotateByMouse(dx, dy, fShiftDown);
    update();
}

void TCrystalDrawingArea::keyReleaseEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Alt || event->key() == Qt::Key_AltGr) && DrawingAreaTool() == kZoomTool)
        setCursor(ZoomCursor(false));
    TDrawingArea::keyReleaseEvent(event);
}

void TCrystalDrawingArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!fCrystal || !InsideArea(at))
        return;
    const int tool = DrawingAreaTool();
    if (IsSelectionTool(tool)) {
        TDrawingArea::mousePressEvent(event);
        return;
    }
    fLastPoint = fCurrentPoint = at;
    if (event->button() != Qt::LeftButton)
        return;
    fMouseDown = true;
    SetModifierFlags(event->modifiers());
    if (fCrystal->MouseDown(event, tool)) {
        update();
        return;
    }
    QPoint p = at;
    TProjectedAtom picked;
    switch (tool) {
    case kPointerTool:
        // A press away from the selection lets it go, so the next drag pans;
        // a press on it grabs it for the drag.
        PointerTouchesSelection(at);
        if (Selection() && Selection()->IsSelected())
            break;
        if (TObject* hit = DisplayObjects() ? DisplayObjects()->FindAtPoint(at) : nullptr) {
            hit->SetSelected(true);
            fCurrentObject = hit;
        } else {
            DeselectAll();
            fCurrentObject = nullptr;
            fCrystal->SetSelected(fCrystal->PickAtom(&p, &picked));
        }
        break;
    case kZoomTool: {
        const float factor = ZoomToolFactor(fAltDown, fShiftDown);
        fZoom *= factor;
        fCrystal->Zoom(factor);
        break;
    }
    case kRulerTool: fCrystal->ReportDistance(&p, false); break;
    case kAtomInfoTool: fCrystal->ShowAtomInfo(&p, fAltDown); break;
    case kAngleTool: fCrystal->ReportAngle(&p, false); break;
    case kHandTool: fCrystal->PickAtom(&p, &picked); return;
    case kRotateTool: fCrystal->MouseDown(event, kCrystalRotateTool); break;
    default: return;
    }
    update();
}

void TCrystalDrawingArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!fCrystal)
        return;
    const int tool = DrawingAreaTool();
    if (IsSelectionTool(tool)) {
        TDrawingArea::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    fCurrentPoint = at;
    if (fCrystal->MouseMove(event, tool)) {
        update();
        return;
    }
    const int dx = at.x() - fLastPoint.x(), dy = at.y() - fLastPoint.y();
    switch (tool) {
    case kPointerTool:
        if (Selection() && Selection()->IsSelected())
            Selection()->MouseMove(event, 0);
        else
            fCrystal->OffsetBy(float(dx), float(dy));
        break;
    case kRotateTool:
        if (event->modifiers() & Qt::AltModifier)
            fCrystal->OffsetBy(float(dx), float(dy));
        else
            fCrystal->RotateByMouse(dx, dy, event->modifiers() & Qt::ShiftModifier);
        break;
    case kHandTool: fCrystal->OffsetBy(float(dx), float(dy)); break;
    default: return;
    }
    update();
    fLastPoint = at;
}

void TCrystalDrawingArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (const int tool = DrawingAreaTool(); IsSelectionTool(tool)) {
        // A rectangle or oval release hands over to the pointer, also when
        // it left no selection; the release ending a double click does nothing.
        const bool ends = !fDoubleClicked && MouseIsDown();
        TDrawingArea::mouseReleaseEvent(event);
        if (ends && (tool == kRectangleTool || tool == kOvalTool))
            SetDrawingAreaTool(0);
        return;
    }
    if (fDoubleClicked) {
        fDoubleClicked = false;
        return;
    }
    fMouseDown = false;
}

void TCrystalDrawingArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!fCrystal)
        return;
    const int tool = DrawingAreaTool();
    if (IsSelectionTool(tool)) {
        TDrawingArea::mouseDoubleClickEvent(event);
        return;
    }
    fDoubleClicked = true;
    if (fCrystal->MouseDoubleClick(event, tool)) {
        update();
        return;
    }
    fLastPoint = fCurrentPoint = event->position().toPoint();
    if (tool == kZoomTool) {
        fCrystal->FitDisplayRect(rect());
        fZoom = 1.0;
        update();
    }
}

void TCrystalDrawingArea::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!fCrystal)
        return;
    const float factor = WheelStepZoom(event->angleDelta().y());
    if (factor == 1.0f)
        return;
    fCrystal->MouseWheel(event);
    if (TObject* selected = DisplayObjects() ? DisplayObjects()->FindSelected() : nullptr)
        selected->Zoom(factor);
    update();
}
