#include "overlays/ui/ImageOverlayTools.h"

#include <QObject>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "app/floating/InfoWindow.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include <QMouseEvent>
#include "app/floating/ToolWindow.h"
#include "app/window/TWindow.h"
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationLine.h"
#include "overlays/annotations/TScaleMarker.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/masks/TCircleMask.h"
#include "overlays/masks/TLatticeMask.h"
#include "overlays/masks/TLineMask.h"
#include "overlays/masks/TSpotMask.h"
#include "overlays/masks/TWedgeMask.h"
#include "overlays/selections/TSelection.h"
#include "overlays/selections/TSelectionPoint.h"
#include "overlays/detector/TAnnularDetector.h"
#include "overlays/shapes/TOval.h"
#include "stack/StackSeams.h"
#include "overlays/ui/DrawnLines.h"
#include "overlays/ui/MaskOptionsWindows.h"
#include "overlays/ui/TLinePropertiesDialog.h"
#include "overlays/ui/TextAnnotationEditor.h"
#include <memory>

namespace image_overlay_tools {

using namespace overlay_tools;

enum class DragKind {
    None, CreateSelection, Selection, PolygonBand, ClosedPolygon, Mask, Line, NewLine, NewTrace, Annotation, Shape, Point, Lattice
};

struct DragState {
    DragKind kind = DragKind::None;
    TObject* object = nullptr; // not owned
    QPointF pressPoint;
    QPointF lastPoint; // of the drag's previous step
    bool moved = false; // the drag has had its first step
    // The polygon tool pressed on a finished polygon (kept, or a corner put
    // in): its release finishes it again and hands the palette to the pointer.
    bool polygonToolOnFinished = false;
};

std::map<const TWindow*, DragState>& States()
{
    static std::map<const TWindow*, DragState> states;
    return states;
}

DragState& StateOf(TWindow* window)
{
    auto& states = States();
    auto it = states.find(window);
    if (it == states.end()) {
        it = states.emplace(window, DragState{}).first;
        QObject::connect(window, &QObject::destroyed, [window] { States().erase(window); });
    }
    return it->second;
}

TDoubleRect LimitOf(const QRect& r)
{
    return TDoubleRect{double(r.top()), double(r.left()), double(r.top() + r.height()), double(r.left() + r.width())};
}

bool IsLineKind(std::uint32_t kind)
{
    return kind == TLine::kLineKind || kind == TLine::kRulerKind || kind == TLine::kArrowKind
        || kind == TLine::kVectorKind || kind == TLineTrace::kTraceKind;
}

TMask* NewMask(int tool, const TImage& image)
{
    switch (tool) {
    case kSpotMask: return new TSpotMask(image);
    case kLatticeMask: return new TLatticeMask(image);
    case kCircleMask: return new TCircleMask(image);
    case kWedgeMask: return new TWedgeMask(image);
    case kLineMask: return new TLineMask(image);
    default: return nullptr;
    }
}

void ShowDescription(TObject* object)
{
    if (object)
        ShowObjectInfo(object);
}

constexpr int kLatticeTool = 18;

// The peak objects take presses as mouse events in content coordinates.
QMouseEvent MouseEventAt(QEvent::Type type, QPointF p, Qt::KeyboardModifiers modifiers)
{
    return QMouseEvent(type, p, p, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                       modifiers);
}

// Whether the pointer hits the object at the point: the lattice by its
// handles, the peak list by a peak, the others by their own hit test, which
// notes the part pressed (an end, a handle, the body). Nothing is selected
// or edited here.
bool HitsObject(TObject* o, QPointF p)
{
    if (auto* mask = dynamic_cast<TMask*>(o))
        return mask->HitTest(p);
    if (auto* line = dynamic_cast<TLine*>(o))
        return line->HitTest(p);
    if (auto* note = dynamic_cast<TAnnotation*>(o))
        return note->HitTest(p);
    if (auto* marker = dynamic_cast<TScaleMarker*>(o))
        return marker->HitTest(p);
    if (dynamic_cast<TOval*>(o) || dynamic_cast<TAnnularDetector*>(o) || dynamic_cast<TLattice*>(o)
        || dynamic_cast<TPeakList*>(o) || o->GetType() == TSelectionPoint::kPointKind)
        return o->Contains(p.toPoint());
    return false;
}

// The newest display object under the point.
TObject* ObjectAt(TDisplayObjectList* list, QPointF p)
{
    for (auto* n = list ? list->GetHeadNode() : nullptr; n; n = n->older)
        if (n->object && HitsObject(n->object, p))
            return n->object;
    return nullptr;
}

// A press on an object under the pointer. It is selected; Shift adds it to
// the objects already selected, a plain press drops the object picked
// before; a selected region gives way. Then it takes the press: a mask its
// Alt edit, the lattice its tip steps; the first press on a peak list only
// selects the list.
DragKind PressObject(TWindow* window, TObject* hit, TSelection* selection, QPointF p,
                     Qt::KeyboardModifiers modifiers, TOverlayOutcome* out)
{
    TDisplayObjectList* list = window->DisplayObjects();
    TObject* previous = window->SelectedObject();
    if (!(modifiers & Qt::ShiftModifier) && previous != hit && list->Contains(previous))
        previous->SetSelected(false);
    hit->SetSelected(true);
    if (selection)
        selection->SetSelected(false);
    if (auto* mask = dynamic_cast<TMask*>(hit)) {
        if (mask->Press(p, modifiers) && (modifiers & Qt::AltModifier))
            out->masksChanged = true;
        return DragKind::Mask;
    }
    if (auto* lattice = dynamic_cast<TLattice*>(hit)) {
        QMouseEvent press = MouseEventAt(QEvent::MouseButtonPress, p, modifiers);
        lattice->MouseDown(&press, kPointer);
        lattice->Contains(p.toPoint()); // the handle under the press leads the drag
        return DragKind::Lattice;
    }
    if (dynamic_cast<TPeakList*>(hit))
        return DragKind::None;
    if (dynamic_cast<TLine*>(hit))
        return DragKind::Line;
    if (dynamic_cast<TOval*>(hit) || dynamic_cast<TAnnularDetector*>(hit))
        return DragKind::Shape;
    if (hit->GetType() == TSelectionPoint::kPointKind)
        return DragKind::Point;
    return DragKind::Annotation;
}

// Whether the grabbed object follows the drag whole (its body, not an end
// or a handle): the other selected objects then move with it.
bool MovesWhole(TObject* o)
{
    if (auto* line = dynamic_cast<TLine*>(o))
        return line->GetHandleMode() == TLine::kMoveLine && line->GetType() != TLine::kVectorKind;
    if (dynamic_cast<TAnnotation*>(o) || dynamic_cast<TScaleMarker*>(o))
        return o->GetHandleMode() == 1;
    return o && o->GetType() == TSelectionPoint::kPointKind;
}

// Alt at a drag's first step leaves the grabbed line, annotation, scale bar,
// shape, mask or lattice where it is and drags a copy of it. (Line traces
// follow an image, so they are not copied this way.)
void DuplicateGrabbed(TWindow* window, DragState& st)
{
    const bool copyable = st.kind == DragKind::Line || st.kind == DragKind::Annotation || st.kind == DragKind::Shape
                          || st.kind == DragKind::Mask || st.kind == DragKind::Lattice;
    if (!copyable || !st.object || dynamic_cast<TLineTrace*>(st.object))
        return;
    TObject* clone = st.object->Clone();
    if (!clone)
        return;
    st.object->SetSelected(false);
    window->AddDisplayObject(clone);
    clone->SetSelected(true);
    // The copy takes the press where the original did (the same handle).
    if (auto* line = dynamic_cast<TLine*>(clone))
        line->HitTest(st.pressPoint);
    else if (auto* note = dynamic_cast<TAnnotation*>(clone))
        note->HitTest(st.pressPoint);
    else if (auto* marker = dynamic_cast<TScaleMarker*>(clone))
        marker->HitTest(st.pressPoint);
    else if (auto* mask = dynamic_cast<TMask*>(clone)) {
        // The original had the Alt-click; the copy only takes the handle.
        mask->Press(st.pressPoint, Qt::NoModifier);
        // The window follows the copy as it follows the masks it made.
        mask->AddListenerForCode(window, TMask::kChangedCode);
    } else if (auto* lattice = dynamic_cast<TLattice*>(clone)) {
        QMouseEvent press = MouseEventAt(QEvent::MouseButtonPress, st.pressPoint, Qt::NoModifier);
        lattice->MouseDown(&press, kPointer);
        lattice->Contains(st.pressPoint.toPoint());
    } else
        clone->Contains(st.pressPoint.toPoint());
    st.object = clone;
}

} // namespace image_overlay_tools

