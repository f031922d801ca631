/*
 * Shows curves in a widget, taken either from an owned image or from a list of points added one by
 * one, and lets the user zoom, drag, measure and edit them. A press picks an action from the
 * current tool, the moves carry it on and the release finishes it, with fDown, fHandMode and
 * fZoomRectActive holding the state between them. Changes to the curves end in DataChanged, which
 * refreshes the cursor and goes on to ViewChanged, which updates the options window and repaints.
 * Menu and keyboard commands share one table of actions, enabled by the Can... tests.
 */
#include "plots/TGraphWidget.h"

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"
#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "plots/GraphCursor.h"
#include "plots/GraphDataSave.h"
#include "plots/GraphMerge.h"
#include "plots/GraphPeakCommands.h"
#include "plots/GraphRulerTool.h"
#include "plots/GraphTextFile.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TSimpleGraphOptionsWindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// The values of GetCurrentTool that this widget acts on. With a tool not listed here a press still
// selects and describes the object under it, but starts nothing else.
constexpr int kWidgetPointerTool = 0;
constexpr int kWidgetZoomTool = 1;
constexpr int kWidgetSelectionTool = 2;
constexpr int kWidgetRulerTool = 5;
constexpr int kWidgetLatticeTool = 18;
constexpr int kWidgetHandTool = 19;
TPlotPaintOptions DefaultWidgetOptions()
{
    TPlotPaintOptions o;
    o.viewport = TPlotViewport{0.1f, 0.11f, 0.9f, 0.91f};
    o.widgetTicks = true;
    o.widgetPlotRect = true;
    o.errorBars = false;
    o.gridOverCurves = true;
    return o;
}
} // namespace

TGraphWidget::TGraphWidget(QWidget* parent) : QWidget(parent)
{
    // ClearGraph replaces the whole of fPlot, so the first style can only be set after it. It also
    // creates fObjects, which the painting and mouse code use without a null test.
    ClearGraph();
    fPlot.styles.assign(1, DefaultPlotStyle());
    fPlot.styles[0].graphStyle = kGraphFilled;
    // Keys reach the selected ruler once the plot was clicked.
    setFocusPolicy(Qt::ClickFocus);
}

// The options windows go first, since one holds a pointer to fPlot and callbacks into this widget.
// ReleaseCursor needs the image and the profile marker to clear its marks, so it runs while the
// members still exist.
TGraphWidget::~TGraphWidget()
{
    delete fOptionsWindow.data();
    delete fSimpleOptionsWindow.data();
    ReleaseCursor();
    fObjects.reset();
}

void TGraphWidget::ClearGraph()
{
    fCursor.reset();
    fPlot = TPlotData{};
    fImage.reset();
    fObjects = std::make_unique<TDisplayObjectList>();
    fSelectedObject = nullptr;
    fPoints.clear();
    fPointListMode = false;
    fOptions = DefaultWidgetOptions();
    // Without tracking, Qt sends moves only while a button is down, and the readout under a
    // hovering mouse in mouseMoveEvent would never run.
    setMouseTracking(true);
}

// Takes ownership of the image, which must not be the one already held, because the reset deletes
// that one. A null image leaves an empty plot. The options window is deleted as it was built over
// the old curves; a caller that wants it to stay open makes it again, as PasteGraph does.
void TGraphWidget::SetImage(TImage* image, bool keepObjects)
{
    ReleaseCursor();
    delete fOptionsWindow.data();
    // Rulers measure the data they were placed on: they go with their marks,
    // unless the caller keeps them for the new data.
    if (!GraphRulersIn(fObjects.get()).isEmpty())
        MarkProfile(-1.0, -1.0);
    if (!keepObjects) {
        fObjects = std::make_unique<TDisplayObjectList>();
        fSelectedObject = nullptr;
    }
    fImage.reset(image);
    fPoints.clear();
    fPointListMode = false;
    if (fImage)
        LoadCurvesFromImage(*fImage, fPlot);
    else
        fPlot = TPlotData{};
    update();
}

// The first point switches the widget from image to point list and drops the image and any older
// points; later calls add to the list until SetImage or ClearGraph ends the mode. Nothing but the
// frame is painted until there are two points.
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

// Replaces the values of the first curve in place, without reloading the plot. There must be at
// least one value for each point of the plot's width and any beyond it are ignored: with a width
// of 512, 600 values use the first 512 and 500 are refused with false.
bool TGraphWidget::SetYValues(const float* values, int count)
{
    const int p = fPlot.width;
    if (!values || fPlot.curveCount < 1 || p <= 0 || count < p)
        return false;
    ReleaseCursor();
    std::copy(values, values + p, fPlot.Y(0));
    fPlot.pointCounts[0] = p;
    // The image's first row gets the same values, so that a later UpdateGraphData, which computes
    // the curves from the image, does not bring the old ones back. Complex or narrower arrays are
    // left alone.
    if (fImage && fImage->GetArray() && !fImage->GetArray()->IsComplex() && fImage->Width() >= p)
        std::copy(values, values + p, fImage->GetArray()->At(0, 0));
    // The shown ranges are put back after ComputeExtremes, so the axes hold still when new values
    // arrive.
    const float x0 = fPlot.xMin, x1 = fPlot.xMax, y0 = fPlot.yMin, y1 = fPlot.yMax;
    ComputeExtremes(fPlot);
    fPlot.xMin = x0, fPlot.xMax = x1, fPlot.yMin = y0, fPlot.yMax = y1;
    update();
    return true;
}

