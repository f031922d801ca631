// Element-wise mathematical functions, complex-to-real conversions, polar
// forms and resamplings, and the phase factor exp(i x).
#include "image/TArray.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/ArrayKernels.h"

namespace {

// asin(1) is a quarter turn. The full turn below stays in double so that angle steps and wraps are
// narrowed to float only at the end.
const float kHalfPi = float(std::asin(1.0));
const double kTwoPi = 4.0 * std::asin(1.0);

// Phase with the exact answers on the imaginary axis.
inline float PixelPhase(float re, float im)
{
    // A zero pixel gets phase 0 even when its real part is negative zero, for which atan2 could
    // return pi or -pi.
    if (re == 0.0f)
        return im > 0.0f ? kHalfPi : (im < 0.0f ? -kHalfPi : 0.0f);
    return std::atan2(im, re);
}

} // namespace

// Expects interleaved complex data; callers test fData and fComplex first. Both parts are read
// into z before either is written, so f may mix them freely.
template <typename F>
void TArray::ApplyComplex(F&& f)
{
    for (int i = 0; i < fCount; ++i) {
        const std::complex<float> z(fData[2 * i], fData[2 * i + 1]);
        const std::complex<float> r = f(z);
        fData[2 * i] = r.real();
        fData[2 * i + 1] = r.imag();
    }
}

// Real arrays through the float kernels; complex arrays through the complex
// function of the same name.
#define QUOREL_ARRAY_FUNCTION(Name, Kernel, complexFn)                                 \
    void TArray::Name()                                                                \
    {                                                                                  \
        if (!fData)                                                                    \
            return;                                                                    \
        if (!fComplex)                                                                 \
            Kernel(fData, fCount, fData);                                              \
        else                                                                           \
            ApplyComplex([](std::complex<float> z) { return complexFn(z); });         \
    }

// Each line expands to a whole method. The kernels receive the same buffer as source and
// destination, so a kernel added here must work in place.
QUOREL_ARRAY_FUNCTION(Acos, ArrayAcos, std::acos)
QUOREL_ARRAY_FUNCTION(Acosh, ArrayAcosh, std::acosh)
QUOREL_ARRAY_FUNCTION(Asin, ArrayAsin, std::asin)
QUOREL_ARRAY_FUNCTION(Asinh, ArrayAsinh, std::asinh)
QUOREL_ARRAY_FUNCTION(Atan, ArrayAtan, std::atan)
QUOREL_ARRAY_FUNCTION(Atanh, ArrayAtanh, std::atanh)
QUOREL_ARRAY_FUNCTION(Cos, ArrayCos, std::cos)
QUOREL_ARRAY_FUNCTION(Cosh, ArrayCosh, std::cosh)
QUOREL_ARRAY_FUNCTION(Sin, ArraySin, std::sin)
QUOREL_ARRAY_FUNCTION(Sinh, ArraySinh, std::sinh)
QUOREL_ARRAY_FUNCTION(Tan, ArrayTan, std::tan)
QUOREL_ARRAY_FUNCTION(Tanh, ArrayTanh, std::tanh)

#undef QUOREL_ARRAY_FUNCTION

void TArray::Abs()
{
    // Runs over single floats, so a complex pixel (-3, 4) becomes (3, 4) and not its modulus 5;
    // Modulus() gives that.
    if (fData)
        ArrayAbs(fData, FloatCount(), fData);
}

void TArray::Exp()
{
    if (!fData)
        return;
    if (!fComplex)
        return ArrayExp(fData, fCount, fData);
    // exp(a + ib) is exp(a) times (cos b, sin b), so the real part sets the modulus and the
    // imaginary part the angle.
    ApplyComplex([](std::complex<float> z) {
        const float m = std::exp(z.real());
        return std::complex<float>(m * std::cos(z.imag()), m * std::sin(z.imag()));
    });
}

