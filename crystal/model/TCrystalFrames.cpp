// A crystal's cell geometry and the conversions between its frames:
// fractional, Cartesian, view (the drawn block turned and centred) and screen.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Matrix4.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include <numeric>

// Derives the cell's volume, reciprocal values and matrices, and converts points between the
// crystal's frames. The geometry methods share one pattern: copy the crystal's stored values into
// a TCellGeometry, let a free function work on it, and copy back what that function produced. They
// therefore depend on the stored edges, angles and cosines being current. The frame conversions
// come in pairs that undo each other and overwrite the caller's vector. Drawn atoms take a
// separate path that adds zoom and perspective and records the result, and two further methods
// turn plane indices into directions along the plane normal.
void CrystalCellGeometry(const TCrystal& x, TCellGeometry& cell)
{
    cell.a = x.a;
    cell.b = x.b;
    cell.c = x.c;
    cell.alpha = x.alpha;
    cell.beta = x.beta;
    cell.gamma = x.gamma;
    cell.volume = x.volume;
    cell.cosAlpha = x.cosAlpha;
    cell.cosBeta = x.cosBeta;
    cell.cosGamma = x.cosGamma;
    cell.sinAlpha = x.sinAlpha;
    cell.sinBeta = x.sinBeta;
    cell.sinGamma = x.sinGamma;
    cell.aStar = x.aStar;
    cell.bStar = x.bStar;
    cell.cStar = x.cStar;
    cell.alphaStar = x.alphaStar;
    cell.betaStar = x.betaStar;
    cell.gammaStar = x.gammaStar;
    cell.cosAlphaStar = x.cosAlphaStar;
    cell.sinAlphaStar = x.sinAlphaStar;
    cell.cosBetaStar = x.cosBetaStar;
    cell.sinBetaStar = x.sinBetaStar;
    cell.cosGammaStar = x.cosGammaStar;
    cell.sinGammaStar = x.sinGammaStar;
    cell.volumeStar = x.volumeStar;
    std::memcpy(cell.metric, x.metricTensor, sizeof cell.metric);
    std::memcpy(cell.cartesian, x.cartesianMatrix, sizeof cell.cartesian);
}

// Takes the cosines from the angles instead of the stored ones, so the rows are right even while
// the stored values lag behind. MakeSupercell relies on this: it expands the new cell before
// refreshing its cosines and sines.
void CrystalLatticeRows(const TCrystal& x, double rows[3][3])
{
    TCellGeometry cell;
    cell.a = x.a;
    cell.b = x.b;
    cell.c = x.c;
    cell.cosAlpha = std::cos(x.alpha);
    cell.cosBeta = std::cos(x.beta);
    cell.cosGamma = std::cos(x.gamma);
    cell.sinGamma = std::sin(x.gamma);
    CalculateCartesianMatrix(cell);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rows[i][j] = cell.cartesian[i][j];
}

// ---------------------------------------------------------------- cell geometry

void TCrystal::CalculateReciprocalCell()
{
    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    const double ca = cosAlpha, cb = cosBeta, cg = cosGamma;
    // The volume is computed first and handed over in the cell. The root is 1 for right angles;
    // with gamma at 120 degrees it is sqrt(1 - 0.25) = 0.866, so edges 3, 3, 5 give 38.97. The max
    // keeps rounding or impossible angles from putting a negative number under the root.
    cell.volume = a * b * c * std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
    ::CalculateReciprocalCell(cell);
    volume = cell.volume;
    aStar = cell.aStar;
    bStar = cell.bStar;
    cStar = cell.cStar;
    alphaStar = cell.alphaStar;
    betaStar = cell.betaStar;
    gammaStar = cell.gammaStar;
    cosAlphaStar = cell.cosAlphaStar;
    sinAlphaStar = cell.sinAlphaStar;
    cosBetaStar = cell.cosBetaStar;
    sinBetaStar = cell.sinBetaStar;
    cosGammaStar = cell.cosGammaStar;
    sinGammaStar = cell.sinGammaStar;
    volumeStar = cell.volumeStar;
}

