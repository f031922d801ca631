// The refinement crystal's view: the view matrix from a direction and the user's
// rotations, scale fitting, the drawn atoms of the block and their projection.
#include "crystal/model/CCrystal.h"
#include "crystal/model/BoxRotation.h"

#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"

#include <QRect>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Matrices for row vectors: (1, 0, 0) times the z matrix gives (c, s, 0), so a positive angle
// turns x towards y. Any axis other than 0 or 1 means z.
void Rotation(int axis, double c, double s, double R[4][4])
{
    const double X[4][4] = {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}};
    const double Y[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
    const double Z[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(R, axis == 0 ? X : axis == 1 ? Y : Z, sizeof X);
}

// O := O·R (3x3 part).
void PostMultiply(double O[4][4], const double R[4][4])
{
    // The product needs its own array, because O is read until the last element is done.
    double out[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += O[i][k] * R[k][j];
            out[i][j] = sum;
        }
    std::memcpy(O, out, sizeof out);
}

// Leaves out the fourth column, which is in pixels; callers scale this result first and add the
// offset afterwards.
double Row(const double V[4][4], int r, double x, double y, double z) { return V[r][0] * x + V[r][1] * y + V[r][2] * z; }

} // namespace

// Cramer's rule: x[c] is the determinant with column c replaced by b, divided by that of A. A must
// not be singular, and x must not overlap b, which is read again for the later columns.
void CCrystal::Solve3(const double A[3][3], const double b[3], double x[3])
{
    auto det3 = [](const double M[3][3]) {
        return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
               M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    };
    const double det = det3(A);
    for (int c = 0; c < 3; ++c) {
        double M[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                M[r][k] = k == c ? b[r] : A[r][k];
        x[c] = det3(M) / det;
    }
}

// Rebuilds the part of the view matrix that takes cell coordinates to view axes. The offsets in
// the fourth column are left alone, so CenterModel has to follow before anything is projected.
void CCrystal::ApplyOrientation()
{
    // V = (M·O)^T: V[i][j] = sum_k M[j][k]·O[k][i].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += mCartesianMatrix[j][k] * mOrientation[k][i];
            mViewMatrix[i][j] = sum;
        }
    mViewMatrix[3][0] = mViewMatrix[3][1] = mViewMatrix[3][2] = 0;
    mViewMatrix[3][3] = 1;
}

// Rebuilds the orientation from scratch, discarding the user's rotations. It turns d onto the
// depth axis by two rotations, twists about that axis until a points right, and then fits the
// scale. A zero direction skips the first two turns.
void CCrystal::CalculateViewMatrix(const TVector& d)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            mOrientation[i][j] = i == j;
    ApplyOrientation();
    const double vx = Row(mViewMatrix, 0, d.x, d.y, d.z), vy = Row(mViewMatrix, 1, d.x, d.y, d.z),
                 vz = Row(mViewMatrix, 2, d.x, d.y, d.z);
    const double r = std::sqrt(vx * vx + vy * vy + vz * vz), rho = std::sqrt(vx * vx + vy * vy);
    const double pi = 2.0 * double(std::asin(1.0f));
    double theta = 0, phi = 0;
    // The angles are the direction's spherical ones: a view vector of (1, 1, 0) has phi 45 and
    // theta 90 degrees. Directions with a zero x or y component get phi directly, and a vector
    // along the depth axis never reaches a division by rho.
    if (vx != 0 && vy != 0) {
        theta = std::acos(vz / r);
        phi = std::acos(vx / rho);
        // acos covers 0 to pi only, so the sign of vy chooses the half plane.
        if (vy <= 0)
            phi = -phi;
    } else if (vx != 0) {
        theta = std::acos(vz / r);
        phi = vx > 0 ? 0 : pi;
    } else if (vy != 0) {
        theta = std::acos(vz / r);
        phi = vy > 0 ? pi / 2 : -pi / 2;
    } else if (vz < 0) {
        // Straight down the depth axis the other way: turn over, or -c would look like +c.
        theta = pi;
    }
    double R[4][4];
    // Turning by -phi about z brings the vector into the x-z plane, and -theta about y then lifts
    // it onto +z; the reverse order would miss.
    Rotation(2, std::cos(float(-phi)), std::sin(float(-phi)), R);
    PostMultiply(mOrientation, R);
    Rotation(1, std::cos(float(-theta)), std::sin(float(-theta)), R);
    PostMultiply(mOrientation, R);
    ApplyOrientation();
    // The a axis to the right.
    const double w = mViewMatrix[0][0], h = mViewMatrix[1][0], c = std::sqrt(w * w + h * h);
    double psi;
    if (std::fabs(w) < 0.01 && std::fabs(h) < 0.01)
        psi = 0;
    else if (std::fabs(h) < 0.01)
        psi = w > 0 ? 0 : pi;
    else if (std::fabs(w) >= 0.01)
        psi = h > 0 ? -std::acos(w / c) : std::acos(w / c);
    else
        psi = h > 0 ? -pi / 2 : pi / 2;
    // A turn about the depth axis leaves the chosen direction where the first two rotations put
    // it.
    Rotation(2, std::cos(float(psi)), std::sin(float(psi)), R);
    PostMultiply(mOrientation, R);
    ApplyOrientation();
    FitToView();
}

