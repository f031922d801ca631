// The display window's mouse: a press picks the object under the pointer
// (Shift adds to or removes from the selection with the pointer tool); a drag
// moves crystals with the pointer and hand tools and turns them with the
// rotate tool (Shift about the viewing axis, Alt moves instead); an Alt-drag
// with the pointer leaves the object and drags a copy. A rectangle
// or oval selects the objects it meets when released; the line tool draws a
// line. Other tools (zoom, question, angle, ...) pick the object under the
// pointer as the pointer does and hand it the press. A double-click goes to
// the selected object under the pointer, the wheel and a pinch to every
// selected object, the context menu to the object under the pointer; a hover
// over the current image reads out its pixel.
#include "simulation/windows/TDisplayWindow.h"

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/RectConversions.h"
#include "core/TCommander.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/DrawnLines.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSimulation.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace display_window_mouse {

enum : int {
    kPointer = 0, kZoom = 1, kRectSelection = 2, kPolygonSelection = 4, kRuler = 5, kRotate = 9, kOvalSelection = 11,
    kColour = 17, kHand = 19, kLine = 25, kLineTrace = 26
};

bool IsCrystalView(std::uint32_t kind) { return kind == 'crys' || kind == 'spec' || kind == 'xsec' || kind == 'diff'; }
bool IsImage(std::uint32_t kind) { return kind == 'imag' || kind == 'simg' || kind == 'sect' || kind == 'stim'; }
bool IsRegionTool(int tool) { return tool == kRectSelection || tool == kOvalSelection || tool == kPolygonSelection; }

// Which result of the series a simulated picture is: thickness and focus of
// an image, thickness of an exit wave or diffractogram; empty otherwise.
QString SeriesPositionText(const TImage& image)
{
    const QString a = QStringLiteral(" \u00c5");
    const TObjectInfo* info = image.GetInfo();
    if (auto* i = dynamic_cast<const TImageInfo*>(info))
        return QStringLiteral("T = ") + FormatNumber(i->thickness) + a + QStringLiteral(", F = ")
            + FormatNumber(i->focus) + a;
    if (auto* w = dynamic_cast<const TExitWaveInfo*>(info))
        return QStringLiteral("T = ") + FormatNumber(w->thickness) + a;
    if (auto* d = dynamic_cast<const TDiffractoGramInfo*>(info))
        return QStringLiteral("T = ") + FormatNumber(d->thickness) + a;
    return QString();
}

bool HoldsOneObject(const TDisplayObjectList* list)
{
    return list && list->GetHeadNode() && !list->GetHeadNode()->older;
}

// The pixel (column, row) of an image drawn in `r` under the point; false off
// the image. Oblique cells lean by the cell angle; the step along a row is the
// drawn pixel size, height / (ny sin(angle)): height / ny reads the wrong pixel.
bool PixelUnder(const TImage& image, const QRect& r, QPoint p, int* column, int* row)
{
    const int nx = image.Width(), ny = image.Height();
    if (nx <= 0 || ny <= 0 || r.width() <= 0 || r.height() <= 0)
        return false;
    const double xd = p.x() - r.left(), yd = p.y() - r.top(), h = r.height();
    const double angle = image.CellAngle();
    if (angle == 90.0f || !(angle > 0.0f && angle < 180.0f)) {
        *column = int(std::floor(xd * nx / r.width()));
        *row = int(std::floor(yd * ny / h));
    } else {
        const double t = angle * std::numbers::pi / 180.0;
        const double shift = angle > 90.0 ? -std::cos(t) / std::sin(t) * h : 0.0;
        *column = int(std::lround((xd - shift - yd / std::tan(t)) / (h / (ny * std::sin(t)))));
        *row = int(std::lround(ny * yd / h));
    }
    return *column >= 0 && *row >= 0 && *column < nx && *row < ny;
}

} // namespace display_window_mouse

using namespace display_window_mouse;

