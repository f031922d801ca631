/*
 * Measures the focus of one image or of a whole series from the rings in its power spectrum.
 * PrepareFocusTransform settles the pixel size and frequency step and fills a buffer, either by
 * copying a complex image or by transforming a real one with its background removed; EstimateFocus
 * passes that buffer through the profile, peak and numbering stages. RunFocusSeries repeats this
 * image by image. The working values are shared by all of these steps and carry calibration, last
 * focus and search window from one image to the next.
 */
#include "microscope/FocusEstimate.h"

#include <algorithm>
#include <cmath>

#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/ParallelRows.h"
#include "microscope/RingMedian.h"
#include "microscope/RingPeakList.h"
#include "core/Alerts.h"
#include "core/Rounding.h"

namespace focusestimate {

const QString kSpectrumFailed = QStringLiteral("Failed in FindAverageNoiseSpectrum");
const QString kNoDataPoints = QStringLiteral("We had an error in 'FindAverageNoiseSpectrum'. Number of data points = 0");
const QString kNoPeaks = QStringLiteral("Failed to find any peaks for the specified parameters");
// RunFocusSeries compares a problem with this text to decide whether to alert the user, so it also
// acts as a status value. AnalyseImageFocus has the same wording as a literal of its own.
const QString kNoAssignment = QStringLiteral("No numbering of the ring peaks gives a focus");

}  // namespace focusestimate

// Works entirely in the spectrum: one forward transform, moduli capped at their ring medians, then
// a second transform of a copy merely to find the smallest pixel of the filtered image. The result
// stays a spectrum, not normalised by the pixel count.
bool BackgroundFreeTransform(const TImage& image, TFocusTransformBuffer& transform, QString& error)
{
    if (!image.HasPixels() || image.IsComplex()) {
        error = QStringLiteral("A real image is needed to remove its background.");
        return false;
    }
    const int W = image.Width(), H = image.Height();
    const std::size_t count = std::size_t(W) * std::size_t(H);
    const float* src = image.GetArray()->Data();
    // Buffers with the transform library's alignment (the plans kept for
    // unaligned buffers run several times slower at these sizes), taken from
    // the pool so repeated searches do not fault in fresh pages.
    TFocusTransformBuffer scratch, modulusBuffer;
    if (!transform.Allocate(2 * count) || !scratch.Allocate(2 * count) || !modulusBuffer.Allocate(count)) {
        transform.Release();
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    float* t = transform.Data();
    float* modulus = modulusBuffer.Data();
    RunRowBlocks(H, [&](int begin, int end) {
        for (std::size_t p = std::size_t(begin) * W; p < std::size_t(end) * W; ++p) {
            t[2 * p] = src[p];
            t[2 * p + 1] = 0.0f;
        }
    });
    ForwardFFTOfBuffer(t, W, H);
    // The background filter subtracts the ring median from every modulus
    // (never below 0) and keeps the zero frequency; image minus background is
    // therefore, in the spectrum, each modulus capped at its ring median, with
    // no zero frequency.
    RunRowBlocks(H, [&](int begin, int end) {
        for (std::size_t p = std::size_t(begin) * W; p < std::size_t(end) * W; ++p)
            modulus[p] = p == 0 ? 0.0f : std::sqrt(t[2 * p] * t[2 * p] + t[2 * p + 1] * t[2 * p + 1]);
    });
    std::vector<float> medians;
    RingMedians(modulus, 1, W, std::min(W / 2, H / 2 + 1), medians);
    if (!medians.empty())
        medians[0] = 0.0f;
    const int limit = W / 2;
    float* copy = scratch.Data();
    RunRowBlocks(H, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            // Indices past the middle stand for negative frequencies: with H = 8, row 4 stays 4
            // and row 5 becomes -3. Without this the rings would not be centred on the zero
            // frequency.
            const int v = i > H / 2 ? i - H : i;
            for (int j = 0; j < W; ++j) {
                const int u = j > W / 2 ? j - W : j;
                const int r = RoundFloatToInt(std::sqrt(float(u * u + v * v)));
                const std::size_t p = std::size_t(i) * W + std::size_t(j);
                const float m = modulus[p];
                // Both parts shrink by the same factor, which keeps the phase: a modulus of 10
                // over a median of 4 gives f = 0.4 and a new modulus of 4. Frequencies at radius W
                // / 2 or beyond, such as the corners, pass uncapped. Testing r first keeps them
                // from indexing medians.
                if (r < limit && m > medians[std::size_t(r)]) {
                    const float f = medians[std::size_t(r)] / m;
                    t[2 * p] *= f;
                    t[2 * p + 1] *= f;
                }
                copy[2 * p] = t[2 * p];
                copy[2 * p + 1] = -t[2 * p + 1];
            }
        }
    });
    // With the zero frequency cleared in the copy too, the filtered image averages 0, so its
    // minimum is not above 0 and t[0] below does not come out negative.
    t[0] = t[1] = copy[0] = copy[1] = 0.0f;
    // Making the image non-negative moves only the zero frequency: -n x its
    // minimum. The image is the inverse transform, taken as the forward
    // transform of the conjugate (real parts agree) so one plan serves both.
    ForwardFFTOfBuffer(copy, W, H);
    // One slot per row lets the parallel blocks record their minima without sharing a variable.
    std::vector<float> minima(std::size_t(H), INFINITY);
    RunRowBlocks(H, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            float m = INFINITY;
            for (std::size_t p = std::size_t(i) * W; p < std::size_t(i + 1) * W; ++p)
                m = std::min(m, copy[2 * p]);
            minima[std::size_t(i)] = m;
        }
    });
    // The second transform is not normalised, so its values are count times the pixels. A raw
    // minimum of -32 in a 4 x 4 image means a pixel of -2, and lifting all 16 pixels by 2 adds 32
    // to the zero frequency.
    const float minimum = *std::min_element(minima.begin(), minima.end()) / float(count);
    t[0] = -minimum * float(count);
    return true;
}

