#include "simulation/engine/ZoneAxisCell.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/Alerts.h"
#include "core/CrystalIndices.h"
#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "core/WidgetSeams.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/FractionalCellGrid.h"
#include "simulation/engine/TSpecimen.h"

namespace zone_axis_cell {

constexpr double kRadiansToDegrees = 90.0 / 1.5707963267948966;
// A re-cut cell larger than this many atoms is refused (a zone with large indices).
constexpr std::int64_t kMaxCellAtoms = 20'000'000;
// A zone cell of more atoms is refused: a zone of high indices in a large or oblique
// cell can need tens of thousands of unit cells, far beyond what a simulation of one
// zone uses, and building it costs seconds (the unit cell itself is never limited here).
constexpr std::int64_t kMaxZoneCellAtoms = 100'000;
std::int64_t gZoneCellAtomLimit = kMaxZoneCellAtoms;
// Zone indices beyond this list no reflections (the table's products stay in range).
constexpr double kMaxZoneIndex = 1.0e6;
// Positions the search of the new cell computes, at most (CellSearchWork); a whole cell
// of a large zone would otherwise try billions of lattice points for a few atoms.
constexpr std::int64_t kMaxCellSearch = 100'000'000;

struct TIndexVector {
    double v[3] = {0, 0, 0};
};

TIndexVector Cross(const double p[3], const double q[3])
{
    TIndexVector r;
    r.v[0] = p[1] * q[2] - p[2] * q[1];
    r.v[1] = p[2] * q[0] - p[0] * q[2];
    r.v[2] = p[0] * q[1] - p[1] * q[0];
    return r;
}

double PlainLength(const double p[3]) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// Angle between two reciprocal vectors in degrees, the quotient in single precision.
float ReciprocalAngle(const TCellGeometry& cell, const double g1[3], const double g2[3])
{
    const double l = ReciprocalVectorLength(cell, g1) * ReciprocalVectorLength(cell, g2);
    float q = l > 0.0 ? float(ReciprocalDotProduct(cell, g1, g2) / l) : 1.0f;
    q = std::clamp(q, -1.0f, 1.0f);
    const float pi = 3.14159265f;
    return std::acos(q) * 180.0f / pi;
}

void SetCellVectors(TSpecimen& s)
{
    const double bx = s.sinBeta != 0.0 ? s.b * (s.cosGamma - s.cosBeta * s.cosAlpha) / s.sinBeta : 0.0;
    const double by2 = s.sinAlpha * s.sinAlpha - (s.b != 0.0 ? bx * bx / (s.b * s.b) : 0.0);
    s.cellVectorA = TVector{s.a * s.sinBeta, 0.0, s.a * s.cosBeta, 0.0};
    s.cellVectorB = TVector{bx, s.b * std::sqrt(std::max(0.0, by2)), s.b * s.cosAlpha, 0.0};
    s.cellVectorC = TVector{0.0, 0.0, s.c, 0.0};
    const double ca = s.cosAlpha, cb = s.cosBeta, cg = s.cosGamma;
    s.volume = s.a * s.b * s.c * std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
}

// The given atoms become the basis (sorted, typed) and, as copies, the unit cell.
void AdoptAtoms(TSpecimen& s, const TAtom* list, int n)
{
    n = std::max(0, n);
    delete[] s.basisAtoms;
    s.basisAtoms = n > 0 ? new TAtom[static_cast<std::size_t>(n)] : nullptr;
    for (int i = 0; i < n; ++i)
        s.basisAtoms[i] = list[i];
    s.basisAtomCount = n;
    s.SortBasisByAtomicNumber();
    s.BuildAtomTypes();
    TAtom* cell = n > 0 ? new TAtom[static_cast<std::size_t>(n)] : nullptr;
    for (int i = 0; i < n; ++i)
        cell[i] = s.basisAtoms[i];
    s.ReplaceUnitCellAtoms(cell, n);
    s.unitCellCapacity = n;
    s.unitCellAtomCount = s.generatedAtomCount = n;
}

// The source cell itself: identity transforms and the source's unit-cell atoms.
void KeepSourceCell(TSpecimen& s, const TCrystal& source)
{
    SetIdentityMatrix4(s.hklTransform);
    SetIdentityMatrix4(s.coordinateTransform);
    SetIdentityMatrix4(s.latticeTransform);
    AdoptAtoms(s, source.atoms, source.atomCount);
}

// False when v lies beyond any search range (the cell is then not built).
bool RangeBound(double v, int& bound)
{
    if (!(std::fabs(v) < 1.0e8))
        return false;
    const int n = RoundToInt(v);
    bound = std::fabs(v - n) > 0.001 ? int(std::trunc(v >= 0.0 ? v + 1.0 : v - 1.0)) : n;
    return true;
}

// The widest axis of the search box: the one solved for in the plain search.
int WidestAxis(const int* const range[3])
{
    int k = 0;
    for (int j = 1; j < 3; ++j)
        if (double(range[j][1]) - range[j][0] > double(range[k][1]) - range[k][0])
            k = j;
    return k;
}

// Calls f(x, y, z, atom) for the source atoms (occupancy above 0) at the lattice
// points the search of the new cell tries, in the order of the box (z, then y, then
// x, then atom), so the first of two coincident images is the one kept. A whole cell
// wraps every image into the cell: every point of the box is tried. Otherwise only the
// images that can lie in the cell are: an image is linear in each index, so along the
// widest axis of the box those within a margin of the cell form one interval for each
// point of the other two. The work then follows the box's cross-section and the
// cell's atoms instead of the box, which for a skewed cell of a large zone is
// thousands of times the cell.
template <class F>
void ForEachCellSearchPoint(const TSpecimen& s, const int xRange[2], const int yRange[2], const int zRange[2], F&& f)
{
    const TCrystal& source = *s.sourceCrystal;
    if (s.completeCell) {
        for (int z = zRange[0]; z <= zRange[1]; ++z)
            for (int y = yRange[0]; y <= yRange[1]; ++y)
                for (int x = xRange[0]; x <= xRange[1]; ++x)
                    for (int i = 0; i < source.atomCount; ++i)
                        if (source.atoms[i].occupancy > 0)
                            f(x, y, z, i);
        return;
    }
    struct TPoint {
        int t[3];
        int atom;
    };
    std::vector<TPoint> points;
    const int* const range[3] = {xRange, yRange, zRange};
    const int k = WidestAxis(range), u = (k + 1) % 3, v = (k + 2) % 3;
    // Wider than the snapping tolerance and the rounding of large indices.
    const double margin = 4.0 * double(s.positionTolerance) + 1e-6;
    for (int a = range[u][0]; a <= range[u][1]; ++a)
        for (int b = range[v][0]; b <= range[v][1]; ++b)
            for (int i = 0; i < source.atomCount; ++i) {
                const TAtom& atom = source.atoms[i];
                if (!(atom.occupancy > 0))
                    continue;
                double p[3] = {atom.x, atom.y, atom.z};
                p[u] += a;
                p[v] += b;
                double lo = range[k][0], hi = range[k][1];
                for (int j = 0; j < 3 && lo <= hi; ++j) {
                    const double* row = s.coordinateTransform[j];
                    const double base = row[0] * p[0] + row[1] * p[1] + row[2] * p[2];
                    const double slope = row[k];
                    if (!std::isfinite(base) || !std::isfinite(slope)) {
                        hi = lo - 1; // the image is no number: nothing to try
                    } else if (slope == 0.0) {
                        if (base < -margin || base > 1.0 + margin)
                            hi = lo - 1;
                    } else {
                        const double t1 = (-margin - base) / slope, t2 = (1.0 + margin - base) / slope;
                        lo = std::max(lo, std::min(t1, t2));
                        hi = std::min(hi, std::max(t1, t2));
                    }
                }
                if (!(lo <= hi))
                    continue;
                TPoint point{{0, 0, 0}, i};
                point.t[u] = a;
                point.t[v] = b;
                for (int c = int(std::ceil(lo)), last = int(std::floor(hi)); c <= last; ++c) {
                    point.t[k] = c;
                    points.push_back(point);
                }
            }
    std::sort(points.begin(), points.end(), [](const TPoint& p, const TPoint& q) {
        if (p.t[2] != q.t[2])
            return p.t[2] < q.t[2];
        if (p.t[1] != q.t[1])
            return p.t[1] < q.t[1];
        if (p.t[0] != q.t[0])
            return p.t[0] < q.t[0];
        return p.atom < q.atom;
    });
    for (const TPoint& p : points)
        f(p.t[0], p.t[1], p.t[2], p.atom);
}

// The number of positions the search of the new cell computes (see
// ForEachCellSearchPoint), for refusing a search too large to finish.
double CellSearchWork(const TSpecimen& s, const int xRange[2], const int yRange[2], const int zRange[2])
{
    const int* const range[3] = {xRange, yRange, zRange};
    double work = std::max(0, s.sourceCrystal ? s.sourceCrystal->atomCount : 0); // in double: widths up to 6e8
    const int k = s.completeCell ? -1 : WidestAxis(range);
    for (int j = 0; j < 3; ++j)
        if (j != k)
            work *= double(range[j][1]) - range[j][0] + 1;
    return work;
}

} // namespace zone_axis_cell

