#pragma once
// Installs the propagation windows: the image window's "Analyze Wave
// Propagation at Peaks..." and the script's AnalyzePropagatedColumns.
void InstallPropagationWindows();
