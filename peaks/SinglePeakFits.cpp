#include "peaks/SinglePeakFits.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ValueTypes.h"
#include "image/TImage.h"
#include "peaks/FitBorderSkips.h"
#include "peaks/FitImage.h"
#include "peaks/FitPipeline.h"
#include "peaks/FitPixelOrder.h"
#include "peaks/FitResultTable.h"
#include "peaks/PeakFitDrivers.h"
#include "peaks/RoundGaussianFit.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace {

enum class TEntry { Single, List, Array, Scan };

// Peaks gathered before their fits run together: on one thread few, so that
// the fits find the pixels gathering read still in the cache; on more, enough
// to keep the helpers busy while the next batch is gathered.
constexpr int kBatchOneThread = 64;
constexpr int kBatchThreads = 512;
// Log lines go out in blocks of about this many (a log window takes one block
// faster than thousands of lines).
constexpr int kLogBlock = 4096;

struct TBoxFitSetup {
    int box = 0, half = 0, target = 0, usable = 0, minPixels = 0, model = 0, ma = 0;
    TFitPixelOrder order;
    TFitWorkspace ws;
    // Offsets from a pixel to those within the box's reach, nearest first (ties
    // in row order): a disc's pixels are taken from them in nearly their order.
    std::vector<std::pair<int, int>> nearest;
    // The distance of pixel-order entry k + 1 from the box centre.
    std::vector<double> nextDistance;
};

struct TBoxFitJob {
    int x = 0, y = 0;
    const TPeak* source = nullptr; // the list's peak
    float value = 0.0f;            // the peak's value P
    std::vector<float> data;
    TFitPixelOrder order;          // box coordinates of the data, in data order
    double a[8] = {};
    double start[8] = {}; // the start values
    double chisq = 0.0;
    bool ok = false;
};

bool SetMessage(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return false;
}

bool PrepareBoxFit(TBoxFitSetup& s, short box, short minPixels, int model, TEntry entry, QString* message)
{
    if (box <= 3)
        return SetMessage(message, QStringLiteral("Peak Size is too small"));
    if (box > kMaxFitBox)
        return SetMessage(message, QString::fromLatin1(FitBoxTooLargeMessage()));
    if (minPixels <= 9)
        return SetMessage(message, entry == TEntry::Single
                                       ? QStringLiteral("Number of pixels per Peak is too small")
                                       : QStringLiteral("Number pf pixels per Peak is too small"));
    if (model < kGaussianPeak || model > kCosinePeak)
        return SetMessage(message, QStringLiteral("Unknown peak model %1").arg(model));
    s.box = box;
    s.half = box / 2;
    s.target = FitPixelTarget(box);
    BuildFitPixelOrder(&s.order, box, s.target, kSpiralPixelOrder);
    // Never more pixels than the data buffer holds or the order has cells.
    s.usable = std::min(s.target, s.order.Count());
    s.minPixels = std::min<int>(minPixels, s.usable);
    s.model = model;
    s.ma = PeakModelParameters(model);
    s.ws.boxSize = box;
    s.ws.minPixels = short(s.minPixels);
    s.ws.pixelTarget = s.target;
    s.ws.numParameters = short(s.ma);
    s.ws.pixelOrder = &s.order;
    for (int k = 0; k + 1 < s.order.Count(); ++k)
        s.nextDistance.push_back(std::hypot(double(s.order.first[std::size_t(k) + 1] - s.half),
                                            double(s.order.second[std::size_t(k) + 1] - s.half)));
    for (int oy = -box; oy <= box; ++oy)
        for (int ox = -box; ox <= box; ++ox)
            if (ox * ox + oy * oy <= box * box)
                s.nearest.push_back({ox, oy});
    std::stable_sort(s.nearest.begin(), s.nearest.end(), [](const auto& p, const auto& q) {
        return p.first * p.first + p.second * p.second < q.first * q.first + q.second * q.second;
    });
    return true;
}

struct TGatherRule {
    bool listRule = false;    // stop once minPixels were taken
    bool takeMaximum = false; // running extreme follows the maximum (minima form)
    // Width estimate of the list fit: null when not estimated.
    double* width = nullptr;
    bool dip = false;
    float boxExtreme = 0.0f;
};

