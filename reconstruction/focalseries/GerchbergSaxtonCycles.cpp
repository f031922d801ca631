// Gerchberg-Saxton cycles: back-propagation to the exit plane, forward
// propagation to the image planes, the chi-square comparison with the
// measured amplitudes and the rules that end cycles, fade, switch to
// non-linear imaging or ask the user.
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUOREL_GS_WIDE 1
#endif

#include "core/platform/ProcessorCount.h"
#include "fileformats/open/TIERecord.h"
#include "image/FFTPlans.h"
#include "image/ArrayKernels.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "simulation/engine/LensImages.h"
#include "image/ParallelBands.h"
#include "core/platform/ParallelBlocks.h"

namespace gscycles {

const QString kStopNote = QStringLiteral("Cancel Requested. Upon completion of Iteration, current Exit Wave will be "
                                         "shown\n");

TGSComplex* Data(TArray& a) { return reinterpret_cast<TGSComplex*>(a.Data()); }
const TGSComplex* Data(const TArray& a) { return reinterpret_cast<const TGSComplex*>(a.Data()); }

void TransformInPlace(TArray& a, int sign)
{
    fftwf_plan plan = CachedFFTPlan(a.Width(), a.Height(), sign, fftwf_alignment_of(a.Data()) == 0);
    auto* c = reinterpret_cast<fftwf_complex*>(a.Data());
    fftwf_execute_dft(plan, c, c);
}

void InverseInPlace(TArray& a) { TransformInPlace(a, FFTW_BACKWARD); }

// Pixels per block of the element-wise passes over whole images: small
// enough that the blocks spread over every thread, large enough that taking
// one costs nothing.
constexpr int kPixelBlock = 1 << 14;

// The measured amplitude a with the phase of c (modulus m); where c
// vanishes it has no phase: take 0.
inline TGSComplex ReplacedAmplitude(TGSComplex c, float m, float a)
{
    return m > 0.0f ? c * (a / m) : TGSComplex(a, 0.0f);
}

#if defined(__SSE2__)
// Four interleaved complex values as their real and imaginary parts, and back.
inline void LoadComplex4(const float* c, __m128& re, __m128& im)
{
    const __m128 p = _mm_loadu_ps(c), q = _mm_loadu_ps(c + 4);
    re = _mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void StoreComplex4(float* c, __m128 re, __m128 im)
{
    _mm_storeu_ps(c, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(c + 4, _mm_unpackhi_ps(re, im));
}
#endif

// out = t * spec over count pixels, through the shared kernel:
// std::complex's product checks every element for NaN and never vectorises.
inline void MultiplyWaves(const TGSComplex* t, const TGSComplex* spec, TGSComplex* out, std::size_t count)
{
    ComplexMultiplyArrays(reinterpret_cast<const float*>(t), reinterpret_cast<const float*>(spec),
                          reinterpret_cast<float*>(out), int(count));
}

// out = t * spec as MultiplyWaves (the same products), stored past the
// cache: the back-propagation writes every image's wave before the first is
// read again, more than the cache holds, so reading the old lines in first
// would be wasted. Callers end their run with _mm_sfence.
inline void MultiplyWavesStreaming(const TGSComplex* t, const TGSComplex* spec, TGSComplex* out, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i < count && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i)
        MultiplyWaves(t + i, spec + i, out + i, 1);
    const float* a = reinterpret_cast<const float*>(t);
    const float* b = reinterpret_cast<const float*>(spec);
    float* o = reinterpret_cast<float*>(out);
    // re = ar br - ai bi, im = ar bi + ai br: the subtraction as the sum with
    // the negated product, which is exactly the same.
    const __m128 negateReal = _mm_castsi128_ps(_mm_setr_epi32(int(0x80000000u), 0, int(0x80000000u), 0));
    for (; i + 2 <= count; i += 2) {
        const __m128 x = _mm_loadu_ps(a + 2 * i), y = _mm_loadu_ps(b + 2 * i);
        const __m128 xr = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 xi = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1));
        const __m128 ys = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 p = _mm_mul_ps(xr, y), q = _mm_xor_ps(_mm_mul_ps(xi, ys), negateReal);
        _mm_stream_ps(o + 2 * i, _mm_add_ps(p, q));
    }
#endif
    if (i < count)
        MultiplyWaves(t + i, spec + i, out + i, count - i);
}

// to = from over count complex values, stored past the cache (a wave that
// the next back-propagation reads with every other image's); the caller
// ends with _mm_sfence.
inline void StreamWave(const TGSComplex* from, TGSComplex* to, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i < count && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i)
        to[i] = from[i];
    const float* f = reinterpret_cast<const float*>(from);
    float* t = reinterpret_cast<float*>(to);
    for (; i + 2 <= count; i += 2)
        _mm_stream_ps(t + 2 * i, _mm_loadu_ps(f + 2 * i));
#endif
    std::copy(from + i, from + count, to + i);
}

