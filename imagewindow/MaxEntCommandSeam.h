#pragma once
// The image window's maximum-entropy deconvolutions ('mxed' "Max. Entropy
// Deconvolution...", 'memx' the weak-phase variant) run the commands the
// analysis layer installs here, with the window. Without them the items
// stay disabled.
class TImageWindow;

using TMaxEntCommand = void (*)(TImageWindow* window);
void SetMaxEntCommands(TMaxEntCommand blur, TMaxEntCommand weakPhase);
