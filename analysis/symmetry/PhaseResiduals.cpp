// The phase-residual maps of the plane groups over every origin of the table,
// the amplitude residual of the same relations, and the best origin.
//
// The reflections taking part and their relation lists do not depend on the
// origin, so they are collected once per pass. A trial origin (x, y) moves the
// phase of (h, k) by (h x + k y) / N of a turn: that integer is reduced modulo
// N exactly and looked up in a table of the N-th roots of unity, and phase
// differences are taken in turns, so no trigonometry is evaluated per entry
// and exact cases (phases 0 or π at a centre of symmetry) give exactly 0.
// Columns of the map run in parallel; the minimum is taken afterwards in
// pass, x, y order, so the result does not depend on the thread count.
#include "analysis/symmetry/PlaneGroupAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryRelations.h"
#include "core/platform/ProcessorCount.h"
#include "image/ParallelBands.h"

namespace phase_residuals {

constexpr int kSearchLimit = 16; // |h| and k below this enter the search
// Residuals closer than this (radians) count as equal, so that rounding in
// the last bits never reorders origins that are equally good.
constexpr double kEqualResidual = 1e-6;

struct TSearchEntry {
    int h, k;
    float amplitude;
    double phaseTurns;
    double cosine, sine; // of the phase
    int code;
};

struct TSearchPrimary {
    int first, count;
    bool centric;
};

struct TSearchPass {
    std::vector<TSearchEntry> entries;
    std::vector<TSearchPrimary> primaries;
    double total = 0.0;          // amplitude sum of the entries taking part
    double deviation = 0.0;      // of the amplitudes from their orbit means
    double amplitudeSum = 0.0;
    std::unique_ptr<TArray> map;
};

bool TakesPart(int code, float amplitude) { return code > 0 && amplitude > 0.0f; }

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
            TSearchPrimary p{int(pass.entries.size()), 0, codes[0] == kRelationCentric};
            for (int i = 0; i < count; ++i) {
                const float amplitude = d.Amplitude(hs[i], ks[i]);
                pass.deviation += codes[i] != kRelationAbsent ? std::fabs(amplitude - mean) : std::fabs(amplitude);
                pass.amplitudeSum += amplitude;
                if (TakesPart(codes[i], amplitude)) {
                    const double phase = d.Phase(hs[i], ks[i]);
                    pass.entries.push_back({hs[i], ks[i], amplitude, phase / (2.0 * std::numbers::pi),
                                            std::cos(phase), std::sin(phase), codes[i]});
                    pass.total += amplitude;
                }
                if (d.InTable(hs[i], ks[i]))
                    used[slot(hs[i], ks[i])] = 1;
            }
            p.count = int(pass.entries.size()) - p.first;
            if (p.count > 0)
                pass.primaries.push_back(p);
        }
    return pass;
}

// Distance of two angles in turns, in [0, 1/2].
inline double TurnDistance(double a, double b)
{
    const double d = a - b;
    return std::fabs(d - std::nearbyint(d));
}

// The map of one pass: column x of every band, y from 0.
void FillMap(TSearchPass& pass, int n, int threads)
{
    pass.map = std::make_unique<TArray>(n, n, TArray::kReal);
    std::vector<double> rootCos(static_cast<std::size_t>(n)), rootSin(static_cast<std::size_t>(n));
    for (int m = 0; m < n; ++m) {
        rootCos[std::size_t(m)] = std::cos(2.0 * std::numbers::pi * m / n);
        rootSin[std::size_t(m)] = std::sin(2.0 * std::numbers::pi * m / n);
    }
    const int mask = n - 1; // n is a power of two
    const double twoPi = 2.0 * std::numbers::pi;
    float* out = pass.map->Data();
    auto column = [&](int x) {
        double turns[kMaxRelatedReflections];
        for (int y = 0; y < n; ++y) {
            double residual = 0.0;
            for (const TSearchPrimary& p : pass.primaries) {
                double sc = 0.0, ss = 0.0;
                for (int i = 0; i < p.count; ++i) {
                    const TSearchEntry& e = pass.entries[std::size_t(p.first + i)];
                    const int m = (e.h * x + e.k * y) & mask;
                    double zr = e.cosine * rootCos[std::size_t(m)] - e.sine * rootSin[std::size_t(m)];
                    double zi = e.cosine * rootSin[std::size_t(m)] + e.sine * rootCos[std::size_t(m)];
                    double t = e.phaseTurns + double(m) / n;
                    if (e.code == kRelationGlide || e.code == kRelationCentricGlide) {
                        zr = -zr;
                        zi = -zi;
                        t += 0.5;
                    } else if (e.code == kRelationFriedelGlide) {
                        zr = -zr;
                        t = -(t + 0.5);
                    }
                    turns[i] = t;
                    sc += e.amplitude * zr;
                    ss += e.amplitude * zi;
                }
                double target;
                if (p.centric)
                    target = (sc > 0.0 || (sc == 0.0 && ss == 0.0)) ? 0.0 : 0.5;
                else
                    target = std::atan2(ss, sc) / twoPi;
                for (int i = 0; i < p.count; ++i)
                    residual += TurnDistance(turns[i], target) * pass.entries[std::size_t(p.first + i)].amplitude;
            }
            out[std::size_t(y) * n + std::size_t(x)] = float(twoPi * residual / pass.total);
        }
    };
    const int bands = std::clamp(threads, 1, n);
    RunInBands(n, bands, [&](int, int begin, int end) {
        for (int x = begin; x < end; ++x)
            column(x);
    });
    pass.map->ResetCaches();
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
        if (!(pass[p].total > 0.0))
            continue;
        FillMap(pass[p], side, workers);
        const float* m = pass[p].map->Data();
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y) {
                const double value = m[std::size_t(y) * side + std::size_t(x)];
                if (value < best - kEqualResidual) {
                    best = value;
                    bestPass = p;
                    bestX = x;
                    bestY = y;
                }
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
