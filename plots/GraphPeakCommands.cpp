#include "plots/GraphPeakCommands.h"

namespace graph_peak_commands {
TGraphPeakCommandRunner gRunner = nullptr;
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
    return true;
}
