/*
 * Answers table questions about the plane groups (symbol, lattice class, point-group order), lists
 * the reflections a group makes equivalent, and picks a group from residuals. The functions keep
 * no state between calls. The tables are read at index - 1, so a change to the order of a
 * numbering must be made in its tables, the lattice limits and the switch on the number together.
 * Equivalents are worked out for the 22 settings, so an index of the 17 numbering goes through
 * PlaneGroupNumberOfCode first.
 */
#include "analysis/symmetry/PlaneGroups.h"

#include <algorithm>
#include <cmath>

const char* const PlaneGroupSymbols22[kPlaneGroupCount] = {
    "p1  ", "p2  ", "pm  ", "p11m", "p1g1", "p11g", "c1m1", "c11m", "p2mm", "p2mg", "p2gm",
    "p2gg", "c2mm", "p4  ", "p4mm", "p4mg", "p4gm", "p3  ", "p3m1", "p31m", "p6  ", "p6mm"};

const char* const PlaneGroupSymbols17[kPlaneGroupCount17] = {
    "p1  ", "p2  ", "pm  ", "pg  ", "c1m1", "p2mm", "p2mg", "p2gg", "c2mm",
    "p4  ", "p4mm", "p4mg", "p3  ", "p3m1", "p31m", "p6  ", "p6mm"};

const char* const PlaneGroupShortNames[kPlaneGroupCount17] = {
    "p1", "p2", "pm", "pg", "cm", "pmm", "pmg", "pgg", "cmm", "p4", "p4m", "p4g", "p3", "p3m1", "p31m", "p6", "p6m"};

const char* PlaneGroupSymbol(int number)
{
    return number >= 1 && number <= kPlaneGroupCount ? PlaneGroupSymbols22[number - 1] : nullptr;
}

const char* PlaneGroupSymbolIn(int index, int numbering)
{
    if (numbering == kNumbering17)
        return index >= 1 && index <= kPlaneGroupCount17 ? PlaneGroupSymbols17[index - 1] : nullptr;
    return PlaneGroupSymbol(index);
}

TPlaneLattice PlaneGroupLattice(int index, int numbering)
{
    const bool by17 = numbering == kNumbering17;
    if (index < 1 || index > (by17 ? kPlaneGroupCount17 : kPlaneGroupCount))
        return TPlaneLattice::None;
    // The limits rely on both numberings running from oblique to hexagonal and on the range check
    // above. Index 13 is c2mm, rectangular, among the 22 settings but p3, hexagonal, among the 17
    // groups.
    if (index <= 2)
        return TPlaneLattice::Oblique;
    if (index <= (by17 ? 9 : 13))
        return TPlaneLattice::Rectangular;
    if (index <= (by17 ? 12 : 17))
        return TPlaneLattice::Square;
    return TPlaneLattice::Hexagonal;
}

bool CellIsRightAngled(double gammaStar) { return std::fabs(gammaStar - 90.0) < 5.0; }
bool CellIsSixtyDegree(double gammaStar) { return std::fabs(gammaStar - 60.0) < 5.0; }
// The tolerance scales with a*, so argument order matters near the limit: 100 and 103 fail, 103
// and 100 pass (3 < 3.09).
bool CellHasEqualLengths(double aStar, double bStar) { return std::fabs(aStar - bStar) < 0.03 * aStar; }

bool CellAllows(TPlaneLattice lattice, double aStar, double bStar, double gammaStar)
{
    switch (lattice) {
    case TPlaneLattice::Oblique: return true;
    case TPlaneLattice::Rectangular: return CellIsRightAngled(gammaStar);
    case TPlaneLattice::Square: return CellIsRightAngled(gammaStar) && CellHasEqualLengths(aStar, bStar);
    case TPlaneLattice::Hexagonal: return CellIsSixtyDegree(gammaStar) && CellHasEqualLengths(aStar, bStar);
    default: return false;
    }
}