TOverlayOutcome OverlayPress(TWindow* window, TImage* image, const QRect& imageRect, QPointF p,
                             Qt::KeyboardModifiers modifiers, int tool)
{
    using namespace image_overlay_tools;
    TOverlayOutcome out;
    if (!window || !image || !image->HasPixels())
        return out;
    DragState& st = StateOf(window);
    st = DragState{};
    st.pressPoint = st.lastPoint = p;
    const TDoubleRect limit = LimitOf(imageRect);
    auto* selection = dynamic_cast<TSelection*>(window->CurrentSelection());
    if (selection)
        selection->SetLimitRect(limit);

    // Alt (or Ctrl+Alt, which window managers leave alone) on a closed
    // polygon's edge puts a corner there and drags it.
    const bool insertGesture = (modifiers & Qt::AltModifier) && !(modifiers & Qt::ShiftModifier);
    if (insertGesture && (tool == kPointer || tool == kPolygonSelection) && selection && selection->IsFinished()
        && selection->InsertVertex(p)) {
        st.kind = DragKind::Selection;
        st.object = selection;
        st.polygonToolOnFinished = tool == kPolygonSelection;
        ShowDescription(selection);
        out.handled = true;
        out.selectionChanged = true;
        return out;
    }
    switch (tool) {
    case kPointer: {
        // A press on the rim or a handle of an unselected region selects it
        // before any object there. Deep inside (the frame shrunk by 4 pixels,
        // or inside a skewed or round outline) is the region's handle test, not
        // a grab: the press passes to the objects drawn there and, on nothing,
        // leaves the region unselected, so objects inside a region stay
        // reachable and a stray click does not pick the region.
        if (selection && !selection->IsSelected() && selection->StartDrag(p)) {
            window->DeselectAll();
            st.kind = DragKind::Selection;
            st.object = selection;
            ShowDescription(selection);
            out.handled = true;
            return out;
        }
        TDisplayObjectList* list = window->DisplayObjects();
        TObject* hit = ObjectAt(list, p);
        // A selected peak list takes a press on any object (select, delete or
        // add a peak), and one on nothing when there is no region.
        auto* peaks = list ? dynamic_cast<TPeakList*>(list->FindOfType(TPeakList::kPeakListKind, 0)) : nullptr;
        QMouseEvent press = MouseEventAt(QEvent::MouseButtonPress, p, modifiers);
        if ((hit || !selection) && peaks && peaks->IsSelected() && peaks->MouseDown(&press, kPointer)) {
            st.object = peaks;
            ShowDescription(peaks);
            out.handled = true;
            return out;
        }
        if (hit) {
            st.kind = PressObject(window, hit, selection, p, modifiers, &out);
            if (auto* line = dynamic_cast<TLine*>(hit))
                line->SetLimitRect(limit);
            st.object = hit;
            ShowDescription(hit);
            out.handled = true;
            out.grabbed = hit;
            return out;
        }
        // On nothing: the objects are dropped; a selected region keeps a
        // press inside it for a drag, else it is dropped too.
        window->DeselectAll();
        if (selection && selection->StartDrag(p)) {
            st.kind = DragKind::Selection;
            st.object = selection;
            ShowDescription(selection);
            out.handled = true;
            return out;
        }
        if (selection)
            selection->SetSelected(false);
        return out;
    }
    case kRectSelection:
    case kOvalSelection:
    case kPolygonSelection: {
        if (tool == kPolygonSelection && selection && selection->GetType() == TPolygonSelection::kPolygonKind
            && !selection->IsFinished()) {
            selection->AddVertex(p);
            if (selection->IsFinished()) {
                SetCurrentTool(kPointer);
                out.selectionChanged = true;
                st.kind = DragKind::ClosedPolygon;
                st.object = selection;
            } else {
                st.kind = DragKind::PolygonBand;
                st.object = selection;
            }
            out.handled = true;
            return out;
        }
        window->DeselectAll();
        const bool polygonTool = tool == kPolygonSelection;
        // The polygon tool keeps a finished polygon pressed on (it neither
        // drags nor reshapes it: Alt put a corner in above) and replaces
        // any other finished region.
        const bool keep = selection
                          && (polygonTool ? selection->IsFinished()
                                                && selection->GetType() == TPolygonSelection::kPolygonKind
                                          : true)
                          && selection->StartDrag(p);
        if (keep && polygonTool) {
            st.polygonToolOnFinished = true;
            out.handled = true;
            return out;
        }
        if (keep) {
            st.kind = DragKind::Selection;
            st.object = selection;
            out.handled = true;
            return out;
        }
        // A press beside the image starts the region at the nearest image
        // point: its anchor stays inside the image.
        if (!imageRect.isEmpty()) {
            p.setX(std::clamp(p.x(), double(imageRect.left()), double(imageRect.left() + imageRect.width())));
            p.setY(std::clamp(p.y(), double(imageRect.top()), double(imageRect.top() + imageRect.height())));
        }
        TSelection* made = nullptr;
        if (tool == kRectSelection)
            made = new TSelection(p, window);
        else if (tool == kOvalSelection)
            made = new TOvalSelection(p, window);
        else
            made = new TPolygonSelection(p, window);
        made->SetLimitRect(limit);
        window->SetCurrentSelection(made);
        st.kind = tool == kPolygonSelection ? DragKind::PolygonBand : DragKind::CreateSelection;
        st.object = made;
        out.handled = true;
        return out;
    }
    case kPointMarker: {
        // One marker per window: pressed on, it is dragged; elsewhere on the
        // image a new one replaces it.
        TDisplayObjectList* list = window->DisplayObjects();
        TObject* marker = list ? list->FindOfType(TSelectionPoint::kPointKind, 0) : nullptr;
        if (!marker || !marker->Contains(p.toPoint())) {
            if (!imageRect.contains(p.toPoint()))
                return out;
            window->DeselectAll();
            if (list)
                list->RemoveOfType(TSelectionPoint::kPointKind);
            marker = TSelectionPoint::AtScreen(p.toPoint(), window);
            window->AddDisplayObject(marker);
        }
        marker->SetSelected(true);
        st.kind = DragKind::Point;
        st.object = marker;
        ShowDescription(marker);
        out.handled = true;
        return out;
    }
    case kLine:
    case kRuler:
    case kLineTrace: {
        window->DeselectAll();
        TLine* line = nullptr;
        if (tool == kLineTrace) {
            line = new TLineTrace(p, window, image);
        } else {
            line = new TLine(p, window, tool == kRuler ? TLine::kRulerKind : TLine::kLineKind);
            line->SetCalibrationFrom(*image);
        }
        line->SetLimitRect(limit);
        AddDrawnLine(window, line);
        st.kind = tool == kLineTrace ? DragKind::NewTrace : DragKind::NewLine;
        st.object = line;
        if (tool == kRuler)
            ShowDescription(line);
        out.handled = true;
        return out;
    }
    case kLatticeTool: {
        // One lattice per window: a new one replaces the old.
        window->DeselectAll();
        if (TDisplayObjectList* list = window->DisplayObjects())
            if (TObject* old = list->FindOfType(TLattice::kLatticeKind, 0))
                list->Remove(old);
        QPoint at = p.toPoint();
        window->ScreenToObject(at);
        auto* lattice = new TLattice(at, image);
        window->AddDisplayObject(lattice);
        lattice->SetSelected(true);
        // The new lattice takes the drag that follows the press: its origin,
        // made at the press point, follows the pointer; the view stays put.
        lattice->SetHandleMode(1);
        st.kind = DragKind::Lattice;
        st.object = lattice;
        SetCurrentTool(kPointer);
        out.handled = true;
        return out;
    }
    case kSpotMask:
    case kLatticeMask:
    case kCircleMask:
    case kWedgeMask:
    case kLineMask: {
        window->DeselectAll();
        TMask* mask = NewMask(tool, *image);
        if (!mask)
            return out;
        window->AddDisplayObject(mask);
        mask->SetSelected(true);
        mask->SetDescribedImage(image);
        mask->AddListenerForCode(window, TMask::kChangedCode);
        // The new mask takes the drag that follows the press (no handle is
        // grabbed yet, so it stays as made); the view does not pan.
        st.kind = DragKind::Mask;
        st.object = mask;
        SetCurrentTool(kPointer);
        ShowDescription(mask);
        mask->NotifyChanged();
        out.handled = true;
        out.masksChanged = true;
        return out;
    }
    default: return out;
    }
}

