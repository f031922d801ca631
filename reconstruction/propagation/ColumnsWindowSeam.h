#pragma once
// The script's AnalyzePropagatedColumns(peaks, focusInterval, wave) opens the
// column propagation window, which the window layer installs here. Headless
// (no window installed) the inputs are checked and nothing is shown, as with
// every window of a script.
#include <QString>

class TImage;

using TColumnsWindowOpener = void (*)(const TImage& trajectories, float focusInterval, const TImage& wave);
void SetColumnsWindowOpener(TColumnsWindowOpener opener);

// False with a message for a trajectory image that cannot be analysed (no
// rows, a value that is not a number), an interval that is not a finite
// number, or a wave without pixels.
bool OpenColumnsPropagation(const TImage& trajectories, float focusInterval, const TImage& wave, QString* message);
