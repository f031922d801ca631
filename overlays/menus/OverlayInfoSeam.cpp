/*
 * Keeps one process-wide handler and passes objects to it; a null object is ignored.
 */
#include "overlays/menus/OverlayInfoSeam.h"

namespace overlay_info_seam {
TOverlayInfoHandler gHandler = nullptr;
}

void SetOverlayInfoHandler(TOverlayInfoHandler handler) { overlay_info_seam::gHandler = handler; }

void ShowOverlayInfo(TObject* object)
{
    if (object && overlay_info_seam::gHandler)
        overlay_info_seam::gHandler(object);
}
