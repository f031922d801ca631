/*
 * Gives the control window its readings of one image and writes the user's changes back to that
 * image. The adapter holds a plain pointer and does not delete the image. Stack and section images
 * are told apart by casts, and stepping to another slice repoints the adapter, so later calls
 * reach the frame then on screen. The free functions at the end attach an image to the control
 * window and detach it.
 */
#include "imagewindow/ImageControlTarget.h"

#include "app/floating/InfoWindow.h"
#include "app/services/AppGlobals.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

std::uint32_t TImageControlAdapter::Kind() const { return fImage->GetType(); }
float TImageControlAdapter::Contrast() const { return fImage->Contrast(); }
float TImageControlAdapter::Brightness() const { return fImage->Brightness(); }
float TImageControlAdapter::BlackLevel() const { return fImage->BlackLevel(); }
float TImageControlAdapter::WhiteLevel() const { return fImage->WhiteLevel(); }
// The labels give the pixel range itself (moduli for a complex image), not the
// display statistics, which are log values for a transform.
float TImageControlAdapter::Minimum() const
{
    // An image with no array, or an array without data, reports 0 here and in Maximum.
    TArray* a = fImage->GetArray();
    return a && a->HasData() ? a->GetMinimum() : 0.0f;
}
float TImageControlAdapter::Maximum() const
{
    TArray* a = fImage->GetArray();
    return a && a->HasData() ? a->GetMaximum() : 0.0f;
}
int TImageControlAdapter::SurveyMode() const { return fImage->GetSurveyMode(); }
bool TImageControlAdapter::LogScale() const { return fImage->IsFourier(); }

void TImageControlAdapter::SetLogScale(bool on)
{
    // The image's own log-display flag, so the picture, scripts and a later
    // return to this image all agree with the box.
    fImage->SetFourier(on);
    // The display is rebuilt before the redraw, so the picture drawn already follows the new flag.
    fImage->RebuildDisplay(true);
    fImage->Redraw();
}

int TImageControlAdapter::SliceCount() const
{
    // A stack image without its stack, or a section without its volume, falls through and counts
    // as a single image: one slice, at index 0.
    if (auto* s = dynamic_cast<TStackImage*>(fImage); s && s->GetOwningStack())
        return s->GetOwningStack()->GetCount();
    if (auto* s = dynamic_cast<TSectionImage*>(fImage); s && s->GetVolume())
        return s->GetVolume()->Nz();
    return 1;
}

int TImageControlAdapter::CurrentSlice() const
{
    if (auto* s = dynamic_cast<TStackImage*>(fImage); s && s->GetOwningStack())
        return s->GetOwningStack()->GetCurrentIndex();
    if (auto* s = dynamic_cast<TSectionImage*>(fImage); s && s->GetVolume())
        return s->GetVolume()->CurrentSection();
    return 0;
}

void TImageControlAdapter::ApplyDisplay(float contrast, float brightness, float black, float white)
{
    fImage->SetDisplayLevels(contrast, brightness, black, white);
    // The palette is set again once the new levels are in place and before the repaint; an image
    // of another palette kind gets the levels alone.
    switch (fImage->GetPaletteKind()) {
    case kGrayPalette: fImage->SetGrayScalePalette(); break;
    case kBlackBodyPalette: fImage->SetBlackBodyPalette(); break;
    case kRainbowPalette: fImage->SetRainbowPalette(); break;
    default: break;
    }
    fImage->Repaint();
}

void TImageControlAdapter::SetSurveyMode(int mode, float* black, float* white)
{
    // Every mode but kCrossHair takes the range of the whole image. The two limits go back to the
    // caller through the pointers, which must not be null; SetDisplayLevels is not called here.
    const float* range = mode == kCrossHair ? fImage->CrossRange() : fImage->ImageRange();
    *black = range[0];
    *white = range[1];
    fImage->SetSurveyMode(mode);
}

void TImageControlAdapter::SetSlice(int index)
{
    TImage* shown = nullptr;
    bool section = false;
    // A stack's window tells its listeners of the new frame itself ('chIM' with
    // the frame, ShowStackFrame); a section is the same image on another plane.
    if (auto* s = dynamic_cast<TStackImage*>(fImage); s && s->GetOwningStack()) {
        s->GetOwningStack()->SetCurrentImage(index);
        shown = s->GetOwningStack()->GetCurrentImage();
    } else if (auto* s = dynamic_cast<TSectionImage*>(fImage); s && s->GetVolume()) {
        s->GetVolume()->SetCurrentImage(index);
        // When the volume gives no section image, the one already followed stays the target.
        shown = s->GetVolume()->GetSectionImage() ? s->GetVolume()->GetSectionImage() : s;
        section = true;
    }
    // A plain image has no slices, so the request ends here with nothing changed.
    if (!shown)
        return;
    // The control window goes on following the frame now shown.
    fImage = shown;
    shown->Repaint();
    ShowObjectInfo(shown);
    if (auto* window = section ? shown->GetWindowAs<TImageWindow>() : nullptr)
        window->SectionPlaneChanged();
}

const int* TImageControlAdapter::Histogram() const { return fImage->LevelHistogram(); }

const QList<QRgb>* TImageControlAdapter::ColorTable() const
{
    // The caller gets the address of the image's own list, not of a copy, and null when there is
    // no colour table.
    const TImageColorTable* table = fImage->GetColorTable();
    return table ? &table->Colors() : nullptr;
}

const int* TImageControlAdapter::ColorIndexTable() const { return fImage->LookupTable(); }

void TImageControlAdapter::SetColorTable(const QList<QRgb>& colours) { fImage->SetColorList(colours); }

void TImageControlAdapter::SetColorIndexTable(const QList<int>& order)
{
    int* lookup = fImage->LookupTable();
    // At most 256 entries are written: an order of 300 is cut after index 255, while one of 16
    // replaces entries 0 to 15 and leaves the rest as they were.
    const int n = int(std::min<qsizetype>(order.size(), 256));
    for (int i = 0; i < n; ++i)
        lookup[i] = order[i];
    fImage->RemapDisplayColors();
}

void FollowImageInControlWindow(TImage* image, bool force)
{
    if (!image || !gImageControlWindow || image->Height() <= 1 || !image->GetDisplayPicture())
        return;
    // The new adapter is handed over to the control window; nothing is kept or deleted here.
    gImageControlWindow->ShowTarget(new TImageControlAdapter(image), force);
}

void ForgetImageInControlWindow(TImage* image)
{
    ReleaseImageFromControlWindow(image);
}
