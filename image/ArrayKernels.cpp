// The inner loops of the array code; written so the compiler vectorises them
// (no calls other than the one mathematical function, no aliasing surprises).
#include "image/ArrayKernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/Alerts.h"

// Hot element loops; scoped so that files sharing a unity batch keep their own flags.
#pragma GCC push_options
#pragma GCC optimize("O3")

namespace {

// In place or apart, a kernel's loop runs vectorised as written. Buffers
// that overlap otherwise take the plain loop, which the compiler vectorises
// only behind a run-time overlap check: element by element in increasing
// order there.
bool InPlaceOrApart(const float* out, std::size_t outFloats, const float* in, std::size_t inFloats)
{
    // Compared as integers because ordering pointers into unrelated arrays with < or <= is
    // unspecified in C++.
    const auto o = reinterpret_cast<std::uintptr_t>(out), i = reinterpret_cast<std::uintptr_t>(in);
    // Ranges are half-open, so buffers that merely touch count as apart: four floats at address
    // 4096 end at 4112, and an input starting at 4112 passes. An equal start passes whatever the
    // lengths, which is right only when both sides advance by the same number of floats per step.
    return o == i || o + outFloats * sizeof(float) <= i || i + inFloats * sizeof(float) <= o;
}

// For buffers of another stride (a real factor of a complex output) the
// same start is an overlap too.
bool Apart(const float* out, std::size_t outFloats, const float* in, std::size_t inFloats)
{
    // Pair 0 writes out[0] and out[1]. If the real factor started at the same address, its element
    // 1 would change before pair 1 read it, so iterations would depend on each other and ivdep
    // would not hold.
    return out != in && InPlaceOrApart(out, outFloats, in, inFloats);
}

} // namespace

// Expects the caller's scope to hold an int n, and supplies i to the body. The body is variadic
// because commas in its declarations would otherwise split it into several macro arguments. The
// ivdep branch promises GCC that no iteration depends on an earlier one, so the condition must
// cover the output against every input. In the other branch earlier writes feed later reads:
// doubling with dst = src + 1 and src[0] = 1 gives 2, 4, 8.
#define QUOREL_KERNEL_LOOP(separate, ...)                   \
    if (separate) {                                  \
        _Pragma("GCC ivdep") for (int i = 0; i < n; ++i)    \
            __VA_ARGS__                                     \
    } else {                                         \
        for (int i = 0; i < n; ++i)                         \
            __VA_ARGS__                                     \
    }

// Defines one function per use, with expr written in terms of x. The element is loaded into x
// before dst[i] is stored, which is what lets src and dst be the same buffer.
#define QUOREL_ELEMENT_KERNEL(name, expr)                                     \
    void name(const float* src, int n, float* dst)                            \
    {                                                                  \
        const std::size_t m = std::size_t(n > 0 ? n : 0);                     \
        QUOREL_KERNEL_LOOP(InPlaceOrApart(dst, m, src, m), {           \
            const float x = src[i];                                           \
            dst[i] = (expr);                                                  \
        })                                                                    \
    }

// A float x selects the single-precision std overloads. Arguments are not range-checked, so
// results outside a function's domain are the math library's own, such as NaN for the square root
// of -1.
QUOREL_ELEMENT_KERNEL(ArrayAcos, std::acos(x))
QUOREL_ELEMENT_KERNEL(ArrayAcosh, std::acosh(x))
QUOREL_ELEMENT_KERNEL(ArrayAsin, std::asin(x))
QUOREL_ELEMENT_KERNEL(ArrayAsinh, std::asinh(x))
QUOREL_ELEMENT_KERNEL(ArrayAtan, std::atan(x))
QUOREL_ELEMENT_KERNEL(ArrayAtanh, std::atanh(x))
QUOREL_ELEMENT_KERNEL(ArrayCos, std::cos(x))
QUOREL_ELEMENT_KERNEL(ArrayCosh, std::cosh(x))
QUOREL_ELEMENT_KERNEL(ArraySin, std::sin(x))
QUOREL_ELEMENT_KERNEL(ArraySinh, std::sinh(x))
QUOREL_ELEMENT_KERNEL(ArrayTan, std::tan(x))
QUOREL_ELEMENT_KERNEL(ArrayTanh, std::tanh(x))
QUOREL_ELEMENT_KERNEL(ArrayExp, std::exp(x))
QUOREL_ELEMENT_KERNEL(ArrayLog, std::log(x))
QUOREL_ELEMENT_KERNEL(ArrayLog10, std::log10(x))
QUOREL_ELEMENT_KERNEL(ArrayLog2, std::log2(x))
QUOREL_ELEMENT_KERNEL(ArraySquare, x * x)
QUOREL_ELEMENT_KERNEL(ArraySqrt, std::sqrt(x))
QUOREL_ELEMENT_KERNEL(ArrayAbs, std::fabs(x))

