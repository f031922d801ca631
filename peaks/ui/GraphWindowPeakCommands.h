#pragma once
// The peak and lattice commands of plot windows (Find Peaks, Add, Edit and
// Fit Lattice, keep or remove the peaks at the lattice) with their dialogs;
// InstallPeakWindows hands them to the plot windows.
#include <cstdint>

class TGraphWindow;

void RunGraphWindowPeakCommand(TGraphWindow* window, std::uint32_t code);