using namespace zone_axis_cell;

TZoneReflectionTable& ZoneReflections()
{
    static TZoneReflectionTable* table = new TZoneReflectionTable;
    return *table;
}

void ComputeZoneReflections(const TSpecimen& specimen, const TVector& zone, TZoneReflectionTable& table)
{
    table.count = 0;
    const TCrystal* source = specimen.sourceCrystal ? specimen.sourceCrystal : &specimen;
    for (const double v : {zone.x, zone.y, zone.z})
        if (!(std::fabs(v) <= kMaxZoneIndex))
            return; // no reflections: the cell search fails with its alert
    const int U = int(zone.x), V = int(zone.y), W = int(zone.z);
    const float as2 = float(source->aStar * source->aStar), bs2 = float(source->bStar * source->bStar),
                cs2 = float(source->cStar * source->cStar);
    auto add = [&](int h, int k, int l) {
        if (table.count >= TZoneReflectionTable::kCapacity)
            return;
        const double H = h, K = k, L = l; // the third index may be large: no int products
        const double g2 = H * H * double(as2) + K * K * double(bs2) + L * L * double(cs2) +
                          2.0 * H * K * source->aStar * source->bStar * source->cosGammaStar +
                          2.0 * H * L * source->aStar * source->cStar * source->cosBetaStar +
                          2.0 * K * L * source->bStar * source->cStar * source->cosAlphaStar;
        table.hkl[table.count] = TVector{double(h), double(k), double(l), 0.0};
        table.g2[table.count] = float(g2);
        table.strength[table.count] = 0.0f;
        ++table.count;
    };
    // The third index from the zone law, kept only when it is whole.
    auto third = [](int sum, int divisor, int& out) {
        const float t = -float(sum) / float(divisor);
        if (t != std::trunc(t))
            return false;
        out = int(t);
        return true;
    };
    for (int o = -15; o <= 15; ++o)
        for (int i = -15; i <= 15; ++i) {
            int t = 0;
            if (U != 0 && V != 0 && W != 0) {
                if (third(U * o + V * i, W, t))
                    add(o, i, t);
            } else if (U != 0 && V != 0) {
                if (third(U * i, V, t))
                    add(i, t, o);
            } else if (U != 0 && W != 0) {
                if (third(U * i, W, t))
                    add(i, o, t);
            } else if (U != 0) {
                add(0, o, i);
            } else if (V == 0) {
                add(o, i, 0);
            } else if (W != 0) {
                if (third(V * i, W, t))
                    add(o, i, t);
            } else {
                add(o, 0, i);
            }
        }
}

