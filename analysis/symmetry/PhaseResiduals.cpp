// The phase-residual maps of the plane groups over every origin of the table,
// the amplitude residual of the same relations, and the best origin.
//
// The reflections taking part and their relation lists do not depend on the
// origin, so they are collected once per pass and the maps filled by the
// shared kernel (PhaseAgreementSearch.h); the minimum is taken afterwards in
// pass, x, y order, so the result does not depend on the thread count.
#include "analysis/symmetry/PlaneGroupAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryRelations.h"
#include "core/platform/ProcessorCount.h"
#include "analysis/symmetry/PhaseAgreementSearch.h"

namespace phase_residuals {

constexpr int kSearchLimit = 16; // |h| and k below this enter the search
// Residuals closer than this (radians) count as equal, so that rounding in
// the last bits never reorders origins that are equally good.
constexpr double kEqualResidual = 1e-6;

struct TSearchPass {
    TPhaseAgreementProblem problem;
    double deviation = 0.0;      // of the amplitudes from their orbit means
    double amplitudeSum = 0.0;
    std::unique_ptr<TArray> map;
};

bool TakesPart(int code, float amplitude) { return code > 0 && amplitude > 0.0f; }

// The relation of an entry folded into its phase: a glide adds π, the Friedel
// mate of a glide entry enters as -(φ + π) at (-h, -k).
TPhaseMember Member(int h, int k, float amplitude, double phase, int code)
{
    TPhaseMember m;
    m.u = h;
    m.v = k;
    m.amplitude = amplitude;
    if (code == kRelationGlide || code == kRelationCentricGlide) {
        phase += std::numbers::pi;
    } else if (code == kRelationFriedelGlide) {
        phase = -(phase + std::numbers::pi);
        m.u = -h;
        m.v = -k;
    }
    const double turns = phase / (2.0 * std::numbers::pi);
    m.turns = float(turns - std::floor(turns));
    m.cosine = float(std::cos(phase));
    m.sine = float(std::sin(phase));
    return m;
}

TSearchPass CollectPass(const TPlaneGroupAnalysisData& d, const char* symbol, bool swapped)
{
    TSearchPass pass;
    const int n = d.Side();
    std::vector<char> used(std::size_t(n) * n, 0);
    auto slot = [n](int h, int k) { return std::size_t((k + n) % n) * n + std::size_t((h + n) % n); };
    const int u = std::min<int>(d.maxH, kSearchLimit), v = std::min<int>(d.maxK, kSearchLimit);
    int hs[kMaxRelatedReflections], ks[kMaxRelatedReflections], codes[kMaxRelatedReflections], count = 0;
    for (int h = 1 - u; h <= u - 1; ++h)
        for (int k = 0; k <= v - 1; ++k) {
            if ((k == 0 && h <= 0) || used[slot(h, k)] || d.Amplitude(h, k) == 0.0f)
                continue;
            if (swapped)
                GetSwappedSymmetryRelatedReflections(hs, ks, codes, h, k, &count, symbol);
            else
                GetSymmetryRelatedReflections(hs, ks, codes, h, k, &count, symbol);
            double sum = 0.0;
            int taking = 0;
            for (int i = 0; i < count; ++i)
                if (TakesPart(codes[i], d.Amplitude(hs[i], ks[i]))) {
                    sum += d.Amplitude(hs[i], ks[i]);
                    ++taking;
                }
            const double mean = taking > 0 ? sum / taking : 0.0;
            TPhaseSet set{int(pass.problem.members.size()), 0, codes[0] == kRelationCentric};
            for (int i = 0; i < count; ++i) {
                const float amplitude = d.Amplitude(hs[i], ks[i]);
                pass.deviation += codes[i] != kRelationAbsent ? std::fabs(amplitude - mean) : std::fabs(amplitude);
                pass.amplitudeSum += amplitude;
                if (TakesPart(codes[i], amplitude)) {
                    pass.problem.members.push_back(Member(hs[i], ks[i], amplitude, d.Phase(hs[i], ks[i]), codes[i]));
                    pass.problem.normaliser += amplitude;
                }
                if (d.InTable(hs[i], ks[i]))
                    used[slot(hs[i], ks[i])] = 1;
            }
            set.count = int(pass.problem.members.size()) - set.first;
            if (set.count > 0)
                pass.problem.sets.push_back(set);
        }
    return pass;
}

} // namespace phase_residuals

