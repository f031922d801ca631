/*
 * Turns two image calibrations into frequency steps and a cut-off radius, and scales the
 * coefficients of a spectrum to nearly equal modulus.
 */
#include "image/PhaseCorrelationSpectrum.h"

#include <algorithm>
#include <cmath>

#include "image/CalibrationUnit.h"
#include "image/TArray.h"

TCorrelationFrequencies CorrelationFrequencies(int w, int h, int u1, float s1, int u2, float s2, float cutoff)
{
    TCorrelationFrequencies f;
    f.radius = cutoff;
    auto isLength = [](int u) { return u == kUnitAngstrom || u == kUnitNanometre; };
    if (isLength(u1) || isLength(u2)) {
        const bool useFirst = isLength(u1);
        const int unit = useFirst ? u1 : u2;
        // Nanometres become Angstrom: 0.05 nm per pixel is 0.5 A, so a width of 256 gives a step
        // of 1/128 per A.
        const float scale = (useFirst ? s1 : s2) * (unit == kUnitNanometre ? 10.0f : 1.0f);
        f.dx = 1.0f / (float(w) * scale);
        f.dy = 1.0f / (float(h) * scale);
    } else if (u1 == kUnitPixels || u2 == kUnitPixels) {
        f.dx = 1.0f / float(w);
        f.dy = 1.0f / float(h);
        // In cycles per pixel the highest frequency along an axis is 0.5, so a cut-off of 1
        // reaches exactly that.
        f.radius = 0.5f * cutoff;
    }
    return f;
}

void WhitenCrossPower(TArray& x)
{
    float* d = x.Data();
    const std::size_t n = std::size_t(x.Count());
    if (!d)
        return;
    float largest = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::hypot(d[2 * i], d[2 * i + 1]));
    // An all-zero spectrum or an infinite modulus leaves the array as it was.
    if (!(largest > 0.0f) || !std::isfinite(largest))
        return;
    // With a largest modulus of 1000 this is 0.001: a coefficient of modulus 0.001 comes out at
    // 0.5, one of 1000 at almost 1.
    const float floor = 1e-6f * largest;
    for (std::size_t i = 0; i < n; ++i) {
        const float re = d[2 * i], im = d[2 * i + 1];
        const float m = std::sqrt(re * re + im * im) + floor;
        d[2 * i] = re / m;
        d[2 * i + 1] = im / m;
    }
}
