/*
 * Searches a lattice for bases with a symmetry the given one lacks, by adding multiples of one
 * vector to the other and classifying each result from its angle and lengths. Such a step keeps
 * the cell area, so each candidate spans the same lattice.
 */
#include "peaks/LatticeBases.h"

#include <cmath>

TLatticeBasisFlags ClassifyLatticeBasis(const TLatticeBasis& b)
{
    TLatticeBasisFlags f;
    const float lu = std::sqrt(b.ux * b.ux + b.uy * b.uy);
    const float lv = std::sqrt(b.vx * b.vx + b.vy * b.vy);
    if (!(lu > 0.0f) || !(lv > 0.0f))
        return f; // a zero vector spans nothing
    // Rounding can push the cosine just past 1, where acos returns NaN.
    const float gamma = std::acos(std::fmax(-1.0f, std::fmin(1.0f, (b.ux * b.vx + b.uy * b.vy) / (lu * lv))));
    constexpr float kHalfPi = 1.5707963f, kThirdPi = 1.0471976f, kTolerance = 0.0349066f;
    const bool equal = std::fabs((lu - lv) / lu) < 0.02f;
    f.rectangular = std::fabs(gamma - kHalfPi) < kTolerance ? 1 : 0;
    f.square = f.rectangular && equal ? 1 : 0;
    f.hexagonal = equal && std::fabs(gamma - kThirdPi) < kTolerance ? 1 : 0;
    return f;
}

std::vector<TLatticeBasis> FindSymmetricBases(float ux, float uy, float vx, float vy)
{
    const TLatticeBasisFlags given = ClassifyLatticeBasis(TLatticeBasis{ux, vx, uy, vy});
    std::vector<TLatticeBasis> found;
    auto consider = [&](const TLatticeBasis& b) {
        const TLatticeBasisFlags f = ClassifyLatticeBasis(b);
        if ((f.rectangular && !given.rectangular) || (f.square && !given.square)
            || (f.hexagonal && !given.hexagonal))
            found.push_back(b);
    };
    for (int i = -8; i <= 8; ++i)
        if (i != 0)
            consider(TLatticeBasis{ux + float(i) * vx, vx, uy + float(i) * vy, vy});
    // For U = (10, 0) and V = (30, 10), i = -3 gives V = (0, 10), which is kept as rectangular and
    // square.
    for (int i = -8; i <= 8; ++i)
        if (i != 0)
            consider(TLatticeBasis{ux, vx + float(i) * ux, uy, vy + float(i) * uy});
    return found;
}
