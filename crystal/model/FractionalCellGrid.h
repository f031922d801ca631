#pragma once
// A grid of bins over the fractional cell [0, 1)^3, filled as positions are
// stored, for finding stored positions near a new one without comparing it
// with every stored position. Bins are at least `reach` long along each axis
// (in the units of `length`), and about as many as the positions expected, so
// memory stays linear. The neighbourhood wraps across the cell faces.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/platform/LargeTables.h"

class TFractionalCellGrid {
public:
    TFractionalCellGrid(const double length[3], double reach, long long expected)
    {
        const double volume = std::max(length[0] * length[1] * length[2], 1e-9);
        const double perUnit = std::cbrt(double(std::max<long long>(expected, 1)) / volume);
        long long total = 1;
        for (int k = 0; k < 3; ++k) {
            // Bounded before the cast: a huge cell or a tiny reach gives no more bins.
            const double byReach = reach > 0.0 ? std::floor(length[k] / reach) : kMaxBins;
            const double byDensity = std::ceil(length[k] * perUnit);
            const double bins = std::min({byReach, byDensity, kMaxBins});
            n[k] = bins >= 1.0 ? int(bins) : 1; // NaN lands here too
            total *= n[k];
        }
        head.assign(std::size_t(total), -1);
    }
    // Stores index at position f (each component in [0, 1)).
    void Insert(int index, const double f[3])
    {
        const std::size_t b = Flat(Bin(f[0], 0), Bin(f[1], 1), Bin(f[2], 2));
        if (std::size_t(index) >= next.size())
            next.resize(std::size_t(index) + 1, -1);
        next[std::size_t(index)] = head[b];
        head[b] = index;
    }
    // Calls f(index) for the stored positions in the bins around pos (each bin
    // once) until f returns true; returns whether it did.
    template <class F> bool Visit(const double pos[3], F&& f) const
    {
        int range[3][3], count[3];
        for (int k = 0; k < 3; ++k) {
            const int c = Bin(pos[k], k);
            if (n[k] <= 3) {
                count[k] = n[k];
                for (int i = 0; i < n[k]; ++i)
                    range[k][i] = i;
            } else {
                count[k] = 3;
                for (int i = 0; i < 3; ++i)
                    range[k][i] = (c + i - 1 + n[k]) % n[k];
            }
        }
        for (int i = 0; i < count[0]; ++i)
            for (int j = 0; j < count[1]; ++j)
                for (int l = 0; l < count[2]; ++l)
                    for (int q = head[Flat(range[0][i], range[1][j], range[2][l])]; q >= 0; q = next[std::size_t(q)])
                        if (f(q))
                            return true;
        return false;
    }

private:
    static constexpr double kMaxBins = 4096.0;
    int n[3] = {1, 1, 1};
    TLargeVector<int> head;
    TLargeVector<int> next;
    int Bin(double f, int k) const
    {
        const double t = f * n[k];
        if (!(t >= 0.0)) // below the cell, or not a number
            return 0;
        return t < n[k] ? int(t) : n[k] - 1;
    }
    std::size_t Flat(int x, int y, int z) const
    {
        return (std::size_t(z) * std::size_t(n[1]) + std::size_t(y)) * std::size_t(n[0]) + std::size_t(x);
    }
};
