/*
 * Hands a copy of the window's image or selected rectangle to one shared handler. Setting a
 * handler replaces the previous one, and an empty handler disables the command.
 */
#include "imagewindow/ImageFocusCommand.h"

#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

namespace image_focus_command {
TFindFocusHandler gHandler;
}

void SetFindFocusHandler(TFindFocusHandler handler) { image_focus_command::gHandler = std::move(handler); }

bool CanFindFocus(const TImageWindow* window)
{
    const TImage* image = window ? window->Image() : nullptr;
    // An image, or the transform of a wave: never a volume's section.
    return image_focus_command::gHandler && image && image->HasPixels() && !window->IsSectionImage()
           && image->IsRealSpace() != image->IsComplex();
}

void RunFindFocusCommand(TImageWindow* window)
{
    if (!CanFindFocus(window))
        return;
    const TImage& image = *window->Image();
    const std::optional<QRect> region = window->CommandRegionOfImage();
    // No region means the whole image is copied; an empty one means the selection misses the
    // image, so nothing is sent.
    if (region && region->isEmpty())
        return;
    auto copy = std::make_unique<TImage>(image, region ? &*region : nullptr);
    if (!copy->HasPixels())
        return;
    copy->SetName(image.GetName());
    image_focus_command::gHandler(std::move(copy), window);
}
