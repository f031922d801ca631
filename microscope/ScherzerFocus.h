#pragma once
// The Scherzer focus of a lens, df = -1.2 sqrt(Cs lambda) (its sign follows
// Cs), and the point resolution it gives: the first zero of sin(chi) after
// the passband, chi = pi lambda k^2 (df + Cs lambda^2 k^2 / 2), at
// k^2 = -2 df / (Cs lambda^2). Lengths in A, k in 1/A.
#include <QString>

struct TScherzerFocus {
    double focus = 0;          // A
    double firstZero = 0;      // 1/A
    double pointResolution = 0;  // A, 1 / firstZero
};

// False with a message for a wavelength that is not positive and finite, or
// Cs = 0 (no Scherzer focus: the lens has no spherical aberration to balance).
bool ComputeScherzerFocus(double csAngstrom, double wavelength, TScherzerFocus& result, QString& error);
