#pragma once
// The image window's "Geometric Phase Analysis..." ('GPhs') opens the
// analysis window that the analysis layer installs here, on an even region
// copy of the window's image (the window keeps its own copies). Without one
// the item stays disabled.
#include <functional>

class TImage;

using TGeometricPhaseOpener = std::function<void(const TImage& region)>;
void SetGeometricPhaseOpener(TGeometricPhaseOpener opener);
bool HasGeometricPhaseOpener();

// The stack menu's "Align Using Fourier Phases..." opens the phase-alignment
// window that the analysis layer installs here, on the stack (which the
// window never changes). Without one the item stays disabled.
class TImageStack;
using TPhaseAlignStackOpener = std::function<void(TImageStack& stack)>;
void SetPhaseAlignStackOpener(TPhaseAlignStackOpener opener);
bool HasPhaseAlignStackOpener();
void OpenPhaseAlignStackWindow(TImageStack& stack);
