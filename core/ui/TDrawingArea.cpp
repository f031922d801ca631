/*
 * Implements a widget that holds a list of drawn objects plus one separate selection, and turns
 * mouse, wheel, key and pinch input into changes to them. The current tool number, read through
 * installed hooks, decides what a press, move or release does; the hooks also create, extend and
 * finish selections, so this code needs no knowledge of their classes. A press goes to the objects
 * first and to the tool afterwards. fCurrentObject and fObjectUnderPress merely point at things
 * held elsewhere, so they are cleared before their target is removed.
 */
#include "core/ui/TDrawingArea.h"

#include "core/RectConversions.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "core/TObject.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace drawing_area {
TDrawingAreaHooks& Hooks()
{
    // Starts with no hooks installed, which is why callers test a hook before calling it.
    static TDrawingAreaHooks hooks;
    return hooks;
}
} // namespace drawing_area

void SetDrawingAreaHooks(const TDrawingAreaHooks& hooks) { drawing_area::Hooks() = hooks; }
const TDrawingAreaHooks& DrawingAreaHooks() { return drawing_area::Hooks(); }

// Without a hook the tool is 0, the one that selects and moves.
int DrawingAreaTool()
{
    const auto& h = drawing_area::Hooks();
    return h.currentTool ? h.currentTool() : 0;
}

void SetDrawingAreaTool(int tool)
{
    if (const auto& h = drawing_area::Hooks(); h.setCurrentTool)
        h.setCurrentTool(tool);
}

double TDrawingArea::ClampZoom(double zoom)
{
    // std::clamp would let NaN through, as its comparisons are all false. Here NaN and minus
    // infinity give kMinZoom, plus infinity gives kMaxZoom.
    if (!std::isfinite(zoom))
        return zoom > 0.0 ? kMaxZoom : kMinZoom;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

TDrawingArea::TDrawingArea(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    // The embedding widget sees the area's events first.
    if (parent)
        installEventFilter(parent);
}

TDrawingArea::~TDrawingArea()
{
    fCurrentObject = nullptr;
    fObjectUnderPress = nullptr;
    delete fDisplayList;
    fDisplayList = nullptr;
    delete fSelection;
    fSelection = nullptr;
}

// Stores the view without repainting; the origin is taken unchecked, the zoom is clamped.
void TDrawingArea::SetZoomAndOrigin(double zoom, double x, double y)
{
    fZoom = ClampZoom(zoom);
    fOriginX = x;
    fOriginY = y;
}

// Takes ownership of the new selection and deletes the old one. It neither repaints nor tells
// listeners; that is left to the caller.
void TDrawingArea::SetSelection(TObject* selection)
{
    // Setting the same object again must stop here, or it would be deleted and then kept.
    if (selection == fSelection)
        return;
    if (fCurrentObject == fSelection)
        fCurrentObject = nullptr;
    if (fObjectUnderPress == fSelection)
        fObjectUnderPress = nullptr;
    delete fSelection;
    fSelection = selection;
}

// The list is created on first need. Elsewhere a null list simply means there are no objects.
TDisplayObjectList* TDrawingArea::EnsureDisplayList()
{
    if (!fDisplayList)
        fDisplayList = new TDisplayObjectList;
    return fDisplayList;
}

void TDrawingArea::AddDisplayObject(TObject* object)
{
    if (!object)
        return;
    EnsureDisplayList()->Add(object);
    object->SetDrawingArea(this);
    // The added object becomes current, so a drag in progress continues with it; the Alt copy in
    // mouseMoveEvent depends on this.
    fCurrentObject = object;
}

void TDrawingArea::RemoveDisplayObject(TObject* object)
{
    // An object that is not in this area's list is left alone.
    if (!fDisplayList || !object || !fDisplayList->Contains(object))
        return;
    if (fCurrentObject == object)
        fCurrentObject = nullptr;
    if (fObjectUnderPress == object)
        fObjectUnderPress = nullptr;
    fDisplayList->Remove(object);
}

void TDrawingArea::DeleteSelectedObjects()
{
    if (!fDisplayList)
        return;
    // The pressed object may be among those about to go, so its pointer is dropped first.
    fObjectUnderPress = nullptr;
    fDisplayList->RemoveSelected();
    fCurrentObject = nullptr;
    update();
}

void TDrawingArea::DeselectAll()
{
    if (!fDisplayList)
        return;
    fDisplayList->DeselectAll();
    fCurrentObject = nullptr;
    update();
}

void TDrawingArea::DrawObjects(QPainter* painter)
{
    if (!fDisplayList)
        return;
    // Runs from the oldest to the newest object, so newer ones are painted over older ones.
    for (auto* n = fDisplayList->GetTailNode(); n; n = n->newer)
        n->object->Draw(painter);
}

bool TDrawingArea::HasSelectedObject() const { return fDisplayList && fDisplayList->FindSelected(); }

void TDrawingArea::MoveSelectedObjects(int dx, int dy)
{
    // Distances are cut to 16 bits before the zero test, so 65536 counts as no move at all.
    const int sx = std::int16_t(dx), sy = std::int16_t(dy);
    if (!fDisplayList || (sx == 0 && sy == 0))
        return;
    for (auto* n = fDisplayList->GetHeadNode(); n; n = n->older)
        if (n->object->IsSelected())
            n->object->Offset(sx, sy);
    update();
}

// Adds to what is already selected. The walk goes from newest to oldest, so with several hits the
// oldest one ends up as the current object.
void TDrawingArea::SelectObjectsInRect(const TIntRect& r)
{
    if (!fDisplayList)
        return;
    fCurrentObject = nullptr;
    for (auto* n = fDisplayList->GetHeadNode(); n; n = n->older)
        if (n->object->Intersects(r)) {
            n->object->SetSelected(true);
            fCurrentObject = n->object;
        }
    update();
}

void TDrawingArea::NotifyListeners(TCommandCode code, const void* data)
{
    // The message lives on the stack and carries the data pointer as given, without a copy.
    TMessage message(code, data);
    BroadcastMessage(message);
}

void TDrawingArea::PostTextMessage(const char* text) { NotifyListeners(kTextMessage, text); }

// Empties the object list but keeps the selection, and leaves repainting to the caller.
void TDrawingArea::removeAnnotations()
{
    fCurrentObject = nullptr;
    fObjectUnderPress = nullptr;
    if (fDisplayList)
        fDisplayList->RemoveAll();
}

TObject* TDrawingArea::NewestOfKind(std::uint32_t kind) const
{
    return fDisplayList ? fDisplayList->FindOfType(kind, 0) : nullptr;
}

TObject* TDrawingArea::GetLineTrace() { return NewestOfKind('trac'); }

void TDrawingArea::GetDrawingSize(float* w, float* h)
{
    if (w)
        *w = float(width());
    if (h)
        *h = float(height());
}

void TDrawingArea::ResetView()
{
    fZoom = 1.0;
    fOriginX = fOriginY = 0.0;
    update();
}

// Clips r in place, so the caller sees the result: in an area 400 wide, -10 to 500 becomes 0 to
// 400. An existing selection is reshaped and returned; otherwise a hook creates one, and without
// that hook the result is null.
TObject* TDrawingArea::SetSelectionRect(TIntRect& r)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width());
    r.bottom = std::min(r.bottom, height());
    const auto& h = DrawingAreaHooks();
    const TDoubleRect d = IntRectToDoubleRect(r);
    if (fSelection) {
        if (h.setSelectionRect)
            h.setSelectionRect(fSelection, d);
        return fSelection;
    }
    if (h.selectionFromRect)
        fSelection = h.selectionFromRect(d, this);
    return fSelection;
}