#undef QUOREL_ELEMENT_KERNEL

void ArrayScale(const float* src, float s, float* dst, int n)
{
    // Clamping before the cast keeps a negative n from wrapping to an enormous extent in the
    // overlap test; the loop itself tests the signed n and does not run.
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    QUOREL_KERNEL_LOOP(InPlaceOrApart(dst, m, src, m), { dst[i] = s * src[i]; })
}

void ArrayMultiply(const float* a, const float* b, float* out, int n)
{
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    // Only the output is tested against the inputs; a and b may overlap each other freely, since
    // neither is written through its own pointer.
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, m, a, m) && InPlaceOrApart(out, m, b, m), { out[i] = a[i] * b[i]; })
}

void ArraySubtract(const float* a, const float* b, float* out, int n)
{
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, m, a, m) && InPlaceOrApart(out, m, b, m), { out[i] = a[i] - b[i]; })
}

void ArrayDivide(const float* a, const float* b, float* out, int n)
{
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    // Divisors are not tested: in IEEE arithmetic 1/0 gives infinity and 0/0 gives NaN.
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, m, a, m) && InPlaceOrApart(out, m, b, m), { out[i] = a[i] / b[i]; })
}

float ArraySumOfSquares(const float* p, int n)
{
    // A float total would stop growing at 16777216 when adding ones; the double keeps such small
    // terms.
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        // The square is rounded to float before it is widened, so an element of 1e20 already
        // overflows here although 1e40 would fit a double.
        const float sq = p[i] * p[i];
        sum += double(sq);
    }
    return float(sum);
}

// The program's one complex product (array arithmetic, filters, the
// multislice and STEM steps): one copy for AVX2 processors and one for the
// rest, chosen at load time. Plain multiplies and adds in both, so the two
// give the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
void ComplexMultiplyArrays(const float* a, const float* b, float* out, int n)
{
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    // Extents are 2 * m because n counts pairs. All four parts are read before either store, so
    // out may be a or b. Example: (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, 2 * m, a, 2 * m) && InPlaceOrApart(out, 2 * m, b, 2 * m), {
        const float ar = a[2 * i], ai = a[2 * i + 1];
        const float br = b[2 * i], bi = b[2 * i + 1];
        out[2 * i] = ar * br - ai * bi;
        out[2 * i + 1] = ar * bi + ai * br;
    })
}

void ComplexMultiplyByConjugate(const float* a, int n, float* b)
{
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    // Here b is both factor and result, so only a needs the overlap test. With a = 1 + 2i and b =
    // 3 + 4i, b becomes 11 - 2i: 3 + 8 and 4 - 6.
    QUOREL_KERNEL_LOOP(InPlaceOrApart(b, 2 * m, a, 2 * m), {
        const float ar = a[2 * i], ai = a[2 * i + 1];
        const float br = b[2 * i], bi = b[2 * i + 1];
        b[2 * i] = br * ar + bi * ai;
        b[2 * i + 1] = bi * ar - br * ai;
    })
}

void ComplexMultiplyRealArray(const float* z, const float* r, float* out, int n)
{
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    // The real factor has one float per pair, hence extent m rather than 2 * m and the stricter
    // Apart test.
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, 2 * m, z, 2 * m) && Apart(out, 2 * m, r, m), {
        const float s = r[i];
        const float zr = z[2 * i], zi = z[2 * i + 1];
        out[2 * i] = zr * s;
        out[2 * i + 1] = zi * s;
    })
}

void ComplexSubtractRealArray(const float* z, const float* r, float* out, int n)
{
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    // Only the real part changes; the imaginary part is still stored because out may be a
    // different buffer from z.
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, 2 * m, z, 2 * m) && Apart(out, 2 * m, r, m), {
        const float s = r[i];
        const float zr = z[2 * i], zi = z[2 * i + 1];
        out[2 * i] = zr - s;
        out[2 * i + 1] = zi;
    })
}

void ComplexAddScalar(const float* a, const float s[2], float* out, int n)
{
    // Both parts are copied before the loop, so s may point into out without its value changing
    // midway.
    const float s0 = s[0], s1 = s[1];
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, 2 * m, a, 2 * m), {
        const float ar = a[2 * i], ai = a[2 * i + 1];
        out[2 * i] = ar + s0;
        out[2 * i + 1] = ai + s1;
    })
}

