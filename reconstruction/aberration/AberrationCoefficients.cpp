/*
 * Evaluates the phase chi of a coefficient table, removes that phase from a wave in Fourier space,
 * and converts table entries to and from magnitudes and azimuths. The loops over the table all run
 * on kFittableAberrations, so an entry without a row there changes nothing, except C10, which the
 * two phase routines add on request. AberrationPhase gives the sum at one frequency with pow and
 * trigonometry; CorrectWaveWithAberrations repeats the same sum with running products for a whole
 * image, so a change to the phase model has to be made in both.
 */
#include "reconstruction/aberration/AberrationCoefficients.h"

#include "core/numerics/MathConstants.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"

#include <array>
#include <cmath>
#include <complex>
#include <vector>

// The leading numbers are n, m, N and the factor that AberrationMagnitudeAngle multiplies by
// lambda / pi. N and m may not exceed 6, since CorrectWaveWithAberrations indexes arrays of seven
// elements with them. Each format string takes two doubles, magnitude first and azimuth second;
// AberrationReportText hands printLine to asprintf, where nothing checks this. The order of the
// rows is also the order of the report lines.
const TFittableAberration kFittableAberrations[kFittableAberrationCount] = {
    {0, 2, 2, 2.0, "c02", "2-fold Astigmatism = %.0f A at %.1f Deg.\n",
     "2-Fold Astigmatism = %.0f Angstrom at %.1f degrees\n", "2-Ast = %.0f A at %.1f\u00b0",
     "2-fold Astigmatism = %.0f A at %.1f\u00b0", "C02"},
    {0, 3, 3, 1.5, "c03", "3-fold Astigmatism = %.0f A at %.1f Deg.\n",
     "3-Fold Astigmatism = %.0f Angstrom at %.1f degrees\n", "3-Ast = %.0f A at %.1f\u00b0",
     "3-fold Astigmatism = %.0f A at %.1f\u00b0", "C03"},
    {1, 1, 3, 1.0, "c11", "Second order Coma = %.0f A at %.1f Deg.\n", "2nd order Coma = %.0f A at %.1f degrees\n",
     "2nd order Coma = %.0f A at %.1f\u00b0", "2nd order Coma = %.0f A at %.1f\u00b0", "C11"},
    {0, 4, 4, 4.0, "c04", "4-fold Astigmatism = %.0f A at %.1f Deg.\n", "4-fold Astigmatism = %.0f A at %.1f degrees\n",
     "4-fold Astigmatism = %.0f A at %.1f\u00b0", "4-fold Astigmatism = %.0f A at %.1f\u00b0", "C04"},
    {1, 2, 4, 4.0, "c12", "3rd Star Abb = %.0f A at %.1f Deg.\n", "3rd Star Abb = %.0f A at %.1f degrees\n",
     "3rd Star Abb = %.0f A at %.1f\u00b0", "3rd Star Abb = %.0f A at %.1f\u00b0", "C12"},
    {0, 5, 5, 5.0, "c05", "5-fold Astigmatism = %.0f A at %.1f Deg.\n", "5-fold Astigmatism = %.0f A at %.1f degrees\n",
     "5-fold Astigmatism = %.0f A at %.1f\u00b0", "5-fold Astigmatism = %.0f A at %.1f\u00b0", "C05"},
    {1, 3, 5, 5.0, "c13", "Three-lobe aberration = %.0f A at %.1f Deg.\n",
     "Three-lobe aberration = %.0f A at %.1f degrees\n", "Three-lobe aberration = %.0f A at %.1f\u00b0",
     "Three-lobe aberration = %.0f A at %.1f\u00b0", "C13"},
    {2, 1, 5, 5.0, "c21", "4th order Coma = %.0f A at %.1f Deg.\n", "4th order Coma = %.0f A at %.1f degrees\n",
     "4th order Coma = %.0f A at %.1f\u00b0", "4th order Coma = %.0f A at %.1f\u00b0", "C21"},
    {0, 6, 6, 6.0, "c06", "6-fold Astigmatism = %.0f A at %.1f Deg.\n", "6-fold Astigmatism = %.0f A at %.1f degrees\n",
     "6-fold Astigmatism = %.0f A at %.1f\u00b0", "6-fold Astigmatism = %.0f A at %.1f\u00b0", "C06"},
    {2, 2, 6, 6.0, "c22", "fifth-order star Abb = %.0f A at %.1f Deg.\n",
     "5th-order star Abb = %.0f A at %.1f degrees\n", "5th-order star Abb = %.0f A at %.1f\u00b0",
     "5th-order star Abb = %.0f A at %.1f\u00b0", "C22"},
};

