// The image window's Crystallographic Image Processing and Change Image
// Origin commands.
#include "imagewindow/SymmetryCommands.h"

#include <algorithm>

#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "core/RectConversions.h"

namespace symmetry_commands {
TCrystallographicProcessor gProcessor;
TImageOriginChanger gOriginChanger;

// One side of [low, high) made even: grown at the far end, or at the near end
// when the far end is the image's edge; shrunk when neither can grow.
void MakeEven(int& low, int& high, int size)
{
    if ((high - low) % 2 == 0)
        return;
    if (high < size)
        ++high;
    else if (low > 0)
        --low;
    else
        --high;
}
} // namespace symmetry_commands

using namespace symmetry_commands;

void SetCrystallographicProcessor(TCrystallographicProcessor processor) { gProcessor = std::move(processor); }
void SetImageOriginChanger(TImageOriginChanger changer) { gOriginChanger = std::move(changer); }

TEvenRegion EvenRegion(int width, int height, const TEvenRegion* selection)
{
    TEvenRegion r{0, 0, width, height};
    if (selection) {
        r.left = std::clamp(selection->left, 0, width);
        r.right = std::clamp(selection->right, 0, width);
        r.top = std::clamp(selection->top, 0, height);
        r.bottom = std::clamp(selection->bottom, 0, height);
        if (r.right < r.left)
            std::swap(r.left, r.right);
        if (r.bottom < r.top)
            std::swap(r.top, r.bottom);
    }
    MakeEven(r.left, r.right, width);
    MakeEven(r.top, r.bottom, height);
    return r;
}

bool TImageWindow::CanCrystallographicProcessing() const
{
    return gProcessor && IsSingleImage() && fImage->HasPixels() && !fImage->IsComplex() && fImage->IsRealSpace()
           && HasSquareRegion();
}

void TImageWindow::doCrystallographicProcessing()
{
    if (!CanCrystallographicProcessing())
        return;
    TEvenRegion selected;
    const TEvenRegion* from = nullptr;
    if (const auto* s = dynamic_cast<const TSelection*>(CurrentSelection())) {
        const TIntRect r = DoubleRectToIntRect(s->ObjectRect());
        selected = {r.left, r.top, r.right, r.bottom};
        from = &selected;
    }
    const TEvenRegion r = EvenRegion(fImage->Width(), fImage->Height(), from);
    if (r.Empty())
        return;
    QRect region;
    region.setCoords(r.left, r.top, r.right, r.bottom);
    auto* copy = new TImage(*fImage, &region);
    copy->SetName(fImage->GetName());
    gProcessor(copy, fAltHeld);
}

bool TImageWindow::CanChangeImageOrigin() const
{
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
