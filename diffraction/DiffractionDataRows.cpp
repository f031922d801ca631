/*
 * Turns the reflections of a plane-group analysis into a table with one row per reflection of
 * positive amplitude, held in parallel arrays. The constructor scans the index plane, gives
 * symmetry-related reflections a common class number and sorts by d*. Both sorts move whole rows
 * and then renumber the classes, so a class number holds only until the next sort. CellText and
 * SaveAsText read the rows in their current order.
 */
#include "diffraction/DiffractionDataRows.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <QSaveFile>

#include "analysis/symmetry/PlaneGroupAnalysis.h"

namespace diffraction_data_rows {

using TIndex = std::pair<int, int>;

// The members a row's class is given to, and the reflections whose class a new
// row takes over (the last one holding a class wins).
struct TFamily {
    std::vector<TIndex> members, checks;
};

// Index mates of (h, k) under the group's symmetry. In group 14, (2, 1) gives (-2, -1), (-1, 2)
// and (1, -2). friedel adds the inverted mates in groups 18 to 20; a group outside 3 to 22 gets
// empty lists.
TFamily FamilyOf(int g, bool friedel, int h, int k)
{
    const TIndex mm{-h, k}, pm{h, -k}, inv{-h, -k}, r4{-k, h}, r4b{k, -h};
    const TIndex r3{k, -h - k}, r3b{-h - k, h}, sw{k, h}, r6a{-k, h + k}, r6b{h + k, -h}, swi{-k, -h};
    if (g >= 3 && g <= 13)
        return {{mm, inv, pm}, {mm}};
    if (g == 14)
        return {{inv, r4, r4b}, {r4}};
    if (g >= 15 && g <= 17)
        return {{r4, mm, inv, r4b, pm}, {r4, mm}};
    if (g == 18)
        return friedel ? TFamily{{r3, r3b, inv, r6a, r6b}, {r3, r3b}} : TFamily{{r3, r3b}, {r3, r3b}};
    if (g == 19 || g == 20)
        return friedel ? TFamily{{r3, r3b, sw, inv, r6a, r6b, swi}, {r3, r3b, sw}} : TFamily{{r3, r3b, sw}, {r3, r3b, sw}};
    if (g == 21)
        return {{r3, r3b, inv, r6a, r6b}, {r3, r3b}};
    if (g == 22)
        return {{r3, r3b, sw, inv, r6a, r6b, swi}, {r3, r3b, sw}};
    return {};
}

bool WholePlane(int g, bool friedel) { return !friedel && (g == 1 || g == 18 || g == 19 || g == 20); }

} // namespace diffraction_data_rows

using namespace diffraction_data_rows;

TDiffractionDataRows::TDiffractionDataRows(const TPlaneGroupAnalysisData& data, int group, bool friedel)
    : planeGroup(std::int16_t(group))
{
    const int side = data.Side(), hmax = side / 2 - 1, kmax = side / 2 - 1;
    float A = data.aStar, B = data.bStar, angle = data.gammaStar;
    // The measured cell is forced to the shape the group demands, so that mates get the same d*:
    // axes of 0.20 and 0.22 both become 0.21 from group 14 on.
    if (group >= 3)
        angle = 90.0f;
    if (group >= 14) {
        A = B = 0.5f * (data.aStar + data.bStar);
        if (group >= 18)
            angle = 60.0f;
    }
    const float cosAngle = float(std::cos(angle * std::numbers::pi / 180.0));
    const bool whole = WholePlane(group, friedel);
    // One class number per index pair, 0 meaning none yet. Negative indices wrap: with a side of
    // 256, h = -3 uses column 253.
    std::vector<std::int16_t> map(std::size_t(side) * side, 0);
    auto at = [&](int hh, int kk) -> std::int16_t& {
        return map[std::size_t((kk % side + side) % side) * side + std::size_t((hh % side + side) % side)];
    };
    std::int16_t next = 1;
    auto add = [&](int hh, int kk) {
        const float value = data.Value(hh, kk);
        const float f = value > 0.0f ? std::sqrt(value) : 0.0f;
        if (!(f > 0.0f))
            return;
        const float hf = float(hh), kf = float(kk);
        dStar.push_back(std::sqrt(hf * hf * A * A + kf * kf * B * B + 2.0f * hf * kf * A * B * cosAngle));
        amplitude.push_back(f);
        phase.push_back(-9999.0f);
        h.push_back(std::int16_t(hh));
        k.push_back(std::int16_t(kk));
        include.push_back(1);
        usePhase.push_back(0);
        const TFamily family = FamilyOf(group, friedel, hh, kk);
        // Three cases: the class was already given by a mate, can be taken from a mate in checks,
        // or is new. In group 14, (1, 0) opens a class and marks (0, 1), which finds it there when
        // its turn comes.
        std::int16_t c = at(hh, kk);
        if (c != 0) {
            for (const TIndex& m : family.members)
                at(m.first, m.second) = c;
        } else {
            for (const TIndex& m : family.checks)
                if (at(m.first, m.second) != 0)
                    c = at(m.first, m.second);
            if (c != 0) {
                at(hh, kk) = c;
                if (!whole)
                    at(-hh, -kk) = c;
            } else {
                c = next++;
                at(hh, kk) = c;
                for (const TIndex& m : family.members)
                    at(m.first, m.second) = c;
            }
        }
        classes.push_back(c);
    };
    if (whole) {
        for (int kk = -kmax; kk < kmax; ++kk)
            for (int hh = -hmax; hh < hmax; ++hh)
                if (hh != 0 || kk != 0)
                    add(hh, kk);
    } else {
        // Half a plane suffices here: on k = 0 only positive h, then both signs of h for k > 0, so
        // a reflection and its inverse do not both get a row.
        for (int hh = 1; hh < hmax; ++hh)
            add(hh, 0);
        for (int kk = 1; kk < kmax; ++kk)
            for (int hh = -hmax; hh < hmax; ++hh)
                add(hh, kk);
    }
    SortByDStar();
}

