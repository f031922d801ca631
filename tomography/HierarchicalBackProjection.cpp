#include "tomography/HierarchicalBackProjection.h"
#include "core/numerics/MathConstants.h"
#include "core/platform/CpuPause.h"
#include "core/platform/ProcessorCount.h"
#include "image/ArrayMemory.h"
#include "image/FiniteValues.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "tomography/Sinogram.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <thread>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUOREL_BACKPROJECTION_WIDE 1
#endif
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

// The shifted-row sums and the direct sums are the run's inner loops; scoped
// so that files sharing a unity batch keep their own flags.
#pragma GCC push_options
#pragma GCC optimize("O3")

namespace {

// sum[t] += w * row at position origin + direction * t (direction 1 or -1)
// for t < e, linearly interpolated between bins, with a zero bin before and
// after the row and nothing beyond. One shift for the whole row: the two
// weights are the same for every bin, and the loop over the bins inside
// runs without a test.
void AddLinearlyShiftedRow(const float* row, int L, float origin, int direction, float w, float* sum, int e)
{
    if (!(origin > -2.0f - float(e) && origin < float(L) + float(e) + 1.0f))
        return;
    const float fl = std::floor(origin);
    const float u = origin - fl;
    const int n0 = int(fl);
    const float a = w * (1.0f - u), b = w * u;
    // Node n of bin t is n0 + direction * t; nodes -1 and L - 1 read one
    // stored bin, nodes 0 ... L - 2 two.
    auto edge = [&](int t) {
        const int n = n0 + direction * t;
        if (n == -1)
            sum[t] += b * row[0];
        else if (n == L - 1)
            sum[t] += a * row[L - 1];
    };
    int first, last; // bins whose node lies in 0 ... L - 2
    if (direction > 0) {
        first = std::max(0, -n0);
        last = std::min(e - 1, L - 2 - n0);
    } else {
        first = std::max(0, n0 - (L - 2));
        last = std::min(e - 1, n0);
    }
    if (first > last) {
        for (int t = 0; t < e; ++t)
            edge(t);
        return;
    }
    for (int t = std::max(0, first - 1); t < first; ++t)
        edge(t);
    if (direction > 0) {
        const float* r = row + n0;
        for (int t = first; t <= last; ++t)
            sum[t] += a * r[t] + b * r[t + 1];
    } else {
        for (int t = first; t <= last; ++t)
            sum[t] += a * row[n0 - t] + b * row[n0 - t + 1];
    }
    for (int t = last + 1; t <= std::min(e - 1, last + 1); ++t)
        edge(t);
}

constexpr int kMostAngularOrder = 4;
// Multiply-adds below which a split's projections are not spread further.
constexpr std::int64_t kSplitWorkPerBand = 1 << 17;

// The angular low-pass of a decimation: a half-band filter (1 at the
// projection kept, 0 at the other even distances) whose odd taps are the
// maximally flat midpoint-interpolation weights of 2M points. It passes the
// angular harmonics a quadrant needs with little loss and removes those that
// would fold onto them when every other projection is dropped; each parent
// projection hands on its whole weight. M is 4, less for so few projections
// that the taps would reach round a whole turn (the distance must stay
// below P).
int AngularOrder(int P) { return std::clamp(P / 2, 1, kMostAngularOrder); }
float AngularTapOf(int order, int d)
{
    if (d == 0)
        return 1.0f;
    const int a = d < 0 ? -d : d;
    if (a % 2 == 0 || a >= 2 * order)
        return 0.0f;
    // The Lagrange weight of node a among the odd nodes -(2M - 1) ... 2M - 1, at 0.
    double w = 1.0;
    for (int l = -(2 * order - 1); l <= 2 * order - 1; l += 2)
        if (l != a)
            w *= double(-l) / double(a - l);
    return float(w);
}

// sum[t] += the six-point sum of weights lw at b[direction t] ... for t in
// first ... last; the loops the shifts of the finer decimations spend their
// time in.
[[gnu::always_inline]] inline void SixPointSums(const float* b, const float* lw, int direction, float* sum,
                                                long long first, long long last)
{
    if (direction > 0) {
#pragma GCC ivdep
        for (long long t = first; t <= last; ++t)
            sum[t] += lw[0] * b[t] + lw[1] * b[t + 1] + lw[2] * b[t + 2] + lw[3] * b[t + 3] + lw[4] * b[t + 4]
                + lw[5] * b[t + 5];
    } else {
#pragma GCC ivdep
        for (long long t = first; t <= last; ++t)
            sum[t] += lw[0] * b[-t] + lw[1] * b[1 - t] + lw[2] * b[2 - t] + lw[3] * b[3 - t] + lw[4] * b[4 - t]
                + lw[5] * b[5 - t];
    }
}

#if defined(QUOREL_BACKPROJECTION_WIDE)
// The same loops on eight lanes (no fused multiply-add: the same values).
__attribute__((target("avx2"))) void SixPointSumsWide(const float* b, const float* lw, int direction, float* sum,
                                                      long long first, long long last)
{
    SixPointSums(b, lw, direction, sum, first, last);
}
#endif

// AngularTapOf from a table made once: the decimations ask for it per
// sub-projection.
float AngularTap(int order, int d)
{
    constexpr int kSpan = 4 * kMostAngularOrder - 1;
    static const std::vector<float> table = [] {
        std::vector<float> t(std::size_t(kMostAngularOrder + 1) * kSpan);
        for (int m = 1; m <= kMostAngularOrder; ++m)
            for (int a = 1 - 2 * kMostAngularOrder; a < 2 * kMostAngularOrder; ++a)
                t[std::size_t(m * kSpan + a + 2 * kMostAngularOrder - 1)] = AngularTapOf(m, a);
        return t;
    }();
    if (order < 1 || order > kMostAngularOrder || d <= -2 * kMostAngularOrder || d >= 2 * kMostAngularOrder)
        return AngularTapOf(order, d);
    return table[std::size_t(order * kSpan + d + 2 * kMostAngularOrder - 1)];
}

std::vector<float> SpareBuffer(std::size_t n);
void KeepSpareBuffer(std::vector<float>&& v);

// Every row of a sinogram with zero bins on both sides, read with six-point
// Lagrange interpolation: a shift that keeps the fine detail of a projection,
// where linear interpolation would blur it by up to a quarter of its second
// difference.
class TZeroPaddedRows {
public:
    static constexpr int kPad = 8;
    // Every row padded now, or (deferred) each by Pad before it is read.
    explicit TZeroPaddedRows(const TSinogram& s, bool deferred = false)
        : fSource(s), fBins(s.numBins), fStride(std::size_t(s.numBins) + 2 * kPad),
          fValues(SpareBuffer(fStride * std::size_t(s.numProjections)))
    {
        fValues.resize(fStride * std::size_t(s.numProjections));
        if (!deferred)
            Pad(0, s.numProjections);
    }
    // Rows [kBegin, kEnd) copied in with their zeros.
    void Pad(int kBegin, int kEnd)
    {
        for (int k = kBegin; k < kEnd; ++k) {
            float* to = fValues.data() + fStride * std::size_t(k);
            std::fill(to, to + kPad, 0.0f);
            std::copy(fSource.Row(k), fSource.Row(k) + fBins, to + kPad);
            std::fill(to + kPad + fBins, to + fStride, 0.0f);
        }
    }
    ~TZeroPaddedRows() { KeepSpareBuffer(std::move(fValues)); }
    TZeroPaddedRows(const TZeroPaddedRows&) = delete;
    TZeroPaddedRows& operator=(const TZeroPaddedRows&) = delete;
    // sum[t] += w * row k at position origin + direction * t, for t < e;
    // direction is 1 or -1. Bins beyond the row are 0.
    void AddShifted(int k, float origin, int direction, float w, float* sum, int e) const
    {
        const float fl = std::floor(origin);
        const float u = origin - fl;
        // Weights of the nodes -2 ... 3 around floor(origin): the products
        // of the other nodes' distances (from both ends) over the fixed
        // denominators, all in registers.
        const double d0 = double(u) + 2.0, d1 = double(u) + 1.0, d2 = double(u), d3 = double(u) - 1.0,
                     d4 = double(u) - 2.0, d5 = double(u) - 3.0;
        const double p01 = d0 * d1, p012 = p01 * d2, p0123 = p012 * d3, p01234 = p0123 * d4;
        const double s45 = d4 * d5, s345 = d3 * s45, s2345 = d2 * s345, s12345 = d1 * s2345;
        const float lw[6] = {float(s12345 * (-1.0 / 120.0)) * w, float(d0 * s2345 * (1.0 / 24.0)) * w,
                             float(p01 * s345 * (-1.0 / 12.0)) * w, float(p012 * s45 * (1.0 / 12.0)) * w,
                             float(p0123 * d5 * (-1.0 / 24.0)) * w, float(p01234 * (1.0 / 120.0)) * w};
        const float* row = fValues.data() + fStride * std::size_t(k);
        const long long n0 = (long long)fl;
        // Node n of bin t: n0 + direction * t; taps n - 2 ... n + 3 must lie in
        // the padded row, which they do for -kPad + 2 <= n <= bins + kPad - 4.
        const long long lo = -kPad + 2, hi = fBins + kPad - 4;
        long long first, last; // bins t whose node lies in lo ... hi
        if (direction > 0) {
            first = std::max(0LL, lo - n0);
            last = std::min<long long>(e - 1, hi - n0);
        } else {
            first = std::max(0LL, n0 - hi);
            last = std::min<long long>(e - 1, n0 - lo);
        }
        const float* b = row + (n0 + kPad - 2);
#if defined(QUOREL_BACKPROJECTION_WIDE)
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide) {
            SixPointSumsWide(b, lw, direction, sum, first, last);
            return;
        }
#endif
        SixPointSums(b, lw, direction, sum, first, last);
    }

private:
    const TSinogram& fSource;
    int fBins;
    std::size_t fStride;
    std::vector<float> fValues;
};

