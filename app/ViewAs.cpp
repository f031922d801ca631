#include "app/ViewAs.h"

#include "app/window/ApplicationCommands.h"
#include "app/window/TImageHolderWindow.h"
#include "app/window/WindowRegistry.h"
#include "image/TImage.h"
#include "imagewindow/ImageViewCopies.h"
#include "imagewindow/TImageWindow.h"

#include <QApplication>
#include <memory>

namespace {
constexpr std::uint32_t kImageWindowKind = 'iwnd';
constexpr std::uint32_t kTableKind = 'iTbl';
constexpr std::uint32_t kGraphKind = 'igrf';
constexpr std::uint32_t kSurfaceKind = 'srfc';
} // namespace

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
    TImage* source = ImageShownBy(window);
    if (!source || !source->HasPixels())
        return false;
    const int tag = window->TagNumber();
    auto* copy = new TImage(*source);
    if (!copy->HasPixels()) {
        delete copy;
        return false;
    }
    const QString name = source->GetName();
    const int palette = source->GetPaletteKind();
    const bool fromTable = window->Kind() == kTableKind;
    // The window goes first; unmodified, it closes without a save question.
    window->SetModified(false);
    window->ReleaseWindowTag();
    window->close();
    int type = displayType;
    if (displayType == kLinePlotDisplay) {
        if (copy->IsComplex()) {
            type = kComplexLinePlotDisplay;
            copy->SetComplexDisplayMode(kShowModulusSquared);
        }
        if (fromTable)
            copy->SetPaletteKind(palette);
    }
    // The new window shows the same image under its old name (a copy alone
    // would be "Untitled"), whatever its form.
    copy->SetName(name);
    copy->SetWindowTagStart(tag);
    copy->SetDisplayType(type);
    copy->Display();
    if (!copy->GetWindow()) {
        delete copy; // no window could show it
        return false;
    }
    return true;
}

bool ShowSurfacePlotOfWindowImage(TWindow* window)
{
    // Named like the image: the surface window puts "Surface Plot of " before it.
    const TImage* source = ImageShownBy(window);
    return source && source->HasPixels() && ShowSurfaceCopyOfImage(*source);
}

bool CreateViewOfWindowImage(TWindow* window, int displayType)
{
    const TImage* source = ImageShownBy(window);
    if (!source || !source->HasPixels())
        return false;
    switch (displayType) {
    case kTableDisplay: return ShowTableCopyOfImage(*source);
    case kLinePlotDisplay: return ShowLinePlotCopyOfImage(*source);
    case kArgandDisplay: return ShowArgandCopyOfImage(*source);
    case kSurfaceDisplay: return ShowSurfaceCopyOfImage(*source);
    default: return false;
    }
}

TWindow* CreateViewSourceWindow()
{
    if (TWindow* w = TWindow::CommandWindow())
        return w;
    return gFrontWindow;
}

bool RunApplicationViewCode(int code)
{
    int type = 0;
    switch (std::uint32_t(code)) {
    case 'argn': type = kArgandDisplay; break;
    case 'lplt': type = kLinePlotDisplay; break;
    case 'rast': type = kRasterDisplay; break;
    case 'surf': type = kSurfaceDisplay; break;
    case 'tble': type = kTableDisplay; break;
    case 'SURF': ShowSurfacePlotOfWindowImage(gFrontWindow); return true;
    default: return false;
    }
    if (gFrontWindow)
        ViewWindowImageAs(ViewAsTargetWindow(), type);
    return true;
}

TWindow* ViewAsTargetWindow()
{
    if (auto* active = dynamic_cast<TWindow*>(QApplication::activeWindow()))
        return active;
    return gFrontWindow;
}

void InstallViewAsCommands()
{
    struct Row {
        const char* action;
        int type;
        bool create; // a copy in a new window (Create ... From Image), else View As
    };
    static const Row kRows[] = {{"actionViewAsRaster_Image", kRasterDisplay, false},
                                {"actionViewAsTable", kTableDisplay, false},
                                {"actionViewAsLine_Plot", kLinePlotDisplay, false},
                                {"actionViewAsArgand_Plot", kArgandDisplay, false},
                                {"actionViewAsSurfacePlot", kSurfaceDisplay, false},
                                {"actionCreateTable", kTableDisplay, true},
                                {"actionCreateLine_Plot", kLinePlotDisplay, true},
                                {"actionCreateArgand_Plot", kArgandDisplay, true},
                                {"actionCreateSurfacePlot", kSurfaceDisplay, true}};
    for (const Row& r : kRows) {
        const int type = r.type;
        if (r.create)
            RegisterApplicationCommand(r.action, [type] { CreateViewOfWindowImage(CreateViewSourceWindow(), type); });
        else
            RegisterApplicationCommand(r.action, [type] { ViewWindowImageAs(ViewAsTargetWindow(), type); });
    }
}