TOverlayOutcome OverlayMove(TWindow* window, QPointF p, Qt::KeyboardModifiers modifiers)
{
    using namespace image_overlay_tools;
    TOverlayOutcome out;
    if (!window)
        return out;
    DragState& st = StateOf(window);
    if (!st.moved && (modifiers & Qt::AltModifier))
        DuplicateGrabbed(window, st);
    st.moved = true;
    switch (st.kind) {
    case DragKind::CreateSelection:
    case DragKind::Selection:
        if (auto* s = dynamic_cast<TSelection*>(window->CurrentSelection()); s && s == st.object) {
            s->DragStep(p, modifiers);
            ShowDescription(s);
            out.handled = true;
            // Listeners follow a moved or resized selection step by step.
            out.selectionMoved = st.kind == DragKind::Selection;
        }
        break;
    case DragKind::PolygonBand:
        if (auto* s = dynamic_cast<TPolygonSelection*>(window->CurrentSelection());
            s && s == st.object && !s->IsFinished()) {
            s->SetRubberBand(p);
            out.handled = true;
        }
        break;
    case DragKind::Mask:
        if (auto* m = dynamic_cast<TMask*>(st.object)) {
            m->DragTo(p, modifiers);
            // The measurement follows the drag, not only its end.
            ShowDescription(m);
            out.handled = true;
        }
        break;
    case DragKind::Line:
    case DragKind::NewLine:
    case DragKind::NewTrace:
        if (auto* l = dynamic_cast<TLine*>(st.object)) {
            l->DragTo(p, modifiers);
            ShowDescription(l);
            out.handled = true;
        }
        break;
    case DragKind::Shape:
        if (auto* oval = dynamic_cast<TOval*>(st.object))
            oval->ResizeTo(p);
        else if (auto* detector = dynamic_cast<TAnnularDetector*>(st.object))
            detector->DragTo(p);
        ShowDescription(st.object);
        out.handled = true;
        break;
    case DragKind::Point:
        if (auto* marker = dynamic_cast<TSelectionPoint*>(st.object)) {
            marker->MoveTo(p);
            ShowDescription(marker);
            out.handled = true;
        }
        break;
    case DragKind::Lattice:
        if (auto* lattice = dynamic_cast<TLattice*>(st.object)) {
            QMouseEvent move = MouseEventAt(QEvent::MouseMove, p, modifiers);
            lattice->MouseMove(&move, kPointer);
            lattice->Invalidate();
            ShowDescription(lattice);
            out.handled = true;
        }
        break;
    case DragKind::Annotation:
        if (auto* note = dynamic_cast<TAnnotation*>(st.object)) {
            note->DragTo(p, modifiers);
            if (dynamic_cast<TAnnotationLine*>(note))
                ShowDescription(note);
        } else if (auto* marker = dynamic_cast<TScaleMarker*>(st.object))
            marker->DragTo(p);
        out.handled = true;
        break;
    default: break;
    }
    // The other selected objects go along by the step of the grabbed one.
    if (out.handled && MovesWhole(st.object)) {
        const int dx = std::int16_t(std::lround(p.x() - st.lastPoint.x()));
        const int dy = std::int16_t(std::lround(p.y() - st.lastPoint.y()));
        if (TDisplayObjectList* list = window->DisplayObjects(); list && (dx || dy))
            for (auto* n = list->GetHeadNode(); n; n = n->older)
                if (n->object && n->object != st.object && n->object->IsSelected())
                    n->object->Offset(dx, dy);
    }
    st.lastPoint = p;
    return out;
}

