#pragma once
// A 7 x 7 table of complex wave-aberration coefficients, entry [n][m] (C<n><m>)
// with radial power 2n + m and rotational symmetry m. The microscope keeps
// one; the aberration analysis fits and reports its own.
#include <array>

struct TAberrationCoefficient {
    int n = 0, m = 0;  // the entry's indices as the table fills them
    float re = 0, im = 0;
};

// [n][m]; an analysis table holds its indices as (n, m), the microscope's
// table as (m, n).
using TAberrationTable = std::array<std::array<TAberrationCoefficient, 7>, 7>;

// Indices set in the order (n, m) (swapped: (m, n)), every value 0.
TAberrationTable MakeAberrationTable(bool swappedIndices = false);
void ZeroAberrationValues(TAberrationTable& table);
// The values of every entry of `from` into `to`; the indices of `to` stay.
void CopyAberrationValues(const TAberrationTable& from, TAberrationTable& to);
