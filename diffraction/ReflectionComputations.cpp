/*
 * Computes the visiting order of index triples, structure-factor amplitudes, extinction distances,
 * angles, zone axes and the list of shortest reflections. An amplitude takes three steps: atoms
 * are grouped into kinds, each kind gets a scattering factor at the given |g|, and the phases are
 * summed over the atoms. Callers with many reflections can group once and reuse the factors for
 * every reflection of the same length. Nothing is kept between calls.
 */
#include "diffraction/ReflectionComputations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/ElectronWavelength.h"
#include "core/Rounding.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/ShellOrdering.h"
#include "simulation/engine/TSpecimen.h"

namespace reflections {

constexpr double kPi = 3.14159265358979323846;

bool ReflectionShellOrder(int n, int hLimit, int kLimit, int lLimit, const std::function<bool(int, int, int)>& visit)
{
    for (int a = 0; a <= n && a <= hLimit; ++a)
        for (int hs = 0; hs < (a == 0 ? 1 : 2); ++hs)
            for (int b = 0; b <= n && b <= kLimit; ++b)
                for (int ks = 0; ks < (b == 0 ? 1 : 2); ++ks)
                    for (int c = 0; c <= n && c <= lLimit; ++c)
                        for (int ls = 0; ls < (c == 0 ? 1 : 2); ++ls) {
                            // Triples with no index at magnitude n belong to a smaller shell, so
                            // running n upwards from 0 visits each triple once. With limits of at
                            // least 1, shell 1 has 27 - 1 = 26 triples. A zero index gets a single
                            // sign pass, which avoids duplicates.
                            if (a != n && b != n && c != n)
                                continue;
                            if (!visit(hs ? -a : a, ks ? -b : b, ls ? -c : c))
                                return false;
                        }
    return true;
}

TAtomKinds AtomKinds(const TCrystal& crystal)
{
    TAtomKinds kinds;
    for (int i = 0; crystal.atoms && i < crystal.atomCount; ++i) {
        const TAtom& atom = crystal.atoms[i];
        const int type = atom.type, z = atom.atomicNumber;
        const float b = float(atom.b);
        int kind = 0;
        // Linear search over the kinds found so far. B is compared after narrowing to float, the
        // precision in which it is stored; comparing the unrounded value could fail to match its
        // own kind.
        while (kind < kinds.Count() &&
               (kinds.type[size_t(kind)] != type || kinds.atomicNumber[size_t(kind)] != z || kinds.b[size_t(kind)] != b))
            ++kind;
        if (kind == kinds.Count()) {
            kinds.type.push_back(type);
            kinds.atomicNumber.push_back(z);
            kinds.b.push_back(b);
        }
        kinds.kindOfAtom.push_back(kind);
    }
    return kinds;
}

void KindScatteringFactors(const TSpecimen& specimen, const TAtomKinds& kinds, float g, float* f)
{
    // ScatteringFactor is handed the square of |g|, not |g| itself.
    const float g2 = g * g;
    for (int k = 0; k < kinds.Count(); ++k)
        f[k] = float(specimen.ScatteringFactor(g2, kinds.type[size_t(k)], kinds.atomicNumber[size_t(k)],
                                               kinds.b[size_t(k)]));
}

float StructureFactorAmplitude(const TCrystal& crystal, const TAtomKinds& kinds, const float* f, int h, int k, int l)
{
    float re = 0, im = 0;
    // The last bound protects the lookup when kinds holds fewer atoms than the crystal.
    for (int i = 0; crystal.atoms && i < crystal.atomCount && i < int(kinds.kindOfAtom.size()); ++i) {
        const TAtom& atom = crystal.atoms[i];
        // Formed in double and narrowed once. For equal atoms at (0 0 0) and (1/2 1/2 1/2), (1 0
        // 0) gives phases 0 and pi, which cancel, while (2 0 0) gives 0 and 2 pi, which add up to
        // twice the weight.
        const float phase = float(2.0 * kPi * (h * atom.x + k * atom.y + l * atom.z));
        const float weight = f[kinds.kindOfAtom[size_t(i)]] * float(atom.occupancy);
        re = re + std::cos(phase) * weight;
        im = im - std::sin(phase) * weight;
    }
    return std::sqrt(re * re + im * im);
}

float StructureFactorAmplitude(const TCrystal& crystal, const TSpecimen& specimen, int h, int k, int l, float g)
{
    // Groups the atoms anew on each call, so long lists should use the overload that takes ready
    // factors.
    const TAtomKinds kinds = AtomKinds(crystal);
    std::vector<float> f(size_t(kinds.Count()));
    KindScatteringFactors(specimen, kinds, g, f.data());
    return StructureFactorAmplitude(crystal, kinds, f.data(), h, k, l);
}

float PotentialCoefficient(float amplitude, double volume) { return float(47.874 / volume) * amplitude; }

float ExtinctionDistance(float g, float amplitude, float lambda, float piVolumeOverLambda)
{
    // The negated test also catches a NaN amplitude, and a zero one never reaches the division.
    if (g == 0.0f || !(amplitude > 0.0f))
        return 0.0f;
    // Needs lambda * g to be at most 2; beyond that the root is of a negative number and the
    // result is NaN.
    return std::sqrt(1.0f - 0.25f * lambda * lambda * g * g) * piVolumeOverLambda / amplitude;
}

float ExtinctionConstant(double volume, double kilovolts)
{
    const float lambda = float(ElectronWavelength(kilovolts, kAnalysisWavelengthCoefficient));
    // At 200 kV this gives about 1.391, which shortens the extinction distance by that factor.
    const double gamma = 1.0 + 0.0019569341 * kilovolts;
    return float(kPi * volume / (double(lambda) * gamma));
}

} // namespace reflections

