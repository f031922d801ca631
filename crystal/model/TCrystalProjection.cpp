// Fitting the drawn block of cells into the drawing rectangle, projecting the
// drawn atoms to pixels and building the faces of the cell-block outline.
#include <algorithm>
#include "core/WidgetSeams.h"
#include <cmath>
#include <limits>

#include "core/Rounding.h"
#include "core/TObjectHost.h"
#include "crystal/model/CellFaceLayout.h"
#include "crystal/model/TCrystal.h"

namespace {

// Half away from zero into the 16-bit screen range; positions beyond it are
// clamped instead of wrapping round to the other side of the picture.
double RoundToScreen(double v)
{
    // NaN has to be caught before std::clamp, which would pass it through because comparisons with
    // NaN are false. Infinities become 0 here too.
    if (!std::isfinite(v))
        return 0.0;
    const double r = RoundToInt(std::clamp(v, -1.0e9, 1.0e9));
    return std::clamp(r, -32768.0, 32767.0);
}


// Shell sort with gaps 3 and 1, ascending on element 2, which BuildUnitCellOutline fills with the
// face centre's c coordinate in cells: for a block one cell high, 0, then 0.5 for the four sides,
// then 1. Whole rows are swapped, so centre, normal and corners stay together.
void SortCellFaces(double (*faces)[18])
{
    for (int gap : {3, 1})
        for (int i = gap; i < 6; ++i)
            for (int j = i - gap; j >= 0 && faces[j][2] > faces[j + gap][2]; j -= gap)
                std::swap_ranges(faces[j], faces[j] + 18, faces[j + gap]);
}

} // namespace

using crystal_cell_face::kFaceCorner;
using crystal_cell_face::kFaceNormal;

// The sum of absolute projected edges is the block's full width or height in the view; 2.0 is
// added as a margin. With ex = 6, ey = 5 and a 600 x 480 rectangle at magnification 1, the scale
// is 480 / 6 = 80, times GetOwnZoom.
void TCrystal::UpdateScale()
{
    const double (*V)[4] = viewMatrix;
    const double ex = std::fabs(cellsA * V[0][0]) + std::fabs(cellsB * V[0][1]) + std::fabs(cellsC * V[0][2]) + 2.0;
    const double ey = std::fabs(cellsA * V[1][0]) + std::fabs(cellsB * V[1][1]) + std::fabs(cellsC * V[1][2]) + 2.0;
    const double e = std::max(ex, ey);
    const float wm = float(drawingWidth) * magnification;
    const float hm = float(drawingHeight) * magnification;
    const double zoom = std::min(wm / e, hm / e) * GetOwnZoom();
    // An empty rectangle gives no scale; keep the last usable one.
    if (zoom > 0.0 && std::isfinite(zoom)) {
        scale = float(zoom);
        inverseScale = 1.0f / scale;
    }
    ComputeProjectionExtent();
}

// Chooses the translation that brings the middle of the block to the middle of the drawing plus
// the view offset. With width 640, scale 50 and hx = 2, the origin goes to 320 - 100 = 220. The
// sums read the first three matrix columns and the result goes into the fourth, so repeated calls
// do not drift.
void TCrystal::ComputeProjectionExtent()
{
    const double s = scale;
    const int W2 = drawingWidth / 2, H2 = drawingHeight / 2;
    const double (*V)[4] = viewMatrix;
    const float hx = 0.5f * float(cellsA * V[0][0] + cellsB * V[0][1] + cellsC * V[0][2]);
    const float hy = 0.5f * float(cellsA * V[1][0] + cellsB * V[1][1] + cellsC * V[1][2]);
    const float hz = 0.5f * float(cellsA * V[2][0] + cellsB * V[2][1] + cellsC * V[2][2]);
    const double tx = RoundToScreen(W2 - s * hx + viewOffsetX);
    const double ty = RoundToScreen(H2 - s * hy + viewOffsetY);
    const double tz = RoundToScreen(-s * hz);
    viewMatrix[0][3] = tx;
    viewMatrix[1][3] = ty;
    viewMatrix[2][3] = tz;
    screenOffset[0] = tx;
    screenOffset[1] = ty;
    screenOffset[2] = tz;
    screenCentre[0] = tx;
    screenCentre[1] = ty;
    if (GetType() == 'xsec') {
        rotationCentre[0] = tx;
        rotationCentre[1] = ty;
    } else {
        // The minus sign on y matches the flip in CenterInView: H - (H / 2 + offset) is H / 2 -
        // offset.
        rotationCentre[0] = std::trunc(W2 + double(viewOffsetX));
        rotationCentre[1] = std::trunc(H2 - double(viewOffsetY));
    }
    rotationCentre[2] = 0.0;
    // The diffraction overlay turns about the same point as the crystal.
    if (reciprocalLattice)
        reciprocalLattice->SetCenter(int(rotationCentre[0]), int(rotationCentre[1]));
}

