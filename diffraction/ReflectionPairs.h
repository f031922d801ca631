#pragma once
// Angles and zone axes between the sign variants of two reflections, for the
// angle / plane calculator: every combination of +/- of the non-zero indices
// of (h1 k1 l1) with those of (h2 k2 l2), parallel and antiparallel pairs left
// out. Pure functions of a cell; reciprocal indices in a*, b*, c*, angles in degrees.
#include <QString>
#include <vector>

#include "diffraction/ReflectionComputations.h"

struct TReflectionPair {
    THkl p{}, q{};
    THkl zone{};   // p x q, reduced by its smallest non-zero magnitude when that divides all
    float angle = 0;
};

// 2^n variants for n non-zero indices: h, then -h, inside it k, inside that l;
// the unchanged one first, the fully negated one last.
std::vector<THkl> SignVariants(const THkl& hkl);
std::vector<TReflectionPair> ReflectionPairs(const TCellGeometry& cell, const THkl& first, const THkl& second);
// " [%2d,%2d,%2d]     [%2d,%2d,%2d]     %5.2f     [%2d,%2d,%2d]", indices rounded.
QString FormatReflectionPair(const TReflectionPair& pair);
