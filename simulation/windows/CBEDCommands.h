#pragma once
// The display window's 'cbed' command: the parameter dialog on the
// simulation's own CBED settings before the worker starts, and the pattern
// afterwards. Interface thread only.
class TDisplayWindow;

// Connects Calculate > CBED Pattern to the window's command.
void ConnectCBEDCommand(TDisplayWindow& window);
// Opens the dialog; true when the calculation should start on the worker.
bool PrepareCBEDCommand(TDisplayWindow& window);
// Shows the pattern the run left in the simulation, then drops it.
void ShowCBEDResults(TDisplayWindow& window);
