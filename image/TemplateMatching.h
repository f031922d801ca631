#pragma once
// Template matching: the normalised cross-correlation coefficient of a
// template at every place it fits inside a search image.
//
// The template's anchor is its pixel (wt/2, ht/2). With the anchor on search
// pixel (x, y), x runs from wt/2 to xEnd - 1 with xEnd = W - wt/2 (one place,
// x = wt/2, when xEnd equals wt/2; none when the template is wider still),
// and likewise y. The coefficient is
//     c = sum (S - muS)(T) / (sqrt(sum (S - muS)^2) * sqrt(sum T^2))
// over the template pixels lying inside the search image, with muS the mean
// of the search pixels under the template when subtractWindowMean is set,
// else 0, and 0 where the denominator vanishes. Complex data use the real
// part of (S - muS) conj(T) and squared moduli. Other result pixels are 0.
//
// The template T is taken as given: callers that normalise subtract its mean
// first. Full-window placements use one correlation by Fourier transform
// (cached plans) and running window sums in double precision, over all
// cores; the one-place cases, whose windows are cut by the image edge, are
// summed directly. Cost ~ 3 transforms of W x H complex values; memory two
// complex W x H buffers.
#include <functional>

class TImage;

struct TMatchPlane {
    const float* data = nullptr; // interleaved pairs when complex
    int width = 0;
    int height = 0;
    bool complex = false;
};

// Called on the calling thread with the fraction done; false stops the match.
using TMatchProgress = std::function<bool(float fraction)>;

// out: W x H floats of the search image's size, overwritten. False when
// stopped (out then undefined) or when the planes disagree in kind.
bool MatchTemplate(const TMatchPlane& templ, const TMatchPlane& search, bool subtractWindowMean, float* out,
                   const TMatchProgress& progress = {});

// The match of copies of both images with their own means removed (the
// moduli when both are complex), summed with the window mean subtracted when
// normalize: a new real image of the search image's size named
// "Cross Correlation Image", or null when stopped or an image has no pixels.
// Neither input changes.
TImage* MatchTemplateOfCopies(const TImage& templ, const TImage& search, bool normalize,
                              const TMatchProgress& progress = {});
