/*
 * Lets the drawing widgets make, reshape, finish and query region selections through a table of
 * functions that deal only in TObject pointers. The functions that receive an object accept null
 * and other kinds: changes are then ignored, and the object counts as finished and empty.
 * InstallDrawingAreaHooks fills a fresh table and sets it in one call.
 */
#include "imagewindow/DrawingAreaHooks.h"

#include "app/floating/ToolWindow.h"
#include "core/ui/TDrawingArea.h"
#include "overlays/selections/TSelection.h"

namespace drawing_area_hooks {

// Tools other than these three yield null, which the caller has to expect.
TObject* NewSelection(int tool, QPointF at, TObjectHost* area)
{
    switch (tool) {
    case 2: return new TSelection(at, area);
    case 11: return new TOvalSelection(at, area);
    case 4: return new TPolygonSelection(at, area);
    default: return nullptr;
    }
}

// This constructor is given no drawing area, so the area is set afterwards, before the limit is
// taken from it.
TObject* FromRect(const TDoubleRect& r, TObjectHost* area)
{
    auto* s = new TSelection(r);
    s->SetDrawingArea(area);
    s->SetLimitFromOwner();
    return s;
}

void SetRect(TObject* o, const TDoubleRect& r)
{
    if (auto* s = dynamic_cast<TSelection*>(o)) {
        s->SetObjectRect(r);
        // An oval or polygon takes its shape from the new rectangle.
        s->UpdateRegion();
    }
}

// Anything that is not a selection has no unfinished state to wait for.
bool IsFinished(TObject* o)
{
    auto* s = dynamic_cast<TSelection*>(o);
    return !s || s->IsFinished();
}

void Finish(TObject* o, bool square)
{
    if (auto* s = dynamic_cast<TSelection*>(o))
        s->SetFinished(true, square);
}

void AddVertex(TObject* o, QPointF at)
{
    if (auto* s = dynamic_cast<TSelection*>(o))
        s->AddVertex(at);
}

bool IsEmpty(TObject* o)
{
    auto* s = dynamic_cast<TSelection*>(o);
    return !s || s->IsEmptyRegion();
}

bool IsPolygon(TObject* o) { return o && o->GetType() == TPolygonSelection::kPolygonKind; }

// On false the caller's rectangle is left untouched.
bool SelectionRect(const TObject* o, TDoubleRect* r)
{
    const auto* s = dynamic_cast<const TSelection*>(o);
    if (!s || !r)
        return false;
    *r = s->ObjectRect();
    return true;
}

} // namespace drawing_area_hooks

void InstallDrawingAreaHooks()
{
    using namespace drawing_area_hooks;
    TDrawingAreaHooks h;
    h.currentTool = &GetCurrentTool;
    h.setCurrentTool = &SetCurrentTool;
    h.newSelection = &NewSelection;
    h.selectionFromRect = &FromRect;
    h.setSelectionRect = &SetRect;
    h.isFinished = &IsFinished;
    h.finish = &Finish;
    h.addVertex = &AddVertex;
    h.isEmpty = &IsEmpty;
    h.isPolygon = &IsPolygon;
    h.selectionRect = &SelectionRect;
    SetDrawingAreaHooks(h);
}