// For a change in the image's own data or display mode. When RecomputeCurves returns true the
// cursor is dropped, and DataChanged then has none to refresh; otherwise the cursor stays and is
// refreshed on the new values.
void TGraphWidget::UpdateGraphData(bool resetRanges)
{
    if (!fImage)
        return;
    if (RecomputeCurves(*fImage, fPlot, resetRanges))
        ReleaseCursor();
    DataChanged();
}

void TGraphWidget::SetActiveGraph(int index)
{
    if (!fImage || index < 0 || index >= fPlot.curveCount)
        return;
    fPlot.activeGraph = index;
    // PlaceCursor makes no cursor on an argand plot, so only the other plots have one to release
    // when the curve changes.
    if (!fPlot.argand)
        ReleaseCursor();
    update();
}

void TGraphWidget::ResetView()
{
    ShowDataRanges(fPlot);
    ViewChanged();
}

void TGraphWidget::SetShownRanges(float xMin, float xMax, float yMin, float yMax)
{
    // The :: reaches the free function, which the member of the same name hides here. Only when it
    // returns true are the options window and the picture updated.
    if (::SetShownRanges(fPlot, xMin, xMax, yMin, yMax))
        ViewChanged();
}

// To be called after the curve values change, where ViewChanged alone is enough for new ranges.
// The cursor is refreshed before the repaint, and the profile mark follows it.
void TGraphWidget::DataChanged()
{
    if (fCursor) {
        fCursor->Refresh(fPlot, CurrentView(), CursorPoints());
        MarkProfile(fCursor->X());
    }
    ViewChanged();
}

// The options window's own callback calls update() and not this method, so filling its fields from
// the plot does not lead back here.
void TGraphWidget::ViewChanged()
{
    if (fOptionsWindow)
        fOptionsWindow->UpdateFromPlot();
    update();
}

// Does nothing without a cursor, and that includes leaving the profile marks alone: they may
// belong to a ruler. With a cursor, the marks go along with it.
void TGraphWidget::ReleaseCursor()
{
    if (!fCursor)
        return;
    fCursor.reset();
    MarkProfile(-1.0, -1.0);
    update();
}

void TGraphWidget::MarkProfile(double x1, double x2)
{
    // The step is 0 without an image, as there is then no x scale to read.
    const double step = fImage ? double(fImage->XScale()) : 0.0;
    MarkProfilePositions(fProfileMarker, step, fPlot.width, x1, x2);
}

// Worked out afresh from the present size and options at each call rather than stored, so it can't
// lag behind a resize.
TPlotView TGraphWidget::CurrentView() const { return PlotViewFor(size(), fOptions); }

void TGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (fOptions.whiteBackground)
        painter.fillRect(rect(), Qt::white);
    PaintWidgetFrame(painter, size(), fOptions);
    // The frame above is painted even for an empty plot. A point list needs two points; otherwise
    // either an image or loaded curves will do.
    if (fPointListMode ? fPoints.size() < 2 : (!fImage && fPlot.IsEmpty()))
        return;
    const TPlotView view = DrawGraph(painter, size());
    if (fZoomRectActive) {
        painter.setClipRect(PlotClipRect(view));
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // A drag up or to the left gives the rectangle a negative width or height, hence
        // normalized().
        painter.drawRect(fZoomRect.normalized());
    }
}

TPlotView TGraphWidget::DrawGraph(QPainter& painter, QSize size) const { return PaintGraph(painter, size, {}); }

// The one drawing path for the screen, RenderPlot and callers with extras. It works on a copy of
// the options and leaves the background unfilled, so the caller decides what lies beneath:
// paintEvent fills it only for whiteBackground, RenderPlot fills its picture first.
TPlotView TGraphWidget::PaintGraph(QPainter& painter, QSize size, const TGraphExtras& extras) const
{
    TPlotPaintOptions o = fOptions;
    o.fillBackground = false;
    o.pointList = fPointListMode ? &fPoints : nullptr;
    if (extras.modeLabel && fImage && fImage->GetArray() && fImage->GetArray()->IsComplex() && !fPointListMode)
        o.modeLabel = ComplexModeLabel(fImage->GetComplexDisplayMode());
    // DrawOverCurves is handed to PaintPlot as a callback, so it runs from inside that call and
    // with the view being painted, not with the widget's current one.
    o.overCurves = [this](QPainter& p, const TPlotView& v) { DrawOverCurves(p, v); };
    const TPlotView view = PaintPlot(painter, size, fPlot, o);
    painter.save();
    painter.setClipRect(extras.objectsInPlot ? PlotClipRect(view) : QRect(QPoint(0, 0), size));
    // From the tail towards newer nodes, so the oldest object is painted first and the newest lies
    // on top. The cursor and then the optional frame come over them all.
    for (auto* n = fObjects->GetTailNode(); n; n = n->newer)
        if (n->object)
            n->object->Draw(&painter);
    if (fCursor)
        fCursor->Draw(painter, fPlot, view);
    if (extras.frame)
        PaintWidgetFrame(painter, size, o, true);
    painter.restore();
    return view;
}

