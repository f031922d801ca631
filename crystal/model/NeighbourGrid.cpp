#include "crystal/model/NeighbourGrid.h"

#include "image/ParallelBands.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double Norm(const double v[3]) { return std::sqrt(Dot(v, v)); }

// The product of the edge lengths over the volume: 1 for a rectangular cell,
// large for a cell whose edges lean far over, so that it is much thinner than
// its edges are long.
double Obliqueness(const double l[3][3])
{
    double c[3];
    Cross(l[1], l[2], c);
    return Norm(l[0]) * Norm(l[1]) * Norm(l[2]) / std::fabs(Dot(c, l[0]));
}

// Lattice reduction (Lenstra-Lenstra-Lovasz, delta 0.99) of the rows of b: the
// same lattice with short, nearly perpendicular edges. Row r of t becomes the
// whole-number combination of the given rows that new row r is. False when it
// does not settle.
bool ReduceLattice(double b[3][3], double t[3][3])
{
    constexpr double kDelta = 0.99;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[r][c] = r == c ? 1.0 : 0.0;
    int k = 1;
    for (int step = 0; k < 3; ++step) {
        if (step > 10000)
            return false;
        // Gram-Schmidt vectors of rows 0 .. k.
        double g[3][3], gg[3];
        for (int i = 0; i <= k; ++i) {
            for (int c = 0; c < 3; ++c)
                g[i][c] = b[i][c];
            for (int j = 0; j < i; ++j) {
                const double mu = Dot(b[i], g[j]) / gg[j];
                for (int c = 0; c < 3; ++c)
                    g[i][c] -= mu * g[j][c];
            }
            gg[i] = Dot(g[i], g[i]);
            if (!(gg[i] > 0.0) || !std::isfinite(gg[i]))
                return false;
        }
        // Row k less the nearest whole multiples of the rows before it (a
        // projection of exactly one half is left, so a hexagonal cell stays).
        for (int j = k - 1; j >= 0; --j) {
            const double mu = Dot(b[k], g[j]) / gg[j];
            if (std::fabs(mu) <= 0.5 + 1e-9)
                continue;
            const double q = std::round(mu);
            for (int c = 0; c < 3; ++c) {
                b[k][c] -= q * b[j][c];
                t[k][c] -= q * t[j][c];
            }
        }
        const double mu = Dot(b[k], g[k - 1]) / gg[k - 1];
        if (gg[k] >= (kDelta - mu * mu) * gg[k - 1]) {
            ++k;
        } else {
            std::swap(b[k], b[k - 1]);
            std::swap(t[k], t[k - 1]);
            k = std::max(k - 1, 1);
        }
    }
    return true;
}

// Edges this oblique or less are searched as given (hexagonal 1.15, a monoclinic
// angle of 130 degrees 1.31); beyond, in the reduced basis.
constexpr double kMaxPlainObliqueness = 2.0;

} // namespace