// Takes pixel-order entries about (x, y) into job.data; answers the running
// extreme b of the values, starting at the peak's value.
float Gather(TFitImage& image, const TBoxFitSetup& s, TBoxFitJob& job, const TGatherRule& rule)
{
    job.data.clear();
    job.data.reserve(std::size_t(s.usable));
    job.order.first.clear();
    job.order.first.reserve(std::size_t(s.usable));
    job.order.second.clear();
    job.order.second.reserve(std::size_t(s.usable));
    float b = job.value;
    int flanks = 0;
    THalfHeightWidth estimate(job.value, rule.boxExtreme, rule.dip);
    if (rule.width)
        estimate.width = *rule.width;
    for (int k = 0; k < s.usable; ++k) {
        const int taken = int(job.data.size());
        if (rule.listRule) {
            if (taken >= s.minPixels || flanks >= 4)
                break;
        } else if (!(taken < s.minPixels || flanks < 4)) {
            break;
        }
        const int px = job.x + s.order.first[std::size_t(k)] - s.half;
        const int py = job.y + s.order.second[std::size_t(k)] - s.half;
        if (!image.Inside(px, py))
            continue; // outside the image (the whole box lies inside for every peak fitted)
        const float v = image.At(px, py);
        job.data.push_back(v);
        job.order.first.push_back(s.order.first[std::size_t(k)]);
        job.order.second.push_back(s.order.second[std::size_t(k)]);
        if (image.TakeMarker(px, py) == 2)
            ++flanks;
        b = rule.takeMaximum ? std::max(b, v) : std::min(b, v);
        if (rule.width && k + 1 < s.order.Count())
            estimate.See(v, s.nextDistance[std::size_t(k)]);
    }
    if (rule.width)
        *rule.width = estimate.width;
    return b;
}

// The Gaussian and exponential widths start at the peak's half-height radius;
// a fixed start of 5 pixels trapped fits in small boxes in a narrow local
// minimum. Without an estimate the width starts at 5.
double StartWidth(double estimate) { return estimate > 0.0 ? estimate : 5.0; }

void StartValues(const TBoxFitSetup& s, TBoxFitJob& job, float b, double width)
{
    const double c = s.half, P = job.value;
    double* a = job.a;
    switch (s.model) {
    case kGaussianPeak:
    case kExponentialPeak:
        a[1] = a[2] = c;
        a[3] = width;
        a[4] = b;
        a[5] = P - b;
        break;
    case kParaboloidPeak:
        a[1] = a[2] = c;
        a[3] = 200.0;
        a[4] = -(P - b);
        a[5] = a[6] = 1.0;
        break;
    case kConePeak:
        a[1] = a[2] = c + 0.1; // the apex has no derivative
        a[3] = a[4] = 1.0;
        a[5] = -20.0;
        a[6] = P;
        break;
    case kCosinePeak:
        a[1] = a[2] = c + 0.1;
        a[3] = -b;
        a[4] = P - b;
        a[5] = a[6] = 0.2;
        break;
    }
    std::copy(a, a + 8, job.start);
}

// The model fitted to a job's own data (their coordinates in its order).
bool FitJob(const TBoxFitSetup& s, TBoxFitJob& j, int maxNumIterations)
{
    TFitWorkspace ws = s.ws;
    ws.pixelOrder = &j.order;
    ws.pixelTarget = j.order.Count();
    return FitPeakModel(ws, j.data.data(), int(j.data.size()), &j.chisq, j.a, maxNumIterations, s.model);
}

// A fit stopped by the iteration limit or the chi-square rule may still be
// on its way: it is run again from where it stopped until its centre stays
// (a thousandth of a pixel), at most a few times.
void SettleFit(const TBoxFitSetup& s, TBoxFitJob& j, int maxNumIterations)
{
    for (int again = 0; j.ok && again < 8; ++again) {
        TBoxFitJob next;
        next.order = j.order;
        next.data = j.data;
        std::copy(j.a, j.a + 8, next.a);
        if (!FitJob(s, next, maxNumIterations))
            return; // the first result stands
        const double moved = std::hypot(next.a[1] - j.a[1], next.a[2] - j.a[2]);
        std::copy(next.a, next.a + 8, j.a);
        j.chisq = next.chisq;
        if (!(moved > 0.001))
            return;
    }
}

