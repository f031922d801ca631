#pragma once
// Tables of a figure of merit over a grid of simulation parameters (rows
// for thicknesses "T%d", columns for focus values "F%d"): the best cell is
// bold and the cells better than a threshold red. The plain table shows a
// real result image, one cell per pixel; the shift table reads each cell
// from three pixels side by side (the figure, the x and the y shift) and
// writes the value above the rounded shift. Both own their image. Cells
// that hold no number (a result that could not be computed) show "-".
#include "plots/TTable.h"

class TResultTable : public TTable {
    Q_OBJECT
public:
    // The image's cells; best 1.0, threshold 0.9 until set.
    explicit TResultTable(TImage* image);

    // Stores the pair and marks the best cell (largest when best exceeds
    // the threshold, else smallest; the first of equal values) and the
    // cells beyond the threshold.
    virtual void HighlightResults(float best, float threshold);
    void SetMeritLimits(float best, float worst) { HighlightResults(best, worst); }
    float Best() const { return fBest; }
    float Threshold() const { return fThreshold; }

protected:
    // A grid of rows x columns (the shift table), no image yet.
    TResultTable(int rows, int columns, int columnWidth, int rowHeight);
    void TitleGrid(int rows, int columns);

    float fBest = 1.0f;
    float fThreshold = 0.9f;
};

class TShiftResultTable : public TResultTable {
    Q_OBJECT
public:
    // An image whose width is a multiple of 3.
    explicit TShiftResultTable(TImage* image);
    void HighlightResults(float best, float threshold) override;

protected:
    void HeldImageChanged() override;
};
