// A crystal drawn edge-on as a cross-section: a box of given width and height
// whose depth runs along a zone axis, filled with every atom of the cells it cuts.
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/Alerts.h"
#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/ZoneAxis.h"

namespace {

// Builds the edge-on view: from a zone axis and a reciprocal vector it makes a right-handed frame,
// finds which cells the box can reach, fills the projected-atom array with the atoms inside, then
// scales them to the screen. The matrix F ties the steps together: its rows are the fractional
// steps of the box's axes, so CoverBox takes corners to cells with F and the atom loop takes atoms
// to the box with its inverse. BuildCrossSection must store width and height in modelExtent before
// CrossSectionCellRange reads them and adds the depth.
constexpr std::int64_t kMaxSectionRecords = 4'000'000;

void Normalise(double v[3])
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero; dividing by its length would fill it with NaN.
    if (n > 0.0)
        for (int k = 0; k < 3; ++k)
            v[k] /= n;
}

void Cross(const double p[3], const double q[3], double out[3])
{
    out[0] = p[1] * q[2] - p[2] * q[1];
    out[1] = p[2] * q[0] - p[0] * q[2];
    out[2] = p[0] * q[1] - p[1] * q[0];
}

// Widens [lo, hi] per axis to hold the fractional images of the box corners.
void CoverBox(const double F[4][4], const double xs[2], const double ys[2], const double zs[2], double lo[3],
              double hi[3])
{
    double Ft[4][4];
    TransposeMatrix4(F, Ft);
    for (double x : {xs[0], xs[1]})
        for (double y : {ys[0], ys[1]})
            for (double z : {zs[0], zs[1]}) {
                const double corner[4] = {x, y, z, 0};
                double f[4];
                MultiplyMatrix4Vector(f, Ft, corner);
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], f[k]);
                    hi[k] = std::max(hi[k], f[k]);
                }
            }
}

void StoreRange(TCrystal& x, const double lo[3], const double hi[3])
{
    for (int k = 0; k < 3; ++k) {
        // One spare cell is added at each end, after a limit of 1000 cells either way. Truncation
        // is toward zero: lo = -0.3 gives -1, hi = 2.4 gives 3, while lo = 2.5 gives 1.
        x.sectionCellMin[k] = std::int32_t(std::trunc(std::max(lo[k], -1000.0) - 1.0));
        x.sectionCellMax[k] = std::int32_t(std::trunc(std::min(hi[k], 1000.0) + 1.0));
    }
}

} // namespace

void TCrystal::CrossSectionFrame(const double zone[4], const double hkl[4], double F[4][4], double x[4],
                                 double y[4]) const
{
    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    double Mt[4][4];
    TransposeMatrix4(cartesianMatrix, Mt);
    double n[4], d[4], g[4];
    const double z4[4] = {zone[0], zone[1], zone[2], 0};
    MultiplyMatrix4Vector(n, Mt, z4);
    const double h4[4] = {hkl[0], hkl[1], hkl[2], 0};
    ReciprocalToDirectComponents(cell, h4, d);
    d[3] = 0;
    MultiplyMatrix4Vector(g, Mt, d);
    Normalise(n);
    Normalise(g);
    double ax[3], ay[3];
    // g x n points across the view, and n x (g x n) is the part of g at right angles to n. With n
    // along z and g along y this yields x and then y, so the hkl direction lies along the box's y.
    Cross(g, n, ax);
    Normalise(ax);
    Cross(n, ax, ay);
    const double B[4][4] = {{ax[0], ax[1], ax[2], 0}, {ay[0], ay[1], ay[2], 0}, {n[0], n[1], n[2], 0}, {0, 0, 0, 1}};
    double Minv[4][4];
    InvertMatrix4(cartesianMatrix, Minv);
    MultiplyMatrix4(F, B, Minv);
    // Clearing the fourth row and column leaves a purely linear map, so no offset held in
    // cartesianMatrix reaches the box; sectionOffset supplies the shift instead.
    for (int k = 0; k < 3; ++k) {
        F[3][k] = F[k][3] = 0.0;
        x[k] = ax[k];
        y[k] = ay[k];
    }
    F[3][3] = 1.0;
    x[3] = y[3] = 0.0;
}