// The pixels of the box within r of (cx, cy) (box coordinates) that lie in the
// image, nearest first (ties in row order), as out's data; the cells of the
// box's outer row and column are left out, as the pixel order leaves them.
void CollectDisc(const TBoxFitSetup& s, const TFitImage& image, const TBoxFitJob& j, double cx, double cy, double r,
                 TBoxFitJob& out)
{
    // Distance, then row, then column: the key packs the row above the column.
    struct TCell {
        double d2;
        int key;
        bool operator<(const TCell& o) const { return d2 < o.d2 || (d2 == o.d2 && key < o.key); }
    };
    constexpr int kRow = 1024; // above any box coordinate
    thread_local std::vector<TCell> cells;
    cells.clear();
    out.x = j.x;
    out.y = j.y;
    out.data.clear();
    out.order.first.clear();
    out.order.second.clear();
    if (!(r >= 0.0) || !(std::fabs(cx) <= s.box) || !(std::fabs(cy) <= s.box) || !(r <= 2 * s.box))
        return;
    // The part of the box inside the image and without its outer row and
    // column (which the pixel order leaves out), in box coordinates.
    const int left = std::max({1, -(j.x - s.half)}), top = std::max({1, -(j.y - s.half)});
    const int right = std::min(s.box - 1, image.Width() - 1 - (j.x - s.half));
    const int bottom = std::min(s.box - 1, image.Height() - 1 - (j.y - s.half));
    // The offsets from the nearest pixel come nearly in the order of the
    // distances from the centre itself: an insertion sort puts them in it.
    const int ix = RoundToInt(cx), iy = RoundToInt(cy);
    const double reach = (r + 0.75) * (r + 0.75), r2 = r * r;
    for (const auto& [ox, oy] : s.nearest) {
        if (ox * ox + oy * oy > reach)
            break;
        const int bx = ix + ox, by = iy + oy;
        if (bx < left || by < top || bx > right || by > bottom)
            continue;
        const double d2 = (bx - cx) * (bx - cx) + (by - cy) * (by - cy);
        if (d2 > r2 || !image.Inside(j.x + bx - s.half, j.y + by - s.half))
            continue;
        const TCell c{d2, by * kRow + bx};
        std::size_t k = cells.size();
        cells.push_back(c);
        for (; k > 0 && c < cells[k - 1]; --k)
            cells[k] = cells[k - 1];
        cells[k] = c;
    }
    const std::size_t n = cells.size();
    out.data.resize(n);
    out.order.first.resize(n);
    out.order.second.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int bx = cells[i].key % kRow, by = cells[i].key / kRow;
        out.data[i] = image.At(j.x + bx - s.half, j.y + by - s.half);
        out.order.first[i] = bx;
        out.order.second[i] = by;
    }
}

// The job's model fitted anew, from `from`, to every pixel within r of
// (cx, cy) (box coordinates) that lies in the box and the image, nearest
// first; false when that gives no more pixels than `atLeast` or no fit.
bool FitOverDisc(const TBoxFitSetup& s, const TFitImage& image, const TBoxFitJob& j, double cx, double cy, double r,
                 const double* from, int atLeast, int maxNumIterations, TBoxFitJob* out)
{
    if (!(r >= 2.0) || !std::isfinite(cx) || !std::isfinite(cy))
        return false;
    TBoxFitJob& disc = *out;
    CollectDisc(s, image, j, cx, cy, r, disc);
    if (int(disc.data.size()) <= atLeast)
        return false;
    std::copy(from, from + 8, disc.a);
    disc.ok = FitJob(s, disc, maxNumIterations);
    SettleFit(s, disc, maxNumIterations);
    return disc.ok;
}

// from's data are left in any state; its buffers are kept for the next disc.
void TakeFit(TBoxFitJob& j, TBoxFitJob& from)
{
    j.data.swap(from.data);
    j.order.first.swap(from.order.first);
    j.order.second.swap(from.order.second);
    std::copy(from.a, from.a + 8, j.a);
    j.chisq = from.chisq;
    j.ok = from.ok;
}