// The arrays have no common row object, so one left out here would come apart from the others at
// the first sort.
void TDiffractionDataRows::Swap(std::size_t a, std::size_t b)
{
    std::swap(dStar[a], dStar[b]);
    std::swap(amplitude[a], amplitude[b]);
    std::swap(phase[a], phase[b]);
    std::swap(h[a], h[b]);
    std::swap(k[a], k[b]);
    std::swap(classes[a], classes[b]);
    std::swap(include[a], include[b]);
    std::swap(usePhase[a], usePhase[b]);
}

// Gaps n / 2, n / 4 ... 1; an element moves down while outOfOrder(earlier, later).
template <class OutOfOrder>
void TDiffractionDataRows::ShellSort(OutOfOrder outOfOrder)
{
    const std::size_t n = dStar.size();
    for (std::size_t gap = n / 2; gap > 0; gap /= 2)
        for (std::size_t i = gap; i < n; ++i)
            for (std::size_t j = i; j >= gap && outOfOrder(j - gap, j); j -= gap)
                Swap(j - gap, j);
}

void TDiffractionDataRows::SortByDStar()
{
    ShellSort([this](std::size_t e, std::size_t l) { return dStar[e] > dStar[l]; });
    // Set before the tie pass, whose comparison reads it.
    sortMode = 0;
    OrderTiesAndRenumberClasses();
}

void TDiffractionDataRows::SortByAmplitude()
{
    ShellSort([this](std::size_t e, std::size_t l) { return amplitude[e] < amplitude[l]; });
    sortMode = 1;
    OrderTiesAndRenumberClasses();
}

void TDiffractionDataRows::OrderTiesAndRenumberClasses()
{
    // Between classes whose d* nearly ties, within 0.0001, the larger amplitude goes first. After
    // SortByAmplitude only rows of equal amplitude can still change places.
    ShellSort([this](std::size_t e, std::size_t l) {
        if (classes[e] == classes[l] || !(dStar[l] - dStar[e] <= 0.0001f))
            return false;
        return sortMode == 0 ? amplitude[e] < amplitude[l] : amplitude[e] <= amplitude[l];
    });
    // Numbers the runs of equal classes: 7 7 3 3 9 becomes 1 1 2 2 3. The old value goes into
    // previous before it is overwritten, as the next row still holds an old number.
    std::int16_t number = 0, previous = 0;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (i == 0 || classes[i] != previous)
            ++number;
        previous = classes[i];
        classes[i] = number;
    }
}

// Column 0 and a row out of range give an empty text; the phase shows "-" while it holds the
// marker -9999 set by the constructor.
QString TDiffractionDataRows::CellText(int row, int column) const
{
    if (row < 0 || row >= Count())
        return {};
    const std::size_t r = std::size_t(row);
    switch (column) {
    case 1: return QString::asprintf("[%3d,%3d]", h[r], k[r]);
    case 2: return QString::asprintf("%.3f", double(dStar[r]));
    case 3: return QString::asprintf("%.2f", double(amplitude[r]));
    case 4: return phase[r] == -9999.0f ? QStringLiteral("-") : QString::asprintf("%.2f", double(phase[r]));
    case 5: return include[r] ? QStringLiteral("/") : QStringLiteral("-");
    case 6: return usePhase[r] ? QStringLiteral("/") : QStringLiteral("-");
    default: return {};
    }
}

bool TDiffractionDataRows::SaveAsText(const QString& path, QString& error) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QByteArray text = "h\tk\tu\t     Amp\t\n";
    for (std::size_t r = 0; r < dStar.size(); ++r)
        text += QString::asprintf("%d\t%d\t%.2f\t%10g\t\n", h[r], k[r], double(dStar[r]), double(amplitude[r])).toLatin1();
    if (file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