void SortZoneReflections(TZoneReflectionTable& table)
{
    const int n = table.count;
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i; j >= gap && table.g2[j - gap] > table.g2[j]; j -= gap) {
                std::swap(table.hkl[j], table.hkl[j - gap]);
                std::swap(table.g2[j], table.g2[j - gap]);
                std::swap(table.strength[j], table.strength[j - gap]);
            }
}

bool TransformCell(TSpecimen& s, const TZoneReflectionTable& table, int xRange[2], int yRange[2], int zRange[2])
{
    const TCrystal* source = s.sourceCrystal;
    if (!source || table.count < 3)
        return false;
    TCellGeometry cell;
    CrystalCellGeometry(*source, cell);

    // 1. The zone is the third reciprocal vector of the new cell.
    double f[4] = {s.zoneAxis.x, s.zoneAxis.y, s.zoneAxis.z, 0.0};
    if (s.zoneIsHKL)
        source->LatticeDirectionNearHKLNormal(f);
    else
        ReduceIndices(f);

    // 2. The shortest non-zero reflection.
    double g1[3] = {table.hkl[1].x, table.hkl[1].y, table.hkl[1].z};
    const double g1Table[3] = {g1[0], g1[1], g1[2]};
    double g2[3] = {0, 0, 0};
    bool found = false;

    // 3. Preferred pairs when g1 is a unit reflection.
    int unitAxis = -1;
    for (int axis = 0; axis < 3; ++axis) {
        bool match = std::fabs(std::fabs(g1[axis]) - 1.0) < 1e-4;
        for (int j = 0; j < 3 && match; ++j)
            if (j != axis && std::fabs(g1[j]) >= 1e-4)
                match = false;
        if (match)
            unitAxis = axis;
    }
    if (unitAxis >= 0) {
        if (g1[unitAxis] < 0)
            for (double& x : g1)
                x = -x;
        static const int kPartners[3][2] = {{1, 2}, {0, 2}, {0, 1}};
        for (int which = 0; which < 2 && !found; ++which) {
            const int partnerAxis = kPartners[unitAxis][which];
            for (int e = 2; e < table.count && !found; ++e) {
                const double p[3] = {table.hkl[e].x, table.hkl[e].y, table.hkl[e].z};
                bool match = true;
                for (int j = 0; j < 3; ++j)
                    if (std::fabs(p[j] - (j == partnerAxis ? 1.0 : 0.0)) >= 1e-4)
                        match = false;
                if (match && PlainLength(Cross(g1Table, p).v) >= 0.001) {
                    std::copy(p, p + 3, g2);
                    found = true;
                }
            }
        }
        if (found && ReciprocalAngle(cell, g1, g2) > 90.1f)
            for (double& x : g2)
                x = -x;
        // (g1, g2, zone) must be right-handed, or a' and b' below come out as
        // -g1 and -g2's duals and every reflection is labelled with its Friedel
        // opposite. Reversing g2 keeps g1 and c along the zone; when that makes
        // the pair obtuse, the general search finds an acute right-handed one.
        if (found && float(DirectDotProduct(cell, f, Cross(g1, g2).v)) < 0.0f) {
            for (double& x : g2)
                x = -x;
            found = ReciprocalAngle(cell, g1, g2) <= 90.1f;
        }
    }

    // 4. General search.
    if (!found) {
        std::copy(g1Table, g1Table + 3, g1);
        for (int e = 2; e < table.count && !found; ++e) {
            const double p[3] = {table.hkl[e].x, table.hkl[e].y, table.hkl[e].z};
            const float theta = ReciprocalAngle(cell, g1, p);
            if (!(theta > 45.0f && theta < 90.1f))
                continue;
            const TIndexVector c = Cross(g1, p);
            if (float(DirectDotProduct(cell, f, c.v)) > 0.0f) {
                std::copy(p, p + 3, g2);
                found = true;
            }
        }
    }
    if (!found)
        return false;

    // 5. Reciprocal cell of the specimen from (g1, g2, f).
    auto rlen = [&](const double* v) { return ReciprocalVectorLength(cell, v); };
    auto reciprocalCell = [&] {
        s.cosAlphaStar = ReciprocalDotProduct(cell, g2, f) / (rlen(f) * rlen(g2));
        s.cosBetaStar = ReciprocalDotProduct(cell, g1, f) / (rlen(f) * rlen(g1));
        s.cosGammaStar = ReciprocalDotProduct(cell, g1, g2) / (rlen(g2) * rlen(g1));
        s.alphaStar = std::acos(std::clamp(s.cosAlphaStar, -1.0, 1.0));
        s.betaStar = std::acos(std::clamp(s.cosBetaStar, -1.0, 1.0));
        s.gammaStar = std::acos(std::clamp(s.cosGammaStar, -1.0, 1.0));
        s.sinAlphaStar = std::sin(s.alphaStar);
        s.sinBetaStar = std::sin(s.betaStar);
        s.sinGammaStar = std::sin(s.gammaStar);
        s.aStar = rlen(g1);
        s.bStar = rlen(g2);
        s.cStar = rlen(f);
        const double x = s.cosAlphaStar, y = s.cosBetaStar, z = s.cosGammaStar;
        s.volumeStar = s.aStar * s.bStar * s.cStar * std::sqrt(std::max(0.0, 1.0 - x * x - y * y - z * z + 2 * x * y * z));
    };
    reciprocalCell();

    // 6. New axes in source-lattice indices.
    const double inverseVolume = source->volume > 0.0 ? 1.0 / source->volume : 0.0;
    const float E = s.volumeStar > 0.0 ? float(inverseVolume / s.volumeStar) : 0.0f;
    TIndexVector a = Cross(g2, f), b = Cross(f, g1);
    const TIndexVector c = Cross(g1, g2);
    for (int j = 0; j < 3; ++j) {
        a.v[j] *= E;
        b.v[j] *= E;
    }

    // 7. Sub-slicing: whole-index axes, the reciprocal vectors scaled to match.
    if (s.slicesPerCell > 1 && (s.completeCell || s.subSlicing)) {
        a = Cross(g2, f);
        b = Cross(f, g1);
        for (int j = 0; j < 3; ++j) {
            g1[j] *= E;
            g2[j] *= E;
            f[j] *= E;
        }
        const double La = PlainLength(a.v), Lb = PlainLength(b.v);
        double a4[4] = {a.v[0], a.v[1], a.v[2], 0}, b4[4] = {b.v[0], b.v[1], b.v[2], 0};
        ReduceIndices(a4);
        ReduceIndices(b4);
        std::copy(a4, a4 + 3, a.v);
        std::copy(b4, b4 + 3, b.v);
        const float ra = float(La / PlainLength(a.v)), rb = float(Lb / PlainLength(b.v));
        for (int j = 0; j < 3; ++j) {
            g1[j] *= ra;
            g2[j] *= rb;
        }
    }

    // 8. Reciprocal lengths again.
    s.aStar = rlen(g1);
    s.bStar = rlen(g2);
    s.cStar = rlen(f);

    // 9. Matrices.
    SetIdentityMatrix4(s.hklTransform);
    SetIdentityMatrix4(s.latticeTransform);
    for (int i = 0; i < 3; ++i) {
        s.hklTransform[i][0] = g1[i];
        s.hklTransform[i][1] = g2[i];
        s.hklTransform[i][2] = f[i];
        s.latticeTransform[0][i] = a.v[i];
        s.latticeTransform[1][i] = b.v[i];
        s.latticeTransform[2][i] = c.v[i];
    }
    double inverse[4][4];
    InvertMatrix4(s.latticeTransform, inverse);
    TransposeMatrix4(inverse, s.coordinateTransform);

    // 10. Integer search ranges over the eight corners of the new cell.
    int ia[3], ib[3], ic[3];
    for (int j = 0; j < 3; ++j)
        if (!RangeBound(a.v[j], ia[j]) || !RangeBound(b.v[j], ib[j]) || !RangeBound(c.v[j], ic[j]))
            return false;
    int* ranges[3] = {xRange, yRange, zRange};
    for (int j = 0; j < 3; ++j) {
        const int corners[8] = {0, ia[j], ib[j], ic[j], ia[j] + ib[j], ia[j] + ic[j], ib[j] + ic[j], ia[j] + ib[j] + ic[j]};
        ranges[j][0] = *std::min_element(corners, corners + 8);
        ranges[j][1] = *std::max_element(corners, corners + 8);
    }

    // 11. Direct cell of the specimen.
    auto dlen = [&](const double* v) { return DirectVectorLength(cell, v); };
    auto cleanCos = [](double x) { return std::fabs(x) < 1e-5 ? 0.0 : x; };
    s.cosAlpha = cleanCos(DirectDotProduct(cell, b.v, c.v) / (dlen(c.v) * dlen(b.v)));
    s.cosBeta = cleanCos(DirectDotProduct(cell, a.v, c.v) / (dlen(c.v) * dlen(a.v)));
    s.cosGamma = cleanCos(DirectDotProduct(cell, a.v, b.v) / (dlen(b.v) * dlen(a.v)));
    s.alpha = std::acos(std::clamp(s.cosAlpha, -1.0, 1.0));
    s.beta = std::acos(std::clamp(s.cosBeta, -1.0, 1.0));
    s.gamma = std::acos(std::clamp(s.cosGamma, -1.0, 1.0));
    s.sinAlpha = std::sin(s.alpha);
    s.sinBeta = std::sin(s.beta);
    s.sinGamma = std::sin(s.gamma);
    s.a = dlen(a.v);
    s.b = dlen(b.v);
    s.c = dlen(c.v);
    SetCellVectors(s);
    return std::isfinite(s.volume) && s.volume > 0.0;
}