bool TDrawingArea::event(QEvent* e)
{
    // Qt sends the rest of a touch sequence only to a widget that accepts its beginning.
    if (e->type() == QEvent::TouchBegin)
        return true;
    if (e->type() == QEvent::Gesture)
        return GestureEvent(static_cast<QGestureEvent*>(e));
    return QWidget::event(e);
}

bool TDrawingArea::GestureEvent(QGestureEvent* e)
{
    if (QGesture* g = e->gesture(Qt::PinchGesture))
        HandlePinchGesture(static_cast<QPinchGesture*>(g));
    return true;
}

// A pinch scales the selected objects and leaves fZoom alone, unlike the wheel.
Qt::GestureState TDrawingArea::HandlePinchGesture(QPinchGesture* g)
{
    if ((g->changeFlags() & QPinchGesture::ScaleFactorChanged) && fSwitches.zoom && g->scaleFactor() != 1.0) {
        if (fDisplayList)
            for (auto* n = fDisplayList->GetTailNode(); n; n = n->newer)
                if (n->object->IsSelected())
                    n->object->Zoom(float(g->scaleFactor()));
        update();
    }
    return g->state();
}

void TDrawingArea::SetModifierFlags(Qt::KeyboardModifiers m)
{
    fShiftDown = m & Qt::ShiftModifier;
    fAltDown = m & Qt::AltModifier;
    fControlDown = m & Qt::ControlModifier;
}

bool TDrawingArea::InsideArea(QPoint p) const
{
    // The far edges count as inside, so x may equal width().
    return p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height();
}

void TDrawingArea::PointerTouchesSelection(QPoint p)
{
    if (!fSelection)
        return;
    // Contains() of a selection grabs its rim, a handle or (once selected)
    // its inside, and selects it on a hit.
    const bool wasSelected = fSelection->IsSelected();
    const bool hit = fSelection->Contains(p);
    if (!hit && wasSelected)
        fSelection->SetSelected(false);
}

