#pragma once
// The peak and lattice commands of a view that keeps its peak list ('pkLs')
// and lattice ('latt') among its display objects: the image window and the
// image view of the propagation window run this one code. The view says
// what it shows and how its objects change; each command asks its dialog,
// works on the first peak list and lattice, and repaints. Cancel changes
// nothing.
#include <functional>

class QWidget;
class TDisplayObjectList;
class TImage;
class TLattice;
class TObject;
class TPeakList;
struct TIntRect;

struct TPeakCommandView {
    TImage* image = nullptr;              // searched and fitted; the lattice's image
    TDisplayObjectList* objects = nullptr; // null: no objects yet
    TObject* selection = nullptr;         // the current selection, or null
    QWidget* parent = nullptr;            // of the dialogs
    bool altDown = false;                 // the view's Alt key: pairs of equal sigma
    // Takes the new list in place of the first one (deleting that).
    std::function<void(TPeakList*)> replacePeaks;
    std::function<void(TObject*)> addObject;
    std::function<void()> deselectAll;
    std::function<void()> dropSelection;
    std::function<void()> redraw;
};

TPeakList* ViewPeakList(const TDisplayObjectList* objects);
TLattice* ViewLattice(const TDisplayObjectList* objects);

// "Peak Finding Criteria", the search in region (null: the whole image),
// peaks outside an oval or polygon selection dropped. True when a list
// replaced the view's.
bool FindViewPeaks(const TPeakCommandView& view, const TIntRect* region);
// Peaks at the lattice points, each within 2 pixels of its point, or, with a
// motif, those whose correlation with it reaches cutoff; with a selection
// the peaks outside it are dropped. Without a lattice: "No Lattice has been
// defined". True when a list replaced the view's.
bool FindViewPeaksAtLattice(const TPeakCommandView& view, const TImage* motif, float cutoff);
// The average motif of the peaks (largest first) around the lattice or in
// patches of 5 pixels; null without peaks (caller owns).
TImage* MakeViewAveragePeakMotif(const TPeakCommandView& view);
void AddViewLattice(const TPeakCommandView& view);
void EditViewLattice(const TPeakCommandView& view);
// "Fit Lattice" on the peaks in the selection (all without one), refitted
// until the lattice stays, at most maxRefits times; the selection is used up.
// Without fitTitle the dialog keeps its form's title ("Dialog").
void FitViewLattice(const TPeakCommandView& view, int maxRefits = 50, bool fitTitle = true);
// pairs: two Gaussians per peak. True when a list replaced the view's.
bool FitViewPeaksAsGaussians(const TPeakCommandView& view, bool pairs);
// Keeps the peaks at (keepAtLattice) or away from the lattice points.
void ThinViewPeaksByLattice(const TPeakCommandView& view, bool keepAtLattice);
// Keeps the peaks inside (keepInside) or outside the selection.
void ThinViewPeaksBySelection(const TPeakCommandView& view, bool keepInside);
// A peak text file read into a new list; true when it replaced the view's.
bool LoadViewPeaks(const TPeakCommandView& view);
