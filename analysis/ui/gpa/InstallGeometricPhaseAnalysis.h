#pragma once
// Puts the image window's "Geometric Phase Analysis..." in place: it opens a
// geometric phase analysis window on the region copy of the window's image.
void InstallGeometricPhaseAnalysis();
