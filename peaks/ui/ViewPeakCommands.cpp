/*
 * Carries out the peak and lattice commands of a view through the objects and callbacks in
 * TPeakCommandView. A command looks up the view's peak list or lattice, asks the user where
 * needed, does the work, hands a new list to replacePeaks or changes the existing object, and then
 * redraws. When something needed is missing or the user cancels, it returns before changing
 * anything. replacePeaks and addObject are called without a test and must be set, while redraw,
 * deselectAll and dropSelection may be left empty.
 */
#include "peaks/ui/ViewPeakCommands.h"

#include <QGuiApplication>

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "image/PixelDataType.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "peaks/LatticeRefit.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakFiles.h"
#include "peaks/PeakMotifs.h"
#include "peaks/PeakSearch.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakCommands.h"
#include "peaks/ui/TRefineLatticeDialog.h"

#include <QPoint>
#include <memory>

namespace view_peak_commands {

constexpr int kPointerTool = 0;
// Half side of the box each lattice point's peak is sought in.
constexpr std::int16_t kLatticeBox = 2;

bool HasShape(TObject* selection)
{
    return selection && (selection->GetType() == TOvalSelection::kOvalKind
                         || selection->GetType() == TPolygonSelection::kPolygonKind);
}

TPeakList::TPointTest InsideOf(TObject* selection)
{
    // The cast gives null for an object that is no TSelection, and the test then answers false for
    // every point. The returned function holds the bare pointer, so it may be used only while the
    // selection exists. A peak at (10, 20) is tested at (10.5, 20.5).
    auto* s = dynamic_cast<TSelection*>(selection);
    // A peak at (x, y) sits at the centre of pixel (x, y): tested where it is,
    // not at the centre of the pixel it rounds to.
    return [s](double x, double y) { return s && s->ContainsPoint(x + 0.5, y + 0.5); };
}

void Redraw(const TPeakCommandView& view)
{
    if (view.redraw)
        view.redraw();
}

// The image as searched: a complex one through its display mode.
std::unique_ptr<TImage> SearchCopy(const TImage& image)
{
    // Null means that the image can be searched directly; callers choose between the copy and the
    // original by this.
    if (!image.IsComplex())
        return nullptr;
    const TArray values = RealValuesForSearch(image);
    return std::make_unique<TImage>(values.Width(), values.Height(), kPixelFloat32, values.Data(), 90.0f);
}

} // namespace view_peak_commands

using namespace view_peak_commands;

TPeakList* ViewPeakList(const TDisplayObjectList* objects)
{
    // A view without objects, or without a list of this kind, gives null, which every caller has
    // to test.
    return objects ? dynamic_cast<TPeakList*>(objects->FindOfType(TPeakList::kPeakListKind, 0)) : nullptr;
}

TLattice* ViewLattice(const TDisplayObjectList* objects)
{
    return objects ? dynamic_cast<TLattice*>(objects->FindOfType(TLattice::kLatticeKind, 0)) : nullptr;
}

bool FindViewPeaks(const TPeakCommandView& view, const TIntRect* region)
{
    if (!view.image)
        return false;
    // A complex image is searched as shown, so the dialog offers thresholds
    // from the values searched.
    const std::unique_ptr<TImage> copy = SearchCopy(*view.image);
    TPeakList* list = FindPeaksWithDialog(copy ? copy.get() : view.image, region, view.parent);
    if (!list)
        return false;
    // A list found on the temporary copy must refer to the window of the view's own image, as the
    // copy is gone when this function returns. Otherwise a window that is already set is kept.
    if (view.image->GetWindow() && (copy || !list->GetWindow()))
        list->SetWindow(view.image->GetWindow());
    // Only ovals and polygons are applied here, after the search; the rectangle to search in is
    // given separately as region.
    if (HasShape(view.selection))
        list->KeepPeaksInSelection(InsideOf(view.selection));
    // The list belongs to the view from here on, yet its count is read on the next line, so
    // replacePeaks must keep this object alive.
    view.replacePeaks(list);
    AppendLineToLog(QStringLiteral("%1 peaks found").arg(list->GetCount()));
    Redraw(view);
    return true;
}

