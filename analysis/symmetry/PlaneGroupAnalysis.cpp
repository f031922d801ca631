/*
 * Builds the reflection table of a plane-group record and measures how far its amplitudes are from
 * a chosen group. Both constructors take the cell from the lattice first; the table, when wanted,
 * comes after the largest |h| and |k| are known, because they fix its size, and is filled last.
 * GetAmplitudeResidual then walks that table, taking each orbit from ResidualOrbit and the
 * forbidden reflections from SystematicallyAbsent. An amplitude of 0 stands for a missing
 * reflection in all these steps. The cell fields are shared state: SetCellToGroupMetric and the
 * residual of the square and hexagonal groups overwrite them.
 */
#include "analysis/symmetry/PlaneGroupAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/symmetry/LatticeDefinition.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace plane_group_analysis {

using TIndex = std::pair<int, int>;

} // namespace plane_group_analysis

using namespace plane_group_analysis;

TPlaneGroupAnalysisData::TPlaneGroupAnalysisData(const TPeakArray& pk, const TLattice& l, bool friedelCompletion)
{
    SetCellFromLattice(l, 1.0);
    for (int i = 0; i < pk.count; ++i) {
        // The limits are 16-bit, so larger indices are clamped before the cast instead of wrapping
        // to a wrong sign.
        maxH = std::int16_t(std::min(32767, std::max<int>(maxH, std::abs(pk.h[i]))));
        maxK = std::int16_t(std::min(32767, std::max<int>(maxK, std::abs(pk.k[i]))));
    }
    // Sized as the transform form's table: the symmetry mates of every
    // measured spot (hexagonal ones reach twice its index) have entries of
    // their own, so a residual never counts a mate missing for want of room.
    MakeTable(std::max<int>(maxH, maxK));
    // When two peaks carry the same (h, k) the later one wins; a peak whose index falls outside
    // the table is dropped by SetValue.
    for (int i = 0; i < pk.count; ++i)
        SetValue(pk.h[i], pk.k[i], pk.value[i]);
    peaks = std::make_unique<TPeakList>(&pk, true);
    if (!friedelCompletion)
        return;
    // An entry never measured takes the value of its Friedel mate.
    const int hm = std::min<int>(maxH, side / 2), km = std::min<int>(maxK, side / 2);
    // Filling in place is order-independent: a pair is touched only while one side is 0 and the
    // other is not, and after the copy both are set. The edge index -N/2 has no mate in range, so
    // its mate reads as 0 and nothing is copied.
    for (int k = -km; k <= km; ++k)
        for (int h = -hm; h <= hm; ++h)
            if (InRange(h, k) && Value(h, k) == 0.0f && Value(-h, -k) != 0.0f)
                SetValue(h, k, Value(-h, -k));
}

TPlaneGroupAnalysisData::TPlaneGroupAnalysisData(TImage& transform, const TLattice& l, bool cellOnly)
{
    // The spectrum of an image with square pixels of W x H has its y pixel
    // W / H times the x pixel in reciprocal units.
    const double xs = transform.XScale(), ys = transform.YScale();
    // Without two positive pixel scales the pixels are taken as square.
    SetCellFromLattice(l, xs > 0.0 && ys > 0.0 ? ys / xs : 1.0);
    imageWidth = transform.Width();
    imageHeight = transform.Height();
    // Such a record has no table: ObservedCount gives 0 for it and the origin search returns null.
    if (cellOnly)
        return;
    // The record takes ownership of the returned list.
    peaks.reset(FindReflectionsAtLatticePoints(transform, l));
    TPeakArray array(peaks.get(), nullptr);
    int largest = 0;
    for (int i = 0; i < array.count; ++i) {
        maxH = std::int16_t(std::max<int>(maxH, std::abs(array.h[i])));
        maxK = std::int16_t(std::max<int>(maxK, std::abs(array.k[i])));
    }
    largest = std::max<int>(maxH, maxK);
    MakeTable(largest);
    const TArray* pixels = transform.GetArray();
    const int W = imageWidth, H = imageHeight;
    const float radius2 = LatticeSearchRadius * LatticeSearchRadius;
    // Multiplied as floats, since W * H of a large image could overflow an int.
    const float area = float(W) * float(H);
    for (int i = 0; i < array.count; ++i) {
        const int h = array.h[i], k = array.k[i];
        const int x = RoundFloatToInt(array.x[i]), y = RoundFloatToInt(array.y[i]);
        const int dx = x - W / 2, dy = y - H / 2;
        if (float(dx * dx + dy * dy) >= radius2)
            continue;
        // One reflection of each Friedel pair is read and its mate written from it below; (0, 0)
        // passes. Indices outside the table must stop here, because AtWrapped would fold them onto
        // another reflection's entry.
        if (k < 0 || (k == 0 && h < 0) || !InTable(h, k))
            continue;
        float amplitude = 0.0f, phase = 0.0f;
        if (pixels)
            GetReflectionAmplitudeAndPhase(*pixels, x, y, &amplitude, &phase);
        // (0, 0) is its own mate, so both writes below hit the same entry and a nonzero phase
        // would end up with its sign flipped.
        if (h == 0 && k == 0)
            phase = 0.0f;
        // Written as a negated test so that a NaN amplitude also becomes 0, the mark for not
        // observed.
        if (!(amplitude > 0.0f))
            amplitude = 0.0f;
        float* e = table->AtWrapped(h, k);
        e[0] = amplitude / area;
        e[1] = phase;
        float* m = table->AtWrapped(-h, -k);
        m[0] = amplitude / area;
        m[1] = -phase;
    }
}