void TDisplayWindow::mousePressEvent(QMouseEvent* e)
{
    SetModifierFlags(e->modifiers());
    const int tool = GetCurrentTool();
    const bool draws = IsRegionTool(tool) || tool == kLine;
    if (e->button() != Qt::LeftButton || (!fDisplayObjects && !draws)) {
        BecomeFront();
        TWindow::mousePressEvent(e);
        fCurrentObject = fSelectedObject;
        return;
    }
    if (gFrontWindow != this)
        WindowActivated(e);
    BecomeFront();
    const QPoint pos = e->position().toPoint();
    if (pos.x() < 0 || pos.x() > width() || pos.y() < 0 || pos.y() > height())
        return;
    fPressPoint = fLastPoint = fCurrentPoint = pos;
    fButtonDown = true;
    fAltCloneDone = false;
    fCurrentObject = nullptr;
    TObject* hit = fDisplayObjects ? fDisplayObjects->FindAtPoint(pos) : nullptr;
    if (!hit) {
        ShowLineTraceToolIcon();
        DeselectAll();
        fSelectedObject = nullptr;
    } else {
        // The palette's shared button offers what the picked object can do:
        // turn a crystal view, trace a line over an image.
        if (IsCrystalView(hit->GetType()))
            ShowRotateToolIcon();
        else
            ShowLineTraceToolIcon();
        if (fShiftHeld && tool == kPointer) {
            if (hit->IsSelected()) {
                hit->SetSelected(false);
                fSelectedObject = nullptr;
                QWidget::update();
                return;
            }
        } else if (!hit->IsSelected()) {
            DeselectAll();
        }
        fCurrentObject = hit;
        hit->SetSelected(true);
        fSelectedObject = hit;
        // The picked object says what it is (a tile its result, thickness and focus);
        // a picked image shows its own values and levels in the image control.
        ShowObjectInfo(hit);
        if (IsImage(hit->GetType()))
            FollowImageInControlWindow(dynamic_cast<TImage*>(hit), true);
    }
    const bool selected = fSelectedObject != nullptr;
    SetEnabled("actionCopy", selected);
    SetEnabled("actionCut", selected);
    SetEnabled("actionDuplicate", selected);
    if (IsRegionTool(tool)) {
        PressWithSelectionTool(tool, pos);
    } else if (tool == kLine) {
        if (fCurrentObject)
            fCurrentObject->MouseDown(e, tool);
        DeselectAll();
        auto* line = new TLine(QPointF(pos), this);
        AddDrawnLine(this, line);
        fCurrentObject = fSelectedObject = line;
    } else if (!hit) {
        return;
    } else if (tool == kRotate || tool == kLineTrace) {
        const std::uint32_t kind = hit->GetType();
        if (IsCrystalView(kind))
            hit->MouseDown(e, kRotate);
        else if (IsImage(kind))
            hit->MouseDown(e, kLineTrace);
    } else {
        // Any other tool (question, angle, ...) goes to the picked object too.
        hit->MouseDown(e, tool);
    }
    QWidget::update();
}

void TDisplayWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (!fButtonDown && fDisplayObjects)
        ShowPixelUnder(e->position().toPoint());
    const int tool = GetCurrentTool();
    if (tool == kLine && fButtonDown && fDisplayObjects) {
        // The line being drawn follows the pointer with its end.
        SetModifierFlags(e->modifiers());
        fCurrentPoint = e->position().toPoint();
        if (fCurrentPoint == fLastPoint)
            return;
        if (TObject* line = fDisplayObjects->FindOfType(TLine::kLineKind, 0)) {
            line->MouseMove(e, kPointer);
            ShowObjectInfo(line);
        }
        QWidget::update();
        fLastPoint = fCurrentPoint;
        return;
    }
    const bool ours = tool == kPointer || tool == kRotate || tool == kLineTrace || tool == kHand || tool == kRuler;
    if (!ours || !fButtonDown || !fCurrentObject || !fDisplayObjects || !fDisplayObjects->Contains(fCurrentObject)) {
        const QPoint last = fLastPoint;
        TWindow::mouseMoveEvent(e);
        // A region or zoom drag reports like any other drag.
        if (fButtonDown && fDisplayObjects && fCurrentPoint != last) {
            if (fCurrentObject)
                ShowObjectInfo(fCurrentObject);
            else if (fCurrentSelection && fCurrentSelection->IsSelected())
                ShowObjectInfo(fCurrentSelection);
        }
        return;
    }
    SetModifierFlags(e->modifiers());
    fCurrentPoint = e->position().toPoint();
    const int dx = fCurrentPoint.x() - fLastPoint.x(), dy = fCurrentPoint.y() - fLastPoint.y();
    if (dx == 0 && dy == 0)
        return;
    const std::uint32_t kind = fCurrentObject->GetType();
    switch (tool) {
    case kPointer:
        if (fAltHeld && !fAltCloneDone) {
            // Alt leaves the object where it is and drags a copy of it, once
            // the pointer is clear of the press.
            const QPoint d = fCurrentPoint - fPressPoint;
            if (fCurrentObject != fSelectedObject || int(std::hypot(d.x(), d.y())) <= 10)
                return;
            TObject* copy = fCurrentObject->Clone();
            if (!copy)
                return;
            fAltCloneDone = true;
            fCurrentObject->SetSelected(false);
            TWindow::AddDisplayObject(copy);
            copy->SetParentWidget(this);
            copy->SetSelected(true);
            fCurrentObject = fSelectedObject = copy;
            copy->MouseDown(e, kPointer);
            on_actionEditMenuAboutToShow();
        }
        if (fDisplayObjects->CountSelected() == 1) {
            // A crystal view is moved whole; other objects, a diffraction
            // pattern with its centre and spots among them, drag as they do themselves.
            if (kind == 'crys' || kind == 'spec' || kind == 'xsec')
                fCurrentObject->Offset(dx, dy);
            else
                fCurrentObject->MouseMove(e, kPointer);
        } else {
            for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
                if (n->object->IsSelected())
                    n->object->Offset(dx, dy);
        }
        break;
    case kRuler:
        // A measurement being dragged keeps its anchor at the press.
        if (fCurrentObject->MouseMove(e, kRuler)) {
            QWidget::update();
            return;
        }
        break;
    case kRotate:
    case kLineTrace:
        if (IsCrystalView(kind)) {
            if (!fCurrentObject->MouseMove(e, tool)) {
                if (fAltHeld)
                    fCurrentObject->Offset(dx, dy);
                else
                    fCurrentObject->RotateByMouse(dx, dy, fShiftHeld);
            }
        } else if (IsImage(kind)) {
            fCurrentObject->MouseMove(e, kLineTrace);
        }
        break;
    case kHand:
        for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
            if (n->object->IsSelected())
                n->object->Offset(dx, dy);
        break;
    default: break;
    }
    QWidget::update();
    fLastPoint = fCurrentPoint;
    ShowObjectInfo(fCurrentObject);
}