// Buffers a thread has finished with, handed to its next sub-sinogram or
// direct sum: the recursion makes thousands of small ones, and fresh memory
// costs more in page faults and clearing than the sums it holds. The small
// ones stay with their thread until a run's work on it ends; the large ones
// (the first levels' windows and padded rows, which the allocator would map
// afresh and fault in at every run) go to a pool kept between runs.
thread_local std::vector<std::vector<float>> tSpareBuffers;

constexpr std::size_t kPooledFloats = std::size_t(16) << 10;   // 64 KB and more
constexpr std::size_t kMostPooledFloats = std::size_t(16) << 20; // 64 MB at most

struct TSparePool {
    std::mutex lock;
    std::vector<std::vector<float>> buffers;
    std::size_t floats = 0;
};

TSparePool& SparePool()
{
    static TSparePool* pool = new TSparePool; // never destroyed: worker threads may outlive statics
    return *pool;
}

// A buffer that holds at least n floats without growing where one is kept
// (size unspecified), else an empty one.
std::vector<float> SpareBuffer(std::size_t n)
{
    if (n >= kPooledFloats) {
        TSparePool& pool = SparePool();
        std::lock_guard<std::mutex> hold(pool.lock);
        std::size_t best = pool.buffers.size();
        for (std::size_t i = 0; i < pool.buffers.size(); ++i)
            if (pool.buffers[i].capacity() >= n
                && (best == pool.buffers.size() || pool.buffers[i].capacity() < pool.buffers[best].capacity()))
                best = i;
        if (best < pool.buffers.size()) {
            std::vector<float> v = std::move(pool.buffers[best]);
            pool.buffers.erase(pool.buffers.begin() + std::ptrdiff_t(best));
            pool.floats -= v.capacity();
            return v;
        }
    }
    if (tSpareBuffers.empty())
        return {};
    std::vector<float> v = std::move(tSpareBuffers.back());
    tSpareBuffers.pop_back();
    return v;
}

void KeepSpareBuffer(std::vector<float>&& v)
{
    if (v.capacity() >= kPooledFloats) {
        TSparePool& pool = SparePool();
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.floats + v.capacity() <= kMostPooledFloats) {
            pool.floats += v.capacity();
            pool.buffers.push_back(std::move(v));
        }
        return;
    }
    constexpr std::size_t kMostKept = 32;
    if (v.capacity() > 0 && tSpareBuffers.size() < kMostKept)
        tSpareBuffers.push_back(std::move(v));
}

void DropSpareBuffers() { std::vector<std::vector<float>>().swap(tSpareBuffers); }

// A sub-sinogram whose values go back to the spare buffers when the last
// quadrant that reads it lets go.
std::shared_ptr<const TSinogram> Recycled(std::unique_ptr<TSinogram> sub)
{
    return std::shared_ptr<const TSinogram>(sub.release(), [](TSinogram* s) {
        KeepSpareBuffer(std::move(s->values));
        delete s;
    });
}

#if defined(QUOREL_BACKPROJECTION_WIDE)
// sum[j] += weight (linear interpolation of bins at a + xs[j] cs) for j in
// [jBegin, jEnd), every position inside the padded row: eight pixels a step
// with gathers, the same operations as the scalar loop, so the same values.
// Returns where the scalar loop takes over.
__attribute__((target("avx2"))) int AddInterpolatedWide(const float* bins, const float* xs, float a, float cs,
                                                        float weight, float* sum, int jBegin, int jEnd)
{
    const __m256 va = _mm256_set1_ps(a), vc = _mm256_set1_ps(cs), vw = _mm256_set1_ps(weight);
    const __m256 one = _mm256_set1_ps(1.0f);
    int j = jBegin;
    for (; j + 8 <= jEnd; j += 8) {
        const __m256 p = _mm256_add_ps(va, _mm256_mul_ps(_mm256_loadu_ps(xs + j), vc));
        const __m256 fl = _mm256_floor_ps(p);
        const __m256i n = _mm256_cvttps_epi32(fl);
        const __m256 u = _mm256_sub_ps(p, fl);
        const __m256 b0 = _mm256_i32gather_ps(bins, n, 4);
        const __m256 b1 = _mm256_i32gather_ps(bins + 1, n, 4);
        const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, u), b0), _mm256_mul_ps(u, b1));
        _mm256_storeu_ps(sum + j, _mm256_add_ps(_mm256_loadu_ps(sum + j), _mm256_mul_ps(vw, v)));
    }
    return j;
}

// Eight pixels from j of AddInterpolatedPermuted: their bin positions'
// fractions u, the lowest bin `base` and each lane's offset i0 from it.
// (Helpers rather than lambdas: a lambda does not take its function's
// target on every compiler.)
struct TEightPositions {
    __m256 u;
    __m256i i0;
    int base;
};