// A deep copy: lattice, table and peaks are duplicated, so residuals run on the copy leave the
// original's cell and table alone. A field added to the class must be added to this list too, or
// the copy silently gets its default.
TPlaneGroupAnalysisData::TPlaneGroupAnalysisData(const TPlaneGroupAnalysisData& other)
    : a(other.a), b(other.b), aStar(other.aStar), bStar(other.bStar), gammaStar(other.gammaStar),
      lattice(other.lattice ? std::make_unique<TLattice>(*other.lattice) : nullptr), unitCode(other.unitCode),
      maxH(other.maxH), maxK(other.maxK), imageWidth(other.imageWidth), imageHeight(other.imageHeight),
      settingFlags(other.settingFlags), table(other.table ? std::make_unique<TArray>(*other.table) : nullptr),
      peaks(other.peaks ? std::make_unique<TPeakList>(*other.peaks) : nullptr), side(other.side)
{
}

// Defined here because the header only forward-declares TLattice and TPeakList, and unique_ptr
// needs the complete types to delete them.
TPlaneGroupAnalysisData::~TPlaneGroupAnalysisData() = default;

// Lengths along y are multiplied by yOverX, so a spectrum with unequal pixel scales still gives
// true lengths and angles. When no valid cell results, a and b become 0 and γ* 90, while a* and b*
// still hold the vector lengths.
void TPlaneGroupAnalysisData::SetCellFromLattice(const TLattice& l, double yOverX)
{
    lattice = std::make_unique<TLattice>(l);
    double scale = l.scale;
    unitCode = l.calibrationUnit;
    if (unitCode == kUnitReciprocalNanometre) {
        // 1 nm is 10 Å, so 2 1/nm is stored as 0.2 1/Å.
        scale *= 0.1;
        unitCode = kUnitReciprocalAngstrom;
    }
    const TReciprocalCell c = CellOfSpectrumLattice(l, scale, scale * yOverX);
    aStar = float(std::hypot(l.u.x * scale, l.u.y * scale * yOverX));
    bStar = float(std::hypot(l.v.x * scale, l.v.y * scale * yOverX));
    gammaStar = c.valid ? float(c.gammaStar) : 90.0f;
    a = c.valid ? float(c.a) : 0.0f;
    b = c.valid ? float(c.b) : 0.0f;
}

void TPlaneGroupAnalysisData::MakeTable(int largest)
{
    // Hexagonal mates reach twice the largest index: the table holds them all
    // within ±(N/2 - 1), so none wraps onto another reflection.
    side = 128;
    // Doubling stops once N/2 - 1 reaches twice the largest index: 31 needs 126 and stays at 128,
    // 32 needs 130 and gets 256. The cap of 8192 keeps that room for indices up to 2047; beyond it
    // the range checks decide what is stored.
    while (side < 4 * largest + 2 && side < (1 << 13))
        side *= 2;
    table = std::make_unique<TArray>(side, side, TArray::kComplex);
    std::fill(table->Data(), table->Data() + 2 * std::size_t(side) * side, 0.0f);
}

void TPlaneGroupAnalysisData::SetCellToGroupMetric(int index, int numbering, bool equalSides)
{
    const TPlaneLattice l = PlaneGroupLattice(index, numbering);
    if (l == TPlaneLattice::Rectangular || l == TPlaneLattice::Square)
        gammaStar = 90.0f;
    else if (l == TPlaneLattice::Hexagonal)
        gammaStar = 60.0f;
    else
        return;
    // Up to here only γ* has changed; a and b are recomputed only when the sides are made equal.
    if (!equalSides || l == TPlaneLattice::Rectangular)
        return;
    // For a hexagonal cell with a* = 0.010 and b* = 0.012 the mean is 0.011, and a = b = 1 /
    // (0.866 · 0.011), about 105.
    const float mean = 0.5f * (aStar + bStar);
    aStar = bStar = mean;
    const float s = float(std::sin(gammaStar * std::numbers::pi / 180.0));
    a = b = mean > 0.0f ? 1.0f / (s * mean) : 0.0f;
}

