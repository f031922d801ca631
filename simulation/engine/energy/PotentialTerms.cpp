/*
 * Scalar pieces of the Tersoff bond-order energy, each followed by its analytic derivative. Forces
 * match the energy only while both halves of a pair agree, so a change to one has to be carried
 * into the other.
 */
#include "simulation/engine/energy/PotentialTerms.h"
#include <cmath>
#include <numbers>

double TersoffBondOrder(double beta, double zeta, double n)
{
    return std::pow(1.0 + std::pow(beta * zeta, n), -1.0 / (2.0 * n));
}

double TersoffBondOrderDerivative(double beta, double zeta, double n)
{
    // zeta must be above zero, since it divides below and zero would give 0/0.
    const double bzn = std::pow(beta * zeta, n);
    return -0.5 * bzn / zeta * std::pow(1.0 + bzn, -1.0 - 1.0 / (2.0 * n));
}

double TersoffRepulsive(double r, double A, double lambda1) { return A * std::exp(-lambda1 * r); }
double TersoffRepulsiveDerivative(double r, double A, double lambda1) { return -A * lambda1 * std::exp(-lambda1 * r); }
double TersoffAttractive(double r, double B, double lambda2) { return -B * std::exp(-lambda2 * r); }
double TersoffAttractiveDerivative(double r, double B, double lambda2) { return B * lambda2 * std::exp(-lambda2 * r); }

double TersoffCutoff(double r, double R, double D)
{
    if (r < R - D)
        return 1.0;
    if (r > R + D)
        return 0.0;
    // Half a sine wave joins 1 and 0 without a step: at r = R the sine is 0 and the result 0.5.
    return 0.5 * (1.0 - std::sin(std::numbers::pi / 2.0 * (r - R) / D));
}

double TersoffCutoffDerivative(double r, double R, double D)
{
    if (r < R - D || r > R + D)
        return 0.0;
    return -std::numbers::pi / (4.0 * D) * std::cos(std::numbers::pi / 2.0 * (r - R) / D);
}

double TersoffAngularTerm(double cosTheta, double h, double c, double d)
{
    const double c2 = c * c, d2 = d * d, t = cosTheta - h;
    return 1.0 + c2 / d2 - c2 / (t * t + d2);
}

double TersoffAngularDerivative(double cosTheta, double h, double c, double d)
{
    // The slope is taken by cosTheta, not by the angle; the constant part drops out.
    const double t = cosTheta - h, q = t * t + d * d;
    return 2.0 * c * c * t / (q * q);
}

