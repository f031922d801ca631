/*
 * Builds, clears and copies coefficient tables, keeping the stored indices apart from the complex
 * values.
 */
#include "microscope/AberrationTable.h"

TAberrationTable MakeAberrationTable(bool swappedIndices)
{
    TAberrationTable t;
    for (int n = 0; n < 7; ++n)
        for (int m = 0; m < 7; ++m)
            t[n][m] = swappedIndices ? TAberrationCoefficient{m, n, 0, 0} : TAberrationCoefficient{n, m, 0, 0};
    return t;
}

void ZeroAberrationValues(TAberrationTable& table)
{
    for (auto& row : table)
        for (auto& c : row)
            c.re = c.im = 0;
}

// Entries pair up by position, not by stored indices: [2][1] goes to [2][1] even between tables of
// different index order.
void CopyAberrationValues(const TAberrationTable& from, TAberrationTable& to)
{
    for (std::size_t n = 0; n < 7; ++n)
        for (std::size_t m = 0; m < 7; ++m) {
            to[n][m].re = from[n][m].re;
            to[n][m].im = from[n][m].im;
        }
}