// One image's share of the back-propagation over pixels [begin, end):
// spec = f conj(t) for the first image, spec + f conj(t) for the others, and
// the sum times the weight for the last. The spectrum's block stays in the
// cache from image to image.
template <bool first, bool last>
void AddBackPropagated(const float* f, const float* t, const float* weight, std::size_t begin, std::size_t end,
                       float* sp)
{
    std::size_t i = begin;
#if defined(__SSE2__)
    for (; i + 4 <= end; i += 4) {
        __m128 fr, fi, tr, ti;
        LoadComplex4(f + 2 * i, fr, fi);
        LoadComplex4(t + 2 * i, tr, ti);
        __m128 re = _mm_add_ps(_mm_mul_ps(fr, tr), _mm_mul_ps(fi, ti));
        __m128 im = _mm_sub_ps(_mm_mul_ps(fi, tr), _mm_mul_ps(fr, ti));
        if constexpr (!first) {
            __m128 sr, si;
            LoadComplex4(sp + 2 * i, sr, si);
            re = _mm_add_ps(sr, re);
            im = _mm_add_ps(si, im);
        }
        if constexpr (last) {
            const __m128 w = _mm_loadu_ps(weight + i);
            re = _mm_mul_ps(re, w);
            im = _mm_mul_ps(im, w);
        }
        StoreComplex4(sp + 2 * i, re, im);
    }
#endif
    for (; i < end; ++i) {
        float re = f[2 * i] * t[2 * i] + f[2 * i + 1] * t[2 * i + 1];
        float im = f[2 * i + 1] * t[2 * i] - f[2 * i] * t[2 * i + 1];
        if constexpr (!first) {
            re = sp[2 * i] + re;
            im = sp[2 * i + 1] + im;
        }
        if constexpr (last) {
            re *= weight[i];
            im *= weight[i];
        }
        sp[2 * i] = re;
        sp[2 * i + 1] = im;
    }
}

// body(pixel, table, length) over runs of the pixels of the tables' rows
// [rowBegin, rowEnd) and the rows that take their values: without mirror
// symmetry one run, the rows themselves; with it (a table's row h - y holds
// the values of row y, so a pass reads rows 0 .. h/2 only) that run, then
// the block of their mirror rows row by row, each reading its table row
// again while it is in the cache.
template <class Body>
void ForTableRuns(int w, int h, bool mirror, int rowBegin, int rowEnd, const Body& body)
{
    const std::size_t begin = std::size_t(rowBegin) * std::size_t(w);
    body(begin, begin, std::size_t(rowEnd - rowBegin) * std::size_t(w));
    // Mirror rows upwards in memory, as the first run: h - y for y from
    // rowEnd - 1 down to rowBegin, leaving out rows that mirror themselves.
    for (int y = rowEnd - 1; mirror && y >= rowBegin; --y) {
        const int m = (h - y) % h;
        if (m != y)
            body(std::size_t(m) * std::size_t(w), std::size_t(y) * std::size_t(w), std::size_t(w));
    }
}

// Table rows a pass walks: h/2 + 1 with mirror symmetry, h without.
inline int TableRows(int h, bool mirror) { return mirror ? h / 2 + 1 : h; }

// spec = weight * sum_k f_k conj(t_k) over the pixels of table rows
// [rowBegin, rowEnd) and their mirror rows (ForTableRuns), the images'
// products added in order: image by image, so that every image's reads run
// through its own pages in order and the spectrum's block stays in the
// cache.
inline void SumBackPropagated(const std::vector<TArray>& waves, const std::vector<TArray>& transfer,
                              const float* weight, int w, int h, bool mirror, int rowBegin, int rowEnd,
                              TGSComplex* spec)
{
    float* sp = reinterpret_cast<float*>(spec);
    const std::size_t n = waves.size();
    for (std::size_t k = 0; k < n; ++k) {
        const float* f = waves[k].Data();
        const float* t = transfer[k].Data();
        ForTableRuns(w, h, mirror, rowBegin, rowEnd, [&](std::size_t pixel, std::size_t table, std::size_t length) {
            const float* fr = f + 2 * pixel;
            const float* tr = t + 2 * table;
            const float* wr = weight + table;
            float* sr = sp + 2 * pixel;
            if (n == 1)
                AddBackPropagated<true, true>(fr, tr, wr, 0, length, sr);
            else if (k == 0)
                AddBackPropagated<true, false>(fr, tr, wr, 0, length, sr);
            else if (k + 1 == n)
                AddBackPropagated<false, true>(fr, tr, wr, 0, length, sr);
            else
                AddBackPropagated<false, false>(fr, tr, wr, 0, length, sr);
        });
    }
}

// Sums of the scaled computed amplitude over a band of pixels, in four lanes
// so that no lane waits for the one before.
struct TAmplitudeSums {
    double a[4] = {}, aa[4] = {}, ab[4] = {};
    double A() const { return (a[0] + a[1]) + (a[2] + a[3]); }
    double AA() const { return (aa[0] + aa[1]) + (aa[2] + aa[3]); }
    double AB() const { return (ab[0] + ab[1]) + (ab[2] + ab[3]); }
};

