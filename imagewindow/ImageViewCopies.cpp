#include "imagewindow/ImageViewCopies.h"

#include "app/window/TImageHolderWindow.h"
#include "app/window/TWindow.h"
#include "imagewindow/TImageWindow.h"
#include "image/TImage.h"
#include "plots/TTable.h"

#include <memory>

namespace {
constexpr std::uint32_t kImageWindowKind = 'iwnd';
constexpr std::uint32_t kTableKind = 'iTbl';
constexpr std::uint32_t kGraphKind = 'igrf';
constexpr std::uint32_t kSurfaceKind = 'srfc';

// A whole copy of the image under a name, shown by its display type; false
// (nothing left behind) when no window could show it.
bool ShowCopyAs(const TImage& image, const QString& name, int displayType)
{
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels())
        return false;
    copy->SetName(name);
    copy->SetPaletteKind(image.GetPaletteKind());
    copy->SetDisplayType(displayType);
    TImage* shown = copy.release();
    shown->Display();
    if (!shown->GetWindow()) {
        delete shown;
        return false;
    }
    if (auto* window = shown->GetWindowAs<TWindow>())
        window->ShowAsResultWindow();
    return true;
}

} // namespace

bool ShowTableCopyOfImage(const TImage& image)
{
    const QString title = QStringLiteral("Table from Image ") + image.GetName();
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels())
        return false;
    copy->SetName(title);
    auto* table = new TTable(copy.release(), 60, 24);
    table->SetTitle(title);
    table->ShowAsResultWindow();
    return true;
}

bool ShowLinePlotCopyOfImage(const TImage& image)
{
    return ShowCopyAs(image, QStringLiteral("Line Plots of ") + image.GetName(),
                      image.IsComplex() ? kComplexLinePlotDisplay : kLinePlotDisplay);
}

bool CanShowArgandCopyOfImage(const TImage& image)
{
    return image.HasPixels() && image.IsComplex() && image.IsRealSpace();
}

bool ShowArgandCopyOfImage(const TImage& image)
{
    // The menus offer it for complex images only; a real image still plots,
    // its rows paired as real and imaginary parts.
    return ShowCopyAs(image, QStringLiteral("Argand Plots of ") + image.GetName(), kArgandDisplay);
}

bool ShowSurfaceCopyOfImage(const TImage& image) { return ShowCopyAs(image, image.GetName(), kSurfaceDisplay); }

TImage* ImageShownBy(TWindow* window)
{
    if (!window)
        return nullptr;
    switch (window->Kind()) {
    case kImageWindowKind:
        if (auto* w = dynamic_cast<TImageWindow*>(window))
            return w->Image();
        return nullptr;
    case kTableKind:
    case kGraphKind:
    case kSurfaceKind:
        if (auto* w = dynamic_cast<TImageHolderWindow*>(window))
            return w->Image();
        return nullptr;
    default: return nullptr;
    }
}

bool ViewWindowImageAs(TWindow* window, int displayType)
{
    TImage* image = ImageShownBy(window);
    if (!image || !image->HasPixels())
        return false;
    const int tag = window->TagNumber();
    if (auto* w = dynamic_cast<TImageWindow*>(window))
        w->ReleaseImage();
    else if (auto* h = dynamic_cast<TImageHolderWindow*>(window))
        h->ReleaseImage();
    // The window goes first, so that its tag is free; with no image left it
    // closes without a save question.
    window->SetModified(false);
    window->ReleaseWindowTag();
    window->close();
    int type = displayType;
    if (displayType == kLinePlotDisplay && image->IsComplex()) {
        type = kComplexLinePlotDisplay;
        image->SetComplexDisplayMode(kShowModulusSquared);
    }
    image->SetWindowTagStart(tag);
    image->SetDisplayType(type);
    image->Display();
    if (!image->GetWindow() && type != kRasterDisplay) {
        // No window of that kind: the image stays on screen as it was.
        image->SetDisplayType(kRasterDisplay);
        image->Display();
    }
    if (!image->GetWindow()) {
        delete image;
        return false;
    }
    return image->GetDisplayType() == type;
}
