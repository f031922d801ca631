#include "analysis/comparison/PairSums.h"

#include <algorithm>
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
    if (stride == 1 && HasWideRegisters())
        return RowUnweightedWide(a, b, count, pa, pb, s);
#endif
    if (stride == 1)
        RowUnweightedLanes<true>(a, b, count, stride, pa, pb, s);
    else
        RowUnweightedLanes<false>(a, b, count, stride, pa, pb, s);
}

// The plain and the weighted sums of a row. Eleven two-lane running sums
// do not fit the baseline vector registers together, so each chunk of the
// row is read in passes: its weights 1 / s^2 (formed in single precision,
// their rounding far below the figures'), the five plain sums, then the six
// weighted ones. Chunks are even and every sum still adds the same pixels
// into the same lane in the same order, so the result is the one-loop sum.
typedef double TDoublePair __attribute__((vector_size(16)));

typedef float TFloatQuad __attribute__((vector_size(16)));
typedef int TIntQuad __attribute__((vector_size(16)));

// The weights of n values (n even) of a buffer with unit stride, four at a
// time: the same single-precision division as one by one, so the same values.
void UnitStrideWeights(const float* sigma, int n, float threshold, float* to)
{
    const TFloatQuad t{threshold, threshold, threshold, threshold}, one{1.0f, 1.0f, 1.0f, 1.0f};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        TFloatQuad sp;
        std::memcpy(&sp, sigma + i, sizeof sp);
        const TIntQuad above = sp > t;
        const TFloatQuad sd = above ? sp : one;
        const TFloatQuad wt = one / (sd * sd);
        std::memcpy(to + i, &wt, sizeof wt);
    }
    for (; i < n; ++i) {
        const float sd = sigma[i] > threshold ? sigma[i] : 1.0f;
        to[i] = 1.0f / (sd * sd);
    }
}

#if defined(__x86_64__)
// Where the processor has 256-bit registers, a pixel pair of a and the pair
// of b share one register (x0 x1 y0 y1), so one pass holds every sum. Each
// lane does the same double operations as the two-lane loop (no fused
// multiply-add), so every sum keeps its value.
__attribute__((target("avx"))) void PairsWeightedWide(const float* a, const float* b, const float* weights, int n,
                                                      double pa, double pb, double* sums)
{
    const __m256d pilots = _mm256_set_pd(pb, pb, pa, pa);
    __m256d first = _mm256_loadu_pd(sums), second = _mm256_loadu_pd(sums + 4);
    __m256d weightedFirst = _mm256_loadu_pd(sums + 8), weightedSecond = _mm256_loadu_pd(sums + 12);
    __m128d cross = _mm_loadu_pd(sums + 16), weight = _mm_loadu_pd(sums + 18), weightedCross = _mm_loadu_pd(sums + 20);
    for (int i = 0; i < n; i += 2) {
        __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a + i)));
        pair = _mm_loadh_pi(pair, reinterpret_cast<const __m64*>(b + i));
        const __m256d xy = _mm256_sub_pd(_mm256_cvtps_pd(pair), pilots);
        const __m256d squares = _mm256_mul_pd(xy, xy);
        const __m128d product = _mm256_castpd256_pd128(_mm256_mul_pd(xy, _mm256_permute2f128_pd(xy, xy, 1)));
        const __m128d wt = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(weights + i))));
        const __m256d wt4 = _mm256_insertf128_pd(_mm256_castpd128_pd256(wt), wt, 1);
        first = _mm256_add_pd(first, xy);
        second = _mm256_add_pd(second, squares);
        cross = _mm_add_pd(cross, product);
        weight = _mm_add_pd(weight, wt);
        weightedFirst = _mm256_add_pd(weightedFirst, _mm256_mul_pd(wt4, xy));
        weightedSecond = _mm256_add_pd(weightedSecond, _mm256_mul_pd(wt4, squares));
        weightedCross = _mm_add_pd(weightedCross, _mm_mul_pd(wt, product));
    }
    _mm256_storeu_pd(sums, first);
    _mm256_storeu_pd(sums + 4, second);
    _mm256_storeu_pd(sums + 8, weightedFirst);
    _mm256_storeu_pd(sums + 12, weightedSecond);
    _mm_storeu_pd(sums + 16, cross);
    _mm_storeu_pd(sums + 18, weight);
    _mm_storeu_pd(sums + 20, weightedCross);
}

#endif

