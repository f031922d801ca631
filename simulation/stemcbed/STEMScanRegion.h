#pragma once
// The scan region marked on the drawing of the projected cell, turned into the
// cell fractions of the STEM record: x along a from the cell's left edge, y
// from the cell's top edge down b (0 at the top as drawn). The marks come in
// the drawing's own frame: angstroms, x right, y up, the cell's origin at 0,
// a along x and b at gamma from it. Values within 0.01 of 0, 0.5 or 1 are
// snapped there, so a mark dropped on an edge or the middle lands on it.
#include "core/ValueTypes.h"

struct TSTEMCellShape {
    double a = 1, b = 1;    // angstroms
    double gamma = 90;      // degrees
};

// Fraction along a of a drawn point (every point of a line parallel to b has the same one).
double STEMFractionAlongA(const TSTEMCellShape& cell, double x, double y);
// Fraction down b from the top edge.
double STEMFractionDownB(const TSTEMCellShape& cell, double y);

// The area given by its top-left and bottom-right corners (top, left,
// bottom, right: the selection's left edge runs through the first, its right
// edge through the second); null is the whole cell. Result top, left,
// bottom, right in cell fractions, each within 0..1.
TDoubleRect STEMScanAreaFromSelection(const TSTEMCellShape& cell, const TDoubleRect* area);
// Ends within 0.1 A of each other in x (or y) are made equal first; null is
// the line across the middle of the cell.
void STEMLineFromSelection(const TSTEMCellShape& cell, const FPoint* start, const FPoint* end, FPoint& lineStart,
                           FPoint& lineEnd);
// Null is the cell's centre.
FPoint STEMProbePositionFromSelection(const TSTEMCellShape& cell, const FPoint* point);
