#include "plots/PlotWindows.h"

#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "plots/GraphData.h"
#include "plots/TGraphWindow.h"
#include "plots/TTableWindow.h"

namespace {
// The hooks that were installed before ours; anything not ours goes there.
TImageWindowHooks gNext;
TToolCursorHandler gNextCursors = nullptr;

// Plot windows show the tool's cursor over their plots as image windows do.
void SetGraphWindowCursors(int tool)
{
    if (gNextCursors)
        gNextCursors(tool);
    const QCursor cursor = ImageCursorForTool(tool);
    for (TGraphWindow* w : GraphWindowList())
        w->SetViewCursor(cursor);
}


void OpenWindow(TImage* image)
{
    if (!image || image->GetWindow())
        return;
    if (OpenPlotWindowFor(image))
        return;
    // RGB and unknown display types have no window.
    if (WindowKindForDisplayType(image->GetDisplayType()) == 0)
        return;
    if (gNext.openWindow)
        gNext.openWindow(image);
}

void ShowInOwner(TImage* image)
{
    // A stack's image shown again: recomputed, its view kept while Alt is held.
    if (auto* graph = static_cast<TGraphWindow*>(HolderWindowOf(image, {TGraphWindow::kKind}));
        graph && image->GetOwningStack() && graph->ShowStackFrame(image)) {
        graph->show();
        graph->raise();
        return;
    }
    if (ShowInHolderWindow(image, {TGraphWindow::kKind, TTableWindow::kKind}))
        return;
    if (gNext.showInOwnerWindow)
        gNext.showInOwnerWindow(image);
}

// A stack shown in a plot window shows another of its images there.
void ShowInWindow(TImage* image, TObjectHost* window)
{
    if (auto* graph = window ? dynamic_cast<TGraphWindow*>(window->HostWidget()) : nullptr) {
        // An image of another stack does not belong here.
        if (!graph->ShowStackFrame(image) && image && image->GetWindow() == window && graph->Image() != image)
            image->SetWindow(nullptr);
        return;
    }
    if (gNext.showInWindow)
        gNext.showInWindow(image, window);
}

void CloseOwner(TImage* image)
{
    if (CloseHolderWindow(image, {TGraphWindow::kKind, TTableWindow::kKind}))
        return;
    if (gNext.closeWindow)
        gNext.closeWindow(image);
}

void NameChanged(TImage* image, const QString& name)
{
    // Tables keep their titles.
    if (auto* w = static_cast<TGraphWindow*>(HolderWindowOf(image, {TGraphWindow::kKind}))) {
        w->RetitleWithName(name, false);
        return;
    }
    if (gNext.nameChanged)
        gNext.nameChanged(image, name);
}
} // namespace

bool OpenPlotWindowFor(TImage* image)
{
    if (!image)
        return false;
    const int type = image->GetDisplayType();
    switch (WindowKindForDisplayType(type)) {
    case TGraphWindow::kKind: {
        const int curveStyle = CurveStyleForDisplayType(type, image->Height());
        auto* w = new TGraphWindow(image, curveStyle);
        // Shown plots draw rows as lines, a single row filled, Argand points
        // joined, whatever the data's own defaults.
        w->SetCurveStyle(curveStyle);
        w->show();
        w->raise();
        return true;
    }
    case TTableWindow::kKind: {
        auto* w = new TTableWindow(image);
        w->show();
        return true;
    }
    default: return false;
    }
}

void InstallPlotWindows()
{
    if (ToolCursorHandler() != &SetGraphWindowCursors) {
        gNextCursors = ToolCursorHandler();
        SetToolCursorHandler(&SetGraphWindowCursors);
    }
    TImageWindowHooks hooks = ImageWindowHooks();
    if (hooks.openWindow == &OpenWindow)
        return;
    gNext = hooks;
    hooks.openWindow = &OpenWindow;
    hooks.showInOwnerWindow = &ShowInOwner;
    hooks.showInWindow = &ShowInWindow;
    hooks.closeWindow = &CloseOwner;
    hooks.nameChanged = &NameChanged;
    SetImageWindowHooks(hooks);
}
