#pragma once
// Plugs the alignment, comparison and deconvolution windows into the
// program: the application commands of their menu items and the image
// window's hooks. The program calls it at start; tests that reach these
// commands through the menus call it too.
void InstallAnalysisWindows();
