// The peak and lattice items of the plot window: the slots hand the command
// to the peak window layer (GraphPeakCommands.h), the rules follow the plot's
// own lattice and peak list.
#include "plots/TGraphWindow.h"
#include "plots/GraphPeakCommands.h"

#include "core/TDisplayObjectList.h"
#include "image/TImage.h"

namespace graph_window_peaks {
// These type codes are what FindOfType matches on, so they must equal the types that the lattice
// and peak list objects carry.
constexpr std::uint32_t kLatticeKind = 'latt', kPeakListKind = 'pkLs';
}

TObject* TGraphWindow::FindLattice() const
{
    // Gives null both without a display list and when no lattice is in it, so callers need to test
    // only the pointer.
    return DisplayObjects() ? DisplayObjects()->FindOfType(graph_window_peaks::kLatticeKind, 0) : nullptr;
}

TObject* TGraphWindow::FindPeakList() const
{
    return DisplayObjects() ? DisplayObjects()->FindOfType(graph_window_peaks::kPeakListKind, 0) : nullptr;
}

void TGraphWindow::RefreshPeakMenuItems()
{
    // The rules below all include this flag, so without the command layer or an image with pixels
    // the items set here are disabled and the object lookups are skipped.
    const bool layer = HasGraphPeakCommands() && Image() && Image()->HasPixels();
    SetMenuEnabled("menuPeak_Lattice_Analysis", layer);
    SetEnabled("actionAdd_Lattice", layer);
    SetEnabled("actionFind_Peaks", layer && CanTransform());
    SetEnabled("actionEdit_Lattice", layer && FindLattice());
    // Fitting and filtering relate peaks to lattice points, so a lattice without a peak list
    // leaves these three items disabled while editing stays possible.
    const bool both = layer && FindLattice() && FindPeakList();
    for (const char* a : {"actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                          "actionRemove_Peaks_at_Lattice_Points"})
        SetEnabled(a, both);
}

void TGraphWindow::doFindPeaks() { RunGraphPeakCommand(this, 'FPks'); }
void TGraphWindow::doAddLattice() { RunGraphPeakCommand(this, 'ALtc'); }
void TGraphWindow::doEditLattice() { RunGraphPeakCommand(this, 'ELtc'); }
void TGraphWindow::doFitLattice() { RunGraphPeakCommand(this, 'FLtc'); }
void TGraphWindow::doKeepPeaksAtLattice() { RunGraphPeakCommand(this, 'RmPL'); }
void TGraphWindow::doKeepPeaksNotAtLattice() { RunGraphPeakCommand(this, 'KPLa'); }
