/*
 * Measures how far peaks lie from a lattice and prepares the result for a file and for drawing.
 * MatchPeaksToLattice fills two parallel arrays, peaks and lattice points, in which equal
 * positions belong together, and it stores the index ranges in the settings. AverageDisplacements
 * and DisplacementRowIndex turn those ranges into row numbers, so matching must come first and the
 * same settings must be passed on. The averaged rows then feed both the text output and the
 * averaged vectors. Sorting has to move both arrays alike, which SortDisplacementRecords does.
 */
#include "peaks/PeakDisplacements.h"

#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/Rounding.h"
#include "peaks/PeakFiles.h"

TDisplacementSettings& DisplacementSettings()
{
    // One instance serves every caller, so a change made through the returned reference is seen by
    // all.
    static TDisplacementSettings settings;
    return settings;
}

// Solves peak - origin = n a + m b by determinants and rounds n and m to the nearest lattice
// point. With a = (10, 0), b = (0, 20) and origin (5, 5), a peak at (26, 44) gives n = 2.1 and m =
// 1.95, hence indices 2 and 2 and the lattice point (25, 45). Two peaks may match the same point,
// and both are kept.
bool MatchPeaksToLattice(const std::vector<double>& x, const std::vector<double>& y,
                         const TDisplacementLattice& l, TDisplacementSettings& settings,
                         std::vector<TDisplacementRecord>& latticePoints, std::vector<TDisplacementRecord>& peaks,
                         float* largest, QString& error)
{
    latticePoints.clear();
    peaks.clear();
    const double det = l.by * l.ax - l.bx * l.ay;
    const double la = std::hypot(l.ax, l.ay), lb = std::hypot(l.bx, l.by);
    // The determinant is the product of the lengths and the sine of the angle between the vectors,
    // so dividing out the lengths makes this a test of the angle at any scale. The negated
    // comparisons also catch NaN. On failure both lists are empty and the settings are untouched.
    if (!(la > 0.0) || !(lb > 0.0) || !std::isfinite(det) || !(std::abs(det) > 1e-9 * la * lb)) {
        error = QStringLiteral("The lattice vectors are zero or parallel");
        return false;
    }
    // Without a match these values survive: the minimum stays above the maximum, which later
    // yields no rows, and the largest distance stays -1.
    int minN = 10000, maxN = -10000, minM = 10000, maxM = -10000;
    float smallest = 10000.0f, biggest = -1.0f;
    const std::size_t count = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double dx = x[i] - l.ox, dy = y[i] - l.oy;
        const float n = float((dx * l.by - dy * l.bx) / det);
        const float m = float((dx * l.ay - dy * l.ax) / -det);
        const int N = RoundFloatToInt(n), M = RoundFloatToInt(m);
        if (!(std::fabs(n - float(N)) < settings.maxDeviation) || !(std::fabs(m - float(M)) < settings.maxDeviation))
            continue;
        TDisplacementRecord point{N * l.ax + l.ox + M * l.bx, N * l.ay + l.oy + M * l.by, N, M};
        latticePoints.push_back(point);
        peaks.push_back({x[i], y[i], N, M});
        minN = std::min(minN, N);
        maxN = std::max(maxN, N);
        minM = std::min(minM, M);
        maxM = std::max(maxM, M);
        const float d = float(std::hypot(x[i] - point.x, y[i] - point.y));
        smallest = std::min(smallest, d);
        biggest = std::max(biggest, d);
    }
    // The settings hold 16-bit indices, so the range is clamped instead of wrapping; the records
    // keep their full values.
    settings.minN = std::int16_t(std::clamp(minN, -32768, 32767));
    settings.maxN = std::int16_t(std::clamp(maxN, -32768, 32767));
    settings.minM = std::int16_t(std::clamp(minM, -32768, 32767));
    settings.maxM = std::int16_t(std::clamp(maxM, -32768, 32767));
    settings.minDisplacement = smallest;
    settings.maxDisplacement = biggest;
    if (largest)
        *largest = biggest;
    return true;
}

