#include "peaks/PeakSearch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <numeric>
#include <cstring>
#include <memory>
#include <queue>

#include "core/Rounding.h"
#include "image/ParallelBands.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TPeakList.h"

namespace peak_search {

// The region of the searched values, row-major with its own stride.
struct Region {
    const float* data = nullptr; // pixel (0, 0) of the region
    int stride = 0;
    int width = 0;
    int height = 0;
    float P(int x, int y) const { return data[std::int64_t(y) * stride + x]; }
};

bool PrepareRegion(const TArray& values, const TIntRect* rect, Region& region, QString* error)
{
    if (values.IsComplex() || !values.HasData()) {
        if (error)
            *error = values.IsComplex() ? QStringLiteral("Peaks are searched in real values only")
                                        : QStringLiteral("The image holds no pixels");
        return false;
    }
    TIntRect r{0, 0, values.Width(), values.Height()};
    if (rect) {
        r.left = std::clamp(rect->left, 0, values.Width());
        r.top = std::clamp(rect->top, 0, values.Height());
        r.right = std::clamp(rect->right, 0, values.Width());
        r.bottom = std::clamp(rect->bottom, 0, values.Height());
    }
    if (r.right <= r.left || r.bottom <= r.top) {
        if (error)
            *error = QStringLiteral("The search rectangle is empty");
        return false;
    }
    region.stride = values.Width();
    region.width = r.right - r.left;
    region.height = r.bottom - r.top;
    region.data = values.Data() + std::int64_t(r.top) * region.stride + r.left;
    return true;
}

// The extreme test of step 2 and 3: no neighbour of the clipped 3 x 3 window
// (1 x 3 for one row) is more extreme; NaN pixels are never extremes and NaN
// neighbours do not count.
struct CandidateTest {
    const Region& region;
    bool maxima;
    float lower, upper;

    bool InWindow(float p) const { return p >= lower && p <= upper; } // NaN never

    bool operator()(int x, int y) const { return InWindow(region.P(x, y)) && Extreme(x, y); }

    // No neighbour more extreme.
    bool Extreme(int x, int y) const
    {
        const float p = region.P(x, y);
        const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, region.width - 1);
        const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, region.height - 1);
        for (int yy = y0; yy <= y1; ++yy) {
            const float* row = region.data + std::int64_t(yy) * region.stride;
            for (int xx = x0; xx <= x1; ++xx)
                if (maxima ? row[xx] > p : row[xx] < p)
                    return false;
        }
        return true;
    }
};

// 1 where lower <= v <= upper (never for NaN), 0 elsewhere.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
void ThresholdRow(const float* row, std::uint8_t* out, int n, float lower, float upper)
{
    for (int x = 0; x < n; ++x)
        out[x] = std::uint8_t((row[x] >= lower) & (row[x] <= upper));
}

// The extreme test of an interior pixel: its eight neighbours, no clipping.
template <bool Maxima>
inline bool InteriorExtreme(const float* at, std::int64_t stride)
{
    const float p = *at;
    auto beyond = [p](float v) { return Maxima ? v > p : v < p; };
    return !(beyond(at[-stride - 1]) | beyond(at[-stride]) | beyond(at[-stride + 1]) | beyond(at[-1])
             | beyond(at[1]) | beyond(at[stride - 1]) | beyond(at[stride]) | beyond(at[stride + 1]));
}

CandidateTest MakeTest(const Region& region, const TPeakFindParameters& p)
{
    // The 0.0001 widening is a single-precision constant.
    return {region, p.findMaxima != 0, p.lowerThreshold - 0.0001f, p.upperThreshold + 0.0001f};
}

// Rounded mean of a plateau's pixels; sums in double so that any order
// gives the same result.
std::int64_t PlateauCentre(const std::vector<std::int64_t>& pixels, int width)
{
    double sx = 0.0, sy = 0.0;
    for (std::int64_t p : pixels) {
        sx += double(p % width);
        sy += double(p / width);
    }
    const double n = double(pixels.size());
    const int cx = RoundFloatToInt(float(sx / n)), cy = RoundFloatToInt(float(sy / n));
    return std::int64_t(cy) * width + cx;
}

