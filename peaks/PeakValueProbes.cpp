/*
 * Reads single values of an image, with the position taken in one of two ways according to
 * IsRealSpace. Real-space images pass fractional coordinates to the array's own lookups; others
 * are rounded to a pixel, and Real and Imaginary fetch it through Pixel, which shifts, wraps and
 * bounds-checks the indices. A missing array or a pixel outside reads as 0 there, so callers
 * cannot tell a miss from a true zero.
 */
#include "peaks/PeakValueProbes.h"

#include <cmath>

#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakLocation.h"

namespace peak_value_probes {

// The stored pixel for a position, or null outside the array.
const float* Pixel(const TImage& image, int x, int y, bool centred)
{
    const TArray* array = image.GetArray();
    if (!array || !array->HasData())
        return nullptr;
    const int w = array->Width(), h = array->Height();
    // With w = 8, x = 4 becomes column 0, while x = 3 becomes -1 and wraps to column 7.
    if (centred) {
        x -= w / 2;
        y -= h / 2;
        if (x < 0)
            x += w;
        if (y < 0)
            y += h;
    }
    if (x < 0 || y < 0 || x >= w || y >= h)
        return nullptr;
    return array->At(x, y);
}

float Real(const TImage& image, int x, int y, bool centred)
{
    const float* v = Pixel(image, x, y, centred);
    return v ? v[0] : 0.0f;
}

float Imaginary(const TImage& image, int x, int y, bool centred)
{
    // The complex test comes first because a real array has no second float per pixel: v[1] would
    // be a neighbour or lie past the end.
    const float* v = image.IsComplex() ? Pixel(image, x, y, centred) : nullptr;
    return v ? v[1] : 0.0f;
}

} // namespace peak_value_probes

using namespace peak_value_probes;

float GetModulusAt(const TImage& image, float x, float y)
{
    if (image.IsRealSpace())
        return image.GetArray() ? image.GetArray()->ValueAt(x, y) : 0.0f;
    return GetPixelModulus(image, RoundFloatToInt(x), RoundFloatToInt(y));
}

float GetRealAt(const TImage& image, float x, float y)
{
    if (image.IsRealSpace())
        return image.GetArray() ? image.GetArray()->InterpolatedReal(x, y) : 0.0f;
    return Real(image, RoundFloatToInt(x), RoundFloatToInt(y), true);
}

float GetImaginaryAt(const TImage& image, float x, float y)
{
    if (image.IsRealSpace())
        return image.GetArray() ? image.GetArray()->InterpolatedImaginary(x, y) : 0.0f;
    return Imaginary(image, RoundFloatToInt(x), RoundFloatToInt(y), true);
}

float GetPhaseAt(const TImage& image, float x, float y)
{
    if (!image.IsComplex())
        return 0.0f;
    if (image.IsRealSpace())
        return image.GetArray() ? image.GetArray()->PhaseAt(x, y) : 0.0f;
    const int px = RoundFloatToInt(x), py = RoundFloatToInt(y);
    // A pixel outside gives atan2(0, 0), which is 0.
    return float(std::atan2(double(Imaginary(image, px, py, true)), double(Real(image, px, py, true))));
}

float GetRealAtPixel(const TImage& image, int x, int y) { return Real(image, x, y, !image.IsRealSpace()); }

float GetImaginaryAtPixel(const TImage& image, int x, int y)
{
    return Imaginary(image, x, y, !image.IsRealSpace());
}
