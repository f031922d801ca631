/*
 * Works out where results go in a window and how large they are drawn. MontageGridFor gives the
 * columns and rows for a result kind, MontageCellIndex tells which result belongs in a cell, and
 * both must read the arrangement the same way. TMontagePlacer is then asked for one rectangle
 * after another, row by row, and keeps the running position between calls. The remaining functions
 * size single results and hold no state.
 */
#include "simulation/windows/MontageLayout.h"

#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/windows/SimulationResults.h"

#include <algorithm>
#include <cmath>

TMontageGrid MontageGridFor(int kind, int arrangement, int potentials, int thicknesses, int focusValues)
{
    const int p = std::max(1, potentials), t = std::max(1, thicknesses), f = std::max(1, focusValues);
    TMontageGrid g;
    // Potentials stack down one column whatever the arrangement; the other kinds
    // have no grid in a custom one.
    if (kind == kResultPotential) {
        g.rows = p;
        return g;
    }
    if (arrangement != 0 && arrangement != 1)
        return g;
    if (IsExitWaveKind(kind)) {
        if (arrangement == 0)
            g.rows = t;
        else
            g.columns = t;
    } else if (kind == kResultImage || kind == kResultImagePlaneWave) {
        // With 3 focus values and 2 thicknesses, arrangement 0 gives 3 columns and 2 rows,
        // arrangement 1 gives 2 columns and 3 rows.
        g.columns = arrangement == 0 ? f : t;
        g.rows = arrangement == 0 ? t : f;
    }
    return g;
}

int MontageCellIndex(int kind, int arrangement, int row, int column, int focusValues)
{
    const int f = std::max(1, focusValues);
    if (kind == kResultPotential)
        return row;
    if (IsExitWaveKind(kind))
        return arrangement == 1 ? column : row;
    // Results are stored with focus running fastest. With 3 focus values, thickness 1 and focus 2
    // give index 5 either way: row 1, column 2 in arrangement 0 (1 * 3 + 2), or row 2, column 1 in
    // arrangement 1.
    return arrangement == 1 ? column * f + row : row * f + column;
}

TMontagePlacer::TMontagePlacer(const TSimulatedImageSettings& s, TMontageGrid grid, int pageWidth, int pageHeight,
                               bool scaledGrid)
    : fGrid(grid), fDx(s.horizontalSeparation), fDy(s.verticalSeparation), fStartX(s.startX), fStartY(s.startY),
      fW(pageWidth), fH(pageHeight), fScaled(scaledGrid), fX(s.startX), fY(s.startY)
{
    // At least one column and row, because Place divides by both.
    fGrid.columns = std::max(1, fGrid.columns);
    fGrid.rows = std::max(1, fGrid.rows);
    // The start offset and the gaps between cells are taken off once. A page 640 wide with 3
    // columns, gaps of 10 and a start at 20 leaves 600, so 200 for each cell.
    fPageW = fW - ((fGrid.columns - 1) * fDx + fStartX);
    fPageH = fH - ((fGrid.rows - 1) * fDy + fStartY);
}

bool TMontagePlacer::Place(int w, int h, int column, QRect& cell)
{
    const bool last = column >= fGrid.columns - 1;
    if (fScaled) {
        int ws = w, hs = h;
        const int cw = fPageW / fGrid.columns, ch = fPageH / fGrid.rows;
        const double sx = double(cw) / std::max(1, w), sy = double(ch) / std::max(1, h);
        // Results are shrunk but not enlarged here, with the smaller factor for both sides so that
        // the proportions hold.
        if (sx < 1.0 || sy < 1.0) {
            const double s = std::min(sx, sy);
            ws = std::max(1, int(w * s));
            hs = std::max(1, int(h * s));
        }
        cell = QRect(fX, fY, ws, hs);
        if (last) {
            fX = fStartX;
            // The row advances by the height of its last cell, so results in one row are expected
            // to have the same height.
            fY += hs + fDy;
        } else {
            fX += ws + fDx;
        }
        return true;
    }
    // Fixed spacing: the row wraps at the right edge; a row that wrapped
    // leaves one empty cell after its last column.
    if (fY > fStartY && fY > fH - h)
        return false;
    cell = QRect(fX, fY, w, h);
    fX += fDx + w;
    if (!last) {
        // Tests whether another result of this width would still fit, so the break is made before
        // the next cell. Once set, fWrapped stays set for the rest of the montage.
        if (fX > fW - w) {
            fX = fStartX;
            fY += fDy + h;
            fWrapped = true;
        }
    } else if (!fWrapped) {
        fX = fStartX;
        fY += fDy + h;
    } else {
        // The position has already moved past this cell, so the second step leaves the gap that
        // separates two logical rows. If the next cell no longer fits after it, a new line starts
        // instead.
        fX += fDx + w;
        if (fX > fW - w) {
            fX = fStartX;
            fY += fDy + h;
        }
    }
    return true;
}

QSize SingleResultSize(int w, int h, int pw, int ph, bool fit)
{
    if (!fit || w <= 0 || h <= 0)
        return QSize(w, h);
    // 800 x 400 in a page of 400 x 400 has factors 0.5 and 1 and becomes 400 x 200. A 64 x 32
    // result that fits the page is doubled to 128 x 64.
    const double sx = double(pw) / w, sy = double(ph) / h;
    double s = 0.0;
    if (sx < 1.0 || sy < 1.0)
        s = std::min(sx, sy);
    else if (128.0 / std::max(w, h) > 1.0)
        s = 128.0 / std::max(w, h);
    if (s <= 0.0)
        return QSize(w, h);
    return QSize(std::max(1, int(w * s)), std::max(1, int(h * s)));
}

QSize CalculatedResultSize(int w, int h, int target, int windowWidth)
{
    if (w <= 0 || h <= 0)
        return QSize(0, 0);
    double z = double(target) / h;
    double ws = w * z, hs = target;
    const double limit = windowWidth - 40;
    // The width limit overrides the target height. 512 x 256 with target 300 would be 600 wide; in
    // a window of 440 the limit is 400, which gives 400 x 200. A window of 40 or less sets no
    // limit.
    if (ws > limit && limit > 0) {
        ws = limit;
        z = ws / w;
        hs = h * z;
    }
    return QSize(int(std::lround(ws)), int(std::lround(hs)));
}

QSize LayerPotentialSize(int w, int h)
{
    const int m = std::max(w, h);
    if (m <= 0)
        return QSize(std::max(w, 0), std::max(h, 0));
    // 100 x 50 grows to 256 x 128, 1024 x 256 shrinks to 512 x 128, and a longer side from 256 to
    // 512 is left alone.
    double s = 1.0;
    if (m < 256)
        s = 256.0 / m;
    else if (m > 512)
        s = 512.0 / m;
    return QSize(int(std::lround(w * s)), int(std::lround(h * s)));
}
