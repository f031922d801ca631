/*
 * Turns a microscope's settings into the factors that act on a beam during image formation.
 * FromMicroscope copies and converts the settings once and the other methods only read them, so a
 * changed microscope needs a new model. Chi, Transfer and InAperture take raw grid indices and
 * subtract their own centre, while the envelopes take distances already measured from the optic
 * axis. BesselJ0 stands apart and uses no lens state.
 */
#include "simulation/engine/LensModel.h"

#include <cmath>

#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationImaging.h"

namespace LensModelHelpers {
constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;
double Radians(double degrees) { return degrees * kPi / 180.0; }
} // namespace LensModelHelpers

using LensModelHelpers::kLn2;
using LensModelHelpers::kPi;

TLensModel TLensModel::FromMicroscope(const TMicroscope& m, const TLensGrid& grid, double focus, bool pixelCentres)
{
    using LensModelHelpers::Radians;
    TLensModel l;
    l.grid = grid;
    l.lambda = m.wavelength;
    l.focus = focus;
    l.spread = m.focusSpread;
    l.divergence = m.divergence;
    l.cs = m.cs3;
    l.cs5 = m.cs5;
    l.a2 = m.astigmatism2FoldMagnitude;
    l.phi2 = Radians(m.astigmatism2FoldAngle);
    l.a3 = m.astigmatism3FoldMagnitude;
    l.phi3 = Radians(m.astigmatism3FoldAngle);
    l.coma = m.comaMagnitude;
    l.phiComa = Radians(m.comaAngle);
    // The centres must be in the index units of `grid`: pixel fields for the frequency grid of an
    // image, reciprocal-lattice fields for a simulation. Mixing them displaces the whole
    // aberration function.
    l.h0 = pixelCentres ? m.opticAxisH : m.opticAxisHK[0];
    l.k0 = pixelCentres ? m.opticAxisK : m.opticAxisHK[1];
    l.apertureH = pixelCentres ? m.apertureCenterH : m.apertureCenterHK[0];
    l.apertureK = pixelCentres ? m.apertureCenterK : m.apertureCenterHK[1];
    l.sigmaA = m.vibrationSigmaA;
    l.sigmaB = m.vibrationSigmaB;
    l.vibrationAngle = Radians(m.vibrationAngle);
    // With a phase plate the shift is zero here, so Transfer adds no phase of its own to the
    // central beam.
    l.centralShift = m.phasePlate ? 0.0 : m.phaseShift;
    l.apertureInner = m.objectiveApertureInner;
    l.apertureOuter = m.objectiveApertureOuter;
    l.minimumIntensity = std::pow(10.0, -double(m.minimumLensIntensity));
    return l;
}

double TLensModel::G2(double u, double v) const
{
    return Dot(u, v, u, v);
}

double TLensModel::Dot(double u1, double v1, double u2, double v2) const
{
    const double a = grid.aStar, b = grid.bStar;
    return u1 * u2 * a * a + v1 * v2 * b * b + (u1 * v2 + v1 * u2) * a * b * grid.cosGammaStar;
}

double TLensModel::Chi(double h, double k) const
{
    const double u = h - h0, v = k - k0;
    const double g2 = G2(u, v);
    const double g = std::sqrt(g2);
    const double l = lambda;
    double chi = kPi * l * focus * g2 + 0.5 * kPi * cs * l * l * l * g2 * g2;
    if (cs5 != 0.0)
        chi += kPi / 3.0 * cs5 * std::pow(l, 5) * g2 * g2 * g2;
    if (g2 > 0.0 && (a2 != 0.0 || a3 != 0.0 || coma != 0.0)) {
        // The azimuth of an oblique grid is measured in the image plane.
        const double phi = std::atan2(v * grid.bStar * grid.sinGammaStar, v * grid.bStar * grid.cosGammaStar + u * grid.aStar);
        if (a2 != 0.0)
            chi += 0.5 * kPi * l * a2 * g2 * std::cos(2.0 * (phi - phi2));
        // Threefold astigmatism and coma change sign between g and -g, unlike the terms before
        // them, so chi is no longer even once either is set.
        if (a3 != 0.0)
            chi += 2.0 * kPi / 3.0 * l * l * a3 * g2 * g * std::cos(3.0 * (phi - phi3));
        if (coma != 0.0)
            chi += kPi * l * l * coma * g2 * g * std::cos(phi - phiComa);
    }
    return chi;
}

