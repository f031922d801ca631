#include "analysis/comparison/PairSums.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/platform/ProcessorCount.h"
#include "core/platform/ParallelBlocks.h"

namespace pair_sums {

// The mean of about a thousand pixels spread over the rectangle.
double Pilot(const float* a, int width, const TIntRect& r, int stride)
{
    const std::int64_t w = r.right - r.left, h = r.bottom - r.top;
    const std::int64_t count = w * h;
    if (count <= 0)
        return 0.0;
    const std::int64_t step = std::max<std::int64_t>(1, count / 1024);
    double sum = 0.0;
    std::int64_t n = 0;
    for (std::int64_t i = 0; i < count; i += step, ++n) {
        const std::int64_t x = r.left + i % w, y = r.top + i / w;
        sum += a[(y * width + x) * stride];
    }
    const double pilot = sum / double(n);
    return std::isfinite(pilot) ? pilot : 0.0;
}

void Add(TPairSums& to, const TPairSums& s)
{
    to.n += s.n;
    to.x += s.x;
    to.y += s.y;
    to.xx += s.xx;
    to.yy += s.yy;
    to.xy += s.xy;
    to.w += s.w;
    to.wx += s.wx;
    to.wy += s.wy;
    to.wxx += s.wxx;
    to.wyy += s.wyy;
    to.wxy += s.wxy;
}

// One row segment, four lanes per sum so the additions do not wait on each other.
void RowUnweighted(const float* a, const float* b, int count, int stride, double pa, double pb, TPairSums& s)
{
    double sx[4] = {}, sy[4] = {}, sxx[4] = {}, syy[4] = {}, sxy[4] = {};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k) {
            const double x = double(a[(i + k) * stride]) - pa, y = double(b[(i + k) * stride]) - pb;
            sx[k] += x;
            sy[k] += y;
            sxx[k] += x * x;
            syy[k] += y * y;
            sxy[k] += x * y;
        }
    for (; i < count; ++i) {
        const double x = double(a[i * stride]) - pa, y = double(b[i * stride]) - pb;
        sx[0] += x;
        sy[0] += y;
        sxx[0] += x * x;
        syy[0] += y * y;
        sxy[0] += x * y;
    }
    s.n += count;
    s.x += (sx[0] + sx[1]) + (sx[2] + sx[3]);
    s.y += (sy[0] + sy[1]) + (sy[2] + sy[3]);
    s.xx += (sxx[0] + sxx[1]) + (sxx[2] + sxx[3]);
    s.yy += (syy[0] + syy[1]) + (syy[2] + syy[3]);
    s.xy += (sxy[0] + sxy[1]) + (sxy[2] + sxy[3]);
}

// Both the plain and the weighted sums in one loop; the weight 1 / s^2 is
// formed in single precision (its rounding is far below the figures').
// Two pixels at a time in vector registers (the compiler's vector types):
// the eleven sums are bound by arithmetic, not by memory.
typedef double TDoublePair __attribute__((vector_size(16)));

void RowWeighted(const float* a, const float* b, const float* sigma, int count, int stride, int sigmaStride,
                 float threshold, double pa, double pb, TPairSums& s)
{
    TDoublePair sx{}, sy{}, sxx{}, syy{}, sxy{}, w{}, wx{}, wy{}, wxx{}, wyy{}, wxy{};
    const TDoublePair P{pa, pa}, Q{pb, pb};
    const auto weight = [threshold](float sp) {
        const float sd = sp > threshold ? sp : 1.0f;
        return double(1.0f / (sd * sd));
    };
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const TDoublePair x = TDoublePair{double(a[i * stride]), double(a[(i + 1) * stride])} - P;
        const TDoublePair y = TDoublePair{double(b[i * stride]), double(b[(i + 1) * stride])} - Q;
        const TDoublePair wt{weight(sigma[i * sigmaStride]), weight(sigma[(i + 1) * sigmaStride])};
        const TDoublePair xx = x * x, yy = y * y, xy = x * y;
        sx += x;
        sy += y;
        sxx += xx;
        syy += yy;
        sxy += xy;
        w += wt;
        wx += wt * x;
        wy += wt * y;
        wxx += wt * xx;
        wyy += wt * yy;
        wxy += wt * xy;
    }
    s.n += count;
    s.x += sx[0] + sx[1];
    s.y += sy[0] + sy[1];
    s.xx += sxx[0] + sxx[1];
    s.yy += syy[0] + syy[1];
    s.xy += sxy[0] + sxy[1];
    s.w += w[0] + w[1];
    s.wx += wx[0] + wx[1];
    s.wy += wy[0] + wy[1];
    s.wxx += wxx[0] + wxx[1];
    s.wyy += wyy[0] + wyy[1];
    s.wxy += wxy[0] + wxy[1];
    for (; i < count; ++i) {
        const double x = double(a[i * stride]) - pa, y = double(b[i * stride]) - pb,
                     wt = weight(sigma[i * sigmaStride]);
        s.x += x;
        s.y += y;
        s.xx += x * x;
        s.yy += y * y;
        s.xy += x * y;
        s.w += wt;
        s.wx += wt * x;
        s.wy += wt * y;
        s.wxx += wt * x * x;
        s.wyy += wt * y * y;
        s.wxy += wt * x * y;
    }
}

} // namespace pair_sums

