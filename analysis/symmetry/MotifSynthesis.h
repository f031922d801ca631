#pragma once
// Images built from a plane-group analysis record symmetrised in a chosen
// group at a chosen origin: the unit cell, the two-by-two view of it with
// the origin in the middle of each cell, whole cells tiled, the unit cell as
// exported, the symmetrised image laid over the analysed image's grid, and
// the residual map's lowest point near a click. Shared by the motif windows
// of both numberings. The record passed is never changed (copies are
// symmetrised); mean is the analysed image's mean, added back.
#include <memory>

#include <QString>

class TArray;
class TImage;
class TPlaneGroupAnalysisData;

// One unit cell (real, at least 128 x 128 pixels), origin at pixel (0, 0),
// x along a and y along b; null for a group outside the numbering.
std::unique_ptr<TArray> SymmetrizedUnitCell(const TPlaneGroupAnalysisData& record, int group, int numbering,
                                            int originX, int originY, float mean);

// The angle between the pixel axes of the cell images: 180 - γ* of the
// record. The 17-group numbering then uses 90 for rectangular and square
// groups and 120 for hexagonal ones, and 90 or 120 for an oblique cell within
// a degree of it.
float MotifCellAngle(const TPlaneGroupAnalysisData& record, int group, int numbering);
// The physical lengths a cell image spans: the record's a and b, both their
// mean for square and hexagonal groups.
void MotifCellLengths(const TPlaneGroupAnalysisData& record, int group, int numbering, float* a, float* b);

// A real image of the cell with the angle and lengths above (uncalibrated
// unit, so the sampling is a / width and b / height).
std::unique_ptr<TImage> UnitCellImage(const TArray& cell, float angle, float a, float b);
// Two by two cells, the origin moved to the middle of each, equal sampling.
std::unique_ptr<TImage> MotifViewImage(const TArray& cell, float angle, float a, float b);
// nx x ny cells sheared onto a rectangular grid with equal sampling, in Å
// when the record's lengths are (unit code 4 of the reciprocal lattice),
// else in pixels. Null with a message for counts below 1 or a result too large.
std::unique_ptr<TImage> TiledMotifImage(const TArray& cell, float angle, float a, float b, int nx, int ny,
                                        bool angstrom, QString& error);

// The group's symmetrised coefficients placed on a grid of the analysed
// image's sampling and size, so the result lies as the analysed image did
// (origin shift taken out again): lattice vectors made square or hexagonal
// for those groups, cells stretched to a whole number across the image.
// Pixel size 10 / (W scale) for 1/nm lattices, 1 / (W scale) for 1/Å (unit
// Å), else 1 (pixels). Null with a message for a degenerate lattice.
std::unique_ptr<TImage> MotifFitToOriginal(const TPlaneGroupAnalysisData& record, int group, int numbering,
                                           int originX, int originY, float mean, QString& error);

// The pixel of least value among the 17 x 17 pixels around (x, y) of a
// periodic map (columns outer, rows inner, the clicked pixel first; only a
// strictly smaller value moves the choice). x and y are taken into the map
// first; the result is written back to them.
float LowestResidualNear(const TArray& map, int* x, int* y);
