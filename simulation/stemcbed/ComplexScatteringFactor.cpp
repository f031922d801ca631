/*
 * Computes an element's elastic scattering factor and, from it, the absorptive one. The elastic
 * value is interpolated in s over four table nodes and damped by exp(-M) with M = B s^2. The
 * absorptive value is that result times a ratio interpolated in B and M, divided by beta. The
 * symbol version only looks up the atomic number and passes on to the number version, which does
 * all range checks before a table is read.
 */
#include "simulation/stemcbed/ComplexScatteringFactor.h"

#include <cmath>

#include "crystal/model/AtomTypes.h"

namespace {

#include "simulation/stemcbed/ComplexScatteringTables.inc"

// These nodes are unevenly spaced and must stay ascending, as the window searches step through
// them in order.
const double kSNodes[27] = {0,   0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50, 0.6, 0.7, 0.8,
                            0.9, 1.0,  1.2,  1.4,  1.6,  1.8,  2.0,  2.5,  3.0,  3.5,  4.0,  5.0, 6.0};
const double kBNodes[6] = {0.05, 0.15, 0.3, 0.7, 1.3, 2.0};
const double kMNodes[10] = {0, 0.005, 0.025, 0.07, 0.2, 0.5, 1.2, 2.0, 3.5, 6.0};

// The decoded ratio r(M-node i, B-node j) = (10/o T - t 1e-6) e^M.
double AbsorptiveRatio(int Z, int i, int j)
{
    // Tables start at Z = 1; the caller's check of 1..92 keeps this index in range.
    const double T = kAbsorptiveTable[Z - 1][i][j];
    return (10.0 / kAbsorptiveScale[Z - 1] * T - kAbsorptiveOffset[Z - 1] * 1e-6) * std::exp(kMNodes[i]);
}

double AbsorptiveRatioAt(int Z, double B, double M)
{
    // j becomes the last node not above B, so B = 0.3 gives j = 2. The cap at 4 puts B = 2.0 into
    // the last interval.
    int j = 0;
    while (j < 4 && kBNodes[j + 1] <= B)
        ++j;
    int i = 0;
    while (i < 9 && kMNodes[i + 1] <= M)
        ++i;
    if (M >= 2.0) {
        // For large M the four highest M-nodes are fixed and only the B window moves, always
        // around B: B = 1.0 gives j = 3, j0 = 2 and the nodes 0.3, 0.7, 1.3, 2.0.
        const int j0 = j <= 1 ? 0 : (j == 2 ? 1 : 2);
        double atM[4];
        double mNodes[4];
        for (int q = 0; q < 4; ++q) {
            const int mi = 6 + q; // 1.2, 2.0, 3.5, 6.0
            mNodes[q] = kMNodes[mi];
            double values[4];
            for (int p = 0; p < 4; ++p)
                values[p] = AbsorptiveRatio(Z, mi, j0 + p);
            atM[q] = LagrangeInterpolate4(B, kBNodes + j0, values);
        }
        return LagrangeInterpolate4(M, mNodes, atM);
    }
    // For smaller M the result is the mean of up to four 3 x 3 patches, each containing the
    // interval pair (i, j). Patches reaching past the table are left out: i = 0 and j = 0 leave a
    // single one.
    double sum = 0;
    int count = 0;
    for (int rowStart = 0; rowStart <= 1; ++rowStart)
        for (int colStart = 0; colStart <= 1; ++colStart) {
            const int m0 = i - 1 + rowStart, b0 = j - 1 + colStart;
            if (m0 < 0 || m0 + 2 > 9 || b0 < 0 || b0 + 2 > 5)
                continue;
            double values[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    values[r][c] = AbsorptiveRatio(Z, m0 + r, b0 + c);
            sum += LagrangeInterpolate3x3(B, M, kBNodes + b0, kMNodes + m0, values);
            ++count;
        }
    return count ? sum / count : 0.0;
}

double ScatteringLagrange(double x, const double* n, const double* y, int count)
{
    // Each value is weighted by a polynomial that is 1 at its own node and 0 at the others, so
    // table values are reproduced at the nodes. Two equal nodes would divide by zero.
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        double t = y[i];
        for (int k = 0; k < count; ++k)
            if (k != i)
                t *= (x - n[k]) / (n[i] - n[k]);
        sum += t;
    }
    return sum;
}

} // namespace

double LagrangeInterpolate4(double x, const double n[4], const double y[4]) { return ScatteringLagrange(x, n, y, 4); }

double LagrangeInterpolate3(double x, const double n[3], const double y[3]) { return ScatteringLagrange(x, n, y, 3); }

double LagrangeInterpolate3x3(double a, double b, const double bNodes[3], const double mNodes[3],
                              const double values[3][3])
{
    double rows[3];
    for (int r = 0; r < 3; ++r)
        rows[r] = LagrangeInterpolate3(a, bNodes, values[r]);
    return LagrangeInterpolate3(b, mNodes, rows);
}

int CalculateComplexScatteringFactorZ(int Z, double B, double s, double V, double* fElastic,
                                      double* fAbsorptive)
{
    *fElastic = 0;
    *fAbsorptive = 0;
    // The order of the checks decides which code is reported when several inputs are bad; the
    // negated forms also catch NaN.
    if (!(V >= 0 && V <= 10000))
        return 4;
    if (!(s >= 0))
        return 3;
    if (!(B >= 0 && B <= 2.0))
        return 2;
    if (Z < 1 || Z > 92)
        return 1;
    const double M = B * s * s;
    // Beyond the last nodes the factors count as 0 and the call still succeeds: B = 2 and s = 2
    // give M = 8.
    if (M > 6.0 || s > 6.0)
        return 0;
    // beta is the electron's speed relative to light, about 0.695 at 200 kV. At V = 0 the root
    // would be 0 and the division below would fail, so 1 is used.
    const double beta = V == 0 ? 1.0 : std::sqrt(1.0 - 261127.0 / ((V + 1022.0) * V + 261127.0));
    int k = 0; // first node of the four-node window
    // Keeps s between the two middle nodes where possible: s = 0.22 gives k = 3 and the nodes 0.15
    // to 0.30. The cap at 23 makes k + 3 the last node.
    while (k < 23 && kSNodes[k + 2] < s)
        ++k;
    double values[4];
    for (int p = 0; p < 4; ++p)
        values[p] = kElasticTable[Z - 1][k + p];
    const double elastic = LagrangeInterpolate4(s, kSNodes + k, values) * std::exp(-M) / 1000.0;
    *fElastic = elastic;
    // Below the first B-node there is nothing to interpolate from, so the absorptive factor stays
    // 0.
    if (B >= 0.05)
        *fAbsorptive = AbsorptiveRatioAt(Z, B, M) * elastic / beta;
    return 0;
}

int CalculateComplexScatteringFactor(const char* symbol, double B, double s, double V, double* fElastic,
                                     double* fAbsorptive)
{
    // The number version checks voltage, s and B first, so their codes win over an unknown symbol.
    const int Z = symbol ? AtomicNumberFromSymbol(symbol) : -1;
    return CalculateComplexScatteringFactorZ(Z < 1 ? 0 : Z, B, s, V, fElastic, fAbsorptive);
}
