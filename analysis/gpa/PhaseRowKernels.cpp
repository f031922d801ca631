/*
 * Works out phase steps, referenced phases and strain maps one row at a time, with nothing kept
 * between calls. The strain row runs in two stages: the four terms of D go into the caller's
 * scratch in double, then each requested map is read back from there in a loop of its own. Rows
 * can therefore run on several threads as long as each call has its own scratch and outputs.
 */
#include "analysis/gpa/PhaseRowKernels.h"

#include <cmath>
#include <cstddef>

#include "analysis/gpa/PhaseStepFunctions.h"
#include "core/numerics/MathConstants.h"
#include "core/platform/WideKernels.h"

// Scoped, so that files sharing a unity batch keep their own flags. Without
// trapping math the compiler may compute both sides of a select, which keeps
// the loops in vector code; no value changes.
#pragma GCC push_options
#pragma GCC optimize("O3", "no-trapping-math")

QUOREL_WIDE_KERNEL
void PhaseStepSineRow(const float* from, const float* to, int n, float* __restrict out)
{
    for (int x = 0; x < n; ++x)
        out[x] = PhaseStepSine(to[x] - from[x]);
}

QUOREL_WIDE_KERNEL
void ReferencedPhaseRow(const float* __restrict v, const std::complex<float>* __restrict f, std::complex<float> e,
                        int n, float* __restrict out)
{
    // The standard lays std::complex<float> out as real and imaginary floats side by side, so
    // pixel x is u[2x], u[2x + 1].
    const float* u = reinterpret_cast<const float*>(f);
    const float eRe = e.real(), eIm = e.imag();
    for (int x = 0; x < n; ++x) {
        const float uRe = u[2 * x], uIm = u[2 * x + 1];
        const float er = uRe * eRe - uIm * eIm, ei = uRe * eIm + uIm * eRe;
        const float re = v[2 * x] * er - v[2 * x + 1] * ei;
        const float im = v[2 * x] * ei + v[2 * x + 1] * er;
        out[x] = PhaseAngle(im, re);
    }
}

QUOREL_WIDE_KERNEL
void StrainRow(const float* __restrict p1xRow, const float* __restrict p1yRow, const float* __restrict p2xRow,
               const float* __restrict p2yRow, int n, const TStrainRowTerms& terms, double* __restrict d,
               const TStrainRowOutputs& out)
{
    const double toCycles = 1.0 / (2.0 * kPi);
    const double f = terms.f, g1x = terms.g1x, g1y = terms.g1y, g2x = terms.g2x, g2y = terms.g2y;
    const double ratio = terms.ratio;
    double* __restrict dxx = d;
    double* __restrict dxy = d + n;
    double* __restrict dyx = d + 2 * std::size_t(n);
    double* __restrict dyy = d + 3 * std::size_t(n);
    for (int x = 0; x < n; ++x) {
        const double p1x = p1xRow[x] * toCycles, p2x = p2xRow[x] * toCycles;
        const double p1y = p1yRow[x] * toCycles, p2y = p2yRow[x] * toCycles;
        // With f = 100, g1 = (0.1, 0), g2 = (0, 0.1) and p1x = 0.001 cycles, Dxx is 1 + 100 * 0.1
        // * 0.001 = 1.01, a strain of 0.01.
        dxx[x] = 1.0 + f * (g2y * p1x - g1y * p2x);
        dxy[x] = f * (g2y * p1y - g1y * p2y) / ratio;
        dyx[x] = -f * (g2x * p1x - g1x * p2x) * ratio;
        dyy[x] = 1.0 - f * (g2x * p1y - g1x * p2y);
    }
    // One plain loop per map made.
    auto fill = [n](float* __restrict o, auto value) {
        if (o)
            for (int x = 0; x < n; ++x)
                o[x] = float(value(x));
    };
    fill(out.dxx, [&](int x) { return dxx[x]; });
    fill(out.dxy, [&](int x) { return dxy[x]; });
    fill(out.dyx, [&](int x) { return dyx[x]; });
    fill(out.dyy, [&](int x) { return dyy[x]; });
    // The 1 comes off before narrowing: floats near 1 lie about 1e-7 apart, which would coarsen
    // small strains.
    fill(out.exx, [&](int x) { return dxx[x] - 1.0; });
    fill(out.exy, [&](int x) { return 0.5 * (dxy[x] + dyx[x]); });
    fill(out.eyy, [&](int x) { return dyy[x] - 1.0; });
    fill(out.omega, [&](int x) { return 0.5 * (dxy[x] - dyx[x]); });
    // The ones in Dxx and Dyy cancel; equal diagonals with Dxy = Dyx = 0.01 give atan2(0.02, 0) /
    // 2 = pi/4.
    if (out.theta)
        for (int x = 0; x < n; ++x)
            out.theta[x] = float(0.5 * std::atan2(dxy[x] + dyx[x], dxx[x] - dyy[x]));
    // exx = 0.03, eyy = 0.01, exy = 0 give mean 0.02 and radius 0.01, so e1 = 0.03 and e2 = 0.01;
    // the radius is never negative, which keeps e1 >= e2.
    if (out.e1 && out.e2) {
        float* __restrict e1 = out.e1;
        float* __restrict e2 = out.e2;
        for (int x = 0; x < n; ++x) {
            const double exx = dxx[x] - 1.0, eyy = dyy[x] - 1.0, exy = 0.5 * (dxy[x] + dyx[x]);
            const double mean = 0.5 * (exx + eyy);
            const double radius = 0.5 * std::sqrt((exx - eyy) * (exx - eyy) + 4.0 * exy * exy);
            e1[x] = float(mean + radius);
            e2[x] = float(mean - radius);
        }
    }
}

#pragma GCC pop_options
