/*
 * Gathers the smallest and largest real part, imaginary part, squared modulus and phase of
 * interleaved complex voxels. Add cuts its input into pieces; in each, the widest usable vector
 * loop goes first, the narrower loop and then the scalar loop take what it leaves, and together
 * they write one measure per voxel into a shared buffer. AddPhases reads that buffer and the
 * updated dLo and dHi, so it has to run last. The running extremes stay in the members between
 * calls, which lets Merge join accumulators filled separately, and square roots wait until Result.
 */
#include "stack/ComplexExtremaAccumulator.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUOREL_EXTREMA_WIDE 1
#endif

// One pass over a piece of voxels gathers every extremum but the phase and
// keeps the measures; a second takes the phase of the few that come near the
// measure's extremes so far.
namespace {

// A voxel whose measure lies within this distance of an extreme still gets its arctangent, so
// rounding cannot hide the true extreme phase. Neighbouring floats just below 2 differ by about
// 1.2e-7, so the margin spans some 80 of them.
constexpr float kMargin = 1e-5f; // far above the measure's rounding
// Voxels per pass. The measures of a piece take 4 KB of stack, and as 1024 is a multiple of 8 and
// of 4, a full piece leaves nothing to the scalar loop where a vector loop runs.
constexpr int kPiece = 1024;

// The measure of one voxel; NaN when it has none (zero, infinite or NaN).
float Diamond(float fr, float fi)
{
    const float sum = std::fabs(fr) + std::fabs(fi);
    // Written as a negated test so that a NaN sum, for which both comparisons are false, is turned
    // away too.
    if (!(sum > 0.0f && sum < std::numeric_limits<float>::infinity()))
        return std::numeric_limits<float>::quiet_NaN();
    const float r = fi / sum;
    // The right half plane gives -1 to 1, the left half continues to 2 or -2: (1, 1) gives 0.5,
    // (-1, 1) gives 2 - 0.5 = 1.5 and (-1, -1) gives -2 + 0.5 = -1.5. The sign of a zero fi counts
    // as it does in atan2: (-1, +0) gives 2 and (-1, -0) gives -2.
    return fr >= 0.0f ? r : std::copysign(2.0f, fi) - r;
}

} // namespace

void TComplexExtremaAccumulator::AddScalar(const float* c, int n, float* d)
{
    for (int i = 0; i < n; ++i) {
        const float fr = c[2 * i], fi = c[2 * i + 1];
        // The new value stands on the left of each comparison and the old extreme is the fallback,
        // so a NaN compares false and changes nothing.
        reLo = fr < reLo ? fr : reLo;
        reHi = fr > reHi ? fr : reHi;
        imLo = fi < imLo ? fi : imLo;
        imHi = fi > imHi ? fi : imHi;
        // Squared in double: a part of 1e30 gives 1e60, which a float cannot hold.
        const double m2 = double(fr) * fr + double(fi) * fi;
        m2lo = m2 < m2lo ? m2 : m2lo;
        m2hi = m2 > m2hi ? m2 : m2hi;
        d[i] = Diamond(fr, fi);
        dLo = d[i] < dLo ? d[i] : dLo;
        dHi = d[i] > dHi ? d[i] : dHi;
    }
}

void TComplexExtremaAccumulator::AddPhases(const float* c, int n, const float* d)
{
    // Measures strictly between lo and hi cannot belong to an extreme phase. If all measures so
    // far lie within 2e-5 of each other, lo reaches or passes hi, the band is empty and every
    // voxel gets its arctangent.
    const float lo = dLo + kMargin, hi = dHi - kMargin;
    int i = 0;
#if defined(__SSE2__)
    // Four measures a test: nearly every group holds no candidate.
    const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(d + i);
        // 15 means that all four measures lie inside the band. A NaN fails both comparisons and
        // clears its bit, so its group goes on to the test voxel by voxel.
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(v, vhi), _mm_cmpgt_ps(v, vlo))) != 15)
            AddPhasesOf(c, i, i + 4, d, lo, hi);
    }
#endif
    // Takes the last n % 4 voxels, or the whole piece when there is no SSE2 and i is still 0.
    AddPhasesOf(c, i, n, d, lo, hi);
}

void TComplexExtremaAccumulator::AddPhasesOf(const float* c, int begin, int end, const float* d, float lo, float hi)
{
    for (int i = begin; i < end; ++i) {
        // A NaN measure does not pass this test, so voxels without a measure always reach atan2; a
        // zero voxel (0, 0) thereby counts with phase 0.
        if (d[i] < hi && d[i] > lo)
            continue;
        const float ph = std::atan2(c[2 * i + 1], c[2 * i]);
        // With the old extreme as first argument, std::min and std::max keep it when ph is NaN.
        phLo = std::min(phLo, ph);
        phHi = std::max(phHi, ph);
    }
}

