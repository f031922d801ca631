// The reflection table of a record made to obey a plane group at a chosen
// origin, and the Fourier coefficients of the symmetrised unit cell.
#include "analysis/symmetry/PlaneGroupAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryRelations.h"
#include "core/Alerts.h"
#include "core/Rounding.h"

namespace symmetrization {

// The phase of an entry brought to the frame of the reflection its list
// started from, and back.
double ToCommonFrame(double theta, int code)
{
    // Adding π to a phase is the same as changing the sign of the coefficient, which is how a
    // glide relation differs from a plain one. A glide phase of 0.4 becomes 0.4 + π here, and
    // FromCommonFrame takes the π off again.
    if (code == kRelationGlide || code == kRelationCentricGlide)
        return theta + std::numbers::pi;
    if (code == kRelationFriedelGlide)
        return -(theta + std::numbers::pi);
    return theta;
}

double FromCommonFrame(double psi, int code)
{
    switch (code) {
    case kRelationGlide:
    case kRelationCentricGlide: return psi - std::numbers::pi;
    // The exact way back only up to whole turns: ToCommonFrame makes -(0.4 + π) of a phase of 0.4,
    // and this line returns 0.4 + 2π. Stored phases are therefore not confined to one fixed range.
    case kRelationFriedelGlide: return -(psi - std::numbers::pi);
    case kRelationFriedel: return -psi;
    default: return psi;
    }
}

} // namespace symmetrization

using namespace symmetrization;

// The table itself is rewritten before the transform is built from it. Its phases keep the shift
// to the given origin, so a second call starts from phases that have already been moved. Returns
// null without a table or when the group has no lattice under this numbering.
std::unique_ptr<TArray> TPlaneGroupAnalysisData::GetSymmetrizedCoefficients(int index, int originX, int originY,
                                                                            int numbering)
{
    if (!table || PlaneGroupLattice(index, numbering) == TPlaneLattice::None)
        return nullptr;
    const int W = side, H = side;
    std::vector<char> used(std::size_t(W) * H, 0);
    auto slot = [W, H](int h, int k) { return std::size_t((k % H + H) % H) * W + std::size_t((h % W + W) % W); };
    used[slot(0, 0)] = 1;

    // An elongated cell gets more pixels along its long side.
    int l = std::max(W, 128), m = std::max(H, 128);
    if (a > 0.0f && b > 0.0f) {
        const int r = RoundToInt(std::max(double(a) / b, double(b) / a));
        // The integer division makes the enlargement start at a rounded ratio of 4. A ratio of 4
        // or 5 gives a factor of 4, a ratio of 6 gives 2^3 = 8, and a ratio of 3 leaves the size
        // alone.
        if (r / 2 > 1) {
            const int f = RoundToInt(std::pow(2.0, r / 2));
            if (a > b)
                l *= f;
            else if (b > a)
                m *= f;
        }
    }
    maxH = std::int16_t(W / 2 - 1);
    maxK = std::int16_t(H / 2 - 1);
    SetCellToGroupMetric(index, numbering, true);
    const char* symbol = PlaneGroupSymbolIn(index, numbering);
    const bool swapped = settingFlags[std::size_t(index - 1)];
    // The origin moves the phase of (h, k) by (h x + k y) / N of a turn.
    auto shift = [&](int h, int k) {
        // Whole turns are removed in integers, so large products cost no precision. With W = 128,
        // h = 3, k = 0 and originX = 50, the product 150 leaves 22, a shift of 22/128 of a turn.
        const long long t = (static_cast<long long>(h) * originX + static_cast<long long>(k) * originY) % W;
        return 2.0 * std::numbers::pi * double(t) / W;
    };
    int hs[kMaxRelatedReflections], ks[kMaxRelatedReflections], codes[kMaxRelatedReflections], count = 0;
    for (int h = 1 - maxH; h <= maxH - 1; ++h)
        for (int k = 0; k <= maxK - 1; ++k) {
            // On the row k = 0 the negative h are Friedel mates of the positive ones, so half of
            // the row is enough. A reflection already written through an earlier list must not be
            // averaged a second time.
            if ((k == 0 && h <= 0) || used[slot(h, k)])
                continue;
            if (swapped)
                GetSwappedSymmetryRelatedReflections(hs, ks, codes, h, k, &count, symbol);
            else
                GetSymmetryRelatedReflections(hs, ks, codes, h, k, &count, symbol);
            double sc = 0.0, ss = 0.0, sa = 0.0;
            int n = 0;
            for (int i = 0; i < count; ++i) {
                const float amplitude = Amplitude(hs[i], ks[i]);
                if (codes[i] <= 0 || !(amplitude > 0.0f))
                    continue;
                const double theta = ToCommonFrame(Phase(hs[i], ks[i]) + shift(hs[i], ks[i]), codes[i]);
                // The phase comes from a sum of vectors, so strong members count for more, while
                // sa is the plain mean of the amplitudes. Two members of amplitude 10 in opposite
                // phase still give an amplitude of 10.
                sc += amplitude * std::cos(theta);
                ss += amplitude * std::sin(theta);
                sa += amplitude;
                ++n;
            }
            if (n > 0) {
                sc /= n;
                ss /= n;
                sa /= n;
            }
            double psi = std::atan2(ss, sc);
            // A centric reflection can only have phase 0 or π, so the mean goes to the nearer one:
            // 2.0 radians is beyond π/2 and becomes π.
            if (codes[0] == kRelationCentric)
                psi = std::fabs(psi) < 0.5 * std::numbers::pi ? 0.0 : std::numbers::pi;
            for (int i = 0; i < count; ++i) {
                // AtWrapped would fold an index beyond the table onto an unrelated reflection and
                // overwrite it.
                if (!InTable(hs[i], ks[i]))
                    continue;
                float* e = table->AtWrapped(hs[i], ks[i]);
                if (codes[i] == kRelationAbsent) {
                    e[0] = 0.0f;
                    e[1] = 0.0f;
                } else {
                    e[0] = float(sa);
                    // With no measured member there is no phase to spread, so the old one stays.
                    // Otherwise members that had no amplitude of their own also receive the mean
                    // and its phase.
                    if (sa > 0.0)
                        e[1] = float(FromCommonFrame(psi, codes[i]));
                }
                used[slot(hs[i], ks[i])] = 1;
            }
        }

    // Each entry holds the cosine amplitude of its Friedel pair: half of it
    // goes to (h, k) and half to (-h, -k).
    auto out = std::make_unique<TArray>(l, m, TArray::kComplex);
    // The loop below writes only indices inside the table's range. The rest has to be zero, which
    // pads the transform when the output is larger than the table.
    std::fill(out->Data(), out->Data() + 2 * std::size_t(l) * m, 0.0f);
    for (int h = 1 - maxH; h <= maxH - 1; ++h)
        for (int k = 1 - maxK; k <= maxK - 1; ++k) {
            const float amplitude = 0.5f * Amplitude(h, k), phase = Phase(h, k);
            if (amplitude == 0.0f)
                continue;
            float* c = out->AtWrapped(h, k);
            c[0] = amplitude * std::cos(phase);
            c[1] = amplitude * std::sin(phase);
        }
    out->ResetCaches();
    return out;
}