// Gathering stops at the first few flank pixels, which noise puts close to
// a peak's top: a Gaussian fitted to so few pixels wanders. A first fit that
// failed or left its box starts again from its start values over the disc of
// twice the start width about the box centre; every fit is then fitted again
// to the pixels within twice its width (and one pixel) of its centre.
void RefitOverItsDisc(const TBoxFitSetup& s, const TFitImage& image, TBoxFitJob& j, int maxNumIterations)
{
    if (s.model != kGaussianPeak)
        return;
    const double K = s.half;
    const bool lost = !j.ok || !(std::fabs(j.a[1] - K) < K && std::fabs(j.a[2] - K) < K);
    TBoxFitJob disc;
    if (lost) {
        const double r = std::min(2.0 * std::fabs(j.start[3]) + 1.0, K - 1.0);
        if (FitOverDisc(s, image, j, K, K, r, j.start, 0, maxNumIterations, &disc))
            TakeFit(j, disc);
        if (!j.ok)
            return;
    }
    const double r = std::min(2.0 * std::fabs(j.a[3]) + 1.0, K - 1.0);
    if (FitOverDisc(s, image, j, j.a[1], j.a[2], r, j.a, int(j.data.size()), maxNumIterations, &disc))
        TakeFit(j, disc);
}

// A Gaussian whose centre stayed in its box, whose width spans at least half a
// pixel (a narrower one is one pixel's noise, its centre anywhere in that pixel)
// and at most half the box (a wider one is the background's slope), and which
// rises where the peak rises (a dip of the noise beside a weak peak is no fit).
bool SaneGaussian(const TBoxFitSetup& s, const TRoundGaussianParameters& p, bool dip)
{
    const double K = s.half;
    return std::fabs(p.x0 - K) < K && std::fabs(p.y0 - K) < K && std::fabs(p.width) >= 0.5
           && std::fabs(p.width) <= K && (dip ? p.amplitude < 0.0 : p.amplitude > 0.0);
}

// The Gaussian fitted to the pixels within twice its width and one pixel of
// its centre, iterated until it settles: first about the peak's own pixel
// with the start width, the baseline and amplitude read from those pixels,
// then about the fitted centre and width while the centre moved by more than
// half a pixel or the radius by a pixel (twice more at most). The gathered
// pixels, so few when noise puts flank pixels near a peak's top that a fit to
// them wanders, only give the start width. False when no sane fit came out.
bool FitGaussianOverDiscs(const TBoxFitSetup& s, const TFitImage& image, TBoxFitJob& j)
{
    const double K = s.half;
    TRoundGaussianParameters p;
    p.x0 = p.y0 = K;
    p.width = std::fabs(j.start[3]);
    const bool dip = j.start[5] < 0.0;
    thread_local TBoxFitJob disc; // its buffers serve the thread's next jobs
    bool fitted = false;
    // A box too small for the disc leaves baseline and width to trade off:
    // the gathered pixels' fit does better there.
    if (!(2.0 * p.width + 1.0 <= K - 1.0))
        return false;
    double r = std::max(2.0 * p.width + 1.0, 3.0);
    for (int pass = 0; pass < 3; ++pass) {
        CollectDisc(s, image, j, p.x0, p.y0, r, disc);
        if (int(disc.data.size()) < 2 * s.ma)
            break;
        if (!fitted) {
            // The extreme of the disc as the baseline, in the sense of the peak (a dip's is its largest value).
            float extreme = disc.data.front();
            for (const float v : disc.data)
                extreme = dip ? std::max(extreme, v) : std::min(extreme, v);
            p.baseline = extreme;
            p.amplitude = double(disc.data.front()) - extreme;
        }
        TRoundGaussianParameters next = p;
        double chisq = 0.0;
        const int n = int(disc.data.size());
        if (!FitRoundGaussian(disc.order.first.data(), disc.order.second.data(), disc.data.data(), n, next, &chisq) ||
            !SaneGaussian(s, next, dip))
            break;
        const double moved = std::hypot(next.x0 - p.x0, next.y0 - p.y0);
        const double nextR = std::clamp(2.0 * std::fabs(next.width) + 1.0, 3.0, K - 1.0);
        p = next;
        disc.chisq = chisq;
        const double a[8] = {0.0, p.x0, p.y0, p.width, p.baseline, p.amplitude, 0.0, 0.0};
        std::copy(a, a + 8, disc.a);
        disc.ok = true;
        TakeFit(j, disc);
        fitted = true;
        // Fitted again about the fitted centre where the disc would take other pixels.
        if (!(moved > 0.5 || std::fabs(nextR - r) >= 1.0))
            break;
        r = nextR;
    }
    return fitted;
}