__attribute__((target("avx2"))) inline TEightPositions EightPositions(const float* xs, int j, __m256 va, __m256 vc,
                                                                      bool rising)
{
    const __m256 p = _mm256_add_ps(va, _mm256_mul_ps(_mm256_loadu_ps(xs + j), vc));
    const __m256 fl = _mm256_floor_ps(p);
    const __m256i n = _mm256_cvttps_epi32(fl);
    const int base = rising ? _mm_cvtsi128_si32(_mm256_castsi256_si128(n)) : _mm256_extract_epi32(n, 7);
    return {_mm256_sub_ps(p, fl), _mm256_sub_epi32(n, _mm256_set1_epi32(base)), base};
}

// sum[j..j+8) += weight ((1 - u) b0 + u b1).
__attribute__((target("avx2"))) inline void AddEight(float* sum, int j, __m256 u, __m256 b0, __m256 b1, __m256 vw)
{
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), u), b0), _mm256_mul_ps(u, b1));
    _mm256_storeu_ps(sum + j, _mm256_add_ps(_mm256_loadu_ps(sum + j), _mm256_mul_ps(vw, v)));
}

// Lane k takes element index[k] of the sixteen lo, hi.
__attribute__((target("avx2"))) inline __m256 PickFromSixteen(__m256 lo, __m256 hi, __m256i index)
{
    const __m256 fromLo = _mm256_permutevar8x32_ps(lo, index), fromHi = _mm256_permutevar8x32_ps(hi, index);
    return _mm256_blendv_ps(fromLo, fromHi, _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(7))));
}

// As AddInterpolatedWide, with the bins of eight pixels read from sixteen
// loaded at the lowest of their bins and picked by permutes: gathers cost
// several times more on many processors. Needs the eight positions to span
// at most 13 bins (|cs| times the pixel step at most 1.5 bins) and 16
// readable floats from every bin a position reaches; narrow (the step at
// most 0.99 bins, so that rounding cannot stretch eight positions past 7
// bins): one load and one permute a bin. The same operations on the same
// values as the scalar loop.
__attribute__((target("avx2"))) int AddInterpolatedPermuted(const float* bins, const float* xs, float a, float cs,
                                                            float weight, float* sum, int jBegin, int jEnd,
                                                            bool narrow)
{
    const __m256 va = _mm256_set1_ps(a), vc = _mm256_set1_ps(cs), vw = _mm256_set1_ps(weight);
    const __m256i oneLane = _mm256_set1_epi32(1);
    // The positions grow (or fall) with j: the lowest bin is the first lane's (or the last's).
    const bool rising = cs >= 0.0f;
    int j = jBegin;
    if (narrow) {
        // Eight positions within 7 bins: every pixel's two bins among the
        // eight from its lowest one and the eight after that.
        for (; j + 8 <= jEnd; j += 8) {
            const TEightPositions e = EightPositions(xs, j, va, vc, rising);
            AddEight(sum, j, e.u, _mm256_permutevar8x32_ps(_mm256_loadu_ps(bins + e.base), e.i0),
                     _mm256_permutevar8x32_ps(_mm256_loadu_ps(bins + e.base + 1), e.i0), vw);
        }
        return j;
    }
    for (; j + 8 <= jEnd; j += 8) {
        const TEightPositions e = EightPositions(xs, j, va, vc, rising);
        const __m256 lo = _mm256_loadu_ps(bins + e.base), hi = _mm256_loadu_ps(bins + e.base + 8);
        AddEight(sum, j, e.u, PickFromSixteen(lo, hi, e.i0), PickFromSixteen(lo, hi, _mm256_add_epi32(e.i0, oneLane)),
                 vw);
    }
    return j;
}
#endif

// The rows [rowBegin, rowEnd) of the view summed directly. wide: with the
// gathers where the processor has them (the hierarchy's leaves); the whole
// image's direct sum, the reference the hierarchy is measured against,
// keeps the scalar loop.
void DirectRows(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                const TBackProjectionSettings& settings, int rowBegin, int rowEnd, bool wide = false)
{
#if defined(QUOREL_BACKPROJECTION_WIDE)
    static const bool hasGathers = __builtin_cpu_supports("avx2");
    wide = wide && hasGathers;
#else
    wide = false;
#endif
    const int P = sinogram.numProjections, L = sinogram.numBins;
    const float c0 = float(L) / 2.0f - 0.5f;
    const float inv = settings.inverseBinWidth;
    const float halfW = float(view.width) / 2.0f, halfH = float(view.height) / 2.0f;
    const std::size_t stride = std::size_t(L) + 3;
    // 16 floats past the last row: the permuted reads load 16 from any bin of a row.
    constexpr std::size_t kSlack = 16;
    std::vector<float> xs = SpareBuffer(std::size_t(view.width)), sum = SpareBuffer(std::size_t(view.width)),
                       padded = SpareBuffer(stride * std::size_t(P) + kSlack);
    xs.resize(std::size_t(view.width));
    sum.resize(std::size_t(view.width));
    for (int j = 0; j < view.width; ++j)
        xs[std::size_t(j)] = ((float(j) - halfW) + 0.5f) * inv;
    // Every row with a zero bin before and after it (and one spare).
    padded.resize(stride * std::size_t(P) + kSlack);
    std::fill(padded.end() - kSlack, padded.end(), 0.0f);
    // Eight pixels span at most 7 |cs| inv bins: the permutes take up to 13.
    const bool permuted = inv <= 1.5f;
    for (int k = 0; k < P; ++k) {
        float* to = padded.data() + stride * std::size_t(k);
        to[0] = 0.0f;
        std::copy(sinogram.Row(k), sinogram.Row(k) + L, to + 1);
        to[L + 1] = 0.0f;
        to[L + 2] = 0.0f;
    }
    for (int i = rowBegin; i < rowEnd; ++i) {
        const float y = ((float(i) - halfH) + 0.5f) * inv;
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < P; ++k) {
            const float* bins = padded.data() + stride * std::size_t(k);
            const float weight = sinogram.weights[std::size_t(k)];
            const float cs = sinogram.cosTable[std::size_t(k)];
            // Bin position + 1: the padded index.
            const float a = y * sinogram.sinTable[std::size_t(k)] - (offsets[k] - c0) + 1.0f;
            const float top = float(L + 1);
            // The positions grow or fall with j, so the pixels inside the
            // row are one run: found from its ends, then summed without a test.
            const auto inside = [&](int j) {
                const float p = a + xs[std::size_t(j)] * cs;
                return p >= 0.0f && p < top;
            };
            int jBegin = 0, jEnd = view.width;
            while (jBegin < jEnd && !inside(jBegin))
                ++jBegin;
            while (jEnd > jBegin && !inside(jEnd - 1))
                --jEnd;
#if defined(QUOREL_BACKPROJECTION_WIDE)
            if (wide)
                jBegin = permuted ? AddInterpolatedPermuted(bins, xs.data(), a, cs, weight, sum.data(), jBegin, jEnd,
                                                            std::fabs(cs) * inv <= 0.99f)
                                  : AddInterpolatedWide(bins, xs.data(), a, cs, weight, sum.data(), jBegin, jEnd);
#endif
            for (int j = jBegin; j < jEnd; ++j) {
                const float p = a + xs[std::size_t(j)] * cs;
                const float fl = std::floor(p);
                const int n = int(fl);
                const float u = p - fl;
                sum[std::size_t(j)] += weight * ((1.0f - u) * bins[n] + u * bins[n + 1]);
            }
        }
        float* out = view.Row(i);
        for (int j = 0; j < view.width; ++j)
            out[j] = sum[std::size_t(j)];
    }
    KeepSpareBuffer(std::move(padded));
    KeepSpareBuffer(std::move(sum));
    KeepSpareBuffer(std::move(xs));
}

