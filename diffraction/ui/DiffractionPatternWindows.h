#pragma once
// Installs the window layer's side of diffraction patterns: the options dialog, the
// "Set Options..." pop-up and the reflection table window.
void InstallDiffractionPatternWindows();