// One job's fit: the Gaussian over its discs where that gives a sane fit;
// otherwise, and for the other models, the model fitted to the gathered pixels
// and settled, the Gaussian then fitted again over its disc.
void FitOneJob(const TBoxFitSetup& s, const TFitImage& image, TBoxFitJob& j, int maxNumIterations)
{
    if (s.model == kGaussianPeak && FitGaussianOverDiscs(s, image, j))
        return;
    j.ok = FitJob(s, j, maxNumIterations);
    SettleFit(s, j, maxNumIterations);
    RefitOverItsDisc(s, image, j, maxNumIterations);
}

int TableColumns(int model) { return model == kConePeak || model == kCosinePeak ? 9 : 8; }

void AddTableRow(TFitResultTable& table, int model, const TBoxFitJob& j, double fx, double fy, double perPixel)
{
    const double* a = j.a;
    switch (model) {
    case kParaboloidPeak: table.AddRow({double(j.x), double(j.y), fx, fy, -a[4], a[3] * a[5], a[3] * a[6], perPixel}); break;
    case kConePeak: table.AddRow({double(j.x), double(j.y), fx, fy, a[6], a[3], a[4], a[5], perPixel}); break;
    case kCosinePeak: table.AddRow({double(j.x), double(j.y), fx, fy, a[5], a[3], a[4], a[6], perPixel}); break;
    default: table.AddRow({double(j.x), double(j.y), fx, fy, a[5], std::fabs(a[3]), a[4], perPixel}); break;
    }
}

// The list fit's rejection messages, which differ a little by model.
QString ListRejection(const TBoxFitJob& j, int model, bool withList, double dx, double dy, double perPixel,
                      float maxChiSquare)
{
    if (!j.ok)
        return QString::asprintf("Peak at (%d,%d) NOT FITTED  - NR_ERROR\n", j.x, j.y);
    // Named for the test the fit failed, so that no rejected peak goes unreported
    // (a shift of exactly 5 or one not finite).
    if (!(dx < 5.0)) {
        const bool plain = withList && (model == kParaboloidPeak || model == kCosinePeak);
        return QString::asprintf(plain ? "Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater "
                                         "than allowed %d\n"
                                       : "Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater "
                                         "than allowed: %d\n",
                                 j.x, j.y, dx, 5);
    }
    if (!(dy < 5.0)) {
        const bool blank = withList && model == kParaboloidPeak;
        return QString::asprintf(blank ? "Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater "
                                         "than allowed %d \n"
                                       : "Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater "
                                         "than allowed %d\n",
                                 j.x, j.y, dy, 5);
    }
    if (!(perPixel < double(maxChiSquare)))
        return QString::asprintf("Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)\n", j.x, j.y,
                                 perPixel, double(maxChiSquare));
    return QString();
}

// The list, array and scan fits: gather in order, fit in batches, judge in order.
class TBoxFitRun {
public:
    // arrayRules: the array fit's acceptance (within 4 pixels) and no
    // rejection messages, also in its scan.
    TBoxFitRun(const TImage* image, const TBoxFitSetup& setup, TEntry entry, bool arrayRules, float maxChiSquare,
               int maxIterations, int threads, bool minimaForm)
        : fSetup(setup), fEntry(entry), fArrayRules(arrayRules), fMaxChi(maxChiSquare), fIterations(maxIterations),
          fMinimaForm(minimaForm), fTable(TableColumns(setup.model)), fPipeline(threads)
    {
        fBatch = fPipeline.Threads() == 1 ? kBatchOneThread : kBatchThreads;
        fLoaded = fImage.Load(image);
        if (fLoaded)
            fImage.Mark(minimaForm, false);
    }

    bool Loaded() const { return fLoaded; }
    TFitImage& Image() { return fImage; }

