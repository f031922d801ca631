// Mouse tools of the plot window: pointer (curve cursor; hand with Alt),
// zoom (click, rectangle, wheel, double click resets), hand (pan and
// stretch) and the hover read-out.
#include "plots/TGraphWindow.h"

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "plots/GraphCursor.h"
#include "plots/GraphRulerTool.h"
#include "plots/TGraphView.h"
#include "peaks/TLattice.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {
// Carries mouse input from the plot's child widget to the window and acts on it according to the
// current tool. A press records the point, the button and what it grabbed, moves read that state
// and advance the last point, and the release finishes the action and clears it. Zoom positions
// are turned into data coordinates through CurrentView() before the plot ranges change. With no
// button held, moves only feed the read-out.
constexpr int kPointerTool = 0;
constexpr int kZoomTool = 1;
constexpr int kSelectionTool = 2;
constexpr int kRulerTool = 5;
constexpr int kLatticeTool = 18;
constexpr int kHandTool = 19;
} // namespace

TGraphView::TGraphView(TGraphWindow* owner) : QWidget(owner), fOwner(owner)
{
    // Tells Qt not to clear the background first, so PaintView() must cover the whole widget or
    // old pixels remain.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // Without tracking, Qt sends moves only while a button is held, and the hover read-out would
    // stay still.
    setMouseTracking(true);
    setMinimumSize(160, 120);
}

void TGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fOwner->PaintView(painter, size());
}

void TGraphWindow::SetViewCursor(const QCursor& cursor)
{
    if (fView)
        fView->setCursor(cursor);
}

void TGraphView::mousePressEvent(QMouseEvent* event) { fOwner->ViewPress(event); }
void TGraphView::mouseMoveEvent(QMouseEvent* event) { fOwner->ViewMove(event); }
void TGraphView::mouseReleaseEvent(QMouseEvent* event) { fOwner->ViewRelease(event); }
void TGraphView::mouseDoubleClickEvent(QMouseEvent* event) { fOwner->ViewDoubleClick(event); }
void TGraphView::wheelEvent(QWheelEvent* event) { fOwner->ViewWheel(event); }

void TGraphWindow::ViewPress(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    fPressPoint = fLastPoint = fCurrentPoint = p;
    // The first press in a window behind another only brings it to the front.
    if (gFrontWindow != this) {
        MakeFront();
        UpdateToolCursors();
        return;
    }
    // A right press only starts a drag: the tool acts on its moves and release.
    if (event->button() == Qt::RightButton) {
        // No hand mode or zoom rectangle is set up here, so a right release with the zoom tool is
        // a click zoom.
        fRightDown = true;
        return;
    }
    SetModifierFlags(event->modifiers());
    fButtonDown = true;
    DescribePressedObject(p);
    const TPlotView view = CurrentView();
    switch (GetCurrentTool()) {
    case kPointerTool:
        // Alt turns the pointer into the hand. Shift goes straight to the curves even over an
        // object; without it an object under the press takes it and PointerPressAt() is not
        // called.
        if (fAltHeld)
            fHandMode = HandModeAt(view.frame, p);
        else if (fShiftHeld || !PressOnObject(p))
            PointerPressAt(p, fShiftHeld);
        break;
    case kRulerTool: RulerPress(p); break;
    case kLatticeTool:
        LatticePress(p);
        SetCurrentTool(kPointerTool); // one lattice per press
        break;
    case kSelectionTool:
        // A new selection drops the curve cursor.
        if (view.frame.Contains(p))
            ReleaseCursor();
        [[fallthrough]];
    case kZoomTool:
        // Reached by the selection tool too. A press outside the frame leaves the rectangle
        // inactive, so the drag draws nothing and the release cannot count as a rectangle.
        fZoomRectActive = view.frame.Contains(p);
        fZoomRect = QRect(p, p);
        break;
    case kHandTool: fHandMode = HandModeAt(view.frame, p); break;
    default: break;
    }
    if (fView)
        fView->update();
}