// Chooses the scale at which the whole block fills 95 percent of the tighter side, times fZoom.
// The larger projected extent is tested against both sides: extents 10 and 20 in a 400 by 300
// rectangle give 0.95 · 300 / 20 = 14.25 pixels per unit.
void CCrystal::FitToView()
{
    double lower[3], upper[3];
    BoxCorners(lower, upper);
    const double n[3] = {upper[0] - lower[0], upper[1] - lower[1], upper[2] - lower[2]};
    // Summing the absolute contributions of the three edges gives the full width of the projected
    // box, oblique cells included.
    const double ex = std::fabs(n[0] * mViewMatrix[0][0]) + std::fabs(n[1] * mViewMatrix[0][1]) +
                      std::fabs(n[2] * mViewMatrix[0][2]);
    const double ey = std::fabs(n[0] * mViewMatrix[1][0]) + std::fabs(n[1] * mViewMatrix[1][1]) +
                      std::fabs(n[2] * mViewMatrix[1][2]);
    const double e = std::max(ex, ey);
    const double f = std::min(0.95 * mModelWidth / e, 0.95 * mModelHeight / e) * fZoom;
    // An empty rectangle or box gives no scale; keep the last usable one.
    if (f > 0 && std::isfinite(f)) {
        mAngstromPerPixel = float(1.0 / f);
        mPixelsPerAngstrom = float(f);
    }
    CenterModel();
}

// Fills the fourth column so that the block's middle lands in the middle of the rectangle, moved
// by the pan. The scale and the 3x3 part must be current.
void CCrystal::CenterModel()
{
    double lower[3], upper[3];
    BoxCorners(lower, upper);
    const float cx = float(0.5 * (lower[0] + upper[0])), cy = float(0.5 * (lower[1] + upper[1])),
                cz = float(0.5 * (lower[2] + upper[2]));
    const float p = 1.0f / mAngstromPerPixel;
    auto along = [&](int r) { return float(mViewMatrix[r][0]) * cx + float(mViewMatrix[r][1]) * cy + float(mViewMatrix[r][2]) * cz; };
    // Offsets are whole pixels: width 400, a centre at 5 along view x and 20 pixels per unit give
    // 200 - 100 = 100 before panning.
    mViewMatrix[0][3] = RoundFloatToInt(float(mModelWidth / 2) - along(0) * p + mPanX);
    mViewMatrix[1][3] = RoundFloatToInt(float(mModelHeight / 2) - along(1) * p + mPanY);
    // Panning has no part in depth; the block's middle sits at depth 0 before rounding.
    mViewMatrix[2][3] = RoundFloatToInt(-along(2) * p);
    // The copy serves CartesianToScreenPoint and its inverse, which work from the orientation and
    // not from the view matrix.
    for (int i = 0; i < 3; ++i)
        mScreenOrigin[i] = mViewMatrix[i][3];
    mScreenOrigin[3] = 0;
}