#if defined(__SSE2__)
// Four voxels a step; the same values as AddScalar.
int TComplexExtremaAccumulator::AddVector(const float* c, int n, float* d)
{
    // Whole groups of four only, and the count done is returned: n = 7 handles 4 and leaves 3 to
    // AddScalar.
    const int n4 = n / 4 * 4;
    if (n4 == 0)
        return 0;
    // Every lane starts from the member's value, so folding the lanes back after the loop can only
    // widen the extremes.
    __m128 rl = _mm_set1_ps(reLo), rh = _mm_set1_ps(reHi), il = _mm_set1_ps(imLo), ih = _mm_set1_ps(imHi);
    __m128 dl = _mm_set1_ps(dLo), dh = _mm_set1_ps(dHi);
    __m128d ml = _mm_set1_pd(m2lo), mh = _mm_set1_pd(m2hi);
    const __m128 zero = _mm_setzero_ps(), inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 sign = _mm_set1_ps(-0.0f), two = _mm_set1_ps(2.0f);
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < n4; i += 4) {
        const __m128 p = _mm_loadu_ps(c + 2 * i), q = _mm_loadu_ps(c + 2 * i + 4);
        // p holds r0 i0 r1 i1 and q holds r2 i2 r3 i3; the two shuffles separate them into r0 r1
        // r2 r3 and i0 i1 i2 i3.
        const __m128 re = _mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1));
        // min(x, acc) keeps acc when x is NaN, as the scalar form does.
        rl = _mm_min_ps(re, rl);
        rh = _mm_max_ps(re, rh);
        il = _mm_min_ps(im, il);
        ih = _mm_max_ps(im, ih);
        const __m128d r01 = _mm_cvtps_pd(re), i01 = _mm_cvtps_pd(im);
        // The conversion to double reads only the low two floats, so the high two are moved down
        // first.
        const __m128d r23 = _mm_cvtps_pd(_mm_movehl_ps(re, re)), i23 = _mm_cvtps_pd(_mm_movehl_ps(im, im));
        const __m128d m01 = _mm_add_pd(_mm_mul_pd(r01, r01), _mm_mul_pd(i01, i01));
        const __m128d m23 = _mm_add_pd(_mm_mul_pd(r23, r23), _mm_mul_pd(i23, i23));
        // The accumulator stays the second operand at both levels: the instruction returns that
        // one when either is NaN, so a NaN in m01 or m23 is passed over.
        ml = _mm_min_pd(m23, _mm_min_pd(m01, ml));
        mh = _mm_max_pd(m23, _mm_max_pd(m01, mh));
        // Clearing the sign bit gives the absolute value.
        const __m128 sum = _mm_add_ps(_mm_andnot_ps(sign, re), _mm_andnot_ps(sign, im));
        const __m128 valid = _mm_and_ps(_mm_cmpgt_ps(sum, zero), _mm_cmplt_ps(sum, inf));
        // Where the sum is not valid, the bits of infinity are merged into it, so a zero voxel
        // divides 0 by infinity and not 0 by 0. The quotient of such a lane is replaced by NaN
        // below.
        const __m128 r = _mm_div_ps(im, _mm_or_ps(sum, _mm_andnot_ps(valid, inf)));
        // Merging the sign bit of im into 2.0 does the work of copysign(2, im).
        const __m128 other = _mm_sub_ps(_mm_or_ps(_mm_and_ps(im, sign), two), r);
        const __m128 right = _mm_cmpge_ps(re, zero);
        // Both halves of Diamond are computed for every lane and the mask picks one; no lane
        // branches.
        __m128 dv = _mm_or_ps(_mm_and_ps(right, r), _mm_andnot_ps(right, other));
        dv = _mm_or_ps(_mm_and_ps(valid, dv), _mm_andnot_ps(valid, nan));
        _mm_storeu_ps(d + i, dv);
        dl = _mm_min_ps(dv, dl);
        dh = _mm_max_ps(dv, dh);
    }
    alignas(16) float f[4][4];
    _mm_store_ps(f[0], rl);
    _mm_store_ps(f[1], rh);
    _mm_store_ps(f[2], il);
    _mm_store_ps(f[3], ih);
    alignas(16) float g[2][4];
    _mm_store_ps(g[0], dl);
    _mm_store_ps(g[1], dh);
    alignas(16) double m[2][2];
    _mm_store_pd(m[0], ml);
    _mm_store_pd(m[1], mh);
    // Folds the four lanes into the members, which AddScalar and AddPhases then continue from.
    for (int k = 0; k < 4; ++k) {
        reLo = std::min(reLo, f[0][k]);
        reHi = std::max(reHi, f[1][k]);
        imLo = std::min(imLo, f[2][k]);
        imHi = std::max(imHi, f[3][k]);
        dLo = std::min(dLo, g[0][k]);
        dHi = std::max(dHi, g[1][k]);
    }
    m2lo = std::min({m2lo, m[0][0], m[0][1]});
    m2hi = std::max({m2hi, m[1][0], m[1][1]});
    return n4;
}
#else
// Reports no voxel done, which leaves the whole piece to AddScalar.
int TComplexExtremaAccumulator::AddVector(const float*, int, float*) { return 0; }
#endif

