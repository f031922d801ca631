#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/PotentialTerms.h"
#include <algorithm>
#include <array>
#include <cmath>

#include "image/ParallelBands.h"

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

inline TVec3 At(const double* xyz, int i) { return {xyz[3 * size_t(i)], xyz[3 * size_t(i) + 1], xyz[3 * size_t(i) + 2]}; }
inline void AddTo(double* f, int i, const TVec3& v) { f[3 * size_t(i)] += v.x; f[3 * size_t(i) + 1] += v.y; f[3 * size_t(i) + 2] += v.z; }

double Fc(double r) { return TersoffCutoff(r, kR, kHalfWidth); }
double FcPrime(double r) { return TersoffCutoffDerivative(r, kR, kHalfWidth); }
double G(double cosTheta) { return TersoffAngularTerm(cosTheta, kH, kC, kD); }
double GPrime(double cosTheta) { return TersoffAngularDerivative(cosTheta, kH, kC, kD); }

// Separation of atoms i and j as the pair term measures it: across the beam only
// for an in-plane pair, so two atoms of one column (same x, y) have no term.
TVec3 PairSeparation(const double* xyz, int i, int j, bool inPlane)
{
    TVec3 v = At(xyz, j) - At(xyz, i);
    if (inPlane)
        v.z = 0.0;
    return v;
}

double LennardJonesPair(const TMolecularModel& m, int i, int j)
{
    TPairTerm term;
    if (!m.PairTermOf(i, j, term))
        return 0.0;
    const double r = PairSeparation(m.xyz.data(), i, j, term.inPlane).Length();
    if (r <= 0.0)
        return 0.0;  // coincident atoms: no defined pair term
    const double x = std::pow(term.sigma / r, 6.0);
    return 4.0 * term.epsilon * x * (x - 1.0);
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

// Bands of atoms for the force loops: a number that depends only on the atom count
// (sums over bands then do not depend on the thread count), enough for all cores.
int EnergyBandCount(int n)
{
    return std::clamp((n + 1023) / 1024, 1, 512);
}

// forces of atom m: own[m] plus what each atom of its row gave it (the entry for m in
// that atom's row); one-sided lists scatter the entries in atom order instead.
void GatherForces(const TNeighbourLists& lists, int n, const std::vector<TVec3>& own,
                  const std::vector<TVec3>& given, double* forces)
{
    const auto store = [&](int m, const TVec3& f) {
        forces[3 * size_t(m)] = f.x;
        forces[3 * size_t(m) + 1] = f.y;
        forces[3 * size_t(m) + 2] = f.z;
    };
    if (!lists.symmetric) {
        for (int m = 0; m < n; ++m)
            store(m, own[size_t(m)]);
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < lists.Count(i); ++a)
                AddTo(forces, lists.Begin(i)[a], given[size_t(lists.start[size_t(i)] + a)]);
        return;
    }
    RunInBands(n, EnergyBandCount(n), [&](int, int begin, int end) {
        for (int m = begin; m < end; ++m) {
            TVec3 f = own[size_t(m)];
            for (int a = 0; a < lists.Count(m); ++a) {
                const int i = lists.Begin(m)[a];
                const int* row = lists.Begin(i);
                const int* at = std::lower_bound(row, row + lists.Count(i), m);
                f += given[size_t(lists.start[size_t(i)] + int(at - row))];
            }
            store(m, f);
        }
    });
}

// 4 eps sigma^12 and 4 eps sigma^6 of a pair, and whether it is measured in plane;
// a pair without a term has both constants 0.
struct TPairConstant {
    double a12 = 0.0, a6 = 0.0;
    bool inPlane = false;
};

TPairConstant PairConstantsOf(const TMolecularModel& m, int i, int j)
{
    TPairTerm term;
    if (!m.PairTermOf(i, j, term))
        return {};
    const double s6 = std::pow(term.sigma, 6.0);
    return {4.0 * term.epsilon * s6 * s6, 4.0 * term.epsilon * s6, term.inPlane};
}

