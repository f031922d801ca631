// Mouse, wheel, pinch and keys of the embeddable image view: the tools of
// the palette on the view's overlays, zoom (clamped like the image window's),
// pan, the pixel readout and the complex display menu.
#include "imagewindow/TImageWidget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QSettings>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/RecentFiles.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/ImageControlTarget.h"
#include "app/floating/ZoomCursor.h"
#include "overlays/detector/TAnnularDetector.h"
#include "overlays/lines/LineSettings.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/masks/TCircleMask.h"
#include "overlays/masks/TLatticeMask.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakListMouse.h"
#include "peaks/ui/TPeakAnnotationSet.h"
#include "overlays/masks/TLineMask.h"
#include "overlays/masks/TSpotMask.h"
#include "overlays/masks/TWedgeMask.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/MaskOptionsWindows.h"
#include "overlays/ui/TLinePropertiesDialog.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace image_widget_input {
// Palette tool codes as GetCurrentTool returns them; the handlers below compare against these
// numbers, so they have to stay equal to the palette's.
constexpr int kPointer = 0, kZoom = 1, kRect = 2, kPolygon = 4, kRuler = 5, kOval = 11, kLattice = 18, kHand = 19,
              kSpot = 20,
              kLatticeMask = 21, kCircle = 22, kWedge = 23, kLineMask = 24, kLine = 25, kTrace = 26;

// Returns a new mask that the caller has to take over, or null for a tool that makes none.
TMask* NewViewMask(int tool, const TImage& image)
{
    switch (tool) {
    case kSpot: return new TSpotMask(image);
    case kLatticeMask: return new TLatticeMask(image);
    case kCircle: return new TCircleMask(image);
    case kWedge: return new TWedgeMask(image);
    case kLineMask: return new TLineMask(image);
    default: return nullptr;
    }
}

bool IsArrowKey(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }

int TruncHalf(int v) { return v / 2; }

// A selected peak list takes an add-press anywhere on the image, as it does
// in an image window: a new peak is rarely placed next to an old one.
TObject* PeakListTakingAdd(TDisplayObjectList* list, const QMouseEvent* e, const QRect& imageRect, QPoint p)
{
    if (!list || GetCurrentTool() != kPointer || PeakPressGesture(e) != TPeakPressGesture::Add ||
        !imageRect.contains(p))
        return nullptr;
    // Only the first peak list is asked, and it has to be selected; otherwise null lets the press
    // count as one on empty image.
    TObject* peaks = list->FindOfType(TPeakList::kPeakListKind, 0);
    return peaks && peaks->IsSelected() ? peaks : nullptr;
}
} // namespace image_widget_input


// Searches newest first, so the object drawn on top wins where several overlap. Masks are asked
// through HitTest, the others through Contains. fSelection is not looked at here; the handlers
// test it apart.
TObject* TImageWidget::ObjectAt(QPoint p) const
{
    TDisplayObjectList* list = DisplayObjects();
    if (!list)
        return nullptr;
    for (auto* n = list->GetHeadNode(); n; n = n->older) {
        TObject* o = n->object;
        if (auto* mask = dynamic_cast<TMask*>(o)) {
            if (mask->HitTest(QPointF(p)))
                return mask;
        } else if (o->Contains(p)) {
            return o;
        }
    }
    return nullptr;
}

void TImageWidget::DeselectObjects()
{
    if (TDisplayObjectList* list = DisplayObjects())
        list->DeselectAll();
}

void TImageWidget::ShowInfoOf(TObject* object)
{
    if (object)
        ShowObjectInfo(object);
}

