#include "simulation/engine/energy/NeighbourLists.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "image/ParallelBands.h"

namespace neighbour_lists {

// Atoms sorted into cubes of half the cut-off's edge: every neighbour of an atom lies
// in its own cube or the 124 around it (5 x 5 x 5), about 0.6 of the volume that
// cut-off cubes (3 x 3 x 3) search. The cubes' atoms lie in one array, in increasing
// index within a cube, with their positions beside them for a contiguous distance test.
// A box of cubes holds them when the atoms fill it reasonably; scattered atoms find
// their cubes through a hash of the cube's coordinates.
class TCellGrid {
public:
    static constexpr int kReach = 2;  // cubes each way

    TCellGrid(const double* xyz, int n, double cutoff) : fEdge(cutoff > 0 ? cutoff / kReach : 1.0)
    {
        std::vector<std::int64_t> c(3 * size_t(std::max(n, 0)));
        std::int64_t lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a) {
                const std::int64_t v = Cell(xyz[3 * size_t(i) + size_t(a)]);
                c[3 * size_t(i) + size_t(a)] = v;
                lo[a] = i == 0 ? v : std::min(lo[a], v);
                hi[a] = i == 0 ? v : std::max(hi[a], v);
            }
        double cubes = 1.0;
        for (int a = 0; a < 3; ++a) {
            fLow[a] = lo[a];
            fSize[a] = n > 0 ? hi[a] - lo[a] + 1 : 0;
            cubes *= double(fSize[a]);
        }
        fDense = n > 0 && cubes <= 8.0 * double(n) + 4096.0;
        std::vector<std::uint64_t> key(size_t(std::max(n, 0)));
        for (int i = 0; i < n; ++i)
            key[size_t(i)] = fDense ? DenseIndex(c[3 * size_t(i)], c[3 * size_t(i) + 1], c[3 * size_t(i) + 2])
                                    : HashKey(c[3 * size_t(i)], c[3 * size_t(i) + 1], c[3 * size_t(i) + 2]);
        fOrder.resize(size_t(std::max(n, 0)));
        if (fDense) {
            // Counting sort: stable, so each cube keeps increasing indices.
            const size_t cells = size_t(cubes);
            fStart.assign(cells + 1, 0);
            for (int i = 0; i < n; ++i)
                ++fStart[key[size_t(i)] + 1];
            for (size_t k = 0; k < cells; ++k)
                fStart[k + 1] += fStart[k];
            std::vector<int> next(fStart.begin(), fStart.end() - 1);
            for (int i = 0; i < n; ++i)
                fOrder[size_t(next[key[size_t(i)]]++)] = i;
        } else {
            for (int i = 0; i < n; ++i)
                fOrder[size_t(i)] = i;
            std::stable_sort(fOrder.begin(), fOrder.end(),
                             [&](int a, int b) { return key[size_t(a)] < key[size_t(b)]; });
            for (int p = 0; p < n;) {
                int q = p + 1;
                while (q < n && key[size_t(fOrder[size_t(q)])] == key[size_t(fOrder[size_t(p)])])
                    ++q;
                fSparse.emplace(key[size_t(fOrder[size_t(p)])], std::make_pair(p, q));
                p = q;
            }
        }
        fSorted.resize(3 * size_t(std::max(n, 0)));
        for (int p = 0; p < n; ++p)
            for (int a = 0; a < 3; ++a)
                fSorted[3 * size_t(p) + size_t(a)] = xyz[3 * size_t(fOrder[size_t(p)]) + size_t(a)];
        fAtomCell = std::move(c);
        fRank.resize(size_t(std::max(n, 0)));
        for (int p = 0; p < n; ++p)
            fRank[size_t(fOrder[size_t(p)])] = p;
    }

