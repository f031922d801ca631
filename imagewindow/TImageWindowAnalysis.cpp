// Commands of the image window that open an option window or dialog on the
// image or its stack: Object Info (the image information dialog), Edit Mask
// (the options window of the selected mask) and Align Stack (how the images
// of the stack are aligned, then the alignment).
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/PatternQuantifier.h"
#include "imagewindow/MaxEntCommandSeam.h"
#include "imagewindow/PotentialReconstructor.h"
#include "imagewindow/AberrationWindowOpener.h"
#include "imagewindow/ImageFocusCommand.h"

#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/TIERecord.h"
#include "core/RectConversions.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "imagewindow/ExtractMotifRecord.h"
#include "imagewindow/MotifExtraction.h"
#include "imagewindow/dialogs/TExtractMotifDialog.h"
#include "image/CalibrationUnit.h"
#include "imagewindow/dialogs/TRunAlignImageStackDialog.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "overlays/masks/TMask.h"
#include "overlays/ui/MaskOptionsWindows.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"

namespace image_analysis {

const TImageCommandRow kAnalysisRows[] = {
    {'emsk', "actionEdit_Masks", &TImageWindow::doEditmask, &TImageWindow::CanEditMask},
    {'AlnS', "actionAlign_Stack", &TImageWindow::doAlignStack, &TImageWindow::CanAlignStack},
    {'aMtf', "actionAverage_Extract_Motif", &TImageWindow::doExtractMotif, &TImageWindow::CanExtractMotif},
    {'QDfP', "actionDiffraction_Pattern_Quantification", &TImageWindow::doDiffractionPatternQuantification,
     &TImageWindow::CanQuantifyDiffractionPattern},
    {'mxed', "actionMax_Entropy_Deconvolution", &TImageWindow::doMaximumEntropyDeconvolution,
     &TImageWindow::CanDeconvolveByMaximumEntropy},
    {'memx', "actionWPO_MEM_Deconvolution", &TImageWindow::doWPOMaximumEntropyDeconvolution,
     &TImageWindow::CanDeconvolveWeakPhaseByMaximumEntropy},
    {'xprc', "actionCrystallographic_Image_Processing", &TImageWindow::doCrystallographicProcessing,
     &TImageWindow::CanCrystallographicProcessing},
    {'sior', "actionChange_Image_Origin", &TImageWindow::doChangeImageOrigin, &TImageWindow::CanChangeImageOrigin},
    {'GPhs', "actionGeometric_Phase_Analysis", &TImageWindow::doGeometricPhaseAnalysis,
     &TImageWindow::CanGeometricPhaseAnalysis},
    {'STMd', nullptr, &TImageWindow::doCorrectScanDistortion, &TImageWindow::CanCorrectScanDistortion},
    {'RcnP', "actionReconstruct_Potential_From_Exit_Wave", &TImageWindow::doPotentialReconstruction,
     &TImageWindow::CanReconstructPotential},
    {'aber', "actionAberration_Correction", &TImageWindow::doAberrationCorrection,
     &TImageWindow::CanCorrectAberrations},
    {'abER', "actionAnalyze_Aberrations", &TImageWindow::doAberrationAnalysis, &TImageWindow::CanAnalyzeAberrations},
    {'fndf', "actionFindFocusFromImage", &TImageWindow::doFindFocus, &TImageWindow::CanFindFocusFromImage},
    {'ApPk', "actionAnalyze_Wave_Propagation_at_Peaks", &TImageWindow::doAnalyzeWavePropagationAtPeaks,
     &TImageWindow::CanAnalyzeWavePropagationAtPeaks},
    // Edit > Object Info: the image's information, as Image Info ('Info').
    {0, "actionObject_Info", &TImageWindow::doShowImageInfo, &TImageWindow::CanShowImageInfo},
};

// The mask among the window's selected objects (the pointer selects it), or null.
TMask* SelectedMask(const TImageWindow& window)
{
    const TDisplayObjectList* list = window.DisplayObjects();
    return list ? dynamic_cast<TMask*>(list->FindSelected()) : nullptr;
}

TPatternQuantifier gQuantifier;
TMaxEntCommand gMaxEnt = nullptr;
TMaxEntCommand gWPOMaxEnt = nullptr;
TPotentialReconstructor gPotentialReconstructor;
TAberrationWindowOpener gAberrationOpener;
std::function<void(TImageWindow&)> gPropagationOpener;

} // namespace image_analysis

void SetPatternQuantifier(TPatternQuantifier quantifier) { image_analysis::gQuantifier = std::move(quantifier); }

void SetMaxEntCommands(TMaxEntCommand blur, TMaxEntCommand weakPhase)
{
    image_analysis::gMaxEnt = blur;
    image_analysis::gWPOMaxEnt = weakPhase;
}

bool TImageWindow::CanDeconvolveByMaximumEntropy() const
{
    // The shown image is copied: a stack's current image or a volume's section does as well.
    return image_analysis::gMaxEnt && image_analysis::gWPOMaxEnt && fImage && fImage->HasPixels()
           && fImage->IsRealSpace() && HasSquareRegion();
}

