#pragma once
// The 3D views of volumes as the menus and the script reach them: the volume
// display, the iso-surface and threshold-surface windows of volume sections
// and stack images, the script's iso-surface window and the column view of
// back-propagated waves.
class TImage3D;
class TImageStack;

// Installs the stack-menu handlers, the script's iso-surface opener and the
// column-view opener. Call once at start, after the stack menus.
void InstallVolumeWindows();

// The commands behind the menu items: a volume or a stack; a volume too large
// for memory is refused with its size (an alert).
void ShowVolumeDisplay(TImage3D* volume, TImageStack* stack);
void CreateIsoSurfaceWindow(TImage3D* volume, TImageStack* stack);
// The threshold surface asks for its colour first ("Create 3D Surface"), then
// its window's view asks for the threshold and the step.
void CreateThresholdSurfaceWindow(TImage3D* volume, TImageStack* stack);
