#pragma once
// The displacement of a second image's content against a first, from the
// maximum of a correlation image refined by a Gaussian fit. Shifting the
// second image by the answer with TImage::Shift registers it to the first.
// (0, 0) also stands for a failed search (the correlation's alert shown).
#include "core/ValueTypes.h"

class TImage;

// Regions (null: whole image) must be of equal size; they may lie at
// different places. The fit is skipped within 10 pixels of the edges.
FPoint FindShiftByCrossCorrelation(const TImage* first, const TImage* second, const TIntRect* firstRegion,
                                   const TIntRect* secondRegion, bool fitPeak);
// As above on the phase correlation (TImage::PhaseCorrelation), always fitted.
FPoint FindShiftByPhaseCorrelation(const TImage* first, const TImage* second, const TIntRect* firstRegion,
                                   const TIntRect* secondRegion, float cutoff, float focusShift, float wavelength);