// Pixels [from, to) of a row of the computed image wave: their scaled
// moduli (GSModulus) into the sums, with the product with the measured
// amplitude when `product`, and, when `replace`, the measured amplitude with
// the computed phase (ReplacedAmplitude) put in their place. Four pixels at
// a time in vector registers: the compiler keeps square roots scalar for
// errno's sake. Both square roots are correctly rounded, so the values are
// those of the scalar form.
template <bool product, bool replace>
void AmplitudeRow(TGSComplex* row, const float* measured, int from, int to, float scale, TAmplitudeSums& s)
{
    int x = from;
#if defined(__SSE2__)
    __m128d a01 = _mm_setzero_pd(), a23 = a01, aa01 = a01, aa23 = a01, ab01 = a01, ab23 = a01;
    const __m128d sc = _mm_set1_pd(double(scale));
    const __m128 zero = _mm_setzero_ps();
    for (; x + 4 <= to; x += 4) {
        float* c = reinterpret_cast<float*>(row + x);
        __m128 re, im;
        LoadComplex4(c, re, im);
        const __m128 m = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(m), sc), hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(m, m)), sc);
        a01 = _mm_add_pd(a01, lo);
        a23 = _mm_add_pd(a23, hi);
        aa01 = _mm_add_pd(aa01, _mm_mul_pd(lo, lo));
        aa23 = _mm_add_pd(aa23, _mm_mul_pd(hi, hi));
        const __m128 meas = _mm_loadu_ps(measured + x);
        if constexpr (product) {
            ab01 = _mm_add_pd(ab01, _mm_mul_pd(lo, _mm_cvtps_pd(meas)));
            ab23 = _mm_add_pd(ab23, _mm_mul_pd(hi, _mm_cvtps_pd(_mm_movehl_ps(meas, meas))));
        }
        if constexpr (replace) {
            const __m128 has = _mm_cmpgt_ps(m, zero);
            const __m128 f = _mm_and_ps(has, _mm_div_ps(meas, m));
            const __m128 nre = _mm_or_ps(_mm_and_ps(has, _mm_mul_ps(re, f)), _mm_andnot_ps(has, meas));
            const __m128 nim = _mm_and_ps(has, _mm_mul_ps(im, f));
            StoreComplex4(c, nre, nim);
        }
    }
    double lane[2];
    for (auto [v, sum] : {std::pair{a01, s.a}, std::pair{a23, s.a + 2}, std::pair{aa01, s.aa},
                          std::pair{aa23, s.aa + 2}, std::pair{ab01, s.ab}, std::pair{ab23, s.ab + 2}}) {
        _mm_storeu_pd(lane, v);
        sum[0] += lane[0];
        sum[1] += lane[1];
    }
#endif
    for (; x < to; ++x) {
        const float mx = GSModulus(row[x]);
        const double a = double(mx) * scale;
        s.a[0] += a;
        s.aa[0] += a * a;
        if constexpr (product)
            s.ab[0] += a * measured[x];
        if constexpr (replace)
            row[x] = ReplacedAmplitude(row[x], mx, measured[x]);
    }
}

#if defined(QUOREL_GS_WIDE)
// AmplitudeRow eight pixels a step, the rest by AmplitudeRow: the same
// values; only the sums' lanes are split differently.
template <bool product, bool replace>
__attribute__((target("avx2"))) void AmplitudeRowWide(TGSComplex* row, const float* measured, int from, int to,
                                                      float scale, TAmplitudeSums& s)
{
    int x = from;
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, aa0 = a0, aa1 = a0, ab0 = a0, ab1 = a0;
    const __m256d sc = _mm256_set1_pd(double(scale));
    const __m256 zero = _mm256_setzero_ps();
    for (; x + 8 <= to; x += 8) {
        float* c = reinterpret_cast<float*>(row + x);
        const __m256 p = _mm256_loadu_ps(c), q = _mm256_loadu_ps(c + 8);
        // Pixels in the order 0 1 4 5 2 3 6 7; the measured values are put
        // in that order, and the stores' unpacking restores it.
        const __m256 re = _mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 meas = _mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_loadu_ps(measured + x)), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 m = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im)));
        const __m256d lo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(m)), sc);
        const __m256d hi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(m, 1)), sc);
        a0 = _mm256_add_pd(a0, lo);
        a1 = _mm256_add_pd(a1, hi);
        aa0 = _mm256_add_pd(aa0, _mm256_mul_pd(lo, lo));
        aa1 = _mm256_add_pd(aa1, _mm256_mul_pd(hi, hi));
        if constexpr (product) {
            ab0 = _mm256_add_pd(ab0, _mm256_mul_pd(lo, _mm256_cvtps_pd(_mm256_castps256_ps128(meas))));
            ab1 = _mm256_add_pd(ab1, _mm256_mul_pd(hi, _mm256_cvtps_pd(_mm256_extractf128_ps(meas, 1))));
        }
        if constexpr (replace) {
            const __m256 has = _mm256_cmp_ps(m, zero, _CMP_GT_OQ);
            const __m256 f = _mm256_and_ps(has, _mm256_div_ps(meas, m));
            const __m256 nre = _mm256_or_ps(_mm256_and_ps(has, _mm256_mul_ps(re, f)), _mm256_andnot_ps(has, meas));
            const __m256 nim = _mm256_and_ps(has, _mm256_mul_ps(im, f));
            _mm256_storeu_ps(c, _mm256_unpacklo_ps(nre, nim));
            _mm256_storeu_ps(c + 8, _mm256_unpackhi_ps(nre, nim));
        }
    }
    double lane[4];
    for (auto [v, sum] : {std::pair{_mm256_add_pd(a0, a1), s.a}, std::pair{_mm256_add_pd(aa0, aa1), s.aa},
                          std::pair{_mm256_add_pd(ab0, ab1), s.ab}}) {
        _mm256_storeu_pd(lane, v);
        for (int i = 0; i < 4; ++i)
            sum[i] += lane[i];
    }
    AmplitudeRow<product, replace>(row, measured, x, to, scale, s);
}
#endif

