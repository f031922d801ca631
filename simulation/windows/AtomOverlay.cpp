/*
 * Carries the atom overlay choice between a display window's flag and the simulated images. The
 * window's flag is pushed to its images as a group, while the installed hooks read and set one
 * image's own flag, which may then differ from the window's until the next push.
 */
#include "simulation/windows/AtomOverlay.h"

#include "core/TDisplayObjectList.h"
#include "image/ImageEventSeams.h"
#include "simulation/engine/TSImage.h"
#include "simulation/windows/TDisplayWindow.h"

bool AtomOverlayChoice(const TSimulation& sim)
{
    const TDisplayWindow* window = DisplayWindowOf(&sim);
    return window && window->AtomOverlay();
}

void ApplyAtomOverlay(TDisplayWindow& window)
{
    TDisplayObjectList* list = window.DisplayObjects();
    if (!list)
        return;
    // Walks from the tail through the newer links; objects that are not simulated images are
    // passed over.
    for (auto* n = list->GetTailNode(); n; n = n->newer)
        if (auto* image = dynamic_cast<TSImage*>(n->object))
            image->SetOverlay(window.AtomOverlay());
    window.update();
}

void InstallAtomOverlay()
{
    // Starts from the hooks already set, so that storing the struct again keeps those installed
    // elsewhere.
    TImageEventHooks hooks = ImageEventHooks();
    hooks.overlayAtoms = [](TImage* image) {
        auto* simulated = dynamic_cast<TSImage*>(image);
        return simulated && simulated->Overlay();
    };
    hooks.setOverlayAtoms = [](TImage* image, bool on) {
        if (auto* simulated = dynamic_cast<TSImage*>(image))
            simulated->SetOverlay(on);
    };
    SetImageEventHooks(hooks);
}
