/*
 * Hands peak commands from plot windows and plot widgets to two separate function pointers, which
 * stay null until their setters are called. A run checks the code first, then the runner and the
 * target, and only then makes the call.
 */
#include "plots/GraphPeakCommands.h"

namespace graph_peak_commands {
TGraphPeakCommandRunner gRunner = nullptr;
TGraphWidgetPeakCommandRunner gWidgetRunner = nullptr;
}

void SetGraphPeakCommandRunner(TGraphPeakCommandRunner runner) { graph_peak_commands::gRunner = runner; }

bool HasGraphPeakCommands() { return graph_peak_commands::gRunner != nullptr; }

bool RunGraphPeakCommand(TGraphWindow* window, std::uint32_t code)
{
    switch (code) {
    case 'FPks':
    case 'ALtc':
    case 'ELtc':
    case 'FLtc':
    case 'RmPL':
    case 'KPLa': break;
    default: return false;
    }
    if (!graph_peak_commands::gRunner || !window)
        return false;
    graph_peak_commands::gRunner(window, code);
    // True means that the runner was called; the runner returns nothing, so its outcome is not
    // known here.
    return true;
}

void SetGraphWidgetPeakCommandRunner(TGraphWidgetPeakCommandRunner runner)
{
    graph_peak_commands::gWidgetRunner = runner;
}

bool HasGraphWidgetPeakCommands() { return graph_peak_commands::gWidgetRunner != nullptr; }

bool RunGraphWidgetPeakCommand(TGraphWidget* widget, std::uint32_t code)
{
    if (code != 'FPks' && code != 'ELtc' && code != 'FLtc' && code != 'RmPL' && code != 'KPLa')
        return false;
    if (!graph_peak_commands::gWidgetRunner || !widget)
        return false;
    graph_peak_commands::gWidgetRunner(widget, code);
    return true;
}