double AberrationPhase(const TAberrationTable& table, double kx, double ky, double lambda, bool withDefocus)
{
    // g lambda is a pure number, so the coefficients are in radians. With C02.re = 100, lambda =
    // 0.02 and k = (0.5, 0), gl is 0.01 and chi is 100 * 0.0001 = 0.01; at k = (0, 0.5) the cosine
    // of 180 degrees turns it into -0.01.
    const double gl = std::sqrt(kx * kx + ky * ky) * lambda;
    const double phi = std::atan2(ky, kx);
    double chi = withDefocus ? double(table[1][0].re) * gl * gl : 0.0;
    for (const TFittableAberration& a : kFittableAberrations) {
        const TAberrationCoefficient& c = table[a.n][a.m];
        if (c.re == 0 && c.im == 0)
            continue;
        chi += std::pow(gl, a.power) * (double(c.re) * std::cos(a.m * phi) + double(c.im) * std::sin(a.m * phi));
    }
    return chi;
}

std::unique_ptr<TImage> CorrectWaveWithAberrations(const TImage& wave, const TAberrationTable& table, double lambda,
                                                   bool withDefocus, double cutoff, QString* message)
{
    if (!wave.HasPixels()) {
        *message = QStringLiteral("The exit wave has no pixels");
        return nullptr;
    }
    if (!(lambda > 0) || !std::isfinite(lambda)) {
        *message = QStringLiteral("The wavelength must be a positive number");
        return nullptr;
    }
    // The transform runs in place on a copy, so the caller's wave keeps its pixels.
    auto out = std::make_unique<TImage>(wave);
    out->FFT();
    const int w = out->Width(), h = out->Height();
    // After the transform the scales are steps in 1/A. They are tested here, before they turn into
    // frequencies, because a zero or NaN step would make the cutoff test below meaningless.
    const double dkx = out->XScale(), dky = out->YScale();
    if (!(dkx > 0) || !(dky > 0) || !std::isfinite(dkx) || !std::isfinite(dky)) {
        *message = QStringLiteral("The exit wave needs a calibration in Angstrom");
        return nullptr;
    }
    const double g2max = cutoff * cutoff;
    auto* z = reinterpret_cast<std::complex<float>*>(out->GetData());
    // The entries in use; per frequency (g lambda)^N and exp(i m phi) come
    // from products of g lambda and (kx + i ky) / g, not from pow and atan2.
    struct Term {
        int power, m;
        double re, im;
    };
    std::vector<Term> terms;
    // C10 has no row in the table, so its term is added by hand: power 2, m = 0 and no imaginary
    // part, which makes it independent of the azimuth.
    if (withDefocus && table[1][0].re != 0)
        terms.push_back({2, 0, double(table[1][0].re), 0.0});
    for (const TFittableAberration& a : kFittableAberrations) {
        const TAberrationCoefficient& c = table[a.n][a.m];
        if (c.re != 0 || c.im != 0)
            terms.push_back({a.power, a.m, double(c.re), double(c.im)});
    }
    std::vector<double> kxs(std::size_t(w), 0.0);
    for (int j = 0; j < w; ++j)
        kxs[std::size_t(j)] = AberrationFrequencyIndex(j, w) * dkx;
    std::array<double, 7> powers{};
    std::array<std::complex<double>, 7> turns{};
    for (int i = 0; i < h; ++i) {
        const double ky = AberrationFrequencyIndex(i, h) * dky;
        std::complex<float>* row = z + std::size_t(i) * std::size_t(w);
        for (int j = 0; j < w; ++j) {
            const double kx = kxs[std::size_t(j)];
            const double g2 = kx * kx + ky * ky;
            // Done before the test for an empty term list, so the cutoff acts even when every
            // coefficient is zero.
            if (g2 >= g2max) {
                row[j] = 0;
                continue;
            }
            if (terms.empty())
                continue;
            const double g = std::sqrt(g2), gl = g * lambda;
            // At g = 0 the azimuth is that of atan2(0, 0): 0.
            const std::complex<double> unit = g > 0 ? std::complex<double>(kx / g, ky / g) : 1.0;
            powers[0] = 1;
            turns[0] = 1;
            // Successive products give (g lambda)^k and exp(i k phi). At 45 degrees, for example,
            // unit squared is i, so a two-fold term takes nothing from re and all of im, as cos 90
            // and sin 90 demand.
            for (int k = 1; k < 7; ++k) {
                powers[std::size_t(k)] = powers[std::size_t(k - 1)] * gl;
                turns[std::size_t(k)] = turns[std::size_t(k - 1)] * unit;
            }
            double chi = 0;
            for (const Term& t : terms) {
                const std::complex<double>& e = turns[std::size_t(t.m)];
                chi += powers[std::size_t(t.power)] * (t.re * e.real() + t.im * e.imag());
            }
            // The minus sign on the sine makes this exp(-i chi); the modulus of each kept
            // frequency is unchanged.
            row[j] *= std::complex<float>(float(std::cos(chi)), -float(std::sin(chi)));
        }
    }
    out->IFFT(true);
    return out;
}