// Projects the drawn atoms, then renews their depth range and order. After a change of scale,
// rectangle or offset, ComputeProjectionExtent must run first, because the translation is taken
// from the matrix.
void TCrystal::CenterInView()
{
    const double s = scale;
    const double H = drawingRect.height();
    const double (*V)[4] = viewMatrix;
    if (!crossSectionMode) {
        screenOffset[0] = V[0][3];
        screenOffset[1] = V[1][3];
        screenOffset[2] = V[2][3];
        BuildUnitCellOutline();
    }
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < projectedAtomCount; ++i) {
        TProjectedAtom& p = projectedAtoms[i];
        const double f[3] = {p.atom.x, p.atom.y, p.atom.z};
        p.viewX = V[0][0] * f[0] + V[0][1] * f[1] + V[0][2] * f[2];
        p.viewY = V[1][0] * f[0] + V[1][1] * f[1] + V[1][2] * f[2];
        p.viewZ = V[2][0] * f[0] + V[2][1] * f[1] + V[2][2] * f[2];
        if (!crossSectionMode) {
            p.screenX = RoundToScreen(p.viewX * s + V[0][3]);
            // View y grows upward and screen y downward: with H = 480, a height of 100 is drawn at
            // 380. Cross-section mode below takes y unflipped and leaves the depth untranslated.
            p.screenY = RoundToScreen(H - (p.viewY * s + V[1][3]));
            p.depth = RoundToScreen(p.viewZ * s + V[2][3]);
        } else {
            p.screenX = RoundToScreen(p.viewX * s + screenOffset[0]);
            p.screenY = RoundToScreen(p.viewY * s + screenOffset[1]);
            p.depth = RoundToScreen(p.viewZ * s);
        }
        p.screenRadius = RoundToInt(atomRadiusFactor * s * p.atom.radius);
        lo = std::min(lo, p.depth);
        hi = std::max(hi, p.depth);
    }
    if (projectedAtomCount > 0) {
        // Depths from -100 to 100 give bounds of -102 and 102. Without atoms lo and hi are still
        // infinite, so the former bounds are kept.
        const float margin = 0.01f * float(hi - lo);
        minDepth = float(lo) - margin;
        maxDepth = float(hi) + margin;
    }
    SortByDepth();
}

// Rescales from the stored viewX, viewY and viewZ without the matrix, so these must be current.
// Unlike CenterInView it does not round positions, flip y or sort the atoms.
void TCrystal::ProjectModelAtoms()
{
    const double s = scale;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < projectedAtomCount; ++i) {
        TProjectedAtom& p = projectedAtoms[i];
        p.depth = s * p.viewZ;
        p.screenX = s * p.viewX + screenOffset[0];
        p.screenY = s * p.viewY + screenOffset[1];
        p.screenRadius = RoundToInt(atomRadiusFactor * s * p.atom.radius);
        lo = std::min({lo, p.viewZ, p.depth});
        hi = std::max({hi, p.viewZ, p.depth});
    }
    if (projectedAtomCount > 0) {
        const float margin = 0.01f * float(hi - lo);
        minDepth = float(lo) - margin;
        maxDepth = float(hi) + margin;
    }
    Invalidate();
}

