// The image window's geometric phase analysis and scan-distortion
// correction: both open windows of the analysis layer through seams.
#include "imagewindow/AnalysisWindowOpeners.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/TImageWindow.h"

#include "core/RectConversions.h"
#include "image/ScanDistortionSeam.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "stack/TImageStack.h"

namespace image_geometric_phase {
// Both openers start out unset. Until they are installed, the phase-analysis command stays
// disabled and OpenPhaseAlignStackWindow does nothing.
TGeometricPhaseOpener gOpener;
TPhaseAlignStackOpener gPhaseAlignOpener;
} // namespace image_geometric_phase

void SetPhaseAlignStackOpener(TPhaseAlignStackOpener opener)
{
    image_geometric_phase::gPhaseAlignOpener = std::move(opener);
}
bool HasPhaseAlignStackOpener() { return bool(image_geometric_phase::gPhaseAlignOpener); }
void OpenPhaseAlignStackWindow(TImageStack& stack)
{
    // An unset opener is passed over silently; callers that need to know ask
    // HasPhaseAlignStackOpener first.
    if (image_geometric_phase::gPhaseAlignOpener)
        image_geometric_phase::gPhaseAlignOpener(stack);
}

void SetGeometricPhaseOpener(TGeometricPhaseOpener opener) { image_geometric_phase::gOpener = std::move(opener); }
bool HasGeometricPhaseOpener() { return bool(image_geometric_phase::gOpener); }

bool TImageWindow::CanGeometricPhaseAnalysis() const
{
    // The opener test here is what allows doGeometricPhaseAnalysis to call gOpener without
    // checking it. Sides below 2 are refused because no even-sized region fits in them.
    return HasGeometricPhaseOpener() && fImage && fImage->HasPixels() && IsSingleImage() && !fImage->IsComplex()
           && HasSquareRegion() && fImage->Width() >= 2 && fImage->Height() >= 2;
}

void TImageWindow::doGeometricPhaseAnalysis()
{
    if (!CanGeometricPhaseAnalysis())
        return;
    // The copy is freed when this method returns, so the opener must copy whatever it keeps from
    // the reference.
    std::unique_ptr<TImage> region(EvenRegionCopy(*fImage, CurrentSelection()));
    if (region && region->HasPixels())
        image_geometric_phase::gOpener(*region);
}

bool TImageWindow::CanCorrectScanDistortion() const
{
    return HasScanDistortionCorrector() && fImage && fImage->HasPixels() && fImage->IsRealSpace();
}

void TImageWindow::doCorrectScanDistortion()
{
    // Works on the window's own image, with no copy and no new window.
    if (CanCorrectScanDistortion())
        fImage->CorrectScanDistortion();
}
