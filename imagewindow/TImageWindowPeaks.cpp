// Peak and lattice commands of the image window: find peaks, add, edit and
// fit the lattice, thin the peak list by the lattice or the selection, fit
// peak shapes, load and save peaks, and the displacement analysis. The
// window holds its peak list ('pkLs') and lattice ('latt') among its display
// objects; a volume section keeps its 3D peaks in its volume. Every slot
// checks its own rule again, so a command reached by its code does what its
// menu item would, or nothing.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/SaveFileDialog.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "peaks/LatticeFitting.h"
#include "peaks/LatticeRefit.h"
#include "peaks/PeakFiles.h"
#include "peaks/PeakSearch.h"
#include "peaks/Peaks3D.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakCommands.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"
#include "peaks/ui/ViewPeakCommands.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <cmath>
#include <memory>

namespace image_peaks {

// The table ties each command's four-character code and menu action to its slot and rule, and
// connecting, status queries, menu refresh and running by code all work from it. On a plain image
// a slot packs the window's state and callbacks into a TPeakCommandView and leaves the work to a
// free function, which can hand a new peak list back through ReplacePeakList(). When a section
// image has a volume, finding, loading and saving use that volume's 3D list instead. Fitting,
// thinning and the displacement analysis work on the window's own list, and the lattice commands
// among them also need a lattice.
const TImageCommandRow kPeakRows[] = {
    {'FPks', "actionFind_Peaks", &TImageWindow::doFindPeaks, &TImageWindow::CanFindPeaks},
    {'ALtc', "actionAdd_Lattice", &TImageWindow::doAddLattice, &TImageWindow::CanAddLattice},
    {'ELtc', "actionEdit_Lattice", &TImageWindow::doEditLattice, &TImageWindow::CanEditLattice},
    {'FLtc', "actionFit_Lattice", &TImageWindow::doFitLattice, &TImageWindow::CanFitLattice},
    {'FPGa', "actionFit_Peaks_as_Single_Gaussians", &TImageWindow::doFitPeaksAsSingleGaussians,
     &TImageWindow::CanFitPeakShapes},
    {'FP2F', "actionFit_Peaks_as_Pairs_of_Gaussians", &TImageWindow::doFitPeaksAsDoubleGaussians,
     &TImageWindow::CanFitPeakShapes},
    {'RmPL', "actionKeep_Only_Peak_at_Lattice_Points", &TImageWindow::doKeepPeaksAtLattice,
     &TImageWindow::CanFitLattice},
    {'KPLa', "actionRemove_Peaks_at_Lattice_Points", &TImageWindow::doKeepPeaksNotAtLattice,
     &TImageWindow::CanFitLattice},
    {'RPSe', "actionRemove_Peaks_Outside_Selection", &TImageWindow::doKeepPeaksInSelection,
     &TImageWindow::CanThinPeaksBySelection},
    {'KPSe', "actionRemove_Peaks_Inside_Selection", &TImageWindow::doKeepPeaksNotInSelection,
     &TImageWindow::CanThinPeaksBySelection},
    {'LPks', "actionLoad_Peaks", &TImageWindow::doLoadPeaksFromTextFile, &TImageWindow::CanAddLattice},
    {'sPkA', "actionMacQuorel_Structure_File", &TImageWindow::doSavePeaksToStructureFile,
     &TImageWindow::CanSavePeaks},
    {'sPkT', "actionTab_Delimited_Text_File", &TImageWindow::doSavePeaksToTextFile, &TImageWindow::CanSavePeaks},
    {'adsp', "actionAnalyze_Displacements_from_Lattice", &TImageWindow::doAnalyzePeakDisplacements,
     &TImageWindow::CanFitLattice},
};

// The volume of a section image, or null (also for an image that only
// carries the section kind).
TImage3D* VolumeOf(TImage* image)
{
    // The cast tests the object's real class, while IsSectionImage() compares only the type code,
    // so the two can disagree and callers must handle null. A null image gives null as well.
    auto* section = dynamic_cast<TSectionImage*>(image);
    return section ? section->GetVolume() : nullptr;
}

// QRect::right() and bottom() name the last pixel inside, so adding 1 makes the far edges
// exclusive. A QRect at (10, 20) of 30 by 40 pixels has right() 39 and bottom() 59 and becomes
// {10, 20, 40, 60}.
TIntRect IntRect(const QRect& r) { return TIntRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

} // namespace image_peaks

// ---- facts

TPeakList* TImageWindow::PeakList() const { return ViewPeakList(fDisplayObjects); }

TLattice* TImageWindow::Lattice() const { return ViewLattice(fDisplayObjects); }

bool TImageWindow::CanFindPeaks() const { return fImage && fImage->HasPixels() && fImage->IsRealSpace(); }
bool TImageWindow::CanAddLattice() const { return fImage && fImage->HasPixels(); }
bool TImageWindow::CanEditLattice() const { return Lattice() != nullptr; }
// IsSingleImage() is false without an image, so no null test is needed here. Thinning by the
// lattice and the displacement analysis share this rule because they too need both objects.
bool TImageWindow::CanFitLattice() const { return IsSingleImage() && Lattice() && PeakList(); }
bool TImageWindow::CanFitPeakShapes() const { return IsSingleImage() && PeakList() && HasPeakShapeFits(); }
bool TImageWindow::CanThinPeaksBySelection() const { return IsSingleImage() && PeakList() && CurrentSelection(); }

bool TImageWindow::CanSavePeaks() const
{
    // A single image is judged by the window's list alone; the volume is asked only for other
    // kinds, and an image with neither source cannot save.
    if (IsSingleImage())
        return PeakList() != nullptr;
    if (TImage3D* volume = image_peaks::VolumeOf(fImage))
        return volume->GetPeakList() != nullptr;
    return false;
}

// ---- rows

void TImageWindow::ConnectPeakCommands() { ConnectCommandRows(image_peaks::kPeakRows); }

bool TImageWindow::PeakCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(image_peaks::kPeakRows, code, enabled);
}