void TDisplayWindow::mouseReleaseEvent(QMouseEvent* e)
{
    // The release that ends a double-click, or of a press that was not ours.
    if (fDoubleClicked || !fButtonDown) {
        TWindow::mouseReleaseEvent(e);
        return;
    }
    SetModifierFlags(e->modifiers());
    const bool current = fCurrentObject && fDisplayObjects && fDisplayObjects->Contains(fCurrentObject);
    if (!current)
        fCurrentObject = nullptr;
    switch (const int tool = GetCurrentTool()) {
    case kRectSelection:
    case kOvalSelection: SelectObjectsInSelection(); break;
    case kPolygonSelection:
        if (auto* polygon = dynamic_cast<TSelection*>(fCurrentSelection); polygon && polygon->IsFinished()) {
            polygon->SetFinished(true, false);
            SetCurrentTool(kPointer);
        }
        QWidget::update();
        break;
    case kRuler:
        if (fCurrentObject) {
            fCurrentObject->MouseUp(e, kRuler);
        } else if (auto* ruler = dynamic_cast<TLine*>(FindDisplayObject(TLine::kRulerKind));
                   ruler && !ruler->IsCompleted() && PlaceDrawnLine(this, ruler)) {
            fSelectedObject = ruler;
        }
        QWidget::update();
        break;
    case kLine:
        if (auto* line = dynamic_cast<TLine*>(FindDisplayObject(TLine::kLineKind));
            line && !line->IsCompleted() && PlaceDrawnLine(this, line))
            fSelectedObject = line;
        QWidget::update();
        break;
    case kRotate:
    case kLineTrace:
        if (fCurrentObject && IsImage(fCurrentObject->GetType()))
            FinishImageTrace(e);
        else if (fCurrentObject)
            fCurrentObject->MouseUp(e, tool);
        break;
    default:
        if (fCurrentObject)
            fCurrentObject->MouseUp(e, tool);
        break;
    }
    fCurrentObject = fSelectedObject;
    TWindow::mouseReleaseEvent(e);
}

void TDisplayWindow::SelectObjectsInSelection()
{
    auto* region = dynamic_cast<TSelection*>(fCurrentSelection);
    if (!region)
        return;
    if (!region->IsEmptyRegion()) {
        SelectObjectsInRect(DoubleRectToIntRect(region->ScreenRect()));
        SetCurrentTool(kPointer);
    }
    // The region only picks: it does not stay in the window.
    SetCurrentSelection(nullptr);
    const bool selected = fSelectedObject != nullptr;
    SetEnabled("actionCopy", selected);
    SetEnabled("actionCut", selected);
    SetEnabled("actionDuplicate", selected);
    QWidget::update();
}