QImage TGraphWidget::RenderPlot(QSize size) const
{
    QImage picture(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels and DrawGraph fills no background, so the white has to be
    // laid down here.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    DrawGraph(painter, size);
    return picture;
}

void TGraphWidget::resizeEvent(QResizeEvent* event)
{
    // The cursor was placed in pixels of the old size, and its strip would no longer lie over the
    // same data.
    ReleaseCursor();
    QWidget::resizeEvent(event);
}

void TGraphWidget::mousePressEvent(QMouseEvent* event)
{
    if (!fToolsEnabled)
        return;
    // Kept before the buttons are told apart, since a hand drag measures its first step from this
    // point.
    const QPoint p = event->position().toPoint();
    fLastPoint = p;
    // A right press only starts a drag: the tool acts on its moves and release.
    if (event->button() == Qt::RightButton) {
        fRightDown = true;
        return;
    }
    fDown = true;
    fHandMode = 0;
    // Runs before the tool is looked at, so the selection may already have changed when a case
    // below begins; the selection and ruler tools clear it again.
    DescribePressedObject(p);
    const TPlotView view = CurrentView();
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (GetCurrentTool()) {
    case kWidgetZoomTool:
        // A press outside the plot frame starts no rectangle, and the release then counts as a
        // click.
        fZoomRectActive = fZoomEnabled && view.frame.Contains(p);
        fZoomRect = QRect(p, p);
        return;
    case kWidgetSelectionTool:
        // The rectangle selection: the view becomes the rectangle dragged out.
        fObjects->DeselectAll();
        fSelectedObject = nullptr;
        fZoomRectActive = view.frame.Contains(p);
        if (fZoomRectActive)
            ReleaseCursor();
        fZoomRect = QRect(p, p);
        update();
        return;
    case kWidgetRulerTool: RulerPress(p); return;
    case kWidgetLatticeTool:
        LatticePress(p);
        SetCurrentTool(kWidgetPointerTool); // one lattice per press
        return;
    case kWidgetHandTool: fHandMode = HandModeAt(view.frame, p); return;
    case kWidgetPointerTool:
        // Alt turns the pointer into the hand for a moment; Shift picks the
        // curve nearest to the press and puts the cursor on it.
        if (alt) {
            // The mode depends on where in or around the frame the press fell. It stays for the
            // whole drag, even if Alt is let go, until the release sets it to 0.
            fHandMode = HandModeAt(view.frame, p);
        } else if ((event->modifiers() & Qt::ShiftModifier) && fPlot.curveCount > 1) {
            // The active curve has to change before PlaceCursor runs, and replace is true so that
            // a cursor whose strip holds the press is still made anew for the new curve.
            fPlot.activeGraph = FindNearestGraph(fPlot, view, p);
            if (fOptionsWindow)
                fOptionsWindow->FollowActiveGraph(fPlot.activeGraph);
            if (fImage)
                PlaceCursor(p, true);
            update();
        } else if (!PressOnObject(p)) {
            PlaceCursor(p);
        }
        return;
    default: return;
    }
}

// A press inside the strip of the present cursor keeps that cursor, ready to be dragged, unless
// replace is set. A press outside the frame takes the cursor away. Argand plots and empty widgets
// get none.
void TGraphWidget::PlaceCursor(QPoint p, bool replace)
{
    if (fPlot.argand || (!fImage && !fPointListMode))
        return;
    const TPlotView view = CurrentView();
    if (!view.frame.Contains(p)) {
        ReleaseCursor();
        return;
    }
    if (replace || !fCursor || !fCursor->StripContains(p))
        fCursor = std::make_unique<TGraphCursor>(fPlot, view, p, CursorPoints());
    MarkProfile(fCursor->X());
    update();
}

void TGraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!fDown && !fRightDown) {
        // Hovering describes the image and reads out the point under the mouse.
        ShowObjectInfo(fImage.get());
        const TPlotView view = CurrentView();
        if (view.frame.Contains(p) && (!fPlot.IsEmpty() || fPointListMode)) {
            const QPointF at = ScreenToData(fPlot, view, p.x(), p.y());
            ShowGraphPointInfo(float(at.x()), float(at.y()));
        }
        return;
    }
    if (!fToolsEnabled)
        return;
    // The order of the tests decides who gets the drag: an active rectangle, then the hand, then
    // the tool, and for the pointer a selected object before the cursor.
    if (fZoomRectActive) {
        fZoomRect.setBottomRight(p);
        update();
        return;
    }
    if (fHandMode != 0) {
        if (!fPlot.IsEmpty() || fPointListMode) {
            // Each move is applied as a step from the last point, and fLastPoint then moves on. A
            // drag from x 100 over 110 to 125 makes steps of 10 and 15; without the update the
            // second would be 25 and the plot would run ahead of the mouse.
            HandDrag(fPlot, CurrentView(), fHandMode, fLastPoint, p);
            ViewChanged();
        }
        fLastPoint = p;
        return;
    }
    const int tool = GetCurrentTool();
    if (tool == kWidgetRulerTool) {
        // One drag step with the ruler tool; the pointer tool keeps dragging.
        if (TObject* ruler = fObjects->FindOfType(TGraphRuler::kKind, 0))
            ruler->MouseMove(event, tool);
        SetCurrentTool(kWidgetPointerTool);
        return;
    }
    if (tool == kWidgetSelectionTool) {
        SetCurrentTool(kWidgetPointerTool); // no selection to drag out
        return;
    }
    if (tool != kWidgetPointerTool)
        return;
    if (TObject* selected = fObjects->FindSelected()) {
        selected->MouseMove(event, tool);
        return;
    }
    if (!fCursor)
        return;
    const TPlotView view = CurrentView();
    // A quick move can leave the strip between two events. A new cursor is then made at the
    // mouse's x, at the top of the frame, so the drag goes on instead of stopping.
    if (!fCursor->StripContains(p))
        fCursor = std::make_unique<TGraphCursor>(fPlot, view, QPoint(p.x(), view.frame.top), CursorPoints());
    fCursor->MoveTo(fPlot, view, p, CursorPoints());
    MarkProfile(fCursor->X());
    update();
}

void TGraphWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!fDown && !fRightDown)
        return;
    // Remembered before the flags are cleared, because the selection tool below finishes only
    // after a left press.
    const bool leftPress = fDown;
    fDown = fRightDown = false;
    fHandMode = 0;
    // Without zoom enabled there is no rectangle, but a click still zooms.
    if (GetCurrentTool() == kWidgetZoomTool) {
        const QRect r = fZoomRect.normalized();
        // A rectangle must be more than 16 pixels both ways. Since QRect counts both edges, a drag
        // from 100 to 116 is 17 wide and zooms to the rectangle, while one to 115 is 16 wide and
        // is taken as a click.
        const bool big = fZoomRectActive && r.width() > 16 && r.height() > 16;
        fZoomRectActive = false;
        const TPlotView view = CurrentView();
        if (big) {
            ZoomToPixelRect(fPlot, view, r);
        } else {
            const QPointF at = ScreenToData(fPlot, view, event->position().x(), event->position().y());
            const bool shift = event->modifiers() & Qt::ShiftModifier, alt = event->modifiers() & Qt::AltModifier;
            // A click zooms about the data point under the mouse, with Shift and Alt choosing the
            // factor.
            ZoomAbout(fPlot, at.x(), at.y(), ClickZoomFactor(shift, alt));
        }
        ViewChanged();
    } else if (GetCurrentTool() == kWidgetSelectionTool && leftPress) {
        const QRect r = fZoomRect.normalized();
        // The same limit as for the zoom tool, but here a smaller rectangle is simply dropped and
        // no click zoom follows.
        const bool big = fZoomRectActive && r.width() > 16 && r.height() > 16;
        fZoomRectActive = false;
        fZoomRect = QRect();
        if (big) {
            ZoomToPixelRect(fPlot, CurrentView(), r);
            ViewChanged();
        }
        SetCurrentTool(kWidgetPointerTool); // one selection, then the pointer
    }
    // A ruler pressed and released in one place is dropped; one dragged out
    // stays selected.
    TObject* newest = fObjects->FindOfType(TGraphRuler::kKind, 0);
    // Tested before FinishNewGraphRuler, which may delete the ruler; fSelectedObject would then
    // point at a deleted object and has to be cleared below.
    const bool newestSelected = newest && fSelectedObject == newest;
    bool removed = false;
    if (TGraphRuler* kept = FinishNewGraphRuler(fObjects.get(), &removed))
        fSelectedObject = kept;
    if (removed && newestSelected)
        fSelectedObject = nullptr;
    update();
}

bool TGraphWidget::CanPlaceRuler() const { return HasData() && !fPlot.argand && !fPointListMode; }

QList<TGraphRuler*> TGraphWidget::Rulers() const { return GraphRulersIn(fObjects.get()); }

void TGraphWidget::RemoveDisplayObject(TObject* object)
{
    // Contains makes a second call for the same object harmless, as one that has already left the
    // list is ignored.
    if (!object || !fObjects->Contains(object))
        return;
    if (fSelectedObject == object)
        fSelectedObject = nullptr;
    fObjects->Remove(object); // deletes it
    update();
}

// Replacing the list deletes its objects, so the selection is forgotten too. The profile marks are
// cleared only if there were rulers.
void TGraphWidget::RemoveAllObjects()
{
    if (!GraphRulersIn(fObjects.get()).isEmpty())
        MarkProfile(-1.0, -1.0);
    fObjects = std::make_unique<TDisplayObjectList>();
    fSelectedObject = nullptr;
    update();
}

// Adds a red ruler with both ends at the press and drops it into the list, which owns it from then
// on. The first move stretches it, and the release removes it again if it was not dragged out.
void TGraphWidget::RulerPress(QPoint p)
{
    if (!CanPlaceRuler())
        return;
    fObjects->DeselectAll();
    auto* ruler = new TGraphRuler(p, this, TRGBAColor{1.0f, 0.0f, 0.0f, 1.0f});
    fObjects->Add(ruler);
    fSelectedObject = ruler;
    update();
}

TObject* TGraphWidget::FindLattice() const { return fObjects->FindOfType(TLattice::kLatticeKind, 0); }

TObject* TGraphWidget::FindPeakList() const { return fObjects->FindOfType(TPeakList::kPeakListKind, 0); }

// Takes ownership of the new list. The old one is deselected and forgotten as the selection before
// Remove deletes it. With null the old list is removed and nothing added, since AddDisplayObject
// ignores null.
void TGraphWidget::ReplacePeakList(TObject* list)
{
    if (TObject* old = FindPeakList()) {
        if (fSelectedObject == old)
            fSelectedObject = nullptr;
        old->SetSelected(false);
        fObjects->Remove(old); // deletes it
    }
    AddDisplayObject(list);
}

