/*
 * Builds arrays by calling a function for each pixel or drawing seeded random floats, and reads a
 * pixel back as a complex number whatever the array's kind.
 */
#pragma once
// Small builders shared by the pixel-array tests.
#include <complex>
#include <functional>
#include <random>

#include "image/TArray.h"

namespace arraytest {

inline TArray RealArray(int w, int h, const std::function<float(int, int)>& f)
{
    TArray a(w, h, TArray::kReal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *a.At(x, y) = f(x, y);
    return a;
}

inline TArray ComplexArray(int w, int h, const std::function<std::complex<float>(int, int)>& f)
{
    TArray a(w, h, TArray::kComplex);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Called once per pixel, with both parts then stored side by side.
            const std::complex<float> z = f(x, y);
            a.At(x, y)[0] = z.real();
            a.At(x, y)[1] = z.imag();
        }
    return a;
}

inline TArray RandomArray(int w, int h, bool complex, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    TArray a(w, h, complex ? TArray::kComplex : TArray::kReal);
    // Fills in storage order, so the same seed and float count give the same sequence in any
    // shape.
    for (int i = 0; i < a.FloatCount(); ++i)
        a.Data()[i] = d(gen);
    return a;
}

inline std::complex<float> Pixel(const TArray& a, int x, int y)
{
    const float* p = a.At(x, y);
    // A real array has no second float for its pixel; p[1] would be the next pixel or lie past the
    // end.
    return a.IsComplex() ? std::complex<float>(p[0], p[1]) : std::complex<float>(p[0], 0.0f);
}

} // namespace arraytest