// Records the position for any button, but only the left one starts a drag. An object that accepts
// the press ends the handling here; the tool sees the press only if no object took it.
void TDrawingArea::mousePressEvent(QMouseEvent* e)
{
    // A double click is followed by its release, never by a press.
    fDoubleClicked = false;
    const QPoint p = e->position().toPoint();
    if (!InsideArea(p))
        return;
    fLastPoint = fCurrentPoint = p;
    if (e->button() != Qt::LeftButton)
        return;
    fMouseDown = true;
    fAltCloned = false;
    const int tool = DrawingAreaTool();
    if (fDisplayList)
        if (TObject* hit = fDisplayList->FindAtPoint(p); hit && hit->MouseDown(e, tool)) {
            update();
            return;
        }
    const auto m = e->modifiers();
    const auto& h = DrawingAreaHooks();
    switch (tool) {
    case 0:
        if (!fSelection)
            return;
        PointerTouchesSelection(p);
        break;
    case 1: {
        const bool alt = m & Qt::AltModifier, shift = m & Qt::ShiftModifier;
        // Plain click 1.1, Shift 2, Alt 1/1.1, both 0.5. Each Alt variant undoes its counterpart,
        // so 1.0 goes to 1.1 and back, unless the clamp steps in.
        const double f = alt ? (shift ? 0.5 : 1.0 / 1.1) : (shift ? 2.0 : 1.1);
        fZoom = ClampZoom(fZoom * f);
        break;
    }
    case 2:
    case 11:
        DeselectAll();
        // A press on the existing selection keeps it, so the following moves act on it. A press
        // elsewhere replaces it with a new one started at p.
        if (fSelection && fSelection->Contains(p))
            break;
        SetSelection(h.newSelection ? h.newSelection(tool, QPointF(p), this) : nullptr);
        break;
    // Builds a shape click by click: the first press starts it and later ones add vertices until
    // the hook reports it finished, which returns to tool 0. With a finished shape, a press starts
    // a new one unless it falls inside a polygon.
    case 4:
        DeselectAll();
        if (!fSelection) {
            SetSelection(h.newSelection ? h.newSelection(4, QPointF(p), this) : nullptr);
            if (fSelection)
                fSelection->SetSelected(true);
        } else if (h.isFinished && h.isFinished(fSelection)) {
            const bool keep = h.isPolygon && h.isPolygon(fSelection) && fSelection->Contains(p);
            if (!keep) {
                SetSelection(h.newSelection ? h.newSelection(4, QPointF(p), this) : nullptr);
                if (fSelection)
                    fSelection->SetSelected(true);
            }
        } else if (h.addVertex) {
            h.addVertex(fSelection, QPointF(p));
            if (h.isFinished && h.isFinished(fSelection))
                SetDrawingAreaTool(0);
        }
        break;
    default: return;
    }
    update();
}

void TDrawingArea::mouseMoveEvent(QMouseEvent* e)
{
    SetModifierFlags(e->modifiers());
    fCurrentPoint = e->position().toPoint();
    const auto& h = DrawingAreaHooks();
    switch (DrawingAreaTool()) {
    case 0:
        if (!fMouseDown)
            break;
        if (fCurrentObject && fCurrentObject != fSelection) {
            // One copy per drag, not one per move event.
            if (fAltDown && !fAltCloned)
                if (TObject* copy = fCurrentObject->Clone()) {
                    // Selection passes from the original to the copy, and AddDisplayObject makes
                    // the copy current. The MouseMove below therefore drags the copy and the
                    // original stays where it was.
                    fCurrentObject->SetSelected(false);
                    copy->SetSelected(true);
                    AddDisplayObject(copy);
                    fAltCloned = true;
                }
            fCurrentObject->MouseMove(e, 0);
            update();
        } else if (fSelection && fSelection->IsSelected()) {
            fSelection->MouseMove(e, 0);
            update();
        }
        break;
    case 1:
        if (TObject* frame = NewestOfKind('tsel'); frame && fMouseDown) {
            frame->MouseMove(e, 1);
            update();
        }
        break;
    case 2:
    case 11:
        if (fSelection && fMouseDown) {
            fSelection->MouseMove(e, 2);
            update();
        }
        break;
    case 4:
        // No button test here: the unfinished shape is redrawn on moves between clicks too.
        if (fSelection && h.isFinished && !h.isFinished(fSelection))
            update();
        break;
    default: break;
    }
    // Updated last, so during the handling above fLastPoint still holds the previous position.
    fLastPoint = fCurrentPoint;
}