void TCrystal::CalculateCartesianMatrix()
{
    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    ::CalculateCartesianMatrix(cell);
    std::memcpy(cartesianMatrix, cell.cartesian, sizeof cartesianMatrix);
}

void TCrystal::CalculateMetricTensor()
{
    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    ::CalculateMetricTensor(cell);
    std::memcpy(metricTensor, cell.metric, sizeof metricTensor);
}

double TCrystal::ReciprocalVectorLength(const double hkl[3]) const
{
    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    return ::ReciprocalVectorLength(cell, hkl);
}

double TCrystal::DirectVectorLength(const double uvw[3]) const
{
    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    return ::DirectVectorLength(cell, uvw);
}

// ---------------------------------------------------------------- frames

void TCrystal::Zoom(float factor)
{
    scale *= factor;
    // A scale of zero has no inverse, so the previous one is kept.
    inverseScale = scale != 0.0f ? 1.0f / scale : inverseScale;
    fZoom *= factor;
    ComputeProjectionExtent();
    CenterInView();
}

namespace {

// Centre of the drawn block in the view frame (no translation).
void BlockCentre(const TCrystal& x, double c[3])
{
    // Half the block in cell units: two cells along a put the centre at 1.0. The translation
    // column is left out, so the centre can be subtracted from points transformed with v[3] = 0.
    const double h[3] = {x.cellsA / 2.0, x.cellsB / 2.0, x.cellsC / 2.0};
    for (int i = 0; i < 3; ++i)
        c[i] = x.viewMatrix[i][0] * h[0] + x.viewMatrix[i][1] * h[1] + x.viewMatrix[i][2] * h[2];
}

} // namespace

// The fourth component decides whether the matrix translation takes part; the drawing code passes
// 0 to leave it out. The view offset shifts x and y only, never the depth.
void TCrystal::FractionalToView(double v[4])
{
    double p[4];
    MultiplyMatrix4Vector(p, viewMatrix, v);
    double c[3];
    BlockCentre(*this, c);
    v[0] = p[0] - c[0] + viewOffsetX;
    v[1] = p[1] - c[1] + viewOffsetY;
    v[2] = p[2] - c[2];
    v[3] = p[3];
}

void TCrystal::ViewToFractional(double v[4])
{
    double c[3];
    BlockCentre(*this, c);
    // Undoes the centring and the offset before the matrix, the reverse of the order in
    // FractionalToView. v[3] must be the value used there.
    const double q[4] = {v[0] + c[0] - viewOffsetX, v[1] + c[1] - viewOffsetY, v[2] + c[2], v[3]};
    double inverse[4][4];
    InvertMatrix4(viewMatrix, inverse);
    MultiplyMatrix4Vector(v, inverse, q);
}

void TCrystal::FractionalToCartesian(double v[4])
{
    double lt[4][4];
    // The lattice vectors are the rows of cartesianMatrix, so the transpose is needed to get x
    // times a plus y times b plus z times c.
    TransposeMatrix4(cartesianMatrix, lt);
    // v is both input and output here, so the multiplication has to read all of it before writing.
    MultiplyMatrix4Vector(v, lt, v);
}

void TCrystal::CartesianToFractional(double v[4])
{
    double lt[4][4], inverse[4][4];
    TransposeMatrix4(cartesianMatrix, lt);
    InvertMatrix4(lt, inverse);
    MultiplyMatrix4Vector(v, inverse, v);
}

void TCrystal::CartesianToScreenXYZ(const double in[3], double out[3]) const
{
    double rt[4][4];
    TransposeMatrix4(orientation, rt);
    // The zero fourth component keeps a translation out; the shift comes from screenOffset after
    // scaling.
    const double p[4] = {in[0], in[1], in[2], 0.0};
    double q[4];
    MultiplyMatrix4Vector(q, rt, p);
    double r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = q[k] * scale + screenOffset[k];
    out[0] = r[0];
    // Screen y runs downwards: in a drawing 600 high, a height of 100 becomes 500.
    out[1] = drawingRect.height() - r[1];
    out[2] = r[2];
}