// Bins of a quadrant's window: about half the parent's, with L - e even;
// more when the quadrant (edge n pixels) reaches further, as an image wider
// than the projections' field or a quadrant of an odd size does, so that
// every bin a pixel reaches is kept.
int WindowBins(int L, int n, float inverseBinWidth)
{
    int e = (L + 1) / 2;
    if (L % 4 == 2 || L % 4 == 3)
        ++e;
    const double reach = std::ceil(double(n) * std::sqrt(2.0) * inverseBinWidth) + 2.0;
    if (reach > e && reach < double(kMaxArrayPixels)) {
        e = int(reach);
        if ((L - e) % 2 != 0)
            ++e;
    }
    return e;
}

// One quadrant still to back-project: its sinogram (the run's own, or a
// window of it made for the quadrant), its offsets and its rows.
struct TQuadrantJob {
    std::shared_ptr<const TSinogram> sinogram;
    std::vector<float> offsets;
    TImageRowView view;
};

bool IsDirect(const TSinogram& sinogram, const TImageRowView& view, const TBackProjectionSettings& settings)
{
    return std::max(view.width, view.height) <= std::max(settings.stopSize, 1) || sinogram.numProjections < 2;
}

// P rows of e bins (values unspecified: every row is written by whoever
// makes it) with room for the angle tables.
std::unique_ptr<TSinogram> SubSinogram(const TSinogram& parent, int projections, int e)
{
    auto sub = std::make_unique<TSinogram>();
    sub->numProjections = projections;
    sub->numBins = e;
    sub->binWidth = parent.binWidth;
    sub->values = SpareBuffer(std::size_t(projections) * std::size_t(e));
    sub->values.resize(std::size_t(projections) * std::size_t(e));
    sub->sinTable.resize(std::size_t(projections));
    sub->cosTable.resize(std::size_t(projections));
    sub->weights.resize(std::size_t(projections));
    return sub;
}

// Sub-projections i in [iBegin, iEnd) of a window: parent row k moved by a
// whole number of bins, 0 outside the parent's row.
void TruncateRows(const TSinogram& parent, TSinogram& sub, int f, const float* c, int iBegin, int iEnd)
{
    const int L = parent.numBins, e = sub.numBins;
    for (int k = iBegin; k < iEnd; ++k) {
        sub.sinTable[std::size_t(k)] = parent.sinTable[std::size_t(k)];
        sub.cosTable[std::size_t(k)] = parent.cosTable[std::size_t(k)];
        sub.weights[std::size_t(k)] = parent.weights[std::size_t(k)];
        const int tk = int(std::nearbyint(c[k])) + f;
        const float* from = parent.Row(k);
        float* to = sub.Row(k);
        // Bins t with 0 <= t - tk < L; the rest are 0.
        const int first = std::clamp(tk, 0, e), last = std::clamp(L + tk, first, e);
        std::fill(to, to + first, 0.0f);
        std::copy(from + (first - tk), from + (last - tk), to + first);
        std::fill(to + last, to + e, 0.0f);
    }
}

