/*
 * Turns a crystal and a largest |g| into a sorted table of reflections and renders it as text.
 * Build checks its input, collects the index triples within the limit, gets scattering factors
 * once per distinct length, sums the phases on worker threads, drops the weak reflections and
 * sorts the rest by |g|. ColumnSelected reorders the same entries, so the order of equal keys
 * depends on the sorts before it. The text methods read the entries in their current order, and
 * SaveText goes through the same formatters as the table.
 */
#include "diffraction/ReciprocalSpaceList.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

#include "core/ElectronWavelength.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/ShellOrdering.h"
#include "simulation/engine/TSpecimen.h"

void TReciprocalSpaceList::IndexLimits(const TCrystal& crystal, float gMax, int& hMax, int& kMax, int& lMax)
{
    // A little slack so that a reflection exactly at g-max is not lost to rounding.
    auto limit = [gMax](double axis) {
        const double n = std::floor(double(gMax) * axis * (1.0 + 1e-6));
        // The cap keeps the conversion to int in range and lets the product in IndexBoxCount fit:
        // (2 * 1000000 + 1)^3 is about 8.0e18, below the long long maximum of 9.2e18. A NaN fails
        // both tests and gives 0.
        return n > 0 && n < 1e6 ? int(n) : (n >= 1e6 ? 1000000 : 0);
    };
    hMax = limit(crystal.a);
    kMax = limit(crystal.b);
    lMax = limit(crystal.c);
}

long long TReciprocalSpaceList::IndexBoxCount(const TCrystal& crystal, float gMax)
{
    int h = 0, k = 0, l = 0;
    IndexLimits(crystal, gMax, h, k, l);
    // The + 1 counts index 0 beside both signs: limits of 8, 8, 8 give 17 * 17 * 17 = 4913
    // triples.
    return (2LL * h + 1) * (2LL * k + 1) * (2LL * l + 1);
}

namespace reciprocal_list {
constexpr int kChunk = 4096;
}

