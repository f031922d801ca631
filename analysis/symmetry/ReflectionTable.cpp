/*
 * Turns the amplitudes and phases of a plane-group record into rows, sorts them by reciprocal
 * length, and places peaks for them on a lattice. Peak positions are computed from the integer
 * indices, not measured. SymmetryMatePeaks then works on a peak list, using the indices and values
 * stored in its peaks, and builds a separate list of related reflections without changing its
 * input.
 */
#include "analysis/symmetry/ReflectionTable.h"

#include <cmath>
#include <numbers>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryRelations.h"
#include "image/ShellSort.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

double ReflectionLength(const TPlaneGroupAnalysisData& d, int h, int k)
{
    const float a = d.aStar, b = d.bStar;
    const float c = float(std::cos(d.gammaStar * std::numbers::pi / 180.0));
    // Law of cosines in single precision: with a* = b* = 1 and 60 degrees, (1, 1) gives 1 + 1 + 1
    // = 3, a length of 1.732. Rounding can leave a tiny negative sum, hence the clamp before the
    // root.
    const float s = float(h) * float(h) * a * a + float(k) * float(k) * b * b + 2.0f * c * a * b * float(h) * float(k);
    return std::sqrt(std::max(0.0f, s));
}

std::vector<TFourierReflectionRow> BuildReflectionTable(const TPlaneGroupAnalysisData& d)
{
    std::vector<TFourierReflectionRow> rows;
    const int N = d.Side();
    for (int k = 1 - N / 2; k <= N / 2 - 2; ++k)
        for (int h = 1 - N / 2; h <= N / 2 - 2; ++h) {
            if (h == 0 && k == 0)
                continue;
            const float A = d.Amplitude(h, k);
            // Also drops a NaN amplitude.
            if (!(A > 0.0001f))
                continue;
            TFourierReflectionRow r;
            r.g = float(ReflectionLength(d, h, k));
            r.F = A;
            r.phi = float(d.Phase(h, k) * 180.0 / std::numbers::pi);
            r.h = std::int16_t(h);
            r.k = std::int16_t(k);
            rows.push_back(r);
        }
    return rows;
}

void SortReflectionsByLength(std::vector<TFourierReflectionRow>& rows)
{
    // The callbacks receive positions, not rows; swapping whole rows keeps amplitude, phase and
    // indices with their length.
    ShellSortBy(int(rows.size()), [&](int a, int b) { std::swap(rows[std::size_t(a)], rows[std::size_t(b)]); },
                [&](int a, int b) { return rows[std::size_t(a)].g > rows[std::size_t(b)].g; });
}

std::unique_ptr<TPeakList> ReflectionPeaks(const std::vector<TFourierReflectionRow>& rows, const TLattice& l)
{
    auto list = std::make_unique<TPeakList>();
    for (const TFourierReflectionRow& r : rows) {
        if (!(r.F > 0.0f))
            continue;
        auto* p = new TPeak(r.h * l.u.x + l.origin.x + r.k * l.v.x, r.h * l.u.y + l.origin.y + r.k * l.v.y, r.F);
        p->h = r.h;
        p->k = r.k;
        list->AdoptPeak(p);
    }
    return list;
}

std::unique_ptr<TPeakList> SymmetryMatePeaks(const TPeakList& reflections, const TLattice& l, int setting, int side)
{
    const char* symbol = PlaneGroupSymbol(setting);
    // A side of zero would divide by zero in slot below.
    if (!symbol || side <= 0)
        return nullptr;
    std::vector<char> seen(std::size_t(side) * side, 0);
    auto slot = [side](int h, int k) {
        // The remainder of a negative index is negative in C++, so side is added and the remainder
        // taken again: with side 8, h = -3 lands in column 5.
        return std::size_t(((k % side) + side) % side) * side + std::size_t(((h % side) + side) % side);
    };
    auto mates = std::make_unique<TPeakList>();
    int hs[kMaxRelatedReflections], ks[kMaxRelatedReflections], codes[kMaxRelatedReflections], n = 0;
    for (int i = 0; i < reflections.GetCount(); ++i) {
        const TPeak* p = reflections.GetPeak(i);
        if (!p || p->value == 0.0f || seen[slot(p->h, p->k)])
            continue;
        GetSymmetryRelatedReflections(hs, ks, codes, p->h, p->k, &n, symbol);
        for (int j = 0; j < n; ++j) {
            // The second lookup keeps two sources from adding the same mate twice.
            if (codes[j] != kRelationAbsent && !reflections.FindPeakByIndices(hs[j], ks[j])
                && !mates->FindPeakByIndices(hs[j], ks[j])) {
                auto* m = new TPeak(hs[j] * l.u.x + l.origin.x + ks[j] * l.v.x,
                                    hs[j] * l.u.y + l.origin.y + ks[j] * l.v.y, p->value);
                m->h = hs[j];
                m->k = ks[j];
                mates->AdoptPeak(m);
            }
        }
        // Marks the whole family, absent members included, so a later peak belonging to it is
        // skipped.
        for (int j = 0; j < n; ++j)
            seen[slot(hs[j], ks[j])] = 1;
    }
    if (mates->GetCount() == 0)
        return nullptr;
    mates->colour = TRGBAColor{0.5f, 0.0f, 1.0f, 1.0f};
    return mates;
}
