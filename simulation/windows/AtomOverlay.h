#pragma once
// Atoms drawn over simulated images: the display window's "Overlay Atoms" flag
// chooses it for the images its calculations show, and the image's context
// menu switches it for one image. Interface thread only.
class TDisplayWindow;
class TSimulation;

// The flag of the display window bound to sim's document; false without one.
bool AtomOverlayChoice(const TSimulation& sim);
// The window's simulated images take the window's flag and are redrawn.
void ApplyAtomOverlay(TDisplayWindow& window);
// The context menu's hooks for simulated images (called at start).
void InstallAtomOverlay();
