/*
 * Finds each atom's nearest bond partners and turns their distances into bond-valence sums and a
 * penalty energy. FindBondPartners builds the partner lists, bin by bin in a periodic cell and
 * over all pairs otherwise, and the caller places them in the model. The sums then walk those
 * lists but measure each distance afresh from the atoms' coordinates, so a moved atom shows up at
 * once while its list of partners stays as it was built. BondValenceEnergy and LocalBondValenceSum
 * both rest on BondValenceSum, with the table row picked by atomic number.
 */
#include "simulation/engine/refinement/BondValence.h"

#include <algorithm>
#include <cmath>
#include <utility>

double BondDistance(const TBondValenceModel& model, int i, int j)
{
    const double* p = model.atoms->xyz.data() + 3 * std::size_t(i);
    const double* q = model.atoms->xyz.data() + 3 * std::size_t(j);
    const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    if (!model.cell.periodic)
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A negative value means no image measured yet, since a squared distance cannot be below zero.
    double best = -1;
    // Tries the 27 shifts by up to one cell each way. With a cubic edge of 4 and a difference of
    // 3.5 along it, the shift -1 gives -0.5, so the distance is 0.5. The two positions must lie
    // close enough for one shift to reach the nearest image.
    for (int u = -1; u <= 1; ++u)
        for (int v = -1; v <= 1; ++v)
            for (int w = -1; w <= 1; ++w) {
                double r2 = 0;
                for (int k = 0; k < 3; ++k) {
                    const double x = d[k] + u * model.cell.edges[0][k] + v * model.cell.edges[1][k] +
                                     w * model.cell.edges[2][k];
                    r2 += x * x;
                }
                if (best < 0 || r2 < best)
                    best = r2;
            }
    return std::sqrt(best);
}

namespace bond_valence {

// Atoms sorted into fractional bins of the periodic cell at least `cutoff` high, so
// that every partner closer than the cutoff lies in the atom's bin or a neighbour.
// False when the cell cannot be binned (flat, or not a number).
bool BinAtoms(const TMolecularModel& atoms, const TBondCell& cell, double cutoff, int bins[3],
              std::vector<int>& binOf, std::vector<int>& first, std::vector<int>& order)
{
    const double(&e)[3][3] = cell.edges;
    // The rows are b x c, c x a and a x b. Each is normal to one pair of faces, so it serves both
    // for the heights and, divided by the volume, for the fractional coordinates.
    const double cross[3][3] = {
        {e[1][1] * e[2][2] - e[1][2] * e[2][1], e[1][2] * e[2][0] - e[1][0] * e[2][2], e[1][0] * e[2][1] - e[1][1] * e[2][0]},
        {e[2][1] * e[0][2] - e[2][2] * e[0][1], e[2][2] * e[0][0] - e[2][0] * e[0][2], e[2][0] * e[0][1] - e[2][1] * e[0][0]},
        {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2], e[0][0] * e[1][1] - e[0][1] * e[1][0]}};
    // The volume keeps its sign: a left-handed cell gives a negative one, which the division below
    // needs, while the height takes the absolute value.
    const double volume = e[0][0] * cross[0][0] + e[0][1] * cross[0][1] + e[0][2] * cross[0][2];
    if (!std::isfinite(volume) || std::fabs(volume) < 1e-12)
        return false;
    for (int k = 0; k < 3; ++k) {
        const double area = std::sqrt(cross[k][0] * cross[k][0] + cross[k][1] * cross[k][1] + cross[k][2] * cross[k][2]);
        const double height = std::fabs(volume) / area;
        // Rounding down keeps a bin no thinner than the cutoff: height 10 and cutoff 3 give 3 bins
        // of 3.33. An axis shorter than the cutoff becomes one bin, and the limit of 64 bounds the
        // table.
        bins[k] = int(std::clamp(std::floor(height / cutoff), 1.0, 64.0));
    }
    const int n = atoms.Count();
    binOf.assign(std::size_t(n), 0);
    first.assign(std::size_t(bins[0] * bins[1] * bins[2] + 1), 0);
    for (int i = 0; i < n; ++i) {
        const double* x = atoms.xyz.data() + 3 * std::size_t(i);
        int b[3];
        for (int k = 0; k < 3; ++k) {
            // Fractional coordinate along edge k: the rows of the inverse are cross / volume.
            double f = (cross[k][0] * x[0] + cross[k][1] * x[1] + cross[k][2] * x[2]) / volume;
            // Wraps the atom into the cell, so -0.25 becomes 0.75.
            f -= std::floor(f);
            if (!std::isfinite(f))
                return false;
            // A tiny negative fraction can round to exactly 1 after the wrap; the minimum keeps it
            // in the last bin.
            b[k] = std::min(bins[k] - 1, int(f * bins[k]));
        }
        binOf[std::size_t(i)] = (b[0] * bins[1] + b[1]) * bins[2] + b[2];
        // Counted one place up, so that the running sum below turns counts into starts: 2, 0 and 3
        // atoms give 0, 2, 2, 5. Bin c then owns the places from first[c] up to first[c + 1].
        ++first[std::size_t(binOf[std::size_t(i)]) + 1];
    }
    for (std::size_t c = 1; c < first.size(); ++c)
        first[c] += first[c - 1];
    order.assign(std::size_t(n), 0);
    // A moving copy of the starts; `first` itself must stay intact for the search.
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int i = 0; i < n; ++i)
        order[std::size_t(fill[std::size_t(binOf[std::size_t(i)])]++)] = i;
    return true;
}

