/*
 * Pairs neighbouring peaks and fits each pair as two Gaussians on a shared baseline. PairPeaks
 * lays the two peaks of a pair side by side in a new array, and FitPairs then takes that array
 * through three passes. The first gathers pixels and starting values into one TPairJob per pair,
 * the second fits the jobs in parallel, and the third judges the results in pair order and fills
 * the table. Logging and table rows stay out of the parallel pass, so their order does not depend
 * on the thread count. The two public fits differ only in the flag they hand to FitPairs.
 */
#include "peaks/PairPeakFits.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/FitBorderSkips.h"
#include "peaks/FitImage.h"
#include "peaks/FitPixelOrder.h"
#include "peaks/FitResultTable.h"
#include "peaks/ParallelFits.h"
#include "peaks/PeakFitDrivers.h"
#include "peaks/TPeakArray.h"

// The search is greedy and takes the first free peak in range, not the nearest. With maxSeparation
// 10 and peaks at x = 0, 8 and 3 on one line, 0 pairs with 8 and 3 is left over. Looking forward
// only is enough, because an earlier peak that is still free has already been compared with this
// one.
std::unique_ptr<TPeakArray> PairPeaks(const TPeakArray& peaks, short maxSeparation, bool unresolvedPeaks, short dx,
                                      short dy)
{
    const int n = std::min<int>(peaks.count, int(std::min({peaks.x.size(), peaks.y.size(), peaks.value.size()})));
    std::vector<bool> used(std::size_t(std::max(0, n)), false);
    // A guessed partner can double the entries; without guesses each peak is used at most once, so
    // n entries are enough.
    auto out = std::make_unique<TPeakArray>(unresolvedPeaks ? 2 * n : n);
    out->minima = unresolvedPeaks ? 0 : peaks.minima;
    int pairs = 0;
    std::size_t next = 0;
    auto put = [&](float x, float y, float v) {
        out->x[next] = x;
        out->y[next] = y;
        out->value[next] = v;
        ++next;
    };
    for (int j = 0; j < n; ++j) {
        if (used[std::size_t(j)])
            continue;
        const float xj = peaks.x[std::size_t(j)], yj = peaks.y[std::size_t(j)];
        int partner = -1;
        for (int i = j + 1; i < n && partner < 0; ++i) {
            if (used[std::size_t(i)])
                continue;
            const float ddx = peaks.x[std::size_t(i)] - xj, ddy = peaks.y[std::size_t(i)] - yj;
            if (std::sqrt(ddx * ddx + ddy * ddy) < float(maxSeparation))
                partner = i;
        }
        if (partner >= 0) {
            put(xj, yj, peaks.value[std::size_t(j)]);
            put(peaks.x[std::size_t(partner)], peaks.y[std::size_t(partner)], peaks.value[std::size_t(partner)]);
            used[std::size_t(j)] = used[std::size_t(partner)] = true;
            ++pairs;
        } else if (unresolvedPeaks) {
            // With dx = 3 and dy = 0, a lone peak of value 100 at (20, 30) gets a partner of value
            // 80 at (23, 30).
            put(xj, yj, peaks.value[std::size_t(j)]);
            put(xj + dx, yj + dy, 0.8f * peaks.value[std::size_t(j)]);
            used[std::size_t(j)] = true;
            ++pairs;
        }
    }
    out->count = pairs; // pairs, not entries
    return out;
}

