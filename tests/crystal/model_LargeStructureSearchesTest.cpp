// The searches a structure's opening runs over all its atoms (repeated sites,
// bond types, neighbour lists, shortest distances) run on all cores with
// spatial hashing; here they must give what the plain searches, atom by atom,
// gave: those are kept below as they ran, and both are run on the real files of
// tests/data/real/cif, their supercells and cells of scattered sites.
#include "cif/CifDictionaries.h"
#include "core/Alerts.h"
#include "crystal/model/BondList.h"
#include "crystal/model/CrystalBonds.h"
#include "crystal/model/NeighbourGrid.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/model/UnitCellExpansion.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace large_structure_searches {

// Atomic numbers count from 1 and the table from 0. A number outside the table gives a radius of
// 0, so such an atom adds nothing to a bonding limit.
float RadiusOfElement(int z) { return (z >= 1 && z <= kElementTableCount) ? ElementRadiusTable[z - 1] : 0.0f; }

// ---- the searches as they ran atom by atom ----

// The kept atoms of DropRepeatedBasisAtoms: an atom repeating an earlier kept one
// (same element, each coordinate within 1e-7) is dropped; the candidates were
// found among the atoms sorted by x.
std::vector<int> KeptSitesOneByOne(const std::vector<TAtom>& atoms)
{
    const int n = int(atoms.size());
    std::vector<int> byX(std::size_t(n), 0);
    std::iota(byX.begin(), byX.end(), 0);
    // The order among equal x is not fixed by this sort, which does no harm: which atom survives
    // is decided by index below, not by place in the sorted list.
    std::sort(byX.begin(), byX.end(), [&](int p, int q) { return atoms[std::size_t(p)].x < atoms[std::size_t(q)].x; });
    std::vector<double> sortedX;
    for (int i : byX)
        sortedX.push_back(atoms[std::size_t(i)].x);
    std::vector<bool> isKept(std::size_t(n), false);
    std::vector<int> kept;
    for (int i = 0; i < n; ++i) {
        const TAtom& a = atoms[std::size_t(i)];
        bool repeat = false;
        // Only atoms whose x lies within 1e-7 are visited, from the first one not below the
        // window. Differences are taken as they are, without wrapping, so sites just inside
        // opposite faces are not repeats.
        const auto first = std::lower_bound(sortedX.begin(), sortedX.end(), a.x - 1e-7);
        for (auto it = first; it != sortedX.end() && *it <= a.x + 1e-7 && !repeat; ++it) {
            const int j = byX[std::size_t(it - sortedX.begin())];
            // Only earlier atoms that were themselves kept can cause a drop. With x at 0, 0.8e-7
            // and 1.6e-7 the second goes, but the third stays, because it is 1.6e-7 from the first
            // and the second no longer counts.
            if (j >= i || !isKept[std::size_t(j)])
                continue;
            const TAtom& b = atoms[std::size_t(j)];
            repeat = b.atomicNumber == a.atomicNumber && std::fabs(b.y - a.y) <= 1e-7 && std::fabs(b.z - a.z) <= 1e-7;
        }
        if (!repeat) {
            isKept[std::size_t(i)] = true;
            kept.push_back(i);
        }
    }
    return kept;
}