// Whether the processor runs AmplitudeRowWide.
inline bool WideAmplitudeRows()
{
#if defined(QUOREL_GS_WIDE)
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
#else
    return false;
#endif
}

// AmplitudeRow, in eight-pixel steps when `wide`.
template <bool product, bool replace>
inline void AmplitudeSpan(bool wide, TGSComplex* row, const float* measured, int from, int to, float scale,
                          TAmplitudeSums& s)
{
#if defined(QUOREL_GS_WIDE)
    if (wide) {
        AmplitudeRowWide<product, replace>(row, measured, from, to, scale, s);
        return;
    }
#endif
    AmplitudeRow<product, replace>(row, measured, from, to, scale, s);
}

struct TMeanStd {
    double mean = 0, sigma = 0;
};
template <class F>
TMeanStd Statistics(std::size_t count, F value)
{
    double s = 0, ss = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = value(i);
        s += v;
        ss += v * v;
    }
    const double m = count ? s / double(count) : 0.0;
    return {m, std::sqrt(std::max(0.0, count ? ss / double(count) - m * m : 0.0))};
}

} // namespace gscycles

void TGerchbergSaxtonRun::StopNote(bool onNewLine)
{
    if (!stopNoted && sink.StopRequested()) {
        stopNoted = true;
        sink.Log(onNewLine ? QLatin1Char('\n') + gscycles::kStopNote : gscycles::kStopNote);
    }
}

TGSChiSums TGerchbergSaxtonRun::SumsOf(const float* a, const float* b) const
{
    TGSChiSums s;
    for (int y = 0; y < h; ++y) {
        const bool rowIn = y >= compareBox.top && y < compareBox.bottom;
        const float* ar = a + std::size_t(y) * w;
        const float* br = b + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const double va = ar[x], vb = br[x];
            s.a += va;
            s.aa += va * va;
            if (rowIn && x >= compareBox.left && x < compareBox.right) {
                s.ra += va;
                s.raa += va * va;
                s.rab += va * vb;
            }
        }
    }
    return s;
}

void TGerchbergSaxtonRun::PrepareMeasuredSums()
{
    measuredSums.assign(static_cast<std::size_t>(n), TGSChiSums{});
    for (int k = 0; k < n; ++k) {
        const float* b = amplitudes[std::size_t(k)]->GetData();
        TGSChiSums& s = measuredSums[std::size_t(k)];
        for (int y = 0; y < h; ++y) {
            const bool rowIn = y >= compareBox.top && y < compareBox.bottom;
            for (int x = 0; x < w; ++x) {
                const double v = b[std::size_t(y) * w + x];
                s.b += v;
                s.bb += v * v;
                if (rowIn && x >= compareBox.left && x < compareBox.right) {
                    s.rb += v;
                    s.rbb += v * v;
                    s.rn += 1;
                }
            }
        }
        s.n = double(count);
    }
}

void TGerchbergSaxtonRun::TransformWaves()
{
    if (wavesInFourier)
        return;
    RunInBands(n, n, [&](int, int begin, int end) {
        for (int k = begin; k < end; ++k)
            gscycles::TransformInPlace(waves[std::size_t(k)], FFTW_FORWARD);
    });
    wavesInFourier = true;
}

void TGerchbergSaxtonRun::AcceptWave(int k, TArray& buffer)
{
    // The new wave is in the cache now: its transform is made at once.
    gscycles::TransformInPlace(buffer, FFTW_FORWARD);
    waves[std::size_t(k)].Swap(buffer);
}