void TCrystal::ScreenToCartesianXYZ(const double in[3], double out[3]) const
{
    // The y flip is undone first, then offset and scale, and last the rotation. The division needs
    // a scale other than zero.
    double v[4] = {in[0], drawingRect.height() - in[1], in[2], 0.0};
    v[3] -= screenOffset[3];
    for (int k = 0; k < 3; ++k)
        v[k] = (v[k] - screenOffset[k]) / scale;
    double rt[4][4], inverse[4][4];
    TransposeMatrix4(orientation, rt);
    InvertMatrix4(rt, inverse);
    double r[4];
    MultiplyMatrix4Vector(r, inverse, v);
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void TCrystal::CartesianToScreen(double v[4])
{
    double out[3];
    // The result goes to a separate array, and v[3] is left as the caller set it.
    CartesianToScreenXYZ(v, out);
    v[0] = out[0];
    v[1] = out[1];
    v[2] = out[2];
}

void TCrystal::ScreenToCartesian(double v[4])
{
    double out[3];
    ScreenToCartesianXYZ(v, out);
    v[0] = out[0];
    v[1] = out[1];
    v[2] = out[2];
}

void TCrystal::AddProjectedAtom(double x, double y, double z, double perspectiveDistance, double scaleFactor,
                                int index, double radius)
{
    // An atom that does not fit, or whose index is outside the cell, is dropped silently, so the
    // count never passes the capacity.
    if (!projectedAtoms || projectedAtomCount >= projectedAtomCapacity || !atoms || index < 0 || index >= atomCount)
        return;
    const double (*V)[4] = viewMatrix;
    // Rotation only; the translation column is added after scaling, further down.
    const double vx = V[0][0] * x + V[0][1] * y + V[0][2] * z;
    const double vy = V[1][0] * x + V[1][1] * y + V[1][2] * z;
    const double vz = V[2][0] * x + V[2][1] * y + V[2][2] * z;
    const TAtom& source = atoms[index];
    double rho = atomRadiusFactor * radius;
    // Without a usable radius, NaN included, the element table supplies one. Atomic numbers start
    // at 1 and the table at 0; a number outside the table gives radius 0.
    if (!(radius > 0.0)) {
        const int Z = source.atomicNumber;
        rho = atomRadiusFactor * ((Z >= 1 && Z <= kElementTableCount) ? ElementRadiusTable[Z - 1] : 0.0f);
    }
    TProjectedAtom& p = projectedAtoms[projectedAtomCount];
    p.atom = source;
    // The copy keeps the source atom's data but takes the position passed in, which may lie in
    // another cell of the block.
    p.atom.x = x;
    p.atom.y = y;
    p.atom.z = z;
    if (source.shape)
        p.atom.shape = CopyCoordinationShape(source.shape);
    p.viewX = vx;
    p.viewY = vy;
    p.viewZ = vz;
    p.index = index;
    p.crystal = this;
    double sx = vx * scaleFactor + V[0][3];
    double sy = vy * scaleFactor + V[1][3];
    const double depth = vz * scaleFactor + V[2][3];
    double R = scaleFactor * rho;
    // A distance near zero means no perspective. Otherwise position and radius grow with depth
    // around the translation point: distance 1000 and depth 100 give F = 1.1, so an atom 50 pixels
    // from that point moves to 55.
    if (std::fabs(perspectiveDistance) > 1e-6) {
        const double F = (depth + perspectiveDistance) / perspectiveDistance;
        sx = (sx - V[0][3]) * F + V[0][3];
        sy = (sy - V[1][3]) * F + V[1][3];
        R *= F;
    }
    p.screenX = sx;
    p.screenY = drawingRect.height() - sy;
    p.depth = depth;
    // The clamp brings huge or infinite radii into the range of the integer; NaN passes through it
    // and becomes 0 below.
    const double Rc = std::clamp(R, -2147483647.0, 2147483647.0);
    p.screenRadius = std::isfinite(Rc) ? static_cast<std::int32_t>(std::trunc(Rc)) : 0;
    p.state = source.state;
    p.group = source.refinementGroup;
    // Counted last, when the entry is complete.
    ++projectedAtomCount;
}

namespace {

// The direction [u v w] perpendicular to the planes (h k l), with the lengths
// of both; false for the zero vector, which has no direction.
bool PlaneNormalDirection(const TCrystal& x, const double hkl[4], TCellGeometry& cell, double d[4], double& length)
{
    CrystalCellGeometry(x, cell);
    ReciprocalToDirectComponents(cell, hkl, d);
    const double g = ::ReciprocalVectorLength(cell, hkl);
    length = ::DirectVectorLength(cell, d);
    // Written so that NaN fails as well; the callers then leave their vector untouched.
    return g > 0.0 && length > 0.0 && std::isfinite(g * length);
}

} // namespace

void TCrystal::ConvertHKLToUVW(double v[4]) const
{
    TCellGeometry cell;
    double d[4], l = 0.0;
    if (!PlaneNormalDirection(*this, v, cell, d, l))
        return;
    // The exact normal, scaled so that its smallest non-zero component is +-1;
    // the others may be fractional (a viewing direction needs no whole indices).
    double m = 10000.0;
    // Finds the smallest component that is not zero. In a cubic cell (4 2 0) has a normal along (4
    // 2 0), the smallest part is 2, and the result is [2 1 0]. Dividing by a positive value keeps
    // the signs.
    for (int k = 0; k < 3; ++k) {
        const double t = std::fabs(d[k] / l);
        if (t > 1e-9 && t < m) // rounding residue counts as zero
            m = t;
    }
    for (int k = 0; k < 3; ++k)
        v[k] = std::fabs(d[k] / l) > 1e-9 ? d[k] / l / m : 0.0;
    v[3] = 0.0;
}

void TCrystal::LatticeDirectionNearHKLNormal(double v[4]) const
{
    TCellGeometry cell;
    double d[4], l = 0.0;
    if (!PlaneNormalDirection(*this, v, cell, d, l))
        return;
    // The normal of a plane is a lattice direction only in special cells (in a
    // hexagonal cell (h k l) with l != 0 is not): the zone is the direction of
    // smallest indices within a quarter of a degree of the normal, else the
    // closest of the multiples tried. The bound keeps the zone's repeat, and so
    // the specimen cell built along it, of a size a calculation can hold.
    constexpr int kMaxZoneMultiple = 12;
    double largest = 0;
    for (int k = 0; k < 3; ++k)
        largest = std::max(largest, std::fabs(d[k]));
    // Scaling by the largest component makes it +-1, so at each multiple it rounds to that whole
    // number and the trial is never the zero vector.
    double best[3] = {d[0] / largest, d[1] / largest, d[2] / largest};
    double bestAngle = 1e9;
    // In a cubic cell (2 1 0) scales to (1, 0.5, 0). Multiple 1 rounds to [1 1 0], 18.4 degrees
    // off; multiple 2 gives [2 1 0] exactly and ends the search.
    for (int multiple = 1; multiple <= kMaxZoneMultiple; ++multiple) {
        double w[3];
        for (int k = 0; k < 3; ++k)
            w[k] = std::round(d[k] / largest * multiple);
        const double lw = ::DirectVectorLength(cell, w);
        if (!(lw > 0.0))
            continue;
        // Angles are measured with the cell's own metric, since the axes need not be
        // perpendicular. The clamp stops rounding from pushing the cosine out of the range of
        // acos.
        const double cosine = std::clamp(::DirectDotProduct(cell, w, d) / (lw * l), -1.0, 1.0);
        const double angle = std::acos(cosine) * 180.0 / M_PI;
        // A later multiple must be really better, so of two equal directions the one with smaller
        // indices stays.
        if (angle < bestAngle - 1e-9) {
            bestAngle = angle;
            std::copy(w, w + 3, best);
        }
        if (angle < 0.25)
            break;
    }
    // Smallest whole indices of that direction.
    long divisor = 0;
    // Starting from 0 works because gcd(0, n) is n; zero indices therefore do not affect the
    // divisor.
    for (int k = 0; k < 3; ++k)
        divisor = std::gcd(divisor, std::labs(std::lround(best[k])));
    for (int k = 0; k < 3; ++k)
        v[k] = divisor > 0 ? double(std::lround(best[k]) / divisor) : best[k];
    v[3] = 0.0;
}