// The tests build on each other: fitting needs a peak list on top of what editing needs, and
// editing needs a lattice on top of this. Adding a lattice asks only for an image with pixels, not
// for the peak commands.
bool TGraphWidget::CanFindPeaks() const
{
    return HasGraphWidgetPeakCommands() && !fPointListMode && fImage && fImage->HasPixels();
}
bool TGraphWidget::CanAddLattice() const { return !fPointListMode && fImage && fImage->HasPixels(); }
bool TGraphWidget::CanEditLattice() const { return CanFindPeaks() && FindLattice(); }
bool TGraphWidget::CanFitLattice() const { return CanEditLattice() && FindPeakList(); }

// The guard is the same test that enables the menu action, so a call by another route does nothing
// when the action would be grey. The lattice commands below follow the same pattern.
void TGraphWidget::doFindPeaks()
{
    if (CanFindPeaks())
        RunGraphWidgetPeakCommand(this, 'FPks');
}

void TGraphWidget::doAddLattice()
{
    if (!CanAddLattice())
        return;
    ReleaseCursor();
    fObjects->DeselectAll();
    // Placed in the middle of the widget: at 400 by 300 the lattice starts at (200, 150).
    auto* lattice = new TLattice(QPoint(width() / 2, height() / 2), fImage.get(), this);
    AddDisplayObject(lattice);
    lattice->SetSelected(true);
    fSelectedObject = lattice;
}

void TGraphWidget::doKeepPeaksAtLattice()
{
    if (CanFitLattice())
        RunGraphWidgetPeakCommand(this, 'RmPL');
}

void TGraphWidget::doKeepPeaksNotAtLattice()
{
    if (CanFitLattice())
        RunGraphWidgetPeakCommand(this, 'KPLa');
}

void TGraphWidget::doEditLattice()
{
    if (CanEditLattice())
        RunGraphWidgetPeakCommand(this, 'ELtc');
}

void TGraphWidget::doFitLattice()
{
    if (CanFitLattice())
        RunGraphWidgetPeakCommand(this, 'FLtc');
}

// The list owns the object afterwards. The drawing area is set first, so the object knows its
// widget by the time it can be painted.
void TGraphWidget::AddDisplayObject(TObject* object)
{
    if (!object)
        return;
    object->SetDrawingArea(this);
    fObjects->Add(object);
    update();
}

void TGraphWidget::LatticePress(QPoint p)
{
    if (!fImage)
        return;
    ReleaseCursor();
    fObjects->DeselectAll();
    // The plot holds one lattice: a new press replaces it.
    if (TObject* old = FindLattice()) {
        if (fSelectedObject == old)
            fSelectedObject = nullptr;
        fObjects->Remove(old); // deletes it
    }
    AddDisplayObject(new TLattice(p, fImage.get(), this));
}

// Any tool's press selects and describes the object under it; a press on
// nothing describes the image.
void TGraphWidget::DescribePressedObject(QPoint p)
{
    fSelectedObject = SelectObjectAt(fObjects.get(), p);
    ShowObjectInfo(fSelectedObject ? fSelectedObject : fImage.get());
}

// Returns true when an object took the press; on false the caller goes on to place the cursor. A
// press on empty ground may still have deselected something, and then the selection is cleared and
// the plot repainted, but the answer remains false.
bool TGraphWidget::PressOnObject(QPoint p)
{
    bool deselected = false;
    TObject* hit = PickPlotObject(fObjects.get(), p, &deselected);
    if (!hit) {
        if (deselected) {
            fSelectedObject = nullptr;
            update();
        }
        return false;
    }
    ReleaseCursor();
    fSelectedObject = hit;
    ShowObjectInfo(hit);
    update();
    return true;
}

void TGraphWidget::keyPressEvent(QKeyEvent* event)
{
    // Comes before any key handling, so the mouse cursor also follows keys that do nothing else
    // here; keyReleaseEvent asks again when the key is let go.
    if (QCursor c; PlotCursorAfterKey(*event, GetCurrentTool(), &c))
        setCursor(c);
    // Without a selected object the delete and arrow keys are not used up: they break out of the
    // switch and go to QWidget.
    const bool selected = fObjects->CountSelected() > 0;
    switch (event->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (selected) {
            fObjects->RemoveSelected();
            fSelectedObject = nullptr;
            update();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (selected) {
            ReleaseCursor();
            const int dx = event->key() == Qt::Key_Left ? -1 : 1;
            // Moves all selected objects by one pixel sideways per key press; the up and down keys
            // are not handled.
            for (auto* n = fObjects->GetHeadNode(); n; n = n->older)
                if (n->object && n->object->IsSelected())
                    n->object->Offset(dx, 0);
            update();
            return;
        }
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void TGraphWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (QCursor c; PlotCursorAfterKey(*event, GetCurrentTool(), &c))
        setCursor(c);
    QWidget::keyReleaseEvent(event);
}

// The first click of the pair has already zoomed, and resetting the ranges undoes that. The
// release that ends a double click finds fDown false and is ignored, so it adds no zoom of its
// own.
void TGraphWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    if (GetCurrentTool() != kWidgetZoomTool)
        return;
    ReleaseCursor();
    ResetViewRanges(fPlot, fImage ? fImage->XScale() : 0.0f);
    DataChanged();
    SetCurrentTool(0);
}

void TGraphWidget::wheelEvent(QWheelEvent* event)
{
    if (!fImage && !fPointListMode)
        return;
    // Accepted even when zooming is off, so that a wheel turned over the plot does not scroll a
    // surrounding area.
    event->accept();
    if (!fZoomEnabled)
        return;
    const double f = WheelZoomFactor(event->angleDelta().y());
    if (f == 0.0)
        return;
    // The data point under the mouse is the centre of the zoom. A factor of 0 above means the
    // wheel turn asks for none.
    const QPointF at = ScreenToData(fPlot, CurrentView(), event->position().x(), event->position().y());
    ZoomAbout(fPlot, at.x(), at.y(), f);
    update();
}

void TGraphWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (RunPlotObjectMenu(fObjects.get(), event->pos(), event))
        return;
    // Made at the first request and placed at the mouse only then; later it opens where the user
    // left it.
    if (!fOptionsWindow) {
        MakeOptionsWindow();
        fOptionsWindow->move(event->globalPos());
    }
    fOptionsWindow->show();
    fOptionsWindow->raise();
}