using namespace phase_residuals;

std::unique_ptr<TArray> TPlaneGroupAnalysisData::Search(int index, float residuals[2], std::int16_t* originX,
                                                         std::int16_t* originY, int numbering, bool amplitudes,
                                                         int threads)
{
    residuals[0] = residuals[1] = -1.0f;
    *originX = *originY = 0;
    if (!table)
        return nullptr;
    maxH = std::int16_t(side / 2 - 1);
    maxK = std::int16_t(side / 2 - 1);
    const TPlaneLattice lattice = PlaneGroupLattice(index, numbering);
    if (lattice == TPlaneLattice::None)
        return nullptr;
    if (numbering == kNumbering17 && index == 1) {
        residuals[0] = residuals[1] = 0.0f;
        return nullptr;
    }
    if (amplitudes && index == 1) {
        residuals[0] = residuals[1] = 0.0f;
        return nullptr;
    }
    if (!CellAllows(lattice, aStar, bStar, gammaStar))
        return nullptr;
    SetCellToGroupMetric(index, numbering, amplitudes);
    const char* symbol = PlaneGroupSymbolIn(index, numbering);
    settingFlags[std::size_t(index - 1)] = false;
    const int passes = index >= 3 && index <= 9 ? 2 : 1;
    const int workers = threads > 0 ? threads : UsableThreadCount();
    TSearchPass pass[2];
    double best = 10000000.0;
    int bestPass = -1, bestX = 0, bestY = 0;
    for (int p = 0; p < passes; ++p) {
        pass[p] = CollectPass(*this, symbol, p == 1);
        if (!(pass[p].problem.normaliser > 0.0))
            continue;
        pass[p].map = std::make_unique<TArray>(side, side, TArray::kReal);
        FillPhaseAgreementMap(pass[p].problem, side, side, pass[p].map->Data(), workers);
        pass[p].map->ResetCaches();
        int x = 0, y = 0;
        const double least = FirstLeastOrigin(pass[p].map->Data(), side, side, &x, &y, kEqualResidual);
        if (least < best - kEqualResidual) {
            best = least;
            bestPass = p;
            bestX = x;
            bestY = y;
        }
    }
    if (bestPass < 0)
        return nullptr; // no reflection takes part
    settingFlags[std::size_t(index - 1)] = bestPass == 1;
    *originX = std::int16_t(bestX);
    *originY = std::int16_t(bestY);
    residuals[1] = float(best * 180.0 / std::numbers::pi);
    const TSearchPass& won = pass[bestPass];
    residuals[0] = won.amplitudeSum > 0.0 ? float(won.deviation / won.amplitudeSum) : 0.0f;
    return std::move(pass[bestPass].map);
}

std::unique_ptr<TArray> TPlaneGroupAnalysisData::GetPhaseResidualMap(int index, float* residual,
                                                                     std::int16_t* originX, std::int16_t* originY,
                                                                     int numbering, int threads)
{
    float r[2];
    std::unique_ptr<TArray> map = Search(index, r, originX, originY, numbering, false, threads);
    *residual = r[1];
    return map;
}

std::unique_ptr<TArray> TPlaneGroupAnalysisData::GetResiduals(int index, float residuals[2], std::int16_t* originX,
                                                              std::int16_t* originY, int numbering, int threads)
{
    return Search(index, residuals, originX, originY, numbering, true, threads);
}
