/*
 * Turns three edges and three angles into the derived values of a unit cell, caches them in
 * TCellGeometry, and does lattice arithmetic on the result. Setting a cell runs a fixed chain:
 * cosines, sines and volume, then the reciprocal cell, then the metric tensor and Cartesian
 * matrix, which read the cached cosines. Code that changes an edge or angle directly has to run
 * that chain again, because reciprocal products and the conversion to direct components read
 * cached values. Direct products work from the edges and angles themselves.
 */
#include "crystal/model/CellGeometry.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/Rounding.h"

namespace {
constexpr double kDegreesPerRadian = 90.0 / 1.5707963267948966;

// Removes rounding residue from a sine or cosine: only values within 1e-9 of 0, 1 or -1
// are snapped. A wider snap would turn sin 95 deg (0.9962) into 1 and stretch the axes.
double CleanTrigonometric(double x)
{
    if (std::fabs(x) < 1e-9)
        return 0.0;
    if (std::fabs(x - 1.0) < 1e-9)
        return 1.0;
    if (std::fabs(x + 1.0) < 1e-9)
        return -1.0;
    return x;
}
} // namespace

void TCellGeometry::SetCell(double a_, double b_, double c_, double alphaDeg, double betaDeg, double gammaDeg)
{
    a = a_;
    b = b_;
    c = c_;
    alpha = alphaDeg / kDegreesPerRadian;
    beta = betaDeg / kDegreesPerRadian;
    gamma = gammaDeg / kDegreesPerRadian;
    CalculateCellGeometry(*this);
}

void UpdateCellGeometry(TCellGeometry& cell)
{
    cell.cosAlpha = std::cos(cell.alpha);
    cell.cosBeta = std::cos(cell.beta);
    cell.cosGamma = std::cos(cell.gamma);
    cell.sinAlpha = std::sin(cell.alpha);
    cell.sinBeta = std::sin(cell.beta);
    cell.sinGamma = std::sin(cell.gamma);
    const double ca = cell.cosAlpha, cb = cell.cosBeta, cg = cell.cosGamma;
    // The root is V/(abc); with alpha = beta = 90 and gamma = 120 it is sqrt(1 - 0.25) = 0.8660.
    // The reciprocal step that follows replaces this volume with one from a single-precision root
    // unless all angles are 90.
    cell.volume = cell.a * cell.b * cell.c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
    CalculateReciprocalCell(cell);
}

void CalculateCellGeometry(TCellGeometry& cell)
{
    // Must run first: both matrices are built from the cosines and the sine it stores.
    UpdateCellGeometry(cell);
    CalculateMetricTensor(cell);
    CalculateCartesianMatrix(cell);
}