// Selects what lies under the press, announces the pixel, then starts the current tool's gesture.
// Moves feed this gesture and the release finishes it; fMouseDown links the three and is set only
// for a left press inside the area.
void TImageWidget::mousePressEvent(QMouseEvent* e)
{
    if (!fSwitches.mouse || !fShownImage)
        return;
    // A double click is followed by its release, never by a press; a stale
    // flag would eat the next drag's release.
    fDoubleClicked = false;
    const QPoint p = e->position().toPoint();
    if (!InsideArea(p))
        return;
    SetModifierFlags(e->modifiers());
    if (!fSwitches.toolPress)
        return;
    QWidget::mousePressEvent(e);
    fCurrentObject = nullptr;
    // Both points start equal, so the first move measures its step from the press.
    fLastPoint = fCurrentPoint = p;
    // Only the left button draws; the right one picks the object whose
    // context menu then opens.
    if (e->button() != Qt::LeftButton) {
        if (TObject* hit = ObjectAt(p)) {
            if (!fShiftDown)
                DeselectObjects();
            hit->SetSelected(true);
            fCurrentObject = hit;
            ShowInfoOf(hit);
            update();
        }
        return;
    }
    // The message carries image coordinates cut to whole pixels and goes out before any tool acts.
    // It points to a local, so receivers must not keep the pointer.
    QPoint pixel = p;
    ScreenToImagePixel(pixel);
    NotifyListeners(kClickMessage, &pixel);
    FollowImageInControlWindow(fShownImage, false);
    const QRectF limitRect(fImageRect);
    const TDoubleRect limit{limitRect.top(), limitRect.left(), limitRect.bottom(), limitRect.right()};

    fObjectUnderPress = ObjectAt(p);
    if (!fObjectUnderPress)
        fObjectUnderPress = image_widget_input::PeakListTakingAdd(DisplayObjects(), e, fImageRect, p);
    if (fObjectUnderPress) {
        if (!fShiftDown)
            DeselectObjects();
        fObjectUnderPress->SetSelected(true);
        fCurrentObject = fObjectUnderPress;
        ShowInfoOf(fObjectUnderPress);
    } else {
        ShowInfoOf(fSelection && fSelection->IsSelected() ? fSelection : static_cast<TObject*>(fShownImage));
        DeselectObjects();
    }
    update();
    fMouseDown = true;
    fAltCloned = false;

    const int tool = GetCurrentTool();
    switch (tool) {
    case image_widget_input::kPointer: PointerPress(e); return;
    case image_widget_input::kZoom: {
        // The zoom frame is a rectangle in the display list, not fSelection, so the user's
        // selection survives zooming. Its limits of 1e9 let it be drawn beyond the image.
        // ZoomAtPoint later finds it as the newest rectangle and removes it.
        auto* frame = new TSelection(QPointF(p), this);
        frame->SetLimitRect(TDoubleRect{-1e9, -1e9, 1e9, 1e9});
        AddDisplayObject(frame);
        fCurrentObject = nullptr;
        break;
    }
    case image_widget_input::kRect:
    case image_widget_input::kOval:
    case image_widget_input::kPolygon: {
        DeselectObjects();
        auto* s = dynamic_cast<TSelection*>(fSelection);
        // A polygon grows by one vertex per press until it reports itself finished; then the tool
        // returns to the pointer. While it is open, the polygon tool makes no new selection.
        if (tool == image_widget_input::kPolygon && s && s->GetType() == TPolygonSelection::kPolygonKind && !s->IsFinished()) {
            s->AddVertex(QPointF(p));
            if (s->IsFinished())
                SetCurrentTool(image_widget_input::kPointer);
            break;
        }
        // A press inside the present selection grabs it instead of starting a new one. The polygon
        // tool does so only with a polygon, so a rectangle gives way to the new polygon.
        if (s && (tool != image_widget_input::kPolygon || s->GetType() == TPolygonSelection::kPolygonKind) && s->Contains(p)) {
            fCurrentObject = s;
            break;
        }
        TSelection* made = tool == image_widget_input::kRect   ? new TSelection(QPointF(p), this)
                           : tool == image_widget_input::kOval ? static_cast<TSelection*>(new TOvalSelection(QPointF(p), this))
                                           : new TPolygonSelection(QPointF(p), this);
        made->SetLimitRect(limit);
        made->SetSelected(true);
        SetSelection(made);
        fCurrentObject = made;
        break;
    }
    case image_widget_input::kRuler:
    case image_widget_input::kLine: {
        DeselectObjects();
        auto* line = new TLine(QPointF(p), this, tool == image_widget_input::kRuler ? TLine::kRulerKind : TLine::kLineKind);
        if (fImage)
            line->SetCalibrationFrom(*fImage);
        ReadLineLook(*std::unique_ptr<QSettings>(NewSettings()), *line);
        line->SetLimitRect(limit);
        AddDisplayObject(line);
        line->SetSelected(true);
        // The move and release handlers find the line again as the newest object of its kind, not
        // through this pointer.
        fObjectUnderPress = line;
        if (tool == image_widget_input::kRuler)
            ShowInfoOf(line);
        break;
    }
    case image_widget_input::kTrace: {
        DeselectObjects();
        auto* trace = new TLineTrace(QPointF(p), this, fImage ? fImage : fShownImage);
        ReadLineLook(*std::unique_ptr<QSettings>(NewSettings()), *trace);
        trace->SetLimitRect(limit);
        AddDisplayObject(trace);
        trace->SetSelected(true);
        fObjectUnderPress = trace;
        break;
    }
    case image_widget_input::kLattice: {
        // One lattice per view: a new one replaces the old.
        DeselectObjects();
        if (TDisplayObjectList* list = DisplayObjects())
            if (TObject* old = list->FindOfType(TLattice::kLatticeKind, 0)) {
                // Cleared before the removal, so that no pointer to the old lattice outlives it.
                // fObjectUnderPress, which may hold it too, is overwritten below.
                if (fCurrentObject == old)
                    fCurrentObject = nullptr;
                list->Remove(old);
            }
        auto* lattice = new TLattice(pixel, fImage ? fImage : fShownImage, this);
        lattice->SetSelected(true);
        AddDisplayObject(lattice);
        fCurrentObject = lattice;
        fObjectUnderPress = lattice;
        // With the pointer tool set already during the press, the moves that follow drag the new
        // lattice as fCurrentObject.
        SetCurrentTool(image_widget_input::kPointer);
        break;
    }
    case image_widget_input::kSpot:
    case image_widget_input::kLatticeMask:
    case image_widget_input::kCircle:
    case image_widget_input::kWedge:
    case image_widget_input::kLineMask: {
        if (!fSwitches.mask)
            return;
        DeselectObjects();
        TMask* mask = image_widget_input::NewViewMask(tool, *fShownImage);
        if (!mask)
            return;
        AddDisplayObject(mask);
        mask->SetSelected(true);
        mask->SetDescribedImage(fShownImage);
        fObjectUnderPress = mask;
        SetCurrentTool(image_widget_input::kPointer);
        // The view takes on the mask's code and becomes its listener before the first
        // NotifyChanged, so that it can hear that message too.
        AddCommandCode(TMask::kChangedCode);
        mask->AddListener(this);
        mask->NotifyChanged();
        break;
    }
    default: return;
    }
    update();
}

