#include "analysis/comparison/PairSums.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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

// One row segment, four lanes per sum so the additions do not wait on each
// other: lane k adds the pixels i + k of every group of four, the tail goes
// to lane 0. kUnit: unit stride, known to the compiler.
template <bool kUnit>
void RowUnweightedLanes(const float* a, const float* b, int count, int stride, double pa, double pb, TPairSums& s)
{
    if (kUnit)
        stride = 1;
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

// The widest registers the rows may use (LimitPairSumsRegisters).
std::atomic<int> gRegisterLimit{2};

int RegisterLimit() { return gRegisterLimit.load(std::memory_order_relaxed); }

#if defined(__x86_64__)
bool HasWideRegisters()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

// The four lanes of each sum in one 256-bit register: the same double
// operations per lane as the portable loop (no fused multiply-add), so the
// same sums, at a quarter of the instructions. The portable loop spills its
// twenty running sums out of the sixteen baseline registers.
__attribute__((target("avx"))) void RowUnweightedWide(const float* a, const float* b, int count, double pa, double pb,
                                                      TPairSums& s)
{
    const __m256d P = _mm256_set1_pd(pa), Q = _mm256_set1_pd(pb);
    __m256d sx = _mm256_setzero_pd(), sy = sx, sxx = sx, syy = sx, sxy = sx;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d x = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + i)), P);
        const __m256d y = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(b + i)), Q);
        sx = _mm256_add_pd(sx, x);
        sy = _mm256_add_pd(sy, y);
        sxx = _mm256_add_pd(sxx, _mm256_mul_pd(x, x));
        syy = _mm256_add_pd(syy, _mm256_mul_pd(y, y));
        sxy = _mm256_add_pd(sxy, _mm256_mul_pd(x, y));
    }
    alignas(32) double l[5][4];
    _mm256_store_pd(l[0], sx);
    _mm256_store_pd(l[1], sy);
    _mm256_store_pd(l[2], sxx);
    _mm256_store_pd(l[3], syy);
    _mm256_store_pd(l[4], sxy);
    for (; i < count; ++i) {
        const double x = double(a[i]) - pa, y = double(b[i]) - pb;
        l[0][0] += x;
        l[1][0] += y;
        l[2][0] += x * x;
        l[3][0] += y * y;
        l[4][0] += x * y;
    }
    s.n += count;
    s.x += (l[0][0] + l[0][1]) + (l[0][2] + l[0][3]);
    s.y += (l[1][0] + l[1][1]) + (l[1][2] + l[1][3]);
    s.xx += (l[2][0] + l[2][1]) + (l[2][2] + l[2][3]);
    s.yy += (l[3][0] + l[3][1]) + (l[3][2] + l[3][3]);
    s.xy += (l[4][0] + l[4][1]) + (l[4][2] + l[4][3]);
}
#endif

void RowUnweighted(const float* a, const float* b, int count, int stride, double pa, double pb, TPairSums& s)
{
#if defined(__x86_64__)
    if (stride == 1 && RegisterLimit() >= 1 && HasWideRegisters())
        return RowUnweightedWide(a, b, count, pa, pb, s);
#endif
    if (stride == 1)
        RowUnweightedLanes<true>(a, b, count, stride, pa, pb, s);
    else
        RowUnweightedLanes<false>(a, b, count, stride, pa, pb, s);
}

// The plain and the weighted sums of a row, eight lanes per sum: lane k adds
// the pixels i + k of every group of eight, the tail goes to lane 0. Eight
// lanes fill a 512-bit register per sum; narrower registers make the same
// lanes in two halves. The weight 1 / s^2 is formed in single precision (its
// rounding far below the figures'); w x and w y are formed once and make the
// weighted squares and cross product.
constexpr int kWeightedLanes = 8;

float Weight(float sp, float threshold)
{
    const float sd = sp > threshold ? sp : 1.0f;
    return 1.0f / (sd * sd);
}

struct TWeightedLanes {
    double x[kWeightedLanes] = {}, y[kWeightedLanes] = {}, xx[kWeightedLanes] = {}, yy[kWeightedLanes] = {},
           xy[kWeightedLanes] = {};
    double w[kWeightedLanes] = {}, wx[kWeightedLanes] = {}, wy[kWeightedLanes] = {}, wxx[kWeightedLanes] = {},
           wyy[kWeightedLanes] = {}, wxy[kWeightedLanes] = {};

