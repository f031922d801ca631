#include "crystal/model/CrystalBonds.h"

#include "crystal/model/NeighbourGrid.h"
#include "crystal/model/UnitCellExpansion.h"

#include <algorithm>
#include <utility>

namespace {
double RadiusOf(int z) { return (z >= 1 && z <= kElementTableCount) ? double(ElementRadiusTable[z - 1]) : 0.0; }
} // namespace

TBondSearchResult FindBondTypes(const TAtom* atoms, int count, const double lattice[3][3])
{
    TBondSearchResult result;
    const double shortest = ShortestPeriodicDistance(atoms, count, lattice) * 1.01;
    result.shortestDistance = float(shortest);
    if (count < 2)
        return result;

    double maxRadius = 0.0;
    std::vector<double> frac(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        maxRadius = std::max(maxRadius, RadiusOf(atoms[i].atomicNumber));
        frac[size_t(i) * 3] = atoms[i].x;
        frac[size_t(i) * 3 + 1] = atoms[i].y;
        frac[size_t(i) * 3 + 2] = atoms[i].z;
    }
    const double cutoff = std::max(shortest, 1.5 * 2.0 * maxRadius);
    if (!(cutoff > 0.0) || cutoff >= 10000.0)
        return result;
    TNeighbourGrid grid(lattice, frac.data(), count, cutoff, true);

    // Newest first, as the list is built by pushing at the front.
    std::vector<TBondData>& list = result.types;
    std::vector<std::pair<int, double>> partners;
    for (int j = 0; j < count; ++j) {
        partners.clear();
        grid.ForEachNeighbour(j, [&](int k, double d, double, double, double) {
            if (k < j)
                partners.emplace_back(k, d);
        });
        // One distance per partner (its nearest image), visited in atom order.
        std::sort(partners.begin(), partners.end());
        const int zj = atoms[j].atomicNumber;
        for (size_t p = 0; p < partners.size(); ++p) {
            if (p > 0 && partners[p].first == partners[p - 1].first)
                continue;
            const int k = partners[p].first;
            const double d = partners[p].second;
            const int zk = atoms[k].atomicNumber;
            if (!(d < std::max(shortest, 1.5 * (RadiusOf(zj) + RadiusOf(zk)))))
                continue;
            const bool known = std::any_of(list.begin(), list.end(), [&](const TBondData& t) { return t.Joins(zj, zk); });
            if (known)
                continue;
            TBondData type;
            type.enabled = true;
            type.element1 = short(zj);
            type.element2 = short(zk);
            type.minDistance = float(0.9 * d);
            type.maxDistance = float(1.1 * d);
            list.insert(list.begin(), type);
        }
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