void FillTransformedCell(TSpecimen& s, const int xRange[2], const int yRange[2], const int zRange[2], int capacity)
{
    const TCrystal* source = s.sourceCrystal;
    if (!source || capacity <= 0 || !s.basisAtoms)
        return;
    int expected = 0;
    for (int i = 0; i < source->atomCount; ++i)
        if (source->atoms[i].occupancy > 0)
            ++expected;
    const double tol = s.positionTolerance;
    auto snap = [tol](double& v) {
        if (std::fabs(v) < tol)
            v = 0.0;
        else if (std::fabs(v - 1.0) < tol)
            v = 1.0;
    };
    int stored = 0;
    // Stored atoms by position: the duplicate check looks at the bins around a new
    // position only, so a cell of many atoms builds in time linear in its atoms.
    const double unitCell[3] = {1.0, 1.0, 1.0};
    TFractionalCellGrid grid(unitCell, tol, capacity);
    ForEachCellSearchPoint(s, xRange, yRange, zRange, [&](int x, int y, int z, int i) {
        const TAtom& atom = source->atoms[i];
        const double p[4] = {x + atom.x, y + atom.y, z + atom.z, 0.0};
        double q[4];
        MultiplyMatrix4Vector(q, s.coordinateTransform, p);
        if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]))
            return;
        if (s.completeCell) {
            for (int j = 0; j < 3; ++j)
                q[j] = FractionalPart(q[j]);
        } else {
            for (int j = 0; j < 3; ++j)
                snap(q[j]);
            if (!(q[0] >= 0 && q[0] < 1 && q[1] >= 0 && q[1] < 1 && q[2] >= 0 && q[2] < 1))
                return;
        }
        const bool duplicate = grid.Visit(q, [&](int k) {
            const TAtom& t = s.basisAtoms[k];
            return t.atomicNumber == atom.atomicNumber && std::fabs(t.x - q[0]) < tol && std::fabs(t.y - q[1]) < tol &&
                   std::fabs(t.z - q[2]) < tol;
        });
        if (duplicate || stored >= capacity)
            return;
        grid.Insert(stored, q);
        TAtom& out = s.basisAtoms[stored++];
        out = atom;
        out.x = q[0];
        out.y = q[1];
        out.z = q[2];
    });
    s.basisAtomCount = stored;
    if (stored < expected)
        ShowAlert(QString::asprintf("Failed to find %d atom(s) for the transformed cell !!", source->atomCount - stored));
    else if (stored > expected && !s.completeCell && !s.subSlicing)
        ShowAlert(QString::asprintf("Error : Transformed cell contains %d more atoms than original.",
                                    stored - source->atomCount));
}

