#pragma once
// The image window's symmetry commands reach the windows of the analysis
// layer, which installs them here: "Crystallographic Image Processing..."
// ('xprc') opens the crystallographic image processing window (with Alt) or
// the crystallographic Fourier analysis window on an even-sized copy of the
// image or its selection; "Change Image Origin..." ('sior') moves the image's
// origin. Without an installed layer the items stay disabled.
#include <functional>

class TImage;

// Takes the copy (the window opened owns it).
using TCrystallographicProcessor = std::function<void(TImage* copy, bool processingWindow)>;
void SetCrystallographicProcessor(TCrystallographicProcessor processor);
// Asks for the new origin and moves it; false when cancelled (image untouched).
using TImageOriginChanger = std::function<bool(TImage& image)>;
void SetImageOriginChanger(TImageOriginChanger changer);

