/*
 * Connects peak lists, peak arrays and lattices to the windows that show them, by way of function
 * tables, so the peak classes need not know the window classes. InstallPeakWindows fills the
 * tables; the small functions before it are adapters that find out what a host is and call the
 * matching plot, dialog or export code. The three graph conversions share PlotOf, which gives them
 * the host's plot together with its current view. A host that is no plot makes them return with
 * their outputs untouched.
 */
#include "peaks/ui/InstallPeakWindows.h"

#include <QMouseEvent>

#include "app/floating/InfoWindow.h"
#include "core/ui/DialogRunner.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/TLattice.h"
#include "peaks/ui/PeakCommands.h"
#include "peaks/ui/PeakHistograms.h"
#include "peaks/ui/PeakListDisplay.h"
#include "peaks/ui/PeakListMenus.h"
#include "peaks/ui/PeakListMouse.h"
#include "peaks/ui/PeakOwnerImage.h"
#include "peaks/ui/TEditLatticeDialog.h"
#include "peaks/ui/GraphWindowPeakCommands.h"
#include "plots/GraphPeakCommands.h"
#include "plots/PlotView.h"
#include "plots/TGraphWidget.h"
#include "plots/TGraphWindow.h"
#include "stack/StackSeams.h"
#include "stack/TImage3D.h"

namespace install_peak_windows {

// A plot window or a plot widget: both answer the plot's range and axes.
const TPlotData* PlotOf(TObjectHost* host, TPlotView* view)
{
    // The view is written only when a plot is returned, and the returned pointer refers to the
    // host's own plot data, so use it only while the host lives.
    if (auto* graph = dynamic_cast<TGraphWindow*>(host)) {
        *view = graph->CurrentView();
        return &graph->Plot();
    }
    if (auto* widget = dynamic_cast<TGraphWidget*>(host)) {
        *view = widget->CurrentView();
        return &widget->Plot();
    }
    return nullptr;
}

// Plots (windows and widgets) answer 'igrf': what is drawn there is in axis units.
std::uint32_t WindowKind(TObjectHost* host)
{
    // Plots are tested first, so a plot that also has an image still reports the plot kind. A null
    // host fails both casts and ends at 0.
    if (dynamic_cast<TGraphWindow*>(host) || dynamic_cast<TGraphWidget*>(host))
        return TGraphWindow::kKind;
    // A host that has an image but is not of kind Window falls through to 0.
    if (host && host->HostKind() == TObjectHost::Kind::Window && PeakOwnerImageOfHost(host))
        return 'iwnd';
    return 0;
}

// A graph window's own image, else that of an image window or widget.
TImage* HostImage(TObjectHost* host)
{
    if (auto* graph = dynamic_cast<TGraphWindow*>(host))
        return graph->Image();
    if (auto* widget = dynamic_cast<TGraphWidget*>(host))
        return widget->Image();
    return PeakOwnerImageOfHost(host);
}

bool GraphRange(TObjectHost* host, double* xmin, double* xmax, double* ymin, double* ymax)
{
    TPlotView view;
    const TPlotData* plot = PlotOf(host, &view);
    if (!plot)
        return false;
    // The range comes from the current view, not from the data alone, so it changes when the user
    // zooms.
    const TVisibleRange r = VisibleRange(*plot, view);
    *xmin = r.xMin;
    *xmax = r.xMax;
    *ymin = r.yMin;
    *ymax = r.yMax;
    return true;
}

void GraphDataToScreen(TObjectHost* host, double x, double y, double* sx, double* sy)
{
    TPlotView view;
    const TPlotData* plot = PlotOf(host, &view);
    if (!plot)
        return;
    // The result is a whole pixel although the outputs are doubles: markers and hit tests in plots
    // work from this rounded position.
    const QPoint p = DataToScreen(*plot, view, x, y);
    *sx = p.x();
    *sy = p.y();
}

void GraphScreenToData(TObjectHost* host, double sx, double sy, double* x, double* y)
{
    TPlotView view;
    const TPlotData* plot = PlotOf(host, &view);
    if (!plot)
        return;
    const QPointF p = ScreenToData(*plot, view, sx, sy);
    *x = p.x();
    *y = p.y();
}

// Alt with a press is often taken by the window manager: Ctrl does the same.
bool AltKeyDown(const QMouseEvent* event)
{
    return event && (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
}

bool EditLattice(TLattice* lattice)
{
    // The lattice's host need not be a QWidget. If it is not, or if the lattice is null, the
    // dialog gets no parent.
    QWidget* parent = lattice ? dynamic_cast<QWidget*>(lattice->GetWindow()) : nullptr;
    auto* dialog = new TEditLatticeDialog(lattice, parent);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    return accepted;
}

void VolumePeakHistograms(TImage3D* volume)
{
    // CreatePeakHistograms takes a reference, so a volume without peaks has to be stopped here.
    // The number of windows it answers is not needed by the menu.
    if (volume && volume->GetPeakList())
        CreatePeakHistograms(*volume->GetPeakList());
}

// Fixes the type at 1 (structure file), because the menu handler passes just the volume.
void SaveVolumePeaksAsStructureFile(TImage3D* volume) { SaveVolumePeaksWithDialog(volume, 1); }

} // namespace install_peak_windows

void InstallPeakWindows()
{
    using namespace install_peak_windows;
    // The hooks start from a new record and are handed over in one call once filled. A new hook
    // must be assigned before SetPeakDisplayHooks.
    TPeakDisplayHooks hooks;
    hooks.windowKind = &WindowKind;
    hooks.hostImage = &HostImage;
    hooks.graphRange = &GraphRange;
    hooks.graphDataToScreen = &GraphDataToScreen;
    hooks.graphScreenToData = &GraphScreenToData;
    hooks.altKeyDown = &AltKeyDown;
    hooks.showObjectInfo = &ShowObjectInfo;
    hooks.drawPeakList = &DrawPeakList;
    hooks.peakListContains = &PeakListContains;
    hooks.peakListMouseDown = &PeakListMouseDown;
    hooks.peakListContextMenu = &PeakListContextMenu;
    hooks.drawPeakArray = &DrawPeakArray;
    hooks.peakArrayContains = &PeakArrayContains;
    hooks.peakArrayContextMenu = &PeakArrayContextMenu;
    hooks.latticeContextMenu = &LatticeContextMenu;
    hooks.editLatticeDialog = &EditLattice;
    SetPeakDisplayHooks(hooks);
    SetGraphPeakCommandRunner(&RunGraphWindowPeakCommand);
    SetGraphWidgetPeakCommandRunner(&RunGraphWidgetPeakCommandWithDialogs);
    // The stack's handlers are read first, two are replaced and the whole set is written back.
    // Starting from an empty record instead would drop handlers that were set elsewhere.
    TStackMenuHandlers stackMenus = StackMenuHandlers();
    stackMenus.createPeakHistograms = &VolumePeakHistograms;
    stackMenus.savePeaksAsStructureFile = &SaveVolumePeaksAsStructureFile;
    SetStackMenuHandlers(stackMenus);
}