void SetZoneCellAtomLimit(std::int64_t atoms)
{
    zone_axis_cell::gZoneCellAtomLimit =
        atoms > 0 ? std::min(atoms, zone_axis_cell::kMaxZoneCellAtoms) : zone_axis_cell::kMaxZoneCellAtoms;
}

void BuildZoneAxisCell(TSpecimen& s, const TVector& zone)
{
    TCrystal* source = s.sourceCrystal;
    if (!source)
        return;
    // 1-2. The source cell and its Cartesian frame.
    s.CopyCellFrom(*source);
    SetCellVectors(s);
    s.CalculateCartesianMatrix();
    s.CalculateMetricTensor();

    // 3-4. The zone and its reflections.
    s.zoneAxis = zone;
    double work[4] = {zone.x, zone.y, zone.z, 0.0};
    if (s.zoneIsHKL)
        source->LatticeDirectionNearHKLNormal(work);
    TZoneReflectionTable& table = ZoneReflections();
    ComputeZoneReflections(s, TVector{work[0], work[1], work[2], 0.0}, table);
    SortZoneReflections(table);

    // 5. Shortcut: the source cell already has c along the zone.
    const float alphaDeg = float(source->alpha * kRadiansToDegrees), betaDeg = float(source->beta * kRadiansToDegrees);
    const bool shortcut = work[0] == 0.0 && work[1] == 0.0 && work[2] == 1.0 && std::fabs(alphaDeg - 90.0f) <= 0.01f &&
                          std::fabs(betaDeg - 90.0f) <= 0.01f;
    bool built = shortcut;
    if (shortcut) {
        KeepSourceCell(s, *source);
    } else {
        // 6. The new cell and its atoms.
        int xr[2], yr[2], zr[2];
        const double sourceVolume = source->volume;
        if (TransformCell(s, table, xr, yr, zr) && sourceVolume > 0.0) {
            const float ratio = float(s.volume / sourceVolume);
            const std::int64_t capacity =
                std::int64_t(RoundToInt(double(ratio) + 0.5)) * std::max(0, source->atomCount) * 2;
            const double search = CellSearchWork(s, xr, yr, zr);
            const bool searchable = search <= double(kMaxCellSearch);
            const double cells = double(ratio), expectedAtoms = cells * std::max(0, source->atomCount);
            const bool sane = expectedAtoms <= double(gZoneCellAtomLimit);
            TAtom* block = nullptr;
            if (sane && searchable && capacity > 0 && capacity <= kMaxCellAtoms)
                block = new (std::nothrow) TAtom[static_cast<std::size_t>(capacity)];
            if (!sane) {
                ShowAlert(QString::asprintf("The cell for the zone axis [%d,%d,%d] would hold about %.0f atoms (%.0f "
                                            "unit cells); at most %lld are supported. Choose a zone axis of smaller "
                                            "indices.",
                                            RoundToInt(zone.x), RoundToInt(zone.y), RoundToInt(zone.z), expectedAtoms,
                                            cells, static_cast<long long>(gZoneCellAtomLimit)));
            } else if (!searchable) {
                ShowAlert(QString::asprintf("The cell for the zone axis [%d,%d,%d] would be searched at %.3g atom "
                                            "positions; at most %lld are supported.",
                                            RoundToInt(zone.x), RoundToInt(zone.y), RoundToInt(zone.z), search,
                                            static_cast<long long>(kMaxCellSearch)));
            } else if (capacity == 0 || block) {
                delete[] s.basisAtoms;
                s.basisAtoms = block;
                s.basisAtomCount = 0;
                FillTransformedCell(s, xr, yr, zr, int(capacity));
                std::vector<TAtom> found(s.basisAtoms, s.basisAtoms + s.basisAtomCount);
                AdoptAtoms(s, found.data(), int(found.size()));
                built = true;
            } else {
                ShowAlert(QString::asprintf("The cell for the zone axis [%d,%d,%d] would hold %lld atoms; at most %lld "
                                            "are supported.",
                                            RoundToInt(zone.x), RoundToInt(zone.y), RoundToInt(zone.z),
                                            static_cast<long long>(capacity), static_cast<long long>(kMaxCellAtoms)));
            }
        } else {
            // 7. No qualifying pair.
            ShowAlert(QString::asprintf("Failed to find a suitable unit cell for the specified zoneaxis [%d,%d,%d]!",
                                        RoundToInt(zone.x), RoundToInt(zone.y), RoundToInt(zone.z)));
        }
    }
    if (!built) {
        const double c[4] = {0, 0, 1, 0};
        std::memcpy(s.TCrystal::zoneAxis, c, sizeof c);
        std::memcpy(s.hexZoneAxis, c, sizeof c);
        s.zoneAxis = TVector{0, 0, 1, 0};
        s.CopyCellFrom(*source);
        SetCellVectors(s);
        KeepSourceCell(s, *source);
    }
    // 8.
    s.CalculateCartesianMatrix();
    s.CalculateMetricTensor();
}