void TImageWindow::doMaximumEntropyDeconvolution()
{
    if (CanDeconvolveByMaximumEntropy())
        image_analysis::gMaxEnt(this);
}

bool TImageWindow::CanDeconvolveWeakPhaseByMaximumEntropy() const
{
    // The log-display flag only changes how the image is shown (the Log Scale
    // box sets it), so it does not decide what the command may work on.
    if (!CanDeconvolveByMaximumEntropy() || fImage->IsComplex() || !fImage->IsRealSpace())
        return false;
    const int unit = fImage->GetCalibrationUnit();
    return (unit == kUnitAngstrom || unit == kUnitNanometre) && fImage->XScale() > 0.0f && fImage->YScale() > 0.0f;
}

void TImageWindow::doWPOMaximumEntropyDeconvolution()
{
    if (CanDeconvolveWeakPhaseByMaximumEntropy())
        image_analysis::gWPOMaxEnt(this);
}

void SetPotentialReconstructor(TPotentialReconstructor reconstructor)
{
    image_analysis::gPotentialReconstructor = std::move(reconstructor);
}

void SetAberrationWindowOpener(TAberrationWindowOpener opener)
{
    image_analysis::gAberrationOpener = std::move(opener);
}

namespace image_analysis {
// A complex wave in real space: what the exit-wave commands work on, shown
// linearly or on a log scale.
bool IsRealSpaceWave(const TImage* image)
{
    return image && image->HasPixels() && image->IsComplex() && image->IsRealSpace();
}
} // namespace image_analysis

bool TImageWindow::CanCorrectAberrations() const
{
    return image_analysis::gAberrationOpener.correct && image_analysis::IsRealSpaceWave(fImage);
}

namespace image_analysis {
// The menu offers the correction for a wave of its own (no volume section)
// in pixels or lengths; the command recalibrates any other unit itself.
bool OffersAberrationCorrection(const TImageWindow& window, const TImage* image)
{
    if (!window.CanCorrectAberrations() || window.IsSectionImage())
        return false;
    const int unit = image->GetCalibrationUnit();
    return unit == kUnitPixels || unit == kUnitAngstrom || unit == kUnitNanometre;
}
} // namespace image_analysis

void TImageWindow::doAberrationCorrection()
{
    if (CanCorrectAberrations())
        image_analysis::gAberrationOpener.correct(*this);
}

// A wave in real space, not merely complex values: read as a wave, a
// Fourier transform gives meaningless aberrations and peak heights.
bool TImageWindow::CanAnalyzeAberrations() const
{
    return image_analysis::gAberrationOpener.analyse && image_analysis::IsRealSpaceWave(fImage);
}

// The menu item waits for a wave; the command reaches the opener for any other
// image too, which says why it cannot be analysed. A complex transform stays refused.
void TImageWindow::doAberrationAnalysis()
{
    if (!image_analysis::gAberrationOpener.analyse)
        return;
    if (fImage && fImage->IsComplex() && !image_analysis::IsRealSpaceWave(fImage))
        return;
    image_analysis::gAberrationOpener.analyse(*this);
}

void SetPropagationWindowOpener(std::function<void(TImageWindow& window)> opener)
{
    image_analysis::gPropagationOpener = std::move(opener);
}

// As for the aberrations: propagating a transform as a wave means nothing.
bool TImageWindow::CanAnalyzeWavePropagationAtPeaks() const
{
    return image_analysis::gPropagationOpener && image_analysis::IsRealSpaceWave(fImage);
}

void TImageWindow::doAnalyzeWavePropagationAtPeaks()
{
    if (CanAnalyzeWavePropagationAtPeaks())
        image_analysis::gPropagationOpener(*this);
}

bool TImageWindow::CanReconstructPotential() const
{
    const TPotentialReconstructor& r = image_analysis::gPotentialReconstructor;
    return r.run && !(r.busy && r.busy()) && image_analysis::IsRealSpaceWave(fImage);
}

void TImageWindow::doPotentialReconstruction()
{
    if (!CanReconstructPotential())
        return;
    // The part under the selection rectangle, else the whole image.
    // The copy reads the region's right() and bottom() as exclusive edges.
    std::unique_ptr<TImage> copy;
    const std::optional<QRect> region = CommandRegionOfImage();
    if (region && region->right() - region->left() > 1 && region->bottom() - region->top() > 1)
        copy = std::make_unique<TImage>(*fImage, &*region);
    if (!copy)
        copy = std::make_unique<TImage>(*fImage);
    copy->SetName(fImage->GetName());
    image_analysis::gPotentialReconstructor.run(std::move(copy));
}

void TImageWindow::on_actionReconstructionMenuAboutToShow()
{
    TWindow::on_actionReconstructionMenuAboutToShow();
    SetEnabled("actionMax_Entropy_Deconvolution", CanDeconvolveByMaximumEntropy());
    SetEnabled("actionWPO_MEM_Deconvolution", CanDeconvolveWeakPhaseByMaximumEntropy());
    SetEnabled("actionReconstruct_Potential_From_Exit_Wave", CanReconstructPotential());
    SetEnabled("actionBack_Propagation_Tomography", CanBackPropagateTomography());
    SetEnabled("actionAberration_Correction", image_analysis::OffersAberrationCorrection(*this, fImage));
    SetEnabled("actionAnalyze_Aberrations", CanAnalyzeAberrations());
    SetEnabled("actionAnalyze_Wave_Propagation_at_Peaks", CanAnalyzeWavePropagationAtPeaks());
}

