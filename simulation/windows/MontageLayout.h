#pragma once
// Where the palette's Display puts results: the grid of a montage over
// thickness and focus, which result each cell shows, the cell positions
// (scaled grid or fixed spacing with wrapping) and the size of a single
// fitted result. Pure geometry in window pixels; no widgets.
#include <QRect>
#include <QSize>

struct TSimulatedImageSettings;

struct TMontageGrid {
    int columns = 1;
    int rows = 1;
    int Count() const { return columns * rows; }
};

// Grid of a result kind for arrangement 0 (focus across) or 1 (thickness
// across); P potentials, T thicknesses, F focus values (each at least 1).
// Any other arrangement gives a single cell.
TMontageGrid MontageGridFor(int kind, int arrangement, int potentials, int thicknesses, int focusValues);
// 0-based result index shown in row r, column c.
int MontageCellIndex(int kind, int arrangement, int row, int column, int focusValues);

// Places cells one after another, row by row.
class TMontagePlacer {
public:
    // page: the window's right and bottom edges; scaledGrid: shrink to fit
    // the cells (else fixed spacing that wraps at the right edge).
    TMontagePlacer(const TSimulatedImageSettings& settings, TMontageGrid grid, int pageWidth, int pageHeight,
                   bool scaledGrid = true);
    // Rectangle of the next cell for a w x h result in column `column`;
    // false when fixed spacing ran past the bottom of the page.
    bool Place(int w, int h, int column, QRect& cell);
    int ShrunkWidth() const { return fPageW; }
    int ShrunkHeight() const { return fPageH; }

private:
    TMontageGrid fGrid;
    int fDx, fDy, fStartX, fStartY;
    int fW, fH;          // page
    int fPageW, fPageH;  // page less the gaps
    bool fScaled;
    int fX, fY;
    bool fWrapped = false;
};

// Size of a single w x h result in a page of pw x ph: shrunk to fit, or
// enlarged to 128 pixels on its longer side when small; `fit` off keeps it.
QSize SingleResultSize(int w, int h, int pw, int ph, bool fit);

// Size of a result shown by the display window after a calculation: target
// height `target`, no wider than windowWidth - 40.
QSize CalculatedResultSize(int w, int h, int target, int windowWidth);

// Screen size of a layer potential of a layered document: enlarged to 256
// or shrunk to 512 pixels on its longer side, else as it is.
QSize LayerPotentialSize(int w, int h);
