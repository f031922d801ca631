#pragma once
// The overlay items of the image window's Annotations menu: "Add Circle
// Overlay" (an outline circle in the middle of any image) and "Add Annular
// Detector" (on a diffraction pattern, x scale in 1/A or 1/nm).
class TImageWindow;

bool CanAddCircleOverlay(const TImageWindow* window);
bool CanAddAnnularDetectorTo(const TImageWindow* window);
// Wires the items of one window (called from its menu set-up).
void ConnectOverlayCommands(TImageWindow* window);
