/*
 * Carries out the pointer's work on a display-object list: finishing a new ruler, selecting,
 * picking for a drag and opening an object's menu. Each function accepts a null list and then
 * reports that nothing was found. The list holds the objects, and the selected flag on them links
 * a pick to a later menu request.
 */
#include "plots/GraphRulerTool.h"

#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "plots/GraphRuler.h"

QList<TGraphRuler*> GraphRulersIn(const TDisplayObjectList* list)
{
    QList<TGraphRuler*> rulers;
    if (list)
        for (auto* n = list->GetHeadNode(); n; n = n->older)
            if (n->object && n->object->GetType() == TGraphRuler::kKind)
                if (auto* r = dynamic_cast<TGraphRuler*>(n->object))
                    rulers.append(r);
    return rulers;
}

TGraphRuler* FinishNewGraphRuler(TDisplayObjectList* list, bool* removed)
{
    if (removed)
        *removed = false;
    auto* ruler = list ? dynamic_cast<TGraphRuler*>(list->FindOfType(TGraphRuler::kKind, 0)) : nullptr;
    if (!ruler || ruler->IsPlaced())
        return nullptr;
    // Exact comparison is enough, since the constructor gives both ends the same value and a click
    // without a drag leaves them so.
    if (ruler->StartX() == ruler->EndX()) {
        list->Remove(ruler);
        if (removed)
            *removed = true;
        return nullptr;
    }
    ruler->SetSelected(true);
    ruler->SetPlaced(true);
    return ruler;
}

TObject* SelectObjectAt(TDisplayObjectList* list, QPoint point)
{
    TObject* hit = list ? list->FindAtPoint(point) : nullptr;
    if (hit)
        hit->SetSelected(true);
    return hit;
}

TObject* PickPlotObject(TDisplayObjectList* list, QPoint point, bool* deselected)
{
    if (deselected)
        *deselected = false;
    if (!list)
        return nullptr;
    TObject* selected = list->FindSelected();
    // The selected object is asked first, so one lying above it cannot take over a drag.
    TObject* hit = selected && selected->Contains(point) ? selected : list->FindAtPoint(point);
    if (!hit) {
        if (selected) {
            list->DeselectAll();
            if (deselected)
                *deselected = true;
        }
        return nullptr;
    }
    hit->HitTestHandle(&point);
    list->DeselectAll();
    hit->SetSelected(true);
    return hit;
}

bool RunPlotObjectMenu(TDisplayObjectList* list, QPoint point, QContextMenuEvent* event)
{
    TObject* hit = list ? list->FindAtPoint(point) : nullptr;
    if (!hit || !hit->IsSelected())
        return false;
    hit->ContextMenu(event);
    return true;
}