    // f(begin, end) for the ranges of sorted positions (Order(), Position()) in the
    // cubes around atom i: every atom within the cut-off is in one of them.
    template <class F>
    void ForNearRanges(int i, F&& f) const
    {
        const std::int64_t cx = fAtomCell[3 * size_t(i)], cy = fAtomCell[3 * size_t(i) + 1],
                           cz = fAtomCell[3 * size_t(i) + 2];
        for (std::int64_t dz = -kReach; dz <= kReach; ++dz)
            for (std::int64_t dy = -kReach; dy <= kReach; ++dy) {
                if (fDense) {
                    const std::int64_t y = cy + dy - fLow[1], z = cz + dz - fLow[2];
                    if (y < 0 || y >= fSize[1] || z < 0 || z >= fSize[2])
                        continue;
                    // The row of cubes along x is contiguous in the sorted order.
                    const std::int64_t x0 = std::max<std::int64_t>(cx - kReach - fLow[0], 0);
                    const std::int64_t x1 = std::min<std::int64_t>(cx + kReach - fLow[0], fSize[0] - 1);
                    if (x0 > x1)
                        continue;
                    const std::int64_t row = (z * fSize[1] + y) * fSize[0];
                    const int b = fStart[size_t(row + x0)], e = fStart[size_t(row + x1 + 1)];
                    if (b < e)
                        f(b, e);
                } else {
                    for (std::int64_t dx = -kReach; dx <= kReach; ++dx) {
                        const auto it = fSparse.find(HashKey(cx + dx, cy + dy, cz + dz));
                        if (it != fSparse.end())
                            f(it->second.first, it->second.second);
                    }
                }
            }
    }

    int Order(int p) const { return fOrder[size_t(p)]; }
    int Rank(int i) const { return fRank[size_t(i)]; }  // the sorted position of atom i
    const double* Position(int p) const { return fSorted.data() + 3 * size_t(p); }

private:
    std::int64_t Cell(double coordinate) const
    {
        const double v = coordinate / fEdge;
        return std::isfinite(v) ? std::int64_t(std::floor(std::clamp(v, -1e15, 1e15))) : 0;
    }
    std::uint64_t DenseIndex(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return std::uint64_t(((z - fLow[2]) * fSize[1] + (y - fLow[1])) * fSize[0] + (x - fLow[0]));
    }
    static std::uint64_t HashKey(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        // 21 bits per axis; cubes further apart than 2^20 edges may share a key,
        // which only adds candidates (the distance test decides).
        const std::uint64_t m = (1u << 21) - 1;
        return (std::uint64_t(x) & m) | ((std::uint64_t(y) & m) << 21) | ((std::uint64_t(z) & m) << 42);
    }
    double fEdge;
    bool fDense = false;
    std::int64_t fLow[3] = {0, 0, 0}, fSize[3] = {0, 0, 0};
    std::vector<std::int64_t> fAtomCell;
    std::vector<int> fOrder, fStart, fRank;
    std::vector<double> fSorted;
    std::unordered_map<std::uint64_t, std::pair<int, int>> fSparse;
};