namespace {
// Index maps of the point-group generators. A real-space operation R acts on the
// indices as (h, k) R^-1; the glides and centring add only phases.
TPlaneIndex Rotate2(TPlaneIndex p) { return {-p.first, -p.second}; }
TPlaneIndex Rotate4(TPlaneIndex p) { return {-p.second, p.first}; }
// (1, 0) goes to (-1, 1), then (0, -1), then back; all three have the same h² + k² + hk, the
// squared length at 60 degrees.
TPlaneIndex Rotate3(TPlaneIndex p) { return {-p.first - p.second, p.first}; }  // γ* = 60
TPlaneIndex MirrorX(TPlaneIndex p) { return {-p.first, p.second}; }   // mirror line along b
TPlaneIndex MirrorY(TPlaneIndex p) { return {p.first, -p.second}; }   // mirror line along a
TPlaneIndex MirrorDiagonal(TPlaneIndex p) { return {p.second, p.first}; }
TPlaneIndex MirrorAntiDiagonal(TPlaneIndex p) { return {-p.second, -p.first}; }

using TIndexMap = TPlaneIndex (*)(TPlaneIndex);

// The closure of (h, k) under the generators.
std::vector<TPlaneIndex> Orbit(TPlaneIndex start, std::initializer_list<TIndexMap> generators)
{
    std::vector<TPlaneIndex> orbit{start};
    // The vector grows while it is walked, so new members pass through the generators too; the
    // loop ends when none gives an unseen index. Under Rotate4, (1, 2) yields (-2, 1), (-1, -2)
    // and (2, -1).
    for (size_t i = 0; i < orbit.size(); ++i)
        for (TIndexMap g : generators) {
            const TPlaneIndex next = g(orbit[i]);
            if (std::find(orbit.begin(), orbit.end(), next) == orbit.end())
                orbit.push_back(next);
        }
    return orbit;
}
} // namespace

std::vector<TPlaneIndex> PlaneGroupEquivalents(int number, int h, int k, bool friedel)
{
    const TPlaneIndex p{h, k};
    std::vector<TPlaneIndex> orbit;
    switch (number) {
    case 1: orbit = {p}; break;
    case 2: orbit = Orbit(p, {Rotate2}); break;
    case 3: case 5: case 7: orbit = Orbit(p, {MirrorX}); break;
    case 4: case 6: case 8: orbit = Orbit(p, {MirrorY}); break;
    case 9: case 10: case 11: case 12: case 13: orbit = Orbit(p, {MirrorX, MirrorY}); break;
    case 14: orbit = Orbit(p, {Rotate4}); break;
    case 15: case 16: case 17: orbit = Orbit(p, {Rotate4, MirrorDiagonal}); break;
    case 18: orbit = Orbit(p, {Rotate3}); break;
    // The mirror separates p3m1 from p31m: (1, 0) has three equivalents here, since this mirror
    // maps it to (0, -1), already in the orbit, but six with the diagonal mirror of case 20.
    case 19: orbit = Orbit(p, {Rotate3, MirrorAntiDiagonal}); break;
    case 20: orbit = Orbit(p, {Rotate3, MirrorDiagonal}); break;
    case 21: orbit = Orbit(p, {Rotate3, Rotate2}); break;
    case 22: orbit = Orbit(p, {Rotate3, Rotate2, MirrorDiagonal}); break;
    default: return {};
    }
    if (friedel) {
        // The size is taken before mates are added, as the mate of a mate is the original again.
        // Groups with a two-fold rotation gain nothing here.
        const size_t n = orbit.size();
        for (size_t i = 0; i < n; ++i) {
            const TPlaneIndex mate = Rotate2(orbit[i]);
            if (std::find(orbit.begin(), orbit.end(), mate) == orbit.end())
                orbit.push_back(mate);
        }
    }
    return orbit;
}

int PlaneGroupNumberOfCode(int code)
{
    static const int numbers[17] = {1, 2, 3, 5, 7, 9, 10, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22};
    return code >= 1 && code <= 17 ? numbers[code - 1] : 0;
}

int PlaneGroupOrder(int index, int numbering)
{
    static const int orders22[kPlaneGroupCount] = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 8, 8, 8, 3, 6, 6, 6, 12};
    static const int orders17[kPlaneGroupCount17] = {1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 8, 8, 3, 6, 6, 6, 12};
    if (numbering == kNumbering17)
        return index >= 1 && index <= kPlaneGroupCount17 ? orders17[index - 1] : 0;
    return index >= 1 && index <= kPlaneGroupCount ? orders22[index - 1] : 0;
}

int MostSymmetricFittingGroup(const float* phase, const float* amplitude, int numbering, float phaseLimit,
                              float amplitudeLimit)
{
    const int count = numbering == kNumbering17 ? kPlaneGroupCount17 : kPlaneGroupCount;
    int best = 1;
    for (int n = 2; n <= count; ++n) {
        const float p = phase[n - 1];
        // The negated comparison skips NaN as well as -1.
        if (!(p > -1.0f) || p > phaseLimit)
            continue;
        if (amplitude && (!(amplitude[n - 1] > -1.0f) || amplitude[n - 1] > amplitudeLimit))
            continue;
        const int order = PlaneGroupOrder(n, numbering), bestOrder = PlaneGroupOrder(best, numbering);
        // Order outranks residual: with a limit of 20, p4 at 12 degrees beats p2 at 5. Full ties
        // keep the lower index. phase[0] is not read, because all groups after p1 have an order
        // above 1.
        if (order > bestOrder || (order == bestOrder && p < phase[best - 1]))
            best = n;
    }
    return best;
}