void TCrystal::CrossSectionCellRange(const double zone[4], const double F[4][4])
{
    const double L = DirectVectorLength(zone);
    modelExtent[2] = float(L);
    const double W = modelExtent[0], H = modelExtent[1];
    double lo[3] = {1000, 1000, 1000}, hi[3] = {-1000, -1000, -1000};
    const double xs[2] = {0, W}, ys[2] = {-H / 2, H / 2}, zs[2] = {0, L};
    CoverBox(F, xs, ys, zs, lo, hi);
    StoreRange(*this, lo, hi);
}

void TCrystal::BuildCrossSection(const double direction[4], double width, double height)
{
    const double zone[4] = {direction[0], direction[1], direction[2], 0.0};
    std::memcpy(sectionNormal, zone, sizeof zone);
    modelExtent[0] = float(width);
    modelExtent[1] = float(height);
    // Written as !(width > 0.0) so that NaN is turned away along with zero and negative sizes.
    if (!(width > 0.0) || !(height > 0.0) || (zone[0] == 0.0 && zone[1] == 0.0 && zone[2] == 0.0))
        return;

    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    double g[4] = {0, 0, 0, 0};
    FindShortestZoneGVector(cell, zone, g);
    double F[4][4], ax[4], ay[4];
    CrossSectionFrame(zone, g, F, ax, ay);
    const double L1 = DirectVectorLength(ax), L2 = DirectVectorLength(ay);
    CrossSectionCellRange(zone, F);
    const double depth = modelExtent[2];

    double e = width / 2.0 - L1 / 2.0;
    // Whole steps of L1 come off, leaving a shift smaller than one step: width 50 and L1 4 give e
    // = 23, five steps go and 3 remains.
    if (L1 > 0.0)
        e -= std::trunc(e / L1) * L1;
    sectionOffset[0] = e;
    sectionOffset[1] = -L2 / 2.0;
    sectionOffset[2] = depth / 2.0;

    // The cells the box really reaches, in the frame the atoms are placed in below
    // (the range above starts the box at the zone origin).
    {
        double lo[3], hi[3];
        // Undoes the spare cell StoreRange added, so that the second call does not pad twice.
        // CoverBox can only widen these bounds, so the cells of the first range stay in.
        for (int k = 0; k < 3; ++k) {
            lo[k] = sectionCellMin[k] + 1.0;
            hi[k] = sectionCellMax[k] - 1.0;
        }
        // An atom lands at its frame position plus sectionOffset, so the limits are the box faces
        // less that offset: X in [0, width] means a frame position in [-e, width - e].
        const double xs[2] = {-e, width - e}, ys[2] = {-height / 2 + L2 / 2, height / 2 + L2 / 2},
                     zs[2] = {-depth / 2, depth / 2};
        CoverBox(F, xs, ys, zs, lo, hi);
        StoreRange(*this, lo, hi);
    }

    // Counted in 64 bits: an axis can span 2003 cells, from -1001 to 1001, and the product of
    // three such spans is about 8.04e9.
    std::int64_t cells = 1;
    for (int k = 0; k < 3; ++k)
        cells *= std::int64_t(sectionCellMax[k]) - sectionCellMin[k] + 1;
    const std::int64_t capacity = cells * std::max(0, atomCount);
    // The test precedes the replacement, so a refused box leaves the projected atoms as they were.
    // The limit also lets the capacity fit the std::int32_t it is later cast to.
    if (capacity > kMaxSectionRecords) {
        ShowAlert(QString("The cross-section box reaches %1 atoms; at most %2 can be drawn. Choose a smaller box.")
                      .arg(capacity).arg(kMaxSectionRecords));
        return;
    }
    ReplaceProjectedAtoms(nullptr, 0);
    projectedAtomCapacity = 0;
    if (capacity > 0) {
        TProjectedAtom* block = new (std::nothrow) TProjectedAtom[static_cast<std::size_t>(capacity)];
        CheckCrystalAllocation(this, block);
        ReplaceProjectedAtoms(block, 0);
        projectedAtomCapacity = static_cast<std::int32_t>(capacity);
    }

    double Finv[4][4];
    InvertMatrix4(F, Finv);
    TransposeMatrix4(Finv, viewMatrix);
    viewMatrix[0][3] = viewMatrix[2][3] = 0.0;

    const double dw = drawingWidth, dh = drawingHeight;
    // Pixels per unit of length, fitted to the smaller side of the drawing: 800 x 600 at
    // magnification 1 and own zoom 1, with a 40 x 20 box, gives 600 / 40 = 15.
    const double s = std::min(dw * magnification, dh * magnification) / std::max(width, height) * GetOwnZoom();
    if (s > 0.0 && std::isfinite(s)) {
        scale = float(s);
        inverseScale = 1.0f / scale;
    }
    screenOffset[0] = drawingWidth / 2;
    screenOffset[1] = drawingHeight / 2;
    screenOffset[2] = 0.0;
    SetIdentityMatrix4(orientation);
    projectedAtomCount = 0;

    const double halfH = height / 2.0;
    // Rounding can put an atom on a face just outside the box. A position within 1e-4 of the span
    // is moved onto the face: at width 50, X = -0.003 becomes 0 and the atom is kept.
    auto snap = [](double v, double span, double lo, double hi) {
        if (std::fabs((v - lo) / span) < 1e-4)
            return lo;
        if (std::fabs((v - hi) / span) < 1e-4)
            return hi;
        return v;
    };
    const double (*V)[4] = viewMatrix;
    for (int i = sectionCellMin[0]; i <= sectionCellMax[0]; ++i)
        for (int j = sectionCellMin[1]; j <= sectionCellMax[1]; ++j)
            for (int k = sectionCellMin[2]; k <= sectionCellMax[2]; ++k)
                for (int m = 0; m < atomCount && projectedAtomCount < projectedAtomCapacity; ++m) {
                    const double p[3] = {i + atoms[m].x, j + atoms[m].y, k + atoms[m].z};
                    double X = V[0][0] * p[0] + V[0][1] * p[1] + V[0][2] * p[2] + sectionOffset[0];
                    double Y = V[1][0] * p[0] + V[1][1] * p[1] + V[1][2] * p[2] + sectionOffset[1];
                    double Z = V[2][0] * p[0] + V[2][1] * p[1] + V[2][2] * p[2] + sectionOffset[2];
                    X = snap(X, width, 0.0, width);
                    Y = snap(Y, halfH, -halfH, halfH);
                    if (depth > 0.0)
                        Z = snap(Z, depth, 0.0, depth);
                    if (X < 0.0 || X > width || Y < -halfH || Y > halfH || Z < 0.0 || Z > depth)
                        continue;
                    TProjectedAtom& r = projectedAtoms[projectedAtomCount++];
                    r.atom = atoms[m];
                    // The stored position is about the box's middle in x and depth, while viewX
                    // and viewZ start at a face; ReportPickedAtom adds the halves back.
                    r.atom.x = X - width / 2.0;
                    r.atom.y = Y;
                    r.atom.z = Z - depth / 2.0;
                    r.index = m;
                    r.crystal = this;
                    r.viewX = X;
                    r.viewY = Y;
                    r.viewZ = Z;
                    r.state = 0;
                }

    SetType('xsec');
    // V points into viewMatrix, so the reset has to wait until the atom loop is done.
    SetIdentityMatrix4(viewMatrix);
    SortByDepth();
    crossSectionMode = 1;
    zoneViewFlag = 0;
    double lo = 1e10, hi = -1e10;
    for (int n = 0; n < projectedAtomCount; ++n) {
        TProjectedAtom& r = projectedAtoms[n];
        r.screenX = s * r.viewX + screenOffset[0];
        r.screenY = s * r.viewY + screenOffset[1];
        r.depth = s * r.viewZ;
        r.screenRadius = RoundToInt(atomRadiusFactor * s * r.atom.radius);
        lo = std::min({lo, r.viewZ, r.depth});
        hi = std::max({hi, r.viewZ, r.depth});
    }
    const float margin = 0.01f * float(hi - lo);
    minDepth = float(lo) - margin;
    maxDepth = float(hi) + margin;
    Invalidate();
}