// Corners are in cell units, so the upper one is simply the number of cells along each axis.
void CCrystal::BoxCorners(double lower[3], double upper[3]) const
{
    lower[0] = lower[1] = lower[2] = 0;
    upper[0] = mCellsA;
    upper[1] = mCellsB;
    upper[2] = mCellsC;
}

// Takes radians. Multiplying on the right turns the model about the screen's axes, not the
// crystal's. The scale is not refitted, so the model keeps its size while turning.
void CCrystal::RotateOrientation(int axis, float angle)
{
    double R[4][4];
    Rotation(axis, std::cos(angle), std::sin(angle), R);
    PostMultiply(mOrientation, R);
    ApplyOrientation();
    CenterModel();
    UpdateProjection();
}

void CCrystal::RotateAboutVector(const FPoint3D& axis, float degrees)
{
    const double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // Written this way round so that a NaN length is rejected together with zero.
    if (!(len > 0))
        return;
    const double u = axis.x / len, v = axis.y / len, w = axis.z / len;
    const float rad = float(degrees * M_PI / 180.0);
    const double c = std::cos(rad), s = std::sin(rad);
    // The sine terms have the opposite sign to those in Rotation: for the axis (0, 0, 1) the same
    // positive angle turns the model the other way from RotateAboutAxis(2).
    const double R[4][4] = {{u * u + (1 - u * u) * c, u * v * (1 - c) - w * s, u * w * (1 - c) + v * s, 0},
                            {u * v * (1 - c) + w * s, v * v + (1 - v * v) * c, v * w * (1 - c) - u * s, 0},
                            {u * w * (1 - c) - v * s, v * w * (1 - c) + u * s, w * w + (1 - w * w) * c, 0},
                            {0, 0, 0, 1}};
    PostMultiply(mOrientation, R);
    ApplyOrientation();
    CenterModel();
    UpdateProjection();
}

void CCrystal::RotateAboutAxis(int axis, float degrees) { RotateOrientation(axis, float(degrees * M_PI / 180.0)); }

// One pixel of movement is a tenth of a degree. Sideways movement turns about the vertical axis
// and vertical movement about the horizontal one; with aboutZ the two combine, so dx = 30 and dy =
// -10 give 4 degrees.
void CCrystal::RotateByMouse(int dx, int dy, bool aboutZ)
{
    const float step = float(0.1 * M_PI / 180.0);
    if (aboutZ) {
        if (dx - dy != 0)
            RotateOrientation(2, float(dx - dy) * step);
        return;
    }
    if (dx != 0)
        RotateOrientation(1, float(dx) * step);
    if (dy != 0)
        RotateOrientation(0, float(dy) * step);
}

// Relative zoom. fZoom takes the same factor as the scale, so a later FitToView returns to this
// magnification: a factor of 2 halves mAngstromPerPixel and doubles fZoom.
void CCrystal::Zoom(float factor)
{
    if (!(factor > 0))
        return;
    mAngstromPerPixel /= factor;
    fZoom *= factor;
    mPixelsPerAngstrom = 1.0f / mAngstromPerPixel;
    CenterModel();
    UpdateProjection();
    Invalidate();
}

// Absolute zoom, measured against the fitted size, hence the refit where Zoom just rescales.
void CCrystal::SetZoom(float zoom)
{
    fZoom = zoom;
    FitToView();
    UpdateProjection();
    Invalidate();
}

// The pan adds up over calls. A positive dy moves the model up, because view y is counted from the
// bottom edge in ModelToScreen.
void CCrystal::Offset(int dx, int dy)
{
    mPanX += float(dx);
    mPanY += float(dy);
    CenterModel();
    UpdateProjection();
}

// Changes the stored values alone; the picture follows at the next fit and projection.
void CCrystal::ResetZoomAndPan()
{
    fZoom = 1.0f;
    mPanX = mPanY = 0.0f;
}

// A new rectangle changes scale and offsets but not the atoms, so the display list is reprojected
// and not rebuilt.
void CCrystal::SetModelRect(const QRect& rect)
{
    mModelRect = QRectToIntRect(rect);
    mModelWidth = std::int16_t(mModelRect.right - mModelRect.left);
    mModelHeight = std::int16_t(mModelRect.bottom - mModelRect.top);
    FitToView();
    UpdateProjection();
}

