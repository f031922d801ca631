#pragma once
// The displacement of a second image's content against a first, from the
// maximum of a correlation image refined by a Gaussian fit. Shifting the
// second image by the answer with TImage::Shift registers it to the first.
// (0, 0) also stands for a failed search (the correlation's alert shown).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/ValueTypes.h"

class TImage;

// Regions (null: whole image) must be of equal size; they may lie at
// different places. The fit is skipped within 10 pixels of the edges.
FPoint FindShiftByCrossCorrelation(const TImage* first, const TImage* second, const TIntRect* firstRegion,
                                   const TIntRect* secondRegion, bool fitPeak);
// As above on the phase correlation (TImage::PhaseCorrelation), always
// fitted, of the regions with their means removed and their edges tapered
// (TaperedRegion): a region cut from a larger image is not periodic, and
// the jump at its wrapped edges would pull the peak towards zero lag. Whole
// images that continue across their edges end as UntaperedShiftNear says.
FPoint FindShiftByPhaseCorrelation(const TImage* first, const TImage* second, const TIntRect* firstRegion,
                                   const TIntRect* secondRegion, float cutoff, float focusShift, float wavelength);

// A region (null: the whole image) of an image as an image of its own with
// the source's calibration, its mean removed and a cosine taper over the
// outer eighth of each side (at least two pixels); a complex image stays
// complex. Null for an empty region or a Fourier-transformed image.
std::unique_ptr<TImage> TaperedRegion(const TImage& image, const TIntRect* region);

// The whole of an image with its mean removed and no taper, as TaperedRegion
// otherwise.
std::unique_ptr<TImage> UntaperedImage(const TImage& image);

// Makes the correlation image of two equal-size images (zero lag at
// (w/2, h/2)), or null.
using TCorrelationMaker = std::function<std::unique_ptr<TImage>(const TImage&, const TImage&)>;
// Two whole images that continue across their edges (ContinuesAcrossEdges,
// a calculated crystal series) have no jump for a taper to hide, and its
// uneven weight pulled the shift between two such images, each symmetric
// about a point off the taper's centre, by up to 2.5 pixels. Their shift is
// the fitted peak, within 5 pixels of `estimate` (the shift found on their
// tapered forms, which also decides whether they correlate at all), of the
// correlation `correlate` makes of their untapered forms (it peaks again a
// lattice vector away); none when that correlation has no peak there. Other
// images give the estimate back.
std::optional<FPoint> UntaperedShiftNear(const TImage& first, const TImage& second, FPoint estimate,
                                         const TCorrelationMaker& correlate);

// The phase-correlation shift of two tapered regions (TaperedRegion) and
// how far its peak stands above the correlation's noise: the peak's height
// over the standard deviation of the correlation image. Images without
// common detail give a ratio of a few; matching ones of tens and more.
struct TCorrelationShift {
    FPoint shift;
    double peakToNoise = 0.0;
    bool ok = false; // the correlation was made
};
// With shownFirst and shownSecond, the first failed peak fit of the program's
// run shows copies of them and of the correlation ("First Image in Alignment",
// "Second Image in Alignment", "Corresponding PhaseCorrelation Image").
TCorrelationShift MeasurePhaseCorrelationShift(const TImage& first, const TImage& second, float cutoff,
                                               float focusShift, float wavelength, const TImage* shownFirst = nullptr,
                                               const TImage* shownSecond = nullptr);
// The phase correlation MeasurePhaseCorrelationShift takes.
TCorrelationMaker PhaseCorrelationMaker(float cutoff, float focusShift, float wavelength);

// The phase correlation of two equal-size real images of a focal series
// (tapered regions), each coefficient of the whitened cross-power spectrum
// weighted by the product of the two images' contrast transfer values
// (w x h each, transform order: zero frequency first): frequencies one of
// the images does not pass drop out, and those at which the two images'
// contrast has opposite signs count with their sign turned, so that a
// contrast reversal between foci does not look like a shift. Zero lag at
// (w/2, h/2) as TImage::PhaseCorrelation; null for unequal sizes.
std::unique_ptr<TImage> TransferWeightedPhaseCorrelation(const TImage& first, const TImage& second, float cutoff,
                                                         const std::vector<float>& firstTransfer,
                                                         const std::vector<float>& secondTransfer);
// The taper pulls a shift measured on regions that hold the content at
// different places towards zero lag (by about a twentieth of it). A shift of
// half a pixel or more is therefore measured again: the second image moved by
// it, its region (null: whole) cut and tapered again and handed to `measure`;
// the small rest found there is added. The first answer stands when the
// second measurement fails or finds more than a pixel.
FPoint RefineShift(const TImage& second, const TIntRect* region, FPoint shift,
                   const std::function<TCorrelationShift(const TImage&)>& measure);
// Its shift and peak-to-noise ratio, as MeasurePhaseCorrelationShift.
TCorrelationShift MeasureTransferWeightedShift(const TImage& first, const TImage& second, float cutoff,
                                               const std::vector<float>& firstTransfer,
                                               const std::vector<float>& secondTransfer);
