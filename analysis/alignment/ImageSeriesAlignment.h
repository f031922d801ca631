#pragma once
// Registering a series of images, each to its already registered
// predecessor, and a second image to a first.
#include <vector>

#include "core/ValueTypes.h"

class TImage;

// The centred square correlated when no region is given: side 2 x (s / 2)
// with s = 0.8 x min(width, height) (a 256 x 256 image gives 26..230).
TIntRect DefaultAlignmentRegion(int width, int height);

// Aligns images 1..count-1 in place (cyclic shifts), each to image i - 1
// after that one was aligned, by cross-correlation (method 0) or phase
// correlation (method 1, with the cut-off and focus step; searched with a
// wavelength of 0) over the region (null: DefaultAlignmentRegion of image
// 0). wholePixels rounds every shift half away from zero. Answers count
// shifts, entry i the shift applied to image i (entry 0 is (0, 0)); other
// methods change nothing and answer zeros. Each shift is logged.
std::vector<FPoint> AlignImageSeries(TImage** images, short count, int method, float cutoff, float focusStep,
                                     float wavelength, const TIntRect* region, bool wholePixels);

// A focal series aligned as AlignImageSeries does by phase correlation, each
// pair over the region with the correlation weighted by the two images'
// contrast transfers (TransferWeightedPhaseCorrelation; transfers[i] of the
// region's size in transform order), so that the contrast reversals between
// foci are not taken for shifts. A pair whose correlation peak does not
// stand clear of its noise (an image without contrast, such as a phase
// object in focus) is not measured: the image keeps its reference's shift,
// and the next image is measured against that reference. A region that is
// the whole of images continuing across their edges gives the shift of
// their untapered correlation (UntaperedShiftNear), and none where that has
// no peak near the tapered one. Each shift, or why none was measured, is
// logged.
std::vector<FPoint> AlignFocalSeries(TImage** images, int count, float cutoff, const TIntRect& region,
                                     bool wholePixels, const std::vector<std::vector<float>>& transfers);
// The peak-to-noise ratio below which a pair's shift is not taken.
constexpr double kFocalSeriesReliablePeak = 6.0;

// Aligns the second image to the first over the whole images; answers the
// shift applied, (0, 0) when nothing was done.
FPoint AlignImagePair(TImage* first, TImage* second, int method, float cutoff, float focusShift);
// The same with the wavelength (A) that weights the focus difference of a
// phase correlation; the image window's Align Two Images uses it.
FPoint AlignImagePairAt(TImage* first, TImage* second, int method, float cutoff, float focusShift, float wavelength);

// Electron wavelength in Angstrom at an accelerating voltage in kV, with the
// coefficient of the alignment and correlation code (ElectronWavelength.h).
float AlignmentWavelength(float kilovolts);

// Lets image stacks align through AlignImageSeries (StackSeams.h) and image
// windows through AlignImagePairAt (ImageAlignmentSeam.h). The program calls
// it at start; tests that align call it too.
void InstallAlignmentSeams();