// Resets the zoom but keeps the pan. The matrix is computed before BuildModel, which projects with
// it.
void CCrystal::SetViewDirection(const TVector& d)
{
    fZoom = 1.0f;
    mViewDirection = d;
    CalculateViewMatrix(d);
    BuildModel();
    Invalidate();
}

// Sizes the display array for the block and empties it, so BuildModel must follow. Counts below 1
// become 1. On refusal the old array and block stay as they were.
bool CCrystal::SetNumberOfUnitCells(short na, short nb, short nc)
{
    na = std::max<short>(1, na);
    nb = std::max<short>(1, nb);
    nc = std::max<short>(1, nc);
    long long extra = 0;
    for (int i = 0; i < mNumberOfCellAtoms; ++i) {
        const TAtom& t = mUnitCellAtoms[i];
        // An atom with z coordinates near 0 can need 2^z - 1 copies on the far faces: one on a
        // face, three on an edge, seven at a corner.
        const int zeros = (std::fabs(t.x) < 0.001) + (std::fabs(t.y) < 0.001) + (std::fabs(t.z) < 0.001);
        extra += (1 << zeros) - 1;
    }
    // Every atom once per cell plus the copies that close the far faces;
    // sized in 64 bits so that a large block is refused rather than wrapped.
    const long long cells = (long long)na * nb * nc;
    // An upper bound, since the copies are charged to all cells: one corner atom in a 2 by 2 by 2
    // block reserves 8 + 56 = 64 places, while 27 are drawn.
    const long long needed = cells * (long long)mNumberOfAtoms + extra * cells;
    if (needed > 4000000LL) {
        ShowMessage("Too many atoms to draw: choose fewer unit cells");
        return false;
    }
    auto* fresh = new (std::nothrow) TProjectedAtom[std::max<long long>(1, needed)];
    if (!fresh) {
        ShowMessage("Too many atoms to draw: choose fewer unit cells");
        return false;
    }
    // The old array goes only after the new one exists.
    delete[] mDisplayAtoms;
    mDisplayAtoms = fresh;
    mDisplayCapacity = int(std::max<long long>(1, needed));
    mNumberOfDisplayAtoms = 0;
    mCellsA = na;
    mCellsB = nb;
    mCellsC = nc;
    return true;
}

// Recreates the display list from mUnitCellAtoms, needed whenever atoms or block change. It relies
// on the room reserved by SetNumberOfUnitCells and on a current view matrix.
void CCrystal::BuildModel()
{
    ComputeCellFaces();
    mNumberOfDisplayAtoms = 0;
    const double p = 1.0 / mAngstromPerPixel;
    const double n[3] = {double(mCellsA), double(mCellsB), double(mCellsC)};
    auto clean = [](double v) { return std::fabs(v) < 1e-5 ? 0.0 : v; };
    for (int l = 0; l < mCellsC; ++l)
        for (int i = 0; i < mCellsB; ++i)
            for (int j = 0; j < mCellsA; ++j)
                for (int k = 0; k < mNumberOfAtoms; ++k) {
                    const TAtom& t = mUnitCellAtoms[k];
                    // Tiny values become exactly 0 here so that the face test below can compare
                    // with == 0.0.
                    const double q[3] = {clean(j + t.x), clean(i + t.y), clean(l + t.z)};
                    const float radius = float(t.radius);
                    AddDisplayAtom(q[0], q[1], q[2], p, k, radius);
                    // Atoms on the lower faces are repeated on the upper ones.
                    for (int mask = 1; mask < 8; ++mask) {
                        bool onAll = true;
                        double c[3] = {q[0], q[1], q[2]};
                        for (int b = 0; b < 3; ++b)
                            if (mask & (1 << b)) {
                                onAll = onAll && q[b] == 0.0;
                                c[b] = n[b];
                            }
                        if (onAll)
                            AddDisplayAtom(c[0], c[1], c[2], p, k, radius);
                    }
                }
    SortDisplayAtomsByDepth();
}