    // Position and sign tests, gathering and start of one candidate.
    void Candidate(double px, double py, float value, const TPeak* source)
    {
        const int x = RoundToInt(px), y = RoundToInt(py);
        const int h = fSetup.half, W = fImage.Width(), H = fImage.Height();
        if (fEntry == TEntry::Array && BadlyFormed(x, y, value))
            return;
        // A list's or array's peak is fitted only with its whole box inside
        // the image; the others are counted and reported at the end.
        if (fEntry != TEntry::Scan)
            ++fOffered;
        if (!(h < x && x < W - h && h < y && y < H - h) && fEntry != TEntry::Scan) {
            ++fAtBorder;
            return;
        }
        if (fEntry == TEntry::Scan && BadlyFormed(x, y, value))
            return;
        TGatherRule rule;
        rule.takeMaximum = fMinimaForm;
        if (fEntry == TEntry::List) {
            // The orientation of the first peak holds for the whole list; the
            // width carries over to a peak that gives no estimate of its own.
            if (!fOrientationSet) {
                fDip = fImage.SquareMean(x, y, 4) > double(value);
                fOrientationSet = true;
            }
            rule.listRule = true;
            rule.dip = fDip;
        } else {
            fWidth = 0.0;
            rule.dip = fMinimaForm;
        }
        rule.width = &fWidth;
        rule.boxExtreme = fImage.SquareExtreme(x, y, h, rule.dip);
        // Jobs are used again batch after batch, keeping their buffers.
        if (fGathered == int(fJobs.size()))
            fJobs.emplace_back();
        TBoxFitJob& job = fJobs[std::size_t(fGathered)];
        job.x = x;
        job.y = y;
        job.value = value;
        job.source = source;
        std::fill(job.a, job.a + 8, 0.0);
        job.chisq = 0.0;
        job.ok = false;
        const float b = Gather(fImage, fSetup, job, rule);
        StartValues(fSetup, job, b, StartWidth(fWidth));
        if (++fGathered >= fBatch)
            Flush();
    }

    // The batch gathered goes to the fits, and the one fitted meanwhile is judged.
    void Flush()
    {
        fPipeline.Wait();
        std::swap(fJobs, fFitting);
        std::swap(fGathered, fFittingCount);
        TBoxFitJob* jobs = fFitting.data();
        fPipeline.Start(fFittingCount, [this, jobs](int i) { FitOneJob(fSetup, fImage, jobs[i], fIterations); });
        JudgeBatch(fJobs, fGathered);
        fGathered = 0;
    }

    // Every candidate fitted and judged, the log written out.
    void Finish()
    {
        Flush();
        fPipeline.Wait();
        JudgeBatch(fFitting, fFittingCount);
        fFittingCount = 0;
        if (!fLog.isEmpty())
            AppendToLog(fLog);
        fLog.clear();
        fLogLines = 0;
        LogPeaksSkippedAtTheBorder(fAtBorder, fOffered, fSetup.half);
        fAtBorder = fOffered = 0;
    }

    std::unique_ptr<TImage> Table() const { return fTable.ToImage(); }
    std::unique_ptr<TPeakList> TakeList() { return std::move(fList); }
    void KeepList() { fList = std::make_unique<TPeakList>(); }
    int BadlyFormedCount() const { return fBadlyFormed; }

private:
    void JudgeBatch(const std::vector<TBoxFitJob>& jobs, int count)
    {
        // None of the lines are made without a log.
        fLogging = CurrentLogHandler() != nullptr;
        for (int i = 0; i < count; ++i)
            Judge(jobs[std::size_t(i)]);
        fLogLines += count;
        if (fLogLines >= kLogBlock) {
            if (!fLog.isEmpty())
                AppendToLog(fLog);
            fLog.clear();
            fLogLines = 0;
        }
    }

    bool BadlyFormed(int x, int y, float value)
    {
        const double mean = fImage.SquareMean(x, y, 4);
        const bool bad = fMinimaForm ? !(mean > double(value)) : !(mean < double(value));
        if (bad)
            ++fBadlyFormed;
        return bad;
    }

