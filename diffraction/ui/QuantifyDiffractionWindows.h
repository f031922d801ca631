#pragma once
// Puts the image window's "Diffraction Pattern Quantification..." in place: it
// opens a quantification window on a copy of the window's image.
void InstallQuantifyDiffractionWindows();