bool TReciprocalSpaceList::Build(const TCrystal& crystal, const TSpecimen& specimen, float kilovolts, float gMax,
                                 QString& error, const std::atomic<bool>* stop, std::atomic<int>* permille)
{
    using namespace reciprocal_list;
    // Cleared before the checks and filled only after the last look at the stop flag, so a false
    // return leaves the list empty.
    fEntries.clear();
    fSortKey = 0;
    fRenumbered = false;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // Written as a negated comparison so that a NaN is refused too; infinity needs the second
    // test.
    if (!(gMax > 0.0f) || !std::isfinite(gMax)) {
        error = QStringLiteral("The maximum g-vector must be larger than 0");
        return false;
    }
    if (!(crystal.aStar > 0) || !(crystal.bStar > 0) || !(crystal.cStar > 0) || !(crystal.volume > 0)) {
        error = QStringLiteral("The crystal has no reciprocal cell");
        return false;
    }
    if (!(kilovolts > 0.0f)) {
        error = QStringLiteral("The voltage must be larger than 0");
        return false;
    }
    int hmax = 0, kmax = 0, lmax = 0;
    IndexLimits(crystal, gMax, hmax, kmax, lmax);
    const long long box = IndexBoxCount(crystal, gMax);
    // Must come before the triples are visited, since it bounds both time and memory. Equal limits
    // of 127 pass (255^3 = 16581375), limits of 128 do not (257^3 = 16974593).
    if (box > kMaxIndexBox) {
        error = QStringLiteral("A maximum g-vector of %1 would visit %2 reflections (at most %3): choose a smaller one")
                    .arg(double(gMax))
                    .arg(box)
                    .arg(kMaxIndexBox);
        return false;
    }

    // The triples within g-max, in shell order (the crystal's metric, formed once).
    TCellGeometry cell;
    CrystalCellGeometry(crystal, cell);
    std::vector<TReflectionEntry> candidates;
    // The largest limit decides the number of shells; ReflectionShellOrder clips the shorter axes
    // itself.
    const int shells = std::max(hmax, std::max(kmax, lmax));
    for (int n = 0; n <= shells && !stopped(); ++n)
        reflections::ReflectionShellOrder(n, hmax, kmax, lmax, [&](int h, int k, int l) {
            const double hkl[3] = {double(h), double(k), double(l)};
            // Rounded to float before the comparison with gMax, and this same value is later the
            // key into the table of lengths.
            const float g = float(ReciprocalVectorLength(cell, hkl));
            if (!(g > gMax)) {
                TReflectionEntry e;
                e.h = h, e.k = k, e.l = l;
                e.g = g;
                candidates.push_back(e);
            }
            return true;
        });
    if (stopped())
        return false;

    // Reflections of one length share their scattering factors: f of each kind of atom
    // once per distinct |g| (a few hundred in a cubic cell), then the phase sums.
    std::vector<float> lengths;
    lengths.reserve(candidates.size());
    for (const TReflectionEntry& e : candidates)
        lengths.push_back(e.g);
    // Sorting puts equal lengths side by side for unique and allows the binary search below.
    // Lengths count as equal only when their floats are identical.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    const reflections::TAtomKinds kinds = reflections::AtomKinds(crystal);
    // At least one column, so that indexing the factor table stays valid for a crystal without
    // atoms.
    const size_t nKinds = size_t(std::max(1, kinds.Count()));
    std::vector<float> factors(lengths.size() * nKinds, 0.0f);
    std::vector<int> lengthStarts;
    // Block starts: 10000 lengths give 0, 4096 and 8192, the last block ending at 10000.
    for (int i = 0; i < int(lengths.size()); i += kChunk)
        lengthStarts.push_back(i);
    // Each task writes only the rows of its own lengths, so no lock is needed, and blockingMap
    // returns only when all tasks are done, before anything reads the factors.
    QtConcurrent::blockingMap(lengthStarts, [&](int start) {
        const int end = std::min(int(lengths.size()), start + kChunk);
        for (int i = start; i < end && !stopped(); ++i)
            reflections::KindScatteringFactors(specimen, kinds, lengths[size_t(i)], &factors[size_t(i) * nKinds]);
    });
    // Needed here because stopped tasks leave rows of zeros, which would pass for real factors.
    if (stopped())
        return false;

    // The phase sums of blocks of triples on all cores; the order stays the shell order.
    const float lambda = float(ElectronWavelength(kilovolts, kAnalysisWavelengthCoefficient));
    const float piVolumeOverLambda = reflections::ExtinctionConstant(crystal.volume, kilovolts);
    std::vector<int> starts;
    for (int i = 0; i < int(candidates.size()); i += kChunk)
        starts.push_back(i);
    // Blocks finish in no fixed order, so progress counts finished blocks rather than using the
    // block's position.
    std::atomic<int> done{0};
    QtConcurrent::blockingMap(starts, [&](int start) {
        if (stopped())
            return;
        const int end = std::min(int(candidates.size()), start + kChunk);
        for (int i = start; i < end; ++i) {
            TReflectionEntry& e = candidates[size_t(i)];
            // Finds an exact match, as every candidate's g was put into lengths; the position is
            // the row of its factors.
            const size_t at = size_t(std::lower_bound(lengths.begin(), lengths.end(), e.g) - lengths.begin());
            e.amplitude = reflections::StructureFactorAmplitude(crystal, kinds, &factors[at * nKinds], e.h, e.k, e.l);
            // The (0 0 0) reflection has no spacing; 0 stands in for the division by zero.
            e.d = e.g == 0.0f ? 0.0f : 1.0f / e.g;
            e.extinction = reflections::ExtinctionDistance(e.g, e.amplitude, lambda, piVolumeOverLambda);
        }
        const int count = done.fetch_add(1) + 1;
        // The sums take the scale up to 950 and the rest is left for filtering and sorting: 3 of
        // 10 blocks done gives 285.
        if (permille)
            permille->store(int(950LL * count / std::max<size_t>(1, starts.size())), std::memory_order_relaxed);
    });
    if (stopped())
        return false;
    fEntries.reserve(candidates.size());
    // Filtering in candidate order, after the parallel part, keeps the starting order of the sort
    // independent of thread timing. That order matters because the sort is not stable.
    for (const TReflectionEntry& e : candidates)
        if (e.amplitude > 0.001f)
            fEntries.push_back(e);
    ShellOrderByKey(fEntries, [](const TReflectionEntry& e) { return e.g; }, [](float a, float b) { return a > b; });
    if (permille)
        permille->store(1000);
    return true;
}