// The window works directly on fPlot through a pointer and asks for a repaint or another active
// curve through the callbacks. Qt::Tool makes it a floating window although this widget is its
// parent.
void TGraphWidget::MakeOptionsWindow()
{
    fOptionsWindow = new TGraphOptionsWindow(
        &fPlot, [this] { update(); }, [this](int i) { SetActiveGraph(i); }, this);
    fOptionsWindow->setWindowFlag(Qt::Tool, true);
    fOptionsWindow->SetActiveGraphField(fPlot.activeGraph);
    fOptionsWindow->UpdateFromPlot();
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

// ---- clipboard and file

void TGraphWidget::doCommandCopy()
{
    // Copies twice: the data go to the scrap as an image, for pasting into other plots, and a
    // picture at the widget's size goes to the system clipboard.
    if (!CanCopy())
        return;
    TImage* clone = nullptr;
    if (fImage) {
        clone = dynamic_cast<TImage*>(fImage->Clone());
    } else {
        // A point list goes as an image of two rows: the x and the y values.
        // The image is made afresh at each copy and not kept as the plot's
        // source: points added later must reach the next copy too.
        const int n = int(fPoints.size());
        // All x values come first, then all y values: 3 points fill 6 floats, x in 0 to 2 and y in
        // 3 to 5, which make the two rows of a 3 by 2 image.
        std::vector<float> values(size_t(2 * n));
        for (int i = 0; i < n; ++i) {
            values[size_t(i)] = float(fPoints[size_t(i)].x());
            values[size_t(n + i)] = float(fPoints[size_t(i)].y());
        }
        clone = new TImage(n, 2, kPixelFloat32, values.data(), 90.0f);
    }
    if (!clone)
        return;
    PutOnScrap(clone);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(RenderPlot(size()));
}

bool TGraphWidget::CanPaste() const { return fImage && dynamic_cast<TImage*>(FirstScrapObject()); }

bool TGraphWidget::CanPasteInto() const
{
    return !fPointListMode && !fProfileMarker && CanMergeGraph(fImage.get(), FirstScrapObject());
}

void TGraphWidget::doCommandPaste()
{
    if (!CanPaste())
        return;
    // The plain cast relies on CanPaste, which has just found the same first scrap object to be a
    // TImage.
    auto* pasted = static_cast<TImage*>(FirstScrapObject());
    if (IsPlotImage(pasted) && (QGuiApplication::keyboardModifiers() & Qt::AltModifier)) {
        doCommandPasteInto();
        return;
    }
    // A clone is shown, so the scrap keeps its own image and can be pasted again.
    auto* copy = dynamic_cast<TImage*>(pasted->Clone());
    if (!copy)
        return;
    copy->SetName("untitled");
    copy->Display();
    // A clone that got no window from Display would be left without an owner, so it is deleted
    // here.
    if (!copy->GetWindow())
        delete copy;
}

void TGraphWidget::doCommandPasteInto()
{
    PasteIntoPlot(bool(fProfileMarker), CanPasteInto(),
                  [this](const TImage& pasted, QString& error) { return PasteGraph(pasted, error); });
}

bool TGraphWidget::PasteGraph(const TImage& pasted, QString& error)
{
    if (!fImage || fPointListMode) {
        error = QStringLiteral("There is no graph to paste into");
        return false;
    }
    // Merged before anything is changed: on failure the plot stays as it was and error holds the
    // reason.
    std::unique_ptr<TImage> merged = MergedGraphImage(*fImage, pasted, error);
    if (!merged)
        return false;
    // An open options window is made again over the merged curves.
    const bool hadOptions = fOptionsWindow;
    const QRect optionsPlace = hadOptions ? fOptionsWindow->geometry() : QRect();
    // A full copy, since SetImage overwrites fPlot; KeepCurveLooks needs the old plot to carry the
    // looks of its curves over. The options window's state is noted above for the same reason, as
    // SetImage deletes that window.
    const TPlotData before = fPlot;
    SetImage(merged.release());
    KeepCurveLooks(fPlot, before, pasted.Width());
    if (hadOptions) {
        MakeOptionsWindow();
        fOptionsWindow->setGeometry(optionsPlace);
        fOptionsWindow->show();
        fOptionsWindow->raise();
    }
    DataChanged();
    return true;
}

void TGraphWidget::doCommandSave()
{
    if (CanSaveGraphData())
        SaveGraphDataAs([this](const QString& path, QString& error) { return WriteGraphData(path, error); });
}

// Returns the action for a command key, or null for other keys. The menu is built if need be and
// refreshed at once, so isEnabled is up to date even if the menu was never opened.
QAction* TGraphWidget::CommandForKey(const QKeyEvent& key)
{
    const char* name = key.matches(QKeySequence::Copy)    ? "actionCopy"
                       : key.matches(QKeySequence::Paste) ? "actionPaste"
                       : key.matches(QKeySequence::Save)  ? "actionSave"
                       : key.keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)
                           ? "actionPasteInto"
                           : nullptr;
    // Leaves early, so ordinary typing does not build or refresh the menu.
    if (!name)
        return nullptr;
    CommandMenu();
    RefreshCommandMenu();
    return fCommandMenu->findChild<QAction*>(QLatin1String(name));
}

