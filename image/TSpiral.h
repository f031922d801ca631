#pragma once
// Integer pixel offsets (dx, dy) met along an Archimedean spiral walk from the
// centre outwards, each offset once, in the order of its first visit. Fits
// use the entry index as the abscissa of their data and look the offset up by
// index, so the order is part of the contract. Built once, then read by index.
#include <vector>

class TArray;

class TSpiral {
public:
    // The walk of the given radius, every cell it meets; a radius below 1
    // gives an empty list.
    explicit TSpiral(int radius);
    // The same walk keeping only offsets whose value in image (negative
    // offsets wrapped once) is strictly greater than threshold. The image
    // must be real and at least radius wide and high; otherwise the list is
    // empty.
    TSpiral(int radius, const TArray* image, float threshold);
    // The default form: radius 10 with its own floor rule (offsets -9 .. 9).
    TSpiral();

    int Count() const { return int(dx.size()); }

    std::vector<int> dx; // column offset of entry i
    std::vector<int> dy; // row offset of entry i
    int radius = 0;
    double xStep = 1.0; // the callers' length of one unit of dx
    double yStep = 1.0;

private:
    void Walk(int radius, const TArray* image, float threshold);
};
