// The reflection table of a reciprocal lattice: |g| and |Vg| of every (h, k, l) of a
// box around the origin, and the searches over it.
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

#include "crystal/model/TCrystal.h"
#include "diffraction/StructureFactorBox.h"
#include "diffraction/TRecipLattice.h"

// Works out how far h, k and l must run for a given largest |g|, without changing the lattice, so
// a limit can be tried before it is adopted. The three outputs are written on success only, and
// message may be null.
bool TRecipLattice::TableRanges(double aStarIn, double bStarIn, double cStarIn, double maxG, int* hOut, int* kOut,
                                int* lOut, QString* message)
{
    auto fail = [&](const QString& text) {
        if (message)
            *message = text;
        return false;
    };
    // Negated comparisons refuse NaN along with zero and negative values, here and for the cell
    // lengths below.
    if (!(maxG > 0.0) || !std::isfinite(maxG))
        return fail(QStringLiteral("The largest |g| must be greater than 0."));
    if (!(aStarIn > 0.0) || !(bStarIn > 0.0) || !(cStarIn > 0.0))
        return fail(QStringLiteral("The crystal has no unit cell to index."));
    // One index more than maxG over the reciprocal length is allowed: a maxG of 2 with a length of
    // 0.25 gives 9, so that index runs from -9 to 9 and has 19 values.
    const double ranges[3] = {maxG / aStarIn + 1.0, maxG / bStarIn + 1.0, maxG / cStarIn + 1.0};
    // Counted in double, so an enormous box fails the limit below instead of overflowing an
    // integer.
    double entries = 1.0;
    for (double r : ranges)
        entries *= 2.0 * std::floor(r) + 1.0;
    // The ranges are stored as 16-bit numbers, which is why each must also stay within 32767.
    if (entries > double(kMaxTableEntries) || ranges[0] > 32767.0 || ranges[1] > 32767.0 || ranges[2] > 32767.0) {
        const QLocale c = QLocale::c();
        return fail(QStringLiteral("A largest |g| of %1 1/A needs a table of %2 reflections; at most %3 fit. "
                                   "Choose a smaller largest |g|.")
                        .arg(maxG, 0, 'g', 4)
                        .arg(c.toString(entries, 'f', 0), c.toString(double(kMaxTableEntries), 'f', 0)));
    }
    *hOut = int(ranges[0]);
    *kOut = int(ranges[1]);
    *lOut = int(ranges[2]);
    return true;
}

bool TRecipLattice::BuildReflectionTable(QString* message)
{
    // The entries are about to go, and a pointer to one of them would dangle.
    selectedReflection = nullptr;
    reflections.clear();
    int h = 0, k = 0, l = 0;
    // After a failure the table is empty and the ranges are zero; the searches then find nothing.
    if (!crystal || !TableRanges(aStar, bStar, cStar, maxGVector, &h, &k, &l, message)) {
        hMax = kMax = lMax = 0;
        return false;
    }
    hMax = std::int16_t(h);
    kMax = std::int16_t(k);
    lMax = std::int16_t(l);
    ComputeStructureFactors();
    return true;
}

bool TRecipLattice::RebuildReflectionTable(QString* message) { return BuildReflectionTable(message); }

// The value is tested before anything changes, so a refused limit leaves maxGVector and the
// present table in place.
bool TRecipLattice::SetMaxGVector(float value, QString* message)
{
    int h, k, l;
    if (!TableRanges(aStar, bStar, cStar, value, &h, &k, &l, message))
        return false;
    maxGVector = value;
    needsRedraw = true;
    return BuildReflectionTable(message);
}