// kUnit: a and b have unit stride (known to the compiler, so pairs load as pairs).
template <bool kUnit>
void RowWeightedPasses(const float* a, const float* b, const float* sigma, int count, int stride, int sigmaStride,
                       float threshold, double pa, double pb, TPairSums& s)
{
    if (kUnit)
        stride = 1;
    constexpr int kChunk = 512;
    static_assert(kChunk % 2 == 0, "pairs must not straddle chunks");
    TDoublePair sx{}, sy{}, sxx{}, syy{}, sxy{}, w{}, wx{}, wy{}, wxx{}, wyy{}, wxy{};
    const TDoublePair P{pa, pa}, Q{pb, pb};
    const auto weight = [threshold](float sp) {
        const float sd = sp > threshold ? sp : 1.0f;
        return 1.0f / (sd * sd);
    };
    alignas(16) float weights[kChunk];
    const int paired = count & ~1;
#if defined(__x86_64__)
    if (kUnit && sigmaStride == 1 && HasWideRegisters()) {
        // Lanes: x x y y, xx xx yy yy, wx wx wy wy, wxx wxx wyy wyy, xy xy, w w, wxy wxy.
        alignas(32) double sums[22] = {};
        for (int begin = 0; begin < paired; begin += kChunk) {
            const int n = std::min(kChunk, paired - begin);
            UnitStrideWeights(sigma + begin, n, threshold, weights);
            PairsWeightedWide(a + begin, b + begin, weights, n, pa, pb, sums);
        }
        sx = TDoublePair{sums[0], sums[1]};
        sy = TDoublePair{sums[2], sums[3]};
        sxx = TDoublePair{sums[4], sums[5]};
        syy = TDoublePair{sums[6], sums[7]};
        wx = TDoublePair{sums[8], sums[9]};
        wy = TDoublePair{sums[10], sums[11]};
        wxx = TDoublePair{sums[12], sums[13]};
        wyy = TDoublePair{sums[14], sums[15]};
        sxy = TDoublePair{sums[16], sums[17]};
        w = TDoublePair{sums[18], sums[19]};
        wxy = TDoublePair{sums[20], sums[21]};
    } else
#endif
    for (int begin = 0; begin < paired; begin += kChunk) {
        const int n = std::min(kChunk, paired - begin);
        const float* ca = a + std::size_t(begin) * stride;
        const float* cb = b + std::size_t(begin) * stride;
        const float* cs = sigma + std::size_t(begin) * sigmaStride;
        if (sigmaStride == 1)
            UnitStrideWeights(cs, n, threshold, weights);
        else
            for (int i = 0; i < n; ++i)
                weights[i] = weight(cs[i * sigmaStride]);
        for (int i = 0; i < n; i += 2) {
            const TDoublePair x = TDoublePair{double(ca[i * stride]), double(ca[(i + 1) * stride])} - P;
            const TDoublePair y = TDoublePair{double(cb[i * stride]), double(cb[(i + 1) * stride])} - Q;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
        }
        for (int i = 0; i < n; i += 2) {
            const TDoublePair x = TDoublePair{double(ca[i * stride]), double(ca[(i + 1) * stride])} - P;
            const TDoublePair y = TDoublePair{double(cb[i * stride]), double(cb[(i + 1) * stride])} - Q;
            const TDoublePair wt{double(weights[i]), double(weights[i + 1])};
            w += wt;
            wx += wt * x;
            wy += wt * y;
            wxx += wt * (x * x);
            wyy += wt * (y * y);
            wxy += wt * (x * y);
        }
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
    for (int i = paired; i < count; ++i) {
        const double x = double(a[i * stride]) - pa, y = double(b[i * stride]) - pb,
                     wt = double(weight(sigma[i * sigmaStride]));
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

void RowWeighted(const float* a, const float* b, const float* sigma, int count, int stride, int sigmaStride,
                 float threshold, double pa, double pb, TPairSums& s)
{
    if (stride == 1)
        RowWeightedPasses<true>(a, b, sigma, count, stride, sigmaStride, threshold, pa, pb, s);
    else
        RowWeightedPasses<false>(a, b, sigma, count, stride, sigmaStride, threshold, pa, pb, s);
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
    // Bands of rows on the kept worker threads, a few per thread and none
    // smaller than 64 K pixels.
    const int threads = UsableThreadCount();
    const int bands = int(std::clamp<std::int64_t>(std::int64_t(rows) * columns / 65536, 1,
                                                   std::min<std::int64_t>(rows, std::int64_t(threads) * 4)));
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

void BufferStatistics(const float* a, int width, int height, int stride, double* mean, double* sigma)
{
    const TPairSums s = GatherPairSums(a, a, width, height, TIntRect{0, 0, width, height}, stride);
    *mean = s.MeanA();
    *sigma = s.SigmaA();
}
