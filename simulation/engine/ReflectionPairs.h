#pragma once
// Angles and zone axes between the sign variants of two reflections, for the
// angle / plane calculator: every combination of +/- of the non-zero indices
// of (h1 k1 l1) with those of (h2 k2 l2), parallel and antiparallel pairs left
// out. Pure functions of a cell; reciprocal indices in a*, b*, c*, angles in degrees.
#include <QString>
#include <array>
#include <vector>

struct TCellGeometry;

using THkl = std::array<double, 3>;

struct TReflectionPair {
    THkl p{}, q{};
    THkl zone{};   // p x q, reduced by its smallest non-zero magnitude when that divides all
    float angle = 0;
};

// 2^n variants for n non-zero indices: h, then -h, inside it k, inside that l;
// the unchanged one first, the fully negated one last.
std::vector<THkl> SignVariants(const THkl& hkl);
// [2 4 6] -> [1 2 3]; [4 6 0] stays (2 is not its smallest magnitude).
THkl ReduceBySmallestIndex(const THkl& v);
// The angle (degrees) between two reflections of lengths gp and gq: exactly 0 or
// 180 when they are parallel or antiparallel within 0.001 of the cosine (then
// parallel is set), NaN when either has no direction.
float AngleBetweenReflections(const TCellGeometry& cell, const THkl& p, float gp, const THkl& q, float gq,
                              bool* parallel = nullptr);
// p x q reduced as above.
THkl ZoneAxisOf(const THkl& p, const THkl& q);
std::vector<TReflectionPair> ReflectionPairs(const TCellGeometry& cell, const THkl& first, const THkl& second);
// " [%2d,%2d,%2d]     [%2d,%2d,%2d]     %5.2f     [%2d,%2d,%2d]", indices rounded.
QString FormatReflectionPair(const TReflectionPair& pair);