void TImageWidget::PointerPress(QMouseEvent* e)
{
    // A marker takes the press without keeping it from the objects below.
    if (TPeakAnnotationSet* markers = ShownPeakMarkers())
        markers->MouseDown(e, image_widget_input::kPointer);
    // mousePressEvent has just selected the object under the point, so a single press both selects
    // an object and starts dragging it through the first branch. The second branch serves an
    // object still unselected: it is selected but not yet handed the press.
    TObject* o = ObjectAt(fCurrentPoint);
    if (!o)
        o = image_widget_input::PeakListTakingAdd(DisplayObjects(), e, fImageRect, fCurrentPoint);
    if (o && o->IsSelected()) {
        fCurrentObject = o;
        if (auto* mask = dynamic_cast<TMask*>(o))
            mask->Press(QPointF(fCurrentPoint), e->modifiers());
        else
            o->MouseDown(e, image_widget_input::kPointer);
    } else if (o) {
        if (!fShiftDown)
            DeselectObjects();
        if (fSelection && fSelection->IsSelected())
            fSelection->SetSelected(false);
        o->SetSelected(true);
        fCurrentObject = o;
        ShowInfoOf(o);
    } else {
        // A press on nothing leaves fCurrentObject null, so the drag that follows moves the
        // selection if that is selected, and pans otherwise.
        DeselectObjects();
        PointerTouchesSelection(fCurrentPoint);
        ShowInfoOf(fSelection && fSelection->IsSelected() ? fSelection : static_cast<TObject*>(fShownImage));
        if (fCurrentObject) {
            fCurrentObject->SetSelected(false);
            fCurrentObject = nullptr;
        }
    }
    update();
}

void TImageWidget::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // Without a press under way the pixel below the mouse is read out; during one, each move
    // passes its step since fLastPoint to the current tool.
    if (!fMouseDown) {
        ShowPixelUnder(p);
        return;
    }
    if (e->buttons() == Qt::NoButton || !fSwitches.mouse)
        return;
    SetModifierFlags(e->modifiers());
    fCurrentPoint = p;
    if (fCurrentPoint == fLastPoint)
        return;
    const QPointF at(p);
    const int dx = p.x() - fLastPoint.x(), dy = p.y() - fLastPoint.y();
    switch (GetCurrentTool()) {
    case image_widget_input::kPointer:
        // Panning wins over copying: an Alt-drag copies an object only in a view whose panning is
        // switched off.
        if (fAltDown && fPanSwitch) {
            PanBy(p);
        } else if (fCurrentObject && fCurrentObject != fSelection) {
            // An Alt-drag leaves one copy behind, not one per move event.
            if (fAltDown && !fAltCloned)
                if (TObject* copy = fCurrentObject->Clone()) {
                    fCurrentObject->SetSelected(false);
                    copy->SetSelected(true);
                    AddDisplayObject(copy);
                    fAltCloned = true;
                }
            TObject* current = fCurrentObject;
            if (auto* mask = dynamic_cast<TMask*>(current)) {
                mask->DragTo(at, e->modifiers());
                ShowInfoOf(mask);
            } else if (auto* line = dynamic_cast<TLine*>(current)) {
                line->DragTo(at, e->modifiers());
                ShowInfoOf(line);
            } else if (auto* detector = dynamic_cast<TAnnularDetector*>(current)) {
                detector->DragTo(at);
                // The radii shown follow the ring being dragged.
                if (detector->DragHandle() != TAnnularDetector::kNoRing)
                    ShowInfoOf(detector);
            } else
                current->MouseMove(e, image_widget_input::kPointer);
            // The other selected objects follow by the same step; the current one is left out
            // because it has moved itself.
            if (TDisplayObjectList* list = DisplayObjects())
                for (auto* n = list->GetHeadNode(); n; n = n->older)
                    if (n->object != current && n->object->IsSelected())
                        n->object->Offset(dx, dy);
            update();
        } else if (fSelection && fSelection->IsSelected()) {
            fSelection->MouseMove(e, image_widget_input::kPointer);
            ShowInfoOf(fSelection);
            update();
        } else if (fPanSwitch) {
            PanBy(p);
        }
        break;
    case image_widget_input::kHand:
        if (fPanSwitch)
            PanBy(p);
        break;
    case image_widget_input::kZoom:
        if (fSwitches.zoom)
            if (TObject* frame = NewestOfKind(TSelection::kRectKind)) {
                frame->MouseMove(e, image_widget_input::kZoom);
                update();
            }
        break;
    case image_widget_input::kRect:
    case image_widget_input::kOval:
        if (auto* s = dynamic_cast<TSelection*>(fSelection)) {
            s->MouseMove(e, image_widget_input::kRect);
            ShowInfoOf(s);
            update();
            // The signal goes out only for a finished selection that is square on the screen: 64
            // by 64 is reported, 64 by 65 is not. A rectangle still being drawn is not reported
            // here.
            const TDoubleRect r = s->ScreenRect();
            if (s->IsFinished() && r.right - r.left == r.bottom - r.top)
                emit selectionChanged(this);
        }
        break;
    case image_widget_input::kPolygon:
        if (auto* s = dynamic_cast<TSelection*>(fSelection); s && !s->IsFinished())
            update();
        break;
    case image_widget_input::kRuler:
    case image_widget_input::kLine:
    case image_widget_input::kTrace: {
        const int tool = GetCurrentTool();
        const std::uint32_t kind = tool == image_widget_input::kRuler ? TLine::kRulerKind
                                   : tool == image_widget_input::kLine ? TLine::kLineKind
                                                   : TLineTrace::kTraceKind;
        if (auto* line = dynamic_cast<TLine*>(NewestOfKind(kind))) {
            line->DragTo(at, e->modifiers());
            ShowInfoOf(line);
            update();
        }
        break;
    }
    default: break;
    }
    // Moved on last, because PanBy and the steps above measure from the former point.
    fLastPoint = p;
}