TOverlayOutcome OverlayRelease(TWindow* window, TImage* image, QPointF, Qt::KeyboardModifiers modifiers)
{
    using namespace image_overlay_tools;
    TOverlayOutcome out;
    if (!window)
        return out;
    DragState st = StateOf(window);
    StateOf(window) = DragState{};
    switch (st.kind) {
    case DragKind::CreateSelection: {
        auto* s = dynamic_cast<TSelection*>(window->CurrentSelection());
        if (!s || s != st.object)
            break;
        s->EndDrag();
        if (s->IsEmptyRegion()) {
            // A click without a drag: the tool stays for the next try.
            window->SetCurrentSelection(nullptr);
        } else {
            s->SetFinished(true, modifiers & Qt::ShiftModifier);
            ShowDescription(s);
            out.selectionChanged = true;
            SetCurrentTool(kPointer);
        }
        out.handled = true;
        break;
    }
    case DragKind::Selection:
        if (auto* s = dynamic_cast<TSelection*>(window->CurrentSelection()); s && s == st.object) {
            s->EndDrag();
            ShowDescription(s);
            out.selectionChanged = true;
            out.handled = true;
        }
        break;
    case DragKind::PolygonBand:
        // The band shows only while the button is down.
        if (auto* s = dynamic_cast<TPolygonSelection*>(window->CurrentSelection()); s && s == st.object) {
            s->ClearRubberBand();
            window->update();
        }
        break;
    case DragKind::ClosedPolygon:
        if (window->CurrentSelection() == st.object) {
            out.polygonClosed = true;
            out.handled = true;
        }
        break;
    case DragKind::Mask:
        if (auto* m = dynamic_cast<TMask*>(st.object)) {
            m->NotifyChanged();
            ShowDescription(m);
            out.masksChanged = true;
            out.handled = true;
        }
        break;
    case DragKind::Annotation:
        out.handled = true;
        break;
    case DragKind::Lattice:
        if (auto* lattice = dynamic_cast<TLattice*>(st.object)) {
            lattice->SetHandleMode(0);
            ShowDescription(lattice);
            out.handled = true;
        }
        break;
    case DragKind::Shape:
    case DragKind::Point:
        ShowDescription(st.object);
        out.handled = true;
        break;
    case DragKind::Line:
        if (st.object) {
            ShowDescription(st.object);
            out.handled = true;
        }
        break;
    case DragKind::NewLine: {
        auto* line = dynamic_cast<TLine*>(st.object);
        if (!line)
            break;
        if (PlaceDrawnLine(window, line))
            ShowDescription(line);
        out.handled = true;
        break;
    }
    case DragKind::NewTrace: {
        auto* trace = dynamic_cast<TLineTrace*>(st.object);
        if (!trace)
            break;
        if (!trace->FinishTrace()) {
            // Through the window, so it does not keep the trace as its selected object.
            window->RemoveDisplayObject(trace);
        } else {
            if (image)
                image->AddListenerForCode(trace, 'chIM');
            trace->AddListenerForCode(window, TLineTrace::kMarkersChanged);
            ShowDescription(trace);
            SetCurrentTool(kPointer);
        }
        out.handled = true;
        break;
    }
    default: break;
    }
    if (st.polygonToolOnFinished) {
        SetCurrentTool(kPointer);
        out.polygonClosed = true;
        out.handled = true;
    }
    return out;
}

