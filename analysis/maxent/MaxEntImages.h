#pragma once
// The two maximum-entropy deconvolutions on images: the data taken from an
// image (the bounding rectangle of a selection, clipped to the image; a
// complex image as its display mode shows it), the blurring function or the
// transfer function made, the noise image of the chosen kind (shown only),
// the iterations run with one log line each, and the result images made.
// Headless: the image window's commands show what comes back.
#include <functional>
#include <memory>

#include <QString>

#include "analysis/maxent/MaxEntDeconvolution.h"
#include "analysis/maxent/WPOTransferFunction.h"
#include "core/ValueTypes.h"

class TImage;

enum MaxEntNoiseSource : int { kNoiseWienerFiltered = 0, kNoisePercentage = 1, kNoiseImage = 2 };

struct TMaxEntImageInputs {
    const TImage* source = nullptr;
    const TIntRect* region = nullptr; // the selection's bounding rectangle; null: the whole image
    bool gaussianBlur = true;
    float halfWidth = 8.0f; // pixels, for the Gaussian
    const TImage* blurImage = nullptr;
    bool shiftBlurToOrigin = false;
    int noiseSource = kNoiseWienerFiltered;
    float percentage = 10.0f;
    const TImage* noiseImage = nullptr;
    bool showBlur = false; // the blur (or transfer) image comes back
    bool showNoise = false;
    bool squareOutput = false; // the Alt-key squaring of the shown image
    TMaxEntSettings settings;
    TWPOMicroscope microscope; // the weak-phase variant
};

struct TMaxEntImageOutputs {
    std::unique_ptr<TImage> blur;      // "Blurring Function" or "CTF", when asked for
    std::unique_ptr<TImage> noise;     // "Noise", when asked for and made
    std::unique_ptr<TImage> predicted; // "Predicted Image From Signal" / "... Extended Potential Map"
    std::unique_ptr<TImage> result;    // "Deconvoluted Image" / "Extended Potential Map"
    TMaxEntRun run;
};

// afterIteration: events and the stop flag (true: go on). False with a
// message when the inputs do not allow a run (sizes, settings).
bool MaximumEntropyDeconvolveImage(const TMaxEntImageInputs& in, TMaxEntImageOutputs& out,
                                   const std::function<bool(int)>& afterIteration, QString& error);
bool WPOMaximumEntropyDeconvolveImage(const TMaxEntImageInputs& in, TMaxEntImageOutputs& out,
                                      const std::function<bool(int)>& afterIteration, QString& error);

// The data of a run: the region (clipped) of the source, made real by the
// display mode of a complex image. Null when nothing is left.
std::unique_ptr<TImage> MaxEntDataImage(const TImage& source, const TIntRect* region);
// The size of that data without making it; false when nothing is left.
bool MaxEntDataSize(const TImage& source, const TIntRect* region, int& width, int& height);
// A blurring image must fit in the data (it is padded to the data's size);
// false with a message naming both sizes when it is wider or taller.
bool MaxEntBlurFits(const TImage& blur, int width, int height, QString& error);
