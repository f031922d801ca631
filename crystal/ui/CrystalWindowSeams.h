#pragma once
// Installs the dialogs the headless crystal model asks through (the slice
// export question). Called once at start by programs with windows.
void InstallCrystalWindowSeams();
