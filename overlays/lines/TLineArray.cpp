/*
 * Makes a set of lines act as one object by passing drawing, hit tests, selection, window and
 * drawing area on to the members. AddLine puts each new line at the front of the vector, and that
 * order then serves for drawing, picking and the head colour.
 */
#include "overlays/lines/TLineArray.h"

#include "overlays/lines/TLine.h"
#include "overlays/menus/OverlayMenuSeam.h"

TLineArray::~TLineArray() = default;

void TLineArray::AddLine(TLine* line)
{
    if (!line)
        return;
    line->SetWindow(GetWindow());
    // A null area is not handed on, so the line then keeps its own, whereas the window above is
    // passed in either case.
    if (GetDrawingArea())
        line->SetDrawingArea(GetDrawingArea());
    line->SetOwnedByList(false);
    fLines.insert(fLines.begin(), std::unique_ptr<TLine>(line));
}

QColor TLineArray::HeadColor() const { return fLines.empty() ? QColor(Qt::red) : fLines.front()->LineColor(); }

void TLineArray::SetLineColor(const QColor& c)
{
    QColor opaque = c;
    opaque.setAlphaF(1.0f);
    for (auto& l : fLines)
        l->SetLineColor(opaque);
}

void TLineArray::Draw(QPainter* painter)
{
    for (auto& l : fLines)
        l->Draw(painter);
}

bool TLineArray::Contains(QPoint point)
{
    for (auto& l : fLines)
        if (l->Contains(point))
            return true;
    return false;
}

bool TLineArray::ContextMenu(QContextMenuEvent* event)
{
    return fContextMenuCallback ? TObject::ContextMenu(event) : RunOverlayMenu(this, event);
}

void TLineArray::SetSelected(bool selected)
{
    TObject::SetSelected(selected);
    for (auto& l : fLines)
        l->SetSelected(selected);
}

void TLineArray::SetWindow(TObjectHost* window)
{
    TObject::SetWindow(window);
    for (auto& l : fLines)
        l->SetWindow(window);
}

void TLineArray::SetDrawingArea(TObjectHost* area)
{
    TObject::SetDrawingArea(area);
    for (auto& l : fLines)
        l->SetDrawingArea(area);
}

TObject* TLineArray::Clone()
{
    // AddLine gives the cloned lines the new array's window instead of this array's.
    auto* copy = new TLineArray;
    // Oldest first, so the copy keeps the drawing order.
    for (auto it = fLines.rbegin(); it != fLines.rend(); ++it)
        copy->AddLine(static_cast<TLine*>((*it)->Clone()));
    return copy;
}
