/*
 * Applies Fourier-space operations to lists of images that share one size. ApplyListFilter checks
 * the list, fetches the plans, hands one operation per image to RunImageMap and then refreshes the
 * displays. The named filters only bind their parameters to the matching TImage method.
 * ForwardPropagateStack first checks its propagators and brings them into reciprocal order, then
 * sends its own transform, multiply and transform back through the same core, without the refresh.
 */
#include "stack/ImageListFilters.h"

#include "core/Alerts.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "stack/ParallelImageMap.h"

#include <QHash>
#include <memory>
#include <vector>

bool ApplyListFilter(const QList<TImage*>& images,
                     const std::function<void(TImage&, fftwf_plan, fftwf_plan)>& op, bool rebuildDisplays)
{
    if (images.isEmpty())
        return true;
    const int w = images.front()->Width(), h = images.front()->Height();
    // The whole list is checked before any image is touched, so a refused list is left unchanged.
    // An image without pixels is refused with the same alert.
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
    // One image that needs the unaligned pair is enough to fetch it, as the pair serves the whole
    // list; the search then ends.
    for (TImage* image : images)
        if (image->IsComplex() && fftwf_alignment_of(image->GetData()) != 0) {
            forwardUnaligned = CachedFFTPlan(w, h, FFTW_FORWARD, false);
            backwardUnaligned = CachedFFTPlan(w, h, FFTW_BACKWARD, false);
            break;
        }
    // Checked before any worker starts, so no image is changed when a plan is missing.
    if (!forward || !backward)
        return false;
    const bool done = RunImageMap(images, [&](TImage& image) {
        // Decided per image, since one list may mix buffers of both alignments, and FFTW does not
        // allow a plan made for aligned data to run on a buffer aligned differently. A real image
        // gets the aligned pair without a look at its buffer.
        const bool aligned = !image.IsComplex() || fftwf_alignment_of(image.GetData()) == 0;
        op(image, aligned ? forward : forwardUnaligned, aligned ? backward : backwardUnaligned);
    });
    // Also done after a stop, because the images finished by then keep their change and their
    // windows have to show it.
    if (rebuildDisplays)
        RebuildShownImages(images);
    return done;
}

bool ApplyHighPassFilter(const QList<TImage*>& images, float cutoff, short edgeWidth, bool keepMean)
{
    // The parameters are captured by value, so all workers read the same fixed numbers; the plans
    // differ per image and come in as arguments.
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.AnnularHighPassFilterWithPlans(f, b, cutoff, edgeWidth, keepMean);
    });
}

bool ApplyLowPassFilter(const QList<TImage*>& images, float cutoff, short edgeWidth)
{
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.AnnularLowPassFilterWithPlans(f, b, cutoff, edgeWidth);
    });
}

bool ApplyAnnularLowHighPassFilter(const QList<TImage*>& images, float lowCutoff, float highCutoff, bool keepMean)
{
    // Both cutoffs go into a single band-pass call, so each image is handled by one operation and
    // not by two filters in turn.
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.AnnularBandPassFilterWithPlans(f, b, lowCutoff, highCutoff, keepMean);
    });
}

bool ApplyGaussianHighPassFilter(const QList<TImage*>& images, float cutoff, bool keepMean)
{
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.GaussianHighPassFilterWithPlans(f, b, cutoff, keepMean);
    });
}

bool ApplyGaussianLowPassFilter(const QList<TImage*>& images, float cutoff)
{
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.GaussianLowPassFilterWithPlans(f, b, cutoff);
    });
}

bool ApplyBackgroundSubtractFilter(const QList<TImage*>& images, float strength)
{
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.BGSFilterWithPlans(f, b, strength);
    });
}

// Goes through ApplyListFilter for the size check, the progress and the refresh, although its
// operation ignores the plans it is given.
bool ApplyThresholdFilter(const QList<TImage*>& images, float threshold)
{
    // The image's threshold filter takes its transforms from the plan cache.
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan, fftwf_plan) { image.ThresholdFilter(threshold); });
}

