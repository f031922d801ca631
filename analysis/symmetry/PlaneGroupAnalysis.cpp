#include "analysis/symmetry/PlaneGroupAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/symmetry/PlaneGroups.h"
#include "core/Alerts.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace plane_group_analysis {

using TIndex = std::pair<int, int>;

float Length(FPoint p) { return float(std::hypot(p.x, p.y)); }

// Every set of equivalent reflections inside the array once, (0, 0) left out.
template <class F>
void ForEachSet(const TPlaneGroupAnalysisData& data, int group, bool friedel, F&& visit)
{
    const int n = data.Side(), half = n / 2;
    std::vector<char> seen(std::size_t(n) * n, 0);
    auto slot = [&](int h, int k) { return std::size_t((k + n) % n) * n + std::size_t((h + n) % n); };
    for (int k = -half; k < half; ++k)
        for (int h = -half; h < half; ++h) {
            if ((h == 0 && k == 0) || seen[slot(h, k)])
                continue;
            std::vector<TIndex> set;
            for (const TIndex& m : PlaneGroupEquivalents(group, h, k, friedel))
                if (data.InRange(m.first, m.second) && !seen[slot(m.first, m.second)]) {
                    seen[slot(m.first, m.second)] = 1;
                    set.push_back(m);
                }
            visit(set);
        }
}

} // namespace plane_group_analysis

using namespace plane_group_analysis;

TPlaneGroupAnalysisData::TPlaneGroupAnalysisData(const TPeakArray& peaks, const TLattice& l, bool friedelCompletion)
    : lattice(std::make_unique<TLattice>(l))
{
    const float scale = float(l.scale);
    aStar = Length(l.u) * scale;
    bStar = Length(l.v) * scale;
    gammaStar = float(l.GetGamma());
    const float s = float(std::sin(gammaStar * std::numbers::pi / 180.0));
    a = aStar > 0 && s > 0 ? 1.0f / (aStar * s) : 0.0f;
    b = bStar > 0 && s > 0 ? 1.0f / (bStar * s) : 0.0f;
    unitsCode = l.calibrationUnit;
    int largest = 0;
    for (int i = 0; i < peaks.count; ++i)
        largest = std::max({largest, std::abs(peaks.h[i]), std::abs(peaks.k[i])});
    while (side < 2 * (largest + 1) && side < (1 << 14))
        side *= 2;
    reflections = std::make_unique<TArray>(side, side, TArray::kComplex);
    std::fill(reflections->Data(), reflections->Data() + 2 * std::size_t(side) * side, 0.0f);
    for (int i = 0; i < peaks.count; ++i) {
        peakX.push_back(peaks.x[i]);
        peakY.push_back(peaks.y[i]);
        peakValue.push_back(peaks.value[i]);
        peakH.push_back(peaks.h[i]);
        peakK.push_back(peaks.k[i]);
        SetValue(peaks.h[i], peaks.k[i], peaks.value[i]);
    }
    if (!friedelCompletion)
        return;
    for (int i = 0; i < peaks.count; ++i)
        if (!(Value(-peaks.h[i], -peaks.k[i]) > 0.0f))
            SetValue(-peaks.h[i], -peaks.k[i], peaks.value[i]);
}

float TPlaneGroupAnalysisData::Value(int h, int k) const
{
    return InRange(h, k) ? *reflections->AtWrapped(h, k) : 0.0f;
}

void TPlaneGroupAnalysisData::SetValue(int h, int k, float value)
{
    if (!InRange(h, k))
        return;
    float* c = reflections->AtWrapped(h, k);
    c[0] = value;
    c[1] = 0.0f;
}

bool SystematicallyAbsent(int planeGroup, int h, int k)
{
    const bool hOddOnAxis = k == 0 && h % 2 != 0, kOddOnAxis = h == 0 && k % 2 != 0;
    switch (planeGroup) {
    case 5: return kOddOnAxis;               // p1g1: glide across a
    case 6: return hOddOnAxis;               // p11g: glide across b
    case 7: case 8: case 13: return (h + k) % 2 != 0; // centred
    case 10: return hOddOnAxis;              // p2mg
    case 11: return kOddOnAxis;              // p2gm
    case 12: case 16: case 17: return hOddOnAxis || kOddOnAxis;
    default: return false;
    }
}

bool CellFitsPlaneGroup(const TPlaneGroupAnalysisData& d, int g)
{
    const bool equal = std::fabs(d.aStar - d.bStar) < 0.03f * d.aStar;
    if (g >= 3 && g <= 13)
        return std::fabs(d.gammaStar - 90.0f) <= 5.0f;
    if (g >= 14 && g <= 17)
        return std::fabs(d.gammaStar - 90.0f) <= 5.0f && equal;
    if (g >= 18 && g <= 22)
        return std::fabs(d.gammaStar - 60.0f) <= 5.0f && equal;
    return g == 1 || g == 2;
}

float AmplitudeResidual(const TPlaneGroupAnalysisData& data, int g, bool friedel)
{
    if (g < 1 || g > kPlaneGroupCount || !CellFitsPlaneGroup(data, g))
        return -1.0f;
    if (g == 1)
        return 0.0f;
    double deviations = 0.0, totals = 0.0;
    ForEachSet(data, g, friedel, [&](const std::vector<TIndex>& set) {
        double sum = 0.0;
        int n = 0;
        for (const TIndex& m : set) {
            const float f = data.Value(m.first, m.second);
            if (!(f > 0.0f))
                continue;
            if (SystematicallyAbsent(g, m.first, m.second)) {
                deviations += double(f) * f;
                continue;
            }
            sum += f;
            ++n;
        }
        if (n == 0)
            return;
        const double mean = sum / n;
        for (const TIndex& m : set) {
            const float f = data.Value(m.first, m.second);
            if (f > 0.0f && !SystematicallyAbsent(g, m.first, m.second))
                deviations += (f - mean) * (f - mean);
        }
        totals += sum * sum;
    });
    return totals > 0.0 ? float(std::sqrt(deviations / totals)) : 0.0f;
}

void SymmetrizeReflectionArray(TPlaneGroupAnalysisData& data, int g, bool friedel)
{
    if (g < 1 || g > kPlaneGroupCount)
        return;
    if (g >= 14) {
        const float mean = 0.5f * (data.aStar + data.bStar);
        data.aStar = data.bStar = mean;
        data.gammaStar = g <= 17 ? 90.0f : 60.0f;
    } else if (g >= 3) {
        data.gammaStar = 90.0f;
    }
    AppendToLog(QString::asprintf("\n\n **** Symmetrizing Reflections for plane group %s **** \n", PlaneGroupSymbol(g)));
    if (g == 1 && !friedel)
        return;
    ForEachSet(data, g, friedel, [&](const std::vector<TIndex>& set) {
        double sum = 0.0;
        int n = 0;
        for (const TIndex& m : set) {
            const float f = data.Value(m.first, m.second);
            if (f > 0.0f && !SystematicallyAbsent(g, m.first, m.second)) {
                sum += f;
                ++n;
            }
        }
        const float value = n >= 2 ? float(sum / n) : (n == 1 && !friedel ? float(sum) : 0.0f);
        for (const TIndex& m : set)
            data.SetValue(m.first, m.second, SystematicallyAbsent(g, m.first, m.second) ? 0.0f : value);
    });
}