TOverlayOutcome OverlayDoubleClick(TWindow* window, TImage*, QPointF p, int tool, QPoint screenAt)
{
    using namespace image_overlay_tools;
    TOverlayOutcome out;
    if (!window)
        return out;
    auto* selection = dynamic_cast<TSelection*>(window->CurrentSelection());
    if (selection && selection->GetType() == TPolygonSelection::kPolygonKind && !selection->IsFinished()) {
        if (selection->IsEmptyRegion())
            window->SetCurrentSelection(nullptr);
        else {
            selection->SetFinished(true, false);
            out.selectionChanged = true;
        }
        SetCurrentTool(kPointer);
        out.handled = true;
        return out;
    }
    if (tool != kPointer || !window->DisplayObjects())
        return out;
    for (auto* n = window->DisplayObjects()->GetHeadNode(); n; n = n->older) {
        if (auto* mask = dynamic_cast<TMask*>(n->object); mask && mask->HitTest(p)) {
            ShowMaskOptions(mask, &screenAt);
            out.handled = true;
            return out;
        }
        if (auto* note = dynamic_cast<TAnnotation*>(n->object);
            note && note->GetShape() == TAnnotation::kText && note->HitTest(p)) {
            OpenTextAnnotationEditor(note, window);
            out.handled = true;
            return out;
        }
        if (auto* line = dynamic_cast<TLine*>(n->object); line && line->HitTest(p)) {
            EditLineOnDoubleClick(line, window);
            window->update();
            out.handled = true;
            return out;
        }
    }
    return out;
}