// The pair constants of every two kinds of atom (atomic number and radius, which are
// all the optimum distance depends on), made once: looking up the bond-length entries
// for every pair cost more than the pair's energy. Models with very many kinds look up
// each pair.
class TPairConstants {
public:
    explicit TPairConstants(const TMolecularModel& model) : fModel(model), fKind(size_t(model.Count()))
    {
        std::vector<int> first;  // an atom of each kind
        for (int i = 0; i < model.Count() && fKinds <= kMaxKinds; ++i) {
            int k = 0;
            while (k < fKinds && !(model.atomicNumber[size_t(first[size_t(k)])] == model.atomicNumber[size_t(i)] &&
                                   model.radius[size_t(first[size_t(k)])] == model.radius[size_t(i)]))
                ++k;
            if (k == fKinds) {
                first.push_back(i);
                ++fKinds;
            }
            fKind[size_t(i)] = k;
        }
        if (fKinds > kMaxKinds)
            return;
        fTable.resize(size_t(fKinds) * size_t(fKinds));
        for (int a = 0; a < fKinds; ++a)
            for (int b = 0; b < fKinds; ++b)
                fTable[size_t(a * fKinds + b)] = PairConstantsOf(model, first[size_t(a)], first[size_t(b)]);
    }

    TPairConstant Of(int i, int j) const
    {
        if (fTable.empty())
            return PairConstantsOf(fModel, i, j);
        return fTable[size_t(fKind[size_t(i)] * fKinds + fKind[size_t(j)])];
    }

private:
    static constexpr int kMaxKinds = 64;
    const TMolecularModel& fModel;
    std::vector<int> fKind;
    int fKinds = 0;
    std::vector<TPairConstant> fTable;
};

// Atoms split into boxes at least twice the lists' cut-off wide along each axis and
// coloured by the parities of their box coordinates. The atoms a box's pairs push on
// lie within the cut-off of the box, and two boxes of one colour are a whole box
// apart, so the boxes of a colour push on disjoint atoms and run at once. Each box
// runs its atoms in index order and the colours run in turn: every force is summed in
// an order the geometry alone fixes, the same on any number of threads.
class TPairBoxes {
public:
    TPairBoxes(const double* xyz, int n, double cutoff)
    {
        if (n <= 0)
            return;
        double lo[3], hi[3];
        for (int a = 0; a < 3; ++a)
            lo[a] = hi[a] = xyz[a];
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a) {
                const double v = xyz[3 * size_t(i) + size_t(a)];
                lo[a] = std::min(lo[a], v);
                hi[a] = std::max(hi[a], v);
            }
        int boxes[3] = {1, 1, 1};
        for (int a = 0; a < 3; ++a) {
            const double extent = hi[a] - lo[a];
            if (cutoff > 0.0 && std::isfinite(extent) && extent > 0.0)
                boxes[a] = int(std::clamp(std::floor(extent / (2.0 * cutoff)), 1.0, double(kMaxBoxes)));
            fLow[a] = lo[a];
            fScale[a] = boxes[a] > 1 ? boxes[a] / extent : 0.0;
            fBoxes[a] = boxes[a];
        }
        const int count = boxes[0] * boxes[1] * boxes[2];
        // Boxes ranked colour by colour, in box order within a colour.
        std::vector<int> rank(static_cast<size_t>(count));
        int r = 0;
        for (int colour = 0; colour < 8; ++colour) {
            fColourStart[size_t(colour)] = r;
            for (int b = 0; b < count; ++b)
                if (ColourOf(b) == colour)
                    rank[size_t(b)] = r++;
        }
        fColourStart[8] = r;
        // Counting sort of the atoms by their box's rank: stable, so increasing within a box.
        std::vector<int> boxOf(static_cast<size_t>(n));
        fBoxStart.assign(size_t(count) + 1, 0);
        for (int i = 0; i < n; ++i) {
            boxOf[size_t(i)] = rank[size_t(BoxOf(xyz + 3 * size_t(i)))];
            ++fBoxStart[size_t(boxOf[size_t(i)]) + 1];
        }
        for (int b = 0; b < count; ++b)
            fBoxStart[size_t(b) + 1] += fBoxStart[size_t(b)];
        fAtoms.resize(size_t(n));
        std::vector<int> next(fBoxStart.begin(), fBoxStart.end() - 1);
        for (int i = 0; i < n; ++i)
            fAtoms[size_t(next[size_t(boxOf[size_t(i)])]++)] = i;
    }

    // visit(box, atom) for the atoms of every box, colour by colour; the boxes of
    // a colour run in bands over all cores.
    template <class F>
    void ForEachAtom(F&& visit) const
    {
        for (int colour = 0; colour < 8; ++colour) {
            const int first = fColourStart[size_t(colour)], boxes = fColourStart[size_t(colour) + 1] - first;
            if (boxes <= 0)
                continue;
            RunInBands(boxes, boxes, [&](int, int begin, int end) {
                for (int b = first + begin; b < first + end; ++b)
                    for (int p = fBoxStart[size_t(b)]; p < fBoxStart[size_t(b) + 1]; ++p)
                        visit(b, fAtoms[size_t(p)]);
            });
        }
    }
    int BoxCount() const { return fColourStart[8]; }