void TImageWidget::ShowPixelUnder(QPoint p)
{
    if (!fShownImage || !fShownImage->HasPixels() || !(fZoom > 0.0))
        return;
    if ((!fCurrentObject && !fSelection) || (fSelection && !fSelection->IsSelected()))
        ShowObjectInfo(fImage ? fImage : fShownImage);
    // The pixel whose drawn cell holds the point; oblique cells keep their
    // shift for gamma > 90 so the readout matches the picture.
    QPointF q(p);
    ScreenToImage(q);
    // Floor, not truncation: -0.3 becomes -1 and is rejected, where truncation would read pixel 0.
    // The bounds test keeps the array reads below inside the image.
    const int px = int(std::floor(q.x())), py = int(std::floor(q.y()));
    if (px < 0 || py < 0 || px >= fShownImage->Width() || py >= fShownImage->Height())
        return;
    const TArray* a = fShownImage->GetArray();
    if (fShownImage->IsComplex()) {
        // Oblique cells (crystallographic maps) read their phase in degrees.
        float phase = a->PhaseAt(float(px), float(py));
        if (Oblique())
            phase *= float(180.0 / std::numbers::pi);
        ShowAmplitudePhaseInfo(px, py, a->ValueAt(float(px), float(py)), phase);
    } else
        ShowPixelInfo(px, py, *a->At(px, py));
}

void TImageWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (!fSwitches.mouse)
        return;
    // The release after a double click ends no gesture, so both flags are cleared and no tool
    // runs.
    if (fDoubleClicked) {
        fDoubleClicked = false;
        fMouseDown = false;
        return;
    }
    if (!fMouseDown)
        return;
    auto* selection = dynamic_cast<TSelection*>(fSelection);
    switch (GetCurrentTool()) {
    case image_widget_input::kPointer:
        // A selected selection takes the release before any object. Listeners hear of it only if
        // it changed, and clearing the flag keeps the next plain click silent.
        if (selection && selection->IsSelected()) {
            selection->MouseUp(e, image_widget_input::kPointer);
            selection->SetSelected(true);
            if (selection->IsChanged()) {
                NotifyListeners(kSelectionChanged, this);
                selection->SetChanged(false);
            }
        } else if (fCurrentObject && fCurrentObject != fSelection) {
            if (auto* mask = dynamic_cast<TMask*>(fCurrentObject))
                mask->NotifyChanged();
            else
                fCurrentObject->MouseUp(e, image_widget_input::kPointer);
        }
        update();
        break;
    case image_widget_input::kZoom:
        ZoomAtPoint(e->position().toPoint());
        update();
        break;
    case image_widget_input::kRect:
    case image_widget_input::kOval:
        if (selection) {
            // A click without a drag leaves an empty region, which is dropped. The message below
            // goes out in that case as well, so a listener has to be ready for a view without a
            // selection.
            if (selection->IsEmptyRegion()) {
                SetSelection(nullptr);
            } else {
                // A newly drawn selection switches the tool back to the pointer; one that was
                // merely moved keeps the rectangle or oval tool.
                if (!selection->IsFinished()) {
                    selection->SetFinished(true, e->modifiers() & Qt::ShiftModifier);
                    SetCurrentTool(image_widget_input::kPointer);
                }
                selection->MouseUp(e, image_widget_input::kPointer);
                selection->SetSelected(true);
                selection->SetChanged(false);
                ShowInfoOf(selection);
            }
            NotifyListeners(kSelectionChanged, this);
        }
        update();
        break;
    case image_widget_input::kPolygon:
        if (selection && selection->IsFinished()) {
            selection->SetFinished(true, false);
            SetCurrentTool(image_widget_input::kPointer);
            NotifyListeners(kSelectionChanged, this);
        }
        update();
        break;
    case image_widget_input::kRuler:
    case image_widget_input::kLine: {
        const std::uint32_t kind = GetCurrentTool() == image_widget_input::kRuler ? TLine::kRulerKind : TLine::kLineKind;
        auto* line = dynamic_cast<TLine*>(NewestOfKind(kind));
        if (line && !line->IsCompleted()) {
            // An accidental click leaves a line shorter than 5, which is removed: 4.9 goes, 5.0
            // stays. The tool stays set, so that the line can be drawn again at once.
            if (line->Length() < 5.0) {
                RemoveDisplayObject(line);
            } else {
                line->SetCompleted(true);
                line->SetSelected(true);
                fCurrentObject = line;
                ShowInfoOf(line);
                SetCurrentTool(image_widget_input::kPointer);
            }
        }
        update();
        break;
    }
    case image_widget_input::kTrace: {
        auto* trace = dynamic_cast<TLineTrace*>(NewestOfKind(TLineTrace::kTraceKind));
        if (trace && trace == fCurrentObject) {
            if (trace->FinishTrace()) {
                trace->SetCompleted(true);
                trace->SetSelected(true);
                // The trace follows image changes; the view repaints when
                // its markers move.
                AddListenerForCode(trace, kImageChanged);
                // The trace listens to its source image as well as to the view, since either may
                // announce a change of the data.
                if (TImage* source = trace->SourceImage())
                    source->AddListenerForCode(trace, kImageChanged);
                SetCurrentTool(image_widget_input::kPointer);
                trace->AddListenerForCode(this, kMarkerMoved);
                ShowInfoOf(trace);
            } else {
                // The pointer is cleared together with the removal, so that later handlers do not
                // reach a removed object. The trace tool stays active for another try.
                RemoveDisplayObject(trace);
                fCurrentObject = nullptr;
            }
        }
        update();
        break;
    }
    default: break;
    }
    fMouseDown = false;
    // Between gestures fCurrentObject stands for objects of the display list. A selection grabbed
    // by the press is let go here, so that a later double click or context menu does not take it
    // for one.
    if (fSelection && fCurrentObject == fSelection) {
        fSelection->SetSelected(true);
        fCurrentObject = nullptr;
        update();
    }
}

void TImageWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The callback comes before everything else, even the doubleClick switch; when it returns true
    // nothing more happens.
    if (fDoubleClickCallback && fDoubleClickCallback(fDoubleClickData, this))
        return;
    if (!fSwitches.doubleClick)
        return;
    fDoubleClicked = true;
    const int tool = GetCurrentTool();
    auto* selection = dynamic_cast<TSelection*>(fSelection);
    if (tool == image_widget_input::kZoom) {
        // The press before the double click made a frame; no release ends it.
        if (TObject* frame = NewestOfKind(TSelection::kRectKind))
            RemoveDisplayObject(frame);
        ResetView();
        SendView();
        update();
        return;
    }
    if (tool == image_widget_input::kPolygon && selection && !selection->IsFinished()) {
        // The double click closes the polygon, unless it encloses nothing; then the selection is
        // dropped.
        if (selection->IsEmptyRegion())
            SetSelection(nullptr);
        else
            selection->SetFinished(true, false);
        update();
        SetCurrentTool(image_widget_input::kPointer);
        return;
    }
    // The object gets the double click first, and the option dialogs open only if it declines.
    // Either way no copy of the image is opened.
    if (tool == image_widget_input::kPointer && fCurrentObject) {
        // Masks and lines open their options as in the image window.
        if (!fCurrentObject->MouseDoubleClick(e, image_widget_input::kPointer)) {
            if (auto* mask = dynamic_cast<TMask*>(fCurrentObject)) {
                const QPoint at = e->globalPosition().toPoint();
                ShowMaskOptions(mask, &at);
            }
            else if (auto* line = dynamic_cast<TLine*>(fCurrentObject))
                EditLineOnDoubleClick(line, this);
        }
        update();
        return;
    }
    if (!fShownImage)
        return;
    const bool alt = e->modifiers() & Qt::AltModifier;
    // With Alt, a list of two or more images opens as one stack and a volume as a copy of itself;
    // otherwise just the shown image is copied and displayed.
    if (alt && fImageList && fImageCount > 1) {
        auto* stack = new TImageStack;
        for (int i = 0; i < fImageCount; ++i)
            if (fImageList[i])
                stack->Add(new TStackImage(fImageList[i], stack));
        // Null entries were skipped, so the stack can be empty; it is then deleted before anything
        // is displayed.
        if (stack->GetCount() == 0) {
            delete stack;
            return;
        }
        stack->SetName(QStringLiteral("Image Stack"));
        if (TStackImage* current = stack->GetCurrentImage())
            current->SetName("Image Stack");
        stack->Display();
        return;
    }
    if (alt && fVolume) {
        // Copying a volume can run out of memory; the exception ends here and the view stays as it
        // is.
        try {
            ShowVolume(std::make_unique<TImage3D>(*fVolume, static_cast<TIntBox*>(nullptr)),
                       QStringLiteral("Image Volume"));
        } catch (...) { // memory
        }
        return;
    }
    auto* copy = new TImage(*fShownImage);
    copy->SetName(fShownImage->GetName());
    copy->SetSurveyMode(1);
    copy->Display();
}

