// The drawn block of na x nb x nc unit cells and its section plane.
#include <QString>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/Alerts.h"
#include "core/Matrix4.h"
#include "core/PlaneGeometry.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TPlane.h"

namespace {

// Upper bounds of the drawn block: cells per axis and records in total.
constexpr std::int64_t kMaxCellsPerAxis = 1000;
constexpr std::int64_t kMaxDrawnRecords = 4'000'000;

// Counts how many of the three coordinates lie within limit of zero: (0, 0.5, 0) gives 2. A
// coordinate near 1 is not counted.
int ZeroCoordinates(const TAtom& a, double limit)
{
    return (std::fabs(a.x) < limit) + (std::fabs(a.y) < limit) + (std::fabs(a.z) < limit);
}

} // namespace

// An upper estimate, not the exact count: each cell is charged for the boundary copies, although
// BuildModel adds them only where the summed coordinate is zero. One atom at the origin in a 2 x 2
// x 2 block gives 8 cells x 8 records = 64, while 27 are drawn. Zero cells give 0 and a count
// outside the bounds gives -1, so callers must test the sign. The arithmetic is 64-bit because
// 1000 cells on each axis already make a thousand million.
std::int64_t TCrystal::DrawnRecordCapacity(std::int64_t na, std::int64_t nb, std::int64_t nc) const
{
    if (na < 0 || nb < 0 || nc < 0 || na > kMaxCellsPerAxis || nb > kMaxCellsPerAxis || nc > kMaxCellsPerAxis)
        return -1;
    // Each zero coordinate can add copies on the upper faces: 2^k - 1 for k of them.
    std::int64_t perCell = 0;
    // The tolerance here, 0.001, is wider than the 1e-5 that BuildModel snaps with, so an atom
    // near a face has room reserved even if it gets no copy.
    for (int i = 0; i < atomCount; ++i)
        perCell += 1 + ((1 << ZeroCoordinates(atoms[i], 0.001)) - 1);
    return na * nb * nc * perCell;
}

// Leaves the crystal untouched, so it can be asked before a change. The message is optional and is
// written only on refusal.
bool TCrystal::CanDrawUnitCells(int na, int nb, int nc, QString* message) const
{
    const std::int64_t capacity = DrawnRecordCapacity(na, nb, nc);
    // The lower test is needed because -1, the answer for a cell count out of bounds, would
    // otherwise pass as a small capacity.
    if (capacity >= 0 && capacity <= kMaxDrawnRecords)
        return true;
    if (message)
        *message = QString("Cannot draw %1 x %2 x %3 unit cells: at most %4 cells along each axis and %5 drawn "
                           "atoms are supported.")
                       .arg(na).arg(nb).arg(nc).arg(kMaxCellsPerAxis).arg(kMaxDrawnRecords);
    return false;
}

// Starts the record array afresh; the old records are given up, so BuildModel has to run before
// there is anything to draw. Both callers in this code keep capacity within kMaxDrawnRecords,
// which is what lets it fit the 32-bit field.
void TCrystal::AllocateDrawnRecords(std::int64_t capacity)
{
    ReplaceProjectedAtoms(nullptr, 0);
    // The capacity stays 0 until the new block is in place, so it never promises room that is not
    // there.
    projectedAtomCapacity = 0;
    if (capacity > 0) {
        TProjectedAtom* block = new (std::nothrow) TProjectedAtom[static_cast<std::size_t>(capacity)];
        CheckCrystalAllocation(this, block);
        ReplaceProjectedAtoms(block, 0);
        projectedAtomCapacity = static_cast<std::int32_t>(capacity);
    }
}

// A refused request changes nothing: the old cell counts and records stay as they were. An
// accepted one sizes the array but does not fill it.
void TCrystal::SetNumberOfUnitCells(int na, int nb, int nc)
{
    QString refusal;
    if (!CanDrawUnitCells(na, nb, nc, &refusal)) {
        ShowAlert(refusal);
        return;
    }
    AllocateDrawnRecords(DrawnRecordCapacity(na, nb, nc));
    cellsA = na;
    cellsB = nb;
    cellsC = nc;
}

