/*
 * Fits a dome with a central dip to a square box of pixels around each listed peak. The work has
 * three stages: the pixels and start values are gathered into jobs in list order, the jobs are
 * fitted in parallel, and the results are judged one after another. Workers write to their own job
 * alone, so log lines and table rows follow the list order whatever the thread count.
 */
#include "peaks/DonutFits.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TImage.h"
#include "peaks/FitImage.h"
#include "peaks/FitPixelOrder.h"
#include "peaks/FitResultTable.h"
#include "peaks/ParallelFits.h"
#include "peaks/PeakFitDrivers.h"
#include "peaks/TPeakArray.h"

namespace {

// One box to fit, with its own pixel copy. Parameters sit in a[1] to a[7]; a[0] is left unused.
struct TDonutJob {
    int x = 0, y = 0;
    std::vector<float> data;
    double a[8] = {};
    double chisq = 0.0;
    bool ok = false;
};

} // namespace

std::unique_ptr<TImage> FitDonuts(const TImage* image, const TPeakArray* peaks, float maxChiSquare,
                                  short estimateNumPixelsAcross, int maxNumIterations, QString* message, int threads)
{
    if (estimateNumPixelsAcross < 10 || estimateNumPixelsAcross > kMaxFitBox) {
        if (message)
            *message = estimateNumPixelsAcross < 10 ? QStringLiteral("Peak Size is too small")
                                                    : QString::fromLatin1(FitBoxTooLargeMessage());
        return nullptr;
    }
    TFitImage values;
    if (!peaks || !values.Load(image))
        return nullptr;
    const int box = estimateNumPixelsAcross, h = box / 2;
    TFitPixelOrder order;
    BuildFitPixelOrder(&order, box, FitPixelTarget(box), kSpiralPixelOrder);
    // The order may hold fewer pixels than the target, so the smaller count bounds the reads from
    // it.
    const int n = std::min(FitPixelTarget(box), order.Count());
    TFitWorkspace ws;
    ws.boxSize = box;
    ws.pixelTarget = n;
    ws.numParameters = 7;
    ws.pixelOrder = &order;

    std::vector<TDonutJob> jobs;
    // The count is cut to the shortest of the three arrays, so a count larger than the stored data
    // cannot index past them.
    const int count = std::min<int>(peaks->count, int(std::min({peaks->x.size(), peaks->y.size(), peaks->value.size()})));
    for (int i = 0; i < count; ++i) {
        TDonutJob j;
        j.x = RoundToInt(peaks->x[std::size_t(i)]);
        j.y = RoundToInt(peaks->y[std::size_t(i)]);
        // Both comparisons are strict: a box of 10 has h = 5 and admits x from 6 to Width() - 6.
        if (!(h < j.x && j.x < values.Width() - h && h < j.y && j.y < values.Height() - h))
            continue;
        // The start comes from the pixels alone: a list value may be stale
        // or belong to another form of the image.
        float top = std::numeric_limits<float>::lowest();
        for (int k = 0; k < n; ++k) {
            const float v = values.At(j.x + order.first[std::size_t(k)] - h, j.y + order.second[std::size_t(k)] - h);
            j.data.push_back(v);
            top = std::max(top, v);
        }
        // A dome of height 2B falling to about 1.5B at the box edge, with a
        // dip of depth B and width 5 at its centre.
        const double B = top;
        j.a[1] = j.a[2] = h;
        j.a[3] = j.a[5] = -2.0 * B / (double(box) * box);
        j.a[4] = 2.0 * B;
        j.a[6] = -B;
        j.a[7] = 5.0;
        jobs.push_back(std::move(j));
    }
    RunFitsInParallel(int(jobs.size()), threads, [&](int i) {
        TDonutJob& j = jobs[std::size_t(i)];
        j.ok = FitPeakModel(ws, j.data.data(), int(j.data.size()), &j.chisq, j.a, maxNumIterations, kDonutPeak);
    });

    TFitResultTable table(10);
    const double K = h;
    for (const TDonutJob& j : jobs) {
        // Dividing by the pixel count makes maxChiSquare independent of the box size.
        const double perPixel = j.chisq / double(std::max<std::size_t>(1, j.data.size()));
        // Every ring fitted is logged, an accepted or rejected one alike.
        AppendLineToLog(QString::asprintf("Fitted Peak #%d (chisq=%.4f)", table.Rows() + 1, perPixel));
        const double* a = j.a;
        // The fitted centre must stay within 4 pixels of the box centre on each axis. NaN
        // parameters fail these comparisons and are rejected as well.
        if (!(j.ok && K - 4 < a[1] && a[1] < K + 4 && K - 4 < a[2] && a[2] < K + 4 && perPixel < double(maxChiSquare)))
            continue;
        // Fitted centres are in box coordinates, hence the - K: with j.x = 50, K = 10 and a[1] =
        // 10.3 the ring lies at x = 50.3. The top a[4] goes before the curvature a[3].
        table.AddRow({double(j.x), double(j.y), j.x + a[1] - K, j.y + a[2] - K, a[4], a[3], a[5], a[6], a[7], perPixel});
    }
    return table.ToImage();
}