void TGerchbergSaxtonRun::BackPropagate(bool check, bool images)
{
    using namespace gscycles;
    exitWaveCurrent = false;
    TransformWaves();
    if (check) {
        // Image by image: each contribution is measured against the others.
        TArray& u = scratch[0];
        TArray sum(w, h, TArray::kComplex);
        for (int k = 0; k < n; ++k) {
            StopNote();
            const TGSComplex* f = Data(waves[std::size_t(k)]);
            const TGSComplex* t = Data(transfer[std::size_t(k)]);
            TGSComplex* c = Data(u);
            for (std::size_t i = 0; i < count; ++i)
                c[i] = f[i] * std::conj(t[i]) * inverseWeight[i];
            u.SetStorage(1);
            u.IFFT(true, true);
            BackPropagationCheck(k, u);
            TGSComplex* s = Data(sum);
            for (std::size_t i = 0; i < count; ++i)
                s[i] += c[i];
        }
        std::copy(sum.Data(), sum.Data() + 2 * count, exitWave->Data());
        std::copy(sum.Data(), sum.Data() + 2 * count, spectrum->Data());
        spectrum->SetStorage(0);
        spectrum->FFT();
        exitWaveCurrent = true;
        return;
    }
    // Spec = sum_k conj(T_k) FFT(W_k) / S in one pass over the pixels, and
    // with `images` the next comparison's T_k Spec in the same pass: blocks
    // small enough that every image's T_k block is still in the cache then.
    // Whole rows, in blocks of the tables' rows (with mirror symmetry each
    // table row serves two rows of pixels, so half the tables are read).
    TGSComplex* spec = Data(*spectrum);
    images = images && CanPrepareImageWaves();
    const bool mirror = MirroredTables();
    const std::size_t block = images ? kPixelBlock / 8 : kPixelBlock;
    const int rows = TableRows(h, mirror);
    const int rowsPerBlock = std::max(1, int(block / (std::size_t(w) * (mirror ? 2 : 1))));
    const int blocks = (rows + rowsPerBlock - 1) / rowsPerBlock;
    RunParallelBlocks(blocks, 0, [&](int b) {
        const int first = b * rowsPerBlock, last = std::min(rows, first + rowsPerBlock);
        SumBackPropagated(waves, transfer, inverseWeight.data(), w, h, mirror, first, last, spec);
        for (int k = 0; images && k < n; ++k) {
            const TGSComplex* t = Data(transfer[std::size_t(k)]);
            TGSComplex* out = Data(scratch[std::size_t(k)]);
            ForTableRuns(w, h, mirror, first, last, [&](std::size_t pixel, std::size_t table, std::size_t length) {
                MultiplyWavesStreaming(t + table, spec + pixel, out + pixel, length);
            });
        }
#if defined(__SSE2__)
        if (images)
            _mm_sfence(); // the streamed stores seen by the threads that transform them
#endif
    });
    spectrum->SetStorage(1);
}

bool TGerchbergSaxtonRun::MirroredTables() const
{
    return lens.mirrorSymmetric && !wholeTablesPath && h > 1;
}

void TGerchbergSaxtonRun::ImageWaveTransform(int k, TGSComplex* out) const
{
    using namespace gscycles;
    const TGSComplex* t = Data(transfer[std::size_t(k)]);
    const TGSComplex* spec = Data(*spectrum);
    const bool mirror = MirroredTables();
    // Blocks of rows whose table rows stay in the cache for their mirror rows.
    const int rows = TableRows(h, mirror);
    const int rowsPerBlock = std::max(1, int(kPixelBlock / 4 / std::max(1, w)));
    for (int first = 0; first < rows; first += rowsPerBlock)
        ForTableRuns(w, h, mirror, first, std::min(rows, first + rowsPerBlock),
                     [&](std::size_t pixel, std::size_t table, std::size_t length) {
                         MultiplyWaves(t + table, spec + pixel, out + pixel, length);
                     });
}

void TGerchbergSaxtonRun::ComputeExitWave()
{
    if (exitWaveCurrent)
        return;
    std::copy(spectrum->Data(), spectrum->Data() + 2 * count, exitWave->Data());
    gscycles::InverseInPlace(*exitWave);
    const float scale = float(1.0 / double(count));
    float* d = exitWave->Data();
    for (std::size_t i = 0; i < 2 * count; ++i)
        d[i] *= scale;
    exitWave->SetStorage(0);
    exitWave->ResetCaches();
    exitWaveCurrent = true;
}

void TGerchbergSaxtonRun::PropagateExitWaveToImages()
{
    using namespace gscycles;
    // The waves are kept as transforms: FFT(IFFT(T_k Spec) / N) = T_k Spec.
    RunInBands(n, n, [&](int, int begin, int end) {
        for (int k = begin; k < end; ++k)
            ImageWaveTransform(k, Data(waves[std::size_t(k)]));
    });
    wavesInFourier = true;
}