void TImageWindow::RefreshPeakMenuItems()
{
    // The submenu opens for any image with pixels, even if the rules then disable items inside it.
    SetMenuEnabled("menuPeak_Lattice_Analysis", fImage && fImage->HasPixels());
    for (const TImageCommandRow& r : image_peaks::kPeakRows)
        SetEnabled(r.action, (this->*(r.can))());
    SetMenuEnabled("menuSave_Peaks", CanSavePeaks());
}

bool TImageWindow::RunPeakCommand(int code) { return RunCommandRow(image_peaks::kPeakRows, code); }

// ---- commands

void TImageWindow::ReplacePeakList(TPeakList* list)
{
    if (TPeakList* old = PeakList()) {
        // Remove() deletes the old list, so the selected and hit pointers must be cleared first or
        // they would point at freed memory.
        if (fSelectedObject == old)
            fSelectedObject = nullptr;
        if (fHitObject == old)
            fHitObject = nullptr;
        fDisplayObjects->Remove(old); // deletes it
    }
    // A null list just leaves the window without peaks. The caller must not pass the list the
    // window already holds, since that one has been deleted by now.
    if (list)
        AddDisplayObject(list);
}

// The view carries raw pointers and callbacks that capture this window, so each command builds a
// fresh one and none may outlive the window.
TPeakCommandView TImageWindow::PeakView()
{
    TPeakCommandView view;
    view.image = fImage;
    view.objects = fDisplayObjects;
    // This is a snapshot: dropSelection clears the window's selection but leaves this field as it
    // was.
    view.selection = CurrentSelection();
    view.parent = this;
    view.replacePeaks = [this](TPeakList* list) { ReplacePeakList(list); };
    view.addObject = [this](TObject* object) { AddDisplayObject(object); };
    view.deselectAll = [this] { DeselectAll(); };
    view.dropSelection = [this] { SetCurrentSelection(nullptr); };
    view.redraw = [this] { update(); };
    return view;
}

void TImageWindow::doFindPeaks()
{
    if (!CanFindPeaks())
        return;
    if (IsSectionImage()) {
        TImage3D* volume = image_peaks::VolumeOf(fImage);
        // An image that has only the section kind and no volume ends here without a message.
        if (!volume)
            return;
        TPeakFindParameters record;
        auto* dialog = new TPeakFindDialog(volume, &record, this);
        // The dialog gets the address of record, so record must outlive it; the thresholds are
        // read from record only after the dialog was accepted.
        const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
        delete dialog;
        if (!accepted)
            return;
        QString error;
        // Without a selection, or with one that is not a TSelection, this is null and the search
        // gets no rectangle.
        const auto* selection = dynamic_cast<TSelection*>(CurrentSelection());
        TDoubleRect rect;
        if (selection)
            rect = selection->ObjectRect();
        TListArray<TPeak3D>* peaks = FindPeaksWithThresholds(*volume, record.lowerThreshold, record.upperThreshold,
                                                             selection ? &rect : nullptr, &error);
        // A null result is a failure, with or without a message; the alert appears only when there
        // is a text to show.
        if (!peaks) {
            update(); // the search dropped the peaks shown before
            if (!error.isEmpty())
                ShowAlert(error);
            return;
        }
        volume->SetPeakList(peaks);
        update();
        return;
    }
    // Without a region the empty rectangle is just a placeholder, and the null pointer passed
    // below tells the search that no limit was given.
    const std::optional<QRect> region = CommandRegionOfImage();
    const TIntRect rect = region ? image_peaks::IntRect(*region) : TIntRect{};
    FindViewPeaks(PeakView(), region ? &rect : nullptr);
}