#if defined(QUOREL_EXTREMA_WIDE)
// As AddVector, eight voxels a step: the same operations on wider registers,
// but the measure's quotient from a refined reciprocal, so the measures (not
// the extremes) may differ from AddVector's in the last places.
__attribute__((target("avx2"))) int TComplexExtremaAccumulator::AddVectorWide(const float* c, int n, float* d)
{
    const int n8 = n / 8 * 8;
    if (n8 == 0)
        return 0;
    __m256 rl = _mm256_set1_ps(reLo), rh = _mm256_set1_ps(reHi), il = _mm256_set1_ps(imLo), ih = _mm256_set1_ps(imHi);
    __m256 dl = _mm256_set1_ps(dLo), dh = _mm256_set1_ps(dHi);
    __m256d ml = _mm256_set1_pd(m2lo), mh = _mm256_set1_pd(m2hi);
    const __m256 zero = _mm256_setzero_ps(), inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 sign = _mm256_set1_ps(-0.0f), two = _mm256_set1_ps(2.0f);
    const __m256 nan = _mm256_set1_ps(std::numeric_limits<float>::quiet_NaN());
    // The shuffles work within 128-bit lanes and deliver voxels 0 1 4 5 2 3 6 7. This order swaps
    // the middle pairs back, so that d[i] belongs to voxel i, as AddPhases expects.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    // Between these bounds both the sum and its reciprocal are normal floats: 1 / 2^125 is 2^-125,
    // still above the smallest normal float, 2^-126.
    const __m256 tiny = _mm256_set1_ps(0x1p-125f), huge = _mm256_set1_ps(0x1p125f);
    for (int i = 0; i < n8; i += 8) {
        const __m256 p = _mm256_loadu_ps(c + 2 * i), q = _mm256_loadu_ps(c + 2 * i + 8);
        // Within each 128-bit lane as AddVector; the lanes then put in voxel order.
        const __m256 re = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)), order);
        const __m256 im = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)), order);
        rl = _mm256_min_ps(re, rl);
        rh = _mm256_max_ps(re, rh);
        il = _mm256_min_ps(im, il);
        ih = _mm256_max_ps(im, ih);
        const __m256d r0 = _mm256_cvtps_pd(_mm256_castps256_ps128(re)), i0 = _mm256_cvtps_pd(_mm256_castps256_ps128(im));
        const __m256d r1 = _mm256_cvtps_pd(_mm256_extractf128_ps(re, 1)), i1 = _mm256_cvtps_pd(_mm256_extractf128_ps(im, 1));
        const __m256d m0 = _mm256_add_pd(_mm256_mul_pd(r0, r0), _mm256_mul_pd(i0, i0));
        const __m256d m1 = _mm256_add_pd(_mm256_mul_pd(r1, r1), _mm256_mul_pd(i1, i1));
        ml = _mm256_min_pd(m1, _mm256_min_pd(m0, ml));
        mh = _mm256_max_pd(m1, _mm256_max_pd(m0, mh));
        const __m256 sum = _mm256_add_ps(_mm256_andnot_ps(sign, re), _mm256_andnot_ps(sign, im));
        // A sum beyond the reciprocal's range gets no measure (NaN), as zero
        // and infinity: its phase is always taken.
        const __m256 valid =
            _mm256_and_ps(_mm256_cmp_ps(sum, tiny, _CMP_GT_OQ), _mm256_cmp_ps(sum, huge, _CMP_LT_OQ));
        // The quotient from the reciprocal estimate and one Newton step
        // (within a few units of the last place): the measure only picks
        // the voxels whose phase is taken, with a margin far above that.
        const __m256 denominator = _mm256_or_ps(sum, _mm256_andnot_ps(valid, inf));
        const __m256 x0 = _mm256_rcp_ps(denominator);
        // The step x0 * (2 - d * x0) roughly squares the relative error: for d = 4 and an estimate
        // of 0.2499 it gives 0.2499 * 1.0004 = 0.24999996.
        const __m256 x1 = _mm256_mul_ps(x0, _mm256_sub_ps(two, _mm256_mul_ps(denominator, x0)));
        const __m256 r = _mm256_mul_ps(im, x1);
        const __m256 other = _mm256_sub_ps(_mm256_or_ps(_mm256_and_ps(im, sign), two), r);
        const __m256 right = _mm256_cmp_ps(re, zero, _CMP_GE_OQ);
        __m256 dv = _mm256_or_ps(_mm256_and_ps(right, r), _mm256_andnot_ps(right, other));
        dv = _mm256_or_ps(_mm256_and_ps(valid, dv), _mm256_andnot_ps(valid, nan));
        _mm256_storeu_ps(d + i, dv);
        dl = _mm256_min_ps(dv, dl);
        dh = _mm256_max_ps(dv, dh);
    }
    alignas(32) float f[6][8];
    _mm256_store_ps(f[0], rl);
    _mm256_store_ps(f[1], rh);
    _mm256_store_ps(f[2], il);
    _mm256_store_ps(f[3], ih);
    _mm256_store_ps(f[4], dl);
    _mm256_store_ps(f[5], dh);
    alignas(32) double m[2][4];
    _mm256_store_pd(m[0], ml);
    _mm256_store_pd(m[1], mh);
    for (int k = 0; k < 8; ++k) {
        reLo = std::min(reLo, f[0][k]);
        reHi = std::max(reHi, f[1][k]);
        imLo = std::min(imLo, f[2][k]);
        imHi = std::max(imHi, f[3][k]);
        dLo = std::min(dLo, f[4][k]);
        dHi = std::max(dHi, f[5][k]);
    }
    for (int k = 0; k < 4; ++k) {
        m2lo = std::min(m2lo, m[0][k]);
        m2hi = std::max(m2hi, m[1][k]);
    }
    return n8;
}
#else
int TComplexExtremaAccumulator::AddVectorWide(const float*, int, float*) { return 0; }
#endif