// Qt asks with ShortcutOverride before it looks for a shortcut. Accepting makes the key arrive
// here as a KeyPress, where the action is triggered, instead of setting off a window shortcut on
// the same keys. A disabled action accepts nothing and leaves the key to the others.
bool TGraphWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        if (QAction* a = CommandForKey(*static_cast<QKeyEvent*>(event)); a && a->isEnabled()) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        if (QAction* a = CommandForKey(*static_cast<QKeyEvent*>(event)); a && a->isEnabled()) {
            a->trigger();
            return true;
        }
    }
    return QWidget::event(event);
}

TSimpleGraphOptionsWindow* TGraphWidget::OpenSimpleOptionsWindow(TPlotStyle* record)
{
    // The record is used only when the window is made; while it exists, later calls show the same
    // window and their record has no effect.
    if (!fSimpleOptionsWindow) {
        fSimpleOptionsWindow = new TSimpleGraphOptionsWindow(this, record, this);
        fSimpleOptionsWindow->setWindowFlag(Qt::Tool, true);
    }
    fSimpleOptionsWindow->show();
    fSimpleOptionsWindow->raise();
    return fSimpleOptionsWindow;
}

// ---- commands (the window's, through PlotImageCommands.h)

bool TGraphWidget::CanSetComplexMode() const
{
    return fImage && fImage->GetArray() && fImage->GetArray()->IsComplex() &&
           fImage->GetDisplayType() == kComplexLinePlotDisplay;
}

void TGraphWidget::SetComplexMode(int mode)
{
    if (!CanSetComplexMode())
        return;
    fImage->SetComplexDisplayMode(mode);
    // The ranges are reset because the modes differ in scale: a range that fits the modulus does
    // not suit the phase.
    UpdateGraphData(true);
}

void TGraphWidget::displayImageModulus() { SetComplexMode(kShowModulus); }
void TGraphWidget::displayImagePhase() { SetComplexMode(kShowPhase); }
void TGraphWidget::displayImageModulusSquare() { SetComplexMode(kShowModulusSquared); }
void TGraphWidget::displayImageRealPart() { SetComplexMode(kShowRealPart); }
void TGraphWidget::displayImageImaginaryPart() { SetComplexMode(kShowImaginaryPart); }

void TGraphWidget::RunImageCommand(TPlotImageCommand command)
{
    if (!fPointListMode)
        RunPlotImageCommand(fImage.get(), command, this);
}

void TGraphWidget::doFFT() { RunImageCommand(TPlotImageCommand::FFT); }
void TGraphWidget::doInverseFFT() { RunImageCommand(TPlotImageCommand::InverseFFT); }
void TGraphWidget::doInvert() { RunImageCommand(TPlotImageCommand::Invert); }
void TGraphWidget::doPowerSpectrum() { RunImageCommand(TPlotImageCommand::PowerSpectrum); }