void CalculateReciprocalCell(TCellGeometry& cell)
{
    const float alphaDeg = static_cast<float>(cell.alpha * kDegreesPerRadian);
    const float betaDeg = static_cast<float>(cell.beta * kDegreesPerRadian);
    const float gammaDeg = static_cast<float>(cell.gamma * kDegreesPerRadian);
    // Within 0.001 degree of 90 the reciprocal cosines are set to exactly 0, which keeps rounding
    // residue out of reciprocal products. This path divides by cell.volume, so the volume must
    // already be current.
    const bool orthogonal = std::fabs(alphaDeg - 90.0f) < 0.001f && std::fabs(betaDeg - 90.0f) < 0.001f &&
                            std::fabs(gammaDeg - 90.0f) < 0.001f;
    if (orthogonal) {
        cell.alphaStar = cell.alpha;
        cell.betaStar = cell.beta;
        cell.gammaStar = cell.gamma;
        cell.cosAlphaStar = cell.cosBetaStar = cell.cosGammaStar = 0.0;
        cell.sinAlphaStar = cell.sinBetaStar = cell.sinGammaStar = 1.0;
        cell.aStar = 1.0 / cell.a;
        cell.bStar = 1.0 / cell.b;
        cell.cStar = 1.0 / cell.c;
        cell.volumeStar = 1.0 / cell.volume;
        return;
    }
    const float sa = std::sin(static_cast<float>(cell.alpha)), sb = std::sin(static_cast<float>(cell.beta)),
                sg = std::sin(static_cast<float>(cell.gamma));
    const float ca = std::cos(static_cast<float>(cell.alpha)), cb = std::cos(static_cast<float>(cell.beta)),
                cg = std::cos(static_cast<float>(cell.gamma));
    const float root = std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
    const double V = cell.a * cell.b * cell.c * root;
    cell.volume = V;
    cell.aStar = cell.b * cell.c * sa / V;
    cell.bStar = cell.a * cell.c * sb / V;
    cell.cStar = cell.a * cell.b * sg / V;
    cell.cosAlphaStar = static_cast<float>((cb * cg - ca) / (sb * sg));
    cell.cosBetaStar = static_cast<float>((ca * cg - cb) / (sa * sg));
    // With gamma = 120 and the other angles 90 this is (0 + 0.5) / (1 * 1) = 0.5, so gammaStar
    // becomes 60 degrees.
    cell.cosGammaStar = static_cast<float>((ca * cb - cg) / (sa * sb));
    cell.sinAlphaStar = std::sqrt(1.0 - cell.cosAlphaStar * cell.cosAlphaStar);
    cell.sinBetaStar = std::sqrt(1.0 - cell.cosBetaStar * cell.cosBetaStar);
    cell.sinGammaStar = std::sqrt(1.0 - cell.cosGammaStar * cell.cosGammaStar);
    cell.alphaStar = std::acos(cell.cosAlphaStar);
    cell.betaStar = std::acos(cell.cosBetaStar);
    cell.gammaStar = std::acos(cell.cosGammaStar);
    const float x = static_cast<float>(cell.cosAlphaStar), y = static_cast<float>(cell.cosBetaStar),
                z = static_cast<float>(cell.cosGammaStar);
    cell.volumeStar = cell.aStar * cell.bStar * cell.cStar * std::sqrt(1.0f - x * x - y * y - z * z + 2.0f * x * y * z);
    // The single-precision cosine of 90 degrees leaves a residue near 4e-8, so the limit is wider
    // than in CleanTrigonometric. The angles and V* are already computed and keep the unsnapped
    // values.
    auto clean = [](double& cosine, double& sine) {
        if (std::fabs(cosine) < 1e-5) {
            cosine = 0.0;
            sine = 1.0;
        }
    };
    clean(cell.cosAlphaStar, cell.sinAlphaStar);
    clean(cell.cosBetaStar, cell.sinBetaStar);
    clean(cell.cosGammaStar, cell.sinGammaStar);
}

void CalculateMetricTensor(TCellGeometry& cell)
{
    const double ca = CleanTrigonometric(cell.cosAlpha), cb = CleanTrigonometric(cell.cosBeta),
                 cg = CleanTrigonometric(cell.cosGamma);
    const double a = cell.a, b = cell.b, c = cell.c;
    // G[i][j] is the dot product of edges i and j. The fourth row and column let a fourth vector
    // component pass unchanged.
    const double G[4][4] = {{a * a, a * b * cg, a * c * cb, 0},
                            {a * b * cg, b * b, b * c * ca, 0},
                            {a * c * cb, b * c * ca, c * c, 0},
                            {0, 0, 0, 1}};
    std::memcpy(cell.metric, G, sizeof G);
}

double CalculateCartesianMatrix(TCellGeometry& cell)
{
    const double ca = CleanTrigonometric(cell.cosAlpha), cb = CleanTrigonometric(cell.cosBeta),
                 cg = CleanTrigonometric(cell.cosGamma), sg = CleanTrigonometric(cell.sinGamma);
    const double a = cell.a, b = cell.b, c = cell.c;
    // a lies along x and b in the xy plane: b = 4 with gamma = 120 gives the row (-2, 3.4641, 0).
    // M[2][2] is V/(ab sin gamma), the height of the cell over the ab plane, so sin gamma must not
    // be 0.
    const double M[4][4] = {
        {a, 0, 0, 0},
        {b * cg, b * sg, 0, 0},
        {c * cb, c * (ca - cg * cb) / sg, c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg) / sg, 0},
        {0, 0, 0, 1}};
    std::memcpy(cell.cartesian, M, sizeof M);
    return M[2][2];
}

