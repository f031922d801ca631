/*
 * Fills and presents a table of reflections. Build walks index shells outwards, computes |g|,
 * amplitude and extinction distance for the candidates, and keeps those that pass its limits.
 * Sorting rearranges the stored rows in place, so a row number refers to the current order and not
 * to a fixed reflection. The text methods format the same rows for display, and SaveAsText reuses
 * them, so the file follows the sorting on screen.
 */
#include "simulation/engine/ReciprocalSpaceList.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "core/ElectronWavelength.h"
#include "core/Rounding.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/ShellOrdering.h"
#include "simulation/engine/TSpecimen.h"

namespace reflections {

constexpr double kPi = 3.14159265358979323846;

bool VisitShell(int n, int hLimit, int kLimit, int lLimit, const std::function<bool(int, int, int)>& visit)
{
    for (int a = 0; a <= n && a < hLimit; ++a)
        for (int hs = 0; hs < (a == 0 ? 1 : 2); ++hs)
            for (int b = 0; b <= n && b < kLimit; ++b)
                for (int ks = 0; ks < (b == 0 ? 1 : 2); ++ks)
                    for (int c = 0; c <= n && c < lLimit; ++c)
                        for (int ls = 0; ls < (c == 0 ? 1 : 2); ++ls) {
                            // Keeps the surface of the index cube, as the inner triples belong to
                            // earlier shells. With limits of 2 or more, n = 1 visits 27 - 1 = 26
                            // triples and n = 0 just (0 0 0).
                            if (a != n && b != n && c != n)
                                continue;
                            if (!visit(hs ? -a : a, ks ? -b : b, ls ? -c : c))
                                return false;
                        }
    return true;
}

// Sums f * occupancy * exp(-i * phase) over the atoms and returns the modulus. f is kept between
// neighbouring atoms of equal type and B, so a list sorted by type needs few factor evaluations.
float StructureFactorAmplitude(const TCrystal& crystal, const TSpecimen& specimen, int h, int k, int l, float g)
{
    float re = 0, im = 0, f = 0, B = 0;
    // Forces an evaluation for the first atom, whose type 0 and B 0 could otherwise match the
    // starting values and leave f at 0.
    bool haveType = false;
    std::int32_t type = 0;
    const float g2 = g * g;
    for (int i = 0; crystal.atoms && i < crystal.atomCount; ++i) {
        const TAtom& atom = crystal.atoms[i];
        // Atoms of one type may differ in B: each keeps its own temperature factor.
        if (!haveType || atom.type != type || float(atom.b) != B) {
            f = float(specimen.ScatteringFactor(g2, short(atom.type), atom.atomicNumber, float(atom.b)));
            type = atom.type;
            B = float(atom.b);
            haveType = true;
        }
        // The phase is formed in double precision and then rounded. With h = 1, k = l = 0 and x =
        // 0.5 it is pi, so the atom subtracts its full weight from re.
        const float phase = float(2.0 * kPi * (h * atom.x + k * atom.y + l * atom.z));
        const float weight = f * float(atom.occupancy);
        re = re + std::cos(phase) * weight;
        im = im - std::sin(phase) * weight;
    }
    return std::sqrt(re * re + im * im);
}

float ExtinctionDistance(float g, float amplitude, float lambda, float piVolumeOverLambda)
{
    // The negated comparison also catches a NaN amplitude. The root below needs lambda * g to be
    // at most 2.
    if (g == 0.0f || !(amplitude > 0.0f))
        return 0.0f;
    return std::sqrt(1.0f - 0.25f * lambda * lambda * g * g) * piVolumeOverLambda / amplitude;
}

} // namespace reflections