    void Add(int k, double xv, double yv, double wt)
    {
        const double wxv = wt * xv, wyv = wt * yv;
        x[k] += xv;
        y[k] += yv;
        xx[k] += xv * xv;
        yy[k] += yv * yv;
        xy[k] += xv * yv;
        w[k] += wt;
        wx[k] += wxv;
        wy[k] += wyv;
        wxx[k] += wxv * xv;
        wyy[k] += wyv * yv;
        wxy[k] += wxv * yv;
    }
};

double LaneTotal(const double* l) { return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7])); }

void AddLanes(const TWeightedLanes& l, int count, TPairSums& s)
{
    s.n += count;
    s.x += LaneTotal(l.x);
    s.y += LaneTotal(l.y);
    s.xx += LaneTotal(l.xx);
    s.yy += LaneTotal(l.yy);
    s.xy += LaneTotal(l.xy);
    s.w += LaneTotal(l.w);
    s.wx += LaneTotal(l.wx);
    s.wy += LaneTotal(l.wy);
    s.wxx += LaneTotal(l.wxx);
    s.wyy += LaneTotal(l.wyy);
    s.wxy += LaneTotal(l.wxy);
}

// The groups of eight from `from` on and the tail, portable; kUnit: unit
// strides, known to the compiler.
template <bool kUnit>
void RowWeightedLanes(const float* a, const float* b, const float* sigma, int from, int count, int stride,
                      int sigmaStride, float threshold, double pa, double pb, TWeightedLanes& l)
{
    if (kUnit)
        stride = sigmaStride = 1;
    int i = from;
    for (; i + kWeightedLanes <= count; i += kWeightedLanes)
        for (int k = 0; k < kWeightedLanes; ++k)
            l.Add(k, double(a[(i + k) * stride]) - pa, double(b[(i + k) * stride]) - pb,
                  double(Weight(sigma[(i + k) * sigmaStride], threshold)));
    for (; i < count; ++i)
        l.Add(0, double(a[i * stride]) - pa, double(b[i * stride]) - pb, double(Weight(sigma[i * sigmaStride], threshold)));
}

#if defined(__x86_64__)
bool HasWidestRegisters()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// The groups of eight with 512-bit registers, one per sum, and one division
// for the eight weights. Each lane does the double operations of the
// portable loop: this file is built without contraction, so no product and
// sum become a fused multiply-add and every sum keeps its value. Returns
// where the groups end.
__attribute__((target("avx512f"))) int GroupsWeightedWidest(const float* a, const float* b, const float* sigma,
                                                            int count, float threshold, double pa, double pb,
                                                            TWeightedLanes& l)
{
    const __m512d P = _mm512_set1_pd(pa), Q = _mm512_set1_pd(pb);
    const __m256 limit = _mm256_set1_ps(threshold), one = _mm256_set1_ps(1.0f);
    __m512d sx = _mm512_setzero_pd(), sy = sx, sxx = sx, syy = sx, sxy = sx;
    __m512d sw = sx, swx = sx, swy = sx, swxx = sx, swyy = sx, swxy = sx;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d x = _mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps(a + i)), P);
        const __m512d y = _mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps(b + i)), Q);
        const __m256 sp = _mm256_loadu_ps(sigma + i);
        const __m256 sd = _mm256_blendv_ps(one, sp, _mm256_cmp_ps(sp, limit, _CMP_GT_OQ));
        const __m512d wt = _mm512_cvtps_pd(_mm256_div_ps(one, _mm256_mul_ps(sd, sd)));
        const __m512d wx = _mm512_mul_pd(wt, x), wy = _mm512_mul_pd(wt, y);
        sx = _mm512_add_pd(sx, x);
        sy = _mm512_add_pd(sy, y);
        sxx = _mm512_add_pd(sxx, _mm512_mul_pd(x, x));
        syy = _mm512_add_pd(syy, _mm512_mul_pd(y, y));
        sxy = _mm512_add_pd(sxy, _mm512_mul_pd(x, y));
        sw = _mm512_add_pd(sw, wt);
        swx = _mm512_add_pd(swx, wx);
        swy = _mm512_add_pd(swy, wy);
        swxx = _mm512_add_pd(swxx, _mm512_mul_pd(wx, x));
        swyy = _mm512_add_pd(swyy, _mm512_mul_pd(wy, y));
        swxy = _mm512_add_pd(swxy, _mm512_mul_pd(wx, y));
    }
    _mm512_storeu_pd(l.x, sx);
    _mm512_storeu_pd(l.y, sy);
    _mm512_storeu_pd(l.xx, sxx);
    _mm512_storeu_pd(l.yy, syy);
    _mm512_storeu_pd(l.xy, sxy);
    _mm512_storeu_pd(l.w, sw);
    _mm512_storeu_pd(l.wx, swx);
    _mm512_storeu_pd(l.wy, swy);
    _mm512_storeu_pd(l.wxx, swxx);
    _mm512_storeu_pd(l.wyy, swyy);
    _mm512_storeu_pd(l.wxy, swxy);
    return i;
}