// Entries are interleaved amplitude and phase, hence the stride of 2. A reflection and its Friedel
// mate count as two when both are stored.
int TPlaneGroupAnalysisData::ObservedCount() const
{
    int n = 0;
    if (!table)
        return 0;
    const float* d = table->Data();
    for (int i = 0; i < table->Count(); ++i)
        n += d[2 * i] > 0.0f ? 1 : 0;
    return n;
}

int TPlaneGroupAnalysisData::CountTestablePlaneGroups(int numbering) const
{
    const bool by17 = numbering == kNumbering17;
    const bool right = CellIsRightAngled(gammaStar), equal = CellHasEqualLengths(aStar, bStar);
    if (right && equal)
        return by17 ? 12 : 17;
    if (right)
        return by17 ? 9 : 13;
    if (CellIsSixtyDegree(gammaStar))
        return equal ? 5 : 2;
    return 1;
}

// 17 groups give 100 / 16 = 6.25, so steps of 6 that add up to 96: the caller cannot rely on the
// steps reaching exactly 100. The test for more than one group also avoids dividing by zero.
int TPlaneGroupAnalysisData::PhaseResidualProgressStep(int testable)
{
    return testable > 1 ? RoundToInt(100.0 / double(testable - 1)) : 100;
}

// Accepts the edge index -N/2 as well, for which Amplitude and Phase return 0.
float TPlaneGroupAnalysisData::Value(int h, int k) const
{
    return InRange(h, k) ? *table->AtWrapped(h, k) : 0.0f;
}

// Also clears the phase, so it suits amplitude-only data; the transform constructor writes its
// entries directly to keep their phases.
void TPlaneGroupAnalysisData::SetValue(int h, int k, float value)
{
    if (!InRange(h, k))
        return;
    float* c = table->AtWrapped(h, k);
    c[0] = value;
    c[1] = 0.0f;
}

std::unique_ptr<TPlaneGroupAnalysisData> BuildPlaneGroupAnalysisData(TImage& transform, const TLattice& lattice,
                                                                     QString& error)
{
    // Checked before construction because the transform constructor requires independent vectors.
    if (!lattice.HasIndependentVectors()) {
        error = QStringLiteral("The lattice needs two independent vectors.");
        return nullptr;
    }
    if (!transform.HasPixels()) {
        error = QStringLiteral("There is no transform to analyse.");
        return nullptr;
    }
    auto data = std::make_unique<TPlaneGroupAnalysisData>(transform, lattice, false);
    // Also true when peaks were found but each lay beyond the search radius or had no positive
    // amplitude.
    if (data->ObservedCount() == 0) {
        error = QStringLiteral("Found 0 peaks");
        return nullptr;
    }
    return data;
}

bool SystematicallyAbsent(int planeGroup, int h, int k)
{
    // Compared with 0, not 1, because the remainder of a negative odd index is -1 in C++.
    const bool hOddOnAxis = k == 0 && h % 2 != 0, kOddOnAxis = h == 0 && k % 2 != 0;
    switch (planeGroup) {
    case 5: return kOddOnAxis;               // p1g1: glide across a
    case 6: return hOddOnAxis;               // p11g: glide across b
    case 7: case 8: case 13: return (h + k) % 2 != 0; // centred
    case 10: return hOddOnAxis;              // p2mg
    case 11: return kOddOnAxis;              // p2gm
    case 12: return hOddOnAxis || kOddOnAxis; // p2gg
    // The square glide groups forbid nothing in the amplitude residual: it
    // keeps its own fixed table, apart from the relation lists.
    default: return false;
    }
}

bool CellFitsPlaneGroup(const TPlaneGroupAnalysisData& d, int g)
{
    return CellAllows(PlaneGroupLattice(g, kNumbering22), d.aStar, d.bStar, d.gammaStar);
}

