/*
 * Shows a crystal it does not own and lets the user mark an area, a line or a point on it by
 * mouse. A press picks or creates a marker or hands the click to the crystal; a move drags the
 * marker or pans and turns the view; a release confines the marker to the projected cell and tells
 * the listeners. Marker positions are in screen pixels, so resizing, zooming and panning run
 * through KeepMarkersOnModel, which carries them along. Until SetCrystal has supplied a crystal,
 * painting and marking do nothing.
 */
#include "crystal/ui/CCrystalWidget.h"

#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/ui/QuestionDialogs.h"
#include "crystal/model/CCrystal.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "overlays/selections/TSelectionPoint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The tools this view answers itself; the drawing area's own handling takes the others.
bool PressesMarkOrMeasure(int tool)
{
    // The list has to match the switch in mousePressEvent: a case whose tool is left out here is
    // never reached, and a tool listed here without a case would get only a repaint.
    for (int own : {0, 1, 2, 3, 5, 6, 10, 14, 15, 25})
        if (tool == own)
            return true;
    return false;
}

bool MovesMarkOrView(int tool)
{
    // Tools 9, 19 and 26 are here but not in the press list, so their press goes to the drawing
    // area while their drag turns or pans the crystal in mouseMoveEvent.
    for (int own : {0, 2, 3, 9, 19, 25, 26})
        if (tool == own)
            return true;
    return false;
}

} // namespace

CCrystalWidget::CCrystalWidget(QWidget* parent) : TDrawingArea(parent) { SetSelection(nullptr); }