// Sub-projections [iBegin, iEnd) of a decimation to half the projections,
// each kept one standing for its neighbours: finely (rows given), the rows
// shifted by six-point Lagrange interpolation and the angles filtered by the
// half-band filter (used for a run's single decimation into directly
// back-projected quadrants, from an even count, and with resampled angles);
// otherwise the three-projection mean with linear shifts.
void DecimateRows(const TSinogram& parent, TSinogram& sub, int f, const float* c, const TZeroPaddedRows* rows,
                  int iBegin, int iEnd)
{
    const int P = parent.numProjections, L = parent.numBins, e = sub.numBins;
    const int order = rows ? AngularOrder(P) : 1;
    const float mirror = float(L - 1); // 2 c0: a projection half a turn on is the row reversed
    std::vector<float> sum = SpareBuffer(std::size_t(e));
    sum.resize(static_cast<std::size_t>(e));
    for (int i = iBegin; i < iEnd; ++i) {
        const int kappa = 2 * i;
        sub.sinTable[std::size_t(i)] = parent.sinTable[std::size_t(kappa)];
        sub.cosTable[std::size_t(i)] = parent.cosTable[std::size_t(kappa)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        float total = 0.0f;
        const float base = c[kappa] - (std::nearbyint(c[kappa]) + float(f));
        for (int d = 1 - 2 * order; d < 2 * order; ++d) {
            // Every parent projection hands on its whole angle: an even one to
            // its own sub-projection, an odd one shared by its neighbours (a
            // half to each with three taps). The angles go round: with an even
            // count a projection before the first or after the last is one half
            // a turn away, mirrored (its offset negated). With an odd count the
            // first and last sub-projections are neighbours across the turn and
            // share none.
            const float tap = AngularTap(order, d);
            if (tap == 0.0f)
                continue;
            const int k = kappa + d;
            const bool wrapped = k < 0 || k >= P;
            if (wrapped && (P % 2 != 0 || P < 2))
                continue;
            const int source = k < 0 ? k + P : k >= P ? k - P : k;
            if (source < 0 || source >= P)
                continue;
            const float w = tap * parent.weights[std::size_t(source)];
            total += w;
            const float ck = wrapped ? -c[source] : c[source];
            // Position of sub bin t in projection k: t + shift, or the mirror of it.
            const float shift = base - ck;
            const float origin = wrapped ? mirror - shift : shift;
            const int direction = wrapped ? -1 : 1;
            if (rows)
                rows->AddShifted(source, origin, direction, w, sum.data(), e);
            else
                AddLinearlyShiftedRow(parent.Row(source), L, origin, direction, w, sum.data(), e);
        }
        // The weighted mean, standing for the angle of all its parts.
        sub.weights[std::size_t(i)] = total;
        float* to = sub.Row(i);
        const float scale = total > 0.0f ? 1.0f / total : 0.0f;
        for (int t = 0; t < e; ++t)
            to[t] = sum[std::size_t(t)] * scale;
    }
    KeepSpareBuffer(std::move(sum));
}

// About half the projections, Q of them spread evenly over the half turn,
// projection i at angle i pi/Q (+ pi/2): the half-band decimation of 2Q
// evenly spread projections, each interpolated along the angle from the
// parent projections (Lagrange, up to eight nodes). Both weightings fold
// into one weight per parent projection, which is shifted to the quadrant's
// centre (six-point Lagrange along the bins) and added once. The angles go
// round the whole turn: a parent projection half a turn on is its row
// reversed. The sub-projections' offsets are all 0. Used for the run's
// first decimation, to a count that every later level halves exactly (the
// parent is finely sampled there, so the interpolation costs little
// accuracy), and for an odd count.
//
// The weights depend on the counts and the parent's weights only: made once
// for the four quadrants.
struct TResampling {
    struct TPart {
        int row;
        bool reversed;
        float weight;
    };
    int Q = 0;
    std::vector<std::vector<TPart>> parts; // per sub-projection
    std::vector<char> forward, backward;   // parent rows read as they are, reversed
    std::vector<float> sinTable, cosTable, weights;
};

std::unique_ptr<TResampling> MakeResampling(const TSinogram& parent, int Q)
{
    const int P = parent.numProjections;
    auto r = std::make_unique<TResampling>();
    r->Q = Q;
    const int even = 2 * Q;
    const int order = AngularOrder(even);
    const int nodes = std::clamp(P / 2 * 2, 2, 8);
    r->parts.resize(std::size_t(Q));
    r->forward.assign(std::size_t(P), 0);
    r->backward.assign(std::size_t(P), 0);
    r->sinTable.resize(std::size_t(Q));
    r->cosTable.resize(std::size_t(Q));
    r->weights.resize(std::size_t(Q));
    std::vector<double> fold(std::size_t(4 * order + 2 * nodes + 4));
    for (int i = 0; i < Q; ++i) {
        const double theta = i * M_PI / Q + M_PI / 2;
        r->sinTable[std::size_t(i)] = float(std::sin(theta));
        r->cosTable[std::size_t(i)] = float(std::cos(theta));
        // Weight of every parent projection k of the whole turn (k may lie
        // outside 0 ... P - 1) for sub-projection i.
        std::fill(fold.begin(), fold.end(), 0.0);
        const int kLow = int((long long)(2 * i) * P / even) - (2 * order + nodes);
        for (int d = 1 - 2 * order; d < 2 * order; ++d) {
            const double tap = AngularTap(order, d);
            if (tap == 0.0)
                continue;
            const double x = double(2 * i + d) * P / even; // place on the parent's angle grid
            const double fl = std::floor(x);
            if (x == fl) {
                fold[std::size_t(int(fl) - kLow)] += tap;
                continue;
            }
            const int first = int(fl) - (nodes / 2 - 1);
            for (int m = 0; m < nodes; ++m) {
                double l = 1.0;
                for (int j = 0; j < nodes; ++j)
                    if (j != m)
                        l *= (x - (first + j)) / double(m - j);
                fold[std::size_t(first + m - kLow)] += tap * l;
            }
        }
        double taps = 0.0, weighted = 0.0;
        std::vector<TResampling::TPart>& parts = r->parts[std::size_t(i)];
        for (std::size_t at = 0; at < fold.size(); ++at) {
            const double h = fold[at];
            if (h == 0.0)
                continue;
            const int k = kLow + int(at);
            // Projection k of the whole turn: parent projection m, reversed
            // when an odd number of half turns away.
            const int turns = k >= 0 ? k / P : -((-k + P - 1) / P);
            const int m = k - turns * P;
            const bool reversed = (turns % 2) != 0;
            const float w = float(h) * parent.weights[std::size_t(m)];
            taps += h;
            weighted += double(w);
            parts.push_back({m, reversed, w});
            (reversed ? r->backward : r->forward)[std::size_t(m)] = 1;
        }
        // The weighted mean stands for P/Q parent projections' angle; the
        // weights are scaled to it here.
        r->weights[std::size_t(i)] = taps > 0.0 ? float(weighted / taps * P / Q) : 0.0f;
        const float scale = weighted != 0.0 ? float(1.0 / weighted) : 0.0f;
        for (TResampling::TPart& part : parts)
            part.weight *= scale;
    }
    return r;
}

// MakeResampling of the same counts and weights as a recent run's: the
// weights cost more to make (eight-node Lagrange products with divisions
// for every tap of every sub-projection) than the resampling they serve on
// all cores, and a series back-projects slice after slice with the same.
std::shared_ptr<const TResampling> KeptResampling(const TSinogram& parent, int Q)
{
    struct TKept {
        int Q;
        std::vector<float> weights;
        std::shared_ptr<const TResampling> resampling;
    };
    static std::mutex lock;
    static std::vector<TKept>* kept = new std::vector<TKept>; // never destroyed: worker threads may outlive statics
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const TKept& k : *kept)
            if (k.Q == Q && k.weights == parent.weights)
                return k.resampling;
    }
    std::shared_ptr<const TResampling> made = MakeResampling(parent, Q);
    std::lock_guard<std::mutex> hold(lock);
    constexpr std::size_t kMostKept = 4;
    if (kept->size() >= kMostKept)
        kept->erase(kept->begin());
    kept->push_back({Q, parent.weights, made});
    return made;
}

// Parent rows [mBegin, mEnd) shifted to the quadrant's centre (and reversed
// where the turn needs it): sub bin t sits at t - f - c_m in row m, or at
// (L - 1) + f - c_m - t reversed. The sub-projections then only add whole
// rows. shifted holds two rows of e bins per parent row.
void ShiftRows(const TResampling& r, const TZeroPaddedRows& rows, int L, int e, int f, const float* c,
               float* shifted, int mBegin, int mEnd)
{
    for (int m = mBegin; m < mEnd; ++m) {
        float* forward = shifted + std::size_t(2 * m) * std::size_t(e);
        float* backward = forward + e;
        if (r.forward[std::size_t(m)]) {
            std::fill(forward, forward + e, 0.0f);
            rows.AddShifted(m, -float(f) - c[m], 1, 1.0f, forward, e);
        }
        if (r.backward[std::size_t(m)]) {
            std::fill(backward, backward + e, 0.0f);
            rows.AddShifted(m, float(L - 1) + float(f) - c[m], -1, 1.0f, backward, e);
        }
    }
}

void ResampleRows(const TResampling& r, const float* shifted, TSinogram& sub, int iBegin, int iEnd)
{
    const int e = sub.numBins;
    for (int i = iBegin; i < iEnd; ++i) {
        sub.sinTable[std::size_t(i)] = r.sinTable[std::size_t(i)];
        sub.cosTable[std::size_t(i)] = r.cosTable[std::size_t(i)];
        sub.weights[std::size_t(i)] = r.weights[std::size_t(i)];
        float* to = sub.Row(i);
        std::fill(to, to + e, 0.0f);
        for (const TResampling::TPart& part : r.parts[std::size_t(i)]) {
            const float* from = shifted + (std::size_t(2 * part.row) + (part.reversed ? 1 : 0)) * std::size_t(e);
            const float w = part.weight;
            for (int t = 0; t < e; ++t)
                to[t] += w * from[t];
        }
    }
}