double TPairSums::CentredAA() const { return n > 0 ? std::max(0.0, xx - x * x / n) : 0.0; }
double TPairSums::CentredBB() const { return n > 0 ? std::max(0.0, yy - y * y / n) : 0.0; }
double TPairSums::CentredAB() const { return n > 0 ? xy - x * y / n : 0.0; }
double TPairSums::SigmaA() const { return n > 0 ? std::sqrt(CentredAA() / n) : 0.0; }
double TPairSums::SigmaB() const { return n > 0 ? std::sqrt(CentredBB() / n) : 0.0; }

double TPairSums::ResidualSquares(double scale, double offset, bool weighted) const
{
    // r = x - scale y + c with c the residual of the two pilot values.
    const double c = pilotA - scale * pilotB - offset;
    const double sw = weighted ? w : n, sx = weighted ? wx : x, sy = weighted ? wy : y;
    const double sxx = weighted ? wxx : xx, syy = weighted ? wyy : yy, sxy = weighted ? wxy : xy;
    const double r = sxx + scale * scale * syy + c * c * sw - 2.0 * scale * sxy + 2.0 * c * sx - 2.0 * c * scale * sy;
    return std::max(0.0, r);
}

TPairSums GatherPairSums(const float* a, const float* b, int width, int height, const TIntRect& rect, int stride,
                         const TSigmaWeights& weights)
{
    TIntRect r = rect;
    r.left = std::clamp(r.left, 0, width);
    r.right = std::clamp(r.right, r.left, width);
    r.top = std::clamp(r.top, 0, height);
    r.bottom = std::clamp(r.bottom, r.top, height);
    TPairSums total;
    const int rows = r.bottom - r.top, columns = r.right - r.left;
    if (!a || !b || rows <= 0 || columns <= 0)
        return total;
    total.pilotA = pair_sums::Pilot(a, width, r, stride);
    total.pilotB = pair_sums::Pilot(b, width, r, stride);
    // Bands of rows on the kept worker threads, a few per thread and none
    // smaller than 64 K pixels.
    const int threads = UsableThreadCount();
    const int bands = int(std::clamp<std::int64_t>(std::int64_t(rows) * columns / 65536, 1,
                                                   std::min<std::int64_t>(rows, std::int64_t(threads) * 4)));
    std::vector<TPairSums> partial(static_cast<std::size_t>(bands), TPairSums{});
    const auto band = [&](int k) {
        const int begin = int(std::int64_t(rows) * k / bands), end = int(std::int64_t(rows) * (k + 1) / bands);
        TPairSums& s = partial[std::size_t(k)];
        for (int row = r.top + begin; row < r.top + end; ++row) {
            const std::size_t at = (std::size_t(row) * width + r.left);
            if (weights.sigma)
                pair_sums::RowWeighted(a + at * stride, b + at * stride, weights.sigma + at * weights.stride, columns,
                                       stride, weights.stride, weights.threshold, total.pilotA, total.pilotB, s);
            else
                pair_sums::RowUnweighted(a + at * stride, b + at * stride, columns, stride, total.pilotA, total.pilotB,
                                         s);
        }
    };
    if (bands == 1)
        band(0);
    else
        RunParallelBlocks(bands, threads, band);
    for (const TPairSums& s : partial)
        pair_sums::Add(total, s);
    return total;
}

void BufferStatistics(const float* a, int width, int height, int stride, double* mean, double* sigma)
{
    const TPairSums s = GatherPairSums(a, a, width, height, TIntRect{0, 0, width, height}, stride);
    *mean = s.MeanA();
    *sigma = s.SigmaA();
}
