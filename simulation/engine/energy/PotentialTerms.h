#pragma once
// The small terms the Tersoff and Lennard-Jones energies and forces are written with.
// Stateless; r in Angstrom, energies in eV.

namespace tersoff_carbon {
// Carbon parameters of the bond-order potential.
constexpr double kA = 1393.6, kLambda1 = 3.4879;
constexpr double kB = 346.7, kLambda2 = 2.2119;
constexpr double kBeta = 1.5724e-7, kN = 0.72751;
constexpr double kC = 38049.0, kD = 4.3484, kH = -0.57058;
constexpr double kR = 1.95, kHalfWidth = 0.15;  // cut-off runs from 1.8 to 2.1 A
constexpr double kCutoff = kR + kHalfWidth;
} // namespace tersoff_carbon

double TersoffBondOrder(double beta, double zeta, double n);
double TersoffBondOrderDerivative(double beta, double zeta, double n);
double TersoffRepulsive(double r, double A, double lambda1);
double TersoffRepulsiveDerivative(double r, double A, double lambda1);
double TersoffAttractive(double r, double B, double lambda2);
double TersoffAttractiveDerivative(double r, double B, double lambda2);
double TersoffCutoff(double r, double R, double D);
double TersoffCutoffDerivative(double r, double R, double D);
double TersoffAngularTerm(double cosTheta, double h, double c, double d);
double TersoffAngularDerivative(double cosTheta, double h, double c, double d);
// A/r^12 - B/r^6 from the squared distance r2. Inline: the pair loops call them
// for every listed pair.
inline double LennardJonesTerm(double r2, double A, double B)
{
    const double s3 = 1.0 / (r2 * r2 * r2);
    return A * s3 * s3 - B * s3;
}
// -(1/r) dE/dr: multiplies the separation vector into the force on the far atom.
inline double LennardJonesForceFactor(double r2, double A, double B)
{
    const double s3 = 1.0 / (r2 * r2 * r2);
    return (12.0 * A * s3 * s3 - 6.0 * B * s3) / r2;
}
