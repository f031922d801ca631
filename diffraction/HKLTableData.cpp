/*
 * Builds reflection tables from a diffraction pattern, a simulation's Fourier transform or
 * plane-group Fourier components, then orders and prints them. Each builder filters its input,
 * fills rows with a provisional class number and ends in FinishTable, which sets the titles and
 * the first d-star order. Every ordering runs a main sort, then a pass that settles ties and
 * renumbers the classes from 1 down the table. The sort functions read sortMode but do not set it,
 * so it has to be set before they are called.
 */
#include "diffraction/HKLTableData.h"

#include <cmath>
#include <unordered_map>

#include "analysis/symmetry/PlaneGroups.h"
#include "core/Rounding.h"
#include "crystal/model/CellGeometry.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "simulation/engine/ShellOrdering.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace {
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// The squared length is h²a*² + k²b*² + 2hk a*b* cos(gamma*); for (3,4) with both axes 0.1 at
// right angles d* is 0.5. Clamping at 0 keeps a slightly negative rounding result from becoming
// NaN in the root.
float DStar(double h, double k, float aStar, float bStar, float cosGammaStar)
{
    const float g2 = float(h * h) * aStar * aStar + float(k * k) * bStar * bStar +
                     2.0f * float(h * k) * aStar * bStar * cosGammaStar;
    return std::sqrt(std::max(0.0f, g2));
}

// Clamps before narrowing so that a large index saturates instead of wrapping: 40000 becomes
// 32767.
std::int16_t Index16(double v) { return std::int16_t(std::clamp(RoundToInt(v), -32768, 32767)); }

// d = 1/d*; the (000) row has no spacing and shows 0.
float Spacing(float dStar) { return dStar > 0 ? 1.0f / dStar : 0.0f; }

// Classes by position; a reflection not yet marked opens a class and marks its mates.
class TClassMarks {
public:
    // The first member met gives its number to all its mates, so later members find theirs in the
    // map. This relies on mates holding the whole orbit. emplace leaves a position that already
    // has a class unchanged.
    int ClassOf(int h, int k, const std::vector<TPlaneIndex>& mates)
    {
        const auto found = marks.find(Key(h, k));
        if (found != marks.end())
            return found->second;
        const int c = next++;
        marks[Key(h, k)] = c;
        for (const TPlaneIndex& m : mates)
            marks.emplace(Key(m.first, m.second), c);
        return c;
    }

private:
    // h fills the upper 32 bits and k the lower ones. The cast to unsigned stops a negative k from
    // spreading its sign into h, so (1,-1) and (-2,-1) keep different keys.
    static std::int64_t Key(int h, int k) { return (std::int64_t(h) << 32) ^ std::uint32_t(k); }
    std::unordered_map<std::int64_t, int> marks;
    int next = 1;
};

void FinishTable(THKLTableData& t, bool threeIndices)
{
    t.threeIndices = threeIndices;
    t.columnTitles = {threeIndices ? QStringLiteral("[h,k,l]") : QStringLiteral("[h,k]"), QStringLiteral("d-star"),
                      QStringLiteral("d"), QStringLiteral("Amplitude"), QStringLiteral("Phase")};
    // Must precede the sort, because the tie pass chooses its rule by sortMode.
    t.sortMode = 0;
    t.SortByDStar();
}
} // namespace

void THKLTableData::SortByDStar()
{
    // The predicate is true for a pair in the wrong order, so a.dStar > b.dStar gives ascending
    // d-star.
    ShellOrder(rows, [](const TFourierReflection& a, const TFourierReflection& b) { return a.dStar > b.dStar; });
    OrderTiesAndRenumberClasses();
}

void THKLTableData::SortByAmplitude()
{
    ShellOrder(rows, [](const TFourierReflection& a, const TFourierReflection& b) { return a.amplitude < b.amplitude; });
    OrderTiesAndRenumberClasses();
}

void THKLTableData::OrderTiesAndRenumberClasses()
{
    // Reflections of (nearly) one d-star: the stronger first, members of a class kept together.
    if (sortMode == 0)
        ShellOrder(rows, [](const TFourierReflection& a, const TFourierReflection& b) {
            // Relies on rows already ascending in d-star, since the difference is tested on one
            // side only. Nearness within 0.0001 is not transitive, so this predicate is not a
            // valid ordering for std::sort.
            return b.dStar - a.dStar <= 0.0001f && a.amplitude < b.amplitude && a.equivalenceClass != b.equivalenceClass;
        });
    else
        ShellOrder(rows, [](const TFourierReflection& a, const TFourierReflection& b) {
            // After the descending amplitude sort the first test holds only for equal amplitudes;
            // among these a row of another class with smaller or nearly equal d-star moves ahead.
            return a.amplitude <= b.amplitude && b.dStar - a.dStar <= 0.0001f && a.equivalenceClass != b.equivalenceClass;
        });
    // Numbers runs of equal classes, comparing the old values before they are overwritten: 5,5,2,7
    // becomes 1,1,2,3. A class whose rows are not adjacent gets a new number for each run, so
    // 5,2,5 becomes 1,2,3.
    int number = 0, previous = -1;
    for (TFourierReflection& r : rows) {
        if (r.equivalenceClass != previous || number == 0) {
            previous = r.equivalenceClass;
            ++number;
        }
        r.equivalenceClass = std::int16_t(std::min(number, 32767));
    }
}