float TGerchbergSaxtonRun::CompareAndReplaceLinear(bool checks, bool prepared)
{
    using namespace gscycles;
    const float scale = float(1.0 / double(count));
    prepared = prepared && !checks && CanPrepareImageWaves();
    auto one = [&](int k, TArray& buf) {
        TGSComplex* b = Data(buf);
        if (!prepared)
            ImageWaveTransform(k, b);
        InverseInPlace(buf);
        // The computed amplitude and its sums with the measured one.
        TGSChiSums s = measuredSums[std::size_t(k)];
        const float* A = amplitudes[std::size_t(k)]->GetData();
        float* keep = kept.empty() ? nullptr : kept[std::size_t(k)]->GetData();
        // Without kept amplitudes the same pass puts the measured amplitude
        // into the buffer with the computed phase: the buffer is the new
        // wave if the image is accepted, and is not needed otherwise.
        const bool replaceNow = !keep;
        // Row by row, the comparison box's part of a row apart: no test per pixel.
        const int left = std::clamp(compareBox.left, 0, w), right = std::clamp(compareBox.right, left, w);
        const int top = std::clamp(compareBox.top, 0, h), bottom = std::clamp(compareBox.bottom, top, h);
        TAmplitudeSums whole, inside;
        const bool wide = !wholeTablesPath && WideAmplitudeRows();
        auto rows = [&]<bool replace>() {
            for (int y = 0; y < h; ++y) {
                TGSComplex* row = b + std::size_t(y) * w;
                const float* measured = A + std::size_t(y) * w;
                if (y < top || y >= bottom) {
                    AmplitudeSpan<false, replace>(wide, row, measured, 0, w, scale, whole);
                    continue;
                }
                AmplitudeSpan<false, replace>(wide, row, measured, 0, left, scale, whole);
                AmplitudeSpan<false, replace>(wide, row, measured, right, w, scale, whole);
                AmplitudeSpan<true, replace>(wide, row, measured, left, right, scale, inside);
            }
        };
        if (replaceNow)
            rows.template operator()<true>();
        else
            rows.template operator()<false>();
        s.a += whole.A() + inside.A();
        s.aa += whole.AA() + inside.AA();
        s.ra += inside.A();
        s.raa += inside.AA();
        s.rab += inside.AB();
        const float chi = float(GSChiSquareFromSums(s));
        lastChi[std::size_t(k)] = chi;
        const bool accept = best[std::size_t(k)] > chi || userContinued;
        if (!accept)
            return; // the image keeps its saved wave
        if (keep) {
            for (std::size_t i = 0; i < count; ++i) {
                const float m = GSModulus(b[i]);
                keep[i] = m * scale;
                b[i] = ReplacedAmplitude(b[i], m, A[i]);
            }
            kept[std::size_t(k)]->GetArray()->ResetCaches();
        }
        best[std::size_t(k)] = chi;
        if (prepared) {
            AcceptWave(k, buf);
            return;
        }
        // A buffer shared by several images stays where it is, in the cache
        // for the next image; the transform goes to the wave past the cache.
        TransformInPlace(buf, FFTW_FORWARD);
        StreamWave(b, Data(waves[std::size_t(k)]), count);
#if defined(__SSE2__)
        _mm_sfence();
#endif
    };
    if (checks)
        ForwardChecks();
    if (prepared) {
        // Each image in its own buffer: images go to threads as they free up.
        RunParallelBlocks(n, 0, [&](int k) { one(k, scratch[std::size_t(k)]); });
    } else {
        const int bands = int(scratch.size());
        RunInBands(n, std::min(n, bands), [&](int band, int begin, int end) {
            for (int k = begin; k < end; ++k)
                one(k, scratch[std::size_t(band)]);
        });
    }
    double sum = 0;
    for (float c : lastChi)
        sum += c;
    return float(sum / n);
}

float TGerchbergSaxtonRun::ExitWaveChiSquare()
{
    using namespace gscycles;
    if (scratch.empty())
        return 0.0f;
    const float scale = float(1.0 / double(count));
    TArray& buf = scratch[0];
    std::vector<float> computed(count);
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        TGSComplex* b = Data(buf);
        ImageWaveTransform(k, b);
        InverseInPlace(buf);
        for (std::size_t i = 0; i < count; ++i)
            computed[i] = GSModulus(b[i]) * scale;
        const TGSChiSums c = SumsOf(computed.data(), amplitudes[std::size_t(k)]->GetData());
        TGSChiSums s = measuredSums[std::size_t(k)];
        s.a = c.a;
        s.aa = c.aa;
        s.ra = c.ra;
        s.raa = c.raa;
        s.rab = c.rab;
        sum += GSChiSquareFromSums(s);
    }
    return float(sum / n);
}

