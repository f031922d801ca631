#include "fileformats/common/PixelTypes.h"
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <type_traits>


bool IsComplexPixelType(int t) { return t == 9 || t == 10; }
bool IsKnownPixelType(int t) { return t >= 1 && t <= 10; }

// A width other than 2, 4 or 8 leaves the data untouched, and so does a count of zero or less.
void SwapWords(void* data, std::int64_t count, int width)
{
    auto* p = static_cast<unsigned char*>(data);
    switch (width) {
    case 2:
        for (std::int64_t i = 0; i < count; ++i, p += 2) {
            std::uint16_t v; std::memcpy(&v, p, 2); v = __builtin_bswap16(v); std::memcpy(p, &v, 2);
        }
        break;
    case 4:
        for (std::int64_t i = 0; i < count; ++i, p += 4) {
            std::uint32_t v; std::memcpy(&v, p, 4); v = __builtin_bswap32(v); std::memcpy(p, &v, 4);
        }
        break;
    case 8:
        for (std::int64_t i = 0; i < count; ++i, p += 8) {
            std::uint64_t v; std::memcpy(&v, p, 8); v = __builtin_bswap64(v); std::memcpy(p, &v, 8);
        }
        break;
    default:
        break;
    }
}

void SwapPixelBytes(void* data, std::int64_t count, int t)
{
    switch (t) {
    case 3: case 4: SwapWords(data, count, 2); break;
    case 5: case 6: case 7: SwapWords(data, count, 4); break;
    case 8: SwapWords(data, count, 8); break;
    // A complex value is two words, so the count doubles. Swapping it as one 8-byte word would
    // also exchange the real and imaginary parts.
    case 9: SwapWords(data, 2 * count, 4); break;
    case 10: SwapWords(data, 2 * count, 8); break;
    default: break;
    }
}

namespace {

template <typename T>
void Load(const char* src, std::int64_t n, double* out)
{
    for (std::int64_t i = 0; i < n; ++i) {
        T v; std::memcpy(&v, src + i * sizeof(T), sizeof(T));
        out[i] = double(v);
    }
}

// Values of any type as doubles; complex types give 2 doubles per value.
std::vector<double> ToDoubles(const char* src, std::int64_t count, int t)
{
    // From here on n counts numbers, not pixels: 3 complex pixels give 6 doubles.
    const std::int64_t n = IsComplexPixelType(t) ? 2 * count : count;
    std::vector<double> d(size_t(std::max<std::int64_t>(n, 0)));
    switch (t) {
    case 1: Load<std::int8_t>(src, n, d.data()); break;
    case 2: Load<std::uint8_t>(src, n, d.data()); break;
    case 3: Load<std::int16_t>(src, n, d.data()); break;
    case 4: Load<std::uint16_t>(src, n, d.data()); break;
    case 5: Load<std::int32_t>(src, n, d.data()); break;
    case 6: Load<std::uint32_t>(src, n, d.data()); break;
    case 7: case 9: Load<float>(src, n, d.data()); break;
    case 8: case 10: Load<double>(src, n, d.data()); break;
    default: break;
    }
    return d;
}

template <typename T>
T ClampTo(double v)
{
    if constexpr (std::is_integral_v<T>) {
        // NaN fails both range comparisons below and would reach the integer cast, which is
        // undefined for it.
        if (std::isnan(v)) return T(0);
        const double lo = double(std::numeric_limits<T>::min());
        const double hi = double(std::numeric_limits<T>::max());
        // The limits are tested before the cast because converting an out-of-range double to an
        // integer is undefined.
        if (v <= lo) return std::numeric_limits<T>::min();
        if (v >= hi) return std::numeric_limits<T>::max();
        // Half steps move away from zero: 2.5 gives floor(3.0) = 3, and -2.5 gives ceil(-3.0) =
        // -3.
        return T(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
    } else {
        // Finite doubles beyond the float range become infinities explicitly; NaN and infinities
        // go straight to the cast.
        if (std::is_same_v<T, float> && std::isfinite(v)) {
            const double m = double(std::numeric_limits<float>::max());
            if (v > m) return T(std::numeric_limits<float>::infinity());
            if (v < -m) return T(-std::numeric_limits<float>::infinity());
        }
        return T(v);
    }
}

template <typename T>
void Store(const double* in, std::int64_t n, char* dst)
{
    for (std::int64_t i = 0; i < n; ++i) {
        const T v = ClampTo<T>(in[i]);
        std::memcpy(dst + i * sizeof(T), &v, sizeof(T));
    }
}

} // namespace

std::vector<float> PixelsToFloat(const char* data, std::int64_t count, int t)
{
    if (t == 7) {
        std::vector<float> f(static_cast<size_t>(count));
        std::memcpy(f.data(), data, size_t(count) * 4);
        return f;
    }
    const std::vector<double> d = ToDoubles(data, count, t);
    return std::vector<float>(d.begin(), d.end());
}

bool ConvertPixels(const char* src, std::int64_t count, int srcType, int dstType, std::vector<char>& dst)
{
    // These checks come before the resize, so a refused call leaves dst as it was.
    if (!IsKnownPixelType(srcType) || !IsKnownPixelType(dstType) || count < 0)
        return false;
    dst.resize(size_t(count) * size_t(PixelTypeBytes(dstType)));
    if (srcType == dstType) {
        if (count) std::memcpy(dst.data(), src, dst.size());
        return true;
    }
    std::vector<double> d = ToDoubles(src, count, srcType);
    const bool srcC = IsComplexPixelType(srcType), dstC = IsComplexPixelType(dstType);
    if (srcC && !dstC) {
        // Compacting in place works front to back because the read index 2i is never behind the
        // write index i: (r0, i0, r1, i1) becomes (r0, r1) before the tail is cut off.
        for (std::int64_t i = 0; i < count; ++i) d[size_t(i)] = d[size_t(2 * i)];
        d.resize(size_t(count));
    } else if (!srcC && dstC) {
        std::vector<double> c(size_t(2 * count), 0.0);
        for (std::int64_t i = 0; i < count; ++i) c[size_t(2 * i)] = d[size_t(i)];
        d.swap(c);
    }
    const std::int64_t n = dstC ? 2 * count : count;
    char* out = dst.data();
    switch (dstType) {
    case 1: Store<std::int8_t>(d.data(), n, out); break;
    case 2: Store<std::uint8_t>(d.data(), n, out); break;
    case 3: Store<std::int16_t>(d.data(), n, out); break;
    case 4: Store<std::uint16_t>(d.data(), n, out); break;
    case 5: Store<std::int32_t>(d.data(), n, out); break;
    case 6: Store<std::uint32_t>(d.data(), n, out); break;
    case 7: case 9: Store<float>(d.data(), n, out); break;
    case 8: case 10: Store<double>(d.data(), n, out); break;
    }
    return true;
}

std::int64_t CheckedByteCount(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t bytes, std::int64_t limit)
{
    if (a <= 0 || b <= 0 || c <= 0 || bytes <= 0)
        return -1;
    std::int64_t r = 0;
    // Each product is checked before the next uses it, and the limit is compared only with a
    // result that did not overflow. A product equal to the limit is accepted: 4096 x 4096 x 10 x 4
    // gives 671088640.
    if (__builtin_mul_overflow(a, b, &r) || __builtin_mul_overflow(r, c, &r)
        || __builtin_mul_overflow(r, bytes, &r) || r > limit)
        return -1;
    return r;
}