// Choosing the current order again, or a column without an order, changes nothing and returns
// false. After the first real change refilled stays true, and CellText then shows the amplitudes
// of three-index tables as whole numbers.
bool THKLTableData::ColumnSelected(int column)
{
    const int mode = column == 1 ? 0 : column == 3 ? 1 : -1;
    if (mode < 0 || mode == sortMode)
        return false;
    sortMode = mode;
    if (mode == 0)
        SortByDStar();
    else
        SortByAmplitude();
    refilled = true;
    return true;
}

// Rows count from 0 but columns from 1, unlike ColumnSelected, so d-star is column 2 here and 1
// there.
QString THKLTableData::CellText(int row, int column) const
{
    if (row < 0 || row >= int(rows.size()))
        return {};
    const TFourierReflection& r = rows[size_t(row)];
    switch (column) {
    case 1:
        return threeIndices ? QString::asprintf("%3d %3d %3d", r.h, r.k, r.l) : QString::asprintf("[%3d,%3d]", r.h, r.k);
    case 2: return QString::asprintf("%.3f", double(r.dStar));
    case 3: return QString::asprintf("%.3f", double(Spacing(r.dStar)));
    case 4:
        return threeIndices && refilled ? QString::asprintf("%d", RoundFloatToInt(r.amplitude))
                                        : QString::asprintf("%.2f", double(r.amplitude));
    case 5:
        return threeIndices ? QString::asprintf("%d", RoundFloatToInt(r.phase)) : QString::asprintf("%.2f", double(r.phase));
    default: return {};
    }
}

// Three-index tables are saved with whole amplitudes whatever refilled says, so 12.34 is written
// as 12 even while the cell still shows 12.34.
QByteArray THKLTableData::SaveText() const
{
    // The columns as shown, so a re-titled column is saved under what it holds.
    QByteArray text = "col/row";
    for (const QString& title : columnTitles)
        text += '\t' + title.toLatin1();
    text += '\n';
    for (size_t i = 0; i < rows.size(); ++i) {
        const TFourierReflection& r = rows[i];
        text += QByteArray::number(qulonglong(i + 1));
        if (threeIndices)
            text += QString::asprintf("\t%3d %3d %3d\t%.3f\t%.3f\t%d\t%d\n", r.h, r.k, r.l, double(r.dStar),
                                      double(Spacing(r.dStar)), RoundFloatToInt(r.amplitude), RoundFloatToInt(r.phase))
                        .toLatin1();
        else
            text += QString::asprintf("\t[%3d,%3d]\t%.3f\t%.3f\t%.2f\t%.2f\n", r.h, r.k, double(r.dStar),
                                      double(Spacing(r.dStar)), double(r.amplitude), double(r.phase))
                        .toLatin1();
    }
    return text;
}

THKLTableData HKLTableDataOf(const TDiffractionPattern& p)
{
    THKLTableData t;
    const float g = p.GLimit();
    int next = 1;
    for (const TDiffractionSpot& s : p.Spots()) {
        if (!(s.LengthSquared() < g * g))
            continue;  // beyond the display limit: left out, as the pattern shows it
        const double f2 = double(s.re) * s.re + double(s.im) * s.im;
        // The threshold applies to |F| even when the column will hold |F|².
        if (!(std::sqrt(f2) > 1))
            continue;
        TFourierReflection r;
        r.dStar = DStar(s.hk[0], s.hk[1], p.aStar, p.bStar, p.cosGammaStar);
        r.amplitude = p.structureFactorMode ? float(std::sqrt(f2)) : float(f2);
        r.phase = float(std::atan2(double(s.im), double(s.re)) * kDegreesPerRadian);
        r.h = Index16(s.hkl[0]);
        r.k = Index16(s.hkl[1]);
        r.l = Index16(s.hkl[2]);
        // Each kept spot starts as a class of its own, as no symmetry is applied here. Numbers
        // stop at 32767 to fit the field, so rows beyond that share the last class.
        r.equivalenceClass = std::int16_t(std::min(next++, 32767));
        t.rows.push_back(r);
    }
    // FinishTable writes the default titles, so the intensity title has to be set after it.
    FinishTable(t, true);
    if (!p.structureFactorMode)
        t.columnTitles[3] = QStringLiteral("Intensity");
    return t;
}

