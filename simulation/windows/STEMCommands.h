#pragma once
// The display window's 'stem' command: the input dialog on the simulation's
// settings before the worker starts, and the images and stacks of the
// finished scan afterwards. Interface thread only.
class TDisplayWindow;

// Connects Calculate > STEM Image(s) to the window's command.
void ConnectSTEMCommand(TDisplayWindow& window);
// Opens the input dialog; true when the scan should start on the worker.
bool PrepareSTEMCommand(TDisplayWindow& window);
// Shows what the scan left in the simulation, then drops it.
void ShowSTEMResults(TDisplayWindow& window);
