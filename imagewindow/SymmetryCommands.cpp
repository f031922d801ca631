// The image window's Crystallographic Image Processing and Change Image
// Origin commands.
#include "imagewindow/SymmetryCommands.h"

#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandFrame.h"

namespace symmetry_commands {
TCrystallographicProcessor gProcessor;
TImageOriginChanger gOriginChanger;

} // namespace symmetry_commands

using namespace symmetry_commands;

void SetCrystallographicProcessor(TCrystallographicProcessor processor) { gProcessor = std::move(processor); }
void SetImageOriginChanger(TImageOriginChanger changer) { gOriginChanger = std::move(changer); }

bool TImageWindow::CanCrystallographicProcessing() const
{
    return gProcessor && IsSingleImage() && fImage->HasPixels() && !fImage->IsComplex() && fImage->IsRealSpace()
           && HasSquareRegion();
}

void TImageWindow::doCrystallographicProcessing()
{
    if (!CanCrystallographicProcessing())
        return;
    // Even sides, also for the whole image: the Fourier analysis wants them.
    TImage* copy = EvenRegionCopy(*fImage, CurrentSelection(), true);
    if (!copy)
        return;
    gProcessor(copy, fAltHeld);
}

bool TImageWindow::CanChangeImageOrigin() const
{
    // Real space only, as the Processing menu's rules give it: the automatic
    // search would turn a transform into a real image, its imaginary part lost.
    return gOriginChanger && fImage && fImage->HasPixels() && fImage->IsRealSpace();
}

void TImageWindow::doChangeImageOrigin()
{
    if (!CanChangeImageOrigin())
        return;
    if (!gOriginChanger(*fImage))
        return;
    fImage->RebuildDisplay(true);
    SetModified(true);
    if (fImage->Height() > 1)
        FollowImageInControlWindow(fImage, true);
    update();
}