// Expects cell coordinates in a.atom and p in pixels per unit. The screen values have y pointing
// up and do not include the rectangle's position.
void CCrystal::ProjectDisplayAtom(TProjectedAtom& a, double p) const
{
    const double (*V)[4] = mViewMatrix;
    const double x = a.atom.x, y = a.atom.y, z = a.atom.z;
    a.viewX = Row(V, 0, x, y, z);
    a.viewY = Row(V, 1, x, y, z);
    a.viewZ = Row(V, 2, x, y, z);
    a.screenX = RoundToInt(a.viewX * p + V[0][3]);
    a.screenY = RoundToInt(a.viewY * p + V[1][3]);
    a.depth = RoundToInt(a.viewZ * p + V[2][3]);
    a.screenRadius = RoundToInt(a.atom.radius * mAtomRadiusFactor * p);
}

void CCrystal::AddDisplayAtom(double x, double y, double z, double p, int k, float)
{
    // A full array drops further atoms silently instead of writing past the end.
    if (mNumberOfDisplayAtoms >= mDisplayCapacity)
        return;
    TProjectedAtom& a = mDisplayAtoms[mNumberOfDisplayAtoms++];
    a.atom = mUnitCellAtoms[k];
    a.atom.x = x;
    a.atom.y = y;
    a.atom.z = z;
    // The index leads from a drawn copy back to its source atom, and sorting does not disturb it.
    // State and group are copies, so later changes in mUnitCellAtoms show after a rebuild.
    a.index = k;
    a.state = mUnitCellAtoms[k].state;
    a.group = mUnitCellAtoms[k].refinementGroup;
    ProjectDisplayAtom(a, p);
}

// Reprojects the existing display atoms after a change of view. They hold their own coordinates,
// so moved atoms need BuildModel instead.
void CCrystal::UpdateProjection()
{
    ComputeCellFaces();
    const double p = 1.0 / mAngstromPerPixel;
    for (int i = 0; i < mNumberOfDisplayAtoms; ++i)
        ProjectDisplayAtom(mDisplayAtoms[i], p);
    SortDisplayAtomsByDepth();
    UpdateRegion(true);
}

// Shell sort in place, ascending by depth; ten atoms use gaps 5, 2 and 1. With fewer than two
// atoms the gap starts at 0 and nothing happens. Atoms of equal depth may change places.
void CCrystal::SortDisplayAtomsByDepth()
{
    const int n = mNumberOfDisplayAtoms;
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i - gap; j >= 0 && mDisplayAtoms[j].depth > mDisplayAtoms[j + gap].depth; j -= gap)
                std::swap(mDisplayAtoms[j], mDisplayAtoms[j + gap]);
}

// Takes cell coordinates and returns window coordinates with y pointing down: top 10, height 300
// and a view y of 40 give 270.
void CCrystal::ModelToScreen(const FPoint3D& q, double out[2]) const
{
    const int x = RoundToInt(Row(mViewMatrix, 0, q.x, q.y, q.z) / mAngstromPerPixel + mViewMatrix[0][3]);
    const int y = RoundToInt(Row(mViewMatrix, 1, q.x, q.y, q.z) / mAngstromPerPixel + mViewMatrix[1][3]);
    out[0] = mModelRect.left + x;
    out[1] = mModelRect.top + mModelHeight - y;
}

// Takes Cartesian coordinates, so the orientation alone applies and not the cell matrix. Unlike
// ModelToScreen it neither rounds nor adds the rectangle's left and top. The offsets come from the
// last CenterModel.
void CCrystal::CartesianToScreenPoint(const TVector& v, double out[3])
{
    mPixelsPerAngstrom = 1.0f / mAngstromPerPixel;
    const double s = mPixelsPerAngstrom;
    const int H = mModelRect.bottom - mModelRect.top;
    double w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = (mOrientation[0][i] * v.x + mOrientation[1][i] * v.y + mOrientation[2][i] * v.z) * s + mScreenOrigin[i];
    out[0] = w[0];
    out[1] = H - w[1];
    out[2] = w[2];
}

void CCrystal::CartesianToScreen(TVector& v)
{
    double out[3];
    CartesianToScreenPoint(v, out);
    v.x = out[0];
    v.y = out[1];
    v.z = out[2];
}

