#include "image/VectorMath.h"

#include <cmath>

#if defined(QUOREL_HAVE_MVEC) && defined(__x86_64__)
#include <immintrin.h>

// The library's four-lane SSE variants, part of the x86-64 baseline (no
// choice at run time needed).
extern "C" __m128 _ZGVbN4v_sinf(__m128);
extern "C" __m128 _ZGVbN4v_expf(__m128);

namespace vectormath {

template <__m128 (*Function)(__m128)>
void Apply(const float* src, int n, float* dst)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, Function(_mm_loadu_ps(src + i)));
    if (i < n) {
        float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; i + k < n; ++k)
            lanes[k] = src[i + k];
        _mm_storeu_ps(lanes, Function(_mm_loadu_ps(lanes)));
        for (int k = 0; i + k < n; ++k)
            dst[i + k] = lanes[k];
    }
}

} // namespace vectormath

// Their eight-lane AVX2 variants, twice the values per call, where the
// processor has AVX2 (chosen once at run time). The target is an attribute,
// not a pragma, so that every compiler builds the loop for AVX2.
extern "C" __m256 _ZGVdN8v_sinf(__m256);
extern "C" __m256 _ZGVdN8v_expf(__m256);

namespace vectormath {

template <__m256 (*Function)(__m256)>
__attribute__((target("avx2"))) void Apply8(const float* src, int n, float* dst)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(dst + i, Function(_mm256_loadu_ps(src + i)));
    if (i < n) {
        float lanes[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; i + k < n; ++k)
            lanes[k] = src[i + k];
        _mm256_storeu_ps(lanes, Function(_mm256_loadu_ps(lanes)));
        for (int k = 0; i + k < n; ++k)
            dst[i + k] = lanes[k];
    }
}

} // namespace vectormath

namespace vectormath {

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace vectormath

void VectorSin(const float* src, int n, float* dst)
{
    if (vectormath::HasAvx2())
        vectormath::Apply8<_ZGVdN8v_sinf>(src, n, dst);
    else
        vectormath::Apply<_ZGVbN4v_sinf>(src, n, dst);
}

void VectorExp(const float* src, int n, float* dst)
{
    if (vectormath::HasAvx2())
        vectormath::Apply8<_ZGVdN8v_expf>(src, n, dst);
    else
        vectormath::Apply<_ZGVbN4v_expf>(src, n, dst);
}

#else

void VectorSin(const float* src, int n, float* dst)
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::sin(src[i]);
}

void VectorExp(const float* src, int n, float* dst)
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::exp(src[i]);
}

#endif