bool OverlayDragging(const TWindow* window)
{
    auto& states = image_overlay_tools::States();
    auto it = states.find(window);
    return it != states.end() && it->second.kind != image_overlay_tools::DragKind::None;
}

bool CanAddAnnularDetector(const TImage* image)
{
    if (!image || !image->HasPixels())
        return false;
    TDetectorCalibration c;
    QString error;
    return DetectorCalibrationFromScale(image->XScale(), image->GetCalibrationUnit(), 0.0, &c, error);
}

TAnnularDetector* AddAnnularDetector(TWindow* window, TImage* image)
{
    if (!window || !CanAddAnnularDetector(image))
        return nullptr;
    TAnnularDetector* detector = TAnnularDetector::ForPattern(*image, window);
    TDetectorCalibration c = detector->Calibration();
    c.wavelength = DefaultMicroscopeWavelength();
    detector->SetCalibration(c);
    window->DeselectAll();
    window->AddDisplayObject(detector);
    detector->SetSelected(true);
    ShowObjectInfo(detector);
    window->update();
    return detector;
}

TOval* AddCircleOverlay(TWindow* window, TImage* image)
{
    if (!window || !image || !image->HasPixels())
        return nullptr;
    const float w = float(image->Width()), h = float(image->Height());
    auto* circle = new TCircle(w / 2.0f, h / 2.0f, std::min(w, h) / 8.0f, QColor(Qt::yellow), window);
    window->DeselectAll();
    window->AddDisplayObject(circle);
    circle->SetSelected(true);
    ShowObjectInfo(circle);
    window->update();
    return circle;
}
