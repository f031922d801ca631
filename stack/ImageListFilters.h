#pragma once
// Fourier filters over lists of images of one size, in parallel, with one
// forward and one backward plan made on the calling thread for the whole
// list; the workers only execute them, each on its own image. A list whose
// images differ in size is refused with an alert (a plan must never run on
// an array of another size). Displays are rebuilt on the calling thread.
#include <QList>
#include <functional>

#include <fftw3.h>

class TImage;

// The shared core: op(image, forward plan, backward plan) on every image.
// False for a refused or stopped list; true (and nothing done) when empty.
bool ApplyListFilter(const QList<TImage*>& images,
                     const std::function<void(TImage&, fftwf_plan, fftwf_plan)>& op, bool rebuildDisplays = true);

// The filters: false for a refused list, or one stopped before every image
// was filtered, as ApplyListFilter.
bool ApplyHighPassFilter(const QList<TImage*>& images, float cutoff, short edgeWidth, bool keepMean);
bool ApplyLowPassFilter(const QList<TImage*>& images, float cutoff, short edgeWidth);
bool ApplyAnnularLowHighPassFilter(const QList<TImage*>& images, float lowCutoff, float highCutoff, bool keepMean);
bool ApplyGaussianHighPassFilter(const QList<TImage*>& images, float cutoff, bool keepMean);
bool ApplyGaussianLowPassFilter(const QList<TImage*>& images, float cutoff);
bool ApplyBackgroundSubtractFilter(const QList<TImage*>& images, float strength);
bool ApplyThresholdFilter(const QList<TImage*>& images, float threshold);
bool ApplyWienerFilter(const QList<TImage*>& images, float strength);

// One propagation step of complex images: each image is transformed,
// multiplied by its own propagator (propagators[i], a complex image of the
// same size; one entry serves every image) and transformed back, ending in
// real space. Propagators are only read (one kept in real-space order is
// reordered in a copy). Lists whose images are not complex, or whose
// propagators are missing or of another size, are refused with an alert.
// Displays are not rebuilt. False when refused.
bool ForwardPropagateStack(const QList<TImage*>& images, const QList<const TImage*>& propagators);
