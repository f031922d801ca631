#pragma once
// How the difference-image map lays out and colours its residual images:
// one cell per compared simulated image (columns for focus values, rows for
// thicknesses) with a one-pixel gap around every cell, shrunk to fit the
// screen, and each residual pixel's colour level from how many standard
// deviations it departs from zero.

struct TDifferenceMapLayout {
    int cellWidth = 0;
    int cellHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
};

// Cells of width x height residual pixels at the pixel-axis angle (degrees;
// an oblique cell is drawn as its sheared outline), columns x rows of them,
// fitted into a room of roomWidth x roomHeight (the screen less its margins).
TDifferenceMapLayout DifferenceMapLayoutFor(int width, int height, float angle, int columns, int rows, int roomWidth,
                                            int roomHeight);

// Colour level 0 (black) below one standard deviation, 128 up to 1.2, then
// 128 +/- e^|v| held within 1 ... 255 (rounded half away from zero).
int ResidualLevel(float v);