// The same with 256-bit registers: eleven sums of eight lanes do not fit in
// sixteen registers, so lanes 0-3 and lanes 4-7 are gathered in two runs
// along the row (the second reads it from the cache). Lanes are independent,
// so each keeps the value the portable loop gives it.
__attribute__((target("avx"))) int GroupsWeightedWide(const float* a, const float* b, const float* sigma, int count,
                                                      float threshold, double pa, double pb, TWeightedLanes& l)
{
    const __m256d P = _mm256_set1_pd(pa), Q = _mm256_set1_pd(pb);
    const __m128 limit = _mm_set1_ps(threshold), one = _mm_set1_ps(1.0f);
    const int groups = count / 8 * 8;
    for (int half = 0; half < 8; half += 4) {
        __m256d sx = _mm256_setzero_pd(), sy = sx, sxx = sx, syy = sx, sxy = sx;
        __m256d sw = sx, swx = sx, swy = sx, swxx = sx, swyy = sx, swxy = sx;
        for (int i = half; i < groups; i += 8) {
            const __m256d x = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + i)), P);
            const __m256d y = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(b + i)), Q);
            const __m128 sp = _mm_loadu_ps(sigma + i);
            const __m128 sd = _mm_blendv_ps(one, sp, _mm_cmpgt_ps(sp, limit));
            const __m256d wt = _mm256_cvtps_pd(_mm_div_ps(one, _mm_mul_ps(sd, sd)));
            const __m256d wx = _mm256_mul_pd(wt, x), wy = _mm256_mul_pd(wt, y);
            sx = _mm256_add_pd(sx, x);
            sy = _mm256_add_pd(sy, y);
            sxx = _mm256_add_pd(sxx, _mm256_mul_pd(x, x));
            syy = _mm256_add_pd(syy, _mm256_mul_pd(y, y));
            sxy = _mm256_add_pd(sxy, _mm256_mul_pd(x, y));
            sw = _mm256_add_pd(sw, wt);
            swx = _mm256_add_pd(swx, wx);
            swy = _mm256_add_pd(swy, wy);
            swxx = _mm256_add_pd(swxx, _mm256_mul_pd(wx, x));
            swyy = _mm256_add_pd(swyy, _mm256_mul_pd(wy, y));
            swxy = _mm256_add_pd(swxy, _mm256_mul_pd(wx, y));
        }
        _mm256_storeu_pd(l.x + half, sx);
        _mm256_storeu_pd(l.y + half, sy);
        _mm256_storeu_pd(l.xx + half, sxx);
        _mm256_storeu_pd(l.yy + half, syy);
        _mm256_storeu_pd(l.xy + half, sxy);
        _mm256_storeu_pd(l.w + half, sw);
        _mm256_storeu_pd(l.wx + half, swx);
        _mm256_storeu_pd(l.wy + half, swy);
        _mm256_storeu_pd(l.wxx + half, swxx);
        _mm256_storeu_pd(l.wyy + half, swyy);
        _mm256_storeu_pd(l.wxy + half, swxy);
    }
    return groups;
}
#endif


