/*
 * Forwards iso-surface requests through one stored function pointer; until an opener is set, each
 * request returns false.
 */
#include "tomography/VolumeViewSeams.h"

namespace {
TIsoSurfaceWindowOpener gIsoSurfaceOpener = nullptr;
}

void SetIsoSurfaceWindowOpener(TIsoSurfaceWindowOpener opener) { gIsoSurfaceOpener = opener; }

bool OpenIsoSurfaceWindow(const TImage3D& volume, float value, bool shaded, float opacity)
{
    return gIsoSurfaceOpener && gIsoSurfaceOpener(volume, value, shaded, opacity);
}
