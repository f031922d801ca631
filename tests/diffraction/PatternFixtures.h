#pragma once
// Helpers of the simulation-pattern tests.
#include "diffraction/TDiffractionPattern.h"

namespace pattern_fixtures {

// The spot of simulation-cell reflection (h, k); null when the pattern has none.
inline const TDiffractionSpot* FindPatternSpot(const TDiffractionPattern& p, int h, int k)
{
    for (const TDiffractionSpot& s : p.Spots())
        if (s.hk[0] == h && s.hk[1] == k)
            return &s;
    return nullptr;
}

} // namespace pattern_fixtures