// Reference for the bond types. Atoms are taken in index order, and the first pair of two elements
// that is close enough fixes their window, even if a later pair is shorter. The order of the
// visits and of the list is therefore part of the result.
TBondSearchResult BondTypesOneByOne(const TAtom* atoms, int count, const double lattice[3][3])
{
    TBondSearchResult result;
    // The extra 1 % lets the shortest pair itself pass the strict comparison below, whatever the
    // radii say.
    const double shortest = ShortestPeriodicDistance(atoms, count, lattice) * 1.01;
    result.shortestDistance = float(shortest);
    if (count < 2)
        return result;
    double maxRadius = 0.0;
    std::vector<double> frac(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        maxRadius = std::max(maxRadius, double(RadiusOfElement(atoms[i].atomicNumber)));
        frac[size_t(i) * 3] = atoms[i].x;
        frac[size_t(i) * 3 + 1] = atoms[i].y;
        frac[size_t(i) * 3 + 2] = atoms[i].z;
    }
    // This is the largest limit that any pair can have, reached by two atoms of the greatest
    // radius, so the grid cannot miss a pair the exact test would accept.
    const double cutoff = std::max(shortest, 1.5 * 2.0 * maxRadius);
    // Written as a negation so that a cutoff that is not a number is turned away together with
    // zero and negative ones.
    if (!(cutoff > 0.0) || cutoff >= 10000.0)
        return result;
    TNeighbourGrid grid(lattice, frac.data(), count, cutoff, true);
    std::vector<TBondData>& list = result.types;
    std::vector<std::pair<int, double>> partners;
    for (int j = 0; j < count; ++j) {
        partners.clear();
        grid.ForEachNeighbour(j, [&](int k, double d, double, double, double) {
            if (k < j)
                partners.emplace_back(k, d);
        });
        // Sorting by index and then by distance puts the nearest image of each partner first. The
        // loop below uses that one and skips the others, so the order in which the grid reports
        // neighbours has no effect.
        std::sort(partners.begin(), partners.end());
        const int zj = atoms[j].atomicNumber;
        for (size_t p = 0; p < partners.size(); ++p) {
            if (p > 0 && partners[p].first == partners[p - 1].first)
                continue;
            const int k = partners[p].first;
            const double d = partners[p].second;
            const int zk = atoms[k].atomicNumber;
            if (!(d < std::max(shortest, 1.5 * (double(RadiusOfElement(zj)) + double(RadiusOfElement(zk))))))
                continue;
            if (std::any_of(list.begin(), list.end(), [&](const TBondData& t) { return t.Joins(zj, zk); }))
                continue;
            TBondData type;
            type.enabled = true;
            type.element1 = short(zj);
            type.element2 = short(zk);
            type.minDistance = float(0.9 * d);
            type.maxDistance = float(1.1 * d);
            // New types go to the front, so the list runs from the last found to the first. The
            // tests compare it index by index, which makes this order matter.
            list.insert(list.begin(), type);
        }
    }
    // Of two types with the same first element and different second ones, the one with the larger
    // mean distance is disabled. A type can lose to any other in the list, including one already
    // disabled.
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            if (list[i].element1 != list[j].element1 || list[i].element2 == list[j].element2)
                continue;
            const float mi = (list[i].minDistance + list[i].maxDistance) / 2;
            const float mj = (list[j].minDistance + list[j].maxDistance) / 2;
            // With equal means the type further down the list is the one disabled.
            if (mj > mi)
                list[j].enabled = false;
            else
                list[i].enabled = false;
        }
    // The widening for oxygen has to follow the comparison of means. For a pair at 1.6 A the
    // window 1.44 to 1.76 has the mean 1.6; widened to 2.288 the mean would be 1.864 and could
    // lose to another type.
    for (TBondData& t : list)
        if (t.element1 == 8 || t.element2 == 8)
            t.maxDistance *= 1.3f;
    return result;
}

// Partners of each atom by index, with -1 in unused slots. The distance is the shortest one
// already multiplied by 1.01, or 10100 when there is none.
struct TNeighbourSlots {
    std::vector<std::array<int, TAtom::kNeighbourSlots>> lists;
    float shortestDistance = 0.0f;
};