// Step 6 on the candidate image M (bytes 0 / 1), one pixel at a time.
// Discs are kept as offsets; away from the border their linear offsets are
// used without bounds tests.
class RecordPass {
public:
    // m holds the candidate image from row firstRow on (0: all of it).
    RecordPass(const Region& region, const TPeakFindParameters& p, std::uint8_t* m, std::vector<TPeak>& peaks,
               int firstRow = 0)
        : fRegion(region), fP(p), fM(m), fPeaks(peaks), fW(region.width), fH(region.height), fFirstRow(firstRow)
    {
        fEdge = p.edgeDistance;
        fRowBand = fEdge >= 1 && fEdge < fH / 2;
        fColumnBand = fEdge >= 1 && fEdge < fW / 2;
        fMerge = HalfDisc(std::max<int>(p.cmRadius, 0));
        fDistance = HalfDisc(std::max<int>(p.minDistance, 0));
        const int r = std::max<int>(p.cmRadius, 0);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (float(dx * dx + dy * dy) <= float(r * r))
                    fDisc.push_back(MakeOffset(dx, dy));
        fReach = std::max<int>({int(p.cmRadius), int(p.minDistance), 0});
    }

    // How far below its row a visit reads and writes the candidate image.
    int Reach() const { return fReach; }

    // Visits (x, y) with M = 1. A merge target further on in row-major order
    // is reported through later(), so that an event-driven caller visits it.
    template <class Later>
    void Visit(int x, int y, Later&& later)
    {
        std::uint8_t& here = fM[Index(x, y)];
        if (!here)
            return;
        if (fRowBand && (y < fEdge || y > fH - fEdge - 1)) {
            here = 0;
            return;
        }
        if (fColumnBand && (x < fEdge || x > fW - fEdge - 1)) {
            here = 0;
            return;
        }
        const bool interior = x >= fReach && x < fW - fReach && y >= fReach && y < fH - fReach;
        if (fP.cmRadius > 0 && Sum(fMerge, x, y, interior) > 1) {
            double sx = 0.0, sy = 0.0;
            int n = 0;
            for (const Offset& o : fMerge)
                if (Inside(x + o.dx, y + o.dy) && fM[Index(x + o.dx, y + o.dy)]) {
                    sx += o.dx;
                    sy += o.dy;
                    ++n;
                }
            const int tx = RoundFloatToInt(float(sx / n));
            const int ty = int(float(sy / n) + 0.5f);
            for (const Offset& o : fMerge)
                if (Inside(x + o.dx, y + o.dy))
                    fM[Index(x + o.dx, y + o.dy)] = 0;
            fM[Index(x + tx, y + ty)] = 1;
            if (tx != 0 || ty != 0) {
                if (ty == 0 && tx < 0)
                    // Already passed in this row: keep it here rather than
                    // lose the merged peak.
                    Finish(x + tx, y);
                else
                    later(x + tx, y + ty);
                return;
            }
        }
        Finish(x, y);
    }

private:
    struct Offset {
        int dx, dy;
        std::int64_t linear;  // in the candidate image
        std::int64_t strided; // in the searched values
    };

    Offset MakeOffset(int dx, int dy) const
    {
        return {dx, dy, std::int64_t(dy) * fW + dx, std::int64_t(dy) * fRegion.stride + dx};
    }

    std::vector<Offset> HalfDisc(int r) const
    {
        std::vector<Offset> out;
        for (int dy = 0; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r)
                    out.push_back(MakeOffset(dx, dy));
        return out;
    }

    bool Inside(int x, int y) const { return x >= 0 && x < fW && y >= 0 && y < fH; }
    std::size_t Index(int x, int y) const
    {
        return std::size_t(y - fFirstRow) * std::size_t(fW) + std::size_t(x);
    }

    int Sum(const std::vector<Offset>& disc, int x, int y, bool interior) const
    {
        int s = 0;
        if (interior) {
            const std::uint8_t* at = fM + Index(x, y);
            for (const Offset& o : disc)
                s += at[o.linear];
            return s;
        }
        for (const Offset& o : disc)
            if (Inside(x + o.dx, y + o.dy))
                s += fM[Index(x + o.dx, y + o.dy)];
        return s;
    }

