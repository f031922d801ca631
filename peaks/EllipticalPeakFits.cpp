/*
 * Fits elliptical Gaussians to listed peaks, either to real values or to the squared modulus of a
 * complex image. One routine serves both: it walks the list serially, collects pixels along a
 * spiral around each peak and derives start values, then hands batches of jobs to parallel fits.
 * The walk must stay serial because the peak orientation and the width estimates pass from one
 * peak to the next. Each batch is judged in job order, which keeps the log, the table and the
 * returned peak list in step with each other.
 */
#include "peaks/EllipticalPeakFits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/TSpiral.h"
#include "peaks/FitBorderSkips.h"
#include "peaks/FitImage.h"
#include "peaks/FitPixelOrder.h"
#include "peaks/FitResultTable.h"
#include "peaks/ParallelFits.h"
#include "peaks/PeakFitDrivers.h"
#include "peaks/TPeakList.h"

namespace {

// Jobs carry copies of their pixels, so fitting in batches bounds the memory a long list needs.
constexpr int kEllipseBatch = 1024;

// The source pointer is borrowed from the input list and is read again when the job is judged, so
// the list must stay unchanged until then. Parameters count from a[1]; the complex fit uses them
// up to a[12].
struct TEllipseJob {
    int x = 0, y = 0;
    const TPeak* source = nullptr;
    std::vector<double> data;
    double a[13] = {};
    double chisq = 0.0;
    bool ok = false;
};

// One part (real or imaginary) of the peaks: its values, orientation and
// running width estimate.
struct TEllipsePart {
    std::vector<float> values; // W x H
    bool dip = false;
    double width = 0.0;
    float At(int x, int y, int w) const { return values[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    // Mean over a square clipped to the image. The upper ends are exclusive, so r = 4 covers 8 x 8
    // pixels, from x - 4 to x + 3.
    double SquareMean(int x, int y, int r, int w, int h) const
    {
        double s = 0.0;
        long long n = 0;
        for (int j = std::max(0, y - r); j < std::min(h, y + r); ++j)
            for (int i = std::max(0, x - r); i < std::min(w, x + r); ++i, ++n)
                s += At(i, j, w);
        return n ? s / double(n) : 0.0;
    }
    // The value farthest on the background side: the largest for a dip, the smallest for a peak.
    // It depends on dip, which must be settled before the call.
    float SquareExtreme(int x, int y, int r, int w, int h) const
    {
        float e = dip ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        for (int j = std::max(0, y - r); j < std::min(h, y + r); ++j)
            for (int i = std::max(0, x - r); i < std::min(w, x + r); ++i)
                e = dip ? std::max(e, At(i, j, w)) : std::min(e, At(i, j, w));
        return e;
    }
};

// The complex flag selects the parameter count, the table width, the source of the peak values and
// the model. The early failures return before *fitted is assigned, so the caller's list is then
// untouched.
std::unique_ptr<TImage> FitEllipses(const TImage* image, const TPeakList* list, std::unique_ptr<TPeakList>* fitted,
                                    float maxChiSquare, short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                    int maxNumIterations, QString* message, int threads, bool complex)
{
    if (!image || !image->HasPixels() || !list) {
        if (message)
            *message = QStringLiteral("peakList associated Image == nullptr");
        return nullptr;
    }
    if (complex && !image->IsComplex()) {
        if (message)
            *message = QStringLiteral("The image is not complex");
        return nullptr;
    }
    if (estimateNumPixelsAcross > kMaxFitBox) {
        if (message)
            *message = QString::fromLatin1(FitBoxTooLargeMessage());
        return nullptr;
    }
    // The spiral radius never falls below 20: a size of 30 still gives 20, while 60 gives 30.
    const int R = estimateNumPixelsAcross < 41 ? 20 : estimateNumPixelsAcross / 2;
    const TSpiral spiral(R);
    TFitWorkspace ws;
    ws.spiral = &spiral;
    ws.numParameters = short(complex ? 12 : 7);
    // Clamping to the spiral's length keeps the pixel minimum reachable, and at least one pixel is
    // required.
    const int minPixels = std::clamp<int>(minNumberOfPixelsInPeak, 1, spiral.Count());
    ws.minPixels = short(minPixels);

    TFitImage markers;
    TEllipsePart re, im;
    const TArray* array = image->GetArray();
    const int W = array->Width(), H = array->Height();
    try {
        re.values.resize(std::size_t(W) * H);
        if (complex)
            im.values.resize(std::size_t(W) * H);
    } catch (const std::bad_alloc&) {
        // Emptying the array sends a failed allocation, of either part, through the same check as
        // a failed load.
        re.values.clear();
    }
    if (re.values.empty() || !markers.Load(image)) {
        if (message)
            *message = QStringLiteral("Not enough memory to fit the peaks");
        return nullptr;
    }
    markers.Mark(!complex && list->minima != 0, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float* p = array->At(x, y);
            re.values[std::size_t(y) * W + x] = p[0];
            if (complex)
                im.values[std::size_t(y) * W + x] = p[1];
        }

    auto result = std::make_unique<TPeakList>();
    TFitResultTable table(complex ? 15 : 10);
    // Orientation is decided once, at the first peak clear of the border, and then holds for the
    // whole list.
    bool oriented = false;
    std::vector<TEllipseJob> jobs;

    auto judge = [&](const TEllipseJob& j) {
        const double perPixel = j.chisq / double(std::max<std::size_t>(1, j.data.size()));
        // Every fit is logged; a rejected one is followed by the reason.
        AppendLineToLog(QString::asprintf("Fitted Peak #%d (chisq=%.4f)", table.Rows() + 1, perPixel));
        const double* a = j.a;
        // A fit passes with a nonzero height, a shift below 8 pixels on each axis and a mean
        // squared residual under the limit. NaN in any of these fails its comparison.
        const bool accepted = j.ok && std::fabs(a[3]) > 0.0 && std::fabs(a[1]) < 8.0 && std::fabs(a[2]) < 8.0
                              && perPixel < double(maxChiSquare);
        if (!accepted) {
            // A rejected complex fit adds no reason line; the messages below belong to the real
            // fit.
            if (complex)
                return;
            if (!j.ok)
                AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED  - NR_ERROR\n", j.x, j.y));
            else if (std::fabs(a[1]) > 8.0)
                AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater "
                                              "than allowed\n",
                                              j.x, j.y, std::fabs(a[1])));
            else if (std::fabs(a[2]) > 8.0)
                AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater "
                                              "than allowed\n",
                                              j.x, j.y, std::fabs(a[2])));
            else if (double(maxChiSquare) < perPixel || !std::isfinite(perPixel))
                AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)\n",
                                              j.x, j.y, perPixel, double(maxChiSquare)));
            return;
        }
        // The spiral is centred on the peak pixel, so a[1] and a[2] are offsets from it and need
        // no box correction.
        const double fx = j.x + a[1], fy = j.y + a[2];
        if (complex)
            table.AddRow({double(j.x), double(j.y), fx, fy, a[3], std::fabs(a[4]), std::fabs(a[5]), std::fabs(a[6]),
                          a[7], a[8], std::fabs(a[9]), std::fabs(a[10]), std::fabs(a[11]), a[12], perPixel});
        else
            table.AddRow({double(j.x), double(j.y), fx, fy, a[3], std::fabs(a[4]), std::fabs(a[5]), std::fabs(a[6]),
                          a[7], perPixel});
        // The copy keeps the other fields of the listed peak; just its position is replaced by the
        // fitted one.
        TPeak peak = *j.source;
        peak.x = fx;
        peak.y = fy;
        result->AddPeak(&peak);
    };
    // Fits every waiting job, then judges them on the calling thread. Judging appends to the table
    // and the result list, which the workers must not touch.
    auto flush = [&] {
        RunFitsInParallel(int(jobs.size()), threads, [&](int i) {
            TEllipseJob& j = jobs[std::size_t(i)];
            const int n = int(j.data.size());
            j.ok = complex ? FitComplexEllipticalGaussian(ws, j.data.data(), n, &j.chisq, j.a, maxNumIterations)
                           : FitEllipticalGaussian(ws, j.data.data(), n, &j.chisq, j.a, maxNumIterations);
        });
        for (const TEllipseJob& j : jobs)
            judge(j);
        jobs.clear();
    };

    int atBorder = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* peak = list->GetPeak(i);
        TEllipseJob j;
        j.x = RoundToInt(peak->x);
        j.y = RoundToInt(peak->y);
        j.source = peak;
        // This margin keeps the squares and the spiral of radius R inside the image, which At
        // needs since it does no bounds check.
        if (!(R < j.x && j.x < W - R && R < j.y && j.y < H - R)) {
            ++atBorder;
            continue;
        }
        // A complex peak needs a value for each part, so both are read from the pixels; the real
        // fit takes the value stored in the list.
        const float pRe = complex ? re.At(j.x, j.y, W) : peak->value;
        const float pIm = complex ? im.At(j.x, j.y, W) : 0.0f;
        if (!oriented) {
            // Surroundings brighter on average than the peak mean a dip: a peak value of 10 in a
            // square averaging 40 sets it.
            re.dip = re.SquareMean(j.x, j.y, 4, W, H) > double(pRe);
            if (complex)
                im.dip = im.SquareMean(j.x, j.y, 4, W, H) > double(pIm);
            oriented = true;
        }
        // These extremes cover the whole square and serve the width estimate. The running ones
        // below cover just the pixels taken into the fit and become its starting background.
        const float eRe = re.SquareExtreme(j.x, j.y, R, W, H);
        const float eIm = complex ? im.SquareExtreme(j.x, j.y, R, W, H) : 0.0f;
        float runRe = pRe, runIm = pIm;
        // The estimates carry over to a peak that gives none of its own.
        THalfHeightWidth widthRe(pRe, eRe, re.dip), widthIm(pIm, eIm, im.dip);
        widthRe.width = re.width;
        widthIm.width = im.width;
        int flanks = 0;
        for (int k = 0; k < spiral.Count(); ++k) {
            const int taken = int(j.data.size());
            // Collecting goes on until there are enough pixels and four flank markers. With a
            // minimum of 30, a fourth flank at pixel 50 gives 50 pixels, and one at pixel 12 gives
            // 30. The spiral's end stops it in either case.
            if (!(taken < minPixels || flanks < 4))
                break;
            const int px = j.x + spiral.dx[std::size_t(k)], py = j.y + spiral.dy[std::size_t(k)];
            if (markers.TakeMarker(px, py) == 2)
                ++flanks;
            const float vr = re.At(px, py, W), vi = complex ? im.At(px, py, W) : 0.0f;
            // The complex model is fitted to the squared modulus, so a pixel 3 + 4i enters as 25,
            // although its start values describe the two parts separately.
            j.data.push_back(complex ? double(vr) * vr + double(vi) * vi : double(vr));
            runRe = re.dip ? std::max(runRe, vr) : std::min(runRe, vr);
            if (complex)
                runIm = im.dip ? std::max(runIm, vi) : std::min(runIm, vi);
            // The width estimate is given the distance of the next spiral pixel, which the last
            // pixel does not have.
            if (k + 1 < spiral.Count()) {
                const double next = std::hypot(double(spiral.dx[std::size_t(k) + 1]), double(spiral.dy[std::size_t(k) + 1]));
                widthRe.See(vr, next);
                if (complex)
                    widthIm.See(vi, next);
            }
        }
        // Stored for the next peak, so the start values depend on the order of the list.
        re.width = widthRe.width;
        im.width = widthIm.width;
        // Without any estimate yet the width starts at 5 pixels.
        const double wr = re.width > 0.0 ? re.width : 5.0, wi = im.width > 0.0 ? im.width : 5.0;
        double* a = j.a;
        a[1] = a[2] = 0.0;
        // The height is signed. A peak of 100 over a lowest value of 20 starts at 80 on a
        // background of 20; a dip of 10 under a highest value of 60 starts at -50 on 60.
        a[3] = pRe - runRe;
        // Equal terms here and a zero between them start the fit from a round shape. The default
        // width of 5 gives 1 / 25 = 0.04.
        a[4] = a[6] = 1.0 / (wr * wr);
        a[5] = 0.0;
        a[7] = runRe;
        if (complex) {
            a[8] = pIm - runIm;
            a[9] = a[11] = 1.0 / (wi * wi);
            a[10] = 0.0;
            a[12] = runIm;
        }
        jobs.push_back(std::move(j));
        if (int(jobs.size()) >= kEllipseBatch)
            flush();
    }
    // Fits the last, partly filled batch. It has to come before the table and the list are handed
    // over.
    flush();
    LogPeaksSkippedAtTheBorder(atBorder, list->GetCount(), R);
    if (fitted)
        *fitted = std::move(result);
    return table.ToImage();
}

} // namespace

// Real form: 7 parameters and 10 table columns per accepted peak.
std::unique_ptr<TImage> FitEllipticalGaussians(const TImage* image, const TPeakList* list,
                                               std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                               short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                               int maxNumIterations, QString* message, int threads)
{
    return FitEllipses(image, list, fitted, maxChiSquare, estimateNumPixelsAcross, minNumberOfPixelsInPeak,
                       maxNumIterations, message, threads, false);
}

// Complex form: 12 parameters and 15 table columns. An image without an imaginary part is refused
// with a message.
std::unique_ptr<TImage> FitComplexEllipticalGaussians(const TImage* image, const TPeakList* list,
                                                      std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                                      short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                                      int maxNumIterations, QString* message, int threads)
{
    return FitEllipses(image, list, fitted, maxChiSquare, estimateNumPixelsAcross, minNumberOfPixelsInPeak,
                       maxNumIterations, message, threads, true);
}
