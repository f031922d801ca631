#pragma once
// The display window's kinematical CBED pattern ('kcbd'): a pattern over a copy
// of the document's crystal along the simulation's zone, its options dialog, then
// a diffraction window of its own. Enabled by the rule of the SAD and ring
// patterns. Interface thread only.
class TDisplayWindow;

// Connects Calculate > Kinematical CBED Pattern to the window's command.
void ConnectKCBEDCommand(TDisplayWindow& window);
// False when nothing was shown (not available, or the dialog cancelled).
bool RunKCBEDCommand(TDisplayWindow& window);
