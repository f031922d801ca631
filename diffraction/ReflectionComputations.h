#pragma once
// The computations the reflection tools share (reciprocal-space table, angle
// table, angle search, calculator): the order reflections are visited in, the
// kinematical |F| of one reflection, the angle and zone axis of two, and the
// extinction distance. Pure functions, single precision as the tools show them.
#include <array>
#include <functional>
#include <vector>

class TCrystal;
class TSpecimen;
struct TCellGeometry;

using THkl = std::array<double, 3>;

namespace reflections {

// Visits the reflections of shell n (largest index magnitude exactly n): h takes
// +a then -a for a = 0..n, inside it k the same, inside that l. Index magnitudes
// are stepped only up to their limits (inclusive). visit returns false to stop;
// the result is false when it did.
bool ReflectionShellOrder(int n, int hLimit, int kLimit, int lLimit, const std::function<bool(int, int, int)>& visit);
// |F| (A): atoms in list order, each with the f of its type, atomic number and B
// from the specimen, sums rounded to single precision after each atom.
float StructureFactorAmplitude(const TCrystal& crystal, const TSpecimen& specimen, int h, int k, int l, float g);

// The kinds of scatterer of a crystal's unit-cell atoms: one per distinct (type,
// atomic number, B), and the kind of each atom.
struct TAtomKinds {
    std::vector<int> type, atomicNumber;
    std::vector<float> b;
    std::vector<int> kindOfAtom;
    int Count() const { return int(type.size()); }
};
TAtomKinds AtomKinds(const TCrystal& crystal);
// f of every kind at |g| (A), into f[0 .. kinds.Count()).
void KindScatteringFactors(const TSpecimen& specimen, const TAtomKinds& kinds, float g, float* f);
// |F| with the scattering factors of the kinds at this reflection's |g| given: the
// same sums as above, for lists that share f among reflections of one length.
float StructureFactorAmplitude(const TCrystal& crystal, const TAtomKinds& kinds, const float* f, int h, int k, int l);
// |V_g| (volts) of an amplitude |F| in a cell of volume V (A^3).
float PotentialCoefficient(float amplitude, double volume);
// xi = sqrt(1 - lambda^2 g^2 / 4) (pi V / lambda) / |F|, A; 0 for g = 0. The caller
// folds the relativistic factor of |F| into piVolumeOverLambda.
float ExtinctionDistance(float g, float amplitude, float lambda, float piVolumeOverLambda);
// pi V / (lambda gamma): the constant of ExtinctionDistance for a voltage (kV),
// with the relativistic |F| (times 1 + eV/mc^2).
float ExtinctionConstant(double volume, double kilovolts);

} // namespace reflections

// The angle (degrees) between two reflections of lengths gp and gq: exactly 0 or
// 180 when they are parallel or antiparallel within 0.001 of the cosine (then
// parallel is set), NaN when either has no direction.
float AngleBetweenReflections(const TCellGeometry& cell, const THkl& p, float gp, const THkl& q, float gq,
                              bool* parallel = nullptr);
// [2 4 6] -> [1 2 3]; [4 6 0] stays (2 is not its smallest magnitude).
THkl ReduceBySmallestIndex(const THkl& v);
// p x q reduced as above.
THkl ZoneAxisOf(const THkl& p, const THkl& q);

struct TListedReflection {
    THkl hkl{};
    float g = 0;  // |g|, 1/A
};
// The maxCount shortest reflections of shells 0..9 without (0 0 0) that keep(h, k, l,
// |g|) accepts (all when it is empty), ordered by |g|: the Shell ordering of the
// whole shell-order list, equal lengths where it leaves them, then cut.
std::vector<TListedReflection> ShortestReflections(const TCrystal& crystal, int maxCount,
                                                   const std::function<bool(int, int, int, float)>& keep);
