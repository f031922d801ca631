#include "crystal/model/CrystalBonds.h"

#include "crystal/model/NeighbourGrid.h"
#include "image/ParallelBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {
double RadiusOf(int z) { return (z >= 1 && z <= kElementTableCount) ? double(ElementRadiusTable[z - 1]) : 0.0; }

// The first qualifying pair of a pair of elements: atom j with its earlier partner k.
struct TFirstPair {
    std::int64_t order; // j * count + k: the order in which j, then k, are met
    short zj, zk;
    double d;
    bool Joins(int za, int zb) const { return (zj == za && zk == zb) || (zj == zb && zk == za); }
};

// Keeps in firsts the earliest pair of each pair of elements.
void Keep(std::vector<TFirstPair>& firsts, const TFirstPair& pair)
{
    for (TFirstPair& f : firsts)
        if (f.Joins(pair.zj, pair.zk)) {
            if (pair.order < f.order)
                f = pair;
            return;
        }
    firsts.push_back(pair);
}
} // namespace

TBondSearchResult FindBondTypes(const TAtom* atoms, int count, const double lattice[3][3])
{
    TBondSearchResult result;
    TLargeVector<double> frac(size_t(std::max(0, count)) * 3);
    double maxRadius = 0.0;
    for (int i = 0; i < count; ++i) {
        maxRadius = std::max(maxRadius, RadiusOf(atoms[i].atomicNumber));
        frac[size_t(i) * 3] = atoms[i].x;
        frac[size_t(i) * 3 + 1] = atoms[i].y;
        frac[size_t(i) * 3 + 2] = atoms[i].z;
    }
    result.shortestInteratomic =
        atoms && count >= 1 ? ShortestInteratomicDistance(lattice, frac.data(), count, true) : -1.0;
    const double shortest = (result.shortestInteratomic >= 0.0 ? result.shortestInteratomic : 10000.0) * 1.01;
    result.shortestDistance = float(shortest);
    if (count < 2)
        return result;

    const double cutoff = std::max(shortest, 1.5 * 2.0 * maxRadius);
    if (!(cutoff > 0.0) || cutoff >= 10000.0)
        return result;
    TNeighbourGrid grid(lattice, frac.data(), count, cutoff, true);
    if (!grid.IsValid())
        return result;

    // Each pair of elements takes its window from the first qualifying pair of
    // atoms met atom by atom (j, then its earlier partners k in order). The atoms
    // are searched in bin order on all cores, each band keeping its earliest
    // pairs, and the bands' earliest pairs give the same first pairs.
    const int bands = std::clamp(count / 8192, 1, 256);
    std::vector<std::vector<TFirstPair>> firsts(static_cast<std::size_t>(bands));
    RunInBands(count, bands, [&](int band, int begin, int end) {
        // Per element of the partners: the earliest partner k whose images come
        // near enough, and the distance of its nearest image. The nearest image
        // qualifies whenever any does, so only qualifying images are looked at.
        struct TCandidate {
            short z;
            int k;
            double d;
        };
        std::vector<TCandidate> candidates;
        std::vector<TFirstPair>& mine = firsts[std::size_t(band)];
        for (int q = begin; q < end; ++q) {
            const int j = grid.AtomInBinOrder(q);
            const int zj = atoms[j].atomicNumber;
            const double rj = RadiusOf(zj);
            candidates.clear();
            grid.ForEachNeighbourSquared(j, [&](int k, double d2, double, double, double) {
                if (k >= j)
                    return;
                const short zk = atoms[k].atomicNumber;
                const double reach = std::max(shortest, 1.5 * (rj + RadiusOf(zk)));
                // Far beyond reach squared: the root would be too; near it, the root decides.
                if (!(d2 < reach * reach * (1.0 + 1e-9)))
                    return;
                const double d = std::sqrt(d2);
                if (!(d < reach))
                    return;
                for (TCandidate& c : candidates)
                    if (c.z == zk) {
                        if (k < c.k)
                            c = {zk, k, d};
                        else if (k == c.k)
                            c.d = std::min(c.d, d);
                        return;
                    }
                candidates.push_back({zk, k, d});
            });
            for (const TCandidate& c : candidates)
                Keep(mine, {std::int64_t(j) * count + c.k, short(zj), c.z, c.d});
        }
    });
    std::vector<TFirstPair> earliest;
    for (const std::vector<TFirstPair>& band : firsts)
        for (const TFirstPair& pair : band)
            Keep(earliest, pair);
    std::sort(earliest.begin(), earliest.end(),
              [](const TFirstPair& p, const TFirstPair& q) { return p.order < q.order; });
    // Newest first, as the list is built by pushing at the front.
    std::vector<TBondData>& list = result.types;
    for (auto pair = earliest.rbegin(); pair != earliest.rend(); ++pair) {
        TBondData type;
        type.enabled = true;
        type.element1 = pair->zj;
        type.element2 = pair->zk;
        type.minDistance = float(0.9 * pair->d);
        type.maxDistance = float(1.1 * pair->d);
        list.push_back(type);
    }
    // One element paired with several others: only the shortest mean stays enabled.
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (list[i].element1 != list[j].element1 || list[i].element2 == list[j].element2)
                continue;
            const float mi = (list[i].minDistance + list[i].maxDistance) / 2;
            const float mj = (list[j].minDistance + list[j].maxDistance) / 2;
            if (mj > mi)
                list[j].enabled = false;
            else
                list[i].enabled = false;
        }
    }
    for (TBondData& t : list)
        if (t.element1 == 8 || t.element2 == 8)
            t.maxDistance *= 1.3f;
    return result;
}
