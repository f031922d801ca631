/*
 * Works out the best cell, the marks and the texts of result tables from the passed values alone,
 * so calls may come in any order.
 */
#include "plots/ResultHighlight.h"

#include "core/Rounding.h"
#include "plots/TableText.h"

TResultHighlight HighlightResults(const std::vector<float>& values, int rows, int columns, float best,
                                  float threshold)
{
    TResultHighlight h;
    // A grid with too few values comes back with beyond empty, so check its size before indexing.
    if (rows <= 0 || columns <= 0 || values.size() < size_t(rows) * size_t(columns))
        return h;
    const bool largest = best > threshold;
    // These starts bound the search: with the smallest wanted, a grid holding nothing below
    // 10000000 leaves bestRow and bestColumn at -1.
    float current = largest ? -10000000.0f : 10000000.0f;
    h.beyond.assign(size_t(rows) * size_t(columns), false);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float v = values[size_t(r) * size_t(columns) + size_t(c)];
            if (largest ? v > current : v < current) {
                current = v;
                h.bestRow = r;
                h.bestColumn = c;
            }
            // The threshold itself is not beyond: with best 5 and threshold 3, a 3 stays unmarked
            // and 3.5 is marked.
            h.beyond[size_t(r) * size_t(columns) + size_t(c)] = largest ? v > threshold : v < threshold;
        }
    return h;
}

QString ShiftCellText(float value, float dx, float dy)
{
    return CellMagnitudeText(value) + QString::asprintf("\n%d,%d", RoundToInt(dx), RoundToInt(dy));
}

QStringList RefinedPeakColumnTitles(bool elliptical, int width)
{
    if (!elliptical)
        return {"IX", "IY", "X-Pos", "Y-Pos", "Ampl", "Sigma", "Base", "Chi-Sq"};
    if (width == 10)
        return {"IX", "IY", "X-Pos", "Y-Pos", "Ampl", "B1", "B2", "B3", "Base", "Chi-Sq"};
    if (width == 15)
        return {"IX",   "IY",     "X-Pos", "Y-Pos", "Ampl", "B1",   "B2",    "B3",
                "Base", "Ampl-I", "B1-I",  "B2-I",  "B3-I", "Base-I", "Chi-Sq"};
    return {};
}
