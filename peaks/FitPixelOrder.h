#pragma once
// The order in which the pixels of a square box about a peak are taken for a
// fit: a line order outwards from the centre for profiles, and a spiral that
// winds outwards from the box centre for images. Entries are box coordinates
// 0 .. boxSize - 1 (the line order runs on beyond the box; its users stop at
// their own bounds); a caller turns entry k into a pixel by adding the peak's
// rounded position and subtracting boxSize / 2.
#include <vector>

struct TFitPixelOrder {
    std::vector<int> first;  // x (or the profile position) of entry k
    std::vector<int> second; // y of entry k; empty for the line order

    int Count() const { return int(first.size()); }
};

constexpr int kLinePixelOrder = 1;
constexpr int kSpiralPixelOrder = 2;

// Fills order for a box of boxSize pixels with room for max(boxSize^2,
// capacity) entries; mode 1 is the line order, any other mode the spiral.
// The spiral never stores row or column 0 of the box nor a cell twice, so it
// holds at most (boxSize - 1)^2 entries: users bound their reads by Count().
// Sizes below 1 give an empty order.
TFitPixelOrder* BuildFitPixelOrder(TFitPixelOrder* order, int boxSize, int capacity, int mode);

// Three quarters of the area of the disc inscribed in a box, the number of
// pixels a box fit may use, rounded half away from zero (368 for a box of 25).
int FitPixelTarget(int boxSize);
