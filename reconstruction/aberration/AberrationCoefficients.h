#pragma once
// The residual wave aberrations of an exit wave as a 7 x 7 table of complex
// coefficients, the phase chi they give, the correction of a wave by
// exp(-i chi), and their report as magnitudes (Angstrom) and azimuths.
//
// Entry [n][m] (C<n><m>) has the radial power N = 2n + m and the rotational
// symmetry m:
//   chi(k) = C10.re (g lambda)^2 + sum (g lambda)^N (re cos m phi + im sin m phi)
// over C02, C11, C03, C04, C12, C05, C13, C21, C06, C22 (the other entries
// are kept and ignored), g = |k| in 1/A, lambda in A, phi = atan2(ky, kx).
//
// Frequency grid of a transform w x h: column j stands for kx = j dkx for
// j <= w/2, else (j - w) dkx; row i likewise for ky, with ky growing with
// the row index (downwards on the screen). Every azimuth of the program's
// aberrations is measured on this grid from +x towards +y.
//
// Convention: the table describes what the analysis removes with
// exp(-i chi) (the fit adds the measured minus the reference phase), so the
// wave carries exp(+i chi_table). The aberration of the wave in the sense of
// the microscope (the wave carries exp(-i chi), the correction window applies
// exp(+i chi)) is therefore -chi_table: magnitudes and azimuths are reported
// in that sense, so the values the analysis finds can be entered as they are
// in the correction window and the microscope.
//
// Headless; single-threaded; each correction is two transforms of the wave.
#include <QRect>
#include <QString>
#include <array>
#include <memory>

#include "core/ValueTypes.h"
#include "microscope/AberrationTable.h"

class TImage;

// One aberration that the fit determines and the reports name, in the
// order in which the fit makes its unknowns.
struct TFittableAberration {
    int n, m;           // the table entry
    int power;          // N = 2n + m
    double factor;      // magnitude = factor lambda / pi |C|
    const char* checkBox;      // the analysis form's check box
    const char* printLine;     // printAberrations, "%.0f ... %.1f"
    const char* passLog;       // the fit's per-pass log line
    const char* passList;      // the per-pass line of "aberrations2"
    const char* summaryLine;   // the summary line of "aberrations2"
    const char* listPrefix;    // "C02" -> "C02x = ", "C02y = "
};
constexpr int kFittableAberrationCount = 10;
extern const TFittableAberration kFittableAberrations[kFittableAberrationCount];
// The aberrations in the order printAberrations lists them (C02, C03, C11, ...),
// which is the fit's order.

// chi at one frequency (1/A), double precision; withDefocus adds C10.
double AberrationPhase(const TAberrationTable& table, double kx, double ky, double lambda, bool withDefocus);

// The region argument of TImage's copy constructor for a rectangle whose
// right and bottom are exclusive: that constructor takes QRect::right() and
// bottom() as the exclusive edges.
inline QRect AberrationRegionRect(const TIntRect& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

// The frequency index of element j of an n-point transform axis.
inline int AberrationFrequencyIndex(int j, int n) { return j <= n / 2 ? j : j - n; }

// The wave corrected by exp(-i chi) up to g < cutoff (1/A); frequencies at
// or above it become 0. The wave is complex or real, calibrated in A (its
// transform's scales are the frequency steps). A new complex image of the
// wave's size, or null with a message.
std::unique_ptr<TImage> CorrectWaveWithAberrations(const TImage& wave, const TAberrationTable& table, double lambda,
                                                   bool withDefocus, double cutoff, QString* message);

// Magnitude (A) and azimuth (degrees, in (-180/m, 180/m]) of the wave's
// aberration for a table entry (see the convention above).
struct TAberrationValue {
    double magnitude = 0;
    double angle = 0;
};
TAberrationValue AberrationMagnitudeAngle(const TAberrationCoefficient& c, int m, double factor, double lambda);
// The table entry for a wave aberrated by magnitude A at the azimuth (degrees).
TAberrationCoefficient AberrationCoefficientFor(double magnitude, double angleDegrees, int m, double factor,
                                                double lambda);

// printAberrations: the header and one line per fittable entry of the table.
QString AberrationReportText(const TAberrationTable& table, double lambda);

// Two m-fold aberrations (magnitude, azimuth in degrees) added as what they
// are, complex numbers A exp(i m phi): the result's magnitude and azimuth in
// (-180/m, 180/m]. m = 0 adds magnitudes.
TAberrationValue AddAberrations(TAberrationValue a, TAberrationValue b, int m);