// Hands the pooled buffer's content over as an ordinary vector. A failed vector allocation is
// reported like the other memory failures instead of leaving as an exception.
bool BackgroundFreeTransform(const TImage& image, std::vector<float>& transform, QString& error)
{
    TFocusTransformBuffer buffer;
    if (!BackgroundFreeTransform(image, buffer, error))
        return false;
    try {
        transform.assign(buffer.Data(), buffer.Data() + buffer.Size());
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    return true;
}

// The spectrum is taken as it is: no background is removed and the zero frequency stays, unlike
// for a real image.
bool CopyComplexImageTransform(const TImage& image, TFocusTransformBuffer& transform, QString& error)
{
    const std::size_t floats = 2 * std::size_t(image.Width()) * std::size_t(image.Height());
    if (!image.IsComplex() || !image.HasPixels() || !transform.Allocate(floats)) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    const float* data = image.GetArray()->Data();
    const int H = image.Height();
    const std::size_t rowFloats = 2 * std::size_t(image.Width());
    float* t = transform.Data();
    RunRowBlocks(H, [&](int begin, int end) {
        std::copy(data + std::size_t(begin) * rowFloats, data + std::size_t(end) * rowFloats,
                  t + std::size_t(begin) * rowFloats);
    });
    return true;
}

bool PrepareFocusTransform(const TImage& image, TFocusWorkingValues& v, TFocusTransformBuffer& buffer,
                           QString& error)
{
    const int N = image.Width();
    const int unit = image.GetCalibrationUnit();
    const float xs = image.XScale();
    const auto badScale = [&error] {
        error = QStringLiteral("The image scale must be positive to measure its focus.");
        return false;
    };
    if (image.IsComplex()) {
        // A transform already: its reciprocal calibration gives the step.
        float step;
        // A scale of exactly 1 or an empty unit counts as uncalibrated, and the step then follows
        // from the working pixel size. Otherwise the scale is the step itself; 0.02 1/nm becomes
        // 0.002 1/A.
        if (xs == 1.0f || image.YScale() == 1.0f || image.XUnit().isEmpty()) {
            step = float(1.0 / (double(N) * double(v.pixelSizeX)));
        } else {
            step = image.YScale();
            if (unit == kUnitReciprocalNanometre)
                step /= 10.0f;
        }
        v.frequencyStep = step;
        v.pixelSizeX = v.pixelSizeY = 1.0f / step;
        if (!(step > 0) || !std::isfinite(step))
            return badScale();
        return CopyComplexImageTransform(image, buffer, error);
    }
    // An image calibrated in A or nm overrides the working pixel size (0.2 nm gives 2 A, and a
    // width of 1024 then a step of 0.000488 1/A). The choice is written back to v, so a later
    // image without a length unit inherits it.
    float px = v.pixelSizeX;
    if (unit == kUnitAngstrom)
        px = xs;
    else if (unit == kUnitNanometre)
        px = 10.0f * xs;
    v.pixelSizeX = v.pixelSizeY = px;
    v.frequencyStep = float(1.0 / (double(N) * double(px)));
    if (!(v.frequencyStep > 0) || !std::isfinite(v.frequencyStep))
        return badScale();
    return BackgroundFreeTransform(image, buffer, error);
}

// Follows the same stages as AnalyseImageFocus without the picture, but here missing peaks or a
// missing numbering also return false. The estimate and v.lastFocus are written on success alone,
// whereas the calibration in v may change before a failure.
bool EstimateFocus(const TImage& image, TFocusWorkingValues& v, TFocusEstimate& estimate, QString& error,
                   const TFocusReport& report)
{
    using namespace focusestimate;
    if (!image.HasPixels()) {
        error = QStringLiteral("The image has no pixels.");
        return false;
    }
    const int N = image.Width(), M = image.Height();
    TFocusTransformBuffer buffer;
    if (!PrepareFocusTransform(image, v, buffer, error))
        return false;
    std::vector<float> profile;
    int count = 0;
    float noise = 0;
    QString detail;
    if (!FindNoiseProfile(buffer.Data(), N, M, v, profile, count, noise, detail)) {
        // The stage's own message may already name it.
        error = detail.startsWith(kSpectrumFailed) ? detail : kSpectrumFailed + QStringLiteral(": ") + detail;
        return false;
    }
    if (count == 0) {
        error = kNoDataPoints;
        return false;
    }
    TRingPeakList peaks;
    FindRingPeaks(profile, count, v, peaks, report);
    if (peaks.Count() == 0) {
        error = kNoPeaks;
        return false;
    }
    TFocusFromRings rings;
    if (!FocusFromRingPeaks(peaks, v, rings, report)) {
        error = kNoAssignment;
        return false;
    }
    v.lastFocus = rings.focus;
    estimate.focus = rings.focus;
    estimate.sigma = rings.sigma;
    estimate.positive = rings.positive;
    estimate.ringsUsed = rings.ringsUsed;
    return true;
}

// Images are measured strictly in turn, because the search window of one depends on the focus of
// the one before. An image without a focus takes over the previous value and the series goes on;
// an unreadable one ends it with false, keeping the entries made so far.
bool RunFocusSeries(const TFocusSearchRecord& record, TFocusWorkingValues& v, const TSeriesImageSource& source,
                    std::vector<TFocusSeriesEntry>& entries, QString& error, const TFocusSeriesHooks& hooks)
{
    entries.clear();
    if (!ValidateFocusSearchRecord(record, error))
        return false;
    if (!source) {
        error = QStringLiteral("The series has no images to read.");
        return false;
    }
    const int n = std::max(0, record.numRecordedImages);
    // The window reaches two variances either side of the centre: a start of -600 with a variance
    // of 100 searches -800 to -400.
    v.lastFocus = record.focusStart;
    v.maxFocus = record.focusStart + 2 * record.focusVariance;
    v.minFocus = record.focusStart - 2 * record.focusVariance;
    entries.reserve(std::size_t(n));
    for (int l = 0; l < n; ++l) {
        // The stop flag is polled between images, so a measurement under way is finished first.
        // Stopping still returns true, with fewer entries than images.
        if (hooks.stop && hooks.stop->load())
            break;
        QString readError;
        std::unique_ptr<TImage> image = source(l, readError);
        if (!image || !image->HasPixels()) {
            error = readError.isEmpty() ? QStringLiteral("Unable to read image %1 of the series").arg(l + 1) : readError;
            return false;
        }
        TFocusSeriesEntry entry;
        TFocusEstimate estimate;
        QString problem;
        const bool found = EstimateFocus(*image, v, estimate, problem);
        // An image without a focus is logged with the fall-back values.
        if (hooks.log)
            hooks.log(QString::asprintf("Suggested Focus value for Image # %d : %.0f; Sigma : %.2f\n", l + 1,
                                        found ? double(estimate.focus) : -600.0,
                                        found ? double(estimate.sigma) : 10.0));
        const float previous = l > 0 ? entries.back().focus : record.focusStart;
        if (found) {
            entry.found = true;
            entry.sigma = estimate.sigma;
            entry.focus = estimate.focus;
            // A rejected jump repeats the previous focus in the entry but keeps found and sigma.
            // v.lastFocus still holds the new estimate, so the next window follows that and not
            // the entry. The first image has no predecessor and is not tested.
            if (l > 0 && std::fabs(estimate.focus - previous) > kFocusSeriesMaxJump) {
                entry.focus = previous;
                entry.jumpRejected = true;
            }
        } else {
            entry.focus = previous;
            entry.problem = problem;
            // The user is told as for one image; a ring list without a
            // numbering only falls back, as there.
            if (problem != focusestimate::kNoAssignment)
                ShowAlert(problem);
        }
        entries.push_back(entry);
        // The next search is centred one step on from the focus just found
        // (or from the previous centre when nothing was found).
        v.lastFocus += record.focusStep;
        v.maxFocus = v.lastFocus + 2 * record.focusVariance;
        v.minFocus = v.lastFocus - 2 * record.focusVariance;
        if (hooks.progress)
            hooks.progress(l + 1, n);
    }
    // True means the series was read, not that a focus was found; callers must look at found in
    // the entries.
    return true;
}