float AngleBetweenReflections(const TCellGeometry& cell, const THkl& p, float gp, const THkl& q, float gq,
                              bool* parallel)
{
    const float c = float(ReciprocalDotProduct(cell, p.data(), q.data()) / double(gq * gp));
    if (parallel)
        *parallel = false;
    // A zero length makes the quotient 0/0, and that NaN is handed on for the caller to test.
    if (!std::isfinite(c))
        return c;
    // A cosine within 0.001 of 1 means an angle below about 2.56 degrees, reported as exactly 0.
    // The branch also catches cosines that rounding pushed just past 1, where acos would give NaN.
    if (1.0f - std::fabs(c) < 0.001f) {
        if (parallel)
            *parallel = true;
        return c > 0 ? 0.0f : 180.0f;
    }
    // 90 / asin(1) is 180 / pi, the step from radians to degrees.
    return float(double(std::acos(c)) * double(float(90.0 / std::asin(1.0))));
}

THkl ReduceBySmallestIndex(const THkl& v)
{
    long long smallest = 0;
    for (double x : v) {
        const long long m = std::llabs(static_cast<long long>(RoundToInt(x)));
        if (m != 0 && (smallest == 0 || m < smallest))
            smallest = m;
    }
    // 1 cannot reduce anything, and 0 means that all indices round to zero, which would make the
    // remainder below divide by zero.
    if (smallest <= 1)
        return v;
    for (double x : v)
        if (std::llabs(static_cast<long long>(RoundToInt(x))) % smallest != 0)
            return v;
    // Dividing by a magnitude keeps the signs: [0 0 -2] becomes [0 0 -1].
    return {v[0] / double(smallest), v[1] / double(smallest), v[2] / double(smallest)};
}

THkl ZoneAxisOf(const THkl& p, const THkl& q)
{
    return ReduceBySmallestIndex({p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]});
}

std::vector<TListedReflection> ShortestReflections(const TCrystal& crystal, int maxCount,
                                                   const std::function<bool(int, int, int, float)>& keep)
{
    TCellGeometry cell;
    CrystalCellGeometry(crystal, cell);
    std::vector<TListedReflection> list;
    // Serves as shell count and as index limit; shells end at 9, so the limit never clips one.
    constexpr int kShells = 10;
    // All of the shells first: cut in shell order, the list would keep long
    // reflections of low shells and lose short ones such as (2 0 0).
    for (int n = 0; n < kShells; ++n)
        reflections::ReflectionShellOrder(n, kShells, kShells, kShells, [&](int h, int k, int l) {
            const THkl hkl{double(h), double(k), double(l)};
            const float g = float(ReciprocalVectorLength(cell, hkl.data()));
            // The length is tested first, so keep is never asked about (0 0 0).
            if (g != 0.0f && (!keep || keep(h, k, l, g)))
                list.push_back({hkl, g});
            return true;
        });
    ShellOrder(list, [](const TListedReflection& a, const TListedReflection& b) { return a.g > b.g; });
    // A negative maxCount gives an empty list instead of a huge size.
    if (int(list.size()) > maxCount)
        list.resize(size_t(std::max(0, maxCount)));
    return list;
}