private:
    static constexpr int kMaxBoxes = 32;  // per axis
    int BoxOf(const double* p) const
    {
        int index = 0;
        for (int a = 2; a >= 0; --a) {
            const double v = (p[a] - fLow[a]) * fScale[a];
            const int k = v >= 0.0 ? int(std::min(v, double(fBoxes[a] - 1))) : 0;
            index = index * fBoxes[a] + k;
        }
        return index;
    }
    int ColourOf(int box) const
    {
        const int x = box % fBoxes[0], y = (box / fBoxes[0]) % fBoxes[1], z = box / (fBoxes[0] * fBoxes[1]);
        return (x & 1) | ((y & 1) << 1) | ((z & 1) << 2);
    }
    double fLow[3] = {0, 0, 0}, fScale[3] = {0, 0, 0};
    int fBoxes[3] = {1, 1, 1};
    std::array<int, 9> fColourStart{};
    std::vector<int> fBoxStart, fAtoms;
};

// The pair energy of a chemical bond table (TMolecularModel::chemicalBonds): every
// listed pair with an entry, each pair once; no forces.
double ChemicalBondPairEnergy(const TMolecularModel& model, const double* xyz, const TNeighbourLists& lists,
                              double* forces)
{
    const int n = model.Count();
    std::fill(forces, forces + 3 * size_t(n), 0.0);
    double energy = 0.0;
    for (int i = 0; i < n; ++i) {
        const int* nb = lists.Begin(i);
        for (int a = 0; a < lists.Count(i); ++a) {
            const int j = nb[a];
            TPairTerm term;
            if ((lists.symmetric && j <= i) || !model.ChemicalBondTermOf(i, j, term))
                continue;
            const TVec3 v = At(xyz, j) - At(xyz, i);
            const double r2 = v.Dot(v);
            if (r2 <= 0.0)
                continue;
            const double s6 = std::pow(term.sigma, 6.0);
            energy += LennardJonesTerm(r2, 4.0 * term.epsilon * s6 * s6, 4.0 * term.epsilon * s6);
        }
    }
    return energy;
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
    // Each atom's terms (its repulsion pairs j > i and its bonds) push on the atom and
    // its neighbours: the pushes on the neighbours are kept per list entry, then every
    // atom sums its own and those its neighbours gave it, so atoms run in bands over
    // all cores with nothing shared. Bands depend only on the atom count, so the energy
    // does not depend on the thread count.
    const int n = std::max(atomCount, 0);
    // Kept by the calling thread: an optimiser evaluates again and again at one size,
    // and fresh buffers of this size cost page faults at every call.
    // (The bands run on other threads: they reach the buffers through these references.)
    thread_local std::vector<TVec3> keptOwn, keptGiven;
    std::vector<TVec3>& own = keptOwn;
    std::vector<TVec3>& given = keptGiven;
    own.assign(size_t(n), TVec3{});
    given.assign(lists.indices.size(), TVec3{});
    const int bands = EnergyBandCount(n);
    std::vector<double> energies(size_t(bands), 0.0);
    RunInBands(n, bands, [&](int band, int begin, int end) {
        double energy = 0.0;
        for (int i = begin; i < end; ++i) {
            const int m = lists.Count(i);
            if (m == 0)
                continue;
            const TVec3 pi = At(xyz, i);
            TVec3 fi;
            const int* nb = lists.Begin(i);
            TVec3* to = given.data() + lists.start[size_t(i)];
            for (int a = 0; a < m; ++a) {  // repulsion, each pair once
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
                to[a] += u * -dV;
            }
            for (int a = 0; a < m; ++a) {  // bond terms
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
                    for (int c = 0; c < m; ++c) {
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
                        to[c] += (Dk * (fck * gp) + uk * (g * fckp)) * W;
                    }
                to[a] += fj;
            }
            own[size_t(i)] = fi;
        }
        energies[size_t(band)] = energy;
    });
    GatherForces(lists, n, own, given, forces);
    double energy = 0.0;
    for (double e : energies)
        energy += e;
    return energy;
}

