#pragma once
// Highlighting of result tables: the best cell of a figure-of-merit grid
// (largest when the best value lies above the threshold, else smallest;
// the first of equal values wins, NaN never does) and the cells beyond the
// threshold. Pure; the table window shows the result.
#include <QString>
#include <QStringList>
#include <vector>

struct TResultHighlight {
    int bestRow = -1, bestColumn = -1; // 0-based, -1 when no cell wins
    std::vector<bool> beyond;          // rows * columns, row by row
};

// values: rows * columns, row by row. best == threshold counts as "smaller
// wins" and marks nothing beyond (no division by their difference).
TResultHighlight HighlightResults(const std::vector<float>& values, int rows, int columns, float best,
                                  float threshold);

// Cell text of a shift result: the value by the magnitude rule, then
// "\n%d,%d" with the shift rounded half away from zero.
QString ShiftCellText(float value, float dx, float dy);

// Column titles of fitted-peak tables: 8 round-peak parameters, or the 10
// or 15 elliptical ones by width; empty for other widths.
QStringList RefinedPeakColumnTitles(bool elliptical, int width);
