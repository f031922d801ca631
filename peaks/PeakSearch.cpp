#include "peaks/PeakSearch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <numeric>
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

    bool operator()(int x, int y) const
    {
        const float p = region.P(x, y);
        if (std::isnan(p) || !(p >= lower && p <= upper))
            return false;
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
class RecordPass {
public:
    RecordPass(const Region& region, const TPeakFindParameters& p, std::vector<std::uint8_t>& m,
               std::vector<TPeak>& peaks)
        : fRegion(region), fP(p), fM(m), fPeaks(peaks), fW(region.width), fH(region.height)
    {
        fEdge = p.edgeDistance;
        fRowBand = fEdge >= 1 && fEdge < fH / 2;
        fColumnBand = fEdge >= 1 && fEdge < fW / 2;
        fMerge = HalfDisc(p.cmRadius);
        fDistance = HalfDisc(p.minDistance);
        const int r = p.cmRadius;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (float(dx * dx + dy * dy) <= float(r * r))
                    fDisc.push_back({dx, dy});
    }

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
        if (fP.cmRadius > 0 && Sum(fMerge, x, y) > 1) {
            double sx = 0.0, sy = 0.0;
            int n = 0;
            for (const auto& [dx, dy] : fMerge)
                if (Inside(x + dx, y + dy) && fM[Index(x + dx, y + dy)]) {
                    sx += dx;
                    sy += dy;
                    ++n;
                }
            const int tx = RoundFloatToInt(float(sx / n));
            const int ty = int(float(sy / n) + 0.5f);
            for (const auto& [dx, dy] : fMerge)
                if (Inside(x + dx, y + dy))
                    fM[Index(x + dx, y + dy)] = 0;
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
    };

    static std::vector<Offset> HalfDisc(int r)
    {
        std::vector<Offset> out;
        for (int dy = 0; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r)
                    out.push_back({dx, dy});
        return out;
    }

    bool Inside(int x, int y) const { return x >= 0 && x < fW && y >= 0 && y < fH; }
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(fW) + std::size_t(x); }

    int Sum(const std::vector<Offset>& disc, int x, int y) const
    {
        int s = 0;
        for (const auto& [dx, dy] : disc)
            if (Inside(x + dx, y + dy))
                s += fM[Index(x + dx, y + dy)];
        return s;
    }

    // Minimum distance and recording of a surviving pixel.
    void Finish(int x, int y)
    {
        if (fP.minDistance > 0 && Sum(fDistance, x, y) > 1) {
            const bool maxima = fP.findMaxima != 0;
            int bx = 0, by = 0;
            bool have = false;
            float best = 0.0f;
            for (const auto& [dx, dy] : fDistance) {
                const int xx = x + dx, yy = y + dy;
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
            for (const auto& [dx, dy] : fDistance)
                if ((dx || dy) && Inside(x + dx, y + dy))
                    fM[Index(x + dx, y + dy)] = 0;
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
            for (const auto& [dx, dy] : fDisc)
                if (Inside(x + dx, y + dy)) {
                    const float p = fRegion.P(x + dx, y + dy);
                    if (!std::isnan(p))
                        base = maxima ? std::min(base, p) : std::max(base, p);
                }
            double sw = 0.0, sx = 0.0, sy = 0.0;
            for (const auto& [dx, dy] : fDisc)
                if (Inside(x + dx, y + dy)) {
                    const float p = fRegion.P(x + dx, y + dy);
                    const double w = std::isnan(p) ? 0.0 : (maxima ? double(p) - base : double(base) - p);
                    sw += w;
                    sx += w * (x + dx);
                    sy += w * (y + dy);
                }
            if (sw > 0.0 && std::isfinite(sw)) {
                peak.x = float(sx / sw);
                peak.y = float(sy / sw);
            }
        }
        fPeaks.push_back(peak);
    }

    const Region& fRegion;
    const TPeakFindParameters& fP;
    std::vector<std::uint8_t>& fM;
    std::vector<TPeak>& fPeaks;
    int fW, fH;
    int fEdge = 0;
    bool fRowBand = false, fColumnBand = false;
    std::vector<Offset> fMerge, fDistance, fDisc;
};

void ShiftToImage(std::vector<TPeak>& peaks, const TIntRect* rect, int width, int height)
{
    const float left = rect ? float(std::clamp(rect->left, 0, width)) : 0.0f;
    const float top = rect ? float(std::clamp(rect->top, 0, height)) : 0.0f;
    for (TPeak& p : peaks) {
        p.x = double(left + float(p.x));
        p.y = double(top + float(p.y));
    }
}

void CopyBinary(const std::vector<std::uint8_t>& m, std::vector<float>* binary)
{
    if (!binary)
        return;
    binary->resize(m.size());
    std::transform(m.begin(), m.end(), binary->begin(), [](std::uint8_t v) { return v ? 1.0f : 0.0f; });
}

} // namespace peak_search

bool FindPeaksInArraySerial(const TArray& values, const TPeakFindParameters& parameters, const TIntRect* rect,
                            std::vector<TPeak>& peaks, QString* error, std::vector<float>* binary)
{
    using namespace peak_search;
    peaks.clear();
    Region region;
    if (!PrepareRegion(values, rect, region, error))
        return false;
    try {
        const int w = region.width, h = region.height;
        const std::size_t n = std::size_t(w) * std::size_t(h);
        const CandidateTest isCandidate = MakeTest(region, parameters);
        std::vector<std::uint8_t> m(n, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m[std::size_t(y) * w + x] = isCandidate(x, y) ? 1 : 0;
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
        RecordPass pass(region, parameters, m, peaks);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pass.Visit(x, y, [](int, int) {});
        CopyBinary(m, binary);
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
    Region region;
    if (!PrepareRegion(values, rect, region, error))
        return false;
    try {
        const int w = region.width, h = region.height;
        const std::size_t n = std::size_t(w) * std::size_t(h);
        const CandidateTest isCandidate = MakeTest(region, parameters);
        std::vector<std::uint8_t> m(n);
        // Dense steps in row bands: the candidate image and, per band, its
        // candidates in row-major order.
        const int bands = ParallelBandCount(h, w, 1 << 16);
        std::vector<std::vector<std::int64_t>> found(static_cast<std::size_t>(bands));
        RunInBands(h, bands, [&](int band, int begin, int end) {
            auto& list = found[std::size_t(band)];
            for (int y = begin; y < end; ++y) {
                std::uint8_t* row = m.data() + std::size_t(y) * w;
                for (int x = 0; x < w; ++x) {
                    row[x] = isCandidate(x, y) ? 1 : 0;
                    if (row[x])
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
        // Step 6 visits the initial pixels and the merge targets (always
        // further on) in row-major order.
        std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> later;
        RecordPass pass(region, parameters, m, peaks);
        auto push = [&](int x, int y) { later.push(std::int64_t(y) * w + x); };
        std::size_t next = 0;
        std::int64_t last = -1;
        while (next < visit.size() || !later.empty()) {
            std::int64_t p;
            if (later.empty() || (next < visit.size() && visit[next] <= later.top()))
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
        CopyBinary(m, binary);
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
    if (!source || !source->IsComplex())
        return source ? TArray(*source) : TArray(0, 0, TArray::kReal);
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