double PairPotentialForces(const TMolecularModel& model, const double* xyz, const TNeighbourLists& lists,
                           double* forces)
{
    const int n = model.Count();
    if (model.chemicalBonds)
        return molecular_energy::ChemicalBondPairEnergy(model, xyz, lists, forces);
    const TPairConstants constants(model);
    // The pair (i, j): its energy, and the force on j (minus that on i).
    const auto pair = [&](int i, int j, TVec3& v, double& f) {
        const TPairConstant c = constants.Of(i, j);
        v = PairSeparation(xyz, i, j, c.inPlane);
        const double r2 = v.Dot(v);
        if (r2 <= 0.0)
            return 0.0;
        f = LennardJonesForceFactor(r2, c.a12, c.a6);
        return LennardJonesTerm(r2, c.a12, c.a6);
    };
    if (!lists.symmetric) {
        // Each listed pair once: boxes of atoms push on their pairs' both atoms,
        // colour by colour (TPairBoxes), with the energy summed box by box in order.
        // Lists of no known cut-off run as one box.
        std::fill(forces, forces + 3 * size_t(n), 0.0);
        const TPairBoxes boxes(xyz, n, std::isfinite(lists.cutoff) && lists.cutoff > 0.0 ? lists.cutoff : 0.0);
        std::vector<double> energies(size_t(boxes.BoxCount()), 0.0);
        boxes.ForEachAtom([&](int box, int i) {
            const int* nb = lists.Begin(i);
            double energy = 0.0;
            TVec3 fi;  // the pushes on atom i, added to its force after its row
            for (int a = 0; a < lists.Count(i); ++a) {
                const int j = nb[a];
                TVec3 v;
                double f = 0.0;
                energy += pair(i, j, v, f);
                fi += v * -f;
                AddTo(forces, j, v * f);
            }
            AddTo(forces, i, fi);
            energies[size_t(box)] += energy;
        });
        double energy = 0.0;
        for (double e : energies)
            energy += e;
        return energy;
    }
    // Both atoms of a pair list it: each atom sums its own force from its row, in the
    // row's increasing order (the order the pairs reach it one pair at a time), so atoms
    // run in bands over all cores; the energy counts the pairs j > i.
    const int bands = EnergyBandCount(n);
    std::vector<double> energies(size_t(bands), 0.0);
    RunInBands(n, bands, [&](int band, int begin, int end) {
        double energy = 0.0;
        for (int i = begin; i < end; ++i) {
            TVec3 fi;
            const int* nb = lists.Begin(i);
            for (int a = 0; a < lists.Count(i); ++a) {
                const int j = nb[a];
                TVec3 v;
                double f = 0.0;
                if (j > i) {
                    const double e = pair(i, j, v, f);
                    energy += e;
                    fi += v * -f;
                } else {
                    pair(j, i, v, f);
                    fi += v * f;
                }
            }
            forces[3 * size_t(i)] = fi.x;
            forces[3 * size_t(i) + 1] = fi.y;
            forces[3 * size_t(i) + 2] = fi.z;
        }
        energies[size_t(band)] = energy;
    });
    double energy = 0.0;
    for (double e : energies)
        energy += e;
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
