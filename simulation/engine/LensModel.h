#pragma once
// The objective lens as image formation uses it: wave aberration chi, the
// temporal (focus spread) and spatial (divergence) envelopes, the coherence
// envelope of a pair of beams and the damping by mechanical vibration.
//
// Beams are given by indices (h, k) on a reciprocal grid with steps a*, b*
// (1/A) and angle gamma* between them; a plain image grid has a* = 1/(w s),
// b* = 1/(h s) and gamma* = 90 degrees. Aberrations are measured from the
// optic-axis centre (h0, k0). Lengths in A, the divergence in radians,
// azimuths converted from the microscope's degrees. Plain values; any thread.
#include <complex>

class TMicroscope;

struct TLensGrid {
    double aStar = 1, bStar = 1;
    double cosGammaStar = 0, sinGammaStar = 1;  // reciprocal angle
    double cosGamma = 0, sinGamma = 1;          // real-space cell angle (anisotropic vibration)
};

struct TLensModel {
    TLensGrid grid;
    double lambda = 0, focus = 0, spread = 0, divergence = 0;
    double cs = 0, cs5 = 0;
    double a2 = 0, phi2 = 0, a3 = 0, phi3 = 0, coma = 0, phiComa = 0;  // radians for the angles
    double h0 = 0, k0 = 0;                                              // optic-axis centre
    double sigmaA = 0, sigmaB = 0, vibrationAngle = 0;                  // A, A, radians
    double centralShift = 0;  // units of pi; the central beam gets exp(+i pi s)
    double apertureInner = 0, apertureOuter = 0, apertureH = 0, apertureK = 0;
    double minimumIntensity = 1e-8;  // 10^-n

    // The microscope's lens at the given focus; the optic axis and aperture
    // centre from its reciprocal-lattice (simulation) or pixel (image) fields.
    static TLensModel FromMicroscope(const TMicroscope& microscope, const TLensGrid& grid, double focus,
                                     bool pixelCentres);

    double G2(double u, double v) const;  // oblique metric, 1/A^2
    double Dot(double u1, double v1, double u2, double v2) const;
    // Wave aberration of the beam (h, k): every term, on the axes as elsewhere.
    // Without the central-beam shift.
    double Chi(double h, double k) const;
    double TemporalEnvelope(double g2) const;
    double SpatialEnvelope(double g) const;
    // Both envelopes of one beam at distance (u, v) from the optic axis.
    double BeamEnvelope(double u, double v) const;
    // Partial coherence of the pair (i, j), distances from the optic axis.
    double PairEnvelope(double ui, double vi, double uj, double vj) const;
    // Vibration damping of the image component q (grid indices).
    double Vibration(double qh, double qk) const;
    // exp(-i chi) of the beam, with the central beam's phase shift exp(+i pi s).
    std::complex<double> Transfer(double h, double k) const;
    // Inside the objective aperture (both radii inclusive).
    bool InAperture(double h, double k) const;
};

// Bessel function of the first kind, order zero (rational and asymptotic
// approximations, about 1e-8 absolute).
double BesselJ0(double x);