// Solves ImageToScreen for the origin. For zoom 2, p = (100, 80) and q = (30, 20) in a
// right-angled cell, the origin becomes (40, 40), and 30 * 2 + 40 = 100 confirms it. The caller
// has to take q before it changes fZoom; taken later, the picture would jump.
void TImageWidget::ZoomAboutImagePoint(QPointF p, QPointF q)
{
    const TIntRect d = fShownImage->DisplayRect();
    if (Oblique()) {
        double c, s, h;
        ObliqueTerms(&c, &s, &h);
        const double y = float(q.y());
        fOriginX = p.x() - fZoom * (q.x() + y * c + h);
        fOriginY = p.y() - fZoom * y * s;
    } else {
        fOriginX = p.x() - fZoom * q.x();
        fOriginY = p.y() - fZoom * q.y();
    }
    const int ox = RoundToInt(fOriginX), oy = RoundToInt(fOriginY);
    fImageRect.setCoords(ox, oy, RoundToInt(fZoom * d.right) + ox, RoundToInt(fZoom * d.bottom) + oy);
}

void TImageWidget::wheelEvent(QWheelEvent* e)
{
    // With zooming off the event is still accepted, which keeps it from a scrolling parent.
    if (!fSwitches.zoom) {
        e->accept();
        return;
    }
    // A usual wheel step of 120 gives 1.2 to the power 0.5, about 1.095, and -120 gives about
    // 0.913. One step back thus undoes one step forward, as long as the clamp does not act.
    const double f = std::pow(1.2, double(e->angleDelta().y()) / 240.0);
    // Factors within 1 percent of 1, from deltas below about 13, are left to the parent, as is the
    // wheel over an unbound view.
    if (std::fabs(1.0 - f) < 0.01 || !fShownImage) {
        e->ignore();
        return;
    }
    const QPointF p = e->position();
    QPointF q = p;
    ScreenToImage(q);
    const TIntRect d = fShownImage->DisplayRect();
    // Zooming needs the pointer inside the picture; over the margin the wheel goes to the parent.
    if (!(q.x() > 0.0 && q.x() < d.right && q.y() > 0.0 && q.y() < d.bottom)) {
        e->ignore();
        return;
    }
    fZoom = ClampZoom(fZoom * f);
    ZoomAboutImagePoint(p, q);
    update();
    SendView();
    e->accept();
}

Qt::GestureState TImageWidget::HandlePinchGesture(QPinchGesture* g)
{
    const double f = g->scaleFactor();
    if ((g->changeFlags() & QPinchGesture::ScaleFactorChanged) && fSwitches.zoom && f != 1.0 && fShownImage) {
        // Pinching zooms about the widget's centre, not the place of the fingers. The image point
        // there is rounded to a whole pixel and read before fZoom changes.
        const QPoint c(image_widget_input::TruncHalf(width()), image_widget_input::TruncHalf(height()));
        QPointF q(c);
        ScreenToImagePixel(q);
        fZoom = ClampZoom(fZoom * f);
        ZoomAboutImagePoint(QPointF(c), q);
        SendView();
        update();
    }
    return g->state();
}

