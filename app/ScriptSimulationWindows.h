#pragma once
// What the window layer does for the script's simulations and structure
// files: display windows shown, raised, found by title and closed, the
// current simulation, commands sent to the application and crystal windows.
void InstallScriptSimulationWindows();