    // Minimum distance and recording of a surviving pixel.
    void Finish(int x, int y)
    {
        const bool interior = x >= fReach && x < fW - fReach && y >= fReach && y < fH - fReach;
        if (fP.minDistance > 0 && Sum(fDistance, x, y, interior) > 1) {
            const bool maxima = fP.findMaxima != 0;
            int bx = 0, by = 0;
            bool have = false;
            float best = 0.0f;
            for (const Offset& o : fDistance) {
                const int xx = x + o.dx, yy = y + o.dy;
                if (!Inside(xx, yy) || !fM[Index(xx, yy)])
                    continue;
                const float p = fRegion.P(xx, yy);
                if (!have || (maxima ? p > best : p < best)) {
                    best = p;
                    bx = xx;
                    by = yy;
                    have = true;
                }
            }
            if (bx != x || by != y) {
                fM[Index(x, y)] = 0;
                return;
            }
            for (const Offset& o : fDistance)
                if ((o.dx || o.dy) && Inside(x + o.dx, y + o.dy))
                    fM[Index(x + o.dx, y + o.dy)] = 0;
        }
        Record(x, y);
    }

    void Record(int x, int y)
    {
        TPeak peak(x, y, fRegion.P(x, y));
        const int r = fP.cmRadius;
        const bool reachesPast = x - r < 0 || x + r > fW || (fH > 1 && (y - r < 0 || y + r > fH));
        if (r > 0 && !reachesPast) {
            // Weights above the disc's baseline (below it for minima), so
            // that negative data and a pedestal do not pull the centre.
            const bool maxima = fP.findMaxima != 0;
            float base = fRegion.P(x, y);
            double sw = 0.0, sx = 0.0, sy = 0.0;
            if (x + r < fW && y + r < fH) {
                // The whole disc inside: straight reads; std::min and
                // std::max keep the base when a value is NaN.
                const float* centre = fRegion.data + std::int64_t(y) * fRegion.stride + x;
                for (const Offset& o : fDisc) {
                    const float v = centre[o.strided];
                    base = maxima ? std::min(base, v) : std::max(base, v);
                }
                for (const Offset& o : fDisc) {
                    const float v = centre[o.strided];
                    const double w = maxima ? double(v) - base : double(base) - v;
                    if (w == w) {
                        sw += w;
                        sx += w * o.dx;
                        sy += w * o.dy;
                    }
                }
            } else {
                for (const Offset& o : fDisc)
                    if (Inside(x + o.dx, y + o.dy)) {
                        const float v = fRegion.P(x + o.dx, y + o.dy);
                        base = maxima ? std::min(base, v) : std::max(base, v);
                    }
                for (const Offset& o : fDisc)
                    if (Inside(x + o.dx, y + o.dy)) {
                        const float v = fRegion.P(x + o.dx, y + o.dy);
                        const double w = maxima ? double(v) - base : double(base) - v;
                        if (w == w) {
                            sw += w;
                            sx += w * o.dx;
                            sy += w * o.dy;
                        }
                    }
            }
            if (sw > 0.0 && std::isfinite(sw)) {
                peak.x = float(x + sx / sw);
                peak.y = float(y + sy / sw);
            }
        }
        fPeaks.push_back(peak);
    }

    const Region& fRegion;
    const TPeakFindParameters& fP;
    std::uint8_t* fM;
    std::vector<TPeak>& fPeaks;
    int fW, fH;
    int fFirstRow = 0;
    int fEdge = 0;
    bool fRowBand = false, fColumnBand = false;
    int fReach = 0;
    std::vector<Offset> fMerge, fDistance, fDisc;
};

// Step 6 visits the initial pixels and the merge targets (always further
// on) of rows [first, end) in row-major order, on m holding rows from first
// on. Targets in rows from end on are left set in m for the rows below.
void RecordRows(const Region& region, const TPeakFindParameters& parameters, std::uint8_t* m, int first, int end,
                const std::int64_t* visit, std::size_t count, std::vector<TPeak>& peaks)
{
    const int w = region.width;
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> later;
    RecordPass pass(region, parameters, m, peaks, first);
    auto push = [&](int x, int y) {
        if (y < end)
            later.push(std::int64_t(y) * w + x);
    };
    std::size_t next = 0;
    std::int64_t last = -1;
    while (next < count || !later.empty()) {
        std::int64_t p;
        if (later.empty() || (next < count && visit[next] <= later.top()))
            p = visit[next++];
        else {
            p = later.top();
            later.pop();
        }
        if (p == last)
            continue;
        last = p;
        pass.Visit(int(p % w), int(p / w), push);
    }
}

