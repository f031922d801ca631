/*
 * Fills a unit cell with the symmetry images of a basis and finds the shortest periodic distance
 * in an atom list. Each basis atom first passes a site test, then its images are wrapped into the
 * cell, compared with the atoms already made, and dropped or appended. The output array, the
 * packed position list and the cell grid share one index, so entry q is the same atom in all
 * three. The first atom on a position wins, so the order of basis and operators affects the
 * result.
 */
#include "crystal/model/UnitCellExpansion.h"

#include "crystal/model/FractionalCellGrid.h"
#include "crystal/model/NeighbourGrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

double WrapUnit(double x)
{
    // The fraction keeps the sign of x, so 1 is added before the floor: -0.25 gives 0.75, and 2.25
    // gives 1.25, then 0.25.
    double f = x - std::trunc(x) + 1.0;
    f -= std::floor(f);
    // Rounding can leave a lattice point just below 1; snapping both ends makes 0.9999999999 and 0
    // the same coordinate.
    if (f < 1e-9 || f > 1.0 - 1e-9)
        return 0.0;
    return f;
}

namespace {

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Nearest-image difference of two wrapped fractional coordinates.
inline double MinImage(double d) { return d - std::round(d); }

void Apply(const double op[4][4], double x, double y, double z, double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = WrapUnit(op[r][0] * x + op[r][1] * y + op[r][2] * z + op[r][3]);
}

} // namespace

int ExpandBasisToUnitCell(const TAtom* basis, int basisCount, const double (*ops)[4][4], int opCount,
                          const double lattice[3][3], TAtom* out, int capacity, TExpansionCounts* counts)
{
    TExpansionCounts local;
    TExpansionCounts& c = counts ? *counts : local;
    // Cleared before the argument check, so a refused call reports zeros instead of old counts.
    c = TExpansionCounts{};
    if (!basis || basisCount <= 0 || !ops || opCount <= 0 || !out || capacity <= 0)
        return 0;
    const double length[3] = {Length(lattice[0]), Length(lattice[1]), Length(lattice[2])};
    const bool checking = !(opCount == 1 && basisCount > 1000);
    const long long expected = std::min<long long>((long long)basisCount * opCount, capacity);
    TFractionalCellGrid grid(length, 0.1, checking ? expected : 1);
    TLargeVector<double> made;  // wrapped fractional positions of the atoms made so far
    if (checking)
        made.reserve(size_t(expected) * 3);

    int n = 0;
    for (int j = 0; j < basisCount && n < capacity; ++j) {
        const TAtom& atom = basis[j];
        if (checking) {
            double site[3];
            Apply(ops[0], atom.x, atom.y, atom.z, site);
            // Only the atomic number is compared: different elements may share a site. With a 5 A
            // edge, 0.99 and 0.005 differ by -0.015 after MinImage, or 0.075 A, so the site is
            // taken.
            const bool taken = grid.Visit(site, [&](int q) {
                const double* p = &made[size_t(q) * 3];
                return out[q].atomicNumber == atom.atomicNumber &&
                       std::fabs(MinImage(p[0] - site[0]) * length[0]) < 0.1 &&
                       std::fabs(MinImage(p[1] - site[1]) * length[1]) < 0.1 &&
                       std::fabs(MinImage(p[2] - site[2]) * length[2]) < 0.1;
            });
            if (taken) {
                ++c.skippedSites;
                continue;
            }
        }
        for (int k = 0; k < opCount && n < capacity; ++k) {
            double pos[3];
            Apply(ops[k], atom.x, atom.y, atom.z, pos);
            if (checking) {
                // An atom on a special position meets its own images here: under inversion x = 0
                // maps to 0 again and is counted as a duplicate.
                const bool duplicate = grid.Visit(pos, [&](int q) {
                    const double* p = &made[size_t(q) * 3];
                    return out[q].element == atom.element && out[q].b == atom.b &&
                           std::fabs(MinImage(p[0] - pos[0]) * length[0]) < 0.001 &&
                           std::fabs(MinImage(p[1] - pos[1]) * length[1]) < 0.001 &&
                           std::fabs(MinImage(p[2] - pos[2]) * length[2]) < 0.001;
                });
                if (duplicate) {
                    ++c.duplicates;
                    continue;
                }
            }
            out[n] = atom;
            out[n].x = pos[0];
            out[n].y = pos[1];
            out[n].z = pos[2];
            out[n].sourceIndex = j;
            // Both must grow in step with out, because the lookups use q for made and out alike.
            if (checking) {
                made.insert(made.end(), pos, pos + 3);
                grid.Insert(n, pos);
            }
            ++n;
        }
    }
    c.made = n;
    return n;
}

double ShortestPeriodicDistance(const TAtom* atoms, int count, const double lattice[3][3])
{
    if (!atoms || count < 1)
        return 10000.0;
    TLargeVector<double> frac(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        frac[size_t(i) * 3] = atoms[i].x;
        frac[size_t(i) * 3 + 1] = atoms[i].y;
        frac[size_t(i) * 3 + 2] = atoms[i].z;
    }
    const double d = ShortestInteratomicDistance(lattice, frac.data(), count, true);
    return d >= 0.0 ? d : 10000.0;
}