bool TImageWindow::CanQuantifyDiffractionPattern() const
{
    // The front image of a stack or a volume's section is copied like a single image.
    return image_analysis::gQuantifier && fImage && fImage->HasPixels() && !fImage->IsComplex();
}

void TImageWindow::doDiffractionPatternQuantification()
{
    if (CanQuantifyDiffractionPattern())
        image_analysis::gQuantifier(*fImage);
}

bool TImageWindow::CanEditMask() const { return image_analysis::SelectedMask(*this) != nullptr; }

bool TImageWindow::CanAlignStack() const
{
    // A stack kept in its file hands out one reusable image: nothing to align.
    TImageStack* stack = IsStackImage() ? fImage->GetOwningStack() : nullptr;
    return stack && !stack->IsFileBacked() && stack->GetCount() > 1 && HasImageSeriesAligner();
}

void TImageWindow::ConnectAnalysisCommands() { ConnectCommandRows(image_analysis::kAnalysisRows); }

bool TImageWindow::AnalysisCommandStatus(std::uint32_t code, bool* enabled)
{
    return code != 0 && CommandRowStatus(image_analysis::kAnalysisRows, code, enabled);
}

void TImageWindow::RefreshAnalysisMenuItems()
{
    for (const TImageCommandRow& r : image_analysis::kAnalysisRows)
        SetEnabled(r.action, (this->*(r.can))());
    SetEnabled("actionAberration_Correction", image_analysis::OffersAberrationCorrection(*this, fImage));
    SetActionText("actionObject_Info", QStringLiteral("Image Info..."));
}

bool TImageWindow::RunAnalysisCommand(int code)
{
    return code != 0 && RunCommandRow(image_analysis::kAnalysisRows, code);
}

void TImageWindow::doShowImageInfo() { doEditImage(); }

bool TImageWindow::CanFindFocusFromImage() const { return CanFindFocus(this); }

void TImageWindow::doFindFocus() { RunFindFocusCommand(this); }

bool TImageWindow::CanExtractMotif() const
{
    // The dialog offers plain images only, and this window must be one of them.
    return fImage && fImage->GetType() == TImage::kImageKind && fImage->HasPixels() && fDisplayObjects
           && fDisplayObjects->FindOfType(TPeakList::kPeakListKind, 0);
}

void TImageWindow::doExtractMotif()
{
    if (!CanExtractMotif())
        return;
    TExtractMotifRecord record;
    record.lattice = fDisplayObjects->FindOfType(TLattice::kLatticeKind, 0);
    record.peakList = fDisplayObjects->FindOfType(TPeakList::kPeakListKind, 0);
    record.mode = 1;
    {
        TExtractMotifDialog dialog(&record, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    TImageWindow* data = record.dataWindow;
    // The chosen window may have closed while the dialog was open.
    if (!data || !ImageWindowList().contains(data) || !data->Image())
        return;
    TImage* image = data->Image();
    if (!image->IsComplex()) {
        ExtractAverageMotif(data, &record);
    } else if (record.complex) {
        ExtractAverageComplexMotif(data, &record);
    } else {
        // What the user sees: the displayed part of a copy.
        TImage copy(*image);
        ConvertToDisplayedPart(copy);
        ExtractAverageMotifFromConvertedImage(&copy, &record);
    }
    record.windowList.Clear();
}

void TImageWindow::doEditmask()
{
    if (TMask* mask = image_analysis::SelectedMask(*this))
        ShowMaskOptions(mask);
}

void TImageWindow::doAlignStack() { AlignStackOfImage(false); }

void TImageWindow::doAlignStackFromPopupMenu() { AlignStackOfImage(true); }

void TImageWindow::AlignStackOfImage(bool samplingFromImage)
{
    if (!CanAlignStack())
        return;
    TImageStack* stack = fImage->GetOwningStack();
    // The dialog edits a copy: nothing it writes outlives the command.
    TIERecord record(ApplicationIERecord());
    record.alignmentMethod = 1;
    if (samplingFromImage) {
        if (fImage->GetCalibrationUnit() == kUnitAngstrom)
            record.sampling = fImage->XScale();
        else if (fImage->GetCalibrationUnit() == kUnitNanometre)
            record.sampling = 10.0f * fImage->XScale();
    }
    record.imageCount = std::int16_t(std::min(stack->GetCount(), 32767));
    auto* dialog = new TRunAlignImageStackDialog(&record, this);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    if (accepted)
        stack->AlignByCorrelation(record.alignmentMethod, record.phaseCorrelationCutoff,
                                  record.useFocusShift ? record.microscope.focusIncrement : 0.0f, record.microscope.voltage);
    fImage->RebuildDisplay(true);
    update();
}