bool ApplyWienerFilter(const QList<TImage*>& images, float strength)
{
    return ApplyListFilter(images, [=](TImage& image, fftwf_plan f, fftwf_plan b) {
        image.WienerFilterWithPlans(f, b, strength);
    });
}

bool ForwardPropagateStack(const QList<TImage*>& images, const QList<const TImage*>& propagators)
{
    if (images.isEmpty())
        return true;
    const int w = images.front()->Width(), h = images.front()->Height();
    // Either one propagator for all images or exactly one per image: 5 images accept 1 or 5, and 3
    // are refused.
    if (propagators.isEmpty() || (propagators.size() != 1 && propagators.size() != images.size())) {
        ShowAlert(QStringLiteral("Every image needs a propagator"));
        return false;
    }
    // The operation below reads and writes the data as (real, imaginary) pairs, so a real image
    // must not reach it.
    for (const TImage* image : images)
        if (!image->IsComplex()) {
            ShowAlert(QStringLiteral("Only complex images can be propagated"));
            return false;
        }
    // Propagators in reciprocal-space order, read by every worker: one kept
    // in real-space order is reordered here, in a copy, never by a worker.
    std::vector<std::unique_ptr<TImage>> reordered;
    // Borrowed pointers, either to the caller's propagators or to the copies in reordered, which
    // therefore has to outlive the ApplyListFilter call. The copies are held by unique_ptr, so
    // growth of the vector does not move them.
    QList<const TImage*> ready;
    for (const TImage* p : propagators) {
        if (!p || !p->HasPixels() || !p->IsComplex() || p->Width() != w || p->Height() != h) {
            ShowAlert(QStringLiteral("A propagator must be a complex image of %1 x %2 pixels").arg(w).arg(h));
            return false;
        }
        if (p->GetArray()->Storage() == 1) {
            ready.append(p);
            continue;
        }
        reordered.push_back(std::make_unique<TImage>(*p));
        // A copy that came out without pixels ends the call before any image is changed.
        if (!reordered.back()->HasPixels())
            return false;
        reordered.back()->GetArray()->ConvertToReciprocalSpaceStorage();
        ready.append(reordered.back().get());
    }
    // FFTW does not normalise: a forward and a backward transform together multiply the data by w
    // * h. For 512 x 512 images the factor is 1 / 262144.
    const float scale = float(1.0 / (double(h) * double(w)));
    QHash<const TImage*, int> index;
    // The operation receives only the image, in no fixed order, so its address leads back to its
    // position and its propagator. The table is filled before the workers start and only read by
    // them.
    for (int i = 0; i < images.size(); ++i)
        index.insert(images[i], i);
    return ApplyListFilter(
        images,
        [&](TImage& image, fftwf_plan forward, fftwf_plan backward) {
            TArray& a = *image.GetArray();
            const TImage* p = ready.size() == 1 ? ready.front() : ready[index.value(&image)];
            ExecutePlanOnBuffer(a.Data(), forward);
            // The array and the image are marked as reciprocal while the product is formed, and
            // set back after the backward transform.
            a.SetStorage(1);
            image.SetRealSpace(false);
            float* d = a.Data();
            const float* q = p->GetData();
            const std::size_t n = std::size_t(a.Count());
            for (std::size_t k = 0; k < n; ++k) {
                // All four parts are read before d is overwritten, since the second line still
                // needs the old real part. (1 + 2i) * (3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
                const float re = d[2 * k], im = d[2 * k + 1], pr = q[2 * k], pi = q[2 * k + 1];
                d[2 * k] = re * pr - im * pi;
                d[2 * k + 1] = re * pi + im * pr;
            }
            ExecutePlanOnBuffer(a.Data(), backward);
            a *= scale;
            a.SetStorage(0);
            a.ResetCaches();
            image.SetRealSpace(true);
        },
        false);
}
