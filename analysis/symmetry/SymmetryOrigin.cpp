/*
 * Searches for the pixel at which an image's Fourier phases best fit a plane group, and moves the
 * image there. FindSymmetryOrigin checks the cell, gathers strong coefficients into sets of
 * symmetry-related phases, ranks the sets and hands them to the search that fills one merit for
 * each candidate pixel. MoveImageToSymmetryOrigin runs it on a transformed copy, applies the
 * result with ShiftFourierPhases and transforms back. OriginFraction and WrapOriginCoordinate
 * stand apart from the search and only compute positions.
 */
#include "analysis/symmetry/SymmetryOrigin.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/platform/ProcessorCount.h"
#include "analysis/symmetry/PhaseAgreementSearch.h"
#include "image/TArray.h"
#include "image/TImage.h"

namespace symmetry_origin {

// Merits (radians) this close are equally good: the first origin wins.
constexpr double kEqualMerit = 1e-6;

bool Odd(int n) { return n % 2 != 0; }

enum class TCell { Any, Rectangular, Square, Hexagonal };

TCell CellOf(int group)
{
    // The centred groups 5 and 9 belong here too, because they are described on their rectangular
    // cell, where the centring shows as missing coefficients with g + k odd.
    if (group >= 3 && group <= 9)
        return TCell::Rectangular;
    if (group >= 10 && group <= 12)
        return TCell::Square;
    if (group >= 13 && group <= 17)
        return TCell::Hexagonal;
    return TCell::Any;
}

bool CellFits(TCell cell, double gamma, int w, int n)
{
    const float iw = 1.0f / float(w), in = 1.0f / float(n);
    // The tolerance is relative to 1/w: for w = 100, heights from 98 to 103 count as square and 97
    // or 104 do not.
    const bool square = std::fabs(iw - in) < 0.03f * iw;
    const bool right = std::fabs(gamma - 90.0) < 1.0;
    switch (cell) {
    case TCell::Rectangular: return right;
    case TCell::Square: return right && square;
    case TCell::Hexagonal: return (std::fabs(gamma - 60.0) < 1.0 || std::fabs(gamma - 120.0) < 1.0) && square;
    default: return true;
    }
}

// Primaries a group's glides or centring forbid.
bool Skipped(int group, int g, int k)
{
    switch (group) {
    // With g = 0 and k odd the glide ties the coefficient to its own negative, so the group
    // demands zero there. Whatever was measured is noise and would mislead the search.
    case 4: case 7: return g == 0 && Odd(k);
    case 8: return (g == 0 && Odd(k)) || (k == 0 && Odd(g));
    case 5: case 9: return Odd(g + k);
    default: return false;
    }
}

struct TRelated {
    int u, v;
    bool negated;
    float weight;
};

// The members of the primary (g, k) and whether its target is snapped to 0 or π.
bool Members(int group, int g, int k, std::vector<TRelated>& m)
{
    m.clear();
    switch (group) {
    case 2: m = {{g, k, false, 1}}; return true;
    // With k = 0 the second member is the Friedel mate of the first. Equal phases on a conjugate
    // pair are possible only at 0 or π, hence the snapping.
    case 3: case 5: m = {{g, k, false, 1}, {-g, k, false, 1}}; return k == 0;
    // The glide changes the sign of the mirror mate when k is odd: (2, 3) is paired with the
    // negated (-2, 3), but (2, 4) with a plain (-2, 4).
    case 4: m = {{g, k, false, 1}, {-g, k, Odd(k), 1}}; return k == 0;
    case 6: case 9: m = {{g, k, false, 1}, {-g, k, false, 1}}; return true;
    case 7: m = {{g, k, false, 1}, {-g, k, Odd(k), 1}}; return true;
    case 8: m = {{g, k, false, 1}, {-g, k, Odd(g + k), 1}}; return true;
    case 10: m = {{g, k, false, 1}, {-k, g, false, 1}}; return true;
    case 11: m = {{g, k, false, 1}, {-g, k, false, 1}, {-k, g, false, 1}}; return true;
    // The glide lines of p4g relate (-g, k) to (g, k) with the sign (-1)^(g+k).
    case 12: m = {{g, k, false, 1}, {-g, k, Odd(g + k), 1}, {-k, g, false, 1}}; return true;
    case 13: m = {{g, k, false, 1}, {k, -g - k, false, 1}, {-g - k, g, false, 1}}; return false;
    case 14:
        m = {{g, k, false, 1}, {k, -g - k, false, 1}, {-g - k, g, false, 1}, {-k, -g, false, 1}};
        // These are the cases where one of the three rotated members has equal indices, so that
        // the mirror takes it to its own Friedel mate. For (-2, 1) the second member is (1, 1),
        // whose mirror image is (-1, -1).
        return g == k || k == -2 * g || g == -2 * k;
    case 15:
        m = {{g, k, false, 1}, {k, -g - k, false, 1}, {-g - k, g, false, 1}, {k, g, false, 1}};
        if (g == k)
            m.pop_back(); // the primary itself: counted once
        return g == -k || g == 2 * k || k == 2 * g;
    case 16: m = {{g, k, false, 1}, {k, -g - k, false, 1}, {-g - k, g, false, 1}}; return true;
    case 17:
        m = {{g, k, false, 2}, {k, -g - k, false, 2}, {-g - k, g, false, 1}, {k, g, false, 1}};
        if (g == k)
            m.pop_back();
        return true;
    default: return true;
    }
}

// The coefficients marked as used after the primary (g, k).
void Flags(int group, int g, int k, std::vector<std::pair<int, int>>& f)
{
    switch (group) {
    // Each p2 set is a single coefficient and the search loop meets it once, so there is nothing
    // to mark.
    case 2: f.clear(); return;
    case 4: f = {{g, k}, {-g, k}, {-g, -k}, {g, -k}}; return;
    case 3: case 5: case 6: case 7: case 8: case 9: f = {{g, k}, {-g, k}}; return;
    // Both signs of the rotated index are needed because primaries have k >= 0. For (-3, 2) the
    // member (-2, -3) lies in the other half plane, and its Friedel mate (2, 3) is the one the
    // loop would meet later.
    case 10: f = {{g, k}, {-k, g}, {k, -g}}; return;
    case 11: case 12: f = {{g, k}, {-g, k}, {-k, g}, {-g, -k}, {g, -k}, {k, -g}}; return;
    case 13: case 16: f = {{g, k}, {k, -g - k}, {-g - k, g}, {-g, -k}, {-k, g + k}, {g + k, -g}}; return;
    case 14:
        f = {{g, k}, {k, -g - k}, {-g - k, g}, {-g, -k}, {-k, g + k}, {g + k, -g}, {-k, -g}, {k, g}};
        return;
    case 15: case 17:
        f = {{g, k}, {k, -g - k}, {-g - k, g}, {-g, -k}, {-k, g + k}, {g + k, -g}, {k, g}, {-k, -g}};
        return;
    default: f.clear();
    }
}

} // namespace symmetry_origin