void TImageWindow::doAddLattice()
{
    if (CanAddLattice())
        AddViewLattice(PeakView());
}

void TImageWindow::doEditLattice() { EditViewLattice(PeakView()); }

void TImageWindow::doFitLattice()
{
    if (CanFitLattice())
        FitViewLattice(PeakView());
}

void TImageWindow::doFitPeaksAsSingleGaussians()
{
    if (CanFitPeakShapes())
        FitViewPeaksAsGaussians(PeakView(), false);
}

void TImageWindow::doFitPeaksAsDoubleGaussians()
{
    if (CanFitPeakShapes())
        FitViewPeaksAsGaussians(PeakView(), true);
}

// Both lattice thinning commands come through here: true keeps the peaks at lattice points, false
// keeps the others.
void TImageWindow::ThinPeaksByLattice(bool keepAtLattice)
{
    if (CanFitLattice())
        ThinViewPeaksByLattice(PeakView(), keepAtLattice);
}

void TImageWindow::doKeepPeaksAtLattice() { ThinPeaksByLattice(true); }
void TImageWindow::doKeepPeaksNotAtLattice() { ThinPeaksByLattice(false); }

void TImageWindow::doKeepPeaksInSelection()
{
    if (CanThinPeaksBySelection())
        ThinViewPeaksBySelection(PeakView(), true);
}

void TImageWindow::doKeepPeaksNotInSelection()
{
    if (CanThinPeaksBySelection())
        ThinViewPeaksBySelection(PeakView(), false);
}

void TImageWindow::doLoadPeaksFromTextFile()
{
    // Loading needs neither peaks nor a lattice beforehand, so it shares the rule that asks only
    // for an image with pixels.
    if (!CanAddLattice())
        return;
    TImage3D* volume = image_peaks::VolumeOf(fImage);
    // The branch follows the volume and not the type code, so a section kind without a volume
    // loads into the window's own list.
    if (!volume) {
        LoadViewPeaks(PeakView());
        return;
    }
    const QString path = AskPeakFileToOpen("Open 3D-Peak File", this);
    if (path.isEmpty())
        return;
    QString error, openError;
    // Qt stacks override cursors, so this call needs exactly one restore. It comes right after the
    // read, before a failure is reported, so the message does not appear under the wait cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TListArray<TPeak3D>* peaks = ReadPeak3DListFromTextFile(path, error, &openError);
    QGuiApplication::restoreOverrideCursor();
    if (!peaks) {
        ShowPeakFileReadFailure(error, openError);
        return;
    }
    volume->SetPeakList(peaks);
    update();
}

// Type 1 writes the structure file and type 0 the tab-delimited text, for window and volume peaks
// alike.
void TImageWindow::SavePeaks(int type)
{
    if (!CanSavePeaks())
        return;
    if (TImage3D* volume = image_peaks::VolumeOf(fImage)) {
        SaveVolumePeaksWithDialog(volume, type);
        return;
    }
    // Without a volume CanSavePeaks() passes only if the window has a list, so the pointer is not
    // null here.
    SavePeakListWithDialog(PeakList(), type);
}

void TImageWindow::doSavePeaksToStructureFile() { SavePeaks(1); }
void TImageWindow::doSavePeaksToTextFile() { SavePeaks(0); }

void TImageWindow::doAnalyzePeakDisplacements()
{
    if (!CanFitLattice())
        return;
    // The peaks must be gathered before the selection is dropped below, because the selection
    // decides which ones are taken. The array belongs to this function and is freed when it
    // returns.
    const std::unique_ptr<TPeakArray> peaks = PeaksInSelection(PeakList(), CurrentSelection());
    if (CurrentSelection())
        SetCurrentSelection(nullptr); // used up, as by the lattice fit
    AnalyzeDisplacements(peaks.get(), Lattice());
    UpdateDisplay();
}