namespace {

// Holds what one fit reads and writes, so that fits can run side by side. Value i of data lies at
// the position in coordinates (i, 0) and (i, 1). The first m points were gathered around the first
// peak, the rest around the second. Parameters count from a[1]; a[0] stays unused.
struct TPairJob {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int m = 0; // points of the first peak
    std::vector<float> data;
    TArray coordinates;
    double a[10] = {};
    double chisq = 0.0;
    bool ok = false;
    TPairJob(int capacity) : coordinates(std::max(1, capacity), 2, TArray::kReal) {}
};

std::unique_ptr<TImage> FitPairs(const TImage* image, const TPeakArray* peaks, short estimateNumPixelsAcross,
                                 short minNumberOfPixelsInPeak, short maxSeparation, int maxNumIterations,
                                 bool unresolvedPeaks, short dx, short dy, QString* message, int threads, bool equal)
{
    // Lets a check set the message, if the caller wants one, and return null in a single
    // statement.
    auto say = [&](const char* text) -> std::unique_ptr<TImage> {
        if (message)
            *message = QString::fromLatin1(text);
        return nullptr;
    };
    if (!peaks)
        return say("No double peaks were found");
    if (estimateNumPixelsAcross <= 3)
        return say("Peak Size is too small");
    if (estimateNumPixelsAcross > kMaxFitBox)
        return say(FitBoxTooLargeMessage());
    // Ten is the smallest accepted number, one more than the nine parameters of the fit with two
    // widths.
    if (minNumberOfPixelsInPeak <= 9)
        return say("Number pf pixels per Peak is too small");
    TFitImage values;
    if (!values.Load(image))
        return nullptr;
    const auto pairs = PairPeaks(*peaks, maxSeparation, unresolvedPeaks, dx, dy);
    if (!pairs || pairs->count == 0)
        return say("No double peaks were found");

    // The pixel order is stored in box coordinates, so h is subtracted to get offsets from the
    // peak: for a box of 7, h is 3 and the entry (3, 3) is the peak itself.
    const int box = estimateNumPixelsAcross, h = box / 2;
    TFitPixelOrder order;
    BuildFitPixelOrder(&order, box, FitPixelTarget(box), kSpiralPixelOrder);
    const int target = std::min(FitPixelTarget(box), order.Count());
    const int minPixels = std::min<int>(minNumberOfPixelsInPeak, target);
    // Flanks need strictly lower neighbours here; every peak is gathered on
    // the same markers, so none are cleared.
    values.Mark(false, true);
    const int W = values.Width(), H = values.Height();

    std::vector<TPairJob> jobs;
    int atBorder = 0;
    for (int p = 0; p < pairs->count; ++p) {
        TPairJob j(2 * target);
        j.x1 = RoundToInt(pairs->x[std::size_t(2 * p)]);
        j.y1 = RoundToInt(pairs->y[std::size_t(2 * p)]);
        j.x2 = RoundToInt(pairs->x[std::size_t(2 * p + 1)]);
        j.y2 = RoundToInt(pairs->y[std::size_t(2 * p + 1)]);
        // With h = 3 and a width of 64, x may run from 4 to 60. One peak outside is enough to skip
        // the pair, and the test must stay ahead of the first pixel read below.
        auto inside = [&](int x, int y) { return h < x && x < W - h && h < y && y < H - h; };
        if (!inside(j.x1, j.y1) || !inside(j.x2, j.y2)) {
            ++atBorder;
            continue;
        }
        if (!j.coordinates.HasData())
            continue;
        // Both calls of gather lower this one value, so it ends as the common baseline, and the
        // amplitudes can be formed only after the second call.
        float b = values.At(j.x1, j.y1);
        // Starting widths from the half height of each peak (5 without one):
        // a start far wider than the peaks sent fits of close pairs astray.
        double widths[2] = {5.0, 5.0};
        int which = 0;
        // Appends the pixels around one peak, going on until it has both minPixels points and four
        // flank pixels. With minPixels 20 and the fourth flank at point 27 it stops after 27; with
        // the fourth flank at point 12 it still goes on to 20. Running out of target pixels or
        // leaving the image ends it sooner. A pixel close to both peaks is stored once for each.
        auto gather = [&](int cx, int cy) {
            int taken = 0, flanks = 0;
            THalfHeightWidth estimate(values.At(cx, cy), values.SquareExtreme(cx, cy, h, false), false);
            for (int k = 0; k < target; ++k) {
                if (!(taken < minPixels || flanks < 4))
                    break;
                const int px = cx + order.first[std::size_t(k)] - h, py = cy + order.second[std::size_t(k)] - h;
                if (!values.Inside(px, py))
                    break;
                if (values.Marker(px, py) == 2)
                    ++flanks;
                const float v = values.At(px, py);
                const int index = int(j.data.size());
                j.data.push_back(v);
                *j.coordinates.At(index, 0) = float(px);
                *j.coordinates.At(index, 1) = float(py);
                b = std::min(b, v);
                ++taken;
                // The radius is looked up one entry ahead, so the last entry of the order has none
                // to pass.
                if (k + 1 < order.Count())
                    estimate.See(v, std::hypot(double(order.first[std::size_t(k) + 1] - h),
                                               double(order.second[std::size_t(k) + 1] - h)));
            }
            if (estimate.width > 0.0)
                widths[which] = estimate.width;
            ++which;
            return taken;
        };
        // The first peak must be gathered first, because the fit takes the leading j.m points as
        // belonging to it.
        j.m = gather(j.x1, j.y1);
        gather(j.x2, j.y2);
        const double P1 = values.At(j.x1, j.y1), P2 = values.At(j.x2, j.y2);
        // Slots 1 to 7 are the same in both models: centre 1, width 1, baseline, amplitude 1,
        // centre 2. After them the equal model has only amplitude 2 in slot 8, while the other has
        // width 2 in slot 8 and amplitude 2 in slot 9. The table rows below rely on this layout.
        double* a = j.a;
        a[1] = j.x1;
        a[2] = j.y1;
        a[3] = widths[0];
        a[4] = b;
        a[5] = P1 - b;
        a[6] = j.x2;
        a[7] = j.y2;
        if (equal) {
            a[8] = P2 - b;
        } else {
            a[8] = widths[1];
            a[9] = P2 - b;
        }
        jobs.push_back(std::move(j));
    }

    // The jobs vector no longer grows here, so references and pointers into it stay valid. Each
    // call writes to its own job and workspace; the pixel order is shared by all of them.
    RunFitsInParallel(int(jobs.size()), threads, [&](int i) {
        TPairJob& j = jobs[std::size_t(i)];
        TFitWorkspace ws;
        ws.boxSize = box;
        ws.pixelTarget = target;
        ws.minPixels = short(minPixels);
        ws.numParameters = short(equal ? 8 : 9);
        ws.pixelOrder = &order;
        ws.coordinates = &j.coordinates; // the first n columns hold the gathered points

        const int n = int(j.data.size());
        j.ok = equal ? FitDoubleGaussianEqualSigma(ws, j.data.data(), n, &j.chisq, j.a, j.m, maxNumIterations)
                     : FitDoubleGaussian(ws, j.data.data(), n, &j.chisq, j.a, j.m, maxNumIterations);
    });

    TFitResultTable table(equal ? 9 : 10);
    for (const TPairJob& j : jobs) {
        // A chisq of 300 over 50 points gives 6 and can pass; 600 gives 12 and is rejected.
        const double perPixel = j.chisq / double(std::max<std::size_t>(1, j.data.size()));
        AppendLineToLog(QString::asprintf("Fitted Pair #%d (chisq=%.4f)", table.Rows() + 1, perPixel));
        const double* a = j.a;
        const bool near = std::fabs(float(a[1] - j.x1)) < 4.0f && std::fabs(float(a[2] - j.y1)) < 4.0f
                          && std::fabs(float(a[6] - j.x2)) < 4.0f && std::fabs(float(a[7] - j.y2)) < 4.0f;
        // Written as a negated condition so that a fit ending in NaN is rejected too, since
        // comparisons with NaN are false.
        if (!(j.ok && near && perPixel < 10.0))
            continue;
        // A Gaussian depends on the square of its width, so a fit may end with a negative one; the
        // table gets its magnitude.
        if (equal)
            table.AddRow({a[1], a[2], a[5], a[6], a[7], a[8], std::fabs(a[3]), a[4], perPixel});
        else
            table.AddRow({a[1], a[2], a[5], std::fabs(a[3]), a[6], a[7], a[9], std::fabs(a[8]), a[4], perPixel});
    }
    LogPeaksSkippedAtTheBorder(atBorder, pairs->count, h, "pairs of peaks");
    return table.ToImage();
}

} // namespace

std::unique_ptr<TImage> FitDoublePeaks(const TImage* image, const TPeakArray* peaks, float,
                                       short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                       short maxSeparation, int maxNumIterations, bool unresolvedPeaks, short dx,
                                       short dy, QString* message, int threads)
{
    // The last argument, false, gives each peak its own width.
    return FitPairs(image, peaks, estimateNumPixelsAcross, minNumberOfPixelsInPeak, maxSeparation, maxNumIterations,
                    unresolvedPeaks, dx, dy, message, threads, false);
}

std::unique_ptr<TImage> FitDoublePeaksEqualSigma(const TImage* image, const TPeakArray* peaks, float,
                                                 short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                                 short maxSeparation, int maxNumIterations, bool unresolvedPeaks,
                                                 short dx, short dy, QString* message, int threads)
{
    // The last argument, true, makes both peaks share one width, which starts from the estimate of
    // the first peak.
    return FitPairs(image, peaks, estimateNumPixelsAcross, minNumberOfPixelsInPeak, maxSeparation, maxNumIterations,
                    unresolvedPeaks, dx, dy, message, threads, true);
}
