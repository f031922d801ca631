#pragma once
// The plane groups of crystallographic image processing, in two numberings.
//
// The 22 settings (rectangular groups with one mirror or glide in both
// orientations, p2mg in both, p4gm under two symbols):
//   1 p1   2 p2   3 pm   4 p11m  5 p1g1  6 p11g  7 c1m1  8 c11m  9 p2mm  10 p2mg
//   11 p2gm  12 p2gg  13 c2mm  14 p4  15 p4mm  16 p4mg  17 p4gm  18 p3  19 p3m1
//   20 p31m  21 p6  22 p6mm
// The 17 groups: 1 p1, 2 p2, 3 pm, 4 pg, 5 cm, 6 pmm, 7 pmg, 8 pgg, 9 cmm,
// 10 p4, 11 p4m, 12 p4g, 13 p3, 14 p3m1, 15 p31m, 16 p6, 17 p6m (the second
// setting of a rectangular group is covered by a search in swapped axes).
// Reflections (h, k) are indices on the reciprocal cell a*, b*: γ* 90 for the
// rectangular and square groups, 60 for the hexagonal ones (a* and b* of equal
// length), as the plane-group analysis sets the metric before it compares.
#include <utility>
#include <vector>

constexpr int kPlaneGroupCount = 22;
constexpr int kPlaneGroupCount17 = 17;
// The numbering argument of the plane-group operations: 17 selects the
// 17-group numbering, anything else (callers pass 22) the 22 settings.
constexpr int kNumbering17 = 17;
constexpr int kNumbering22 = 22;

// Four-character, blank-padded symbols by index - 1.
extern const char* const PlaneGroupSymbols22[kPlaneGroupCount];
extern const char* const PlaneGroupSymbols17[kPlaneGroupCount17];
// The usual short names of the 17 groups ("p1" .. "p6m"), by index - 1.
extern const char* const PlaneGroupShortNames[kPlaneGroupCount17];

// The symbol of a 22-setting number (1..22); null outside that range.
const char* PlaneGroupSymbol(int number);
// The symbol of an index in a numbering; null outside its range.
const char* PlaneGroupSymbolIn(int index, int numbering);

// The lattice a group needs.
enum class TPlaneLattice { Oblique, Rectangular, Square, Hexagonal, None };
// None for an index outside the numbering's range.
TPlaneLattice PlaneGroupLattice(int index, int numbering);

// The metric tests on a reciprocal cell (γ* in degrees): right-angled
// |γ* − 90| < 5, 60-degree |γ* − 60| < 5, equal lengths |a* − b*| < 0.03 a*.
bool CellIsRightAngled(double gammaStar);
bool CellIsSixtyDegree(double gammaStar);
bool CellHasEqualLengths(double aStar, double bStar);
// Whether a cell allows the lattice class (Oblique always; None never).
bool CellAllows(TPlaneLattice lattice, double aStar, double bStar, double gammaStar);

using TPlaneIndex = std::pair<int, int>;

// The reflections that the point group of a plane group makes equivalent to (h, k),
// (h, k) first, each once. With friedel the centrosymmetric mates (-h, -k) are added
// (Friedel's law for the amplitudes of a real image). Empty for a number outside 1..22.
std::vector<TPlaneIndex> PlaneGroupEquivalents(int number, int h, int k, bool friedel);

// The 22-setting number of a group of the 17 numbering in its standard setting
// (1 p1, 2 p2, 3 pm, 4 pg, 5 cm, 6 pmm, 7 pmg, 8 pgg, 9 cmm, 10 p4, 11 p4m,
// 12 p4g, 13 p3, 14 p3m1, 15 p31m, 16 p6, 17 p6m); 0 outside 1..17.
int PlaneGroupNumberOfCode(int code);

// The order of the point group of an index in a numbering (p1 1 ... p6mm 12);
// 0 outside the numbering's range.
int PlaneGroupOrder(int index, int numbering = kNumbering22);
// The group a microscopist reads as the image's plane group from residuals by
// index - 1 of a numbering (-1 or less: not computed or not allowed): of the
// groups whose phase residual (degrees) is at most phaseLimit and whose
// amplitude residual (when given) is at most amplitudeLimit, the one of
// highest order, the lower phase residual deciding between equal orders; 1
// (p1) when none other qualifies.
int MostSymmetricFittingGroup(const float* phaseResiduals, const float* amplitudeResiduals, int numbering,
                              float phaseLimit = 20.0f, float amplitudeLimit = 0.25f);
