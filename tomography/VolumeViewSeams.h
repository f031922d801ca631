#pragma once
// Where headless callers (the script) open the 3D views of volumes: the view
// layer installs the openers at start; headless they are missing.
class TImage3D;

// A window showing the iso-surface of a copy of the volume at the value,
// shaded or by normals, with the opacity; false when no window opened.
using TIsoSurfaceWindowOpener = bool (*)(const TImage3D& volume, float value, bool shaded, float opacity);
void SetIsoSurfaceWindowOpener(TIsoSurfaceWindowOpener opener);
bool OpenIsoSurfaceWindow(const TImage3D& volume, float value, bool shaded, float opacity);
