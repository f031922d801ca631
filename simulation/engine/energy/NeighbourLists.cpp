#include "simulation/engine/energy/NeighbourLists.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace neighbour_lists {

// Atoms binned into cubes of the cut-off's edge: every neighbour of an atom lies in its
// own cube or one of the 26 around it.
class TCellGrid {
public:
    TCellGrid(const double* xyz, int n, double cutoff) : fXyz(xyz), fEdge(cutoff > 0 ? cutoff : 1.0)
    {
        for (int i = 0; i < n; ++i)
            fCells[Key(Cell(i, 0), Cell(i, 1), Cell(i, 2))].push_back(i);
    }

    // Candidates j (any order) within the cut-off's cube neighbourhood of atom i.
    template <class F>
    void ForNear(int i, F&& f) const
    {
        const std::int64_t cx = Cell(i, 0), cy = Cell(i, 1), cz = Cell(i, 2);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = fCells.find(Key(cx + dx, cy + dy, cz + dz));
                    if (it != fCells.end())
                        for (int j : it->second)
                            f(j);
                }
    }

private:
    std::int64_t Cell(int i, int axis) const
    {
        const double v = fXyz[3 * size_t(i) + size_t(axis)] / fEdge;
        return std::isfinite(v) ? std::int64_t(std::floor(std::clamp(v, -1e15, 1e15))) : 0;
    }
    static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        // 21 bits per axis; cells further apart than 2^20 cut-offs may share a key,
        // which only adds candidates (the distance test decides).
        const std::uint64_t m = (1u << 21) - 1;
        return (std::uint64_t(x) & m) | ((std::uint64_t(y) & m) << 21) | ((std::uint64_t(z) & m) << 42);
    }
    const double* fXyz;
    double fEdge;
    std::unordered_map<std::uint64_t, std::vector<int>> fCells;
};

double Distance2(const double* xyz, int i, int j)
{
    const double dx = xyz[3 * size_t(j)] - xyz[3 * size_t(i)];
    const double dy = xyz[3 * size_t(j) + 1] - xyz[3 * size_t(i) + 1];
    const double dz = xyz[3 * size_t(j) + 2] - xyz[3 * size_t(i) + 2];
    return dx * dx + dy * dy + dz * dz;
}

// Fills rows 0..n-1 (of a table sized total): accept(i, j) filters the candidates.
template <class Accept>
void FillLists(TNeighbourLists& lists, const double* xyz, int n, int total, double cutoff, Accept&& accept)
{
    lists.count.assign(size_t(std::max(total, n)), 0);
    lists.start.assign(size_t(std::max(total, n)), 0);
    lists.indices.clear();
    const TCellGrid grid(xyz, n, cutoff);
    const double c2 = cutoff * cutoff;
    std::vector<int> row;
    for (int i = 0; i < n; ++i) {
        row.clear();
        grid.ForNear(i, [&](int j) {
            if (j != i && accept(i, j) && Distance2(xyz, i, j) < c2)
                row.push_back(j);
        });
        std::sort(row.begin(), row.end());
        lists.start[size_t(i)] = int(lists.indices.size());
        lists.count[size_t(i)] = int(row.size());
        lists.indices.insert(lists.indices.end(), row.begin(), row.end());
    }
    for (int i = n; i < total; ++i)
        lists.start[size_t(i)] = int(lists.indices.size());
}

} // namespace neighbour_lists

void BuildNeighbourLists(TNeighbourLists& lists, const double* xyz, int n, double cutoff, const TNeighbourTags& tags)
{
    neighbour_lists::FillLists(lists, xyz, n, n, cutoff, [&](int i, int j) { return !tags.Apart(i, j); });
}

void BuildBlockNeighbourLists(TNeighbourLists& lists, const double* blockXyz, int firstAtom, int blockCount,
                              int totalCount, double cutoff, const TNeighbourTags& tags)
{
    TNeighbourTags blockTags = tags;
    blockTags.offset = tags.offset + firstAtom;
    neighbour_lists::FillLists(lists, blockXyz, blockCount, totalCount, cutoff,
                               [&](int i, int j) { return !blockTags.Apart(i, j); });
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
}