void TDrawingArea::mouseReleaseEvent(QMouseEvent* e)
{
    const bool wasDown = fMouseDown;
    fMouseDown = false;
    // This release belongs to a double click that has already been handled, so it must not finish
    // or announce a selection again.
    if (fDoubleClicked) {
        fDoubleClicked = false;
        return;
    }
    // The press was outside the area or not with the left button, so no drag is open.
    if (!wasDown)
        return;
    const auto& h = DrawingAreaHooks();
    // Expects a selection; both places that call it have checked for one.
    auto upAndTell = [&] {
        fSelection->MouseUp(e, 0);
        fSelection->SetSelected(true);
        NotifyListeners(kSelectionMessage, fSelection);
        update();
    };
    switch (DrawingAreaTool()) {
    case 0:
        if (fSelection && fSelection->IsSelected())
            upAndTell();
        else
            update();
        break;
    case 2:
    case 11:
        if (!fSelection) {
            update();
            break;
        }
        // Tested before finishing, so a press without a usable drag leaves nothing behind.
        // Listeners are told with null after the old selection is gone.
        if (h.isEmpty && h.isEmpty(fSelection)) {
            SetSelection(nullptr);
            NotifyListeners(kSelectionMessage, nullptr);
            update();
            break;
        }
        if (h.isFinished && !h.isFinished(fSelection) && h.finish) {
            h.finish(fSelection, e->modifiers() & Qt::ShiftModifier);
            SetDrawingAreaTool(0);
        }
        upAndTell();
        break;
    default: break;
    }
    if (fSelection && fCurrentObject == fSelection) {
        fSelection->SetSelected(true);
        fCurrentObject = nullptr;
        update();
    }
}

// The first click of the pair has already gone through mousePressEvent. With tool 1 this drops the
// zoom step it made; with tool 4 the second click closes the shape without adding a vertex.
void TDrawingArea::mouseDoubleClickEvent(QMouseEvent*)
{
    fDoubleClicked = true;
    const auto& h = DrawingAreaHooks();
    const int tool = DrawingAreaTool();
    if (tool == 1) {
        ResetView();
    } else if (tool == 4 && fSelection && h.isFinished && !h.isFinished(fSelection)) {
        if (h.finish)
            h.finish(fSelection, false);
        update();
        SetDrawingAreaTool(0);
    }
}

void TDrawingArea::wheelEvent(QWheelEvent* e)
{
    if (!fSwitches.zoom) {
        // Accepted although nothing happens, so the parent does not receive the wheel event.
        e->accept();
        return;
    }
    // A usual wheel notch is 120 units, giving the square root of 1.2, about 1.095; two notches
    // give 1.2. Deltas of up to 13 units change the zoom by less than 1 percent and are passed on
    // to the parent.
    const double f = std::pow(1.2, double(e->angleDelta().y()) / 240.0);
    if (std::fabs(1.0 - f) < 0.01) {
        e->ignore();
        return;
    }
    fZoom = ClampZoom(fZoom * f);
    e->accept();
    update();
}

void TDrawingArea::keyPressEvent(QKeyEvent* e)
{
    SetModifierFlags(e->modifiers());
    // Selected objects take precedence; the separate selection moves only when none of them is
    // selected.
    auto moveBy = [&](int dx, int dy) {
        if (HasSelectedObject())
            MoveSelectedObjects(dx, dy);
        else if (fSelection && fSelection->IsSelected()) {
            fSelection->Offset(dx, dy);
            update();
        }
    };
    switch (e->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (HasSelectedObject()) {
            DeleteSelectedObjects();
            update();
        } else if (fSelection && fSelection->IsSelected()) {
            SetSelection(nullptr);
            update();
        }
        // These keys are used up even when nothing was selected.
        return;
    case Qt::Key_Left: moveBy(-1, 0); return;
    case Qt::Key_Right: moveBy(1, 0); return;
    case Qt::Key_Up: moveBy(0, -1); return;
    case Qt::Key_Down: moveBy(0, 1); return;
    // Set explicitly, so the flag holds whatever the event's own modifiers reported for this key.
    case Qt::Key_Shift: fShiftDown = true; return;
    case Qt::Key_Control: fControlDown = true; return;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: fAltDown = true; return;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

// Unlike a press, the release of a modifier key is still passed on to QWidget.
void TDrawingArea::keyReleaseEvent(QKeyEvent* e)
{
    SetModifierFlags(e->modifiers());
    switch (e->key()) {
    case Qt::Key_Shift: fShiftDown = false; break;
    case Qt::Key_Control: fControlDown = false; break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: fAltDown = false; break;
    default: break;
    }
    QWidget::keyReleaseEvent(e);
}

void TDrawingArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawObjects(&painter);
    // Drawn last, so the selection lies on top of the objects.
    if (fSelection)
        fSelection->Draw(&painter);
}

void TDrawingArea::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }
