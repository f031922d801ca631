/*
 * Runs the peak and lattice commands of plots, both for a whole plot window and for a plot widget.
 * Each entry point switches on a four-character code and ignores null targets and unknown codes.
 * Most commands first wrap the target in a TPeakCommandView, which carries its image, objects,
 * dialog parent and callbacks, so the same shared functions serve both. Finding peaks and adding a
 * lattice act on the target directly.
 */
#include "peaks/ui/GraphWindowPeakCommands.h"

#include <memory>

#include "app/floating/InfoWindow.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "peaks/LatticeRefit.h"
#include "peaks/PeakSearch.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakCommands.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"
#include "peaks/ui/ViewPeakCommands.h"
#include "plots/TGraphWidget.h"
#include "plots/TGraphWindow.h"

namespace graph_window_peak_commands {

// A plot's refit stops after this many passes.
constexpr int kMaxPlotRefits = 10;

void FindPeaksIn(TGraphWindow* w)
{
    TImage* image = w->Image();
    if (!image || !image->HasPixels() || !w->CanTransform())
        return;
    // The search runs before the old list is touched, so when it yields no list the present peaks
    // stay.
    TPeakList* list = FindPeaksWithDialog(image, nullptr, w);
    if (!list)
        return;
    if (TObject* old = w->FindPeakList()) {
        old->SetSelected(false);
        w->RemoveDisplayObject(old); // deletes it; no longer the selected object
    }
    w->AddDisplayObject(list);
    w->update();
}

void AddLatticeTo(TGraphWindow* w)
{
    if (!w->Image())
        return;
    w->DeselectAll();
    // The lattice starts at the middle of the window and is handed over to it by AddDisplayObject.
    auto* lattice = new TLattice(QPoint(w->width() / 2, w->height() / 2), w->Image());
    w->AddDisplayObject(lattice);
    w->update();
}

// The plot window as a view of its objects.
TPeakCommandView WindowView(TGraphWindow* w)
{
    // The view is built afresh for each command. Its callback holds the plain window pointer, so
    // the view must not outlive the window.
    TPeakCommandView view;
    view.image = w->Image();
    view.objects = w->DisplayObjects();
    view.parent = w;
    view.redraw = [w] { w->update(); };
    return view;
}

void FitLatticeOf(TGraphWindow* w)
{
    // The image view's lattice fit on the plot's objects and selection.
    TPeakCommandView view = WindowView(w);
    view.selection = w->CurrentSelection();
    view.dropSelection = [w] { w->SetCurrentSelection(nullptr); };
    FitViewLattice(view, kMaxPlotRefits);
}

// The plot widget as a view: its objects; it keeps no selection of its own
// (its selection tool zooms).
TPeakCommandView WidgetView(TGraphWidget* w)
{
    TPeakCommandView view;
    view.image = w->Image();
    view.objects = w->DisplayObjects();
    view.parent = w;
    // Unlike the window's view, this one supplies a way to swap the whole peak list, which goes
    // through the widget's own ReplacePeakList.
    view.replacePeaks = [w](TPeakList* list) { w->ReplacePeakList(list); };
    view.redraw = [w] { w->update(); };
    return view;
}

// The plot's own question: keep the peaks within the tolerance of a lattice
// point (atLattice) or remove them.
void KeepPlotPeaks(const TPeakCommandView& view, bool atLattice)
{
    // Without both a lattice and a peak list there is nothing to judge, so no question is asked.
    TLattice* lattice = ViewLattice(view.objects);
    if (!lattice || !ViewPeakList(view.objects))
        return;
    // The tolerance is a fraction of a lattice period: with a period of 20 pixels, 0.15 accepts
    // peaks up to 3 pixels from a lattice point. Cancelling the question leaves the peaks
    // unchanged.
    float tolerance = 0.15f;
    if (!EditFloatValue(atLattice ? "Keep Peaks ALONG lattice" : "Keep Peaks NOT on lattice",
                        "Enter tolerance in fractional distance", &tolerance, view.parent))
        return;
    TPeakList* list = ViewPeakList(view.objects);
    const bool done = list && (atLattice ? list->KeepPeaksAtLattice(lattice, tolerance)
                                         : list->KeepPeaksNotAtLattice(lattice, tolerance));
    if (!done)
        ShowAlert("The lattice vectors must be non-zero and not parallel");
    // The redraw callback is optional in a view, and calling an empty one would throw.
    if (view.redraw)
        view.redraw();
}

} // namespace graph_window_peak_commands

void RunGraphWindowPeakCommand(TGraphWindow* window, std::uint32_t code)
{
    using namespace graph_window_peak_commands;
    if (!window)
        return;
    switch (code) {
    case 'FPks': FindPeaksIn(window); break;
    case 'ALtc': AddLatticeTo(window); break;
    case 'ELtc': EditViewLattice(WindowView(window)); break;
    case 'FLtc': FitLatticeOf(window); break;
    // The flag says which peaks survive: this command keeps those at lattice points, the next one
    // keeps those away from them.
    case 'RmPL': KeepPlotPeaks(WindowView(window), true); break;
    case 'KPLa': KeepPlotPeaks(WindowView(window), false); break;
    default: break;
    }
}

void RunGraphWidgetPeakCommandWithDialogs(TGraphWidget* widget, std::uint32_t code)
{
    using namespace graph_window_peak_commands;
    if (!widget)
        return;
    // The view refers to the widget's present objects and serves only this call.
    const TPeakCommandView view = WidgetView(widget);
    switch (code) {
    case 'FPks': {
        TImage* image = widget->Image();
        if (!image || !image->HasPixels())
            return;
        // A null result leaves the widget's current peaks in place.
        if (TPeakList* list = FindPeaksWithDialog(image, nullptr, widget))
            widget->ReplacePeakList(list);
        break;
    }
    case 'ELtc': EditViewLattice(view); break;
    case 'FLtc': FitViewLattice(view, kMaxPlotRefits, false); break;
    case 'RmPL': KeepPlotPeaks(view, true); break;
    case 'KPLa': KeepPlotPeaks(view, false); break;
    default: break;
    }
}