void TArray::Log()
{
    if (!fData)
        return;
    if (!fComplex)
        return ArrayLog(fData, fCount, fData);
    // The result is ln|z| with the angle of z as imaginary part, in -pi to pi. A zero pixel gives
    // minus infinity in the real part.
    ApplyComplex([](std::complex<float> z) {
        return std::complex<float>(std::log(std::abs(z)), std::atan2(z.imag(), z.real()));
    });
}

void TArray::Log10()
{
    if (!fData)
        return;
    if (!fComplex)
        return ArrayLog10(fData, fCount, fData);
    ApplyComplex([](std::complex<float> z) {
        return std::complex<float>(std::log10(std::abs(z)), std::atan2(z.imag(), z.real()));
    });
}

void TArray::Log2()
{
    if (!fData)
        return;
    if (!fComplex)
        return ArrayLog2(fData, fCount, fData);
    const double ln2 = std::log(2.0);
    ApplyComplex([ln2](std::complex<float> z) {
        return std::complex<float>(float(double(std::log(std::abs(z))) / ln2), std::atan2(z.imag(), z.real()));
    });
}

namespace {

// base^z for a real base: base^re (cos(im ln base), sin(im ln base)).
std::complex<float> RealBasePower(double base, std::complex<float> z)
{
    // The base must be positive, since its logarithm turns the imaginary part into an angle. Both
    // factors are computed in double and narrowed afterwards.
    const float m = float(std::pow(base, double(z.real())));
    const float a = float(double(z.imag()) * std::log(base));
    return {m * std::cos(a), m * std::sin(a)};
}

} // namespace

void TArray::Pow10()
{
    if (!fData)
        return;
    if (!fComplex) {
        for (int i = 0; i < fCount; ++i)
            fData[i] = float(std::pow(10.0, double(fData[i])));
        return;
    }
    ApplyComplex([](std::complex<float> z) { return RealBasePower(10.0, z); });
}

void TArray::Pow2()
{
    if (!fData)
        return;
    if (!fComplex) {
        for (int i = 0; i < fCount; ++i)
            fData[i] = float(std::pow(2.0, double(fData[i])));
        return;
    }
    ApplyComplex([](std::complex<float> z) { return RealBasePower(2.0, z); });
}

void TArray::Pow(float p)
{
    if (!fData)
        return;
    if (!fComplex) {
        // A negative value with a fractional exponent gives not-a-number here, while the complex
        // branch returns a root for it.
        for (int i = 0; i < fCount; ++i)
            fData[i] = std::pow(fData[i], p);
        return;
    }
    // Raises the modulus to p and multiplies the angle by p. With p = 0.5, (-1, 0) has angle pi,
    // which becomes pi/2, so the result is about (0, 1).
    ApplyComplex([p](std::complex<float> z) {
        const float m = float(std::pow(double(std::abs(z)), double(p)));
        const float t = std::atan2(z.imag(), z.real());
        return std::complex<float>(m * std::cos(p * t), m * std::sin(p * t));
    });
}

void TArray::Sqr()
{
    if (!fData)
        return;
    if (!fComplex)
        return ArraySquare(fData, fCount, fData);
    // (a + ib) squared is (a*a - b*b, 2ab); for example (1, 2) becomes (-3, 4).
    ApplyComplex([](std::complex<float> z) {
        return std::complex<float>(z.real() * z.real() - z.imag() * z.imag(), 2.0f * z.real() * z.imag());
    });
}

void TArray::Sqrt()
{
    if (!fData)
        return;
    if (!fComplex)
        return ArraySqrt(fData, fCount, fData);
    // Takes the root of the modulus and halves the angle: (0, 2) has modulus 2 and angle pi/2,
    // giving (1, 1). The halved angle lies within a quarter turn of 0, so this is the root on the
    // non-negative real side.
    ApplyComplex([](std::complex<float> z) {
        const float m = float(std::sqrt(double(std::abs(z))));
        const float t = std::atan2(z.imag(), z.real()) * 0.5f;
        return std::complex<float>(m * std::cos(t), m * std::sin(t));
    });
}