// Step 6 in row bands. A visit reads and writes the candidate image only
// from its own row to `reach` rows below, so each band runs on its own copy
// of its rows and the `reach` rows under it, assuming those start as they
// are now. Then, band by band in order, the rows a band left under itself
// are compared with what the next band assumed; where they differ, the next
// band is run again from the true state. The result is that of one pass in
// row-major order. m ends as the final candidate image when wanted.
void RecordInBands(const Region& region, const TPeakFindParameters& parameters, std::uint8_t* m,
                   const std::vector<std::int64_t>& visit, std::vector<TPeak>& peaks, bool keepImage)
{
    const int w = region.width, h = region.height;
    const int reach = std::max<int>({int(parameters.cmRadius), int(parameters.minDistance), 0});
    const int minRows = std::max(4 * reach, 16);
    const int bands = std::max(1, std::min(ParallelBandCount(std::int64_t(visit.size()), 64, 4096), h / minRows));
    if (bands <= 1) {
        RecordRows(region, parameters, m, 0, h, visit.data(), visit.size(), peaks);
        return;
    }
    struct Band {
        int first = 0, end = 0, below = 0; // rows [first, end), copy to below
        std::vector<std::uint8_t> rows;
        std::vector<TPeak> peaks;
        std::size_t visitBegin = 0, visitEnd = 0;
    };
    std::vector<Band> band(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        Band& x = band[std::size_t(b)];
        x.first = int(std::int64_t(h) * b / bands);
        x.end = int(std::int64_t(h) * (b + 1) / bands);
        x.below = std::min(h, x.end + reach);
        x.visitBegin = std::size_t(std::lower_bound(visit.begin(), visit.end(), std::int64_t(x.first) * w) - visit.begin());
        x.visitEnd = std::size_t(std::lower_bound(visit.begin(), visit.end(), std::int64_t(x.end) * w) - visit.begin());
    }
    auto run = [&](Band& x, const std::uint8_t* top, const std::int64_t* list, std::size_t count) {
        x.rows.assign(m + std::size_t(x.first) * w, m + std::size_t(x.below) * w);
        if (top)
            std::copy(top, top + std::size_t(std::min(reach, x.end - x.first)) * w, x.rows.begin());
        x.peaks.clear();
        RecordRows(region, parameters, x.rows.data(), x.first, x.end, list, count, x.peaks);
    };
    RunInBands(bands, bands, [&](int, int begin, int end) {
        for (int b = begin; b < end; ++b) {
            Band& x = band[std::size_t(b)];
            run(x, nullptr, visit.data() + x.visitBegin, x.visitEnd - x.visitBegin);
        }
    });
    for (int b = 1; b < bands; ++b) {
        Band& above = band[std::size_t(b - 1)];
        Band& x = band[std::size_t(b)];
        const std::uint8_t* left = above.rows.data() + std::size_t(above.end - above.first) * w;
        const std::size_t bytes = std::size_t(above.below - above.end) * w;
        if (std::equal(left, left + bytes, m + std::size_t(x.first) * w))
            continue;
        // The rows above changed this band's first rows: run it again with
        // the pixels set there added to its visits.
        std::vector<std::int64_t> list;
        for (std::size_t i = 0; i < bytes; ++i)
            if (left[i])
                list.push_back(std::int64_t(x.first) * w + std::int64_t(i));
        for (std::size_t i = x.visitBegin; i < x.visitEnd; ++i)
            if (visit[i] >= std::int64_t(above.below) * w)
                list.push_back(visit[i]);
        run(x, left, list.data(), list.size());
    }
    std::size_t total = 0;
    for (const Band& x : band)
        total += x.peaks.size();
    peaks.reserve(total);
    for (const Band& x : band)
        peaks.insert(peaks.end(), x.peaks.begin(), x.peaks.end());
    if (keepImage)
        for (const Band& x : band)
            std::copy(x.rows.begin(), x.rows.begin() + std::ptrdiff_t(std::size_t(x.end - x.first) * w),
                      m + std::size_t(x.first) * w);
}

