/*
 * Lists the integer offsets around a centre in the order an outward spiral meets them, each one
 * once, in the parallel arrays dx and dy. Walk does this for a given radius and can keep only
 * offsets whose pixel exceeds a threshold; the default constructor builds its own radius 10 list.
 */
#include "image/TSpiral.h"

#include <cmath>

#include "core/Rounding.h"
#include "image/TArray.h"

TSpiral::TSpiral(int r) { Walk(r, nullptr, 0.0f); }

TSpiral::TSpiral(int r, const TArray* image, float threshold)
{
    if (!image || !image->HasData() || image->IsComplex() || image->Width() < r || image->Height() < r) {
        radius = r;
        return;
    }
    Walk(r, image, threshold);
}

TSpiral::TSpiral()
{
    radius = 10;
    const double q = 0.01, a = std::atan(0.1);
    bool grid[20][20] = {};
    for (int j = 0; j < 1000 && Count() < 400; ++j) {
        const double theta = j * a;
        // Adding 10 before the cast rounds down: -0.5 gives cell 9, offset -1, whereas Walk
        // truncates it to 0.
        const int A = int(std::sin(theta) * j * q + 10.0);
        const int B = int(std::cos(theta) * j * q + 10.0);
        if (A < 1 || A > 19 || B < 1 || B > 19 || grid[A][B])
            continue;
        grid[A][B] = true;
        dx.push_back(A - 10);
        dy.push_back(B - 10);
    }
}

void TSpiral::Walk(int r, const TArray* image, float threshold)
{
    radius = r;
    if (r < 1)
        return;
    const double s = 1.0 / r, q = s * s, a = std::atan(s);
    // For r = 10, q is 0.01, so 1000 steps bring rho up to 10.
    const long long steps = RoundToInt(r / q);
    const int side = 2 * r;
    const long long capacity = (long long)(side) * side;
    std::vector<char> visited(std::size_t(capacity), 0);
    for (long long j = 0; j < steps && (long long)(dx.size()) < capacity; ++j) {
        const double rho = double(j) * q, theta = double(j) * a;
        const int ox = int(rho * std::cos(theta)), oy = int(rho * std::sin(theta));
        if (r + ox < 0 || r + oy < 0 || r + ox >= side || r + oy >= side)
            continue;
        char& cell = visited[std::size_t(r + ox) * side + std::size_t(r + oy)];
        if (cell)
            continue;
        if (image) {
            // Negative offsets wrap to the far edge: -3 in a width of 256 reads column 253.
            const float v = *image->At(ox < 0 ? ox + image->Width() : ox, oy < 0 ? oy + image->Height() : oy);
            if (!(v > threshold))
                continue;
        }
        cell = 1;
        dx.push_back(ox);
        dy.push_back(oy);
    }
}