void TComplexExtremaAccumulator::Add(const float* c, std::int64_t count)
{
    float d[kPiece];
#if defined(QUOREL_EXTREMA_WIDE)
    // Asked once and kept. AddVectorWide is compiled for AVX2 whatever the rest of the program
    // targets, so it must not be called on a processor without it.
    static const bool wide = __builtin_cpu_supports("avx2");
#else
    constexpr bool wide = false;
#endif
    for (std::int64_t begin = 0; begin < count; begin += kPiece) {
        const int n = int(std::min<std::int64_t>(kPiece, count - begin));
        const float* piece = c + 2 * begin;
        // Each loop starts where the one before stopped, with pairs advancing by 2 * done floats
        // and measures by done. A last piece of 1013 voxels on an AVX2 processor splits into 1008,
        // 4 and 1.
        int done = wide ? AddVectorWide(piece, n, d) : 0;
        done += AddVector(piece + 2 * done, n - done, d + done);
        AddScalar(piece + 2 * done, n - done, d + done);
        // Goes over the whole piece again, now that all n measures are written and dLo and dHi
        // include them.
        AddPhases(piece, n, d);
    }
}

void TComplexExtremaAccumulator::Merge(const TComplexExtremaAccumulator& p)
{
    reLo = std::min(reLo, p.reLo);
    reHi = std::max(reHi, p.reHi);
    imLo = std::min(imLo, p.imLo);
    imHi = std::max(imHi, p.imHi);
    m2lo = std::min(m2lo, p.m2lo);
    m2hi = std::max(m2hi, p.m2hi);
    phLo = std::min(phLo, p.phLo);
    phHi = std::max(phHi, p.phHi);
    // The measure's extremes travel with the phases they led to, so a later Add on the merged
    // object still takes the arctangent of whatever lies beyond both parts.
    dLo = std::min(dLo, p.dLo);
    dHi = std::max(dHi, p.dHi);
}

TComplexExtrema TComplexExtremaAccumulator::Result() const
{
    TComplexExtrema e;
    // Turns the infinite start value of a part that saw no number into 1e20 or, for the maxima,
    // -1e20.
    e.minReal = std::min(1e20, double(reLo));
    e.maxReal = std::max(-1e20, double(reHi));
    e.minImaginary = std::min(1e20, double(imLo));
    e.maxImaginary = std::max(-1e20, double(imHi));
    e.minPhase = phLo;
    e.maxPhase = phHi;
    // The start values pass through without a root: 1e20 would otherwise become 1e10, which looks
    // like a real modulus, and -1e20 would become NaN.
    e.minModulus = m2lo >= 0 && m2lo < 1e20 ? std::sqrt(m2lo) : m2lo;
    e.maxModulus = m2hi >= 0 ? std::sqrt(m2hi) : m2hi;
    return e;
}