void TArray::Ceiling(float maximum)
{
    if (!fData)
        return;
    if (!fComplex) {
        for (int i = 0; i < fCount; ++i)
            fData[i] = fData[i] > maximum ? maximum : fData[i];
        return;
    }
    // Complex pixels are limited by modulus and keep their phase. With maximum 2.5, (3, 4) has
    // modulus 5 and is halved to (1.5, 2).
    for (int i = 0; i < fCount; ++i) {
        float* p = fData + 2 * i;
        const float m = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        if (m > maximum) {
            const float s = maximum / m;
            p[0] *= s;
            p[1] *= s;
        }
    }
}

void TArray::Floor(float minimum)
{
    if (!fData)
        return;
    if (!fComplex) {
        for (int i = 0; i < fCount; ++i)
            fData[i] = fData[i] < minimum ? minimum : fData[i];
        return;
    }
    // Short pixels are stretched along their own direction: with minimum 10, (3, 4) becomes (6,
    // 8). A minimum of 0 changes nothing, because no modulus lies below it.
    for (int i = 0; i < fCount; ++i) {
        float* p = fData + 2 * i;
        const float m = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        if (m < minimum) {
            const float s = minimum / m; // a zero pixel has no direction: not-a-number
            p[0] *= s;
            p[1] *= s;
        }
    }
}

void TArray::Clip(float minimum, float maximum)
{
    if (!fData)
        return;
    if (!fComplex) {
        for (int i = 0; i < fCount; ++i) {
            // The upper limit is applied first, so the lower one wins if the limits cross.
            // Not-a-number fails both comparisons and passes through.
            float v = fData[i] > maximum ? maximum : fData[i];
            fData[i] = v < minimum ? minimum : v;
        }
        return;
    }
    for (int i = 0; i < fCount; ++i) {
        float* p = fData + 2 * i;
        const float m = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        if (m > maximum) {
            const float s = maximum / m;
            p[0] *= s;
            p[1] *= s;
        }
        // m is still the modulus from before any scaling. This relies on minimum not exceeding
        // maximum, in which case at most one of the two branches runs.
        if (m < minimum) {
            const float s = minimum / m;
            p[0] *= s;
            p[1] *= s;
        }
    }
}

void TArray::ElementwiseMinimum(const TArray& other)
{
    // Compares pixel counts and kind, not width and height: a 2 x 6 and a 3 x 4 array are accepted
    // and paired by storage index.
    if (fCount != other.fCount || fComplex != other.fComplex) {
        ShowAlert(QString("Trying to take the minimum of two arrays of unequal size or kind [%1,%2] [%3,%4]")
                      .arg(fWidth).arg(fHeight).arg(other.fWidth).arg(other.fHeight));
        return;
    }
    // Real and imaginary parts are compared independently, so (1, 5) and (2, 3) give (1, 3). A
    // not-a-number on either side leaves this array's value in place.
    const int n = FloatCount();
    for (int i = 0; i < n && fData; ++i)
        if (other.fData[i] < fData[i])
            fData[i] = other.fData[i];
}

void TArray::Conjugate()
{
    if (!fComplex || !fData)
        return;
    for (int i = 0; i < fCount; ++i)
        fData[2 * i + 1] = -fData[2 * i + 1];
}

