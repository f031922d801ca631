#pragma once
// The peak and lattice commands of plot windows (Find Peaks, Add, Edit and
// Fit Lattice, keep or remove the peaks at the lattice) with their dialogs;
// InstallPeakWindows hands them to the plot windows.
#include <cstdint>

class TGraphWindow;
class TGraphWidget;

void RunGraphWindowPeakCommand(TGraphWindow* window, std::uint32_t code);
// The plot widget's Find Peaks, Edit Lattice and Fit Lattice on its own
// objects; its fit dialog keeps the form's title.
void RunGraphWidgetPeakCommandWithDialogs(TGraphWidget* widget, std::uint32_t code);
