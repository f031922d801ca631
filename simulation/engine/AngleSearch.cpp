/*
 * Finds pairs of a crystal's reflections whose mutual angle, and optionally spacing ratio or two
 * spacings, fit the search settings. Reflections are gathered shell by shell, put in order by |g|,
 * and then compared pair by pair until the match limit is reached. Every accepted pair goes
 * through one local helper, which derives spacings, ratio and zone axis from the order the two
 * reflections are passed in.
 */
#include "simulation/engine/AngleSearch.h"

#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/ReciprocalSpaceList.h"
#include "simulation/engine/ShellOrdering.h"
#include "simulation/engine/TSpecimen.h"

TAngleSearchSettings& AngleSearchSettings()
{
    // One instance serves all callers: a change made through the returned reference stays for the
    // next search.
    static TAngleSearchSettings settings;
    return settings;
}

namespace angle_search {
constexpr int kMaxReflections = 1000;
constexpr size_t kMaxMatches = 64;
struct TCandidate {
    THkl hkl;
    float g;
};
} // namespace angle_search

std::vector<TAngleMatch> FindReflectionPairsByAngle(const TCrystal& crystal, const TSpecimen& specimen,
                                                    const TAngleSearchSettings& s)
{
    using namespace angle_search;
    TCellGeometry cell;
    CrystalCellGeometry(crystal, cell);
    std::vector<TCandidate> list;
    const float potentialPerAmplitude = float(47.874 / crystal.volume);
    for (int n = 0; n < 10 && int(list.size()) < kMaxReflections; ++n)
        reflections::VisitShell(n, 1 << 20, 1 << 20, 1 << 20, [&](int h, int k, int l) {
            const THkl hkl{double(h), double(k), double(l)};
            const float g = float(ReciprocalVectorLength(cell, hkl.data()));
            // The origin has no spacing, and 1 / g is taken below.
            if (g == 0.0f)
                return true;
            if (s.excludeForbidden &&
                !(potentialPerAmplitude * reflections::StructureFactorAmplitude(crystal, specimen, h, k, l, g) > 0.01f))
                return true;
            list.push_back({hkl, g});
            return int(list.size()) < kMaxReflections;
        });
    ShellOrder(list, [](const TCandidate& a, const TCandidate& b) { return a.g > b.g; });

    // Tolerances are percentages of the target: a spacing of 2 with 5 percent allows a deviation
    // below 0.1.
    const float tR = float(s.ratio * s.ratioTolerance / 100.0);
    const float t1 = float(s.spacing1 * s.spacing1Tolerance / 100.0);
    const float t2 = float(s.spacing2 * s.spacing2Tolerance / 100.0);
    std::vector<TAngleMatch> matches;
    auto add = [&](const TCandidate& r1, const TCandidate& r2, float angle) {
        TAngleMatch m;
        m.r1 = r1.hkl;
        m.r2 = r2.hkl;
        m.d1 = 1.0f / r1.g;
        m.d2 = 1.0f / r2.g;
        m.ratio = m.d1 / m.d2;
        m.angle = angle;
        m.zone = ZoneAxisOf(r1.hkl, r2.hkl);
        matches.push_back(m);
    };
    for (size_t i = 0; i < list.size() && matches.size() < kMaxMatches; ++i)
        for (size_t j = 0; j < list.size() && matches.size() < kMaxMatches; ++j) {
            const TCandidate& a = list[i];
            const TCandidate& b = list[j];
            const float di = 1.0f / a.g, dj = 1.0f / b.g;
            const float angle = i == j ? 0.0f : AngleBetweenReflections(cell, a.hkl, a.g, b.hkl, b.g);
            // The comparison is strict, so a tolerance of 0 matches nothing, and a NaN angle is
            // dropped.
            if (!(std::fabs(s.angle - angle) < s.angleToletanse))
                continue;
            switch (s.searchMethod) {
            case 0: add(b, a, angle); break;
            case 1: {
                // With a ratio of 1.5, dj = 2 and di = 3, r is 0.667 but 1 / r fits, so a is
                // passed first and m.ratio comes out as 1.5, not its inverse.
                const float r = dj / di;
                if (std::fabs(r - s.ratio) < tR)
                    add(b, a, angle);
                else if (std::fabs(1.0f / r - s.ratio) < tR)
                    add(a, b, angle);
                break;
            }
            case 2:
                if (std::fabs(dj - s.spacing1) < t1 && std::fabs(di - s.spacing2) < t2)
                    add(b, a, angle);
                else if (std::fabs(dj - s.spacing2) < t2 && std::fabs(di - s.spacing1) < t1)
                    add(a, b, angle);
                break;
            default: break;
            }
        }
    return matches;
}
