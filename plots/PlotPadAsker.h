#pragma once
// The Pad command of the plots asks its size and pad value with the image
// windows' pad dialog, which lives above this layer; the image windows
// install it at start.
#include <functional>

class QWidget;

struct TPlotPadRequest {
    int width = 0, height = 0;
    float padValue = 0.0f;
    bool useMean = false;
};
// False when the user cancels; the request then stays as it was.
using TPlotPadAsker = std::function<bool(TPlotPadRequest& request, QWidget* parent)>;
void SetPlotPadAsker(TPlotPadAsker asker);
const TPlotPadAsker& PlotPadAsker();