CCrystalWidget::~CCrystalWidget()
{
    delete fLine;
    delete fPointMarker;
    // The crystal can outlive the widget, so its pointers back are cleared, but only while they
    // still name this widget: another view may have taken the crystal over since.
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
    // Example: with the origin at (100, 300), a at (300, 300) and b at (100, 100), b gives left
    // 100 and top 100, a gives right 300 and bottom 300. With a at (-100, 300) the roles swap:
    // left is -100 and right 100, while top 300 and bottom 100 are exchanged by the last test.
    if (!(a[0] > origin[0]))
        std::swap(topLeft, bottomRight);
    TIntRect r{RoundToInt(topLeft[0]), RoundToInt(topLeft[1]), RoundToInt(bottomRight[0]), RoundToInt(bottomRight[1])};
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

double CCrystalWidget::SelectionAngle() const
{
    // mCell[5] is in radians. A gamma of 120 degrees gives 60, and one of 90 gives 90, which is
    // also the answer without a crystal.
    return fCrystal ? 180.0 - fCrystal->mCell[5] * 180.0 / M_PI : 90.0;
}

TProjectedCell CCrystalWidget::ProjectedCell() const
{
    return TProjectedCell::FromRect(CellRect(), 180.0 - SelectionAngle());
}

TSelection* CCrystalWidget::AreaSelection() const { return dynamic_cast<TSelection*>(Selection()); }

void CCrystalWidget::DeleteMarkers()
{
    SetSelection(nullptr);
    delete fLine;
    fLine = nullptr;
    delete fPointMarker;
    fPointMarker = nullptr;
}

void CCrystalWidget::InitCellSelection()
{
    if (!fCrystal)
        return;
    DeleteMarkers();
    fCellRect = CellRect();
    auto* area = new TSelection(IntRectToDoubleRect(fCellRect));
    area->SetDrawingArea(this);
    area->SetCellAngle(float(SelectionAngle()));
    area->SetSelected(true);
    SetSelection(area);
}

void CCrystalWidget::SelectWholeCell()
{
    InitCellSelection();
    update();
}

void CCrystalWidget::SetLineAcrossCell()
{
    if (!fCrystal)
        return;
    DeleteMarkers();
    double s[2], e[2];
    fCrystal->ModelToScreen({0, 0.5, 0}, s);
    fCrystal->ModelToScreen({1, 0.5, 0}, e);
    fLine = new TLine(QPointF(s[0], s[1]), QPointF(e[0], e[1]));
    fLine->SetDrawingArea(this);
    fLine->SetSelected(true);
    update();
}

void CCrystalWidget::SetPointAtCellCentre()
{
    if (!fCrystal)
        return;
    DeleteMarkers();
    double c[2];
    fCrystal->ModelToScreen({0.5, 0.5, 0}, c);
    fPointMarker = new TSelectionPoint(QPointF(c[0], c[1]), this);
    fPointMarker->SetSelected(true);
    update();
}

FPoint CCrystalWidget::ScreenToModelPoint(QPointF screen) const
{
    // Needs a crystal: the three Model functions below test fCrystal before they call this. The
    // point is converted at screen depth 0, and the resulting depth is dropped.
    double v[3] = {screen.x(), screen.y(), 0};
    fCrystal->ScreenToCartesian(v);
    return {v[0], v[1]};
}

bool CCrystalWidget::AreaInModel(TDoubleRect& area) const
{
    TSelection* s = AreaSelection();
    if (!fCrystal || !s)
        return false;
    const TDoubleRect r = s->ScreenRect();
    const FPoint tl = ScreenToModelPoint(QPointF(r.left, r.top)), br = ScreenToModelPoint(QPointF(r.right, r.bottom));
    // TDoubleRect is filled as top, left, bottom, right, so y comes before x. TIntRect elsewhere
    // in this file takes left, top, right, bottom; mixing up the two orders would swap the axes
    // without a compile error.
    area = TDoubleRect{tl.y, tl.x, br.y, br.x};
    return true;
}

bool CCrystalWidget::LineInModel(FPoint& start, FPoint& end) const
{
    if (!fCrystal || !fLine)
        return false;
    start = ScreenToModelPoint(fLine->Start());
    end = ScreenToModelPoint(fLine->End());
    return true;
}

bool CCrystalWidget::PointInModel(FPoint& point) const
{
    if (!fCrystal || !fPointMarker)
        return false;
    point = ScreenToModelPoint(fPointMarker->ObjectPoint());
    return true;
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
    fCellRect = CellRect();
    DrawObjects(&painter);
    for (TObject* marker : {static_cast<TObject*>(Selection()), static_cast<TObject*>(fLine),
                            static_cast<TObject*>(fPointMarker)})
        if (marker)
            marker->Draw(&painter);
    const QColor bg = painter.background().color();
    // Weighted brightness from 0 to 1: pure red gives 0.3 and counts as dark, so the frame is
    // grey; pure green gives 0.59 and the frame is black.
    const bool dark = 0.3 * bg.redF() + 0.59 * bg.greenF() + 0.11 * bg.blueF() < 0.4;
    painter.setPen(QPen(dark ? QColor::fromRgbF(0.7, 0.7, 0.7) : QColor(Qt::black), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inset);
}

void CCrystalWidget::resizeEvent(QResizeEvent* event)
{
    TDrawingArea::resizeEvent(event);
    if (fCrystal)
        KeepMarkersOnModel([this] { fCrystal->SetModelRect(rect()); });
}

void CCrystalWidget::KeepMarkersOnModel(const std::function<void()>& change)
{
    TSelection* area = AreaSelection();
    if (!fCrystal || (!area && !fLine && !fPointMarker)) {
        change();
        return;
    }
    std::vector<QPointF> points;
    if (area) {
        const TDoubleRect r = area->ScreenRect();
        points = {QPointF(r.left, r.top), QPointF(r.right, r.bottom)};
    } else if (fLine) {
        points = {fLine->Start(), fLine->End()};
    } else {
        points = {fPointMarker->ObjectPoint()};
    }
    // The model positions must be taken before change() runs, since ScreenToCartesian works with
    // the view as it is at that moment. All three coordinates are kept, so that the way back to
    // the screen starts from the full position.
    std::vector<TVector> model;
    for (QPointF p : points) {
        double v[3] = {p.x(), p.y(), 0};
        fCrystal->ScreenToCartesian(v);
        model.push_back(TVector{v[0], v[1], v[2], 0});
    }
    change();
    for (size_t i = 0; i < points.size(); ++i) {
        double s[3];
        fCrystal->CartesianToScreenPoint(model[i], s);
        points[i] = QPointF(s[0], s[1]);
    }
    // change() must not delete the marker, because it is used again here. The tests have to come
    // in the same order as those that filled points, or points[1] might not exist.
    if (area)
        area->SetObjectRect(area->RectToObject(
            TDoubleRect{points[0].y(), points[0].x(), points[1].y(), points[1].x()}));
    else if (fLine)
        fLine->SetEndPoints(points[0], points[1]);
    else
        fPointMarker->MoveTo(points[0]);
}

TObject* CCrystalWidget::FirstMarker() const
{
    if (Selection())
        return Selection();
    if (fLine)
        return fLine;
    return fPointMarker;
}

void CCrystalWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    fPressPoint = fLastPoint = fCurrentPoint = at;
    if (!fCrystal)
        return;
    SetModifierFlags(event->modifiers());
    const int tool = DrawingAreaTool();
    // Display objects come before the tools: one that accepts the press ends the handling here,
    // and one that declines lets the tool have it.
    if (DisplayObjects())
        if (TObject* hit = DisplayObjects()->FindAtPoint(at); hit && hit->MouseDown(event, tool)) {
            update();
            return;
        }
    if (event->modifiers() & Qt::AltModifier)
        return; // Alt-dragging pans
    if (!PressesMarkOrMeasure(tool)) {
        TDrawingArea::mousePressEvent(event);
        return;
    }
    QPoint p = at;
    switch (tool) {
    case 0:
        if (TObject* marker = FirstMarker()) {
            auto* area = AreaSelection();
            if (marker->IsSelected()) {
                // Inside keeps it (and grabs it for a drag); outside lets it go.
                marker->SetSelected(marker->Contains(at));
            } else if (area) {
                // An unselected area is picked only through its skewed interior; a press on a
                // handle, even on the part that reaches inside the corner, does not select it.
                bool onHandle = false;
                for (const QRectF& h : area->Handles())
                    onHandle = onHandle || h.contains(QPointF(at));
                const auto c = area->ScreenCorners();
                if (!onHandle && QPolygonF(QList<QPointF>(c.begin(), c.end())).containsPoint(QPointF(at), Qt::OddEvenFill))
                    area->SetSelected(true);
            } else if (marker->Contains(at)) {
                marker->SetSelected(true);
                return; // the marker shows its selection when it is next moved
            }
        }
        break;
    case 1:
        KeepMarkersOnModel([this, event] { fCrystal->Zoom((event->modifiers() & Qt::ShiftModifier) ? 2.0f : 1.1f); });
        break;
    case 2: {
        delete fLine;
        fLine = nullptr;
        TSelection* area = AreaSelection();
        // A press inside the present area keeps it, so that the following drag works on it; a
        // press elsewhere starts a new area at that point.
        if (!area || !area->Contains(at)) {
            area = new TSelection(QPointF(at), this);
            area->SetCellAngle(float(SelectionAngle()));
            area->SetSelected(true);
            SetSelection(area);
        }
        break;
    }
    case 3:
        delete fLine;
        fLine = nullptr;
        SetSelection(nullptr);
        if (!fPointMarker || !fPointMarker->Contains(at)) {
            delete fPointMarker;
            fPointMarker = TSelectionPoint::AtScreen(at, this);
        }
        fPointMarker->SetSelected(true);
        break;
    case 5:
        fCrystal->MeasureDistance(&p);
        break;
    case 6:
    case 15:
        if (!fCrystal->mStructureRefinement) {
            fCrystal->ShowMessage(kNoRefinementText);
            break;
        }
        // Marking by hand starts the list of atoms to refine over.
        if (fCrystal->mStructureRefinement->RefinementGroups().numGroups > 0) {
            if (!AskOkCancel("This will delete the defined list of atoms to be refined so you will be starting "
                             "over. Continue?"))
                break;
            fCrystal->DeselectAllAtoms();
        }
        if (tool == 6)
            fCrystal->SelectAtomAt(&p);
        else
            fCrystal->ExcludeAtomAt(&p);
        break;
    case 10:
        fCrystal->ShowAtomInfo(&p);
        break;
    case 14:
        fCrystal->MeasureAngle(&p);
        break;
    case 25:
        SetSelection(nullptr);
        if (!fLine || !fLine->Contains(at)) {
            delete fLine;
            fLine = new TLine(QPointF(at), this);
        }
        fLine->SetSelected(true);
        break;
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
        TObject* marker = nullptr;
        if (tool == 0) {
            // An annotation the drawing area is working on takes the drag before the markers.
            if (TObject* current = CurrentObject(); current && current != Selection() && current != fLine)
                marker = current;
            // A marker follows the pointer tool only while it is selected, so a drag begun outside
            // it, which lets it go, leaves it in place.
            for (TObject* m : {static_cast<TObject*>(Selection()), static_cast<TObject*>(fLine),
                               static_cast<TObject*>(fPointMarker)})
                if (!marker && m && m->IsSelected())
                    marker = m;
        } else if (tool == 2) {
            marker = Selection();
        } else if (tool == 3) {
            marker = fPointMarker;
        } else if (tool == 25) {
            marker = fLine;
        }
        if (!MovesMarkOrView(tool)) {
            TDrawingArea::mouseMoveEvent(event);
        } else if ((alt && panTool) || tool == 19) {
            // The vertical step is reversed, because screen y grows downwards: a move from (100,
            // 100) to (110, 90) gives Offset(10, 10).
            KeepMarkersOnModel([&] { fCrystal->Offset(at.x() - fLastPoint.x(), fLastPoint.y() - at.y()); });
            update();
        } else if (tool == 9 || tool == 26) {
            // A turn is not run through KeepMarkersOnModel: the markers stay where they are on the
            // screen, and the release confines them to the cell as turned.
            fCrystal->RotateByMouse(at.x() - fLastPoint.x(), at.y() - fLastPoint.y(),
                                    event->modifiers() & Qt::ShiftModifier);
            update();
        } else if (marker) {
            marker->MouseMove(event, tool);
            update();
        }
    }
    // Updated on every move, with or without a button, so that each step is the distance from the
    // previous event and not from the press.
    fLastPoint = at;
}

void CCrystalWidget::mouseReleaseEvent(QMouseEvent* event)
{
    fCurrentPoint = event->position().toPoint();
    // The drawing area ends what its own press began (the tools this view leaves to it).
    TDrawingArea::mouseReleaseEvent(event);
    if (!fCrystal || (event->modifiers() & Qt::AltModifier)) {
        update();
        return;
    }
    // Whatever the tool, the marker is confined to the cell as the view now shows it
    // and announced again, so that the listeners keep the region that is drawn.
    fCellRect = CellRect();
    if (TSelection* area = AreaSelection())
        ReleaseArea(area);
    else if (fLine)
        ReleaseLine();
    else if (fPointMarker)
        ReleasePoint();
    update();
}

void CCrystalWidget::ReleaseArea(TSelection* area)
{
    if (!area->IsFinished())
        area->SetFinished(true, false);
    const bool selected = area->IsSelected();
    area->EndDrag();
    area->SetSelected(selected); // a pointer press beside it let it go
    const TDoubleRect s = area->ScreenRect();
    const TIntRect r = ProjectedCell().ClampArea(
        TIntRect{RoundToInt(s.left), RoundToInt(s.top), RoundToInt(s.right), RoundToInt(s.bottom)});
    area->SetObjectRect(area->RectToObject(IntRectToDoubleRect(r)));
    NotifyListeners(kAreaMessage, area);
    NotifyListeners(kRefinementAreaMessage, area);
}

void CCrystalWidget::ReleaseLine()
{
    fLine->SetCompleted(true);
    QPointF s = fLine->Start(), e = fLine->End();
    fLine->ObjectToScreen(s);
    fLine->ObjectToScreen(e);
    FPoint start{s.x(), s.y()}, end{e.x(), e.y()};
    const QRegion* region = fCrystal->GetRegion();
    // The clipping works in screen pixels, which is why both ends were converted first, and it
    // changes start and end in place. The test tells whether a rounded pixel lies in the crystal's
    // region; without a region it is false for every point.
    ProjectedCell().ClipLine(start, end, [region](const FPoint& p) {
        return region && region->contains(QPoint(RoundToInt(p.x), RoundToInt(p.y)));
    });
    fLine->SetEndPointsFromScreen(QPointF(start.x, start.y), QPointF(end.x, end.y));
    NotifyListeners(kLineMessage, fLine);
}

void CCrystalWidget::PlaceSelectionPoint(TSelectionPoint* marker, QPoint at) { marker->MoveTo(QPointF(at)); }

void CCrystalWidget::ReleasePoint()
{
    QPointF s = fPointMarker->ScreenPoint();
    const FPoint clamped = ProjectedCell().ClampPoint(FPoint{s.x(), s.y()});
    QPoint at(RoundToInt(clamped.x), RoundToInt(clamped.y));
    PlaceSelectionPoint(fPointMarker, at);
    // The marker has already been placed at the clamped pixel. FindDisplayAtomAt takes that pixel
    // by address, and when it finds an atom the marker moves a second time, to the position left
    // there.
    if (fCrystal->FindDisplayAtomAt(&at)) {
        // Snapped onto the atom's projected position.
        fCrystal->SetSelected(true);
        PlaceSelectionPoint(fPointMarker, at);
    }
    NotifyListeners(kPointMessage, fPointMarker);
}

void CCrystalWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    bool took = false;
    // The double click may change the crystal's view, so the call is wrapped. The reference to
    // `took` stays valid because the change runs before KeepMarkersOnModel returns.
    if (fCrystal)
        KeepMarkersOnModel([&] { took = fCrystal->MouseDoubleClick(event, DrawingAreaTool()); });
    if (took)
        update();
}

void CCrystalWidget::wheelEvent(QWheelEvent* event)
{
    // Accepted though nothing happens, so that a parent such as a scroll area does not scroll
    // instead.
    if (!fCrystal || !Switches().zoom) {
        event->accept();
        return;
    }
    // A common wheel notch is 120 units: 1.2 to the power 0.5 is about 1.095, and the opposite
    // notch gives about 0.913, so one notch each way cancels out.
    const float factor = float(std::pow(1.2, event->angleDelta().y() / 240.0));
    // Steps under one per cent are left to the parent: 12 units give about 1.009 and do not zoom,
    // 15 give about 1.011 and do.
    if (std::fabs(1.0f - factor) < 0.01f) {
        event->ignore();
        return;
    }
    KeepMarkersOnModel([this, factor] { fCrystal->Zoom(factor); });
    event->accept();
    update();
}
