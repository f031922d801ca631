/*
 * Crosses the sign variants of two reflections, works out the angle and zone axis of each
 * combination and formats a pair as one line. With three non-zero indices on both sides there are
 * 8 * 8 = 64 combinations before the parallel ones are dropped.
 */
#include "diffraction/ReflectionPairs.h"

#include <cmath>

#include "core/Rounding.h"
#include "crystal/model/CellGeometry.h"

std::vector<THkl> SignVariants(const THkl& hkl)
{
    std::vector<THkl> variants;
    // A zero index gets one pass, since negating it would repeat a variant: (1 1 0) gives (1 1 0),
    // (1 -1 0), (-1 1 0) and (-1 -1 0).
    for (int hs = 0; hs < (hkl[0] != 0 ? 2 : 1); ++hs)
        for (int ks = 0; ks < (hkl[1] != 0 ? 2 : 1); ++ks)
            for (int ls = 0; ls < (hkl[2] != 0 ? 2 : 1); ++ls)
                variants.push_back({hs ? -hkl[0] : hkl[0], ks ? -hkl[1] : hkl[1], ls ? -hkl[2] : hkl[2]});
    return variants;
}

std::vector<TReflectionPair> ReflectionPairs(const TCellGeometry& cell, const THkl& first, const THkl& second)
{
    std::vector<TReflectionPair> pairs;
    for (const THkl& p : SignVariants(first)) {
        const float gp = float(ReciprocalVectorLength(cell, p.data()));
        for (const THkl& q : SignVariants(second)) {
            const float gq = float(ReciprocalVectorLength(cell, q.data()));
            bool parallel = false;
            const float angle = AngleBetweenReflections(cell, p, gp, q, gq, &parallel);
            // Parallel, antiparallel, or a (0 0 0) that has no direction: no angle.
            if (parallel || !std::isfinite(angle))
                continue;
            // Pairs whose axes are parallel were skipped above, so their zero cross product is
            // never listed as a zone axis.
            pairs.push_back(TReflectionPair{p, q, ZoneAxisOf(p, q), angle});
        }
    }
    return pairs;
}

QString FormatReflectionPair(const TReflectionPair& pair)
{
    // The indices are doubles, while %2d needs an int.
    auto r = [](double x) { return RoundToInt(x); };
    return QString::asprintf(" [%2d,%2d,%2d]     [%2d,%2d,%2d]     %5.2f     [%2d,%2d,%2d]", r(pair.p[0]), r(pair.p[1]),
                             r(pair.p[2]), r(pair.q[0]), r(pair.q[1]), r(pair.q[2]), double(pair.angle),
                             r(pair.zone[0]), r(pair.zone[1]), r(pair.zone[2]));
}