using namespace symmetry_origin;

// The origin is set to (0, 0) first, and each early exit returns true with it. The caller can then
// go on with a shift that changes nothing, and false remains reserved for a stopped search.
bool FindSymmetryOrigin(TImage& transform, int* x, int* y, int group, TOriginSearchControl* control)
{
    *x = *y = 0;
    TArray* a = transform.GetArray();
    if (!a || !a->HasData() || !a->IsComplex() || group < 2 || group > 17)
        return true;
    const int w = a->Width(), n = a->Height();
    if (!CellFits(CellOf(group), transform.CellAngle(), w, n))
        return true;
    // The threshold: the mean modulus with the zero frequency left out.
    double sum = 0.0;
    const float* d = a->Data();
    for (int i = 1; i < a->Count(); ++i)
        sum += std::hypot(double(d[2 * i]), double(d[2 * i + 1]));
    // The divisor is the full element count, although the zero frequency is missing from the sum.
    const float tau = float(sum / double(a->Count()));
    // The strict limits leave out the highest frequency: for w = 128, u runs from -63 to 63.
    auto inRange = [w, n](int u, int v) { return u > -w / 2 && u < w / 2 && v > -n / 2 && v < n / 2; };
    auto modulus = [a](int u, int v) {
        const float* c = a->AtWrapped(u, v);
        return float(std::hypot(double(c[0]), double(c[1])));
    };

    std::vector<char> used(std::size_t(w) * n, 0);
    auto slot = [a, w](int u, int v) { return std::size_t(a->WrapY(v)) * w + std::size_t(a->WrapX(u)); };
    TPhaseAgreementProblem problem;
    std::vector<TRelated> related;
    std::vector<std::pair<int, int>> flags;
    for (int g = 1 - w / 2; g <= w / 2 - 1; ++g)
        for (int k = 0; k <= n / 2 - 1; ++k) {
            if (k == 0 && g <= 0)
                continue;
            // A weak primary is passed over without marking its mates, so a stronger mate met
            // later can still start the set. The weak coefficient then joins that set as a member,
            // since the threshold is applied to primaries alone.
            if (Skipped(group, g, k) || used[slot(g, k)] || modulus(g, k) < tau)
                continue;
            // The set is a window into the flat member list, starting at its present end. Members
            // also fills related during this call, so it has to run before the loop below.
            TPhaseSet set{int(problem.members.size()), 0, Members(group, g, k, related)};
            for (const TRelated& r : related) {
                if (!inRange(r.u, r.v))
                    continue;
                const float* c = a->AtWrapped(r.u, r.v);
                // A member of sign -1 enters as -F: its phase moves by π.
                double phase = std::atan2(double(c[1]), double(c[0])) + (r.negated ? std::numbers::pi : 0.0);
                TPhaseMember m;
                m.u = r.u;
                m.v = r.v;
                m.amplitude = modulus(r.u, r.v);
                m.weight = r.weight;
                const double turns = phase / (2.0 * std::numbers::pi);
                // Subtracting the floor brings negative angles up by a turn: a phase of -π/2 is
                // -0.25 of a turn and is stored as 0.75.
                m.turns = float(turns - std::floor(turns));
                m.cosine = float(std::cos(phase));
                m.sine = float(std::sin(phase));
                problem.members.push_back(m);
                problem.normaliser += m.amplitude;
            }
            set.count = int(problem.members.size()) - set.first;
            if (set.count > 0)
                problem.sets.push_back(set);
            Flags(group, g, k, flags);
            for (auto [u, v] : flags)
                if (inRange(u, v))
                    used[slot(u, v)] = 1;
        }
    if (problem.sets.empty() || !(problem.normaliser > 0.0))
        return true;

    // The strongest sets first: a poor origin is given up after a few of them.
    auto strength = [&problem](const TPhaseSet& set) {
        double a = 0.0;
        for (int j = 0; j < set.count; ++j)
            a += problem.members[std::size_t(set.first + j)].amplitude;
        return a;
    };
    // Strengths are computed once, before sorting. Only the sets change places; the members stay
    // where they are, so the first and count of each set remain valid.
    std::vector<std::pair<double, TPhaseSet>> ranked;
    ranked.reserve(problem.sets.size());
    for (const TPhaseSet& set : problem.sets)
        ranked.emplace_back(strength(set), set);
    // A stable sort keeps sets of equal strength in the order they were found, which makes the
    // order of evaluation repeatable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < ranked.size(); ++i)
        problem.sets[i] = ranked[i].second;

    std::vector<float> merit(std::size_t(w) * n, 0.0f);
    const int threads = control && control->threads > 0 ? control->threads : UsableThreadCount();
    // When the search is stopped the merits are incomplete, so none is picked and the origin stays
    // at (0, 0).
    if (!FillLeastPhaseAgreement(problem, w, n, merit.data(), threads, kEqualMerit,
                                 control ? &control->stop : nullptr, control ? &control->columnsDone : nullptr))
        return false;
    const double best = FirstLeastOrigin(merit.data(), w, n, x, y, kEqualMerit);
    if (control)
        control->merit = float(best);
    return true;
}