double TLensModel::TemporalEnvelope(double g2) const
{
    return std::exp(-kPi * kPi * lambda * lambda * spread * spread * g2 * g2 / (4.0 * kLn2));
}

double TLensModel::SpatialEnvelope(double g) const
{
    const double k1 = kPi * divergence / std::sqrt(kLn2);
    // t is the slope of chi along g divided by 2 pi lambda, taken from the focus and cs terms
    // alone. Where the two cancel, the envelope is 1 however large the divergence.
    const double t = focus * g + cs * lambda * lambda * g * g * g;
    return std::exp(-k1 * k1 * t * t);
}

double TLensModel::BeamEnvelope(double u, double v) const
{
    // h0 and k0 must already be subtracted from (u, v); raw indices would centre the damping on
    // zero frequency instead of the optic axis.
    const double g2 = G2(u, v);
    return TemporalEnvelope(g2) * SpatialEnvelope(std::sqrt(g2));
}

double TLensModel::PairEnvelope(double ui, double vi, double uj, double vj) const
{
    return MixedCoherenceEnvelope(ui, vi, uj, vj, G2(ui, vi), G2(uj, vj), PairEnvelopeFactors(*this));
}

double TLensModel::Vibration(double qh, double qk) const
{
    if (sigmaA == 0.0 && sigmaB == 0.0)
        return 1.0;
    double x;
    if (sigmaA == sigmaB) {
        x = kPi * kPi * sigmaA * sigmaA * G2(qh, qk);
    } else {
        const double X = qh * grid.aStar + qk * grid.bStar * grid.cosGamma;
        const double Y = qk * grid.bStar * grid.sinGamma;
        const double c = std::cos(vibrationAngle), s = std::sin(vibrationAngle);
        const double xr = X * c - Y * s, yr = X * s + Y * c;
        x = kPi * kPi * (sigmaA * sigmaA * xr * xr + sigmaB * sigmaB * yr * yr);
    }
    // The exponent is cut at 9, where the factor is about 1.2e-4; weaker components become exactly
    // zero.
    return x < 9.0 ? std::exp(-x) : 0.0;
}

std::complex<double> TLensModel::Transfer(double h, double k) const
{
    // A beam within 1e-4 1/A of the optic axis counts as the central one. With s = 0.5 and chi = 0
    // there, chi becomes -pi/2 and the result is (0, 1).
    double chi = Chi(h, k);
    // One sign in every imaging mode: the central beam is advanced by pi s.
    if (centralShift != 0.0 && G2(h - h0, k - k0) < 1e-8)
        chi -= kPi * centralShift;
    return {std::cos(chi), -std::sin(chi)};
}

bool TLensModel::InAperture(double h, double k) const
{
    const double d2 = G2(h - apertureH, k - apertureK);
    return apertureInner * apertureInner <= d2 && d2 <= apertureOuter * apertureOuter;
}

double BesselJ0(double x)
{
    const double a = std::fabs(x);
    if (a < 8.0) {
        const double y = x * x;
        const double n = 57568490574.0 +
                         y * (-13362590354.0 + y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 - y * 184.9052456))));
        const double d = 57568490411.0 +
                         y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y))));
        return n / d;
    }
    // From 8 on the decaying cosine form takes over, with pi/4 as phase offset and p and q as
    // corrections in powers of (8/a)^2. It is not reached near zero, so the divisions by a hold.
    const double z = 8.0 / a, y = z * z, t = a - 0.785398164;
    const double p = 1.0 + y * (-0.001098628627 + y * (2.734510407e-5 + y * (-2.073370639e-6 + y * 2.093887211e-7)));
    const double q = -0.01562499995 + y * (0.0001430488765 + y * (-6.911147651e-6 + y * (7.621095161e-7 - y * 9.34935152e-8)));
    return std::sqrt(0.636619772 / a) * (std::cos(t) * p - z * std::sin(t) * q);
}