bool FindViewPeaksAtLattice(const TPeakCommandView& view, const TImage* motif, float cutoff)
{
    TLattice* lattice = ViewLattice(view.objects);
    if (!lattice) {
        ShowAlert("No Lattice has been defined");
        return false;
    }
    if (!view.image)
        return false;
    const std::unique_ptr<TImage> copy = SearchCopy(*view.image);
    TImage& searched = copy ? *copy : *view.image;
    // With a motif the search compares the image with it and uses the cutoff; without one the
    // cutoff is ignored and the small box is used.
    TPeakList* list = motif ? FindPeaksAlongLatticeWithMotif(searched, *lattice, *motif, cutoff)
                            : FindPeaksAlongLattice(searched, *lattice, kLatticeBox);
    // An empty list is treated like a failed search, so that it does not replace the peaks the
    // view already has. It is still owned here and must be deleted.
    if (list && list->GetCount() == 0) {
        delete list;
        list = nullptr;
    }
    if (!list) {
        AppendLineToLog("No peaks found at the lattice points");
        return false;
    }
    // A selection of whatever kind is applied here, not just an oval or polygon, because this
    // search is given no region.
    if (view.selection)
        list->KeepPeaksInSelection(InsideOf(view.selection));
    view.replacePeaks(list);
    AppendLineToLog(QStringLiteral("%1 peaks found at the lattice points").arg(list->GetCount()));
    Redraw(view);
    return true;
}

TImage* MakeViewAveragePeakMotif(const TPeakCommandView& view)
{
    const TPeakList* list = ViewPeakList(view.objects);
    if (!list || list->GetCount() == 0 || !view.image)
        return nullptr;
    // The peaks are put in an array so that they can be sorted by intensity before the motif is
    // made from them. The lattice passed along may be null.
    TPeakArray peaks(list, nullptr);
    peaks.SortByIntensity(1);
    const std::unique_ptr<TImage> copy = SearchCopy(*view.image);
    return CreateAveragePeakMotif(copy ? *copy : *view.image, ViewLattice(view.objects), peaks, 5);
}

void AddViewLattice(const TPeakCommandView& view)
{
    if (!view.image)
        return;
    // Older objects are deselected before the new lattice is added, so the call cannot touch the
    // new one.
    if (view.deselectAll)
        view.deselectAll();
    // The lattice starts a little left of the centre: a 1024 by 1024 image gives (448, 512).
    // Multiplying before dividing keeps the precision, as 100 * 7 / 16 is 43 while 100 / 16 * 7 is
    // 42.
    auto* lattice = new TLattice(QPoint(view.image->Width() * 7 / 16, view.image->Height() / 2), view.image);
    view.addObject(lattice);
    SetCurrentTool(kPointerTool);
    Redraw(view);
}

void EditViewLattice(const TPeakCommandView& view)
{
    TLattice* lattice = ViewLattice(view.objects);
    if (!lattice)
        return;
    lattice->Edit();
    Redraw(view);
}