void TGraphWindow::ViewMove(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    SetModifierFlags(event->modifiers());
    fCurrentPoint = p;
    if (!fButtonDown && !fRightDown) {
        ShowHoverReadout(p);
        return;
    }
    const TPlotView view = CurrentView();
    const int tool = GetCurrentTool();
    if ((tool == kPointerTool && fAltHeld) || tool == kHandTool) {
        // Zero means that no left press chose a mode, for example when Alt went down only after
        // the press; such a drag is ignored.
        if (fHandMode != 0) {
            HandDrag(fPlot, view, fHandMode, fLastPoint, p);
            ViewChanged();
        }
    } else if (tool == kRulerTool) {
        // The first move of a new ruler is forwarded here. The tool then becomes the pointer,
        // whose branch below sends later moves to the selected object.
        if (TDisplayObjectList* list = DisplayObjects())
            if (TObject* ruler = list->FindOfType(TGraphRuler::kKind, 0))
                ruler->MouseMove(event, tool);
        SetCurrentTool(kPointerTool);
    } else if (tool == kPointerTool) {
        TObject* selected = DisplayObjects() ? DisplayObjects()->FindSelected() : nullptr;
        if (selected)
            selected->MouseMove(event, tool);
        else
            PointerDragTo(p);
    } else if ((tool == kZoomTool || tool == kSelectionTool) && fZoomRectActive) {
        fZoomRect.setBottomRight(p);
        if (fView)
            fView->update();
    } else if (tool == kSelectionTool) {
        SetCurrentTool(kPointerTool); // no selection to drag out
    }
    // HandDrag() works from the last point to the new one, so this must follow the tool branches
    // or earlier steps would be counted again.
    fLastPoint = p;
}

void TGraphWindow::ViewRelease(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (fDoubleClicked) {
        fDoubleClicked = false;
        fButtonDown = fRightDown = false;
        return;
    }
    const int tool = GetCurrentTool();
    const bool down = fButtonDown || fRightDown;
    // Only a left press starts a selection; either button's click zooms.
    if ((down && tool == kZoomTool) || (fButtonDown && tool == kSelectionTool)) {
        const QRect r = fZoomRect.normalized();
        // QRect counts both end pixels: from x 100 to 116 is 17 wide and passes, to 115 is 16 and
        // does not. Width and height must both pass, so a shaky click is still a click.
        const bool big = fZoomRectActive && r.width() > 16 && r.height() > 16;
        fZoomRectActive = false;
        fZoomRect = QRect();
        if (big)
            ZoomToPixelRect(fPlot, CurrentView(), r);
        else if (tool == kZoomTool)
            ZoomClick(p, fShiftHeld, fAltHeld);
        ViewChanged();
        if (tool == kSelectionTool)
            SetCurrentTool(kPointerTool);
    }
    // A ruler pressed and released in one place is dropped; one dragged out
    // stays selected (the drag handed over to the pointer tool).
    if (down)
        ReleaseNewRuler();
    fButtonDown = fRightDown = false;
    fHandMode = 0;
}

// Any tool's press selects and describes the object under it; a press on
// nothing describes the selected region, else the image.
void TGraphWindow::DescribePressedObject(QPoint p)
{
    if (TObject* hit = SelectObjectAt(DisplayObjects(), p)) {
        fSelectedObject = hit;
        ShowObjectInfo(hit);
        return;
    }
    TObject* selection = CurrentSelection();
    ShowObjectInfo(selection && selection->IsSelected() ? selection : Image());
}

void TGraphWindow::LatticePress(QPoint p)
{
    if (!Image())
        return;
    ReleaseCursor();
    DeselectAll();
    // The plot holds one lattice: a new press replaces it.
    if (TObject* old = FindLattice()) {
        // Remove() deletes the lattice, so a selection still pointing to it has to be cleared
        // first or it would dangle.
        if (fSelectedObject == old)
            fSelectedObject = nullptr;
        DisplayObjects()->Remove(old); // deletes it
    }
    AddDisplayObject(new TLattice(p, Image()));
    if (fView)
        fView->update();
}

void TGraphWindow::ZoomClick(QPoint p, bool shift, bool alt)
{
    const QPointF at = ScreenToData(fPlot, CurrentView(), p.x(), p.y());
    ZoomAbout(fPlot, at.x(), at.y(), ClickZoomFactor(shift, alt));
}

