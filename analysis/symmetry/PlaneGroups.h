#pragma once
// The plane groups of crystallographic image processing, numbered 1..22 with both
// settings of the rectangular groups:
//   1 p1   2 p2   3 pm   4 p11m  5 p1g1  6 p11g  7 c1m1  8 c11m  9 p2mm  10 p2mg
//   11 p2gm  12 p2gg  13 c2mm  14 p4  15 p4mm  16 p4mg  17 p4gm  18 p3  19 p3m1
//   20 p31m  21 p6  22 p6mm
// Reflections (h, k) are indices on the reciprocal cell a*, b*: γ* 90 for the
// rectangular and square groups, 60 for the hexagonal ones (a* and b* of equal
// length), as the plane-group analysis sets the metric before it compares.
#include <utility>
#include <vector>

constexpr int kPlaneGroupCount = 22;

// Four-character symbols by plane-group number - 1 ("p1  " .. "p6mm").
extern const char* const PlaneGroupSymbols[kPlaneGroupCount];

// The symbol of a plane-group number (1..22); null outside that range.
const char* PlaneGroupSymbol(int number);

using TPlaneIndex = std::pair<int, int>;

// The reflections that the point group of a plane group makes equivalent to (h, k),
// (h, k) first, each once. With friedel the centrosymmetric mates (-h, -k) are added
// (Friedel's law for the amplitudes of a real image). Empty for a number outside 1..22.
std::vector<TPlaneIndex> PlaneGroupEquivalents(int number, int h, int k, bool friedel);

// The plane-group number of the 17 groups in their usual order (1 p1, 2 p2, 3 pm,
// 4 pg, 5 cm, 6 pmm, 7 pmg, 8 pgg, 9 cmm, 10 p4, 11 p4m, 12 p4g, 13 p3, 14 p3m1,
// 15 p31m, 16 p6, 17 p6m), in the standard setting; 0 outside 1..17.
int PlaneGroupNumberOfCode(int code);