namespace plane_group_analysis {

// The orbit members of (h, k) besides (h, k) itself that the amplitude
// residual compares, in their fixed order. The square and hexagonal mirror
// groups hold the rotation orbit and the mirror images of (h, k) only; the
// other mirror images are primaries of their own, so orbits overlap.
std::vector<TIndex> ResidualOrbit(int g, int h, int k, bool friedel)
{
    // The friedel flag matters only for groups 18 to 20; the other orbits from group 2 up hold
    // (-h, -k) in any case. On an axis a listed member can repeat or equal (h, k) itself, which
    // the caller must allow for. Hexagonal members can reach twice the index: (3, 3) gives (3,
    // -6).
    switch (g) {
    case 2: return {{-h, -k}};
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
        return {{-h, -k}, {-h, k}, {h, -k}};
    case 14: return {{-h, -k}, {-k, h}, {k, -h}};
    case 15: case 16: case 17: return {{-h, -k}, {-k, h}, {k, -h}, {-h, k}, {h, -k}};
    case 18:
        if (friedel)
            return {{k, -h - k}, {-h - k, h}, {-h, -k}, {-k, h + k}, {h + k, -h}};
        return {{k, -h - k}, {-h - k, h}};
    case 19: case 20:
        if (friedel)
            return {{k, -h - k}, {-h - k, h}, {k, h}, {-h, -k}, {-k, h + k}, {h + k, -h}, {-k, -h}};
        return {{k, -h - k}, {-h - k, h}, {k, h}};
    case 21: return {{-h, -k}, {k, -h - k}, {-k, h + k}, {-h - k, h}, {h + k, -h}};
    case 22: return {{-h, -k}, {k, -h - k}, {-k, h + k}, {-h - k, h}, {h + k, -h}, {k, h}, {-k, -h}};
    default: return {};
    }
}

} // namespace plane_group_analysis

// Walks one half of the table, collects S and D orbit by orbit and marks what it has reached, so
// that a mate met later does not start an orbit of its own. In group 2 a pair with amplitudes 3
// and 5 has sum 8 and mean 4, adding 64 to S and 2 to D; alone it would give sqrt(2 / 64), about
// 0.18.
float TPlaneGroupAnalysisData::GetAmplitudeResidual(int g, bool friedel)
{
    if (g < 1 || g > kPlaneGroupCount || !CellFitsPlaneGroup(*this, g))
        return -1.0f;
    if (g == 1)
        return 0.0f;
    // Square and hexagonal groups compare the record on an equal-sided cell.
    if (g >= 14) {
        a = b = 0.5f * (a + b);
        aStar = bStar = 0.5f * (aStar + bStar);
    }
    const int n = side, eh = n / 2 - 1, ek = n / 2 - 1;
    std::vector<char> used(std::size_t(n) * n, 0);
    // The double remainder brings negative indices into 0..n-1: with n = 128, -1 becomes 127.
    auto slot = [&](int h, int k) { return std::size_t(((k % n) + n) % n) * n + std::size_t(((h % n) + n) % n); };
    auto mark = [&](int h, int k) {
        if (InTable(h, k))
            used[slot(h, k)] = 1;
    };
    // A mate outside the table never counts as marked; it enters its orbit with amplitude 0, like
    // a missing reflection.
    auto marked = [&](int h, int k) { return InTable(h, k) && used[slot(h, k)]; };
    // The glide groups across b walk their primaries with the axes exchanged.
    const bool exchanged = g == 6 || g == 8 || g == 11 || g == 17;
    double D = 0.0, S = 0.0;
    for (int outer = -eh; outer <= eh; ++outer)
        for (int inner = 0; inner <= ek; ++inner) {
            // Leaves one reflection of each Friedel pair on the axis, and leaves out (0, 0).
            if (inner == 0 && outer <= 0)
                continue;
            const int h = exchanged ? inner : outer, k = exchanged ? outer : inner;
            if (marked(h, k))
                continue;
            // Marked before its orbit is read, so a member that coincides with the primary is not
            // added to the sum a second time.
            mark(h, k);
            const std::vector<TIndex> orbit = ResidualOrbit(g, h, k, friedel);
            const double primary = Amplitude(h, k);
            if (SystematicallyAbsent(g, h, k)) {
                // Whatever an absent reflection holds is deviation.
                D += primary * primary;
                // A forbidden orbit raises D but adds nothing to S.
                for (const TIndex& m : orbit) {
                    mark(m.first, m.second);
                    const double f = Amplitude(m.first, m.second);
                    D += f * f;
                }
                continue;
            }
            double sum = primary;
            int count = primary > 0.0 ? 1 : 0;
            for (const TIndex& m : orbit) {
                if (marked(m.first, m.second))
                    continue;
                mark(m.first, m.second);
                const double f = Amplitude(m.first, m.second);
                sum += f;
                count += f > 0.0 ? 1 : 0;
            }
            S += sum * sum;
            // The mean is over observed members only. In group 2, amplitudes 4 and 0 give mean 4,
            // so S and D both gain 16 and the missing mate weighs fully. With none observed the
            // sum is used as it is, avoiding a division by zero.
            const double mean = count > 0 ? sum / count : sum;
            // Every member counts, a missing one (amplitude 0) too.
            D += (primary - mean) * (primary - mean);
            // The marks cannot be used as a filter here, since the loop above has just set them
            // for each member in the table.
            for (const TIndex& m : orbit) {
                const double f = Amplitude(m.first, m.second);
                D += (f - mean) * (f - mean);
            }
        }
    // If S stayed 0, the result is 0 instead of a division by zero.
    return S > 0.0 ? std::sqrt(float(D) / float(S)) : 0.0f;
}