// The bins along one axis next to bin b (itself included), each once.
int NeighbourBins(int b, int count, int out[3])
{
    int m = 0;
    for (int d = -1; d <= 1; ++d) {
        // Wraps round the cell: bin 0 of 5 has the neighbours 4, 0 and 1. With one or two bins the
        // steps meet the same bin again, and without the check below an atom would be listed twice
        // as a partner.
        const int c = ((b + d) % count + count) % count;
        if (std::find(out, out + m, c) == out + m)
            out[m++] = c;
    }
    return m;
}

// Pairs sort by distance and then by atom index, so equal distances give a repeatable order. Atoms
// beyond the row's slots are dropped, and unused slots keep the -1 that ends the list.
void KeepNearest(std::vector<std::pair<double, int>>& nearby, TBondPartners& row)
{
    std::sort(nearby.begin(), nearby.end());
    row.fill(-1);
    for (std::size_t k = 0; k < nearby.size() && k < row.size(); ++k)
        row[k] = nearby[k].second;
}

} // namespace bond_valence

std::vector<TBondPartners> FindBondPartners(const TMolecularModel& atoms, const TBondCell& cell, double cutoff)
{
    using namespace bond_valence;
    const int n = atoms.Count();
    // Carries just the atoms and the cell, which is all BondDistance reads.
    TBondValenceModel probe;
    probe.atoms = &atoms;
    probe.cell = cell;
    std::vector<TBondPartners> out(std::size_t(std::max(0, n)));
    std::vector<std::pair<double, int>> nearby;
    int bins[3] = {1, 1, 1};
    std::vector<int> binOf, first, order;
    // A periodic cell is searched bin by bin (linear in the atoms); otherwise every pair.
    const bool binned = cell.periodic && cutoff > 0.0 && BinAtoms(atoms, cell, cutoff, bins, binOf, first, order);
    for (int i = 0; i < n; ++i) {
        nearby.clear();
        auto consider = [&](int j) {
            if (j == i)
                return;
            const double r = BondDistance(probe, i, j);
            if (r < cutoff)
                nearby.emplace_back(r, j);
        };
        if (!binned) {
            for (int j = 0; j < n; ++j)
                consider(j);
        } else {
            const int own = binOf[std::size_t(i)];
            // Undoes the bin numbering of BinAtoms. With 3 x 4 x 5 bins, number 33 gives 33 / 20 =
            // 1, (33 / 5) % 4 = 2 and 33 % 5 = 3.
            const int b[3] = {own / (bins[1] * bins[2]), (own / bins[2]) % bins[1], own % bins[2]};
            int near[3][3], count[3];
            for (int k = 0; k < 3; ++k)
                count[k] = NeighbourBins(b[k], bins[k], near[k]);
            for (int u = 0; u < count[0]; ++u)
                for (int v = 0; v < count[1]; ++v)
                    for (int w = 0; w < count[2]; ++w) {
                        const int c = (near[0][u] * bins[1] + near[1][v]) * bins[2] + near[2][w];
                        for (int at = first[std::size_t(c)]; at < first[std::size_t(c) + 1]; ++at)
                            consider(order[std::size_t(at)]);
                    }
        }
        KeepNearest(nearby, out[std::size_t(i)]);
    }
    return out;
}