double DirectDotProduct(const TCellGeometry& cell, const double r1[3], const double r2[3])
{
    const double a = cell.a, b = cell.b, c = cell.c;
    return r1[0] * r2[0] * a * a + r1[1] * r2[1] * b * b + r1[2] * r2[2] * c * c +
           (r1[1] * r2[2] + r1[2] * r2[1]) * b * c * std::cos(cell.alpha) +
           (r1[0] * r2[2] + r1[2] * r2[0]) * a * c * std::cos(cell.beta) +
           (r1[0] * r2[1] + r1[1] * r2[0]) * a * b * std::cos(cell.gamma);
}

double DirectVectorLength(const TCellGeometry& cell, const double v[3])
{
    return std::sqrt(DirectDotProduct(cell, v, v));
}

double ReciprocalDotProduct(const TCellGeometry& cell, const double g1[3], const double g2[3])
{
    const double as = cell.aStar, bs = cell.bStar, cs = cell.cStar;
    return g1[0] * g2[0] * as * as + g1[1] * g2[1] * bs * bs + g1[2] * g2[2] * cs * cs +
           (g1[1] * g2[2] + g1[2] * g2[1]) * bs * cs * cell.cosAlphaStar +
           (g1[0] * g2[2] + g1[2] * g2[0]) * as * cs * cell.cosBetaStar +
           (g1[0] * g2[1] + g1[1] * g2[0]) * as * bs * cell.cosGammaStar;
}

double ReciprocalVectorLength(const TCellGeometry& cell, const double g[3])
{
    return std::sqrt(ReciprocalDotProduct(cell, g, g));
}

void ReciprocalToDirectComponents(const TCellGeometry& cell, const double hklt[4], double out[4])
{
    // Inverts the 3x3 part of the metric tensor by cofactors, so the tensor must be current and
    // the cell must span a volume. In an orthogonal cell with a = 2, h = 1 gives u = 1/4.
    const double(*G)[4] = cell.metric;
    const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                       G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                       G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
    double inv[3][3];
    inv[0][0] = (G[1][1] * G[2][2] - G[1][2] * G[2][1]) / det;
    inv[0][1] = (G[0][2] * G[2][1] - G[0][1] * G[2][2]) / det;
    inv[0][2] = (G[0][1] * G[1][2] - G[0][2] * G[1][1]) / det;
    inv[1][0] = (G[1][2] * G[2][0] - G[1][0] * G[2][2]) / det;
    inv[1][1] = (G[0][0] * G[2][2] - G[0][2] * G[2][0]) / det;
    inv[1][2] = (G[0][2] * G[1][0] - G[0][0] * G[1][2]) / det;
    inv[2][0] = (G[1][0] * G[2][1] - G[1][1] * G[2][0]) / det;
    inv[2][1] = (G[0][1] * G[2][0] - G[0][0] * G[2][1]) / det;
    inv[2][2] = (G[0][0] * G[1][1] - G[0][1] * G[1][0]) / det;
    // The result is collected in r first, so out may be the same array as hklt.
    double r[4];
    for (int i = 0; i < 3; ++i)
        r[i] = inv[i][0] * hklt[0] + inv[i][1] * hklt[1] + inv[i][2] * hklt[2];
    r[3] = hklt[3];
    std::memcpy(out, r, sizeof r);
}

void SortVectorsByKey(double (*vectors)[4], double* keys, int16_t count)
{
    // Five entries are sorted with gaps 2 and 1; a count of 0 or 1 gives gap 0 and changes
    // nothing. Each key swap moves all four vector components with it, which keeps the two arrays
    // paired.
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = gap; i < count; ++i)
            for (int j = i - gap; j >= 0 && keys[j] > keys[j + gap]; j -= gap) {
                std::swap(keys[j], keys[j + gap]);
                for (int k = 0; k < 4; ++k)
                    std::swap(vectors[j][k], vectors[j + gap][k]);
            }
}

bool PositionsCoincide(const TCellGeometry& cell, double dx, double dy, double dz, double limit)
{
    // Each axis is tested alone along its edge, and whole cell translations are not removed: dx =
    // 1 along a 10 Angstrom edge counts as 10, not as 0.
    return std::fabs(dx * cell.a) < limit && std::fabs(dy * cell.b) < limit && std::fabs(dz * cell.c) < limit;
}