namespace {
struct TWidgetCommandRow {
    // The action's object name, by which KeysOf, CommandForKey and RefreshCommandMenu find it; a
    // change here has to be made there too. Null marks a separator.
    const char* name;
    const char* text;
    void (TGraphWidget::*slot)();
    // True for the complex display modes, whose actions are checkable and stand behind a separator
    // of their own.
    bool mode;
};
const TWidgetCommandRow kWidgetCommands[] = {
    {"actionCopy", "Copy", &TGraphWidget::doCommandCopy, false},
    {"actionPaste", "Paste", &TGraphWidget::doCommandPaste, false},
    {"actionPasteInto", "Paste Into Graph", &TGraphWidget::doCommandPasteInto, false},
    {"actionSave", "Save Graph Data...", &TGraphWidget::doCommandSave, false},
    {nullptr, nullptr, nullptr, false},
    {"actionFFT", "FFT", &TGraphWidget::doFFT, false},
    {"actionIFFT", "Inverse FFT", &TGraphWidget::doInverseFFT, false},
    {"actionPower_Spectrum", "Power Spectrum", &TGraphWidget::doPowerSpectrum, false},
    {"actionInvert", "Invert", &TGraphWidget::doInvert, false},
    {"actionFind_Peaks", "Find Peaks", &TGraphWidget::doFindPeaks, false},
    {"actionAdd_Lattice", "Add Lattice", &TGraphWidget::doAddLattice, false},
    {"actionEdit_Lattice", "Edit Lattice", &TGraphWidget::doEditLattice, false},
    {"actionFit_Lattice", "Fit Lattice", &TGraphWidget::doFitLattice, false},
    {"actionKeep_Only_Peak_at_Lattice_Points", "Keep Only Peak at Lattice Points...",
     &TGraphWidget::doKeepPeaksAtLattice, false},
    {"actionRemove_Peaks_at_Lattice_Points", "Remove Peaks at Lattice Points...",
     &TGraphWidget::doKeepPeaksNotAtLattice, false},
    {"complexModulus", "Modulus", &TGraphWidget::displayImageModulus, true},
    {"complexPhase", "Phase", &TGraphWidget::displayImagePhase, true},
    {"complexModulusSquare", "Modulus Square", &TGraphWidget::displayImageModulusSquare, true},
    {"complexRealPart", "Real Part", &TGraphWidget::displayImageRealPart, true},
    {"complexImaginaryPart", "Imaginary Part", &TGraphWidget::displayImageImaginaryPart, true},
};

// These keys are only displayed. CommandForKey does the matching, so the two must agree.
QKeySequence KeysOf(const char* action)
{
    const QString name = QLatin1String(action);
    if (name == QLatin1String("actionCopy"))
        return QKeySequence(QKeySequence::Copy);
    if (name == QLatin1String("actionPaste"))
        return QKeySequence(QKeySequence::Paste);
    if (name == QLatin1String("actionPasteInto"))
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V);
    if (name == QLatin1String("actionSave"))
        return QKeySequence(QKeySequence::Save);
    return {};
}
} // namespace

QMenu* TGraphWidget::CommandMenu()
{
    if (fCommandMenu)
        return fCommandMenu;
    fCommandMenu = new QMenu(QStringLiteral("Plot"), this);
    fCommandMenu->setObjectName(QStringLiteral("graphWidgetMenu"));
    // Set at the first mode row, so that the separator before the modes is added once and not
    // before each of them.
    bool modes = false;
    for (const TWidgetCommandRow& row : kWidgetCommands) {
        if (!row.name) {
            fCommandMenu->addSeparator();
            continue;
        }
        if (row.mode && !modes) {
            fCommandMenu->addSeparator();
            modes = true;
        }
        QAction* a = fCommandMenu->addAction(QString::fromLatin1(row.text));
        a->setObjectName(QLatin1String(row.name));
        // Shown in the menu only: the keys reach the plot through event().
        if (const QKeySequence keys = KeysOf(row.name); !keys.isEmpty()) {
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        a->setCheckable(row.mode);
        connect(a, &QAction::triggered, this, row.slot);
    }
    // What is allowed depends on the scrap, the image and the objects, all of which can change
    // while the menu is closed, so it is refreshed at each opening.
    connect(fCommandMenu, &QMenu::aboutToShow, this, &TGraphWidget::RefreshCommandMenu);
    RefreshCommandMenu();
    return fCommandMenu;
}

void TGraphWidget::RefreshCommandMenu()
{
    if (!fCommandMenu)
        return;
    const bool points = fPointListMode;
    auto set = [this](const char* name, bool enabled) {
        if (auto* a = fCommandMenu->findChild<QAction*>(QLatin1String(name)))
            a->setEnabled(enabled);
    };
    set("actionCopy", CanCopy());
    set("actionPaste", CanPaste());
    set("actionPasteInto", CanPasteInto());
    if (auto* a = fCommandMenu->findChild<QAction*>(QStringLiteral("actionPasteInto")))
        a->setText(!fProfileMarker && IsPlotImage(FirstScrapObject()) ? QStringLiteral("Paste Into Graph")
                                                                      : QStringLiteral("Paste Into"));
    set("actionSave", CanSaveGraphData());
    set("actionFFT", !points && CanRun(TPlotImageCommand::FFT));
    set("actionIFFT", !points && CanRun(TPlotImageCommand::InverseFFT));
    set("actionPower_Spectrum", !points && CanRun(TPlotImageCommand::PowerSpectrum));
    set("actionInvert", !points && CanRun(TPlotImageCommand::Invert));
    set("actionFind_Peaks", CanFindPeaks());
    set("actionAdd_Lattice", CanAddLattice());
    set("actionEdit_Lattice", CanEditLattice());
    set("actionFit_Lattice", CanFitLattice());
    set("actionKeep_Only_Peak_at_Lattice_Points", CanFitLattice());
    set("actionRemove_Peaks_at_Lattice_Points", CanFitLattice());
    const bool modes = !points && CanSetComplexMode();
    const int mode = fImage ? fImage->GetComplexDisplayMode() : 0;
    const char* const modeNames[] = {"complexModulus", "complexPhase", "complexModulusSquare", "complexRealPart",
                                     "complexImaginaryPart"};
    // Modes count from 1 and indices from 0, so mode 2 checks modeNames[1], the phase; the names
    // must keep the order of the mode values. Setting the check from the image also corrects the
    // toggle that a click makes on a checkable action.
    for (int m = 0; m < 5; ++m)
        if (auto* a = fCommandMenu->findChild<QAction*>(QLatin1String(modeNames[m]))) {
            a->setEnabled(modes);
            a->setChecked(modes && mode == m + 1);
        }
}