float ReflectionStrength(const TSpecimen& s, float sValue, const TVector& hkl)
{
    return s.PotentialAmplitude(sValue, hkl);
}

bool FillZoneReflectionBars(TSpecimen& s, std::vector<TZoneReflection>& out)
{
    TZoneReflectionTable& table = ZoneReflections();
    ComputeZoneReflections(s, s.zoneAxis, table);
    if (table.count <= 0)
        return false;
    SortZoneReflections(table);
    // The indices are the source crystal's: its own cell and atoms give their
    // amplitudes (the specimen's cell is the zone's, in other indices).
    TCrystal* source = s.sourceCrystal ? s.sourceCrystal : &s;
    if (!source->HasScatteringFactors())
        source->LoadScatteringFactors();
    for (int i = 0; i < table.count; ++i) {
        const float g = std::sqrt(table.g2[i]);
        table.strength[i] = source->PotentialAmplitude(g, table.hkl[i]);
        if (g >= 2.0f)
            break;
    }
    out.resize(std::size_t(table.count));
    for (int i = 0; i < table.count; ++i)
        out[std::size_t(i)] = TZoneReflection{int(table.hkl[i].x), int(table.hkl[i].y), int(table.hkl[i].z),
                                              table.g2[i], table.strength[i]};
    return true;
}

