/*
 * Puts surface windows in front of the window hooks that images already had: each function here
 * tries its own case first and otherwise passes the image on to the saved hook, if there is one.
 */
#include "view3d/SurfaceWindows.h"

#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "view3d/TSurfaceWindow.h"

namespace {
TImageWindowHooks gNext;


void OpenWindow(TImage* image)
{
    if (!image || image->GetWindow())
        return;
    if (image->GetDisplayType() == kSurfaceDisplay) {
        (new TSurfaceWindow(image))->show();
        return;
    }
    if (gNext.openWindow)
        gNext.openWindow(image);
}

void ShowInOwner(TImage* image)
{
    if (ShowInHolderWindow(image, {TSurfaceWindow::kKind}))
        return;
    if (gNext.showInOwnerWindow)
        gNext.showInOwnerWindow(image);
}

void CloseOwner(TImage* image)
{
    if (CloseHolderWindow(image, {TSurfaceWindow::kKind}))
        return;
    if (gNext.closeWindow)
        gNext.closeWindow(image);
}
} // namespace

void InstallSurfaceWindows()
{
    TImageWindowHooks hooks = ImageWindowHooks();
    // A second installation would save OpenWindow as its own successor, and passing an image on
    // would then recurse without end.
    if (hooks.openWindow == &OpenWindow)
        return;
    gNext = hooks;
    hooks.openWindow = &OpenWindow;
    hooks.showInOwnerWindow = &ShowInOwner;
    hooks.closeWindow = &CloseOwner;
    SetImageWindowHooks(hooks);
}
