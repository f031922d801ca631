/*
 * Connects the stack menus and the script to the 3D windows. InstallVolumeWindows registers the
 * functions above it as handlers; each menu command first asks Fits whether memory allows the
 * display, then builds its window from the volume or, if that is null, from the stack.
 */
#include "view3d/VolumeWindows.h"
#include "view3d/TBigBangWindow.h"
#include "view3d/TCreate3DSurfaceDialog.h"
#include "view3d/TImage3DSurfaceDisplayWindow.h"
#include "view3d/TImage3DVolumeDisplayWindow.h"
#include "view3d/ThresholdSurfaceWindows.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "tomography/VolumeRendering.h"
#include "tomography/VolumeViewSeams.h"

namespace volume_windows {

// The voxel counts of the volume or stack; false with the alert when a copy
// and its textures do not fit memory.
bool Fits(TImage3D* volume, TImageStack* stack)
{
    // A volume wins over a stack, as in the callers. A stack counts as its first image times its
    // length: 40 images of 512 by 256 give 512, 256, 40. With neither, the counts stay 0.
    int nx = 0, ny = 0, nz = 0;
    bool complex = false;
    if (volume) {
        nx = volume->Nx(), ny = volume->Ny(), nz = volume->Nz(), complex = volume->IsComplex();
    } else if (stack && stack->GetCount() > 0 && stack->GetImage(0)) {
        const TImage* first = stack->GetImage(0);
        nx = first->Width(), ny = first->Height(), nz = stack->GetCount(), complex = first->IsComplex();
    }
    QString message;
    if (!VolumeDisplayFits(nx, ny, nz, complex, &message)) {
        ShowAlert(message);
        return false;
    }
    return true;
}

bool OpenIsoSurface(const TImage3D& volume, float value, bool shaded, float opacity)
{
    // The cast only suits the constructor's parameter: the window copies the volume, reads its
    // name and does not keep the pointer.
    auto* window = new TIsoSurfaceWindow(const_cast<TImage3D*>(&volume), value, shaded, opacity);
    window->show();
    return true;
}

} // namespace volume_windows

using namespace volume_windows;

void ShowVolumeDisplay(TImage3D* volume, TImageStack* stack)
{
    if (!Fits(volume, stack))
        return;
    auto* window = volume ? new TImage3DVolumeDisplayWindow(volume) : new TImage3DVolumeDisplayWindow(stack);
    window->show();
}

void CreateIsoSurfaceWindow(TImage3D* volume, TImageStack* stack)
{
    if (!Fits(volume, stack))
        return;
    auto* window = volume ? new TImage3DSurfaceDisplayWindow(volume) : new TImage3DSurfaceDisplayWindow(stack);
    window->generateIsoSurface();
    window->show();
}

// Memory is checked before the dialog, so nobody picks a colour for a volume that is then refused.
void CreateThresholdSurfaceWindow(TImage3D* volume, TImageStack* stack)
{
    if (!Fits(volume, stack))
        return;
    // The surface's colour first; Cancel makes no surface.
    TCreate3DSurfaceDialog colours;
    if (RunModalDialog(&colours) != QDialog::Accepted)
        return;
    const QColor colour = colours.SurfaceColor();
    auto* window = volume ? new T3DSurfaceWindow(volume, colour) : new T3DSurfaceWindow(stack, colour);
    // The constructor has already shown the window, so this moves and resizes a visible one.
    window->move(20, 20);
    window->resize(1400, 900);
    window->show();
}

void InstallVolumeWindows()
{
    // Starts from the handlers already installed and replaces three, so the others survive. A full
    // set installed later would overwrite these.
    TStackMenuHandlers h = StackMenuHandlers();
    h.showVolume = &ShowVolumeDisplay;
    h.createIsoSurface = &CreateIsoSurfaceWindow;
    h.thresholdSurface = &CreateThresholdSurfaceWindow;
    SetStackMenuHandlers(h);
    SetIsoSurfaceWindowOpener(&OpenIsoSurface);
    InstallBigBangWindows();
}