void ComplexMultiplyScalar(const float* a, const float s[2], float* out, int n)
{
    const float s0 = s[0], s1 = s[1];
    const std::size_t m = std::size_t(n > 0 ? n : 0);
    QUOREL_KERNEL_LOOP(InPlaceOrApart(out, 2 * m, a, 2 * m), {
        const float ar = a[2 * i], ai = a[2 * i + 1];
        out[2 * i] = ar * s0 - ai * s1;
        out[2 * i + 1] = ai * s0 + ar * s1;
    })
}

void StridedMaximum(const float* a, int sa, float* result, int n)
{
    // Starting value and floor of the result: an empty range yields -1e20. NaN elements fail the
    // comparison and are skipped.
    float m = -1e20f;
    for (int k = 0; k < n; ++k) {
        // The index is widened before multiplying: step 50000 at stride 50000 is 2500000000,
        // beyond a 32-bit int.
        const float v = a[std::int64_t(k) * sa];
        if (v > m)
            m = v;
    }
    *result = m;
}

void StridedMinimum(const float* a, int sa, float* result, int n)
{
    // Mirror of the maximum: an empty range yields 1e20, and NaN elements are skipped.
    float m = 1e20f;
    for (int k = 0; k < n; ++k) {
        const float v = a[std::int64_t(k) * sa];
        if (v < m)
            m = v;
    }
    *result = m;
}

void StridedMean(const float* a, int sa, float* result, int n)
{
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += double(a[std::int64_t(k) * sa]);
    *result = n > 0 ? float(sum / n) : std::numeric_limits<float>::quiet_NaN(); // 0/0 for an empty range
}

void StridedSum(const float* a, int sa, float* result, int n)
{
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += double(a[std::int64_t(k) * sa]);
    *result = float(sum);
}

void StridedAdd(const float* a, int sa, const float* b, int sb, float* c, int sc, int n)
{
    // No ivdep here, so overlapping operands keep strict increasing order: with c one element past
    // a and unit strides, each sum feeds the next. A stride of 0 reuses one element at every step.
    for (int k = 0; k < n; ++k)
        c[std::int64_t(k) * sc] = a[std::int64_t(k) * sa] + b[std::int64_t(k) * sb];
}

// The subtrahend comes first in the argument list: b holding 2 and a holding 5 store 3. Swapping
// the arguments flips the sign.
void StridedSubtract(const float* b, int sb, const float* a, int sa, float* c, int sc, int n)
{
    for (int k = 0; k < n; ++k)
        c[std::int64_t(k) * sc] = a[std::int64_t(k) * sa] - b[std::int64_t(k) * sb];
}

void StridedAddScalar(const float* a, int sa, const float* s, float* c, int sc, int n)
{
    const float v = *s;
    for (int k = 0; k < n; ++k)
        c[std::int64_t(k) * sc] = a[std::int64_t(k) * sa] + v;
}

void StridedScale(const float* a, int sa, const float* s, float* c, int sc, int n)
{
    // Read once, so s may be an element of the buffer being scaled: {2, 3} scaled in place by its
    // own first element gives {4, 6}, where rereading would give {4, 12}.
    const float v = *s;
    for (int k = 0; k < n; ++k)
        c[std::int64_t(k) * sc] = a[std::int64_t(k) * sa] * v;
}

void StridedFill(const float* value, float* c, int sc, int n)
{
    const float v = *value;
    for (int k = 0; k < n; ++k)
        c[std::int64_t(k) * sc] = v;
}

void StridedClear(float* c, int sc, int n)
{
    // Contiguous floats can be cleared as bytes because all-zero bits are 0.0f. The n > 0 test
    // matters: a negative count cast to size_t would be huge. Other strides must leave the floats
    // between steps untouched, so they use the loop.
    if (sc == 1 && n > 0) {
        std::memset(c, 0, std::size_t(n) * sizeof(float));
        return;
    }
    for (int k = 0; k < n; ++k)
        c[std::int64_t(k) * sc] = 0.0f;
}

// Only reports: nothing is freed or retried here, so the caller must still deal with the failed
// buffer itself.
void CheckAllocation(bool allocated, int floatCount)
{
    if (allocated)
        return;
    // The count is in floats, four bytes each. Converting to long before multiplying keeps
    // 600000000 floats, or 2400000000 bytes, from overflowing int where long is 64 bits.
    ShowAlert(QString::asprintf("Memory Failure: Failed to allocate %ld bytes", long(floatCount) * 4));
}

#pragma GCC pop_options
