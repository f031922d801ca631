#include "stack/ImageListFilters.h"

#include "core/Alerts.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "stack/ParallelImageMap.h"

bool ApplyListFilter(const QList<TImage*>& images,
                     const std::function<void(TImage&, fftwf_plan, fftwf_plan)>& op)
{
    if (images.isEmpty())
        return true;
    const int w = images.front()->Width(), h = images.front()->Height();
    for (const TImage* image : images)
        if (!image->HasPixels() || image->Width() != w || image->Height() != h) {
            ShowAlert(QStringLiteral("The images differ in size: every image must be %1 x %2 pixels").arg(w).arg(h));
            return false;
        }
    // Plans for both alignments, made here: a complex buffer that is not the
    // library's alignment (a view into a volume) needs the unaligned kind.
    const fftwf_plan forward = CachedFFTPlan(w, h, FFTW_FORWARD, true);
    const fftwf_plan backward = CachedFFTPlan(w, h, FFTW_BACKWARD, true);
    fftwf_plan forwardUnaligned = nullptr, backwardUnaligned = nullptr;
    for (TImage* image : images)
        if (image->IsComplex() && fftwf_alignment_of(image->GetData()) != 0) {
            forwardUnaligned = CachedFFTPlan(w, h, FFTW_FORWARD, false);
            backwardUnaligned = CachedFFTPlan(w, h, FFTW_BACKWARD, false);
            break;
        }
    if (!forward || !backward)
        return false;
    const bool done = RunImageMap(images, [&](TImage& image) {
        const bool aligned = !image.IsComplex() || fftwf_alignment_of(image.GetData()) == 0;
        op(image, aligned ? forward : forwardUnaligned, aligned ? backward : backwardUnaligned);
    });
    RebuildShownImages(images);
    return done;
}

void ApplyHighPassFilter(const QList<TImage*>& images, float cutoff, short edgeWidth, bool keepMean)
{
    ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.AnnularHighPassFilterWithPlans(f, b, cutoff, edgeWidth, keepMean);
    });
}

void ApplyLowPassFilter(const QList<TImage*>& images, float cutoff, short edgeWidth)
{
    ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.AnnularLowPassFilterWithPlans(f, b, cutoff, edgeWidth);
    });
}

void ApplyAnnularLowHighPassFilter(const QList<TImage*>& images, float lowCutoff, float highCutoff, bool keepMean)
{
    ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.AnnularBandPassFilterWithPlans(f, b, lowCutoff, highCutoff, keepMean);
    });
}

void ApplyGaussianHighPassFilter(const QList<TImage*>& images, float cutoff, bool keepMean)
{
    ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.GaussianHighPassFilterWithPlans(f, b, cutoff, keepMean);
    });
}

void ApplyGaussianLowPassFilter(const QList<TImage*>& images, float cutoff)
{
    ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.GaussianLowPassFilterWithPlans(f, b, cutoff);
    });
}

void ApplyBackgroundSubtractFilter(const QList<TImage*>& images, float strength)
{
    ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.BGSFilterWithPlans(f, b, strength);
    });
}

void ApplyThresholdFilter(const QList<TImage*>& images, float threshold)
{
    // The image's threshold filter takes its transforms from the plan cache.
    ApplyListFilter(images, [=](TImage& image, fftwf_plan, fftwf_plan) { image.ThresholdFilter(threshold); });
}

void ApplyWienerFilter(const QList<TImage*>& images, float strength)
{
    ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.WienerFilterWithPlans(f, b, strength);
    });
}
