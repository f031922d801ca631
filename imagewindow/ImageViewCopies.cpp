#include "imagewindow/ImageViewCopies.h"

#include "app/window/TWindow.h"
#include "image/TImage.h"
#include "plots/TTable.h"

#include <memory>

namespace {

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
    return CanShowArgandCopyOfImage(image)
           && ShowCopyAs(image, QStringLiteral("Argand Plots of ") + image.GetName(), kArgandDisplay);
}

bool ShowSurfaceCopyOfImage(const TImage& image) { return ShowCopyAs(image, image.GetName(), kSurfaceDisplay); }