float TGerchbergSaxtonRun::CompareAndReplaceNonLinear()
{
    using namespace gscycles;
    sink.Log(QStringLiteral("\nCalculating non-linear images: "));
    StopNote();
    ComputeExitWave();
    const float scale = float(1.0 / double(count));
    TArray& buf = scratch[0];
    TArray image(w, h, TArray::kReal);
    // The computed image waves, once, for the rescale and the replacement.
    auto propagate = [&](int k) {
        TGSComplex* b = Data(buf);
        ImageWaveTransform(k, b);
        InverseInPlace(buf);
        for (std::size_t i = 0; i < count; ++i)
            b[i] *= scale;
    };
    if (!rescaled) {
        // The measured intensities brought to the scale of the linear images.
        double sumC = 0, sumR = 0;
        for (int k = 0; k < n; ++k) {
            propagate(k);
            const TGSComplex* b = Data(buf);
            const float* A = amplitudes[std::size_t(k)]->GetData();
            const TMeanStd L = Statistics(count, [&](std::size_t i) { return double(std::norm(b[i])); });
            const TMeanStd E = Statistics(count, [&](std::size_t i) { return double(A[i]) * A[i]; });
            const double rk = L.sigma > 0 ? std::sqrt(E.sigma / L.sigma) : 1.0;
            sumR += rk;
            sumC += E.mean - rk * L.mean;
        }
        const double c = sumC / n, rr = sumR / n;
        for (auto& a : amplitudes) {
            float* A = a->GetData();
            for (std::size_t i = 0; i < count; ++i)
                A[i] = float(std::sqrt(std::max(0.0, (double(A[i]) * A[i] - c) / (rr > 0 ? rr : 1.0))));
            a->GetArray()->ResetCaches();
        }
    }
    double sumC = 0, sumR = 0;
    double chiSum = 0;
    const float sampling = r.sampling;
    // Simulated and computed amplitudes of one image at a time.
    std::vector<float> s(count), computed(count);
    for (int k = 0; k < n; ++k) {
        nonLinearMicroscope.focus = r.imageFocus[std::size_t(k)];
        sink.Log(QStringLiteral("..%1").arg(k + 1));
        // Within the line of image numbers the note starts a line of its own.
        StopNote(true);
        QString error;
        if (!CalculateImageFromWave(*exitWave, nonLinearMicroscope, sampling, image, false, error))
            image = 0.0f;
        StopNote(true);
        propagate(k);
        const TGSComplex* b = Data(buf);
        const float* I = image.Data();
        if (!rescaled) {
            const TMeanStd L = Statistics(count, [&](std::size_t i) { return double(std::norm(b[i])); });
            const TMeanStd II = Statistics(count, [&](std::size_t i) { return double(I[i]); });
            const double rk = L.sigma > 0 ? std::sqrt(II.sigma / L.sigma) : 1.0;
            sumR += rk;
            sumC += II.mean - rk * L.mean;
        }
        for (std::size_t i = 0; i < count; ++i) {
            s[i] = std::sqrt(std::max(0.0f, I[i]));
            computed[i] = GSModulus(b[i]);
        }
        TGSChiSums sums = SumsOf(s.data(), amplitudes[std::size_t(k)]->GetData());
        const TGSChiSums& m = measuredSums[std::size_t(k)];
        sums.b = m.b;
        sums.bb = m.bb;
        sums.rb = m.rb;
        sums.rbb = m.rbb;
        sums.rn = m.rn;
        sums.n = m.n;
        const float chi = float(GSChiSquareFromSums(sums));
        chiSum += chi;
        if (chi < best[std::size_t(k)] || firstNonLinear || userContinued) {
            if (!kept.empty()) {
                std::copy(s.begin(), s.end(), kept[std::size_t(k)]->GetData());
                kept[std::size_t(k)]->GetArray()->ResetCaches();
            }
            const float* A = amplitudes[std::size_t(k)]->GetData();
            TGSComplex* wk = Data(buf);
            for (std::size_t i = 0; i < count; ++i) {
                float d = s[i] - computed[i];
                if (damping != 1.0f)
                    d *= damping;
                wk[i] = ReplacedAmplitude(b[i], computed[i], A[i] - d);
            }
            AcceptWave(k, buf);
            best[std::size_t(k)] = chi;
        }
    }
    if (!rescaled) {
        const double c = sumC / n, rr = sumR / n;
        for (auto& a : amplitudes) {
            float* A = a->GetData();
            for (std::size_t i = 0; i < count; ++i)
                A[i] = float(std::sqrt(std::max(0.0, (double(A[i]) * A[i] - c) / (rr > 0 ? rr : 1.0))));
            a->GetArray()->ResetCaches();
        }
        PrepareMeasuredSums();
        rescaled = true;
    }
    sink.Log(QStringLiteral("\n"));
    return float(chiSum / n);
}

float TGerchbergSaxtonRun::FullIteration(bool checks)
{
    BackPropagate(false, !checks);
    return CompareAndReplaceLinear(checks, !checks);
}