void TPlaneGroupAnalysisData::SymmetrizeAmplitudes(int index, bool requireMate)
{
    const char* symbol = PlaneGroupSymbol(index);
    if (!table || !symbol)
        return;
    const int W = side, H = side;
    std::vector<char> used(std::size_t(W) * H, 0);
    auto slot = [W, H](int h, int k) { return std::size_t((k % H + H) % H) * W + std::size_t((h % W + W) % W); };
    maxH = std::int16_t(W / 2 - 1);
    maxK = std::int16_t(H / 2 - 1);
    SetCellToGroupMetric(index, kNumbering22, true);
    AppendToLog(QString::asprintf("\n\n **** Symmetrizing Reflections for plane group %s **** \n", symbol));
    // The p1 list holds just the reflection and its Friedel mate, so there is nothing to average,
    // but the index limits and the cell have been set by now.
    if (index == 1 && !requireMate)
        return;
    int hs[kMaxRelatedReflections], ks[kMaxRelatedReflections], codes[kMaxRelatedReflections], count = 0;
    for (int h = 1 - maxH; h <= maxH - 1; ++h)
        for (int k = 0; k <= maxK - 1; ++k) {
            if (used[slot(h, k)])
                continue;
            GetSymmetryRelatedReflections(hs, ks, codes, h, k, &count, symbol);
            double sum = 0.0;
            int n = 0;
            for (int i = 0; i < count; ++i) {
                const float amplitude = Amplitude(hs[i], ks[i]);
                // Zero amplitudes count as unmeasured and do not pull the mean down: 8, 0 and 4
                // average to 6, and all three entries then receive 6.
                if (codes[i] != kRelationAbsent && amplitude > 0.0f) {
                    sum += amplitude;
                    ++n;
                }
            }
            // A single measured member keeps its own amplitude, unless a mate is required, in
            // which case the whole list is cleared.
            const float mean = n > 1 ? float(sum / n) : (requireMate ? 0.0f : float(sum));
            // Mates beyond the table (hexagonal ones reach twice the index) are not wrapped.
            for (int i = 0; i < count; ++i) {
                if (!InTable(hs[i], ks[i]))
                    continue;
                table->AtWrapped(hs[i], ks[i])[0] = codes[i] == kRelationAbsent ? 0.0f : mean;
                used[slot(hs[i], ks[i])] = 1;
            }
        }
    table->ResetCaches();
}