// Both parts are negated because the reported aberration is -chi_table. With factor 2, m = 2 and
// lambda = 0.02, an entry of (-1000 pi, 0) gives 2 * 0.02 / pi * 1000 pi = 40 A at 0 degrees. A
// zero entry, or m = 0, keeps the angle at 0 and avoids the division by m.
TAberrationValue AberrationMagnitudeAngle(const TAberrationCoefficient& c, int m, double factor, double lambda)
{
    TAberrationValue v;
    v.magnitude = factor * lambda / kPi * std::hypot(double(c.re), double(c.im));
    if (m > 0 && (c.re != 0 || c.im != 0))
        v.angle = std::atan2(-double(c.im), -double(c.re)) / m * 180.0 / kPi;
    return v;
}

// The inverse of AberrationMagnitudeAngle, with the same sign change: 40 A at 0 degrees, factor 2
// and lambda = 0.02 give back re = -1000 pi. Factor and lambda must not be zero.
TAberrationCoefficient AberrationCoefficientFor(double magnitude, double angleDegrees, int m, double factor,
                                                double lambda)
{
    const double size = magnitude * kPi / (factor * lambda);
    const double a = m * angleDegrees * kPi / 180.0;
    TAberrationCoefficient c;
    c.re = float(-size * std::cos(a));
    c.im = float(-size * std::sin(a));
    return c;
}

QString AberrationReportText(const TAberrationTable& table, double lambda)
{
    QString text = QStringLiteral("\n\n --------------- Aberration Coefficients ----------------\n");
    for (const TFittableAberration& a : kFittableAberrations) {
        const TAberrationValue v = AberrationMagnitudeAngle(table[a.n][a.m], a.m, a.factor, lambda);
        text += QString::asprintf(a.printLine, v.magnitude, v.angle);
    }
    return text;
}

TAberrationValue AddAberrations(TAberrationValue a, TAberrationValue b, int m)
{
    if (m <= 0)
        return {a.magnitude + b.magnitude, 0.0};
    // r turns an azimuth in degrees into the m-fold phase in radians, and dividing by it turns the
    // phase of the sum back. For m = 2, 10 A at 0 degrees plus 10 A at 45 degrees are 10 + 10i,
    // that is 14.1 A at 22.5 degrees.
    const double r = kPi / 180.0 * m;
    // A negative magnitude is the same aberration turned by half a period.
    auto phasor = [r](TAberrationValue v) {
        return std::complex<double>(v.magnitude * std::cos(v.angle * r), v.magnitude * std::sin(v.angle * r));
    };
    const std::complex<double> sum = phasor(a) + phasor(b);
    TAberrationValue v;
    v.magnitude = std::abs(sum);
    v.angle = v.magnitude > 0 ? std::arg(sum) / r : 0.0;
    return v;
}
