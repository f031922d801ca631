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
    double best = -1;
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

std::vector<TBondPartners> FindBondPartners(const TMolecularModel& atoms, const TBondCell& cell, double cutoff)
{
    const int n = atoms.Count();
    TBondValenceModel probe;
    probe.atoms = &atoms;
    probe.cell = cell;
    std::vector<TBondPartners> out(std::size_t(std::max(0, n)));
    std::vector<std::pair<double, int>> nearby;
    for (int i = 0; i < n; ++i) {
        nearby.clear();
        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const double r = BondDistance(probe, i, j);
            if (r < cutoff)
                nearby.emplace_back(r, j);
        }
        std::sort(nearby.begin(), nearby.end());
        TBondPartners& row = out[std::size_t(i)];
        row.fill(-1);
        for (std::size_t k = 0; k < nearby.size() && k < row.size(); ++k)
            row[k] = nearby[k].second;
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

float BondValenceSum(const TBondValenceModel& model, int atom, int entry)
{
    const TBondValenceEntry& e = model.table[std::size_t(entry)];
    float s = 0.0f;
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
            const double deviation = v > high ? v - high : (v < low ? v - low : 0.0);
            energy += double(e.weight) * deviation * deviation;
        }
    }
    if (unweighted)
        *unweighted = energy;
    return energy * model.overallWeight;
}