void TGraphWindow::ViewDoubleClick(QMouseEvent*)
{
    // Qt sends the second press of a double click as this event, with a release after it that
    // ViewRelease() must ignore. Only the zoom tool goes on to reset the view.
    fDoubleClicked = true;
    if (GetCurrentTool() != kZoomTool)
        return;
    SetZoomValue(1.0);
    SetOrigin(0.0, 0.0);
    ReleaseCursor();
    ResetViewRanges(fPlot, Image() ? Image()->XScale() : 0.0f);
    DataChanged();
    SetCurrentTool(kPointerTool);
}

void TGraphWindow::ViewWheel(QWheelEvent* event)
{
    const double f = WheelZoomFactor(event->angleDelta().y());
    if (f == 0.0)
        return;
    const QPointF p = event->position();
    const QPointF at = ScreenToData(fPlot, CurrentView(), p.x(), p.y());
    ZoomAbout(fPlot, at.x(), at.y(), f);
    event->accept();
    ViewChanged();
}

void TGraphWindow::PointerPressAt(QPoint p, bool shift)
{
    const TPlotView view = CurrentView();
    if (shift && fPlot.curveCount > 1) {
        fPlot.activeGraph = FindNearestGraph(fPlot, view, p);
        if (fOptions)
            fOptions->FollowActiveGraph(fPlot.activeGraph);
    }
    // The cursor reads a curve against x: none on an Argand plot or without
    // curves.
    if (fPlot.argand || fPlot.IsEmpty())
        return;
    if (!view.frame.Contains(p)) {
        ReleaseCursor();
        return;
    }
    // A press on the strip of the present cursor keeps it so that it can be dragged. Shift makes a
    // new one regardless, as the active curve may have changed.
    if (shift || !fCursor || !fCursor->StripContains(p))
        fCursor = std::make_unique<TGraphCursor>(fPlot, view, p);
    MarkProfile(fCursor->X());
    if (fView)
        fView->update();
}

void TGraphWindow::PointerDragTo(QPoint p)
{
    if (fPlot.argand || fPlot.IsEmpty() || !fCursor)
        return;
    const TPlotView view = CurrentView();
    // When the pointer has left the strip, the cursor is rebuilt at the new x but at the old
    // strip's middle height: strip centre y 40 and pointer (300,200) give (300,40).
    if (!fCursor->StripContains(p))
        fCursor = std::make_unique<TGraphCursor>(fPlot, view, QPoint(p.x(), fCursor->Strip().center().y()));
    fCursor->MoveTo(fPlot, view, p);
    MarkProfile(fCursor->X());
    if (fView)
        fView->update();
}

void TGraphWindow::ShowHoverReadout(QPoint p)
{
    if (TImage* image = Image())
        ShowObjectInfo(image);
    const TPlotView view = CurrentView();
    if (!view.frame.Contains(p) || fPlot.IsEmpty())
        return;
    const QPointF at = ScreenToData(fPlot, view, p.x(), p.y());
    TImage* image = Image();
    if (image && IsComplex() && image->Height() == 1 && !fPlot.xFromData) {
        // Only a column of the image has a pixel to show.
        const double fromFirst = at.x() - double(image->XOrigin());
        // With origin 10 and scale 0.5, x 13 lies 3 from the first column and gives column 6. A
        // zero scale is taken as one unit per column, which avoids the division.
        const double column = image->XScale() != 0.0f ? fromFirst / image->XScale() : fromFirst;
        const int x = int(column);
        // The sign is tested on the double, because int(-0.4) is 0 and would pass as the first
        // column.
        if (column >= 0.0 && x < image->Width() && image->IsRealSpace()) {
            const float* v = image->GetArray()->At(x, 0);
            ShowComplexPixelInfo(x, 0, v[0], v[1], image->GetComplexDisplayMode());
            return;
        }
    }
    // Shows where the pointer is, not the value of a curve there.
    ShowGraphPointInfo(float(at.x()), float(at.y()));
}