void FitViewLattice(const TPeakCommandView& view, int maxRefits, bool fitTitle)
{
    TLattice* lattice = ViewLattice(view.objects);
    const TPeakList* list = ViewPeakList(view.objects);
    if (!lattice || !list)
        return;
    // The dialog edits a copy, so that Cancel leaves the view's lattice untouched.
    TLattice work(*lattice);
    // The tolerance starts at 0.1 on each call; for a lattice constant of 50 pixels that is 5
    // pixels.
    float tolerance = 0.1f;
    auto* dialog = new TRefineLatticeDialog(&work, &tolerance, view.parent);
    if (fitTitle)
        dialog->setWindowTitle(QStringLiteral("Fit Lattice"));
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    if (!accepted)
        return;
    // The typed estimate must be in the lattice before the fit, which works on that object and not
    // on the copy.
    CopyLatticeValues(work, lattice);
    const std::unique_ptr<TPeakArray> peaks = PeaksInSelection(list, view.selection);
    const TLatticeFitOutcome outcome = RefitLattice(lattice, peaks.get(), tolerance, maxRefits);
    if (!outcome.error.isEmpty())
        ShowAlert(outcome.error);
    else
        AppendLineToLog(DescribeLatticeFit(outcome));
    // The selection may go only now, since it was needed above to choose the peaks for the fit.
    if (view.selection && view.dropSelection)
        view.dropSelection();
    Redraw(view);
    ShowObjectInfo(lattice);
}

bool FitViewPeaksAsGaussians(const TPeakCommandView& view, bool pairs)
{
    TPeakList* list = ViewPeakList(view.objects);
    if (!list || !view.image)
        return false;
    // The Alt key state matters only for the fit of pairs. A null result leaves the view's list in
    // place.
    TPeakList* fitted = pairs ? RunDoubleGaussianPeakFit(view.image, list, view.parent, view.altDown)
                              : RunSingleGaussianPeakFit(view.image, list, view.parent);
    if (!fitted)
        return false;
    view.replacePeaks(fitted);
    Redraw(view);
    return true;
}

void ThinViewPeaksByLattice(const TPeakCommandView& view, bool keepAtLattice)
{
    TLattice* lattice = ViewLattice(view.objects);
    if (!lattice || !ViewPeakList(view.objects))
        return;
    float tolerance = 0.15f; // offered afresh each time
    const bool asked = keepAtLattice
                           ? EditFloatValue("Enter Max. Distance From Lattice to keep Peak ",
                                            " Enter Tolerance (relative lattice unit):", &tolerance, view.parent)
                           : EditFloatValue("Enter Closest Distance From Lattice to remove Peak ",
                                            " Enter Tolerance (relative lattice unit):", &tolerance, view.parent);
    if (!asked)
        return;
    TPeakList* list = ViewPeakList(view.objects); // the dialog may have let it go
    // The two calls are opposites: one keeps the peaks near lattice points, the other removes
    // them. Both change the view's list in place, so replacePeaks is not needed.
    const bool done = list && (keepAtLattice ? list->KeepPeaksAtLattice(lattice, tolerance)
                                             : list->KeepPeaksNotAtLattice(lattice, tolerance));
    if (!done)
        ShowAlert("The lattice vectors must be non-zero and not parallel");
    Redraw(view);
}

void ThinViewPeaksBySelection(const TPeakCommandView& view, bool keepInside)
{
    TPeakList* list = ViewPeakList(view.objects);
    // Without a selection the inside test would be false for every peak, so the command does
    // nothing instead of judging all peaks to be outside.
    if (!list || !view.selection)
        return;
    if (keepInside)
        list->KeepPeaksInSelection(InsideOf(view.selection));
    else
        list->KeepPeaksNotInSelection(InsideOf(view.selection));
    Redraw(view);
}

bool LoadViewPeaks(const TPeakCommandView& view)
{
    const QString path = AskPeakFileToOpen("Open Peak File", view.parent);
    if (path.isEmpty())
        return false;
    QString error, openError;
    // The wait cursor is restored straight after reading, on success and failure alike, so it does
    // not remain while the failure message is shown.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<TImage> table(ReadPeakListFromTextFile(path, error, &openError));
    QGuiApplication::restoreOverrideCursor();
    if (!table) {
        ShowPeakFileReadFailure(error, openError);
        return false;
    }
    // The old peaks are replaced only after a successful read; a cancelled or failed one keeps
    // them.
    view.replacePeaks(PeakListFromTable(*table));
    Redraw(view);
    return true;
}