void ShiftToImage(std::vector<TPeak>& peaks, const TIntRect* rect, int width, int height)
{
    const float left = rect ? float(std::clamp(rect->left, 0, width)) : 0.0f;
    const float top = rect ? float(std::clamp(rect->top, 0, height)) : 0.0f;
    for (TPeak& p : peaks) {
        p.x = double(left + float(p.x));
        p.y = double(top + float(p.y));
    }
}

void CopyBinary(const std::uint8_t* m, std::size_t n, std::vector<float>* binary)
{
    if (!binary)
        return;
    binary->resize(n);
    std::transform(m, m + n, binary->begin(), [](std::uint8_t v) { return v ? 1.0f : 0.0f; });
}

} // namespace peak_search

bool FindPeaksInArraySerial(const TArray& values, const TPeakFindParameters& parameters, const TIntRect* rect,
                            std::vector<TPeak>& peaks, QString* error, std::vector<float>* binary)
{
    using namespace peak_search;
    peaks.clear();
    if (binary)
        binary->clear();
    Region region;
    if (!PrepareRegion(values, rect, region, error))
        return false;
    try {
        const int w = region.width, h = region.height;
        const std::size_t n = std::size_t(w) * std::size_t(h);
        const CandidateTest isCandidate = MakeTest(region, parameters);
        std::vector<std::uint8_t> m(n, 0);
        bool anyCandidate = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                anyCandidate |= (m[std::size_t(y) * w + x] = isCandidate(x, y) ? 1 : 0) != 0;
        // No candidate at all: nothing to record and no candidate image to show.
        if (!anyCandidate)
            return true;
        // Plateaus: labels from the visited neighbours (left, upper left, up,
        // upper right); differing labels merge into the oldest.
        std::vector<int> label(n, -1);
        std::vector<std::vector<std::int64_t>> plateaus;
        std::vector<std::int64_t> first;
        auto at = [&](int x, int y) { return std::size_t(y) * w + x; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!m[at(x, y)])
                    continue;
                int around = 0;
                for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
                    for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx)
                        around += m[at(xx, yy)];
                if (around <= 1)
                    continue;
                int own = -1;
                const int nx[4] = {x - 1, x - 1, x, x + 1}, ny[4] = {y, y - 1, y - 1, y - 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || nx[k] >= w || ny[k] < 0)
                        continue;
                    const int other = label[at(nx[k], ny[k])];
                    if (other < 0 || other == own)
                        continue;
                    if (own < 0) {
                        own = other;
                    } else {
                        const int keep = std::min(own, other), gone = std::max(own, other);
                        for (std::int64_t p : plateaus[std::size_t(gone)])
                            label[std::size_t(p)] = keep;
                        auto& kept = plateaus[std::size_t(keep)];
                        kept.insert(kept.end(), plateaus[std::size_t(gone)].begin(), plateaus[std::size_t(gone)].end());
                        plateaus[std::size_t(gone)].clear();
                        own = keep;
                    }
                }
                if (own < 0) {
                    own = int(plateaus.size());
                    plateaus.emplace_back();
                    first.push_back(std::int64_t(at(x, y)));
                }
                label[at(x, y)] = own;
                plateaus[std::size_t(own)].push_back(std::int64_t(at(x, y)));
            }
        // Newest first: plateaus were opened in scan order.
        for (int i = int(plateaus.size()) - 1; i >= 0; --i) {
            const auto& pixels = plateaus[std::size_t(i)];
            if (pixels.empty())
                continue;
            const std::int64_t centre = PlateauCentre(pixels, w);
            for (std::int64_t p : pixels)
                m[std::size_t(p)] = 0;
            m[std::size_t(centre)] = 1;
        }
        RecordPass pass(region, parameters, m.data(), peaks);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pass.Visit(x, y, [](int, int) {});
        CopyBinary(m.data(), n, binary);
        ShiftToImage(peaks, rect, values.Width(), values.Height());
    } catch (const std::bad_alloc&) {
        peaks.clear();
        if (error)
            *error = QStringLiteral("Not enough memory to search peaks");
        return false;
    }
    return true;
}