// Sorts positions instead of records, so that one permutation can be applied to both arrays. Pairs
// (n, m) of (2, 0), (1, 1), (0, 0) become (0, 0), (2, 0), (1, 1). The sort is stable, so peaks
// with the same indices keep their order.
void SortDisplacementRecords(std::vector<TDisplacementRecord>& peaks, std::vector<TDisplacementRecord>& latticePoints)
{
    std::vector<std::size_t> order(peaks.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return peaks[a].m != peaks[b].m ? peaks[a].m < peaks[b].m : peaks[a].n < peaks[b].n;
    });
    std::vector<TDisplacementRecord> p, l;
    p.reserve(order.size());
    l.reserve(order.size());
    for (std::size_t i : order) {
        p.push_back(peaks[i]);
        // A peak without a lattice point gets a default record, which keeps both arrays equally
        // long.
        l.push_back(latticePoints.size() > i ? latticePoints[i] : TDisplacementRecord{});
    }
    peaks.swap(p);
    latticePoints.swap(l);
}

int DisplacementRowIndex(const TDisplacementRecord& peak, const TDisplacementSettings& settings)
{
    // With minM = -3, a peak with m = -1 falls in row 2. The result can lie outside the rows if
    // the settings come from another matching, so callers check it.
    return settings.averageAlong == 1 ? peak.n - settings.minN : peak.m - settings.minM;
}

void AverageDisplacements(const std::vector<TDisplacementRecord>& latticePoints,
                          const std::vector<TDisplacementRecord>& peaks, const TDisplacementSettings& settings,
                          std::vector<TDisplacementRow>& rows)
{
    // Both ends count: indices -3 to 4 give a span of 7 and 8 rows. A negative span, left by a
    // matching without peaks, gives none.
    const int span = settings.averageAlong == 1 ? settings.maxN - settings.minN : settings.maxM - settings.minM;
    rows.assign(std::size_t(std::max(span + 1, 0)), TDisplacementRow{});
    const std::size_t count = std::min(peaks.size(), latticePoints.size());
    std::vector<double> sx(rows.size(), 0.0), sy(rows.size(), 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const int r = DisplacementRowIndex(peaks[i], settings);
        if (r < 0 || r >= int(rows.size()))
            continue;
        // A direction that is switched off adds nothing to its sum, so its average is 0, while the
        // peak still counts.
        if (settings.horizontalDisplacement == 1)
            sx[std::size_t(r)] += float(peaks[i].x - latticePoints[i].x);
        if (settings.verticalDisplacement == 1)
            sy[std::size_t(r)] += float(peaks[i].y - latticePoints[i].y);
        ++rows[std::size_t(r)].count;
    }
    // Rows without peaks keep their zeros, which avoids a division by zero.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].count > 0) {
            rows[r].dx = float(sx[r] / rows[r].count);
            rows[r].dy = float(sy[r] / rows[r].count);
        }
    // Plot mode 2 draws the differences, so it needs them even when the file does not. They come
    // after all averages because each uses the next row: averages 0.5, 0.8, 0.6 give 0.3, -0.2
    // and, for the last row, 0.
    if (settings.includeDerivatives || settings.plotMode == 2)
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            rows[r].ddx = rows[r + 1].dx - rows[r].dx;
            rows[r].ddy = rows[r + 1].dy - rows[r].dy;
        }
}

QByteArray DisplacementListsText(const std::vector<TDisplacementRecord>& peaks,
                                 const std::vector<TDisplacementRecord>& latticePoints,
                                 const std::vector<TDisplacementRow>& rows, const TDisplacementSettings& settings,
                                 int imageHeight)
{
    // These two flags choose the columns of both the heading and the lines below, which must stay
    // in step.
    const bool average = settings.averageAlongPlane;
    const bool derivatives = average && settings.includeDerivatives;
    QByteArray out = "Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm";
    if (average) {
        const char* s = settings.averageAlong == 1 ? "along b,m" : "along a,n";
        out += QByteArray("\t<dx>") + s + "\t<dy>" + s;
        if (derivatives)
            out += "\t<ddx>\t<ddy>";
    }
    out += '\n';
    // Mirroring changes positions and the sign of differences: at height 100, y = 30 and 32 become
    // 69 and 67, and dy = 2 becomes -2. The distance dr is unaffected.
    const double flip = settings.invertY ? -1.0 : 1.0;
    auto wy = [&](double y) { return settings.invertY ? imageHeight - 1 - y : y; };
    const std::size_t count = std::min(peaks.size(), latticePoints.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TDisplacementRecord& p = peaks[i];
        const TDisplacementRecord& l = latticePoints[i];
        const float dx = float(p.x - l.x), dy = float(p.y - l.y);
        const float dr = std::sqrt(dx * dx + dy * dy);
        AppendPrintf(out, "%f\t%f\t%f\t%f\t%f\t%f\t%f\t%d\t%d", l.x, wy(l.y), p.x, wy(p.y), double(dx),
                                    flip * dy, double(dr), l.n, l.m);
        if (average) {
            const int r = DisplacementRowIndex(p, settings);
            // A peak outside the rows gets zeros, so its line keeps the full number of columns.
            const TDisplacementRow row = r >= 0 && r < int(rows.size()) ? rows[std::size_t(r)] : TDisplacementRow{};
            AppendPrintf(out, "\t%f\t%f", double(row.dx), flip * row.dy);
            if (derivatives)
                AppendPrintf(out, "\t%f\t%f", double(row.ddx), flip * row.ddy);
        }
        out += '\n';
    }
    return out;
}