void TRecipLattice::ComputeStructureFactors()
{
    // Starts below zero, so that even an amplitude of 0 replaces it.
    maxStructureFactor = -1.0f;
    // A large table shows a bar over the planes of l; a small one reports in the info line.
    const int atoms = crystal->atoms ? std::max(0, crystal->atomCount) : 0;
    // A rough count of the work, table entries times atoms: ranges of 10, 10, 10 with 2 atoms give
    // 16000 and a bar, ranges of 5, 5, 5 give 2000 and the info line. The leading 8.0 keeps the
    // product in double, where it cannot overflow.
    const bool bar = 8.0 * hMax * kMax * lMax * atoms > 10000.0;
    const int planes = 2 * lMax + 1;
    // Turns the box's own count into planes of the whole table. With lMax 5 there are 11 planes; 3
    // of 6 done gives 5.5, rounded to 6, which the info line shows as 55 percent. A total of 0
    // counts as finished.
    auto report = [this, bar, planes](int done, int total) {
        // The planes l >= 0 are computed, those below follow: done of total is
        // this far through l = -lMax .. lMax.
        const int value = total > 0 ? int(std::lround(double(done) * planes / total)) : planes;
        if (!bar)
            ShowInfo(QStringLiteral("Calc. Struct. Factors %1 Percent").arg(std::lround(100.0 * value / planes)));
        if (sHooks.tableProgress)
            sHooks.tableProgress(this, bar ? value : 0, bar ? planes - 1 : 0, bar);
    };
    TStructureFactorBox box;
    ComputeStructureFactorBox(*crystal, hMax, kMax, lMax, maxGVector, box, report);
    // The reports above pass no negative value, so -1 sets this last call apart from them.
    if (sHooks.tableProgress)
        sHooks.tableProgress(this, -1, 0, bar);
    // Scales the summed amplitude to |Vg|. A crystal without volume gets 0, which makes its
    // structure factors zero instead of dividing by zero.
    const float prefactor = crystal->volume > 0.0 ? float(47.874 / crystal->volume) : 0.0f;
    const float limit2 = maxGVector * maxGVector;
    reflections.assign(box.Size(), TReflection{});
    // One index walks the box and the table together, so the loops must keep h fastest, then k,
    // then l. TableIndex relies on the same order.
    std::size_t i = 0;
    for (int l = -lMax; l <= lMax; ++l)
        for (int k = -kMax; k <= kMax; ++k)
            for (int h = -hMax; h <= hMax; ++h, ++i) {
                TReflection& r = reflections[i];
                r.h = std::int16_t(h);
                r.k = std::int16_t(k);
                r.l = std::int16_t(l);
                r.g = box.g[i];
                r.g2 = r.g * r.g;
                // The corners of the box reach beyond the limit. Those entries keep their indices
                // and |g|, but get no |Vg| and have no say in the maximum.
                if (r.g2 <= limit2) {
                    r.vg = prefactor * box.amplitude[i];
                    // For rings the direct beam is left out of the maximum.
                    if ((patternKind != kRing || r.g2 > 0.0f) && r.vg > maxStructureFactor)
                        maxStructureFactor = r.vg;
                }
            }
    if (bar)
        infoMessage.clear();
    else
        ShowInfo(QString());
}

// The place of (h, k, l) in the order ComputeStructureFactors fills. With all ranges 1, (0,0,0)
// gives 1 + 3 * (1 + 3 * 1) = 13, the middle of 27 entries. Indices outside the ranges must be
// ruled out first, as FindReflection does.
std::size_t TRecipLattice::TableIndex(int h, int k, int l) const
{
    const std::size_t nh = std::size_t(2 * hMax + 1), nk = std::size_t(2 * kMax + 1);
    return std::size_t(h + hMax) + nh * (std::size_t(k + kMax) + nk * std::size_t(l + lMax));
}

// The pointer leads into the table and holds only until the next rebuild.
TReflection* TRecipLattice::FindReflection(int h, int k, int l)
{
    if (reflections.empty() || std::abs(h) > hMax || std::abs(k) > kMax || std::abs(l) > lMax)
        return nullptr;
    return &reflections[TableIndex(h, k, l)];
}

