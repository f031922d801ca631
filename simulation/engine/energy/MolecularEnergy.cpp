#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/PotentialTerms.h"
#include <algorithm>
#include <cmath>

namespace molecular_energy {

using namespace tersoff_carbon;

struct TVec3 {
    double x = 0, y = 0, z = 0;
    TVec3 operator+(const TVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    TVec3 operator-(const TVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    TVec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    TVec3& operator+=(const TVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    TVec3& operator-=(const TVec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    double Dot(const TVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    double Length() const { return std::sqrt(Dot(*this)); }
};

TVec3 At(const double* xyz, int i) { return {xyz[3 * size_t(i)], xyz[3 * size_t(i) + 1], xyz[3 * size_t(i) + 2]}; }
void AddTo(double* f, int i, const TVec3& v) { f[3 * size_t(i)] += v.x; f[3 * size_t(i) + 1] += v.y; f[3 * size_t(i) + 2] += v.z; }

double Fc(double r) { return TersoffCutoff(r, kR, kHalfWidth); }
double FcPrime(double r) { return TersoffCutoffDerivative(r, kR, kHalfWidth); }
double G(double cosTheta) { return TersoffAngularTerm(cosTheta, kH, kC, kD); }
double GPrime(double cosTheta) { return TersoffAngularDerivative(cosTheta, kH, kC, kD); }

double LennardJonesPair(const TMolecularModel& m, int i, int j)
{
    const double sigma = m.OptimumBondLength(i, j) / std::pow(2.0, 1.0 / 6.0);
    const double r = (At(m.xyz.data(), j) - At(m.xyz.data(), i)).Length();
    if (r <= 0.0)
        return 0.0;  // coincident atoms: no defined pair term
    const double x = std::pow(sigma / r, 6.0);
    return kLennardJonesFourEpsilon * x * (x - 1.0);
}

// zeta of bond i-j: the other neighbours k of i, weighted by cut-off and angle.
double Zeta(const double* xyz, const TNeighbourLists& lists, int i, int j, const TVec3& u)
{
    const TVec3 pi = At(xyz, i);
    double zeta = 0.0;
    for (int a = 0; a < lists.Count(i); ++a) {
        const int k = lists.Begin(i)[a];
        if (k == j)
            continue;
        const TVec3 d = At(xyz, k) - pi;
        const double rk = d.Length();
        if (rk <= 0.0)
            continue;
        zeta += Fc(rk) * G(u.Dot(d * (1.0 / rk)));
    }
    return zeta;
}

// Tersoff energy of atom i's terms: repulsion over neighbours j > i, bond terms over all.
double TersoffAtomEnergy(const double* xyz, const TNeighbourLists& lists, int i)
{
    double e = 0.0;
    const TVec3 pi = At(xyz, i);
    for (int a = 0; a < lists.Count(i); ++a) {
        const int j = lists.Begin(i)[a];
        const TVec3 d = At(xyz, j) - pi;
        const double r = d.Length();
        if (r <= 0.0)
            continue;
        if (j > i)
            e += Fc(r) * TersoffRepulsive(r, kA, kLambda1);
        const double zeta = Zeta(xyz, lists, i, j, d * (1.0 / r));
        const double b = zeta >= 1e-16 ? TersoffBondOrder(kBeta, zeta, kN) : 1.0;
        e += 0.5 * Fc(r) * b * TersoffAttractive(r, kB, kLambda2);
    }
    return e;
}

// The atom and its neighbours, in list order.
std::vector<int> AtomAndNeighbours(const TNeighbourLists& lists, int index)
{
    std::vector<int> set{index};
    set.insert(set.end(), lists.Begin(index), lists.Begin(index) + lists.Count(index));
    return set;
}

// energyOf(lists, index) for each index in range, under one neighbour list at the cutoff
// (built only when some index is); 0 for an index out of range.
template <class F>
std::vector<double> EnergiesAround(const TMolecularModel& model, const std::vector<int>& indices, double cutoff,
                                   F energyOf)
{
    std::vector<double> out(indices.size(), 0.0);
    TNeighbourLists lists;
    bool built = false;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const int index = indices[k];
        if (index < 0 || index >= model.Count())
            continue;
        if (!built)
            BuildNeighbourLists(lists, model.xyz.data(), model.Count(), cutoff, TagsOf(model));
        built = true;
        out[k] = energyOf(lists, index);
    }
    return out;
}

} // namespace molecular_energy

using namespace molecular_energy;

TNeighbourTags TagsOf(const TMolecularModel& model)
{
    TNeighbourTags tags;
    if (model.useTagGroups)
        tags.labels = &model.label;
    return tags;
}

double LennardJonesEnergy(const TMolecularModel& model)
{
    TNeighbourLists lists;
    BuildNeighbourLists(lists, model.xyz.data(), model.Count(), kLennardJonesListCutoff, TagsOf(model));
    double e = 0.0;
    for (int i = 0; i < model.Count(); ++i)
        for (int a = 0; a < lists.Count(i); ++a)
            if (const int j = lists.Begin(i)[a]; j > i)
                e += LennardJonesPair(model, i, j);
    return e;
}

double LennardJonesEnergyOfAtom(const TMolecularModel& model, int index)
{
    return LennardJonesEnergiesOfAtoms(model, {index}).front();
}

std::vector<double> LennardJonesEnergiesOfAtoms(const TMolecularModel& model, const std::vector<int>& indices)
{
    return EnergiesAround(model, indices, kLennardJonesListCutoff, [&](const TNeighbourLists& lists, int index) {
        double e = 0.0;
        for (int m : AtomAndNeighbours(lists, index))
            for (int a = 0; a < lists.Count(m); ++a)
                if (const int n = lists.Begin(m)[a]; n > m)
                    e += LennardJonesPair(model, m, n);
        return e;
    });
}

double TersoffEnergy(const TMolecularModel& model)
{
    TNeighbourLists lists;
    BuildNeighbourLists(lists, model.xyz.data(), model.Count(), kCutoff, TagsOf(model));
    double e = 0.0;
    for (int i = 0; i < model.Count(); ++i)
        e += TersoffAtomEnergy(model.xyz.data(), lists, i);
    return e;
}

double TersoffEnergyOfAtom(const TMolecularModel& model, int index)
{
    return TersoffEnergiesOfAtoms(model, {index}).front();
}

std::vector<double> TersoffEnergiesOfAtoms(const TMolecularModel& model, const std::vector<int>& indices)
{
    return EnergiesAround(model, indices, kCutoff, [&](const TNeighbourLists& lists, int index) {
        double e = 0.0;
        for (int m : AtomAndNeighbours(lists, index))
            e += TersoffAtomEnergy(model.xyz.data(), lists, m);
        return e;
    });
}

double TersoffForces(const double* xyz, int atomCount, const TNeighbourLists& lists, double* forces)
{
    std::fill(forces, forces + 3 * size_t(atomCount), 0.0);
    double energy = 0.0;
    for (int i = 0; i < atomCount; ++i) {
        if (lists.Count(i) == 0)
            continue;
        const TVec3 pi = At(xyz, i);
        TVec3 fi;
        const int* nb = lists.Begin(i);
        for (int a = 0; a < lists.Count(i); ++a) {  // repulsion, each pair once
            const int j = nb[a];
            if (j < i)
                continue;
            const TVec3 d = At(xyz, j) - pi;
            const double r = d.Length();
            if (r <= 0.0)
                continue;
            const TVec3 u = d * (1.0 / r);
            const double e = std::exp(-kLambda1 * r);
            energy += Fc(r) * kA * e;
            const double dV = Fc(r) * (-kA * kLambda1 * e) + FcPrime(r) * kA * e;
            fi += u * dV;
            AddTo(forces, j, u * -dV);
        }
        for (int a = 0; a < lists.Count(i); ++a) {  // bond terms
            const int j = nb[a];
            const TVec3 d = At(xyz, j) - pi;
            const double r = d.Length();
            if (r <= 0.0)
                continue;
            const TVec3 u = d * (1.0 / r);
            TVec3 fj;
            const double zeta = Zeta(xyz, lists, i, j, u);
            double b = 1.0, bPrime = 0.0;
            if (zeta >= 1e-16) {
                b = TersoffBondOrder(kBeta, zeta, kN);
                bPrime = TersoffBondOrderDerivative(kBeta, zeta, kN);
            }
            const double ea = std::exp(-kLambda2 * r);
            const double V = -kB * ea;
            energy += 0.5 * Fc(r) * b * V;
            const double q = 0.5 * b * (Fc(r) * kB * kLambda2 * ea + FcPrime(r) * V);
            fi += u * q;
            fj -= u * q;
            const double W = -0.5 * Fc(r) * V * bPrime;
            if (W != 0.0)
                for (int c = 0; c < lists.Count(i); ++c) {
                    const int k = nb[c];
                    if (k == j)
                        continue;
                    const TVec3 dk = At(xyz, k) - pi;
                    const double rk = dk.Length();
                    if (rk <= 0.0)
                        continue;
                    const TVec3 uk = dk * (1.0 / rk);
                    const double cosT = u.Dot(uk);
                    const double g = G(cosT), gp = GPrime(cosT), fck = Fc(rk), fckp = FcPrime(rk);
                    const TVec3 Dj = (uk - u * cosT) * (1.0 / r);
                    const TVec3 Dk = (u - uk * cosT) * (1.0 / rk);
                    const TVec3 Di = (Dj + Dk) * -1.0;
                    fi += (Di * (fck * gp) - uk * (g * fckp)) * W;
                    fj += Dj * (W * fck * gp);
                    AddTo(forces, k, (Dk * (fck * gp) + uk * (g * fckp)) * W);
                }
            AddTo(forces, j, fj);
        }
        AddTo(forces, i, fi);
    }
    return energy;
}

double PairPotentialForces(const TMolecularModel& model, const double* xyz, const TNeighbourLists& lists,
                           double* forces)
{
    const int n = model.Count();
    std::fill(forces, forces + 3 * size_t(n), 0.0);
    const double fourEps = kLennardJonesFourEpsilon;
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < lists.Count(i); ++a) {
            const int j = lists.Begin(i)[a];
            if (j < i)
                continue;
            const TVec3 v = At(xyz, j) - At(xyz, i);
            const double r2 = v.Dot(v);
            if (r2 <= 0.0)
                continue;
            const double sigma = model.OptimumBondLength(i, j) / std::pow(2.0, 1.0 / 6.0);
            const double s6 = std::pow(sigma, 6.0);
            const double a6 = fourEps * s6, a12 = fourEps * s6 * s6;
            energy += LennardJonesTerm(r2, a12, a6);
            const double f = LennardJonesForceFactor(r2, a12, a6);
            AddTo(forces, i, v * -f);
            AddTo(forces, j, v * f);
        }
    return energy;
}

double RestraintForces(const double* xyz, const double* reference, int n, double forceConstant, double* forces)
{
    double energy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = xyz[3 * size_t(i)] - reference[3 * size_t(i)];
        const double dy = xyz[3 * size_t(i) + 1] - reference[3 * size_t(i) + 1];
        forces[3 * size_t(i)] = -forceConstant * dx;
        forces[3 * size_t(i) + 1] = -forceConstant * dy;
        forces[3 * size_t(i) + 2] = 0.0;
        energy += 0.5 * forceConstant * (dx * dx + dy * dy);
    }
    return energy;
}