bool SaveDisplacementLists(const QString& path, const std::vector<TDisplacementRecord>& peaks,
                           const std::vector<TDisplacementRecord>& latticePoints,
                           const std::vector<TDisplacementRow>& rows, const TDisplacementSettings& settings,
                           int imageHeight, QString& error)
{
    const QByteArray text = DisplacementListsText(peaks, latticePoints, rows, settings, imageHeight);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure in
    // an earlier step leaves an existing file as it was.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("Cannot write the displacement file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::vector<TDisplacementVector> CreateDisplacementVectors(const std::vector<TDisplacementRecord>& peaks,
                                                           const std::vector<TDisplacementRecord>& latticePoints,
                                                           const TDisplacementSettings& s)
{
    std::vector<TDisplacementVector> out;
    const std::size_t count = std::min(peaks.size(), latticePoints.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double sx = RoundToInt(latticePoints[i].x), sy = RoundToInt(latticePoints[i].y);
        const float dx = float(peaks[i].x - latticePoints[i].x), dy = float(peaks[i].y - latticePoints[i].y);
        // The limits apply to the displacement before magnification and are inclusive; comparing
        // squares spares the root.
        const float d2 = dx * dx + dy * dy;
        if (d2 < s.minValue * s.minValue || d2 > s.maxValue * s.maxValue)
            continue;
        // The arrow starts at the rounded lattice point but keeps the unrounded displacement: from
        // (25, 45) a displacement of (0.6, -0.8) at magnification 10 ends at (31, 37).
        out.push_back({sx, sy, double(RoundFloatToInt(float(sx + dx * s.magnification))),
                       double(RoundFloatToInt(float(sy + dy * s.magnification)))});
    }
    return out;
}

// Each matched peak gets the vector of its row, drawn from its own lattice point, so peaks of one
// row show equal arrows. The rows must come from AverageDisplacements with the same averageAlong
// and index ranges, or peaks land in the wrong row.
std::vector<TDisplacementVector> CreateAverageDisplacementVectors(
    const std::vector<TDisplacementRow>& rows, const std::vector<TDisplacementRecord>& peaks,
    const std::vector<TDisplacementRecord>& latticePoints, const TDisplacementSettings& s)
{
    std::vector<TDisplacementVector> out;
    const std::size_t count = std::min(peaks.size(), latticePoints.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int r = DisplacementRowIndex(peaks[i], s);
        if (r < 0 || r >= int(rows.size()))
            continue;
        const TDisplacementRow& row = rows[std::size_t(r)];
        const float dx = s.plotMode == 2 ? row.ddx : row.dx, dy = s.plotMode == 2 ? row.ddy : row.dy;
        const float d2 = dx * dx + dy * dy;
        if (d2 < s.minValue * s.minValue || d2 > s.maxValue * s.maxValue)
            continue;
        const double sx = RoundToInt(latticePoints[i].x), sy = RoundToInt(latticePoints[i].y);
        // The start is already whole, so rounding the magnified displacement alone puts the end on
        // whole pixels too.
        out.push_back({sx, sy, sx + RoundFloatToInt(dx * s.magnification), sy + RoundFloatToInt(dy * s.magnification)});
    }
    return out;
}
