/*
 * Matches measured peaks to lattice sites and turns their offsets into line segments for drawing.
 * Each position becomes a pair of fractional lattice indices, is rounded to a site and goes into a
 * map keyed by plane first, which settles duplicates and fixes the output order. The plane means
 * come from the kept pairs alone and feed both the optional averages and the vectors. peaks and
 * latticePoints run in parallel: later steps rely on one index naming the same pair in both.
 */
#include "analysis/displacements/DisplacementAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace displacement_analysis {

struct Match {
    TDisplacementRecord peak, point;
    double distance = 0.0;
};

// Averages per plane m of the displacement, in plane order.
std::map<int, std::pair<double, double>> PlaneMeans(const TDisplacementAnalysis& a)
{
    std::map<int, std::pair<double, double>> sums;
    std::map<int, int> counts;
    // Both lists must be filled before this runs. A plane enters sums only through a peak, so its
    // count is at least 1 when the division comes.
    for (std::size_t i = 0; i < a.peaks.size(); ++i) {
        auto& s = sums[a.peaks[i].m];
        s.first += a.peaks[i].x - a.latticePoints[i].x;
        s.second += a.peaks[i].y - a.latticePoints[i].y;
        ++counts[a.peaks[i].m];
    }
    for (auto& [m, s] : sums) {
        s.first /= counts[m];
        s.second /= counts[m];
    }
    return sums;
}

} // namespace displacement_analysis

bool AnalyzeDisplacements(const std::vector<TDisplacementRecord>& peaksIn, const TLatticeRecord& lattice,
                          const TDisplacementOptions& options, TDisplacementAnalysis* out, QString& error)
{
    using namespace displacement_analysis;
    if (!out)
        return false;
    *out = {};
    const double det = lattice.ax * lattice.by - lattice.ay * lattice.bx;
    const double la = std::hypot(lattice.ax, lattice.ay), lb = std::hypot(lattice.bx, lattice.by);
    // The negated comparisons also refuse NaN. Measuring the determinant against la * lb tests the
    // sine of the angle between the vectors, so the result does not depend on the lattice's size.
    if (!(la > 0.0) || !(lb > 0.0) || !(std::abs(det) > 1e-9 * la * lb)) {
        error = QStringLiteral("The lattice vectors are zero or parallel");
        return false;
    }
    if (!(options.maxDeviation > 0.0)) {
        error = QStringLiteral("The maximum deviation must be positive");
        return false;
    }
    const double limit = options.maxDeviation * std::min(la, lb);
    constexpr int kIndexLimit = std::numeric_limits<std::int16_t>::max();
    // The nearest peak per lattice point.
    std::map<std::pair<int, int>, Match> byPoint; // key (m, n): plane order
    for (const TDisplacementRecord& p : peaksIn) {
        const double dx = p.x - lattice.ox, dy = p.y - lattice.oy;
        // Solves p - o = u a + v b by Cramer's rule. With a = (10, 0), b = (0, 20) and an offset
        // of (21, 39), det is 200, u = 2.1 and v = 1.95, which round to n = 2, m = 2.
        const double u = (dx * lattice.by - dy * lattice.bx) / det;
        const double v = (lattice.ax * dy - lattice.ay * dx) / det;
        // Must come before the rounding: the indices are stored in 16 bits, and lround has no
        // defined result for NaN or values out of range.
        if (!std::isfinite(u) || !std::isfinite(v) || std::abs(u) > kIndexLimit || std::abs(v) > kIndexLimit)
            continue;
        const int n = int(std::lround(u)), m = int(std::lround(v));
        TDisplacementRecord point;
        point.x = lattice.ox + n * lattice.ax + m * lattice.bx;
        point.y = lattice.oy + n * lattice.ay + m * lattice.by;
        point.n = std::int16_t(n);
        point.m = std::int16_t(m);
        const double d = std::hypot(p.x - point.x, p.y - point.y);
        if (d > limit)
            continue;
        TDisplacementRecord kept = p;
        kept.n = point.n;
        kept.m = point.m;
        // try_emplace leaves an existing entry alone; the strict comparison then lets the earlier
        // input peak win a tie.
        auto [it, inserted] = byPoint.try_emplace({m, n}, Match{kept, point, d});
        if (!inserted && d < it->second.distance)
            it->second = Match{kept, point, d};
    }
    for (const auto& [key, match] : byPoint) {
        out->peaks.push_back(match.peak);
        out->latticePoints.push_back(match.point);
    }
    const std::map<int, std::pair<double, double>> means = PlaneMeans(*out);
    if (options.averageAlongPlane)
        for (std::size_t i = 0; i < out->peaks.size(); ++i) {
            TDisplacementRecord r = out->peaks[i];
            const auto& s = means.at(r.m);
            // x and y hold a displacement here, not a position; n and m stay those of the peak.
            r.x = s.first;
            r.y = s.second;
            out->planeAverages.push_back(r);
        }
    for (std::size_t i = 0; i < out->peaks.size(); ++i) {
        const TDisplacementRecord& p = out->peaks[i];
        const TDisplacementRecord& l = out->latticePoints[i];
        double dx = p.x - l.x, dy = p.y - l.y;
        if (options.plot != TDisplacementPlot::Deviation) {
            const auto& s = means.at(p.m);
            dx = s.first;
            dy = s.second;
            if (options.plot == TDisplacementPlot::AverageDerivative) {
                // Change from the plane before; the first plane has none.
                auto it = means.find(p.m);
                // The map holds only planes with kept peaks, so plane 5 is compared with plane 2
                // when 3 and 4 are empty.
                if (it == means.begin()) {
                    dx = dy = 0.0;
                } else {
                    const auto& before = std::prev(it)->second;
                    dx -= before.first;
                    dy -= before.second;
                }
            }
        }
        const double length = std::hypot(dx, dy);
        // The limits apply before magnification. Skipped entries make vectors shorter than peaks,
        // so their indices need not agree.
        if (length < options.minDisplacement || length > options.maxDisplacement)
            continue;
        out->vectors.push_back({l.x, l.y, l.x + options.magnification * dx, l.y + options.magnification * dy});
    }
    return true;
}