void RebuildSiteGroups(TSpecimen& s)
{
    constexpr double kSite = 1e-5;
    s.siteGroups.clear();
    s.siteGroups.reserve(std::size_t(std::max(0, s.atomCount)));
    // Group positions by bin, so a cell of many partly occupied sites does not
    // compare every atom with every group. A group that moves is entered again at
    // its new position; entries are checked against the group's current one.
    // Without partly occupied atoms every atom is a group of its own: no bins.
    const bool partial = std::any_of(s.atoms, s.atoms + std::max(0, s.atomCount),
                                     [](const TAtom& atom) { return atom.occupancy != 1.0; });
    const double unitCell[3] = {1.0, 1.0, 1.0};
    TFractionalCellGrid grid(unitCell, kSite, partial ? std::max(1, s.atomCount) : 1);
    TLargeVector<std::size_t> entryGroup;
    for (int i = 0; i < s.atomCount; ++i) {
        const TAtom& atom = s.atoms[i];
        const double at[3] = {atom.x, atom.y, atom.z};
        std::size_t found = s.siteGroups.size();
        if (atom.occupancy != 1.0)
            grid.Visit(at, [&](int entry) {
                const std::size_t k = entryGroup[std::size_t(entry)];
                const TSpecimenSiteGroup& g = s.siteGroups[k];
                if (k < found && std::fabs(g.x - atom.x) <= kSite && std::fabs(g.y - atom.y) <= kSite &&
                    std::fabs(g.z - atom.z) <= kSite)
                    found = k; // the first group in order, as a plain scan finds it
                return false;
            });
        if (found == s.siteGroups.size())
            s.siteGroups.emplace_back();
        TSpecimenSiteGroup& group = s.siteGroups[found];
        group.atoms.insert(group.atoms.begin(), atom);
        const bool moved = group.atoms.size() == 1 || group.x != atom.x || group.y != atom.y || group.z != atom.z;
        group.x = atom.x;
        group.y = atom.y;
        group.z = atom.z;
        if (moved && partial) {
            grid.Insert(int(entryGroup.size()), at);
            entryGroup.push_back(found);
        }
    }
    s.numSiteGroups = int(s.siteGroups.size());
}

QString ZoneAxisInformation(const TSpecimen& s, bool forFile)
{
    QString out;
    if (s.hexagonalAxes) {
        out += QString::asprintf("Zone Axis = [%d,%d,%d,%d]\n", RoundToInt(s.hexZoneAxis[0]), RoundToInt(s.hexZoneAxis[1]),
                                 RoundToInt(s.hexZoneAxis[2]), RoundToInt(s.hexZoneAxis[3]));
        out += QString::asprintf("Non-Hexagonal Zone Axis = [%d,%d,%d]\n", RoundToInt(s.zoneAxis.x),
                                 RoundToInt(s.zoneAxis.y), RoundToInt(s.zoneAxis.z));
    } else {
        out += QString::asprintf("Zone Axis = [%d,%d,%d]\n", RoundToInt(s.zoneAxis.x), RoundToInt(s.zoneAxis.y),
                                 RoundToInt(s.zoneAxis.z));
    }
    out += "Lattice constants are :\n";
    out += QString::asprintf("A = %.4f A,   B = %.4f A,   C = %.4f A\n", s.a, s.b, s.c);
    out += QString::asprintf("GAMMA = %.2f Degrees\n\n", s.gamma * kRadiansToDegrees);
    out += "Reciprocal Space:\n";
    out += QString::asprintf("AST = %.4f, BST = %.4f, CST = %.4f\n", s.aStar, s.bStar, s.cStar);
    out += QString::asprintf("\nVolume of the new unit cell: %f\n\n", s.volume);
    out += "\n ------ Lattice Transformation Matrix X' = TX ---------\n\n";
    for (int i = 0; i < 3; ++i)
        out += QString::asprintf("   %6.3f  %6.3f  %6.3f\n", s.latticeTransform[i][0], s.latticeTransform[i][1],
                                 s.latticeTransform[i][2]);
    if (forFile)
        out += "\n\n ------ Coordinate/hkl Transformation Matrix ---------\n\n";
    for (int i = 0; i < 3; ++i)
        out += QString::asprintf("   %6.3f  %6.3f  %6.3f\n", s.coordinateTransform[i][0], s.coordinateTransform[i][1],
                                 s.coordinateTransform[i][2]);

    out += "\n\n ------ Parameter fit for the electron formfactors ------- \n";
    const TScatteringFactorSet& set = s.scatteringParameters;
    const bool electron = set.HasElectronRecords();
    const bool five = !electron && s.use5ParameterXRayFit;
    if (electron)
        out += " ------ using electron scattering factor fits ------- \n";
    else if (five)
        out += " ------ using 11 parameter x-ray scattering factor fits ------- \n";
    else
        out += " ------ using 9 parameter x-ray scattering factor fits ------- \n";
    const int types = std::min<int>(s.atomTypeCount, set.TypeCount());
    for (int t = 0; t < types; ++t) {
        const char* symbol = s.atomTypeSymbols ? s.atomTypeSymbols[t] : "";
        out += QString::asprintf("\n Atom Type # %d  Name: %.8s", t + 1, symbol);
        const float* a = electron ? set.ElectronRecords()[size_t(t)].a : set.XRayRecords()[size_t(t)].a;
        const float* b = electron ? set.ElectronRecords()[size_t(t)].b : set.XRayRecords()[size_t(t)].b;
        for (int i = 0; i < (five ? 5 : 4); ++i)
            out += QString::asprintf("\n A%d: %7.4f    B%d: %7.4f", i + 1, a[i], i + 1, b[i]);
        if (!electron)
            out += QString::asprintf("\n C : %7.4f", set.XRayRecords()[size_t(t)].c);
    }

    out += "\n\n --- Atom positions are as listed ------ \n\n";
    if (s.atomCount > 100)
        out += "Only the first 100 Atom positions are  listed \n";
    for (int i = 0; i < std::min(100, s.atomCount); ++i) {
        const TAtom& atom = s.atoms[i];
        out += QString::asprintf(" %d %s z=%d %f %f %f %f %f \n", i + 1, atom.element ? atom.element : "",
                                 int(atom.atomicNumber), atom.x, atom.y, atom.z, atom.b, atom.occupancy);
    }
    out += QString::asprintf("\n\n The unit cell contains %d atoms\n\n", s.atomCount);
    out += QString::asprintf("\n\n The x-axis is divided into  %d intervals of length %.4f A", s.sampleWidth,
                             s.sampleWidth > 0 ? s.a / s.sampleWidth : 0.0);
    out += QString::asprintf("\n The y-axis is divided into %d intervals of length %.4f A", s.sampleHeight,
                             s.sampleHeight > 0 ? s.b / s.sampleHeight : 0.0);
    out += QString::asprintf("\n The calculation extends out to %.2f reciprocal Angstrom", double(s.gMax));
    out += QString::asprintf("\n The unit cell is divided into %d slices of thickness %.2f A\n", int(s.slicesPerCell),
                             s.slicesPerCell > 0 ? s.c / s.slicesPerCell : 0.0);
    return out;
}