// Fills rows 0..n-1 (of a table sized total): accept(i, j) filters the candidates.
// Rows are found in bands of atoms over all cores and joined in atom order, so the
// lists do not depend on the thread count. Whole rows are sorted; a half row holds
// the neighbours after the atom in the cubes' sorted order, in that order: each
// pair once, and the candidates before the atom are never looked at. Its distance
// test appends without a branch (a neighbour or not is a coin toss).
template <bool half = false, class Accept>
void FillLists(TNeighbourLists& lists, const double* xyz, int n, int total, double cutoff, Accept&& accept)
{
    const size_t rows = size_t(std::max(total, n));
    lists.count.assign(rows, 0);
    lists.cutoff = cutoff;
    lists.start.assign(rows, 0);
    if (n <= 0) {
        lists.indices.clear();
        return;
    }
    const TCellGrid grid(xyz, n, cutoff);
    const double c2 = cutoff * cutoff;
    // Bands of a size that depends on the atom count only, so that kept rows fit the
    // next build of the same atoms.
    const int bands = std::clamp((n + 1023) / 1024, 1, 512);
    std::vector<std::vector<int>>& found = lists.bandRows;
    found.resize(size_t(bands));
    std::vector<size_t> used(size_t(bands), 0);  // entries of each band's rows
    RunInBands(n, bands, [&](int band, int begin, int end) {
        std::vector<int>& out = found[size_t(band)];
        if constexpr (!half)
            out.clear();
        size_t k = 0;  // half rows: entries so far (out keeps its size between builds)
        for (int i = begin; i < end; ++i) {
            const double x = xyz[3 * size_t(i)], y = xyz[3 * size_t(i) + 1], z = xyz[3 * size_t(i) + 2];
            if constexpr (half) {
                const size_t first = k;
                const int after = grid.Rank(i) + 1;
                grid.ForNearRanges(i, [&](int b, int e) {
                    b = std::max(b, after);
                    if (b >= e)
                        return;
                    if (out.size() < k + size_t(e - b))
                        out.resize(std::max(2 * out.size(), k + size_t(e - b) + 4096));
                    int* o = out.data();
                    for (int p = b; p < e; ++p) {
                        const double* q = grid.Position(p);
                        const double dx = q[0] - x, dy = q[1] - y, dz = q[2] - z;
                        o[k] = grid.Order(p);
                        k += size_t(dx * dx + dy * dy + dz * dz < c2);
                    }
                });
                size_t kept = first;
                for (size_t r = first; r < k; ++r)
                    if (accept(i, out[r]))
                        out[kept++] = out[r];
                k = kept;
                lists.count[size_t(i)] = int(k - first);
            } else {
                const size_t first = out.size();
                grid.ForNearRanges(i, [&](int b, int e) {
                    for (int p = b; p < e; ++p) {
                        const double* q = grid.Position(p);
                        const double dx = q[0] - x, dy = q[1] - y, dz = q[2] - z;
                        if (dx * dx + dy * dy + dz * dz < c2) {
                            const int j = grid.Order(p);
                            if (j != i && accept(i, j))
                                out.push_back(j);
                        }
                    }
                });
                std::sort(out.begin() + std::ptrdiff_t(first), out.end());
                lists.count[size_t(i)] = int(out.size() - first);
            }
        }
        used[size_t(band)] = half ? k : out.size();
    });
    std::vector<size_t> offset(size_t(bands) + 1, 0);
    for (int b = 0; b < bands; ++b)
        offset[size_t(b) + 1] = offset[size_t(b)] + used[size_t(b)];
    lists.indices.resize(offset.back());  // kept entries are overwritten, not cleared first
    RunInBands(n, bands, [&](int band, int begin, int end) {
        const std::vector<int>& part = found[size_t(band)];
        std::copy(part.begin(), part.begin() + std::ptrdiff_t(used[size_t(band)]),
                  lists.indices.begin() + std::ptrdiff_t(offset[size_t(band)]));
        int s = int(offset[size_t(band)]);
        for (int i = begin; i < end; ++i) {
            lists.start[size_t(i)] = s;
            s += lists.count[size_t(i)];
        }
    });
    for (int i = n; i < total; ++i)
        lists.start[size_t(i)] = int(lists.indices.size());
}

} // namespace neighbour_lists

void BuildNeighbourLists(TNeighbourLists& lists, const double* xyz, int n, double cutoff, const TNeighbourTags& tags)
{
    neighbour_lists::FillLists(lists, xyz, n, n, cutoff, [&](int i, int j) { return !tags.Apart(i, j); });
    lists.symmetric = true;
}

void BuildHalfNeighbourLists(TNeighbourLists& lists, const double* xyz, int n, double cutoff,
                             const TNeighbourTags& tags)
{
    neighbour_lists::FillLists<true>(lists, xyz, n, n, cutoff, [&](int i, int j) { return !tags.Apart(i, j); });
    lists.symmetric = false;
}

void BuildBlockNeighbourLists(TNeighbourLists& lists, const double* blockXyz, int firstAtom, int blockCount,
                              int totalCount, double cutoff, const TNeighbourTags& tags)
{
    TNeighbourTags blockTags = tags;
    blockTags.offset = tags.offset + firstAtom;
    neighbour_lists::FillLists(lists, blockXyz, blockCount, totalCount, cutoff,
                               [&](int i, int j) { return !blockTags.Apart(i, j); });
    lists.symmetric = true;
}

void BuildNeighbourListsBetweenBlocks(TNeighbourLists& lists, const double* xyz, int n, double cutoff,
                                      const std::vector<int>& blockSizes, const TNeighbourTags& tags)
{
    // The end (exclusive) of each atom's block; atoms of the last block and beyond list nothing.
    std::vector<int> blockEnd(size_t(std::max(n, 0)), n);
    int first = 0;
    for (size_t b = 0; b < blockSizes.size() && first < n; ++b) {
        const int end = std::min(n, first + std::max(blockSizes[b], 0));
        const bool last = b + 1 == blockSizes.size();
        for (int i = first; i < end; ++i)
            blockEnd[size_t(i)] = last ? n : end;
        first = end;
    }
    neighbour_lists::FillLists(lists, xyz, n, n, cutoff, [&](int i, int j) {
        return j >= blockEnd[size_t(i)] && !tags.Apart(i, j);
    });
    lists.symmetric = false;
}