// The stored key is one less than the argument, so after Build, which leaves 0, key 1 returns
// false at once. A key above 3 moves no rows but is still recorded and returns true.
bool TReciprocalSpaceList::ColumnSelected(int key)
{
    if (key <= 0 || key - 1 == fSortKey)
        return false;
    fSortKey = key - 1;
    fRenumbered = true;
    using E = TReflectionEntry;
    switch (key) {
    case 1: ShellOrderByKey(fEntries, [](const E& e) { return e.g; }, [](float a, float b) { return a > b; }); break;
    // Equal amplitudes are exchanged too: the table lists them in the order that leaves.
    case 2:
        // Largest amplitude first. Exchanging equal keys cannot loop forever, because each
        // exchange moves on by the gap: two equal rows are swapped once and end up reversed.
        ShellOrderByKey(fEntries, [](const E& e) { return e.amplitude; }, [](float a, float b) { return !(a > b); });
        break;
    case 3:
        // Ascending, so (0 0 0), whose extinction distance is set to 0, comes first when it is
        // listed.
        ShellOrderByKey(fEntries, [](const E& e) { return e.extinction; }, [](float a, float b) { return a > b; });
        break;
    default: break;
    }
    return true;
}

QStringList TReciprocalSpaceList::ColumnTitles()
{
    return {QStringLiteral("h k l"), QStringLiteral("d[A]"), QStringLiteral("g[1/A]"), QStringLiteral("S.F."),
            QStringLiteral("Ex.[A]")};
}

QString TReciprocalSpaceList::RowTitle(int row) const
{
    return fRenumbered ? QString::number(row + 1) : QString::asprintf("%3d", row + 1);
}

QString TReciprocalSpaceList::CellText(int row, int column) const
{
    if (row < 0 || row >= int(fEntries.size()))
        return {};
    const TReflectionEntry& e = fEntries[size_t(row)];
    switch (column) {
    // The fields have no separator beyond their padding: (1 -1 0) becomes "  1 -1  0".
    case 0: return QString::asprintf("%3d%3d%3d", e.h, e.k, e.l);
    case 1: return QString::asprintf("%.2f", double(e.d));
    case 2: return QString::asprintf("%.2f", double(e.g));
    case 3: return QString::asprintf("%.2f", double(e.amplitude));
    case 4: return QString::asprintf("%.0f", double(e.extinction));
    default: return {};
    }
}

QStringList TReciprocalSpaceList::RowTexts(int row) const
{
    if (row < 0 || row >= int(fEntries.size()))
        return {};
    QStringList texts;
    // The 5 must agree with the cases of CellText and the number of ColumnTitles, here and in
    // SaveText.
    for (int c = 0; c < 5; ++c)
        texts << CellText(row, c);
    return texts;
}

QByteArray TReciprocalSpaceList::SaveText() const
{
    // Each later field brings its own leading tab, so no line ends in one.
    QByteArray out = "Reflection";
    for (const QString& title : ColumnTitles())
        out += '\t' + title.toLatin1();
    out += '\n';
    for (int r = 0; r < int(fEntries.size()); ++r) {
        out += RowTitle(r).toLatin1();
        for (int c = 0; c < 5; ++c)
            out += '\t' + CellText(r, c).toLatin1();
        out += '\n';
    }
    return out;
}