// Reference for the neighbour lists. Each pair is found once, from its atom with the higher index,
// and entered for both atoms. Carbon lists are cut down at the end, when all pairs are in.
TNeighbourSlots NeighbourListsOneByOne(const TAtom* atoms, int n, const double lattice[3][3])
{
    TNeighbourSlots out;
    constexpr int kSlots = TAtom::kNeighbourSlots;
    out.lists.assign(std::size_t(n), {});
    std::vector<double> frac(3 * std::size_t(n));
    float rmax = 0.0f;
    for (int i = 0; i < n; ++i) {
        frac[3 * i] = atoms[i].x;
        frac[3 * i + 1] = atoms[i].y;
        frac[3 * i + 2] = atoms[i].z;
        rmax = std::max(rmax, RadiusOfElement(atoms[i].atomicNumber));
        out.lists[std::size_t(i)].fill(-1);
    }
    const double shortest = ShortestInteratomicDistance(lattice, frac.data(), n, true);
    const double dmin = shortest >= 0.0 ? shortest * 1.01 : 10100.0;
    out.shortestDistance = float(dmin);
    if (n == 0)
        return out;
    const double cutoff = std::max(shortest >= 0.0 ? dmin : 0.0, 1.35 * 2.0 * rmax);
    TNeighbourGrid grid(lattice, frac.data(), n, cutoff, true);
    // Without a usable grid the lists stay filled with -1, and the distance set above is still
    // returned.
    if (!grid.IsValid())
        return out;
    std::vector<std::array<float, kSlots>> dist(static_cast<std::size_t>(n));
    std::vector<int> used(static_cast<std::size_t>(n), 0);
    auto put = [&](int at, int partner, double d) {
        int& k = used[std::size_t(at)];
        // Once the slots are full, further partners are dropped without notice. Which ones get in
        // depends on the order of the calls, so the hits are sorted before they are entered.
        if (k >= kSlots)
            return;
        out.lists[std::size_t(at)][std::size_t(k)] = partner;
        dist[std::size_t(at)][std::size_t(k)] = float(d);
        ++k;
    };
    struct Hit { int j; double d; };
    std::vector<Hit> hits;
    for (int k = 0; k < n; ++k) {
        hits.clear();
        const float rk = RadiusOfElement(atoms[k].atomicNumber);
        grid.ForEachNeighbour(k, [&](int j, double d, double, double, double) {
            // An index equal to k is let through: it is a periodic image of the atom itself, which
            // counts as a neighbour in small cells.
            if (j > k)
                return;
            if (d < std::max(dmin, 1.35 * (rk + RadiusOfElement(atoms[j].atomicNumber))))
                hits.push_back({j, d});
        });
        // Unlike the bond search, this one keeps several images of the same partner, and each
        // takes a slot. Sorting by index and then distance makes the order independent of the
        // grid.
        std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.j != y.j ? x.j < y.j : x.d < y.d; });
        for (const Hit& h : hits) {
            put(k, h.j, h.d);
            // An image of the atom itself is entered once only; the second call would put it into
            // the same list again.
            if (h.j != k)
                put(h.j, k, h.d);
        }
    }
    // Runs after the loop over all atoms because later atoms still add themselves to the lists of
    // earlier ones.
    for (int i = 0; i < n; ++i) {
        const int k = used[std::size_t(i)];
        if (atoms[i].atomicNumber != 6 || k == 0)
            continue;
        std::vector<std::pair<float, int>> order;
        for (int s = 0; s < k; ++s)
            order.push_back({dist[std::size_t(i)][std::size_t(s)], out.lists[std::size_t(i)][std::size_t(s)]});
        // A carbon atom keeps its three nearest partners, chosen among those that got a slot. The
        // stable sort leaves partners at equal distance in the order in which they were entered.
        std::stable_sort(order.begin(), order.end(), [](auto& x, auto& y) { return x.first < y.first; });
        for (int s = 0; s < kSlots; ++s)
            out.lists[std::size_t(i)][std::size_t(s)] = (s < 3 && s < k) ? order[std::size_t(s)].second : -1;
    }
    return out;
}

// ---- structures ----

// A P 1 CIF of the given sites (element, fractional position) in a cubic cell.
std::string P1Cif(double a, const std::vector<std::tuple<const char*, double, double, double>>& sites)
{
    std::string text = "data_sites\n_cell_length_a " + std::to_string(a) + "\n_cell_length_b " + std::to_string(a) +
                       "\n_cell_length_c " + std::to_string(a) +
                       "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    char row[160];
    int label = 0;
    for (const auto& [element, x, y, z] : sites) {
        // Nine decimals are needed for the shifted sites of SupercellWithRepeatsCif: a step of
        // 6e-8 is written as 0.000000060 and would vanish with six. The running number keeps the
        // labels unique.
        std::snprintf(row, sizeof row, "%s%d %s %.9f %.9f %.9f\n", element, ++label, element, x, y, z);
        text += row;
    }
    return text;
}

