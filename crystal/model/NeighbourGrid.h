#pragma once
// Cell-list neighbour search for atoms given in fractional coordinates of a
// (possibly oblique) cell. In periodic mode every image of every atom counts,
// so distances across the cell faces are found; the cost grows linearly with
// the number of atoms for a fixed cut-off. A periodic cell whose edges lean
// far over is searched in the reduced basis of its lattice.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/platform/LargeTables.h"

class TNeighbourGrid {
public:
    // lattice: rows are the Cartesian edge vectors a, b, c (Å), as in the
    // crystal's Cartesian matrix. fractional: 3 values per atom. cutoff in Å
    // (must be > 0). periodic: images across the faces count; otherwise the
    // atoms are taken as they lie.
    TNeighbourGrid(const double lattice[3][3], const double* fractional, int count, double cutoff,
                   bool periodic = true);

    // In periodic mode the grid is refused (not valid) when an atom's search would
    // visit more bins, or meet more atoms and images, than this.
    static constexpr double kMaxVisitsPerAtom = 32768.0;

    int Count() const { return mCount; }
    double Cutoff() const { return mCutoff; }
    bool IsValid() const { return mValid; }

    // Calls f(j, distance, dx, dy, dz) for every atom j (or periodic image of
    // j, including images of i itself) closer to atom i than the cut-off;
    // (dx, dy, dz) is the Cartesian vector from i to that image.
    template <class F> void ForEachNeighbour(int i, F&& f) const;
    // As ForEachNeighbour with the squared distance, no square root taken: for
    // searches that pass over most of the atoms met.
    template <class F> void ForEachNeighbourSquared(int i, F&& f) const;

    // Shortest distance between two distinct atoms (periodic: or images),
    // or a negative value when none lies within the cut-off.
    double ShortestDistance() const;

    // The atoms grouped by bin: searches in this order read the same bins one
    // after another (q from 0 to Count() - 1).
    int AtomInBinOrder(int q) const { return mOrder[static_cast<std::size_t>(q)]; }

    // Cartesian position of atom i (in periodic mode wrapped into the cell
    // searched, which for an oblique cell is the reduced one).
    const double* Position(int i) const { return &mPos[3 * static_cast<std::size_t>(mSlot[i])]; }

private:
    int mCount = 0;
    double mCutoff = 0.0;
    double mCutoff2 = 0.0;
    bool mPeriodic = true;
    bool mValid = false;
    double mLattice[3][3] = {};
    int mBins[3] = {1, 1, 1};
    int mReach[3] = {0, 0, 0};
    // Cartesian, 3 per atom, in the order of mOrder: a bin's atoms lie side by
    // side, so a search reads memory in runs rather than jumping through a
    // million atoms.
    TLargeVector<double> mPos;
    TLargeVector<int> mSlot;           // where atom i stands in mOrder and mPos
    TLargeVector<int> mBinOf;          // flat bin index per atom
    TLargeVector<int> mBinStart;       // prefix sums, size bins + 1
    TLargeVector<int> mOrder;          // atoms grouped by bin
    TLargeVector<int> mBinCoord;       // 3 per atom
};

template <class F> void TNeighbourGrid::ForEachNeighbour(int i, F&& f) const
{
    ForEachNeighbourSquared(i, [&](int j, double d2, double dx, double dy, double dz) {
        f(j, std::sqrt(d2), dx, dy, dz);
    });
}

template <class F> void TNeighbourGrid::ForEachNeighbourSquared(int i, F&& f) const
{
    if (!mValid || i < 0 || i >= mCount)
        return;
    const int* bc = &mBinCoord[3 * static_cast<std::size_t>(i)];
    const double* pi = Position(i);
    for (int oc = -mReach[2]; oc <= mReach[2]; ++oc) {
        int cz = bc[2] + oc, sz = 0;
        if (mPeriodic) {
            sz = (cz >= 0) ? cz / mBins[2] : -((-cz + mBins[2] - 1) / mBins[2]);
            cz -= sz * mBins[2];
        } else if (cz < 0 || cz >= mBins[2]) {
            continue;
        }
        for (int ob = -mReach[1]; ob <= mReach[1]; ++ob) {
            int cy = bc[1] + ob, sy = 0;
            if (mPeriodic) {
                sy = (cy >= 0) ? cy / mBins[1] : -((-cy + mBins[1] - 1) / mBins[1]);
                cy -= sy * mBins[1];
            } else if (cy < 0 || cy >= mBins[1]) {
                continue;
            }
            for (int oa = -mReach[0]; oa <= mReach[0]; ++oa) {
                int cx = bc[0] + oa, sx = 0;
                if (mPeriodic) {
                    sx = (cx >= 0) ? cx / mBins[0] : -((-cx + mBins[0] - 1) / mBins[0]);
                    cx -= sx * mBins[0];
                } else if (cx < 0 || cx >= mBins[0]) {
                    continue;
                }
                const double shx = sx * mLattice[0][0] + sy * mLattice[1][0] + sz * mLattice[2][0];
                const double shy = sx * mLattice[0][1] + sy * mLattice[1][1] + sz * mLattice[2][1];
                const double shz = sx * mLattice[0][2] + sy * mLattice[1][2] + sz * mLattice[2][2];
                const bool unshifted = (sx == 0 && sy == 0 && sz == 0);
                const int bin = (cz * mBins[1] + cy) * mBins[0] + cx;
                for (int q = mBinStart[bin]; q < mBinStart[bin + 1]; ++q) {
                    const int j = mOrder[q];
                    if (j == i && unshifted)
                        continue;
                    const double* pj = &mPos[3 * static_cast<std::size_t>(q)];
                    const double dx = pj[0] + shx - pi[0];
                    const double dy = pj[1] + shy - pi[1];
                    const double dz = pj[2] + shz - pi[2];
                    const double d2 = dx * dx + dy * dy + dz * dz;
                    if (d2 < mCutoff2)
                        f(j, d2, dx, dy, dz);
                }
            }
        }
    }
}

// Shortest interatomic distance over all atoms and, in periodic mode, their
// images (so an atom next to a cell face finds its partner across it). A
// single atom in a periodic cell meets its own images. Returns a negative
// value when there is no pair (fewer than two atoms, open mode).
double ShortestInteratomicDistance(const double lattice[3][3], const double* fractional, int count,
                                   bool periodic = true);