// The four quadrants of a view, each with the window of bins it reaches
// (and half the projections at or below the decimation size), made in
// pieces: the constructor decides and allocates, ShiftPart (resampling
// only) fills ranges of the parent's rows for all quadrants, then MakePart
// fills row ranges of one quadrant, which are independent of each other,
// and End hands the quadrants on. Quadrants without pixels get no
// sinogram.
class TQuadrantSplit {
public:
    TQuadrantSplit(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                   const TBackProjectionSettings& settings)
        : fParent(sinogram)
    {
        const int P = sinogram.numProjections, L = sinogram.numBins;
        const int w = view.width, h = view.height;
        const int hx = w / 2, hy = h / 2;
        fE = WindowBins(L, std::max(w - hx, h - hy), settings.inverseBinWidth);
        fF = (fE - L) / 2;
        fDecimate = std::max(w, h) <= settings.decimationSize;
        // Quadrants back-projected directly from what this level hands them.
        // The run's only decimation, with an even count, gets the finer one:
        // after a first decimation the coarse ones agree better with the direct
        // sum (measured: 128/256 gains 20 times, 16/64 loses twice).
        const bool leaves = std::max(w - hx, h - hy) <= std::max(settings.stopSize, 1) && P % 2 == 0
            && P == settings.projections;
        const bool resample = settings.resampleAngles;
        // The run's first decimation goes to settings.firstDecimationCount when
        // that is not simply half; an odd count is resampled to ceil(P/2).
        int resampleTo = 0;
        if (fDecimate && resample) {
            if (P == settings.projections && settings.firstDecimationCount > 0
                && 2 * settings.firstDecimationCount != P)
                resampleTo = settings.firstDecimationCount;
            else if (P % 2 != 0)
                resampleTo = (P + 1) / 2;
        }
        fFinely = leaves || resample;
        // The parent's rows padded for the fine shifts, once for the four quadrants.
        if (fDecimate && (resampleTo > 0 || fFinely))
            fRows = std::make_unique<TZeroPaddedRows>(sinogram, resampleTo > 0);
        if (resampleTo > 0)
            fResampling = KeptResampling(sinogram, resampleTo);
        const int Q = !fDecimate ? P : resampleTo > 0 ? resampleTo : (P + 1) / 2;
        const float inv = settings.inverseBinWidth;
        // Column, row, width and height of each quadrant, in the order +x+y, -x+y, -x-y, +x-y.
        const int quads[4][4] = {{hx, hy, w - hx, h - hy}, {0, hy, hx, h - hy}, {0, 0, hx, hy}, {hx, 0, w - hx, hy}};
        for (int q = 0; q < 4; ++q) {
            TQuadrant& quadrant = fQuadrants[q];
            quadrant.view = view.Part(quads[q][0], quads[q][1], quads[q][2], quads[q][3]);
            if (quadrant.view.width <= 0 || quadrant.view.height <= 0)
                continue;
            const float X = ((float(quads[q][0]) + float(quadrant.view.width) / 2.0f) - float(w) / 2.0f) * inv;
            const float Y = ((float(quads[q][1]) + float(quadrant.view.height) / 2.0f) - float(h) / 2.0f) * inv;
            quadrant.c.resize(std::size_t(P));
            for (int k = 0; k < P; ++k)
                quadrant.c[std::size_t(k)] =
                    offsets[k] - (Y * sinogram.sinTable[std::size_t(k)] + X * sinogram.cosTable[std::size_t(k)]);
            quadrant.sub = SubSinogram(sinogram, Q, fE);
            if (fResampling) {
                quadrant.shifted = SpareBuffer(2 * std::size_t(P) * std::size_t(fE));
                quadrant.shifted.resize(2 * std::size_t(P) * std::size_t(fE));
            }
        }
    }
    TQuadrantSplit(const TQuadrantSplit&) = delete;
    TQuadrantSplit& operator=(const TQuadrantSplit&) = delete;
    ~TQuadrantSplit()
    {
        for (TQuadrant& quadrant : fQuadrants)
            KeepSpareBuffer(std::move(quadrant.shifted));
    }

    bool Has(int q) const { return bool(fQuadrants[q].sub); }
    bool Shifts() const { return bool(fResampling); }
    int ShiftRowCount() const { return fParent.numProjections; }
    int RowCount() const { return fQuadrants[0].sub ? fQuadrants[0].sub->numProjections : 0; }
    // Multiply-adds of one row of each pass, for the size of the pieces.
    std::int64_t ShiftRowWork() const { return std::int64_t(fE) * 12; }
    std::int64_t RowWork() const
    {
        if (!fDecimate)
            return fE;
        if (fResampling)
            return std::int64_t(fE) * (4 * AngularOrder(2 * fResampling->Q) + 8);
        return std::int64_t(fE) * 4 * (fFinely ? AngularOrder(fParent.numProjections) : 1) * 6;
    }

    // Parent rows [mBegin, mEnd) padded (only the shifts read them: each
    // range pads its own, on whichever core makes it) and shifted for every
    // quadrant.
    void ShiftPart(int mBegin, int mEnd)
    {
        fRows->Pad(mBegin, mEnd);
        for (TQuadrant& quadrant : fQuadrants)
            if (quadrant.sub)
                ShiftRows(*fResampling, *fRows, fParent.numBins, fE, fF, quadrant.c.data(), quadrant.shifted.data(),
                          mBegin, mEnd);
    }
    void MakePart(int q, int iBegin, int iEnd)
    {
        TQuadrant& quadrant = fQuadrants[q];
        if (!fDecimate)
            TruncateRows(fParent, *quadrant.sub, fF, quadrant.c.data(), iBegin, iEnd);
        else if (fResampling)
            ResampleRows(*fResampling, quadrant.shifted.data(), *quadrant.sub, iBegin, iEnd);
        else
            DecimateRows(fParent, *quadrant.sub, fF, quadrant.c.data(), fFinely ? fRows.get() : nullptr, iBegin,
                         iEnd);
    }
    void End(TQuadrantJob out[4])
    {
        for (int q = 0; q < 4; ++q)
            End(q, out[q]);
    }
    // Quadrant q handed on once all its rows are made.
    void End(int q, TQuadrantJob& job)
    {
        TQuadrant& quadrant = fQuadrants[q];
        job.view = quadrant.view;
        if (!quadrant.sub)
            return;
        const int step = fDecimate ? 2 : 1;
        job.offsets.assign(std::size_t(quadrant.sub->numProjections), 0.0f);
        for (int k = 0; k < quadrant.sub->numProjections && !fResampling; ++k) {
            const float ck = quadrant.c[std::size_t(k) * step];
            job.offsets[std::size_t(k)] = ck - std::nearbyint(ck);
        }
        job.sinogram = Recycled(std::move(quadrant.sub));
    }

private:
    struct TQuadrant {
        TImageRowView view;
        std::vector<float> c;
        std::unique_ptr<TSinogram> sub;
        std::vector<float> shifted;
    };
    const TSinogram& fParent;
    int fE = 0, fF = 0;
    bool fDecimate = false, fFinely = false;
    std::unique_ptr<TZeroPaddedRows> fRows;
    std::shared_ptr<const TResampling> fResampling;
    TQuadrant fQuadrants[4];
};

// Depth first on the calling thread.
void Recurse(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
             const TBackProjectionSettings& settings)
{
    if (view.width <= 0 || view.height <= 0)
        return;
    if (IsDirect(sinogram, view, settings)) {
        DirectRows(sinogram, offsets, view, settings, 0, view.height, true);
        return;
    }
    TQuadrantJob quadrants[4];
    {
        TQuadrantSplit split(sinogram, offsets, view, settings);
        if (split.Shifts())
            split.ShiftPart(0, split.ShiftRowCount());
        for (int q = 0; q < 4; ++q)
            if (split.Has(q))
                split.MakePart(q, 0, split.RowCount());
        split.End(quadrants);
    }
    for (const TQuadrantJob& q : quadrants)
        if (q.sinogram)
            Recurse(*q.sinogram, q.offsets.data(), q.view, settings);
}

// The breadth-first levels and the quadrants left, as tasks of one run over
// the cores: a quadrant's rows are made in pieces as soon as its parent's
// split is decided (and its shifts made), the next level's split of it as
// soon as its last piece ends, and its depth-first run after the last
// breadth-first level. No wait between levels: a thread takes whatever task
// is ready, so the threads' wake-up is paid once a run and a core busy
// elsewhere holds up only its own task. Every row is made the same whichever
// thread makes it.
class TSplitRun {
    static constexpr std::int64_t kDirectWorkPerTask = std::int64_t(1) << 18; // pixels times projections
    static constexpr int kSpinsBeforeYield = 4096; // some tens of microseconds

public:
    TSplitRun(const TBackProjectionSettings& settings) : fSettings(settings) {}

