/*
 * Turns the application's view commands into calls on the image views. They come in two ways: as
 * four-character codes through RunApplicationViewCode, and as menu action names registered by
 * InstallViewAsCommands. Either way a command shows the target window's image in another form or
 * opens a copy of it in a new window, and the target is looked up when the command runs.
 */
#include "app/ViewAs.h"

#include "app/window/ApplicationCommands.h"
#include "app/window/WindowRegistry.h"
#include "image/TImage.h"
#include "imagewindow/ImageViewCopies.h"

#include <QApplication>

bool ShowSurfacePlotOfWindowImage(TWindow* window)
{
    // Named like the image: the surface window puts "Surface Plot of " before it.
    const TImage* source = ImageShownBy(window);
    // The order matters: the null test guards HasPixels(), and both guard the dereference.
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
    // kRasterDisplay ends here too: there is no raster copy, so it makes nothing and returns
    // false.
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
    // Letter case is significant: 'surf' changes how the target window shows its image, while
    // 'SURF' opens a new surface plot.
    switch (std::uint32_t(code)) {
    case 'argn': type = kArgandDisplay; break;
    case 'lplt': type = kLinePlotDisplay; break;
    case 'rast': type = kRasterDisplay; break;
    case 'surf': type = kSurfaceDisplay; break;
    case 'tble': type = kTableDisplay; break;
    case 'SURF': ShowSurfacePlotOfWindowImage(gFrontWindow); return true;
    default: return false;
    }
    // gFrontWindow only decides whether anything happens; the window acted on is the active one if
    // that is a TWindow. Without a front window the code still counts as handled.
    if (gFrontWindow)
        ViewWindowImageAs(ViewAsTargetWindow(), type);
    return true;
}

TWindow* ViewAsTargetWindow()
{
    // The cast gives null when no window is active or the active one is not a TWindow, such as a
    // dialog; the front window is then used.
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
        // Captured by value, so the stored command does not depend on the loop's row. The window
        // functions are called inside the lambdas, so each run picks its window afresh.
        const int type = r.type;
        if (r.create)
            RegisterApplicationCommand(r.action, [type] { CreateViewOfWindowImage(CreateViewSourceWindow(), type); });
        else
            RegisterApplicationCommand(r.action, [type] { ViewWindowImageAs(ViewAsTargetWindow(), type); });
    }
}