// Sorts all pixels in ascending order across the whole buffer, so row and column positions lose
// their meaning.
void TArray::Sort()
{
    if (!fData)
        return;
    // Not-a-number values sort last instead of breaking the ordering.
    auto less = [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
    if (!fComplex) {
        std::sort(fData, fData + fCount, less);
        return;
    }
    // Complex pixels are sorted as pairs so that each real part stays with its imaginary part.
    // std::complex<float> has the layout of two adjacent floats, which makes the byte copies
    // valid.
    std::vector<std::complex<float>> z(static_cast<std::size_t>(fCount));
    std::memcpy(static_cast<void*>(z.data()), fData, std::size_t(fCount) * 2 * sizeof(float));
    // The squared modulus gives the same order as the modulus without a square root. The order
    // among pixels of equal modulus is unspecified.
    std::sort(z.begin(), z.end(), [&](std::complex<float> a, std::complex<float> b) { return less(std::norm(a), std::norm(b)); });
    std::memcpy(fData, z.data(), std::size_t(fCount) * 2 * sizeof(float));
}

// ---- conversions ----

void TArray::Real(bool toRealSpace)
{
    // A real array returns here, so toRealSpace has no effect on it. The overload without
    // arguments has no such test and leaves the storage order alone.
    if (!fComplex)
        return;
    StoreRealParts(1.0f);
    if (toRealSpace)
        ConvertToRealSpaceStorage();
}

void TArray::Real()
{
    StoreRealParts(1.0f);
}

void TArray::Imaginary(bool toRealSpace)
{
    if (!fComplex)
        return;
    // StoreRealParts keeps the first float of each pair, so the wanted value is moved there first.
    // Modulus, ModulusSquared, Phase and Atan2 follow the same pattern.
    for (int i = 0; i < fCount; ++i)
        fData[2 * i] = fData[2 * i + 1];
    StoreRealParts(1.0f);
    if (toRealSpace)
        ConvertToRealSpaceStorage();
}

void TArray::Modulus(bool toRealSpace)
{
    if (!fComplex)
        return;
    for (int i = 0; i < fCount; ++i) {
        const float re = fData[2 * i], im = fData[2 * i + 1];
        fData[2 * i] = std::sqrt(re * re + im * im);
    }
    StoreRealParts(1.0f);
    if (toRealSpace)
        ConvertToRealSpaceStorage();
}

// Unlike Modulus, this also processes real arrays: they are squared, and reordered when
// toRealSpace is set.
void TArray::ModulusSquared(bool toRealSpace)
{
    if (!fData)
        return;
    if (fComplex) {
        for (int i = 0; i < fCount; ++i) {
            const float re = fData[2 * i], im = fData[2 * i + 1];
            fData[2 * i] = re * re + im * im;
        }
        StoreRealParts(1.0f);
    } else {
        ArraySquare(fData, fCount, fData);
    }
    if (toRealSpace)
        ConvertToRealSpaceStorage();
}

void TArray::Phase(bool fullCircle)
{
    if (!fData)
        return;
    // A real array becomes all zeros, negative values included.
    if (!fComplex) {
        std::fill(fData, fData + fCount, 0.0f);
        return;
    }
    // With the full circle, an array whose phases never reach 3.0 keeps its
    // negative atan2 phases at 0; only the negative imaginary axis is lifted.
    float largest = -1e10f;
    if (fullCircle)
        for (int i = 0; i < fCount; ++i)
            largest = std::max(largest, PixelPhase(fData[2 * i], fData[2 * i + 1]));
    // Without fullCircle, largest keeps its start value and wrap is false.
    const bool wrap = largest >= 3.0f;
    for (int i = 0; i < fCount; ++i) {
        const float re = fData[2 * i];
        float ph = PixelPhase(re, fData[2 * i + 1]);
        // With wrap set, a phase of -1 becomes about 5.283; without it, 0. A pixel on the negative
        // imaginary axis goes from -pi/2 to 3pi/2 in both cases. Without fullCircle, negative
        // phases are kept.
        if (fullCircle && ph < 0.0f)
            ph = (wrap || re == 0.0f) ? float(double(ph) + kTwoPi) : 0.0f;
        fData[2 * i] = ph;
    }
    StoreRealParts(1.0f);
}

// Uses plain atan2 without the axis handling of Phase(), and leaves a real array untouched instead
// of zeroing it.
void TArray::Atan2()
{
    if (!fComplex)
        return;
    for (int i = 0; i < fCount; ++i)
        fData[2 * i] = std::atan2(fData[2 * i + 1], fData[2 * i]);
    StoreRealParts(1.0f);
}

// A complex array keeps its size and kind, but each pair now means modulus and phase; Rect() turns
// it back. A real array is instead treated as an image and resampled about its centre.
void TArray::Polar()
{
    if (!fData)
        return;
    if (!fComplex)
        return ResampleReal(0);
    for (int i = 0; i < fCount; ++i) {
        float* p = fData + 2 * i;
        const float m = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        // The phase must be stored before p[0] is replaced by the modulus, because it needs the
        // original real part.
        p[1] = PixelPhase(p[0], p[1]);
        p[0] = m;
    }
}

void TArray::Rect()
{
    if (!fData)
        return;
    if (!fComplex)
        return ResampleReal(1);
    for (int i = 0; i < fCount; ++i) {
        float* p = fData + 2 * i;
        // Both inputs are copied first, since writing p[0] would destroy the modulus needed for
        // p[1].
        const float m = p[0], ph = p[1];
        p[0] = m * std::cos(ph);
        p[1] = m * std::sin(ph);
    }
}

void TArray::LogPolar()
{
    if (!fData)
        return;
    if (!fComplex)
        return ResampleReal(2);
    for (int i = 0; i < fCount; ++i) {
        float* p = fData + 2 * i;
        const float m = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        p[1] = PixelPhase(p[0], p[1]);
        // A zero pixel stores minus infinity here; LogRect() takes its exponential, 0, and so
        // restores the zero.
        p[0] = std::log(m);
    }
}

void TArray::LogRect()
{
    if (!fData)
        return;
    if (!fComplex)
        return ResampleReal(3);
    for (int i = 0; i < fCount; ++i) {
        float* p = fData + 2 * i;
        const float m = std::exp(p[0]), ph = p[1];
        p[0] = m * std::cos(ph);
        p[1] = m * std::sin(ph);
    }
}

// Real-image resamplings about the centre: 0 polar map, 1 back from it,
// 2 log-polar map, 3 back from it. Cells that receive nothing are 0.
void TArray::ResampleReal(int mode)
{
    const int w = fWidth, h = fHeight;
    // The map scatters pixels, so it needs a separate target. If that cannot be allocated, this
    // array stays as it was.
    TArray result(w, h, kReal); // zeroed, counted while it lives
    if (!result.HasData())
        return;
    float* out = result.fData;
    const float* src = fData;
    // Drops targets outside the image, so the modes may compute positions past the edge. With add
    // false, the last source pixel to reach a cell wins.
    auto put = [&](int X, int Y, float v, bool add) {
        if (X < 0 || Y < 0 || X > w - 1 || Y > h - 1)
            return;
        float& cell = out[std::size_t(Y) * w + X];
        cell = add ? cell + v : v;
    };
    if (mode == 0) {
        // Columns are radius and rows are angle. For 8 x 8, step is 0.5 and a row is an eighth of
        // a turn: a pixel 3 below the centre goes to column 6, row 2, while one at distance 4 maps
        // to column 8 and is dropped. Pixels sharing a cell are summed.
        const double step = double(std::min(w / 2, h / 2)) / double(w);
        const double angularStep = kTwoPi / double(h);
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                const double x = j - w / 2, y = i - h / 2;
                const double dist = std::sqrt(x * x + y * y);
                // step is 0 when either side is 1 pixel long; only the centre pixel is then
                // mapped, which avoids a division by zero.
                if (step == 0.0 && dist > 0.0)
                    continue;
                const int r = step == 0.0 ? 0 : RoundToInt(dist / step);
                if (r > w - 1)
                    continue;
                double theta = std::atan2(y, x);
                if (theta < 0.0)
                    theta += kTwoPi;
                const int t = RoundToInt(theta / angularStep);
                if (t <= h - 1) // an angle rounding up to a full turn is dropped
                    put(r, t, src[std::size_t(i) * w + j], true);
            }
        }
    } else if (mode == 1) {
        // Walks the polar cells and writes each to its image position. For 8 x 8, column 6 of row
        // 2 has radius 3 and a quarter turn, so it lands at (4, 7). Column 0 of each row falls on
        // the centre, where later rows overwrite earlier ones.
        const float step = float(double(std::min(w / 2, h / 2)) / double(w));
        for (int i = 0; i < h; ++i) {
            const float angle = float(kTwoPi / double(h)) * float(i);
            for (int j = 0; j < w; ++j) {
                const int X = RoundFloatToInt(std::cos(angle) * (float(j) * step) + float(w / 2));
                const int Y = RoundFloatToInt(std::sin(angle) * (float(j) * step) + float(h / 2));
                put(X, Y, src[std::size_t(i) * w + j], false);
            }
        }
    } else {
        // n is the radius at which the logarithmic scale would reach column w. For 8 x 8 it is 8,
        // so a column is ln(8)/8, about 0.26, and distance 4 goes to column 5.
        const int n = double(h) > double(w) * 0.5 ? w : h;
        const float radial = float(std::log(double(n)) / double(w));
        const float angular = float(kTwoPi / double(h));
        if (mode == 2) {
            for (int i = 0; i < h; ++i) {
                for (int j = 0; j < w; ++j) {
                    const float x = float(j - w / 2), y = float(i - h / 2);
                    const float dist = std::sqrt(x * x + y * y);
                    int u = 0;
                    // The centre has no logarithm and is put in column 0. Other pixels are at
                    // least 1 away, so their column is never negative. radial is 0 when n is 1,
                    // and only the centre is then mapped.
                    if (dist > 0.0f) {
                        if (radial == 0.0f)
                            continue;
                        u = RoundFloatToInt(std::log(dist) / radial);
                    }
                    double theta = std::atan2(double(y), double(x));
                    if (theta < 0.0)
                        theta += kTwoPi;
                    int v = RoundFloatToInt(float(theta) / angular);
                    // Rounding can reach one past the end; such values are pulled back to the last
                    // column or row, whereas mode 0 drops them.
                    if (u == w)
                        u = w - 1;
                    if (v == h)
                        v = h - 1;
                    put(u, v, src[std::size_t(i) * w + j], false); // beyond the last column: dropped
                }
            }
        } else {
            for (int i = 0; i < h; ++i) {
                const float angle = angular * float(i);
                for (int j = 0; j < w; ++j) {
                    // This equals n to the power j/w: for n = w = 8, column 0 has radius 1 and
                    // column 4 about 2.83. No radius is below 1, so the centre cell stays 0.
                    const float radius = std::exp(float(j) * float(std::log(double(n)) / double(w)));
                    const int X = RoundFloatToInt(radius * std::cos(angle) + float(w / 2));
                    const int Y = RoundFloatToInt(radius * std::sin(angle) + float(h / 2));
                    put(X, Y, src[std::size_t(i) * w + j], false);
                }
            }
        }
    }
    // Take the new buffer, keep this array's flag and caches.
    Swap(result);
    // After the swap, result holds this array's former members, so the old flag and caches are
    // read back from it before it is destroyed with the old pixels.
    fStorage = result.fStorage;
    SetCaches(result.fMean, result.fMinimum, result.fMaximum, result.fSigma);
}

TArray ExpI(const TArray& x)
{
    // The buffer can start uninitialised because the loops below write both floats of each pixel.
    // The input array is not changed.
    TArray result = TArray::Uninitialised(x.Width(), x.Height(), true);
    if (!result.HasData() || !x.HasData())
        return result;
    const float* s = x.Data();
    float* d = result.Data();
    const int n = x.Count();
    if (!x.IsComplex()) {
        for (int i = 0; i < n; ++i) {
            d[2 * i] = std::cos(s[i]);
            d[2 * i + 1] = std::sin(s[i]);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            // For x = a + ib, exp(ix) is exp(-b) times (cos a, sin a), so a positive imaginary
            // part damps the result: a = 0 and b = ln 2 give (0.5, 0).
            const float damp = std::exp(-s[2 * i + 1]);
            d[2 * i] = std::cos(s[2 * i]) * damp;
            d[2 * i + 1] = std::sin(s[2 * i]) * damp;
        }
    }
    return result;
}