    void Run(TQuadrantJob root)
    {
        // A small run is not worth waking the other threads for.
        const bool small = std::int64_t(root.view.width) * root.view.height * root.sinogram->numProjections < (1 << 20);
        const int threads = small ? 1 : std::max(1, UsableThreadCount());
        Push(TTask{TTask::kSplit, nullptr, 0, 0, 0, 0, std::move(root)});
        RunInBands(threads, threads, [&](int, int, int) {
            Work();
            DropSpareBuffers();
        });
        if (fError)
            std::rethrow_exception(fError);
    }

private:
    struct TNode;
    struct TTask {
        enum TKind { kSplit, kShift, kMake, kQuadrant, kRows } kind;
        TNode* node;
        int level, quadrant, begin, end;
        TQuadrantJob job; // kSplit, kQuadrant and kRows
    };
    // A split being made: the job it splits (whose sinogram it reads) and
    // the pieces still to end.
    struct TNode {
        TQuadrantJob job;
        std::unique_ptr<TQuadrantSplit> split;
        int level = 0;
        std::atomic<int> shiftsLeft{0}, quadrantsLeft{0};
        std::atomic<int> piecesLeft[4] = {0, 0, 0, 0};
        int parts = 1; // pieces of each quadrant's rows
    };

    // Tasks that may push others: splits and their pieces.
    static bool Produces(const TTask& task) { return task.kind != TTask::kQuadrant && task.kind != TTask::kRows; }

    void Push(TTask&& task)
    {
        fOutstanding.fetch_add(1);
        if (Produces(task))
            fProducers.fetch_add(1);
        std::lock_guard<std::mutex> hold(fLock);
        fQueue.push_back(std::move(task));
        fQueued.fetch_add(1, std::memory_order_release);
    }
    bool Pop(TTask& task)
    {
        if (fQueued.load(std::memory_order_acquire) == 0)
            return false;
        std::lock_guard<std::mutex> hold(fLock);
        if (fQueue.empty())
            return false;
        task = std::move(fQueue.front());
        fQueue.pop_front();
        fQueued.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    void Work()
    {
        int idle = 0;
        for (;;) {
            TTask task;
            if (Pop(task)) {
                idle = 0;
                if (!fFailed.load()) {
                    try {
                        Do(task);
                    } catch (...) {
                        std::lock_guard<std::mutex> hold(fLock);
                        if (!fError)
                            fError = std::current_exception();
                        fFailed.store(true);
                    }
                }
                if (Produces(task))
                    fProducers.fetch_sub(1); // after the tasks it pushed
                task = TTask{};
                fOutstanding.fetch_sub(1);
                continue;
            }
            // Nothing ready. With no split or piece left, nothing more will
            // come: the threads still at work take what is queued, and the
            // run's end need not wait for this one. Otherwise another thread
            // is making what comes next, usually within microseconds;
            // yielding at once would hand a shared core to another process
            // for a whole time slice.
            if (fOutstanding.load() == 0 || fProducers.load() == 0)
                return;
            if (++idle < kSpinsBeforeYield)
                CpuPause();
            else
                std::this_thread::yield();
        }
    }

    void Do(TTask& task)
    {
        switch (task.kind) {
        case TTask::kSplit:
            Split(std::move(task.job), task.level);
            break;
        case TTask::kShift:
            task.node->split->ShiftPart(task.begin, task.end);
            if (task.node->shiftsLeft.fetch_sub(1) == 1)
                PushMakes(task.node);
            break;
        case TTask::kMake:
            task.node->split->MakePart(task.quadrant, task.begin, task.end);
            if (task.node->piecesLeft[task.quadrant].fetch_sub(1) == 1)
                EndQuadrant(task.node, task.quadrant);
            break;
        case TTask::kQuadrant:
            Recurse(*task.job.sinogram, task.job.offsets.data(), task.job.view, fSettings);
            break;
        case TTask::kRows:
            DirectRows(*task.job.sinogram, task.job.offsets.data(), task.job.view, fSettings, task.begin, task.end,
                       true);
            break;
        }
    }

    void Split(TQuadrantJob&& job, int level)
    {
        if (job.view.width <= 0 || job.view.height <= 0)
            return;
        if (IsDirect(*job.sinogram, job.view, fSettings)) {
            // A large direct quadrant (the program's default leaves are 128
            // pixels wide) in row ranges, so that the last ones end together.
            const std::int64_t work = std::int64_t(job.view.width) * job.view.height * job.sinogram->numProjections;
            const int parts = int(std::clamp<std::int64_t>(work / kDirectWorkPerTask, 1, job.view.height));
            for (int p = 0; p < parts; ++p)
                Push(TTask{TTask::kRows, nullptr, level, 0, int(std::int64_t(job.view.height) * p / parts),
                           int(std::int64_t(job.view.height) * (p + 1) / parts), job});
            return;
        }
        if (level >= fSettings.parallelLevels) {
            Push(TTask{TTask::kQuadrant, nullptr, level, 0, 0, 0, std::move(job)});
            return;
        }
        TNode* node = NewNode();
        node->level = level;
        node->job = std::move(job);
        node->split = std::make_unique<TQuadrantSplit>(*node->job.sinogram, node->job.offsets.data(),
                                                       node->job.view, fSettings);
        TQuadrantSplit& split = *node->split;
        int quadrants = 0;
        for (int q = 0; q < 4; ++q)
            quadrants += split.Has(q) ? 1 : 0;
        if (quadrants == 0) {
            Release(node);
            return;
        }
        // Each quadrant's rows in pieces of at least kSplitWorkPerBand
        // multiply-adds, about two pieces a core over the whole level.
        const std::int64_t levelQuadrants = std::int64_t(1) << std::min(2 * (level + 1), 30);
        const std::int64_t wanted = std::max<std::int64_t>(1, (2 * UsableThreadCount() + levelQuadrants - 1) / levelQuadrants);
        const auto partsOf = [&](int rows, std::int64_t work) {
            return int(std::clamp<std::int64_t>(std::min<std::int64_t>(wanted, std::int64_t(rows) * work / kSplitWorkPerBand),
                                                1, std::max(rows, 1)));
        };
        node->parts = partsOf(split.RowCount(), split.RowWork());
        node->quadrantsLeft.store(quadrants);
        for (int q = 0; q < 4; ++q)
            node->piecesLeft[q].store(split.Has(q) ? node->parts : 0);
        if (!split.Shifts()) {
            PushMakes(node);
            return;
        }
        // A shift piece serves every quadrant.
        const int rows = split.ShiftRowCount();
        const int parts = int(std::clamp<std::int64_t>(
            std::min<std::int64_t>(wanted * quadrants, std::int64_t(rows) * split.ShiftRowWork() * quadrants / kSplitWorkPerBand),
            1, std::max(rows, 1)));
        node->shiftsLeft.store(parts);
        for (int p = 0; p < parts; ++p)
            Push(TTask{TTask::kShift, node, level, 0, int(std::int64_t(rows) * p / parts),
                       int(std::int64_t(rows) * (p + 1) / parts), {}});
    }

    void PushMakes(TNode* node)
    {
        const int rows = node->split->RowCount(), parts = node->parts;
        for (int q = 0; q < 4; ++q)
            if (node->split->Has(q))
                for (int p = 0; p < parts; ++p)
                    Push(TTask{TTask::kMake, node, node->level, q, int(std::int64_t(rows) * p / parts),
                               int(std::int64_t(rows) * (p + 1) / parts), {}});
    }

    // The quadrant is made: it splits further (or runs depth first) at once;
    // the last quadrant lets the parent's sinogram and buffers go.
    void EndQuadrant(TNode* node, int q)
    {
        TQuadrantJob job;
        node->split->End(q, job);
        if (node->quadrantsLeft.fetch_sub(1) == 1)
            Release(node);
        if (job.sinogram)
            Split(std::move(job), node->level + 1);
    }

    TNode* NewNode()
    {
        std::lock_guard<std::mutex> hold(fLock);
        fNodes.push_back(std::make_unique<TNode>());
        return fNodes.back().get();
    }
    void Release(TNode* node)
    {
        node->split.reset();
        node->job = TQuadrantJob{};
    }

    const TBackProjectionSettings& fSettings;
    std::mutex fLock;
    std::deque<TTask> fQueue;
    std::vector<std::unique_ptr<TNode>> fNodes;
    std::atomic<int> fQueued{0}, fOutstanding{0}, fProducers{0};
    std::atomic<bool> fFailed{false};
    std::exception_ptr fError;
};

} // namespace

