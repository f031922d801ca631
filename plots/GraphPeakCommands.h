#pragma once
// The peak and lattice commands of plot windows ('FPks' Find Peaks, 'ALtc'
// Add Lattice, 'ELtc' Edit Lattice, 'FLtc' Fit Lattice, 'RmPL' keep the
// peaks at the lattice, 'KPLa' remove them) run their dialogs from the peak
// window layer, which sits above the plots: it installs the runner at start.
// Without it the items stay disabled.
#include <cstdint>

class TGraphWindow;
class TGraphWidget;

using TGraphPeakCommandRunner = void (*)(TGraphWindow* window, std::uint32_t code);
void SetGraphPeakCommandRunner(TGraphPeakCommandRunner runner);
bool HasGraphPeakCommands();
// False when no runner is installed or the code is not one of the six.
bool RunGraphPeakCommand(TGraphWindow* window, std::uint32_t code);

// The plot widget's share of them ('FPks' Find Peaks, 'ELtc' Edit Lattice,
// 'FLtc' Fit Lattice, 'RmPL' and 'KPLa') on its own display objects, from
// the same layer; the widget adds its lattice itself.
using TGraphWidgetPeakCommandRunner = void (*)(TGraphWidget* widget, std::uint32_t code);
void SetGraphWidgetPeakCommandRunner(TGraphWidgetPeakCommandRunner runner);
bool HasGraphWidgetPeakCommands();
// False when no runner is installed or the code is not one of the five.
bool RunGraphWidgetPeakCommand(TGraphWidget* widget, std::uint32_t code);