// Undoes CartesianToScreenPoint in reverse order: flip, offset, scale, then rotation. With H =
// 300, an offset of 100 and 20 pixels per unit, a screen y of 140 gives (300 - 140 - 100) / 20 =
// 3.
void CCrystal::ScreenToCartesianPoint(const double in[3], double out[3])
{
    mPixelsPerAngstrom = 1.0f / mAngstromPerPixel;
    const double s = mPixelsPerAngstrom;
    const int H = mModelRect.bottom - mModelRect.top;
    const double w[3] = {(in[0] - mScreenOrigin[0]) / s, (H - in[1] - mScreenOrigin[1]) / s,
                         (in[2] - mScreenOrigin[2]) / s};
    double Ot[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Ot[i][j] = mOrientation[j][i];
    // The transposed orientation is the matrix the forward direction multiplies by; as a product
    // of rotations it can be solved.
    Solve3(Ot, w, out);
}

void CCrystal::ScreenToCartesian(double v[3])
{
    const double in[3] = {v[0], v[1], v[2]};
    ScreenToCartesianPoint(in, v);
}

// Projects the six faces of the block with the same scale and offsets as the atoms, so it has to
// run again after each change of view or block.
void CCrystal::ComputeCellFaces()
{
    double lo[3], hi[3];
    BoxCorners(lo, hi);
    // Corners of each face as (x, y, z) picks of lower (0) or upper (1); outward normals.
    static const int kCorners[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}};
    const double inv = 1.0 / mAngstromPerPixel;
    for (int f = 0; f < 6; ++f) {
        TCellFace& face = mFaces[f];
        float sum[3] = {0, 0, 0};
        for (int c = 0; c < 4; ++c) {
            double q[3];
            for (int a = 0; a < 3; ++a) {
                q[a] = kCorners[f][c][a] ? hi[a] : lo[a];
                sum[a] += float(q[a]);
            }
            for (int r = 0; r < 3; ++r)
                face.corners[c][r] = Row(mViewMatrix, r, q[0], q[1], q[2]) * inv + mViewMatrix[r][3];
        }
        for (int a = 0; a < 3; ++a)
            face.centroid[a] = sum[a] / 4.0f;
        const double* P0 = face.corners[0];
        const double* P1 = face.corners[1];
        const double* P2 = face.corners[2];
        const double u[3] = {P1[0] - P0[0], P1[1] - P0[1], P1[2] - P0[2]};
        const double v[3] = {P2[0] - P1[0], P2[1] - P1[1], P2[2] - P1[2]};
        // Cross product of two successive edges, so the corner order in kCorners decides which way
        // the normal points. Its length is the projected face's area, not 1.
        face.normal[0] = u[1] * v[2] - u[2] * v[1];
        face.normal[1] = u[2] * v[0] - u[0] * v[2];
        face.normal[2] = u[0] * v[1] - u[1] * v[0];
        for (auto& corner : face.corners) {
            corner[0] += mModelRect.left;
            // Here y still points up, so top is subtracted: H - (y - top) equals the top + H - y
            // of ModelToScreen.
            corner[1] -= mModelRect.top;
        }
    }
    SortCellFaces();
}

// Reorders mFaces itself, so a slot does not identify a face afterwards; ComputeCellFaces refills
// all six from its table before sorting again.
void CCrystal::SortCellFaces()
{
    for (int gap : {3, 1})
        for (int i = gap; i < 6; ++i)
            for (int j = i - gap; j >= 0 && mFaces[j].centroid[2] > mFaces[j + gap].centroid[2]; j -= gap)
                std::swap(mFaces[j], mFaces[j + gap]);
}

// Changes the atoms' coordinates, whereas RotateOrientation turns the view. The source crystal is
// not passed along, so RefreshFromRefinement replaces the turned positions.
void CCrystal::RotateAtoms(float degrees, int axis)
{
    // The bounded specimen's cut turns its atoms by this rule: the preview
    // shows them where the cut puts them, oblique cells included.
    TurnAtomsInBox(mUnitCellAtoms, mNumberOfAtoms, mCell, degrees, axis);
    // The display list holds copies of the old positions and must be rebuilt; UpdateProjection
    // then also updates the region, which BuildModel does not.
    BuildModel();
    UpdateProjection();
}