void DirectBackProject(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                       const TBackProjectionSettings& settings)
{
    DirectRows(sinogram, offsets, view, settings, 0, view.height);
    DropSpareBuffers();
}

void LeafBackProject(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                     const TBackProjectionSettings& settings)
{
    DirectRows(sinogram, offsets, view, settings, 0, view.height, true);
    DropSpareBuffers();
}

void HierarchicalBackProject(const TSinogram& sinogram, const float* offsets, const TImageRowView& view,
                             const TBackProjectionSettings& settings)
{
    if (view.width <= 0 || view.height <= 0)
        return;
    if (IsDirect(sinogram, view, settings)) {
        const int bands = settings.parallelLevels > 0
            ? ParallelBandCount(view.height, std::int64_t(view.width) * sinogram.numProjections, 1 << 18)
            : 1;
        RunInBands(view.height, bands, [&](int, int begin, int end) {
            DirectRows(sinogram, offsets, view, settings, begin, end);
            DropSpareBuffers();
        });
        return;
    }
    // The first levels split breadth first, each quadrant's rows in pieces
    // over the cores; the quadrants left (4^levels of them, enough to keep
    // every core busy to the end) then run depth first, one per thread at a
    // time.
    TQuadrantJob root;
    root.sinogram = std::shared_ptr<const TSinogram>(&sinogram, [](const TSinogram*) {});
    root.offsets.assign(offsets, offsets + sinogram.numProjections);
    root.view = view;
    TSplitRun(settings).Run(std::move(root));
    DropSpareBuffers();
}

std::unique_ptr<TSinogram> TruncateSinogram(const TSinogram& parent, int e, int f, const float* c)
{
    std::unique_ptr<TSinogram> sub = SubSinogram(parent, parent.numProjections, e);
    TruncateRows(parent, *sub, f, c, 0, parent.numProjections);
    return sub;
}

std::unique_ptr<TSinogram> DecimateSinogram(const TSinogram& parent, int e, int f, const float* c)
{
    const int Q = (parent.numProjections + 1) / 2;
    std::unique_ptr<TSinogram> sub = SubSinogram(parent, Q, e);
    DecimateRows(parent, *sub, f, c, nullptr, 0, Q);
    return sub;
}

int FirstDecimationCount(int P, int N, int stopSize, int decimationSize)
{
    // Levels that halve the projections: views of edge at most the
    // decimation size and above the stop size split into quadrants.
    int halvings = 0;
    for (int edge = N; edge > std::max(stopSize, 1) && halvings < 20; edge = edge - edge / 2)
        if (edge <= decimationSize)
            ++halvings;
    if (halvings == 0 || P < 2)
        return 0;
    // ceil(P/2) rounded up to a multiple of 2^(halvings - 1), fewer than P.
    const long long unit = 1LL << std::min(halvings - 1, 20);
    const long long half = (P + 1) / 2;
    const long long q = (half + unit - 1) / unit * unit;
    return q < P ? int(q) : int(half);
}

TImage* BackProjectSinogram(const TSinogram& sinogram, int N, int stopSize, int decimationSize, QString* message)
{
    if (N < 1 || double(N) * N > double(kMaxArrayPixels)) {
        *message = QStringLiteral("The back-projected image must be between 1 and %1 pixels wide")
                       .arg(int(std::sqrt(double(kMaxArrayPixels))));
        return nullptr;
    }
    if (stopSize < 0 || decimationSize < 0) {
        *message = QStringLiteral("The stop size and the decimation size must not be negative");
        return nullptr;
    }
    if (sinogram.numProjections < 1 || sinogram.numBins < 1 || !(sinogram.binWidth > 0.0f)) {
        *message = QStringLiteral("The sinogram holds no projections");
        return nullptr;
    }
    // A pixel wider than a whole projection makes each quadrant's window of
    // bins grow without bound (and the image meaningless).
    if (1.0 / double(sinogram.binWidth) > double(sinogram.numBins)) {
        *message = QStringLiteral("The bin width (%1) is too small: one pixel would span more than the %2 bins of a projection")
                       .arg(double(sinogram.binWidth))
                       .arg(sinogram.numBins);
        return nullptr;
    }
    auto image = std::make_unique<TImage>(N, N, kPixelFloat32, nullptr, 90.0f);
    if (!image->HasPixels()) {
        *message = QStringLiteral("Not enough memory for a %1 x %1 image").arg(N);
        return nullptr;
    }
    TBackProjectionSettings settings;
    settings.stopSize = stopSize;
    settings.decimationSize = decimationSize;
    settings.binWidth = sinogram.binWidth;
    settings.inverseBinWidth = 1.0f / sinogram.binWidth;
    settings.projections = sinogram.numProjections;
    settings.firstDecimationCount = FirstDecimationCount(sinogram.numProjections, N, stopSize, decimationSize);
    const std::vector<float> offsets(std::size_t(sinogram.numProjections), 0.0f);
    const TImageRowView view{image->GetData(), N, N, N};
    HierarchicalBackProject(sinogram, offsets.data(), view, settings);
    image->SyncWithArray();
    return image.release();
}

TImage* BackProject(const TImage& sinogram, int N, int stopSize, int decimationSize, QString* message)
{
    // A value that is not a number reaches every pixel its bin crosses.
    if (!ImageValuesFinite(sinogram, message))
        return nullptr;
    std::unique_ptr<TSinogram> s = MakeSinogram(sinogram);
    if (!s) {
        *message = QStringLiteral("The sinogram image has no pixels");
        return nullptr;
    }
    return BackProjectSinogram(*s, N, stopSize, decimationSize, message);
}

TImage* BackProjectSinogramFile(const QString& path, int N, int stopSize, int decimationSize, QString* message)
{
    std::unique_ptr<TSinogram> s = ReadSinogramFile(path, message);
    if (!s)
        return nullptr;
    return BackProjectSinogram(*s, N, stopSize, decimationSize, message);
}

#pragma GCC pop_options