void TGerchbergSaxtonRun::RunCycles()
{
    const bool aligning = !r.imagesAreSimulated && r.alignImages;
    while (true) {
        const QString bar(73, QLatin1Char('-'));
        sink.Log(QStringLiteral("\n") + bar + QStringLiteral("\n") +
                 (nonLinear ? QStringLiteral("  **   Starting Non-Linear Reconstruction Cycle #%1  **\n")
                            : QStringLiteral("  **   Starting Linear Image Reconstruction Cycle #%1  **\n"))
                     .arg(cycle + 1) +
                 bar + QStringLiteral("\n"));
        cycleAlignment = false;
        continueCycle = true;
        if (r.iterationsPerCycle > 0 && !sink.StopRequested())
            iteratedFocus.assign(r.imageFocus.begin(), r.imageFocus.begin() + n);
        for (int it = 1; it <= r.iterationsPerCycle && continueCycle && !sink.StopRequested(); ++it) {
            ++plotIndex;
            StopNote();
            if (it == 1)
                sink.Log(QStringLiteral("Calculating Exit Wave for iteration #%1\n").arg(1));
            sink.Log(QStringLiteral("Calculating Exit Wave from Back Propagated Image Waves for iteration # %1...\n")
                         .arg(it));
            if (!nonLinear && it == r.iterationsPerCycle / 2 && aligning) {
                if (cycle < 2)
                    backCheck = true;
                sink.Log(QStringLiteral("\nTurning on alignment by checking both backpropagated and forward "
                                        "propagated waves\n"));
            }
            // The comparison that follows, when it is a linear one without
            // checks, gets its image waves' transforms from this pass.
            const bool prepare = !backCheck && !nonLinear && it < r.iterationsPerCycle && !(cycleAlignment && aligning);
            BackPropagate(backCheck, prepare);
            if (cycleAlignment) {
                backCheck = false;
                std::fill(backFlags.begin(), backFlags.end(), 1);
                std::fill(forwardFlags.begin(), forwardFlags.end(), 1);
            }
            if (r.liveUpdateOfReconstruction) {
                ComputeExitWave();
                TImage amplitude(*exitWave, 90.0f), phase(*exitWave, 90.0f);
                amplitude.Modulus();
                phase.Phase(false);
                sink.LiveWave(amplitude, phase, plotIndex);
            }
            StopNote();
            if (it >= r.iterationsPerCycle)
                break;
            sink.Log(QStringLiteral("Computing Image Waves for iteration # %1...\n").arg(it));
            const bool checks = cycleAlignment && aligning && !nonLinear;
            if (cycleAlignment && aligning)
                sink.Log(QStringLiteral("\nChecking Alignment by comparing forward calculated images with the "
                                        "experiment...\n"));
            UpdateMemory();
            const float chi = nonLinear ? CompareAndReplaceNonLinear() : CompareAndReplaceLinear(checks, prepare);
            sink.ChiSquare(plotIndex - 1, chi);
            // The first chi-square is compared with -1, so it never counts as a rise.
            float delta;
            if (previousChi != 0.0f)
                delta = (chi - previousChi) / previousChi;
            else
                delta = chi > 0.0f ? 1.0f : 0.0f;
            lastDelta = delta;
            haveDelta = true;
            sink.Log(QString::asprintf("\nCycle #%d , iter. #%d: Chi**2 = %f, deltaChi**2 = %.3f Perc.\n\n", cycle + 1,
                                       it, chi, 100.0 * delta));
            if (delta > 0.0f) {
                if (userContinued) {
                    userContinued = false;
                } else if (!(nonLinear && firstNonLinear)) {
                    ++increases;
                    if (increases == 1) {
                        damping *= 0.5f;
                    } else if (increases == 2) {
                        // Without a display the run goes on: the question is
                        // one a user watching the chi-square can answer, and a
                        // batch run stopped here never searched the foci. The
                        // passes that check the foci go on unasked.
                        if (checkingFoci ||
                            sink.AskContinueOrStop(QStringLiteral("Chi-Square has increased twice in succession. Do "
                                                                  "you want to Cancel or Continue?"),
                                                   true)) {
                            userContinued = true;
                        } else {
                            sink.Log(QStringLiteral("Chi-Square Increasing (twice); Terminating!\n"));
                            sink.RequestStop();
                        }
                    }
                }
            } else {
                increases = 0;
            }
            previousChi = chi;
            if (std::abs(delta) < fitThreshold) {
                if (!cycleAlignment && aligning)
                    cycleAlignment = true;
                else if (!(nonLinear && firstNonLinear))
                    continueCycle = false;
            }
            if (nonLinear)
                firstNonLinear = false;
        }
        UpdateMemory();
        bool stopped = sink.StopRequested();
        bool advanced = false;
        bool restarted = false;
        if (r.searchForOptimumFocii && !stopped && focusSearchActive && !nonLinear && haveDelta &&
            std::abs(100.0f * lastDelta) < 5.0f) {
            restarted = SearchFocus();
        } else if (checkingFoci && replayRestarts && !stopped &&
                   std::find(focusRestarts.begin(), focusRestarts.end(), cycle) != focusRestarts.end()) {
            // The pass with the foci found starts over where the first did
            // with its new foci: starting the image waves from the exit wave
            // again moves a stalled run on, and the pass gives what the run
            // with the search gives.
            PropagateExitWaveToImages();
            restarted = true;
        }
        if (restarted && cycle < r.numCycles) {
            ++cycle;
            advanced = true;
            if (cycle < r.numCycles)
                continue;
        }
        stopped = sink.StopRequested();
        if (stopped)
            break;
        if (!advanced)
            ++cycle;
        auto fade = [&]() {
            fadePending = false;
            sink.Log(QStringLiteral("\n* Feathering the amplitude images to mean around perimeter Alignment will be "
                                    "turned off * \n\n"));
            for (auto& a : amplitudes)
                FadeToMeanInRect(*a, reconRect, r.fadeWidth);
            PrepareMeasuredSums();
            backCheck = false;
            std::fill(forwardFlags.begin(), forwardFlags.end(), 0);
            r.numCycles = std::max(r.numCycles, cycle + 1);
        };
        auto startNonLinear = [&](bool forward) {
            nonLinear = true;
            r.numCycles += cyclesAtStart;
            if (r.searchForOptimumFocii) {
                sink.Log(QStringLiteral("\n* Focus search will be turned off for the non-linear passes *"));
                focusSearchActive = false;
            }
            sink.Log(QStringLiteral("\n* Further Alignment will be turned off for the non-linear passes * \n\n"));
            backCheck = false;
            std::fill(forwardFlags.begin(), forwardFlags.end(), forward ? 1 : 0);
        };
        if (continueCycle) {
            if (cycle < r.numCycles)
                continue;
            if (fadePending) {
                fade();
                continue;
            }
            if (r.nonLinearImaging && !nonLinear) {
                startNonLinear(false);
                continue;
            }
            // Without a display the cycles end here and the run gives its
            // results: more cycles on a threshold never reached would not end.
            // The passes that check the foci get as many more as the user
            // asked for in the first.
            const bool more = checkingFoci ? extensionsLeft-- > 0
                                           : sink.AskContinueOrStop(QStringLiteral("Specified Chi-Square Fit Threshold "
                                                                                   "not yet reached. Do you want to "
                                                                                   "continue?"),
                                                                    false);
            if (more) {
                if (!checkingFoci)
                    ++extensions;
                r.numCycles += cyclesAtStart;
                continue;
            }
            break;
        }
        if (fadePending) {
            fade();
            continue;
        }
        if (r.nonLinearImaging && !nonLinear) {
            startNonLinear(true);
            continue;
        }
        break;
    }
}