    void Judge(const TBoxFitJob& j)
    {
        const int n = int(j.data.size());
        const double K = fSetup.half;
        const double perPixel = j.chisq / double(std::max(1, n));
        if (fLogging)
            fLog += QString::asprintf("Fitted Peak #%d (chisq=%.4f)\n", fAccepted + 1, perPixel);
        const double dx = std::fabs(j.a[1] - K), dy = std::fabs(j.a[2] - K);
        bool accepted;
        if (fArrayRules) {
            accepted = j.ok && K - 4 < j.a[1] && j.a[1] < K + 4 && K - 4 < j.a[2] && j.a[2] < K + 4
                       && perPixel < double(fMaxChi);
        } else {
            accepted = j.ok && dx < 5.0 && dy < 5.0 && perPixel < double(fMaxChi);
            if (!accepted && fLogging)
                fLog += ListRejection(j, fSetup.model, fEntry == TEntry::List, dx, dy, perPixel, fMaxChi);
        }
        if (!accepted)
            return;
        ++fAccepted;
        const double fx = j.x + j.a[1] - K, fy = j.y + j.a[2] - K;
        AddTableRow(fTable, fSetup.model, j, fx, fy, perPixel);
        if (!fList)
            return;
        TPeak peak;
        if (j.source) {
            peak = *j.source;
        } else {
            const double* a = j.a;
            switch (fSetup.model) {
            case kParaboloidPeak: peak.value = float(-a[4]); break;
            case kConePeak: peak.value = float(a[6]); break;
            case kCosinePeak: peak.value = float(a[5]); break;
            default:
                peak.value = float(a[5]);
                peak.aux3 = float(std::fabs(a[3]));
                break;
            }
        }
        peak.x = fx;
        peak.y = fy;
        fList->AddPeak(&peak);
    }

    const TBoxFitSetup& fSetup;
    TEntry fEntry;
    bool fArrayRules;
    float fMaxChi;
    int fIterations;
    bool fMinimaForm;
    TFitImage fImage;
    bool fLoaded = false;
    std::vector<TBoxFitJob> fJobs, fFitting; // being gathered, being fitted
    int fGathered = 0, fFittingCount = 0;
    int fLogLines = 0;
    TFitResultTable fTable;
    std::unique_ptr<TPeakList> fList;
    int fAccepted = 0, fBadlyFormed = 0;
    int fOffered = 0, fAtBorder = 0; // list and array peaks; those too near the border
    bool fLogging = false;
    QString fLog;
    bool fOrientationSet = false, fDip = false;
    double fWidth = 0.0;
    // Last, so that it ends (finishing its fits) before what they use.
    TFitPipeline fPipeline;
    int fBatch = kBatchOneThread;
};

// Every pixel with marker 1 inside the margins, row by row; markers cleared
// by earlier gathering no longer count.
void Scan(TBoxFitRun& run, int half)
{
    TFitImage& image = run.Image();
    for (int y = half; y < image.Height() - half; ++y)
        for (int x = half; x < image.Width() - half; ++x)
            if (image.Marker(x, y) == 1)
                run.Candidate(x, y, image.At(x, y), nullptr);
}

QString BadlyFormedMessage(int count)
{
    return QString::asprintf("There were %d badly formed peaks. Were these minima instead of maxima", count);
}

} // namespace

bool FitGaussianToPeak(TPeak* peak, const TImage* image, float maxChiSquare, short estimateNumPixelsAcross,
                       short minNumberOfPixelsInPeak, int maxNumIterations, int modelType, QString* message)
{
    if (!peak || !image || !image->HasPixels())
        return false;
    TBoxFitSetup s;
    if (!PrepareBoxFit(s, estimateNumPixelsAcross, minNumberOfPixelsInPeak, modelType, TEntry::Single, message))
        return false;
    const int x = RoundToInt(peak->x), y = RoundToInt(peak->y), h = s.half;
    // Only a peak whose whole box lies inside the image is fitted.
    if (!(h < x && x < image->Width() - h && h < y && y < image->Height() - h))
        return false;
    // Only the box and the small square of the sign test are read.
    const int m = std::max(h, 4) + 1;
    const TIntRect around{x - m, y - m, x + m + 1, y + m + 1};
    TFitImage fi;
    if (!fi.Load(image, &around))
        return false;
    if (fi.SquareMean(x, y, 4) > double(peak->value))
        return SetMessage(message, QStringLiteral("Badly Formed Peak. Is this a Minima instead of a Maxima?"));
    fi.Mark(false, false);
    TBoxFitJob job;
    job.x = x;
    job.y = y;
    job.value = peak->value;
    double width = 0.0;
    TGatherRule rule;
    rule.width = &width;
    rule.boxExtreme = fi.SquareExtreme(x, y, h, false);
    const float b = Gather(fi, s, job, rule);
    StartValues(s, job, b, StartWidth(width));
    FitOneJob(s, fi, job, maxNumIterations);
    const double K = h, perPixel = job.chisq / double(std::max<std::size_t>(1, job.data.size()));
    const double dx = std::fabs(job.a[1] - K), dy = std::fabs(job.a[2] - K);
    if (!job.ok) {
        AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED  - NR_ERROR\n", x, y));
        return false;
    }
    if (dx > 4.0) {
        AppendToLog(QString::asprintf(
            " Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater than allowed\n", x, y, dx));
        return false;
    }
    if (dy > 4.0) {
        AppendToLog(QString::asprintf(
            " Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater than allowed\n", x, y, dy));
        return false;
    }
    if (!(perPixel < double(maxChiSquare))) {
        AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)\n", x, y,
                                      perPixel, double(maxChiSquare)));
        return false;
    }
    if (!(dx < 4.0 && dy < 4.0))
        return false; // exactly 4 pixels off: refused without a message
    const double* a = job.a;
    peak->x = x + a[1] - K;
    peak->y = y + a[2] - K;
    peak->aux2 = float(perPixel);
    switch (s.model) {
    case kParaboloidPeak: peak->value = peak->aux1 = float(-a[4]); break;
    case kConePeak: peak->value = peak->aux1 = float(a[6]); break;
    case kCosinePeak:
        peak->value = float(a[4]);
        peak->aux1 = float(a[3]);
        break;
    default:
        peak->value = float(a[5]);
        peak->aux1 = float(a[4]);
        break;
    }
    return true;
}

