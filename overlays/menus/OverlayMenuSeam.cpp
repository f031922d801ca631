/*
 * Passes a context-menu event to one process-wide handler and returns its answer, or false for a
 * null object.
 */
#include "overlays/menus/OverlayMenuSeam.h"

namespace overlay_menu_seam {
TOverlayMenuHandler gHandler = nullptr;
}

void SetOverlayMenuHandler(TOverlayMenuHandler handler) { overlay_menu_seam::gHandler = handler; }

bool RunOverlayMenu(TObject* object, QContextMenuEvent* event)
{
    return object && overlay_menu_seam::gHandler && overlay_menu_seam::gHandler(object, event);
}