// Rebuilds the plane, the cell outline and the atom records from the current cells and atoms. A
// plane already placed for these indices keeps its offset; a new or changed one starts at the
// block's centre.
void TCrystal::BuildModel()
{
    if (showPlane) {
        if (SectionPlanePlaced())
            RecutSectionPlane();
        else
            BuildSectionPlane();
    }
    const double persp = double(scale) * perspective;
    BuildUnitCellOutline();
    projectedAtomCount = 0;
    // Atoms edited or moved since the block was sized may now sit on cell faces,
    // edges or corners and need more boundary copies than the array holds.
    const std::int64_t needed = atoms ? DrawnRecordCapacity(cellsA, cellsB, cellsC) : 0;
    // A result of -1 never passes the first test, as the capacity is not negative. If the need is
    // above the limit the present array is kept and add() drops what does not fit.
    if (needed > projectedAtomCapacity && needed <= kMaxDrawnRecords)
        AllocateDrawnRecords(needed);
    if (!projectedAtoms || !atoms)
        return;
    const double na = cellsA, nb = cellsB, nc = cellsC;
    // Every record goes through here so the block can never overflow.
    auto add = [&](double X, double Y, double Z, int j) {
        if (projectedAtomCount < projectedAtomCapacity)
            AddProjectedAtom(X, Y, Z, persp, scale, j, atoms[j].radius);
    };
    for (int k = 0; k < cellsC; ++k)
        for (int l = 0; l < cellsB; ++l)
            for (int i = 0; i < cellsA; ++i)
                for (int j = 0; j < atomCount; ++j) {
                    const TAtom& a = atoms[j];
                    double X = i + a.x, Y = l + a.y, Z = k + a.z;
                    // Snapping to exactly 0.0 lets the boundary tests below compare with == and
                    // puts rounding leftovers such as 1e-7 on the face itself.
                    if (std::fabs(X) < 1e-5)
                        X = 0.0;
                    if (std::fabs(Y) < 1e-5)
                        Y = 0.0;
                    if (std::fabs(Z) < 1e-5)
                        Z = 0.0;
                    add(X, Y, Z, j);
                    // An atom on a lower face is repeated on the opposite face of the whole block,
                    // not of its own cell. In a 2 x 1 x 1 block an atom at (0, 0.5, 0.5) is drawn
                    // at x = 0 and 1 from its two cells, and the copy from the first cell closes
                    // the block at x = 2.
                    const bool zx = X == 0.0, zy = Y == 0.0, zz = Z == 0.0;
                    // The cases run from the most zeros to the fewest, since a corner atom would
                    // also satisfy the edge and face tests. They add 7, 3 or 1 copies.
                    if (zx && zy && zz) {
                        add(na, 0, 0, j);
                        add(na, nb, 0, j);
                        add(0, nb, 0, j);
                        add(0, 0, nc, j);
                        add(na, 0, nc, j);
                        add(0, nb, nc, j);
                        add(na, nb, nc, j);
                    } else if (zx && zy) {
                        add(na, Y, Z, j);
                        add(X, nb, Z, j);
                        add(na, nb, Z, j);
                    } else if (zx && zz) {
                        add(na, Y, 0, j);
                        add(0, Y, nc, j);
                        add(na, Y, nc, j);
                    } else if (zy && zz) {
                        add(X, nb, 0, j);
                        add(X, nb, nc, j);
                        add(X, 0, nc, j);
                    } else if (zx) {
                        add(na, Y, Z, j);
                    } else if (zy) {
                        add(X, nb, Z, j);
                    } else if (zz) {
                        add(X, Y, nc, j);
                    }
                }
    // Must follow the loop, because the copies are appended beside their source atom without
    // regard to depth.
    SortByDepth();
}