void RowWeighted(const float* a, const float* b, const float* sigma, int count, int stride, int sigmaStride,
                 float threshold, double pa, double pb, TPairSums& s)
{
    TWeightedLanes l;
    if (stride == 1 && sigmaStride == 1) {
        int from = 0;
#if defined(__x86_64__)
        const int limit = RegisterLimit();
        if (limit >= 2 && HasWidestRegisters())
            from = GroupsWeightedWidest(a, b, sigma, count, threshold, pa, pb, l);
        else if (limit >= 1 && HasWideRegisters())
            from = GroupsWeightedWide(a, b, sigma, count, threshold, pa, pb, l);
#endif
        RowWeightedLanes<true>(a, b, sigma, from, count, 1, 1, threshold, pa, pb, l);
    } else {
        RowWeightedLanes<false>(a, b, sigma, 0, count, stride, sigmaStride, threshold, pa, pb, l);
    }
    AddLanes(l, count, s);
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

namespace pair_sums {

TIntRect Clamped(const TIntRect& rect, int width, int height)
{
    TIntRect r = rect;
    r.left = std::clamp(r.left, 0, width);
    r.right = std::clamp(r.right, r.left, width);
    r.top = std::clamp(r.top, 0, height);
    r.bottom = std::clamp(r.bottom, r.top, height);
    return r;
}

void Row(const float* a, const float* b, const TSigmaWeights& weights, std::size_t at, int columns, int stride,
         const TPairSums& pilots, TPairSums& s)
{
    if (weights.sigma)
        RowWeighted(a + at * stride, b + at * stride, weights.sigma + at * weights.stride, columns, stride,
                    weights.stride, weights.threshold, pilots.pilotA, pilots.pilotB, s);
    else
        RowUnweighted(a + at * stride, b + at * stride, columns, stride, pilots.pilotA, pilots.pilotB, s);
}

// The sums over r and, when `inner` is given, over inner (inside r) on the
// way: each row's inner part right after the row itself, still in the cache.
TPairSums Gather(const float* a, const float* b, int width, int height, const TIntRect& rect, int stride,
                 const TSigmaWeights& weights, const TIntRect* inner, const TSigmaWeights& innerWeights,
                 TPairSums* innerTotal)
{
    const TIntRect r = Clamped(rect, width, height);
    TPairSums total;
    const int rows = r.bottom - r.top, columns = r.right - r.left;
    if (!a || !b || rows <= 0 || columns <= 0)
        return total;
    total.pilotA = Pilot(a, width, r, stride);
    total.pilotB = Pilot(b, width, r, stride);
    TIntRect in{};
    if (inner) {
        in = Clamped(*inner, width, height);
        in.left = std::max(in.left, r.left);
        in.right = std::clamp(in.right, in.left, r.right);
        in.top = std::max(in.top, r.top);
        in.bottom = std::clamp(in.bottom, in.top, r.bottom);
        *innerTotal = TPairSums{};
        if (in.right > in.left && in.bottom > in.top) {
            innerTotal->pilotA = Pilot(a, width, in, stride);
            innerTotal->pilotB = Pilot(b, width, in, stride);
        }
    }
    const bool hasInner = inner && in.right > in.left && in.bottom > in.top;
    // Bands of rows of about 32 K pixels on the kept worker threads: enough
    // bands to keep every core busy on a 512 x 512 image, and a partition, so
    // sums, that do not depend on the thread count.
    const int threads = UsableThreadCount();
    const int bands = int(std::clamp<std::int64_t>(std::int64_t(rows) * columns / 32768, 1, rows));
    std::vector<TPairSums> partial(static_cast<std::size_t>(bands), TPairSums{});
    std::vector<TPairSums> innerPartial(hasInner ? static_cast<std::size_t>(bands) : 0, TPairSums{});
    const auto band = [&](int k) {
        const int begin = int(std::int64_t(rows) * k / bands), end = int(std::int64_t(rows) * (k + 1) / bands);
        for (int row = r.top + begin; row < r.top + end; ++row) {
            Row(a, b, weights, std::size_t(row) * width + r.left, columns, stride, total, partial[std::size_t(k)]);
            if (hasInner && row >= in.top && row < in.bottom)
                Row(a, b, innerWeights, std::size_t(row) * width + in.left, in.right - in.left, stride, *innerTotal,
                    innerPartial[std::size_t(k)]);
        }
    };
    if (bands == 1)
        band(0);
    else
        RunParallelBlocks(bands, threads, band);
    for (const TPairSums& s : partial)
        Add(total, s);
    for (const TPairSums& s : innerPartial)
        Add(*innerTotal, s);
    return total;
}

} // namespace pair_sums

TPairSums GatherPairSums(const float* a, const float* b, int width, int height, const TIntRect& rect, int stride,
                         const TSigmaWeights& weights)
{
    return pair_sums::Gather(a, b, width, height, rect, stride, weights, nullptr, {}, nullptr);
}

TPairSums GatherWholeAndInnerPairSums(const float* a, const float* b, int width, int height, const TIntRect& inner,
                                      const TSigmaWeights& innerWeights, TPairSums* inside)
{
    return pair_sums::Gather(a, b, width, height, TIntRect{0, 0, width, height}, 1, {}, &inner, innerWeights, inside);
}

void LimitPairSumsRegisters(int widest) { pair_sums::gRegisterLimit.store(std::clamp(widest, 0, 2)); }

void BufferStatistics(const float* a, int width, int height, int stride, double* mean, double* sigma)
{
    const TPairSums s = GatherPairSums(a, a, width, height, TIntRect{0, 0, width, height}, stride);
    *mean = s.MeanA();
    *sigma = s.SigmaA();
}