void ShiftFourierPhases(TImage& transform, int x, int y)
{
    TArray* a = transform.GetArray();
    if (!a || !a->HasData() || !a->IsComplex())
        return;
    const int w = a->Width(), n = a->Height();
    for (int u = 1 - w / 2; u <= w / 2 - 1; ++u)
        for (int v = 0; v <= n / 2 - 1; ++v) {
            // The zero frequency has no phase to move, and the rest of this row is written as
            // mates. Visiting both halves would apply the ramp twice to each pair.
            if (v == 0 && u <= 0)
                continue;
            float* c = a->AtWrapped(u, v);
            const double A = std::hypot(double(c[0]), double(c[1]));
            if (A == 0.0)
                continue;
            // The products are reduced in integers before the division, which keeps the fraction
            // exact. For w = 100, u = 7 and x = 30, 210 leaves 10, a tenth of a turn.
            const long long pu = (static_cast<long long>(u) * x) % w, pv = (static_cast<long long>(v) * y) % n;
            const double phase = std::atan2(double(c[1]), double(c[0]))
                                 + 2.0 * std::numbers::pi * (double(pu) / w + double(pv) / n);
            c[0] = float(A * std::cos(phase));
            c[1] = float(A * std::sin(phase));
            float* mate = a->AtWrapped(-u, -v);
            mate[0] = c[0];
            mate[1] = -c[1];
        }
    a->ResetCaches();
}

bool MoveImageToSymmetryOrigin(TImage& image, int group, int* x, int* y, TOriginSearchControl* control)
{
    // All work is done on a copy that replaces the image only at the end, so a stopped search
    // leaves the caller's pixels as they were.
    TImage work(image);
    work.FFT();
    if (!FindSymmetryOrigin(work, x, y, group, control))
        return false;
    ShiftFourierPhases(work, *x, *y);
    work.IFFT(false);
    image = work;
    return true;
}

void OriginFraction(int index, int w, int n, float* x, float* y)
{
    static const int kX[8] = {2, 2, 2, 0, 4, 4, 4, 0}; // divisors of the width (0: none)
    static const int kY[8] = {2, 0, 4, 2, 2, 0, 4, 4};
    if (index < 0 || index > 7) {
        *x = *y = 0.0f;
        return;
    }
    *x = kX[index] ? float(w / kX[index]) : 0.0f;
    *y = kY[index] ? float(n / kY[index]) : 0.0f;
}

float WrapOriginCoordinate(float value, int size)
{
    if (size <= 0)
        return 0.0f;
    const double s = size;
    double v = std::fmod(double(value), s);
    // The remainder from fmod has the sign of the value: -3 with size 10 gives -3 and is raised to
    // 7.
    if (v < 0.0)
        v += s;
    // A tiny negative remainder such as -1e-20 plus 10 rounds to exactly 10, which is the same
    // position as 0.
    if (v >= s)
        v = 0.0;
    return float(v);
}