int BondValenceEntryOf(const TBondValenceModel& model, int atomicNumber)
{
    for (std::size_t k = 0; k < model.table.size(); ++k) {
        const TBondValenceEntry& e = model.table[k];
        if (e.set && e.active && e.firstAtomNdx == atomicNumber)
            return int(k);
    }
    return -1;
}

// With R0 = 1.815 and b = 0.37, a partner at 2.0 A adds exp(-0.5), about 0.61. The entry of the
// atom itself is used for all its bonds, whatever the partner's element. `entry` must be a valid
// table index, not the -1 of a failed lookup.
float BondValenceSum(const TBondValenceModel& model, int atom, int entry)
{
    const TBondValenceEntry& e = model.table[std::size_t(entry)];
    float s = 0.0f;
    // An atom without a row in the partner lists has no bonds, and b = 0 would divide by zero;
    // both fall through to the expected valence.
    if (std::size_t(atom) < model.partners.size() && e.bondValenceBParameter != 0.0f) {
        for (int partner : model.partners[std::size_t(atom)]) {
            if (partner < 0)
                break;
            const double r = BondDistance(model, atom, partner);
            s += float(std::exp((double(e.bondParameter) - r) / double(e.bondValenceBParameter)));
        }
    }
    return s != 0.0f ? s : e.valenceSum;
}

// Moving an atom changes its own sum and those of its partners, so both are included. The atom
// index must be valid for the model.
double LocalBondValenceSum(const TBondValenceModel& model, int atom)
{
    if (!model.enabled || model.table.empty() || !model.atoms)
        return 0.0;
    const std::vector<int>& z = model.atoms->atomicNumber;
    const int own = BondValenceEntryOf(model, z[std::size_t(atom)]);
    if (own < 0)
        return 0.0;
    float sum = BondValenceSum(model, atom, own);
    if (std::size_t(atom) < model.partners.size())
        for (int partner : model.partners[std::size_t(atom)]) {
            if (partner < 0)
                break;
            const int entry = BondValenceEntryOf(model, z[std::size_t(partner)]);
            if (entry >= 0)
                sum += BondValenceSum(model, partner, entry);
        }
    return double(sum);
}

double BondValenceEnergy(const TBondValenceModel& model, double* unweighted)
{
    double energy = 0.0;
    if (model.enabled && !model.table.empty() && model.atoms) {
        for (int i = 0; i < model.atoms->Count(); ++i) {
            const int entry = BondValenceEntryOf(model, model.atoms->atomicNumber[std::size_t(i)]);
            if (entry < 0)
                continue;
            const TBondValenceEntry& e = model.table[std::size_t(entry)];
            const double v = BondValenceSum(model, i, entry);
            const double low = double(e.valenceSum) - e.valenceTolerance, high = double(e.valenceSum) + e.valenceTolerance;
            // Zero inside the band, otherwise the signed distance to its nearer edge. For an
            // expected valence of 2 with tolerance 0.2, a sum of 2.5 gives 0.3 and 1.5 gives -0.3,
            // which cost the same 0.09 at weight 1.
            const double deviation = v > high ? v - high : (v < low ? v - low : 0.0);
            energy += double(e.weight) * deviation * deviation;
        }
    }
    if (unweighted)
        *unweighted = energy;
    return energy * model.overallWeight;
}
