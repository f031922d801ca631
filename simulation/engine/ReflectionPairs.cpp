/*
 * Combines the sign variants of two reflections and gives the angle and zone axis of the pairs
 * that have one. ReflectionPairs drives the work: it expands both reflections, measures their
 * lengths in the cell, drops pairs without a usable angle and reduces the cross product of the
 * rest. The functions keep no state between calls.
 */
#include "simulation/engine/ReflectionPairs.h"

#include <cmath>

#include "core/Rounding.h"
#include "crystal/model/CellGeometry.h"

// A zero index has no second sign, which avoids duplicates: (1 0 2) gives (1 0 2), (1 0 -2), (-1 0
// 2) and (-1 0 -2).
std::vector<THkl> SignVariants(const THkl& hkl)
{
    std::vector<THkl> variants;
    for (int hs = 0; hs < (hkl[0] != 0 ? 2 : 1); ++hs)
        for (int ks = 0; ks < (hkl[1] != 0 ? 2 : 1); ++ks)
            for (int ls = 0; ls < (hkl[2] != 0 ? 2 : 1); ++ls)
                variants.push_back({hs ? -hkl[0] : hkl[0], ks ? -hkl[1] : hkl[1], ls ? -hkl[2] : hkl[2]});
    return variants;
}

THkl ReduceBySmallestIndex(const THkl& v)
{
    // Zeros are ignored, so [0 2 4] has smallest magnitude 2 and becomes [0 1 2]. The value stays
    // 0 for an all-zero vector, which is returned unchanged before the remainder below could
    // divide by 0.
    long long smallest = 0;
    for (double x : v) {
        const long long m = std::llabs(static_cast<long long>(RoundToInt(x)));
        if (m != 0 && (smallest == 0 || m < smallest))
            smallest = m;
    }
    if (smallest <= 1)
        return v;
    for (double x : v)
        if (std::llabs(static_cast<long long>(RoundToInt(x))) % smallest != 0)
            return v;
    return {v[0] / double(smallest), v[1] / double(smallest), v[2] / double(smallest)};
}

float AngleBetweenReflections(const TCellGeometry& cell, const THkl& p, float gp, const THkl& q, float gq,
                              bool* parallel)
{
    const float c = float(ReciprocalDotProduct(cell, p.data(), q.data()) / double(gq * gp));
    if (parallel)
        *parallel = false;
    // A zero length makes the quotient 0/0. The NaN is passed on for the caller to test.
    if (!std::isfinite(c))
        return c;
    // This also catches a cosine that rounding has pushed just past 1, where acos would give NaN.
    // The tolerance corresponds to about 2.6 degrees.
    if (1.0f - std::fabs(c) < 0.001f) {
        if (parallel)
            *parallel = true;
        return c > 0 ? 0.0f : 180.0f;
    }
    // 90 / asin(1) is 180 / pi, the factor from radians to degrees.
    return float(double(std::acos(c)) * double(float(90.0 / std::asin(1.0))));
}

// The cross product of (2 0 0) and (0 2 0) is [0 0 4], which reduces to [0 0 1].
THkl ZoneAxisOf(const THkl& p, const THkl& q)
{
    return ReduceBySmallestIndex({p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]});
}

// Negating both reflections changes neither angle nor zone axis, so such pairs appear as separate
// rows with equal results.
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
            pairs.push_back(TReflectionPair{p, q, ZoneAxisOf(p, q), angle});
        }
    }
    return pairs;
}

QString FormatReflectionPair(const TReflectionPair& pair)
{
    auto r = [](double x) { return RoundToInt(x); };
    return QString::asprintf(" [%2d,%2d,%2d]     [%2d,%2d,%2d]     %5.2f     [%2d,%2d,%2d]", r(pair.p[0]), r(pair.p[1]),
                             r(pair.p[2]), r(pair.q[0]), r(pair.q[1]), r(pair.q[2]), double(pair.angle),
                             r(pair.zone[0]), r(pair.zone[1]), r(pair.zone[2]));
}