namespace {

// The polygon where the plane n.p = d cuts the block, right-handed about n;
// fewer than 3 points means none.
std::vector<FPoint3D> CutBlock(double na, double nb, double nc, const TPlaneEquation& plane)
{
    const double E[12][2][3] = {
        {{0, 0, 0}, {na, 0, 0}},    {{0, 0, 0}, {0, nb, 0}},    {{0, nb, 0}, {na, nb, 0}},
        {{na, 0, 0}, {na, nb, 0}},  {{0, 0, 0}, {0, 0, nc}},    {{na, 0, 0}, {na, 0, nc}},
        {{na, nb, 0}, {na, nb, nc}}, {{0, nb, 0}, {0, nb, nc}}, {{0, 0, nc}, {na, 0, nc}},
        {{0, 0, nc}, {0, nb, nc}},  {{0, nb, nc}, {na, nb, nc}}, {{na, 0, nc}, {na, nb, nc}},
    };
    std::vector<FPoint3D> pts;
    for (const auto& e : E) {
        TSegment3D seg{{e[0][0], e[0][1], e[0][2]}, {e[1][0], e[1][1], e[1][2]}};
        FPoint3D p;
        // Any answer other than 1 gives no corner for this edge; the neighbouring edges supply the
        // polygon's points.
        if (IntersectSegmentPlane(seg, plane, p) != 1)
            continue;
        // Comes before the range test, so that a corner at -0.0004 becomes 0 instead of being
        // thrown out as lying outside the block.
        for (double* c : {&p.x, &p.y, &p.z})
            if (std::fabs(*c) < 0.001)
                *c = 0.0;
        if (p.x < 0 || p.x > na || p.y < 0 || p.y > nb || p.z < 0 || p.z > nc)
            continue;
        pts.push_back(p);
    }
    SortCornersAboutNormal(pts, plane.normal);
    if (pts.size() < 3)
        return {};
    return pts;
}

} // namespace

namespace {

// Three zero indices define no direction; plane is then left unset and the caller must not use it.
bool PlaneNormal(const double idx[4], TPlaneEquation& plane)
{
    if (idx[0] == 0.0 && idx[1] == 0.0 && idx[2] == 0.0)
        return false;
    PlaneFromNormal(plane, idx[0], idx[1], idx[2]);
    return true;
}

} // namespace

// Stores the polygon when it has at least 3 corners; answers whether it did.
static bool StorePlanePolygon(TCrystal& crystal, const TPlaneEquation& plane, double offset)
{
    // The block and the plane are both in cell units here, so coordinates run from 0 to the cell
    // count on each axis.
    const std::vector<FPoint3D> pts = CutBlock(crystal.cellsA, crystal.cellsB, crystal.cellsC, plane);
    // Nothing has been written yet, so a failed cut keeps the earlier offset, centre and corner
    // count. Callers that want the old polygon gone set the count to 0 first.
    if (pts.size() < 3)
        return false;
    const int n = static_cast<int>(std::min<std::size_t>(pts.size(), 12));
    for (int i = 0; i < n; ++i) {
        crystal.planeVertices[i][0] = pts[i].x;
        crystal.planeVertices[i][1] = pts[i].y;
        crystal.planeVertices[i][2] = pts[i].z;
        crystal.planeVertices[i][3] = 0.0;
    }
    crystal.planeVertexCount = static_cast<std::int16_t>(n);
    crystal.planeOffset = static_cast<float>(offset);
    // Records which indices the offset belongs to. SectionPlanePlaced compares against this copy
    // to tell a placed plane from one whose indices have since changed.
    std::copy(crystal.planeIndices, crystal.planeIndices + 3, crystal.planeOffsetIndices);
    double cx = 0, cy = 0, cz = 0;
    for (int i = 0; i < n; ++i) {
        cx += pts[i].x;
        cy += pts[i].y;
        cz += pts[i].z;
    }
    // The centre is the mean of the corners, and n is at least 3 here.
    crystal.planeCentre[0] = cx / n;
    crystal.planeCentre[1] = cy / n;
    crystal.planeCentre[2] = cz / n;
    return true;
}

void TCrystal::BuildSectionPlane()
{
    planeVertexCount = 0;
    TPlaneEquation plane;
    if (!PlaneNormal(planeIndices, plane))
        return;
    const FPoint3D n = plane.normal;
    // Puts the plane through the middle of the block, since n.p at the centre is half of this sum.
    // With the normal (1, 0, 0) and 4 cells along a, d = 2.
    const double d = (cellsA * n.x + cellsB * n.y + cellsC * n.z) / 2.0;
    SetPlaneDistance(plane, d);
    StorePlanePolygon(*this, plane, d);
}