TNeighbourGrid::TNeighbourGrid(const double lattice[3][3], const double* fractional, int count,
                               double cutoff, bool periodic)
    : mCount(std::max(0, count)), mCutoff(cutoff), mCutoff2(cutoff * cutoff), mPeriodic(periodic)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mLattice[r][c] = lattice[r][c];
    if (!(cutoff > 0.0) || !std::isfinite(cutoff) || (mCount > 0 && !fractional))
        return;

    // Perpendicular widths of the cell: volume over the area of the opposite face.
    double faces[3][3];
    Cross(mLattice[1], mLattice[2], faces[0]);
    Cross(mLattice[2], mLattice[0], faces[1]);
    Cross(mLattice[0], mLattice[1], faces[2]);
    const double volume = std::fabs(faces[0][0] * mLattice[0][0] + faces[0][1] * mLattice[0][1]
                                    + faces[0][2] * mLattice[0][2]);
    if (!(volume > 0.0) || !std::isfinite(volume))
        return;

    // Fractional range per axis: the cell in periodic mode, else the atoms' box.
    double lo[3] = {0.0, 0.0, 0.0}, span[3] = {1.0, 1.0, 1.0};
    TLargeVector<double> f(fractional, fractional + 3 * static_cast<std::size_t>(mCount));
    for (double v : f)
        if (!std::isfinite(v))
            return;
    // A cell whose edges lean far over (a long edge nearly along another, as in
    // a zone-axis cell of a low-symmetry crystal) is thin across: every search
    // would visit bins across many cells, each holding most of the atoms. The
    // same lattice in its reduced basis has widths near its edge lengths; the
    // atoms and images found are the same.
    if (periodic && Obliqueness(mLattice) > kMaxPlainObliqueness) {
        double reduced[3][3], t[3][3];
        std::copy(&mLattice[0][0], &mLattice[0][0] + 9, &reduced[0][0]);
        if (ReduceLattice(reduced, t) && Obliqueness(reduced) < Obliqueness(mLattice)) {
            // Fractional coordinates in the reduced basis: f t^-1, t whole-numbered with
            // determinant +-1, so its inverse is its adjugate over that determinant.
            double adj[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                    adj[r][c] = t[r1][c1] * t[r2][c2] - t[r1][c2] * t[r2][c1];
                }
            const double det = t[0][0] * adj[0][0] + t[0][1] * adj[1][0] + t[0][2] * adj[2][0];
            for (std::size_t i = 0; i < std::size_t(mCount); ++i) {
                const double g[3] = {f[3 * i], f[3 * i + 1], f[3 * i + 2]};
                for (int c = 0; c < 3; ++c)
                    f[3 * i + c] = (g[0] * adj[0][c] + g[1] * adj[1][c] + g[2] * adj[2][c]) / det;
            }
            std::copy(&reduced[0][0], &reduced[0][0] + 9, &mLattice[0][0]);
            Cross(mLattice[1], mLattice[2], faces[0]);
            Cross(mLattice[2], mLattice[0], faces[1]);
            Cross(mLattice[0], mLattice[1], faces[2]);
        }
    }
    if (periodic) {
        for (double& v : f) {
            v -= std::floor(v);
            if (v >= 1.0)
                v = 0.0;
        }
    } else if (mCount > 0) {
        for (int a = 0; a < 3; ++a) {
            double mn = f[a], mx = f[a];
            for (int i = 1; i < mCount; ++i) {
                mn = std::min(mn, f[3 * i + a]);
                mx = std::max(mx, f[3 * i + a]);
            }
            lo[a] = mn;
            span[a] = std::max(mx - mn, 1e-9);
        }
    }

    double width[3];
    for (int a = 0; a < 3; ++a) {
        const double d = volume / Norm(faces[a]);
        width[a] = d * span[a];
        const double n = std::floor(width[a] / cutoff);
        mBins[a] = static_cast<int>(std::clamp(n, 1.0, 1024.0));
    }
    // Keep the bin count near the atom count so memory stays linear.
    const std::int64_t maxBins = std::max<std::int64_t>(64, 2 * static_cast<std::int64_t>(mCount));
    while (static_cast<std::int64_t>(mBins[0]) * mBins[1] * mBins[2] > maxBins) {
        int* largest = std::max_element(mBins, mBins + 3);
        *largest = std::max(1, *largest / 2);
    }
    double visits = 1.0;
    for (int a = 0; a < 3; ++a) {
        // Fractional reach of the cut-off along this axis, in bins.
        const double reach = std::ceil(cutoff * mBins[a] / width[a] - 1e-12);
        mReach[a] = static_cast<int>(std::min(reach, periodic ? 1.0e6 : double(mBins[a])));
        if (!periodic)
            mReach[a] = std::min(mReach[a], mBins[a] - 1);
        visits *= 2.0 * mReach[a] + 1.0;
    }
    // A cell much thinner than the cut-off (or far too small for its atoms) has
    // each atom meet thousands of images of the others: refuse rather than loop
    // for ages. Real cells stay far below both bounds (a few hundred bins and
    // neighbours per atom).
    if (periodic) {
        constexpr double kPi = 3.14159265358979323846;
        const double images = mCount * (4.0 / 3.0) * kPi * cutoff * cutoff * cutoff / volume;
        if (visits > kMaxVisitsPerAtom || images > kMaxVisitsPerAtom)
            return;
    }

    const int nbins = mBins[0] * mBins[1] * mBins[2];
    mPos.resize(3 * static_cast<std::size_t>(mCount));
    mBinOf.resize(mCount);
    mBinCoord.resize(3 * static_cast<std::size_t>(mCount));
    mBinStart.assign(nbins + 1, 0);
    for (int i = 0; i < mCount; ++i) {
        const double* fi = &f[3 * static_cast<std::size_t>(i)];
        int b[3];
        for (int a = 0; a < 3; ++a) {
            const double t = (fi[a] - lo[a]) / span[a] * mBins[a];
            b[a] = std::clamp(static_cast<int>(t), 0, mBins[a] - 1);
            mBinCoord[3 * i + a] = b[a];
        }
        mBinOf[i] = (b[2] * mBins[1] + b[1]) * mBins[0] + b[0];
        ++mBinStart[mBinOf[i] + 1];
    }
    for (int k = 0; k < nbins; ++k)
        mBinStart[k + 1] += mBinStart[k];
    mOrder.resize(mCount);
    TLargeVector<int> fill(mBinStart.begin(), mBinStart.end() - 1);
    for (int i = 0; i < mCount; ++i)
        mOrder[fill[mBinOf[i]]++] = i;
    mSlot.resize(mCount);
    for (int q = 0; q < mCount; ++q) {
        const int i = mOrder[q];
        mSlot[i] = q;
        const double* fi = &f[3 * static_cast<std::size_t>(i)];
        double* p = &mPos[3 * static_cast<std::size_t>(q)];
        for (int c = 0; c < 3; ++c)
            p[c] = fi[0] * mLattice[0][c] + fi[1] * mLattice[1][c] + fi[2] * mLattice[2][c];
    }
    mValid = true;
}