void TCrystal::BuildUnitCellOutline()
{
    if (!cellFaces)
        return;
    const double na = cellsA, nb = cellsB, nc = cellsC;
    // Corners are counted in cells. The first three faces share the origin, the last three the
    // opposite corner. Seen from outside, the corners run counterclockwise, so the cross product
    // of the first two edges points outward as long as the view matrix preserves handedness.
    const double corners[6][4][3] = {
        {{0, 0, 0}, {0, nb, 0}, {na, nb, 0}, {na, 0, 0}},
        {{0, 0, 0}, {na, 0, 0}, {na, 0, nc}, {0, 0, nc}},
        {{0, 0, 0}, {0, 0, nc}, {0, nb, nc}, {0, nb, 0}},
        {{0, 0, nc}, {na, 0, nc}, {na, nb, nc}, {0, nb, nc}},
        {{na, 0, 0}, {na, nb, 0}, {na, nb, nc}, {na, 0, nc}},
        {{na, nb, 0}, {0, nb, 0}, {0, nb, nc}, {na, nb, nc}},
    };
    const double s = scale;
    const double (*V)[4] = viewMatrix;
    for (int f = 0; f < 6; ++f) {
        double* face = cellFaces[f];
        for (int k = 0; k < 3; ++k) {
            const float sum = float(corners[f][0][k]) + float(corners[f][1][k]) + float(corners[f][2][k])
                            + float(corners[f][3][k]);
            // The centre stays in cell coordinates, while the normal and corners are in scaled
            // view coordinates.
            face[k] = sum / 4.0f;
        }
        double t[4][3];
        for (int c = 0; c < 4; ++c) {
            const double* p = corners[f][c];
            for (int r = 0; r < 3; ++r)
                t[c][r] = float(V[r][0] * p[0] + V[r][1] * p[1] + V[r][2] * p[2]) * s + V[r][3];
        }
        // The translation cancels in these differences. The normal is not a unit vector; its
        // length grows with the square of the scale.
        const double u[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
        const double w[3] = {t[2][0] - t[1][0], t[2][1] - t[1][1], t[2][2] - t[1][2]};
        face[kFaceNormal + 0] = u[1] * w[2] - u[2] * w[1];
        face[kFaceNormal + 1] = u[2] * w[0] - u[0] * w[2];
        face[kFaceNormal + 2] = u[0] * w[1] - u[1] * w[0];
        for (int c = 0; c < 4; ++c) {
            face[kFaceCorner + 3 * c + 0] = t[c][0] + drawingRect.left();
            face[kFaceCorner + 3 * c + 1] = t[c][1] - drawingRect.top();
            face[kFaceCorner + 3 * c + 2] = t[c][2];
        }
    }
    SortCellFaces(cellFaces);
}

void TCrystal::SetDisplayRect(const QRect& rect)
{
    drawingRect = rect;
    // The sizes are stored as short, so a negative width becomes 0 and a larger one stops at
    // 32767.
    drawingWidth = static_cast<short>(std::clamp(rect.width(), 0, 32767));
    drawingHeight = static_cast<short>(std::clamp(rect.height(), 0, 32767));
    ComputeProjectionExtent();
    CenterInView();
}

void TCrystal::FitDisplayRect(const QRect& rect)
{
    SetDisplayRect(rect);
    if (reciprocalLattice)
        reciprocalLattice->SetCenter(int(drawingWidth * 0.5), int(drawingHeight * 0.5));
    if (GetType() == 'xsec') {
        const double extent = std::max(modelExtent[0], modelExtent[1]);
        // Leaves a tenth of the rectangle free: an extent of 10 in 800 x 600 gives 540 / 10 = 54.
        // A zero extent gives no finite zoom, and the former scale stays.
        const double zoom = std::min(drawingWidth * 0.9, drawingHeight * 0.9) / extent;
        if (zoom > 0.0 && std::isfinite(zoom)) {
            scale = float(zoom);
            inverseScale = 1.0f / scale;
        }
        ComputeProjectionExtent();
    } else {
        UpdateScale();
    }
    CenterInView();
}

void TCrystal::AttachToWindow(TObjectHost* window)
{
    if (window == fWindow)
        return;
    fWindow = window;
    // Without a window or host widget the former parent and rectangle stay in use, although
    // fWindow has already changed.
    if (QWidget* w = window ? window->HostWidget() : nullptr) {
        fParentWidget = w;
        drawingRect = WidgetRect(w);
        drawingWidth = static_cast<short>(std::clamp(drawingRect.width(), 0, 32767));
        drawingHeight = static_cast<short>(std::clamp(drawingRect.height(), 0, 32767));
    }
    ComputeProjectionExtent();
    CenterInView();
}

// Outside cross-section mode viewOffsetY counts upward. With dy = 10 it falls by 10, the
// translation falls with it, and the flip in CenterInView moves the atoms 10 pixels down.
void TCrystal::Offset(int dx, int dy)
{
    viewOffsetX += float(dx);
    if (crossSectionMode)
        viewOffsetY += float(dy);
    else
        viewOffsetY -= float(dy);
    ComputeProjectionExtent();
    CenterInView();
}

void TCrystal::OffsetBy(float dx, float dy) { Offset(int(dx), int(dy)); }

// Passes radius, colour and state from the basis to the unit cell and on to the drawn copies. The
// argument is ignored; atoms whose index is out of range keep their values.
void TCrystal::UpdateAtomProperties(TProjectedAtom*)
{
    // A specimen's atoms are its cut cell, edited as they are (their source
    // indices name the crystal's basis, not the specimen's).
    const bool fromBasis = GetType() != 'spec';
    for (int i = 0; fromBasis && i < atomCount; ++i) {
        TAtom& a = atoms[i];
        if (!basisAtoms || a.sourceIndex < 0 || a.sourceIndex >= basisAtomCount)
            continue;
        const TAtom& src = basisAtoms[a.sourceIndex];
        a.radius = src.radius;
        a.color = src.color;
        a.state = src.state;
    }
    for (int i = 0; i < projectedAtomCount; ++i) {
        TProjectedAtom& p = projectedAtoms[i];
        if (p.index < 0 || p.index >= atomCount)
            continue;
        const TAtom& src = atoms[p.index];
        p.atom.radius = src.radius;
        p.screenRadius = int(src.radius);
        p.atom.color = src.color;
        p.atom.state = src.state;
        p.state = src.state;
    }
    CenterInView();
    Invalidate();
}