void TImageWidget::ZoomAtPoint(QPoint p)
{
    // The frame goes in any case: a view that does not zoom keeps no stray frame.
    bool big = false;
    TDoubleRect frameRect;
    if (auto* frame = dynamic_cast<TSelection*>(NewestOfKind(TSelection::kRectKind))) {
        frameRect = frame->ScreenRect();
        RemoveDisplayObject(frame);
        // Both sides must exceed 16 screen pixels; a smaller frame counts as a click, and so does
        // one of 100 by 10.
        big = frameRect.right - frameRect.left > 16.0 && frameRect.bottom - frameRect.top > 16.0;
    }
    if (!fSwitches.zoom || !fShownImage)
        return;
    QPointF q(p);
    ScreenToImagePixel(q);
    const TIntRect d = fShownImage->DisplayRect();
    if (big) {
        // The frame's size in image pixels. A 100 by 50 frame at zoom 1 in a 400 by 400 widget
        // gives min(4, 8) = 4, the smaller factor, so that neither side outgrows the widget.
        const double fw = (frameRect.right - frameRect.left) / fZoom, fh = (frameRect.bottom - frameRect.top) / fZoom;
        const QPoint c(RoundToInt(0.5 * (frameRect.left + frameRect.right)),
                       RoundToInt(0.5 * (frameRect.top + frameRect.bottom)));
        QPointF qc(c);
        ScreenToImagePixel(qc);
        fZoom = ClampZoom(std::min(float(width() / fw), float(height() / fh)));
        // The frame's centre keeps its place on the screen while the picture grows around it.
        fOriginX = c.x() - fZoom * qc.x();
        fOriginY = c.y() - fZoom * qc.y();
        SetCurrentTool(image_widget_input::kPointer);
    } else {
        // A click zooms by 1.1 and a Shift-click by 2. Alt gives the inverse of each, so an
        // Alt-click at the same point undoes a click, apart from rounding and the clamp.
        float factor = fShiftDown ? 2.0f : 1.1f;
        if (fAltDown)
            factor = fShiftDown ? 0.5f : 1.0f / 1.1f;
        QPoint at = p;
        // Control moves the fixed point from the click to the widget's centre, so q has to be read
        // again there.
        if (fControlDown) {
            at = QPoint(image_widget_input::TruncHalf(width()), image_widget_input::TruncHalf(height()));
            q = QPointF(at);
            ScreenToImagePixel(q);
        }
        fZoom = ClampZoom(fZoom * factor);
        fOriginX = at.x() - fZoom * q.x();
        fOriginY = at.y() - fZoom * q.y();
    }
    const int ox = RoundToInt(fOriginX), oy = RoundToInt(fOriginY);
    fImageRect.setCoords(ox, oy, RoundToInt(d.right * fZoom) + ox, RoundToInt(d.bottom * fZoom) + oy);
    update();
    SendView();
}

void TImageWidget::ZoomToSelection()
{
    auto* s = dynamic_cast<TSelection*>(fSelection);
    if (!s || !fShownImage)
        return;
    TIntRect r = DoubleRectToIntRect(s->ObjectRect());
    // The margin of 100 image pixels on each side shows the surroundings and keeps gw and gh well
    // above 0 for a tiny selection. A 200 by 100 selection becomes 400 by 300, and an 800 by 600
    // widget then gives zoom 2, if the clamp allows it.
    r.left -= 100;
    r.top -= 100;
    r.right += 100;
    r.bottom += 100;
    const int gw = r.right - r.left, gh = r.bottom - r.top;
    TIntRect onScreen = r;
    TObjectHost::ObjectToScreen(onScreen);
    const QPoint c((onScreen.left + onScreen.right) / 2, (onScreen.top + onScreen.bottom) / 2);
    QPointF q(c);
    ScreenToImage(q);
    fZoom = ClampZoom(std::min(float(width()) / float(gw), float(height()) / float(gh)));
    fOriginX = c.x() - fZoom * q.x();
    fOriginY = c.y() - fZoom * q.y();
    const TIntRect d = fShownImage->DisplayRect();
    const int ox = RoundToInt(fOriginX), oy = RoundToInt(fOriginY);
    fImageRect.setCoords(ox, oy, RoundToInt(d.right * fZoom) + ox, RoundToInt(d.bottom * fZoom) + oy);
    update();
}

// The step is measured from fLastPoint, which the caller moves on afterwards: from (50, 50) to
// (53, 48) the origin shifts by 3 and -2. Rectangle and view centre shift along, so that they
// agree with the origin before the next paint.
void TImageWidget::PanBy(QPoint p)
{
    const double dx = float(p.x() - fLastPoint.x()), dy = float(p.y() - fLastPoint.y());
    fOriginX += dx;
    fOriginY += dy;
    fCentreX += dx;
    fCentreY += dy;
    fImageRect.translate(int(dx), int(dy));
    update();
    SendView();
}

void TImageWidget::RemoveSelection()
{
    if (Selection())
        DeleteSelection();
}

void TImageWidget::DeleteSelection()
{
    SetSelection(nullptr);
    update();
    NotifyListeners(kSelectionChanged, this);
    // Null data tells transform listeners that the region is gone, so they have to accept it.
    if (HasListenerFor(kSelectionTransform))
        NotifyListeners(kSelectionTransform, nullptr);
}

void TImageWidget::SendSelectionTransform(bool whole)
{
    if (!fShownImage || !HasListenerFor(kSelectionTransform))
        return;
    std::unique_ptr<TImage> part;
    // No value means the whole image. An empty rectangle means that the region holds nothing of
    // the image, and then nothing is sent.
    const std::optional<QRect> region = whole ? std::nullopt : CommandRegion(fSelection, *fShownImage);
    if (region) {
        if (region->isEmpty())
            return;
        part = std::make_unique<TImage>(*fShownImage, &*region);
    } else {
        part = std::make_unique<TImage>(*fShownImage);
    }
    if (!part->HasPixels())
        return;
    // The transform is done on the copy, not on the shown image. The copy is freed when this
    // method returns, so listeners have to copy what they want to keep.
    part->FFT();
    NotifyListeners(kSelectionTransform, part.get());
}

