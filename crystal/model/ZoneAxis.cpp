/*
 * Chooses reciprocal lattice vectors that lie in a zone, that is, with h*u + k*v + l*w = 0. Both
 * searches list integer solutions sorted by length and pick from the short end. The zero vector
 * sorts first, so usable candidates start at index 1.
 */
#include "crystal/model/ZoneAxis.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The 21 x 21 index pairs add at most one vector each, so at most 441 entries are used.
constexpr int kMaxCandidates = 1000;
constexpr int kRange = 10;

// Candidates in the zone with |h|,|k|,|l| <= 10 (the zero vector included), sorted by |g|^2.
int ZoneCandidates(const TCellGeometry& cell, const double zone[4], double (*v)[4], double* keys)
{
    // Fractions are cut off, so the zone should already be in whole numbers.
    const int u = static_cast<int>(zone[0]), vv = static_cast<int>(zone[1]), w = static_cast<int>(zone[2]);
    int n = 0;
    auto add = [&](int h, int k, int l) {
        if (n >= kMaxCandidates)
            return;
        v[n][0] = h;
        v[n][1] = k;
        v[n][2] = l;
        v[n][3] = 0;
        const double g[3] = {double(h), double(k), double(l)};
        keys[n] = ReciprocalDotProduct(cell, g, g);
        ++n;
    };
    for (int i = -kRange; i <= kRange; ++i)
        for (int j = -kRange; j <= kRange; ++j) {
            // Solves for an index whose zone component is not zero. For zone 1 1 2, the pair 1, 1
            // gives l = -1, while 1, 0 gives no whole l and is dropped. The solved index may
            // exceed kRange: zone 1 1 1 with 10, 10 gives -20.
            if (w != 0) {
                const int num = -(i * u + j * vv);
                if (num % w == 0)
                    add(i, j, num / w);
            } else if (vv != 0) {
                const int num = -i * u;
                if (num % vv == 0)
                    add(i, num / vv, j);
            } else {
                add(0, i, j);
            }
        }
    SortVectorsByKey(v, keys, static_cast<int16_t>(n));
    return n;
}

double CosAngle(const TCellGeometry& cell, const double* a, const double* b)
{
    return ReciprocalDotProduct(cell, a, b) / (ReciprocalVectorLength(cell, a) * ReciprocalVectorLength(cell, b));
}

}  // namespace

bool FindShortestZoneGVector(const TCellGeometry& cell, const double zone[4], double g[4])
{
    // Exact axis zones get a fixed answer whatever the cell; 2 0 0 or -1 0 0 goes through the
    // search.
    const double fixed[3][2][3] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 1, 0}}};
    for (const auto& f : fixed)
        if (zone[0] == f[0][0] && zone[1] == f[0][1] && zone[2] == f[0][2]) {
            g[0] = f[1][0];
            g[1] = f[1][1];
            g[2] = f[1][2];
            g[3] = 0;
            return true;
        }
    std::vector<double> keys(kMaxCandidates);
    std::unique_ptr<double[][4]> v(new double[kMaxCandidates][4]);
    const int n = ZoneCandidates(cell, zone, v.get(), keys.data());
    const int pick = n > 1 ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        g[i] = n > 0 ? v[pick][i] : 0.0;
    return true;
}

// g1 is also an input: a non-zero value is a preferred direction, so the caller must initialise
// it.
bool FindZoneGVectorPair(const TCellGeometry& cell, const double zone[4], double g1[4], double g2[4])
{
    std::vector<double> keys(kMaxCandidates);
    std::unique_ptr<double[][4]> v(new double[kMaxCandidates][4]);
    const int n = ZoneCandidates(cell, zone, v.get(), keys.data());
    // Only the zero vector fits; g2 is left untouched.
    if (n < 2) {
        g1[0] = g1[1] = g1[2] = g1[3] = 0;
        return true;
    }
    const bool hasPreferred = g1[0] != 0 || g1[1] != 0 || g1[2] != 0;
    int chosen = 1;
    // Takes the shortest match within about 2.5 degrees among the first entries; otherwise the
    // shortest vector stands.
    if (hasPreferred)
        for (int i = 1; i < std::min(n, 32); ++i)
            if (std::fabs(CosAngle(cell, v[i], g1) - 1.0) < 0.001) {
                chosen = i;
                break;
            }
    for (int i = 0; i < 4; ++i)
        g1[i] = v[chosen][i];
    int j = 1;
    for (; j < n; ++j) {
        const double c = CosAngle(cell, g1, v[j]);
        // On a square net with g1 = 1 0 0, 0 1 0 has cosine 0 and is passed over, while 1 1 0 with
        // 0.707 is accepted.
        if (!(c > 0 && c < 0.8))
            continue;
        const double cross[3] = {g1[1] * v[j][2] - g1[2] * v[j][1], g1[2] * v[j][0] - g1[0] * v[j][2],
                                 g1[0] * v[j][1] - g1[1] * v[j][0]};
        // Keeps g1, g2 and the zone right-handed: for zone 0 0 1, 1 1 0 passes and 1 -1 0 does
        // not.
        if (cross[0] * zone[0] >= 0 && cross[1] * zone[1] >= 0 && cross[2] * zone[2] >= 0)
            break;
    }
    // If no candidate passes, the last and longest one is used.
    const int last = j < n ? j : n - 1;
    for (int i = 0; i < 4; ++i)
        g2[i] = v[last][i];
    return true;
}
