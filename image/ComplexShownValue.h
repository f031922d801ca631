#pragma once
// The value a complex pixel shows in a complex display mode (modulus, phase,
// modulus square, real or imaginary part), for plots and surfaces.
#include "image/TImage.h"
#include <cmath>

inline float ComplexShownValue(float re, float im, int mode)
{
    switch (mode) {
    case kShowPhase: return std::atan2(im, re);
    case kShowModulusSquared: return re * re + im * im;
    case kShowRealPart: return re;
    case kShowImaginaryPart: return im;
    default: return std::hypot(re, im);
    }
}