bool HKLTableDataOf(const TArray& T, const TSimulation& sim, THKLTableData& table, QString& error)
{
    if (!T.IsComplex() || T.Width() < 2 || T.Height() < 2) {
        error = QStringLiteral("The reflection table needs a complex Fourier transform");
        return false;
    }
    if (!sim.mSpecimen) {
        error = QStringLiteral("The simulation has no specimen");
        return false;
    }
    TCellGeometry cell;
    CrystalCellGeometry(*sim.mSpecimen, cell);
    const float aStar = float(cell.aStar), bStar = float(cell.bStar), cosG = float(cell.cosGammaStar);
    const auto& M = sim.mSpecimen->hklTransform;
    // Reset only after the checks, so a failed call leaves the caller's table as it was.
    table = THKLTableData();
    const int W = T.Width(), H = T.Height();
    int next = 1;
    // Covers one of each Friedel pair. In row k = 0, h starts at 1, which leaves out the origin
    // and the mates (-h,0). For an 8 x 8 array k runs 0..3 and h runs 1..3 in the first row, then
    // -4..3.
    for (int k = 0; k <= H / 2 - 1; ++k)
        for (int h = (k == 0 ? 1 : -W / 2); h <= W / 2 - 1; ++h) {
            const float* F = T.AtWrapped(h, k);
            const double amplitude = std::sqrt(double(F[0]) * F[0] + double(F[1]) * F[1]);
            if (!(amplitude > 1))
                continue;
            TFourierReflection r;
            r.dStar = DStar(h, k, aStar, bStar, cosG);
            r.amplitude = float(amplitude);
            r.phase = float(std::atan2(double(F[1]), double(F[0])) * kDegreesPerRadian);
            r.h = Index16(M[0][0] * h + M[0][1] * k);
            r.k = Index16(M[1][0] * h + M[1][1] * k);
            r.l = Index16(M[2][0] * h + M[2][1] * k);
            r.equivalenceClass = std::int16_t(std::min(next++, 32767));
            table.rows.push_back(r);
        }
    FinishTable(table, true);
    return true;
}

bool CrystalDiffractionTableData(const TArray& T, float aStar, float bStar, float gammaStarDeg, int code,
                                 THKLTableData& table, QString& error)
{
    // code and number are different numberings: the metric below is chosen by code, the
    // equivalents by number.
    const int number = PlaneGroupNumberOfCode(code);
    if (number == 0) {
        error = QStringLiteral("Unknown plane group %1 (1 to 17 are known)").arg(code);
        return false;
    }
    if (!T.IsComplex() || T.Width() < 4 || T.Height() < 4) {
        error = QStringLiteral("The Fourier components need a complex array");
        return false;
    }
    // The group's metric: square and hexagonal cells take the mean length.
    float gamma = gammaStarDeg;
    // Codes 1 and 2 keep the given angle, 3 to 12 take 90 degrees and 13 to 17 take 60. From code
    // 10 on both axes become the mean, so 0.10 and 0.12 give 0.11 each.
    if (code >= 3)
        gamma = code >= 13 ? 60.0f : 90.0f;
    if (code >= 10)
        aStar = bStar = (aStar + bStar) / 2;
    const float cosG = float(std::cos(double(gamma) / kDegreesPerRadian));
    table = THKLTableData();
    table.planeGroupCode = code;
    // One map serves the whole scan, so that a class opened by an early reflection is found again
    // by its mates. With fourfold symmetry (1,0) also marks (0,1), which is met in the next row.
    TClassMarks marks;
    const int W = T.Width(), H = T.Height();
    for (int k = 0; k <= H / 2 - 2; ++k)
        for (int h = (k == 0 ? 1 : -(W / 2 - 1)); h <= W / 2 - 2; ++h) {
            const float* F = T.AtWrapped(h, k);
            // F holds amplitude and phase here, not real and imaginary parts, so no root or
            // arctangent is taken. Zero amplitudes are dropped.
            if (!(F[0] > 0))
                continue;
            TFourierReflection r;
            r.dStar = DStar(h, k, aStar, bStar, cosG);
            r.amplitude = F[0];
            r.phase = float(F[1] * kDegreesPerRadian);
            r.h = std::int16_t(h);
            r.k = std::int16_t(k);
            // The whole orbit with the Friedel mates: the half plane sees every class member.
            r.equivalenceClass = std::int16_t(std::min(marks.ClassOf(h, k, PlaneGroupEquivalents(number, h, k, true)), 32767));
            table.rows.push_back(r);
        }
    FinishTable(table, false);
    return true;
}