// Sites scattered through the cell (about one per 11 cubic Angstrom), a third Si, the rest O.
std::string ScatteredSitesCif(int count, unsigned seed)
{
    // The edge grows with the cube root of the count to keep the density the same: about 17.7 A
    // for 500 sites and 91.7 A for 70000.
    const double a = std::cbrt(11.0 * count);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::tuple<const char*, double, double, double>> sites;
    // The three draws are arguments of one call, so the language does not fix which of them
    // becomes x. Positions may differ between compilers, which is harmless because both searches
    // read the same file.
    for (int i = 0; i < count; ++i)
        sites.emplace_back(i % 3 == 0 ? "Si" : "O", u(rng), u(rng), u(rng));
    return P1Cif(a, sites);
}

// An n x n x n supercell of silicon carbide's cubic cell, written as P 1, with
// every site of one plane written twice: once as it is, once moved by 6e-8
// (a repeat) or by 3e-7 (a site of its own) along each axis in turn.
std::string SupercellWithRepeatsCif(int n)
{
    // The first four sites are the silicon ones and the last four the carbon ones, which is what
    // the test on s below relies on.
    const double basis[8][3] = {{0, 0, 0},          {0, 0.5, 0.5},      {0.5, 0, 0.5},      {0.5, 0.5, 0},
                                {0.25, 0.25, 0.25}, {0.25, 0.75, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.75, 0.25}};
    std::vector<std::tuple<const char*, double, double, double>> sites;
    int extra = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (int s = 0; s < 8; ++s) {
                    const char* element = s < 4 ? "Si" : "C";
                    const double x = (i + basis[s][0]) / n, y = (j + basis[s][1]) / n, z = (k + basis[s][2]) / n;
                    sites.emplace_back(element, x, y, z);
                    if (k == 0) {
                        // The step alternates with every copy and the axis changes after every
                        // two, so each axis gets both steps: copies 0 and 1 move along x, 2 and 3
                        // along y, 4 and 5 along z. The kept-site tolerance of 1e-7 lies between
                        // the two steps.
                        const double step = (extra % 2 == 0) ? 6e-8 : 3e-7;
                        const int axis = (extra / 2) % 3;
                        sites.emplace_back(element, x + (axis == 0 ? step : 0), y + (axis == 1 ? step : 0),
                                           z + (axis == 2 ? step : 0));
                        ++extra;
                    }
                }
    return P1Cif(4.358 * n, sites);
}

// Gives each test a temporary folder, the CIF dictionaries and silent alerts. Without the
// dictionary data the tests are skipped rather than failed.
class LargeStructureSearches : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString program = testsupport::CifDictionaryCopy();
        if (program.isEmpty())
            GTEST_SKIP() << "libcifpp-data is not installed";
        // Switched on before the dictionaries are installed, so that standard locations looked up
        // from here on are the test ones and not those of the user.
        QStandardPaths::setTestModeEnabled(true);
        EXPECT_TRUE(InstallCifDictionaries(program).isEmpty());
        SetAlertHandler([](const QString&) {});
    }
    // GoogleTest calls this even when SetUp skipped the test, so it must not rely on anything
    // SetUp did after the skip.
    void TearDown() override
    {
        SetAlertHandler(nullptr);
        QStandardPaths::setTestModeEnabled(false);
    }

    QString WriteText(const std::string& text)
    {
        // The counter gives each text a new name, so a file written earlier in the same test is
        // not overwritten. The file is closed when f goes out of scope, before the caller can read
        // the path.
        const QString path = fDir.filePath(QStringLiteral("sites%1.cif").arg(++fWritten));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        return path;
    }

    // The record of a file, read twice: one copy's atoms become the crystal.
    std::unique_ptr<TStructureFileRecord> Read(const QString& path)
    {
        auto record = std::make_unique<TStructureFileRecord>(false);
        record->keepReadError = true;
        // A null pointer means the file could not be read; callers have to test for it before they
        // use the record.
        if (!record->ReadCIF(path))
            return nullptr;
        return record;
    }

    // The crystal's searches against the plain ones: kept sites, bond types, the
    // shortest distance and every atom's neighbour slots, by both ways into the
    // neighbour lists (bonds found on the way, or found before).
    void ExpectSameSearches(const QString& path, const char* name);

    // The folder and the files written into it are removed when the fixture is destroyed after
    // each test.
    QTemporaryDir fDir;
    int fWritten = 0;
};

} // namespace large_structure_searches