void TDisplayWindow::FinishImageTrace(QMouseEvent* e)
{
    auto* image = dynamic_cast<TImage*>(fCurrentObject);
    if (!image)
        return;
    image->MouseUp(e, kLineTrace);
    if (!image->IsSelected()) {
        DeselectAll();
        image->SetSelected(true);
    }
    fSelectedObject = image;
    if (auto* trace = dynamic_cast<TCommander*>(image->GetSelection()))
        trace->AddListenerForCode(this, 'cMrk');
    QWidget::update();
    SetCurrentTool(kPointer);
}

bool TDisplayWindow::HandleMessage(TMessage* message)
{
    if (message && message->code == 'cMrk') {
        QWidget::update();
        return true;
    }
    return TWindow::HandleMessage(message);
}

void TDisplayWindow::ShowPixelUnder(QPoint p)
{
    if (!fCurrentObject || !fDisplayObjects->Contains(fCurrentObject))
        return;
    const std::uint32_t kind = fCurrentObject->GetType();
    auto* image = dynamic_cast<TImage*>(fCurrentObject);
    if ((kind != 'imag' && kind != 'simg' && kind != 'sect') || !image || !image->GetArray())
        return;
    int column = 0, row = 0;
    if (!PixelUnder(*image, fCurrentObject->GetRect(), p, &column, &row))
        return;
    const TArray* a = image->GetArray();
    if (image->IsComplex())
        ShowAmplitudePhaseInfo(column, row, a->ValueAt(float(column), float(row)),
                               float(a->PhaseAt(float(column), float(row)) * 180.0 / std::numbers::pi));
    else
        ShowPixelInfo(column, row, *a->At(column, row));
    // A montage tile says which thickness and focus it shows.
    ShowCalibratedPosition(*image, column, row, display_window_mouse::SeriesPositionText(*image));
}

void TDisplayWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int tool = GetCurrentTool();
    // An unfinished polygon is closed by the framework.
    if (tool == 4 && fCurrentSelection && !fCurrentSelection->IsCompleted()) {
        TWindow::mouseDoubleClickEvent(e);
        return;
    }
    fDoubleClicked = true;
    if (!fDisplayObjects)
        return;
    TObject* target = nullptr;
    if (fCurrentObject && fDisplayObjects->Contains(fCurrentObject) && fCurrentObject->IsSelected()) {
        target = fCurrentObject;
    } else {
        fCurrentObject = fDisplayObjects->FindAtPoint(e->position().toPoint());
        if (!fCurrentObject || !fCurrentObject->IsSelected())
            return;
        target = fCurrentObject;
        if (target != fSelectedObject) {
            if (fSelectedObject && fDisplayObjects->Contains(fSelectedObject))
                fSelectedObject->SetSelected(false);
            fSelectedObject = target;
        }
    }
    if (target->MouseDoubleClick(e, tool))
        QWidget::update();
}

void TDisplayWindow::wheelEvent(QWheelEvent* e)
{
    if (!fDisplayObjects)
        return;
    TakeLoneObject();
    bool any = false;
    for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
        if (n->object->IsSelected()) {
            n->object->MouseWheel(e);
            any = true;
        }
    if (any)
        QWidget::update();
    e->accept();
}

void TDisplayWindow::TakeLoneObject()
{
    if (!fDisplayObjects->FindSelected() && HoldsOneObject(fDisplayObjects)) {
        fCurrentObject = fSelectedObject = fDisplayObjects->GetHead();
        fSelectedObject->SetSelected(true);
    }
}

void TDisplayWindow::HandlePinchGesture(QPinchGesture* gesture)
{
    if (!fDisplayObjects)
        return;
    TakeLoneObject();
    if (!(gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) || gesture->scaleFactor() == 1.0)
        return;
    const float factor = float(gesture->scaleFactor());
    for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
        if (n->object->IsSelected())
            n->object->Zoom(factor);
    QWidget::update();
}

void TDisplayWindow::contextMenuEvent(QContextMenuEvent* e)
{
    fButtonDown = false;
    e->accept();
    if (!fDisplayObjects)
        return;
    TObject* target = fDisplayObjects->FindAtPoint(e->pos());
    if (!target && HoldsOneObject(fDisplayObjects)) {
        target = fDisplayObjects->GetHead();
        fCurrentObject = fSelectedObject = target;
        target->SetSelected(true);
    }
    if (!target)
        return;
    const bool handled = target->ContextMenu(e);
    // The popup's command may have removed the object.
    if (fDisplayObjects && fDisplayObjects->Contains(target))
        target->SetSelected(false);
    fCurrentObject = fSelectedObject = nullptr;
    if (handled)
        QWidget::update();
}
