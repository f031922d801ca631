// Element-wise mathematical functions of the three-dimensional array.
// Complex voxels use the complex form of each function.
#include "stack/TArray3D.h"

#include <cmath>

// Replaces the voxels of a three-dimensional array in place with a function of each one. Most
// methods hand Apply a real and a complex form, and Apply tests fComplex once, before its loop, so
// size and kind stay as they were. Many complex forms work on modulus and phase, taken by Mod and
// PhaseOf and turned back into two parts by FromPolar. atan2 stands apart: it runs its own loop on
// complex data and ends in KeepPart.
template <class RealOp, class ComplexOp>
void TArray3D::Apply(RealOp r, ComplexOp c)
{
    if (fComplex) {
        auto* z = reinterpret_cast<Complex*>(fData);
        for (std::int64_t i = 0; i < fCount; ++i)
            z[i] = c(z[i]);
    } else {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[i] = r(fData[i]);
    }
}

namespace {
using C = std::complex<float>;

float Mod(C z) { return std::sqrt(z.real() * z.real() + z.imag() * z.imag()); }
float PhaseOf(C z) { return std::atan2(z.imag(), z.real()); }
C FromPolar(float m, float phi) { return C(m * std::cos(phi), m * std::sin(phi)); }
} // namespace

void TArray3D::abs()
{
    // A complex voxel loses the sign of each part separately, so (-3, 4) becomes (3, 4) and not
    // the modulus 5.
    Apply([](float x) { return std::fabs(x); }, [](C z) { return C(std::fabs(z.real()), std::fabs(z.imag())); });
}

// The trigonometric and hyperbolic family: single-precision real functions,
// the complex functions of the same name on complex voxels.
#define QUOREL_ARRAY3D_FUNCTION(name)                                                                          \
    void TArray3D::name()                                                                                      \
    {                                                                                                          \
        Apply([](float x) { return std::name(x); }, [](C z) { return std::name(z); });                        \
    }
QUOREL_ARRAY3D_FUNCTION(acos)
QUOREL_ARRAY3D_FUNCTION(acosh)
QUOREL_ARRAY3D_FUNCTION(asin)
QUOREL_ARRAY3D_FUNCTION(asinh)
QUOREL_ARRAY3D_FUNCTION(atan)
QUOREL_ARRAY3D_FUNCTION(atanh)
QUOREL_ARRAY3D_FUNCTION(cos)
QUOREL_ARRAY3D_FUNCTION(cosh)
QUOREL_ARRAY3D_FUNCTION(sin)
QUOREL_ARRAY3D_FUNCTION(sinh)
QUOREL_ARRAY3D_FUNCTION(tan)
QUOREL_ARRAY3D_FUNCTION(tanh)
#undef QUOREL_ARRAY3D_FUNCTION

void TArray3D::exp()
{
    Apply([](float x) { return std::exp(x); }, [](C z) { return FromPolar(std::exp(z.real()), z.imag()); });
}

void TArray3D::log()
{
    Apply([](float x) { return std::log(x); }, [](C z) { return C(std::log(Mod(z)), PhaseOf(z)); });
}

void TArray3D::log10()
{
    // The phase stays in radians.
    Apply([](float x) { return std::log10(x); }, [](C z) { return C(std::log10(Mod(z)), PhaseOf(z)); });
}

void TArray3D::log2()
{
    const float ln2 = float(M_LN2);
    Apply([](float x) { return std::log2(x); }, [ln2](C z) { return C(std::log(Mod(z)) / ln2, PhaseOf(z)); });
}

void TArray3D::pow10()
{
    // 10^(a + ib) has modulus 10^a and phase b ln 10, hence the factor on the imaginary part; (2,
    // 0) gives (100, 0).
    const float ln10 = float(M_LN10);
    Apply([](float x) { return float(std::pow(10.0, double(x))); },
          [ln10](C z) { return FromPolar(float(std::pow(10.0, double(z.real()))), z.imag() * ln10); });
}

void TArray3D::pow2()
{
    const float ln2 = float(M_LN2);
    Apply([](float x) { return float(std::pow(2.0, double(x))); },
          [ln2](C z) { return FromPolar(float(std::pow(2.0, double(z.real()))), z.imag() * ln2); });
}

void TArray3D::pow(float p)
{
    // The phase starts in -pi to pi, which fixes the branch for fractional p: with p = 0.5, (-4,
    // 0) has modulus 4 and phase pi and goes to about (0, 2).
    Apply([p](float x) { return std::pow(x, p); },
          [p](C z) { return FromPolar(std::pow(Mod(z), p), p * PhaseOf(z)); });
}

void TArray3D::sqr()
{
    Apply([](float x) { return x * x; },
          [](C z) {
              const float m = Mod(z);
              return FromPolar(m * m, 2 * PhaseOf(z));
          });
}

void TArray3D::sqrt()
{
    Apply([](float x) { return std::sqrt(x); },
          [](C z) { return FromPolar(std::sqrt(Mod(z)), PhaseOf(z) / 2); });
}

void TArray3D::ceiling(float c)
{
    // Limits the size and keeps the direction: with c = 5, (6, 8) has modulus 10 and is halved to
    // (3, 4).
    Apply([c](float x) { return x > c ? c : x; },
          [c](C z) {
              const float m = Mod(z);
              return m > c ? z * (c / m) : z;
          });
}

void TArray3D::floor(float f)
{
    // A zero voxel has no direction to scale along: it becomes (f, 0).
    Apply([f](float x) { return x < f ? f : x; },
          [f](C z) {
              const float m = Mod(z);
              // The negated test also returns a voxel unchanged when its modulus is NaN, since any
              // comparison with NaN is false.
              if (!(m < f))
                  return z;
              return m == 0.0f ? C(f, 0.0f) : z * (f / m);
          });
}

void TArray3D::atan2()
{
    if (!fComplex)
        return;
    // The angle overwrites the real part only after both parts of that voxel have been read.
    for (std::int64_t i = 0; i < fCount; ++i)
        fData[2 * i] = std::atan2(fData[2 * i], fData[2 * i + 1]);
    KeepPart(0);
}
