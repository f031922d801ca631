#pragma once
// The image window's "Aberration Correction..." ('aber') and "Analyze
// Aberrations..." ('abER') hand the window to the aberration windows the
// reconstruction layer installs here. Without them the items stay disabled.
#include <functional>

class TImageWindow;

struct TAberrationWindowOpener {
    // The microscope settings, then the correction window on the window's wave.
    std::function<void(TImageWindow& window)> correct;
    // The analysis window on the window's wave, peaks and selection.
    std::function<void(TImageWindow& window)> analyse;
};
void SetAberrationWindowOpener(TAberrationWindowOpener opener);

// "Analyze Wave Propagation at Peaks..." ('ApPk') opens the peak propagation
// window the reconstruction layer installs here on the window's wave and its
// first peak list. Without it the item stays disabled.
void SetPropagationWindowOpener(std::function<void(TImageWindow& window)> opener);