double TNeighbourGrid::ShortestDistance() const
{
    // Atoms in bands on all cores (a large structure has a million), the bands' minima merged.
    // Atoms go in bin order, so neighbouring searches read the same bins; the
    // minimum is taken over squared distances and its root taken once (the
    // root is monotonic, so this is the smallest of the distances exactly).
    const int bands = ParallelBandCount(mCount, 64, 20000);
    std::vector<double> best(std::size_t(bands), std::numeric_limits<double>::infinity());
    RunInBands(mCount, bands, [&](int band, int begin, int end) {
        double b = std::numeric_limits<double>::infinity();
        for (int q = begin; q < end; ++q)
            ForEachNeighbourSquared(mOrder[q], [&](int, double d2, double, double, double) { b = std::min(b, d2); });
        best[std::size_t(band)] = b;
    });
    const double shortest = *std::min_element(best.begin(), best.end());
    return std::isfinite(shortest) ? std::sqrt(shortest) : -1.0;
}

double ShortestInteratomicDistance(const double lattice[3][3], const double* fractional, int count,
                                   bool periodic)
{
    if (count <= 0 || (!periodic && count < 2))
        return -1.0;
    // Start from the spacing a uniform packing would have and widen until a pair
    // turns up; the shortest edge bounds the answer in periodic mode.
    double edge = std::numeric_limits<double>::infinity();
    double volume = 0.0;
    {
        double c[3];
        Cross(lattice[1], lattice[2], c);
        volume = std::fabs(c[0] * lattice[0][0] + c[1] * lattice[0][1] + c[2] * lattice[0][2]);
        for (int a = 0; a < 3; ++a)
            edge = std::min(edge, Norm(lattice[a]));
    }
    if (!(volume > 0.0) || !std::isfinite(volume))
        return -1.0;
    double cutoff = 1.5 * std::cbrt(volume / count);
    if (periodic)
        cutoff = std::min(cutoff, edge * 1.0001);
    for (int attempt = 0; attempt < 60; ++attempt) {
        TNeighbourGrid grid(lattice, fractional, count, cutoff, periodic);
        if (!grid.IsValid())
            return -1.0;
        const double d = grid.ShortestDistance();
        if (d >= 0.0)
            return d;
        if (periodic && cutoff > edge)
            return -1.0;
        cutoff *= 2.0;
    }
    return -1.0;
}