void PrintZoneAxisInformation(const TSpecimen& s, QIODevice* printout)
{
    if (!printout)
        return;
    printout->write(ZoneAxisInformation(s, true).toLatin1());
    AppendToLog(ZoneAxisInformation(s, false));
}

// ---------------------------------------------------------------- re-deriving

namespace zone_axis_cell {

void CopyTypeList(TSpecimen& s, const TCrystal& crystal)
{
    delete[] s.atomTypeNumbers;
    delete[] s.atomTypeSymbols;
    s.atomTypeCount = std::max(0, crystal.atomTypeCount);
    s.atomTypeNumbers = s.atomTypeCount > 0 ? new short[s.atomTypeCount] : nullptr;
    s.atomTypeSymbols = s.atomTypeCount > 0 ? new char[s.atomTypeCount][8] : nullptr;
    for (int t = 0; t < s.atomTypeCount; ++t) {
        s.atomTypeNumbers[t] = crystal.atomTypeNumbers ? crystal.atomTypeNumbers[t] : 0;
        if (crystal.atomTypeSymbols)
            std::memcpy(s.atomTypeSymbols[t], crystal.atomTypeSymbols[t], 8);
        else
            s.atomTypeSymbols[t][0] = '\0';
    }
}

void RebuildDrawnCell(TSpecimen& s)
{
    // The window may have changed size since the specimen was placed in it.
    if (s.GetWindow())
        if (const QRect r = WidgetRect(s.GetParentWidget()); !r.isEmpty() && r != s.drawingRect)
            s.SetDisplayRect(r);
    SetIdentityMatrix4(s.orientation);
    const double c[4] = {0, 0, 1, 0};
    std::memcpy(s.TCrystal::zoneAxis, c, sizeof c);
    s.CalculateReciprocalCell();
    s.SetNumberOfUnitCells(1, 1, 1);
    s.CalculateCartesianMatrix();
    s.CalculateMetricTensor();
    s.CalculateViewMatrix(s.TCrystal::zoneAxis);
    s.BuildModel();
    SetIdentityMatrix4(s.orientation);
}

// The drawn cell is rebuilt along c; the view turns back to the direction the
// user gave the specimen, so an edit does not lose it. Along c (or without a
// direction) the rebuilt view is already the one asked for.
void TurnToViewDirection(TSpecimen& s)
{
    double d[4];
    std::memcpy(d, s.viewDirection, sizeof d);
    if (d[0] == 0.0 && d[1] == 0.0 && d[2] >= 0.0)
        return;
    s.SetZoneAxis(d);
}

} // namespace zone_axis_cell

void TSpecimen::SetCrystal(TCrystal* crystal)
{
    sourceCrystal = crystal;
    DropScatteringFactors();
    if (!crystal)
        return;
    CopyTypeList(*this, *crystal);
    if (bounded)
        ApplyBounds();
    else
        BuildZoneAxisCell(*this, zoneAxis);
    RebuildSiteGroups(*this);
    LoadScatteringFactors();
    RebuildDrawnCell(*this);
    TurnToViewDirection(*this);
}

void SetZoneAxisAndRebuild(TSpecimen& s, const TVector& zone)
{
    s.zoneAxis = zone;
    if (s.sourceCrystal)
        s.SetWindow(s.sourceCrystal->GetWindow());
    ResetBoundsFactors(s);
    if (s.bounded) {
        s.ApplyBounds();
    } else {
        BuildZoneAxisCell(s, zone);
        RebuildSiteGroups(s);
        if (!s.GetWindow())
            return;
        RebuildDrawnCell(s);
    }
    // A specimen draws itself (its view kind is always the specimen's own cell).
    TurnToViewDirection(s);
}

void SetCompleteCell(TSpecimen& s, bool value)
{
    s.completeCell = value;
    s.SetCrystal(s.sourceCrystal);
}

void SetSubSlicingOptions(TSpecimen& s, int value)
{
    s.subSlicing = std::int16_t(value & 0xff);
    s.completeCell = value != 0;
    s.slicesPerCell = 2;
    if (!s.bounded) {
        BuildZoneAxisCell(s, s.zoneAxis);
        RebuildSiteGroups(s);
    }
}