std::unique_ptr<TImage> FitPeaksInPeakList(const TImage* image, const TPeakList* list,
                                           std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                           short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                           int maxNumIterations, int modelType, QString* message, int threads)
{
    TBoxFitSetup s;
    if (!image || !image->HasPixels())
        return SetMessage(message, QStringLiteral("The image has no pixels")), nullptr;
    if (!PrepareBoxFit(s, estimateNumPixelsAcross, minNumberOfPixelsInPeak, modelType, TEntry::List, message))
        return nullptr;
    const bool minimaForm = !list || list->minima != 0;
    TBoxFitRun run(image, s, list ? TEntry::List : TEntry::Scan, false, maxChiSquare, maxNumIterations, threads,
                   minimaForm);
    if (!run.Loaded())
        return SetMessage(message, QStringLiteral("Not enough memory to fit the peaks")), nullptr;
    run.KeepList();
    if (list) {
        for (int i = 0; i < list->GetCount(); ++i) {
            const TPeak* p = list->GetPeak(i);
            run.Candidate(p->x, p->y, p->value, p);
        }
    } else {
        Scan(run, s.half);
    }
    run.Finish();
    if (!list && run.BadlyFormedCount() > 0)
        SetMessage(message, BadlyFormedMessage(run.BadlyFormedCount()));
    if (fitted)
        *fitted = run.TakeList();
    return run.Table();
}

std::unique_ptr<TImage> FitPeaksInPeakArray(const TImage* image, const TPeakArray* array, float maxChiSquare,
                                            short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                            int maxNumIterations, int modelType, QString* message, int threads)
{
    TBoxFitSetup s;
    if (!image || !image->HasPixels())
        return SetMessage(message, QStringLiteral("The image has no pixels")), nullptr;
    if (!PrepareBoxFit(s, estimateNumPixelsAcross, minNumberOfPixelsInPeak, modelType, TEntry::Array, message))
        return nullptr;
    const bool minimaForm = !array || array->minima != 0;
    TBoxFitRun run(image, s, array ? TEntry::Array : TEntry::Scan, true, maxChiSquare, maxNumIterations, threads,
                   minimaForm);
    if (!run.Loaded())
        return SetMessage(message, QStringLiteral("Not enough memory to fit the peaks")), nullptr;
    if (array) {
        const int n = std::min<int>(array->count, int(std::min({array->x.size(), array->y.size(), array->value.size()})));
        for (int i = 0; i < n; ++i)
            run.Candidate(array->x[std::size_t(i)], array->y[std::size_t(i)], array->value[std::size_t(i)], nullptr);
    } else {
        Scan(run, s.half);
    }
    run.Finish();
    if (run.BadlyFormedCount() > 0)
        SetMessage(message, BadlyFormedMessage(run.BadlyFormedCount()));
    return run.Table();
}