// Empties the list and resets the sort state first, so unusable input leaves an empty list and not
// the previous one.
void TReciprocalSpaceList::Build(const TCrystal& crystal, const TSpecimen& specimen, float kilovolts, float gMax)
{
    fEntries.clear();
    fSortKey = 0;
    fRenumbered = false;
    // Written as negated comparisons so that NaN is refused together with zero and negative
    // values.
    if (!(gMax > 0.0f) || !(crystal.aStar > 0) || !(crystal.bStar > 0) || !(crystal.cStar > 0))
        return;
    // These limits are exclusive: gMax = 2 and aStar = 0.25 give hmax = 8, so h runs from -7 to 7.
    const int hmax = RoundToInt(gMax / crystal.aStar), kmax = RoundToInt(gMax / crystal.bStar),
              lmax = RoundToInt(gMax / crystal.cStar);
    // Multiplied as long long to avoid int overflow. If one limit rounds to 0 the product is 0 and
    // the list stays empty.
    const long long capacity = static_cast<long long>(hmax) * kmax * lmax;
    if (capacity <= 0)
        return;
    const float lambda = float(ElectronWavelength(kilovolts));
    // The relativistic |F| (times 1 + eV/mc^2) sets the extinction distance.
    const double gamma = 1.0 + 0.0019569341 * double(kilovolts);
    const float piVolumeOverLambda = float(reflections::kPi * crystal.volume / (double(lambda) * gamma));
    // The largest limit decides the number of shells; VisitShell itself holds the shorter
    // directions to their own limits.
    const int shells = std::max(hmax, std::max(kmax, lmax));
    for (int n = 0; n < shells; ++n) {
        const bool more = reflections::VisitShell(n, hmax, kmax, lmax, [&](int h, int k, int l) {
            const double hkl[3] = {double(h), double(k), double(l)};
            const float g = float(crystal.ReciprocalVectorLength(hkl));
            // Returning true skips this reflection but continues the walk, because later ones in
            // the shell may still lie within gMax.
            if (g > gMax)
                return true;
            const float amplitude = reflections::StructureFactorAmplitude(crystal, specimen, h, k, l, g);
            // Drops extinct and very weak reflections, and a NaN amplitude as well.
            if (!(amplitude > 0.001f))
                return true;
            TReflectionEntry e;
            e.h = h, e.k = k, e.l = l;
            e.g = g;
            e.amplitude = amplitude;
            // (0 0 0) has no d-spacing, so 0 is stored in place of a division by zero.
            e.d = g == 0.0f ? 0.0f : 1.0f / g;
            e.extinction = reflections::ExtinctionDistance(g, amplitude, lambda, piVolumeOverLambda);
            fEntries.push_back(e);
            // Tested after the entry is stored, so a full list holds exactly capacity entries.
            // False ends the shell, and the check on more ends the outer loop.
            return static_cast<long long>(fEntries.size()) < capacity;
        });
        if (!more)
            break;
    }
    // The predicate says when a pair is in the wrong order, so this sorts by rising |g|. It
    // corresponds to fSortKey = 0, the value set at the start.
    SortBy([](const TReflectionEntry& a, const TReflectionEntry& b) { return a.g > b.g; });
}

void TReciprocalSpaceList::SortBy(
    const std::function<bool(const TReflectionEntry&, const TReflectionEntry&)>& outOfOrder)
{
    // The predicates passed here may be true for equal elements, which std::sort does not allow,
    // so it cannot simply replace ShellOrder.
    ShellOrder(fEntries, outOfOrder);
}

bool TReciprocalSpaceList::ColumnSelected(int key)
{
    // fSortKey is one less than the column key. After Build it is 0, so choosing column 1 straight
    // away returns false and keeps the padded row titles.
    if (key <= 0 || key - 1 == fSortKey)
        return false;
    fSortKey = key - 1;
    fRenumbered = true;
    using E = TReflectionEntry;
    switch (key) {
    case 1: SortBy([](const E& a, const E& b) { return a.g > b.g; }); break;
    // Equal amplitudes are exchanged too: the table lists them in the order that leaves.
    case 2: SortBy([](const E& a, const E& b) { return !(a.amplitude > b.amplitude); }); break;
    // Rising extinction distance puts entries with the placeholder 0, such as (0 0 0), at the top.
    case 3: SortBy([](const E& a, const E& b) { return a.extinction > b.extinction; }); break;
    default: break;
    }
    return true;
}

QStringList TReciprocalSpaceList::ColumnTitles()
{
    return {QStringLiteral("h k l"), QStringLiteral("d[A]]"), QStringLiteral("g[1/A]"), QStringLiteral("S.F."),
            QStringLiteral("Ex.[A]]")};
}

QString TReciprocalSpaceList::RowTitle(int row) const
{
    return fRenumbered ? QString::number(row + 1) : QString::asprintf("%3d", row + 1);
}

QStringList TReciprocalSpaceList::RowTexts(int row) const
{
    // A row outside the list gives an empty list of texts, not a row of blanks.
    if (row < 0 || row >= int(fEntries.size()))
        return {};
    const TReflectionEntry& e = fEntries[size_t(row)];
    return {QString::asprintf("%3d%3d%3d", e.h, e.k, e.l), QString::asprintf("%.2f", double(e.d)),
            QString::asprintf("%.2f", double(e.g)), QString::asprintf("%.2f", double(e.amplitude)),
            QString::asprintf("%.0f", double(e.extinction))};
}

// Truncate discards the old contents as soon as the file opens, so a later write error does not
// leave the former file intact.
bool TReciprocalSpaceList::SaveAsText(const QString& path, QString& error) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Could not write the file ") + QFileInfo(path).fileName();
        return false;
    }
    // The whole table is assembled in memory, so a single write and one size comparison cover all
    // of it.
    QByteArray out = "Reflection";
    for (const QString& title : ColumnTitles())
        out += '\t' + title.toLatin1();
    out += '\n';
    for (int r = 0; r < int(fEntries.size()); ++r) {
        out += RowTitle(r).toLatin1();
        for (const QString& text : RowTexts(r))
            out += '\t' + text.toLatin1();
        out += '\n';
    }
    // QFile buffers its output, so flush is needed to bring out errors that write has not yet met.
    if (file.write(out) != out.size() || !file.flush()) {
        error = QStringLiteral("Could not write the file ") + QFileInfo(path).fileName();
        return false;
    }
    return true;
}