using namespace large_structure_searches;

void LargeStructureSearches::ExpectSameSearches(const QString& path, const char* name)
{
    // Adds the name of the structure to each failure below. A failed assertion leaves only this
    // method, so the caller goes on with its next structure.
    SCOPED_TRACE(name);
    const std::unique_ptr<TStructureFileRecord> asRead = Read(path);
    ASSERT_TRUE(asRead);
    // The atoms are copied from a record that no crystal is built from, so the plain search sees
    // them exactly as read.
    std::vector<TAtom> read(asRead->atoms->atoms, asRead->atoms->atoms + asRead->numberOfAtoms);
    std::vector<std::array<double, 4>> keptSites, basisSites;
    for (int i : KeptSitesOneByOne(read))
        keptSites.push_back({double(read[std::size_t(i)].atomicNumber), read[std::size_t(i)].x,
                             read[std::size_t(i)].y, read[std::size_t(i)].z});
    for (const bool bondsFirst : {false, true}) {
        const std::unique_ptr<TStructureFileRecord> record = Read(path);
        ASSERT_TRUE(record);
        TCrystal crystal(record.get());
        // The basis does not depend on how the bonds are found, so it is compared in the first
        // pass only. Both lists are sorted because the order of the basis atoms is not part of
        // this check, but the values must match exactly.
        if (!bondsFirst) {
            basisSites.clear();
            for (int i = 0; i < crystal.basisAtomCount; ++i)
                basisSites.push_back({double(crystal.basisAtoms[i].atomicNumber), crystal.basisAtoms[i].x,
                                      crystal.basisAtoms[i].y, crystal.basisAtoms[i].z});
            std::sort(keptSites.begin(), keptSites.end());
            std::sort(basisSites.begin(), basisSites.end());
            EXPECT_EQ(basisSites, keptSites);
        }
        const int n = crystal.atomCount;
        double rows[3][3];
        // The two plain searches get different matrices: the bond search these lattice rows, the
        // neighbour lists the cartesian matrix of the crystal. Each result is then compared with
        // what the crystal finds itself.
        CrystalLatticeRows(crystal, rows);
        const TBondSearchResult bonds = BondTypesOneByOne(crystal.atoms, n, rows);
        double cartesian[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                cartesian[r][c] = crystal.cartesianMatrix[r][c];
        const TNeighbourSlots lists = NeighbourListsOneByOne(crystal.atoms, n, cartesian);

        // In one pass the neighbour search starts without bonds and in the other it finds them
        // ready. Both ways must end in the same bonds and lists.
        if (bondsFirst)
            crystal.ComputeBonds();
        crystal.ComputeNeighbourDistances();
        // The number of bonds is asserted because the loop below follows the pointer from GetBond
        // for each index.
        ASSERT_EQ(CountBonds(crystal.bonds), int(bonds.types.size()));
        for (int b = 0; b < int(bonds.types.size()); ++b) {
            const TBondData& got = *GetBond(crystal.bonds, b);
            const TBondData& want = bonds.types[std::size_t(b)];
            EXPECT_EQ(got.element1, want.element1);
            EXPECT_EQ(got.element2, want.element2);
            // Compared without a tolerance: a search that chose another pair for the window, or
            // rounded differently on the way, is meant to fail here.
            EXPECT_EQ(got.minDistance, want.minDistance);
            EXPECT_EQ(got.maxDistance, want.maxDistance);
            EXPECT_EQ(got.enabled, want.enabled);
        }
        EXPECT_EQ(crystal.shortestDistance, lists.shortestDistance);
        // Differences are counted and reported as one number instead of one failure per atom. The
        // count of filled lists is there because two sets of empty lists would also agree.
        int differing = 0, filled = 0;
        for (int i = 0; i < n; ++i) {
            filled += crystal.atoms[i].neighbours[0] >= 0 ? 1 : 0;
            differing += std::equal(std::begin(crystal.atoms[i].neighbours), std::end(crystal.atoms[i].neighbours),
                                    lists.lists[std::size_t(i)].begin())
                             ? 0
                             : 1;
        }
        EXPECT_EQ(differing, 0) << "of " << n << " atoms";
        EXPECT_GT(filled, 0);
        // The fresh search's bonds equal those of a search on its own.
        const TBondSearchResult alone = FindBondTypes(crystal.atoms, n, rows);
        // This search runs on the same atoms without going through the crystal, and its number of
        // types and shortest distance must match the plain result too.
        EXPECT_EQ(alone.types.size(), bonds.types.size());
        EXPECT_EQ(alone.shortestDistance, bonds.shortestDistance);
    }
}


TEST_F(LargeStructureSearches, RealFilesAndTheirSupercellsAsSearchedOneByOne)
{
    const QString folder = QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/real/cif/");
    int tried = 0;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.cif")})) {
        const QString path = folder + file;
        auto asRead = Read(path);
        if (!asRead || asRead->numberOfAtoms < 1)
            continue; // the damaged files and the file without sites
        ++tried;
        ExpectSameSearches(path, file.toUtf8().constData());
        // Its 4 x 4 x 4 supercell, written out as P 1 from the expanded cell.
        auto unit = Read(path);
        // The file is read once more because the crystal is built from a record, and asRead is
        // used only to decide whether the file counts.
        TCrystal cell(unit.get());
        std::vector<std::tuple<const char*, double, double, double>> sites;
        // Each copy shifts the atoms by whole cells and divides by 4, so x = 0.5 in the last cell
        // becomes (3 + 0.5) / 4 = 0.875.
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    for (int s = 0; s < cell.atomCount; ++s)
                        sites.emplace_back(ElementSymbolFor(cell.atoms[s].atomicNumber), (i + cell.atoms[s].x) / 4,
                                           (j + cell.atoms[s].y) / 4, (k + cell.atoms[s].z) / 4);
        // The angles are in radians, and the last test compares with a right angle. Equal edges
        // and angles alone would let rhombohedral cells through.
        if (std::fabs(cell.alpha - cell.beta) > 1e-9 || std::fabs(cell.alpha - cell.gamma) > 1e-9 ||
            std::fabs(cell.a - cell.b) > 1e-9 || std::fabs(cell.a - cell.c) > 1e-9 ||
            std::fabs(cell.alpha - 1.5707963267948966) > 1e-9)
            continue; // P1Cif writes cubic cells
        const QString super = WriteText(P1Cif(4 * cell.a, sites));
        ExpectSameSearches(super, (file + QStringLiteral(" x 4")).toUtf8().constData());
    }
    // Unreadable files are passed over silently above, so without this minimum the test would pass
    // even if none could be read.
    EXPECT_GE(tried, 8);
}

TEST_F(LargeStructureSearches, ScatteredSitesAndRepeatedSitesAsSearchedOneByOne)
{
    // Sites scattered over the cell: 70 000 of them span two chunks of the
    // neighbour search and many bands of the bond search.
    for (const int count : {500, 70000}) {
        // The count also serves as the seed, so each size has its own sequence of random numbers,
        // the same in every run.
        const QString path = WriteText(ScatteredSitesCif(count, unsigned(count)));
        ExpectSameSearches(path, ("scattered " + std::to_string(count)).c_str());
    }
    // A supercell whose planes share their x, one plane written twice with
    // repeats within the tolerance and near sites beyond it.
    const QString path = WriteText(SupercellWithRepeatsCif(10));
    ExpectSameSearches(path, "supercell with repeats");
    // The record is a temporary that is gone after this statement; the crystal is used only for
    // its own basis count.
    TCrystal crystal(Read(path).get());
    EXPECT_EQ(crystal.basisAtomCount, 8000 + 400); // of the plane's 800 copies, those moved by 3e-7 stay
}
