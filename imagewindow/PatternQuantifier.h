#pragma once
// The image window's "Diffraction Pattern Quantification..." ('QDfP') opens the
// quantification window the diffraction layer installs here, on the window's
// image (the quantifier makes its own copy). Without one the item stays disabled.
#include <functional>

class TImage;

using TPatternQuantifier = std::function<void(const TImage& image)>;
void SetPatternQuantifier(TPatternQuantifier quantifier);
