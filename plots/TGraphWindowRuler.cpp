// Rulers and keys of the plot window: the ruler tool's press and release,
// selecting display objects with the pointer, the keys that close plot
// windows, delete or nudge the selected rulers, and the cursors Alt shows.
#include "plots/TGraphWindow.h"

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "plots/GraphRulerTool.h"
#include "plots/TGraphView.h"

#include <QKeyEvent>

namespace graph_window_ruler {
constexpr int kRulerTool = 5;
} // namespace graph_window_ruler

bool TGraphWindow::CanPlaceRuler() const
{
    return HasData() && !fPlot.argand && Image() != nullptr;
}

QList<TGraphRuler*> TGraphWindow::Rulers() const { return GraphRulersIn(DisplayObjects()); }

const TImage* TGraphWindow::RulerSourceImage() const { return Image(); }

void TGraphWindow::RulerRepaint()
{
    if (fView)
        fView->update();
}

void TGraphWindow::RulerPress(QPoint p)
{
    if (!CanPlaceRuler())
        return;
    DeselectAll();
    auto* ruler = new TGraphRuler(p, this, TRGBAColor{1.0f, 0.0f, 0.0f, 1.0f});
    AddDisplayObject(ruler);
    // The window keeps the new ruler unselected until it is dragged out.
    fSelectedObject = ruler;
    RulerRepaint();
}

void TGraphWindow::ReleaseNewRuler()
{
    TObject* newest = DisplayObjects() ? DisplayObjects()->FindOfType(TGraphRuler::kKind, 0) : nullptr;
    const bool newestSelected = newest && fSelectedObject == newest;
    bool removed = false;
    if (TGraphRuler* kept = FinishNewGraphRuler(DisplayObjects(), &removed))
        fSelectedObject = kept;
    if (removed) {
        if (newestSelected)
            fSelectedObject = nullptr;
        RulerRepaint();
    }
}

// The pointer press on a display object: it is selected for dragging (the
// handle under the point chooses what moves). False when none is hit.
bool TGraphWindow::PressOnObject(QPoint p)
{
    bool deselected = false;
    TObject* hit = PickPlotObject(DisplayObjects(), p, &deselected);
    if (!hit) {
        if (deselected) {
            DeselectAll();
            RulerRepaint();
        }
        return false;
    }
    ReleaseCursor();
    fSelectedObject = hit;
    RulerRepaint();
    ShowObjectInfo(hit);
    return true;
}

void TGraphWindow::keyPressEvent(QKeyEvent* event)
{
    SetModifierFlags(event->modifiers());
    if (QCursor c; PlotCursorAfterKey(*event, GetCurrentTool(), &c))
        SetViewCursor(c);
    switch (event->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (HasSelectedObject()) {
            DeleteSelectedObjects();
            RulerRepaint();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (HasSelectedObject()) {
            ReleaseCursor();
            MoveSelectedObjects(event->key() == Qt::Key_Left ? -1 : 1, 0);
            RulerRepaint();
            return;
        }
        break;
    default: break;
    }
    TImageHolderWindow::keyPressEvent(event);
}

void TGraphWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (QCursor c; PlotCursorAfterKey(*event, GetCurrentTool(), &c))
        SetViewCursor(c);
    TImageHolderWindow::keyReleaseEvent(event);
}
