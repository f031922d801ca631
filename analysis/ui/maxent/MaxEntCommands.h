#pragma once
// The image window's two maximum-entropy deconvolutions: the dialog on the
// settings of the program run, then the run over the window's image (or the
// rectangle of its selection) under a progress window with Stop, and the
// results shown in windows of their own.
#include <optional>

#include "core/ValueTypes.h"

class TImageWindow;

// The part of the window's image a run takes: the rectangle of its
// selection (right, bottom exclusive), none for the whole image.
std::optional<TIntRect> MaxEntRegionOf(const TImageWindow& window);

void MaximumEntropyDeconvolution(TImageWindow* window);
void WPOMaximumEntropyDeconvolution(TImageWindow* window);