// Asks whether the stored offset was made for the present indices, not whether a polygon is
// visible: a plane that misses the block still counts as placed.
bool TCrystal::SectionPlanePlaced() const
{
    const bool none = planeIndices[0] == 0.0 && planeIndices[1] == 0.0 && planeIndices[2] == 0.0;
    return !none && std::equal(planeIndices, planeIndices + 3, planeOffsetIndices);
}

// The placed plane cut again out of the block as it is now (other cells, same offset).
void TCrystal::RecutSectionPlane()
{
    planeVertexCount = 0;
    TPlaneEquation plane;
    if (!PlaneNormal(planeIndices, plane))
        return;
    const double d = planeOffset;
    SetPlaneDistance(plane, d);
    StorePlanePolygon(*this, plane, d);
}

namespace {

// Moves the plane along its normal by 0.1 in the unit of DirectVectorLength, outward for direction
// 1 and inward for -1. The step is taken in real length, so it does not depend on the size of the
// cell.
void StepSectionPlane(TCrystal& crystal, double direction)
{
    crystal.planeVertexCount = 0;
    TPlaneEquation plane;
    if (!PlaneNormal(crystal.planeIndices, plane))
        return;
    const double d = crystal.planeOffset;
    // The point d times the normal; its length L is what the step lengthens or shortens.
    const double foot[3] = {d * plane.normal.x, d * plane.normal.y, d * plane.normal.z};
    const double L = crystal.DirectVectorLength(foot);
    // Written as a negated comparison so that NaN is caught too; a zero L would make the division
    // below meaningless.
    if (!(L > 0.0) || !std::isfinite(L))
        return;
    // Scales the offset so that L changes by 0.1. With L = 5 and d = 2 an outward step gives 1.02
    // x 2 = 2.04, and the length becomes 5.1.
    const double next = (1.0 + direction * 0.1 / L) * d;
    if (direction < 0 && next <= 0.0)
        return;
    SetPlaneDistance(plane, next);
    if (!StorePlanePolygon(crystal, plane, next))
        crystal.planeVertexCount = 0; // offset kept: the plane is hidden until it comes back
}

} // namespace

void TCrystal::MoveSectionPlaneInward() { StepSectionPlane(*this, -1.0); }
void TCrystal::MoveSectionPlaneOutward() { StepSectionPlane(*this, 1.0); }

// Takes over the cell constants together with the values derived from them, so these agree without
// being recalculated. Atoms, cell counts and matrices are not copied; the matrices have to be
// recalculated by whoever needs them for the new cell.
void TCrystal::CopyCellFrom(const TCrystal& source)
{
    a = source.a; b = source.b; c = source.c;
    alpha = source.alpha; beta = source.beta; gamma = source.gamma;
    volume = source.volume;
    cosAlpha = source.cosAlpha; cosBeta = source.cosBeta; cosGamma = source.cosGamma;
    sinAlpha = source.sinAlpha; sinBeta = source.sinBeta; sinGamma = source.sinGamma;
    aStar = source.aStar; bStar = source.bStar; cStar = source.cStar;
    alphaStar = source.alphaStar; betaStar = source.betaStar; gammaStar = source.gammaStar;
    sinAlphaStar = source.sinAlphaStar; cosAlphaStar = source.cosAlphaStar;
    cosBetaStar = source.cosBetaStar; sinBetaStar = source.sinBetaStar;
    cosGammaStar = source.cosGammaStar; sinGammaStar = source.sinGammaStar;
    volumeStar = source.volumeStar;
}

// Brings everything that depends on the cell up to date and shows a single unit cell. The block is
// sized before BuildModel fills it, and the Cartesian matrix is made before the view matrix is
// formed from it.
void TCrystal::RefreshSingleCellView()
{
    CalculateReciprocalCell();
    SetNumberOfUnitCells(1, 1, 1);
    CalculateCartesianMatrix();
    CalculateMetricTensor();
    BuildModel();
    double mo[4][4];
    MultiplyMatrix4(mo, cartesianMatrix, orientation);
    TransposeMatrix4(mo, viewMatrix);
    ComputeProjectionExtent();
    CenterInView();
}