bool FindPeaksInArray(const TArray& values, const TPeakFindParameters& parameters, const TIntRect* rect,
                      std::vector<TPeak>& peaks, QString* error, std::vector<float>* binary)
{
    using namespace peak_search;
    peaks.clear();
    if (binary)
        binary->clear();
    Region region;
    if (!PrepareRegion(values, rect, region, error))
        return false;
    try {
        const int w = region.width, h = region.height;
        const std::size_t n = std::size_t(w) * std::size_t(h);
        const CandidateTest isCandidate = MakeTest(region, parameters);
        // Every byte is written by its band.
        std::unique_ptr<std::uint8_t[]> mBuffer(new std::uint8_t[n]);
        std::uint8_t* const m = mBuffer.get();
        // Dense steps in row bands: the threshold window over whole rows (a
        // loop the compiler vectorises), then the neighbour test only where
        // it passed; per band its candidates in row-major order.
        const int bands = ParallelBandCount(h, w, 1 << 16);
        std::vector<std::vector<std::int64_t>> found(static_cast<std::size_t>(bands));
        RunInBands(h, bands, [&](int band, int begin, int end) {
            auto& list = found[std::size_t(band)];
            const float lower = isCandidate.lower, upper = isCandidate.upper;
            for (int y = begin; y < end; ++y) {
                const float* row = region.data + std::int64_t(y) * region.stride;
                std::uint8_t* mrow = m + std::size_t(y) * w;
                ThresholdRow(row, mrow, w, lower, upper);
                const bool innerRow = y > 0 && y < h - 1;
                for (int x = 0; x < w; ++x) {
                    if (x + 8 <= w) {
                        std::uint64_t eight;
                        std::memcpy(&eight, mrow + x, 8);
                        if (!eight) {
                            x += 7;
                            continue;
                        }
                    }
                    if (!mrow[x])
                        continue;
                    const bool extreme =
                        innerRow && x > 0 && x < w - 1
                            ? (isCandidate.maxima ? InteriorExtreme<true>(row + x, region.stride)
                                                  : InteriorExtreme<false>(row + x, region.stride))
                            : isCandidate.Extreme(x, y);
                    if (!extreme)
                        mrow[x] = 0;
                    else
                        list.push_back(std::int64_t(y) * w + x);
                }
            }
        });
        std::vector<std::int64_t> candidates;
        std::size_t total = 0;
        for (const auto& list : found)
            total += list.size();
        candidates.reserve(total);
        for (auto& list : found) {
            candidates.insert(candidates.end(), list.begin(), list.end());
            std::vector<std::int64_t>().swap(list);
        }
        // No candidate at all: nothing to record and no candidate image to show.
        if (candidates.empty())
            return true;
        // Plateaus on the sparse candidates: union-find over those with a
        // candidate neighbour, each set named by its first pixel.
        std::vector<int> parent(candidates.size(), -1); // -1: not on a plateau
        auto idOf = [&](std::int64_t p) {
            return int(std::lower_bound(candidates.begin(), candidates.end(), p) - candidates.begin());
        };
        std::function<int(int)> root = [&](int i) {
            while (parent[std::size_t(i)] != i) {
                parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
                i = parent[std::size_t(i)];
            }
            return i;
        };
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const int x = int(candidates[c] % w), y = int(candidates[c] / w);
            bool onPlateau = false;
            for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1) && !onPlateau; ++yy)
                for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx)
                    if ((xx != x || yy != y) && m[std::size_t(yy) * w + xx]) {
                        onPlateau = true;
                        break;
                    }
            if (!onPlateau)
                continue;
            parent[c] = int(c);
            const int nx[4] = {x - 1, x - 1, x, x + 1}, ny[4] = {y, y - 1, y - 1, y - 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || !m[std::size_t(ny[k]) * w + nx[k]])
                    continue;
                const int other = idOf(std::int64_t(ny[k]) * w + nx[k]);
                if (parent[std::size_t(other)] < 0)
                    continue;
                const int a = root(int(c)), b = root(other);
                if (a != b)
                    parent[std::size_t(std::max(a, b))] = std::min(a, b); // the oldest names the set
            }
        }
        std::vector<std::vector<std::int64_t>> plateaus;
        std::vector<int> plateauOf(candidates.size(), -1);
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (parent[c] < 0)
                continue;
            const int r = root(int(c));
            if (plateauOf[std::size_t(r)] < 0) {
                plateauOf[std::size_t(r)] = int(plateaus.size());
                plateaus.emplace_back();
            }
            plateaus[std::size_t(plateauOf[std::size_t(r)])].push_back(candidates[c]);
        }
        // Plateaus are numbered by first pixel: newest first is backwards.
        std::vector<std::int64_t> centres;
        for (int i = int(plateaus.size()) - 1; i >= 0; --i) {
            const auto& pixels = plateaus[std::size_t(i)];
            const std::int64_t centre = PlateauCentre(pixels, w);
            for (std::int64_t p : pixels)
                m[std::size_t(p)] = 0;
            m[std::size_t(centre)] = 1;
            centres.push_back(centre);
        }
        // The pixels left at 1, in row-major order.
        std::vector<std::int64_t> visit;
        visit.reserve(candidates.size());
        for (std::size_t c = 0; c < candidates.size(); ++c)
            if (parent[c] < 0)
                visit.push_back(candidates[c]);
        std::vector<std::int64_t>().swap(candidates);
        visit.insert(visit.end(), centres.begin(), centres.end());
        std::sort(visit.begin(), visit.end());
        visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
        RecordInBands(region, parameters, m, visit, peaks, binary != nullptr);
        CopyBinary(m, n, binary);
        ShiftToImage(peaks, rect, values.Width(), values.Height());
    } catch (const std::bad_alloc&) {
        peaks.clear();
        if (error)
            *error = QStringLiteral("Not enough memory to search peaks");
        return false;
    }
    return true;
}