void TImageWidget::keyPressEvent(QKeyEvent* e)
{
    if (!fShownImage)
        return;
    SetModifierFlags(e->modifiers());
    if (!fSwitches.key)
        return;
    const int key = e->key();
    if (fAltDown && GetCurrentTool() == image_widget_input::kZoom)
        setCursor(ZoomCursor(true));
    // The shown image is offered the key first. If it takes it, the editing keys below are
    // skipped, but the arrow handling at the end still runs, because the image may have paged to
    // another section or stack image.
    const bool took = fShownImage->KeyDown(e);
    if (!took) {
        auto* s = dynamic_cast<TSelection*>(fSelection);
        if (key == Qt::Key_X || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // Selected objects go before the selection, so one Delete removes the objects and a
            // second one the selection.
            if (HasSelectedObject()) {
                DeleteSelectedObjects();
                update();
            } else if (s && s->IsSelected()) {
                DeleteSelection();
            }
        } else if (image_widget_input::IsArrowKey(key)) {
            const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
            const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
            if (HasSelectedObject()) {
                MoveSelectedObjects(dx, dy);
            } else if (s && s->IsSelected()) {
                s->Offset(dx, dy);
                update();
                NotifyListeners(kSelectionChanged, this);
                SendSelectionTransform(false);
            }
        } else if (key == Qt::Key_Shift) {
            fShiftDown = true;
        } else if (key == Qt::Key_Control) {
            fControlDown = true;
        } else if (key == Qt::Key_Alt || key == Qt::Key_AltGr) {
            fAltDown = true;
        }
    }
    if (!image_widget_input::IsArrowKey(key))
        return;
    // The section image is fetched again, because paging may have replaced it, and its picture is
    // rebuilt before listeners and control window are told.
    if (fShownImage->GetType() == TSectionImage::kSectionKind && fVolume) {
        if (TSectionImage* section = fVolume->GetSectionImage()) {
            fImage = fShownImage = section;
            section->SetDrawingArea(this);
            section->RebuildDisplay(true);
            NotifyListeners(kImageChanged, section);
            FollowImageInControlWindow(section, true);
            update();
            emit currentImageIndex(fVolume->CurrentSection());
        }
    } else if (fShownImage->GetType() == TStackImage::kStackImageKind) {
        // With a transform listener the stack image's transform is sent, of the whole image when
        // there is no selection; without one, the signal reports the stack's current index.
        if (HasListenerFor(kSelectionTransform))
            SendSelectionTransform(!fSelection);
        else if (TImageStack* stack = fShownImage->GetOwningStack())
            emit currentImageIndex(stack->GetCurrentIndex());
    }
}

void TImageWidget::keyReleaseEvent(QKeyEvent* e)
{
    SetModifierFlags(e->modifiers());
    if (!fSwitches.key)
        return;
    // These flags steer later zoom clicks and drags; a modifier left set would give the next zoom
    // click another factor.
    switch (e->key()) {
    case Qt::Key_Shift: fShiftDown = false; break;
    case Qt::Key_Control: fControlDown = false; break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        fAltDown = false;
        if (GetCurrentTool() == image_widget_input::kZoom)
            setCursor(ZoomCursor(false));
        break;
    default: break;
    }
}

void TImageWidget::contextMenuEvent(QContextMenuEvent* e)
{
    // The menu is offered to the current object, then to the image, and last come the complex
    // display modes. A handled menu may have removed the object, so the pointer is dropped.
    if (fCurrentObject && fCurrentObject->ContextMenu(e)) {
        fCurrentObject = nullptr;
        update();
        return;
    }
    if (fImage && fImage->ContextMenu(e))
        return;
    if (!fImage || !fImage->IsComplex())
        return;
    e->accept();
    QMenu menu;
    using Slot = void (TImageWidget::*)();
    // names and modeSlots have to keep the same order: entry i sets mode i + 1, and the check mark
    // is compared with the same number.
    const char* names[5] = {"Display Modulus", "Display Phase", "Display Modulus Square", "Display Real Part",
                            "Display Imaginary Part"};
    const Slot modeSlots[5] = {&TImageWidget::displayImageModulus, &TImageWidget::displayImagePhase,
                           &TImageWidget::displayImageModulusSquare, &TImageWidget::displayImageRealPart,
                           &TImageWidget::displayImageImaginaryPart};
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu.addAction(tr(names[i]));
        a->setCheckable(true);
        a->setChecked(fImage->GetComplexDisplayMode() == i + 1);
        connect(a, &QAction::triggered, this, modeSlots[i]);
    }
    RunPopupMenu(&menu, e->globalPos());
}