namespace {

// Shortest entry of the zone (l, k, h ascending, first of equals) that passes accept.
template <class Accept>
void ShortestZoneEntry(const std::vector<TReflection>& table, float maxG, const double zone[3], double hkl[3],
                       float& shortest, Accept accept)
{
    // This value remains when no entry qualifies, and hkl then keeps what the caller put there.
    shortest = 1e20f;
    const float limit2 = maxG * maxG;
    for (const TReflection& r : table) {
        // The direct beam has length 0 and would win each search, so it is passed over.
        if (!(r.g2 < limit2) || r.g2 == 0.0f)
            continue;
        if (int(r.h * zone[0] + r.k * zone[1] + r.l * zone[2]) != 0 || !accept(r))
            continue;
        if (r.g < shortest) {
            shortest = r.g;
            hkl[0] = r.h;
            hkl[1] = r.k;
            hkl[2] = r.l;
        }
    }
}

} // namespace

// Judges by structure factor alone, so a strong reflection counts even when it is not drawn. The
// length found goes to shortestZoneG.
void TRecipLattice::FindShortestZoneReflection(const double zone[3], double hkl[3])
{
    const float limit = minStructureFactor;
    ShortestZoneEntry(reflections, maxGVector, zone, hkl, shortestZoneG,
                      [limit](const TReflection& r) { return r.vg > limit; });
}

// Goes by the drawn flags, so a pattern has to be drawn before this can find anything.
void TRecipLattice::FindShortestDrawnZoneReflection(const double zone[3], double hkl[3])
{
    ShortestZoneEntry(reflections, maxGVector, zone, hkl, shortestZoneG,
                      [](const TReflection& r) { return r.drawn != 0; });
}

// A ring is hit within 3.5 pixels on either side of its line, so one of radius 100 answers from
// 96.5 to 103.5. A spot is hit strictly inside its disk; where disks overlap, the first in table
// order is returned.
TReflection* TRecipLattice::FindReflectionAt(QPoint p)
{
    const double d = std::hypot(double(p.x() - center.x()), double(p.y() - center.y()));
    for (TReflection& r : reflections) {
        if (!r.drawn)
            continue;
        if (patternKind == kRing) {
            if (std::abs(d - r.radius) <= 3.5)
                return &r;
        } else if (r.radius > std::hypot(double(p.x() - r.x), double(p.y() - r.y))) {
            return &r;
        }
    }
    return nullptr;
}

bool TRecipLattice::Contains(QPoint point)
{
    // Edges of the handle included.
    if (point.x() >= centerHandle.left() && point.x() <= centerHandle.left() + centerHandle.width() &&
        point.y() >= centerHandle.top() && point.y() <= centerHandle.top() + centerHandle.height())
        return true;
    return FindReflectionAt(point) != nullptr;
}

// Sums |F|^2 / g^2 over the reflections outside the given zone and below the largest |g|, then
// multiplies by half the wavelength. Without a table or a cell volume the result is 0.
double TRecipLattice::SumHigherOrderScattering(const double zone[3]) const
{
    if (!crystal || reflections.empty() || !(crystal->volume > 0.0))
        return 0.0;
    // Whole numbers make the zone test below exact.
    const int u = int(std::lround(zone[0])), v = int(std::lround(zone[1])), w = int(std::lround(zone[2]));
    // |F| back from |Vg|, made relativistic for the lattice's voltage.
    // |Vg| = 47.874/V |sum|, F = (1 + 0.0019569341 kV)/(pi V) |sum|.
    const double toF = (1.0 + 0.0019569341 * voltage) / (47.874 * M_PI);
    double sum = 0.0;
    for (const TReflection& r : reflections) {
        // The direct beam has to stay out, since its g2 of 0 would be the divisor below.
        if ((r.h == 0 && r.k == 0 && r.l == 0) || r.h * u + r.k * v + r.l * w == 0 || !(r.g < maxGVector))
            continue;
        const double F = r.vg * toF;
        sum += F * F / double(r.g2);
    }
    return sum * wavelength / 2.0;
}