TArray RealValuesForSearch(const TImage& image)
{
    const TArray* source = image.GetArray();
    if (!source)
        return TArray(0, 0, TArray::kReal);
    if (!source->IsComplex()) {
        TArray out(*source);
        out.ConvertToRealSpaceStorage();
        return out;
    }
    TArray out = TArray::Uninitialised(source->Width(), source->Height(), false);
    const float* in = source->Data();
    float* o = out.Data();
    const int mode = image.GetComplexDisplayMode();
    for (int i = 0; i < source->Count(); ++i) {
        const float re = in[2 * i], im = in[2 * i + 1];
        switch (mode) {
        case kShowPhase: o[i] = std::atan2(im, re); break;
        case kShowModulusSquared: o[i] = re * re + im * im; break;
        case kShowRealPart: o[i] = re; break;
        case kShowImaginaryPart: o[i] = im; break;
        default: o[i] = std::sqrt(re * re + im * im); break;
        }
    }
    // Peaks are found and added where the image shows them: values in the
    // order a transform leaves (zero frequency first) are put in display order.
    out.SetStorage(source->Storage());
    out.ConvertToRealSpaceStorage();
    return out;
}

TPeakList* FindPeaks(TImage* image, const TPeakFindParameters& parameters, const TIntRect* rect, QString* error)
{
    if (!image || !image->GetArray()) {
        if (error)
            *error = QStringLiteral("No image to search");
        return nullptr;
    }
    std::vector<TPeak> peaks;
    std::vector<float> binary;
    std::vector<float>* wantBinary = parameters.createBinaryPeakImage ? &binary : nullptr;
    bool ok;
    try {
        if (image->GetArray()->IsComplex()) {
            const TArray real = RealValuesForSearch(*image);
            ok = FindPeaksInArray(real, parameters, rect, peaks, error, wantBinary);
        } else {
            ok = FindPeaksInArray(*image->GetArray(), parameters, rect, peaks, error, wantBinary);
        }
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("Not enough memory to search peaks");
        return nullptr;
    }
    if (!ok)
        return nullptr;
    if (wantBinary && !binary.empty()) {
        const int w = rect ? std::clamp(rect->right, 0, image->Width()) - std::clamp(rect->left, 0, image->Width())
                           : image->Width();
        const int h = int(binary.size() / std::size_t(std::max(w, 1)));
        TImage* shown = new TImage(w, h, kPixelFloat32, binary.data(), 90.0f);
        shown->SetName("Binary Peak Image");
        shown->Display();
    }
    if (peaks.empty())
        return nullptr;
    TPeakList* list = new TPeakList();
    for (const TPeak& p : peaks)
        list->AddPeak(&p);
    list->minima = parameters.findMaxima ? 0 : 1;
    if (image->GetWindow())
        list->SetWindow(image->GetWindow());
    return list;
}
