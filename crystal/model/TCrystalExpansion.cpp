// The space group of a crystal, the expansion of its basis into the unit cell,
// and the two rewrites of the basis: to P 1, and the drawn block as one cell.
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/Alerts.h"
#include "core/Matrix4.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/UnitCellExpansion.h"

namespace {
// Turns a space group number into symmetry operators and applies them to the basis atoms to fill
// one unit cell. The operators have to be loaded before the expansion, which otherwise yields an
// empty cell. Both rewrites replace the basis and leave the identity as the operator: one takes
// over the atoms of the present cell, the other the drawn atoms, with the cell edges enlarged to
// match. Coordinates are fractional, so the comparisons multiply differences by an edge length
// before testing them against a tolerance.
constexpr const char* kGroupOneLine = "1 0 1 1 0 0";

// Nearest-image difference of two wrapped fractional coordinates.
double MinImage(double d) { return d - std::round(d); }
} // namespace

void TCrystal::ReadSpaceGroup(int number)
{
    std::string line;
    // A number below 1 never reaches the table and is handled like a line that could not be read.
    const TSpaceGroupTableStatus status =
        number >= 1 ? ReadSpaceGroupTableLine(number, line) : TSpaceGroupTableStatus::LineMissing;
    if (status == TSpaceGroupTableStatus::ResourceMissing) {
        ShowAlert(QStringLiteral("Unable to find resource file 'spacegroups.txt' Using Group # 1 !"));
        line = kGroupOneLine;
    } else if (status == TSpaceGroupTableStatus::LineMissing) {
        ShowAlert(QStringLiteral("Unable to read file 'spacegroups.txt' Using Group # 1 !"));
        line = kGroupOneLine;
    }
    auto table = std::make_unique<TSpaceGroupOperators>();
    std::string error;
    // Second fallback: a line that was read but cannot be built also ends as group 1, here with
    // the setting forced off.
    if (!BuildSpaceGroupOperators(line.c_str(), spaceGroupSetting != 0, *table, &error)) {
        ShowAlert(QString("Space group %1: %2 Using Group # 1 !").arg(number).arg(QString::fromStdString(error)));
        BuildSpaceGroupOperators(kGroupOneLine, false, *table);
    }
    if (!operators)
        AllocateOperators();
    // At least one operator stays in use, and the count cannot run past the arrays filled below.
    operatorCount = std::clamp(table->count, 1, int(kMaxSymmetryOperators));
    for (int k = 0; k < operatorCount; ++k) {
        CopyMatrix4(operators[k], table->ops[k]);
        std::memcpy(operatorTexts[k], table->texts[k], kOperatorTextSize);
        operatorTexts[k][kOperatorTextSize - 1] = '\0';
    }
    centrosymmetric = table->centrosymmetric;
    // A second setting in the table counts only when the crystal asks for it too.
    secondOrigin = table->secondSetting && spaceGroupSetting != 0;
}

void TCrystal::GenerateUnitCellAtoms()
{
    // New atoms carry no polyhedra yet.
    hasPolyhedra = false;
    polyhedraStyles.clear();
    // This large value remains when the cell ends up empty.
    shortestDistance = 10000.0f;
    int n = 0;
    if (atoms && basisAtoms && basisAtomCount > 0 && operators) {
        double lattice[3][3];
        CrystalLatticeRows(*this, lattice);
        n = ExpandBasisToUnitCell(basisAtoms, basisAtomCount, operators, std::clamp(operatorCount, 1, 200), lattice,
                                  atoms, unitCellCapacity);
    }
    ReplaceUnitCellAtoms(atoms, n);
    unitCellAtomCount = generatedAtomCount = n;
    if (n > 0) {
        // Periodic images count: an atom near a face meets its partner across it.
        double lattice[3][3];
        // The lattice is worked out afresh because the one above exists only inside its branch.
        CrystalLatticeRows(*this, lattice);
        // The 1 % margin lets a later comparison tolerate rounding: 2.50 is stored as 2.525.
        shortestDistance = float(ShortestPeriodicDistance(atoms, n, lattice) * 1.01);
    }
    NotifyChange(TCrystalChange::Rebuilt);
}

// True means the site is free, which is also the answer for an invalid index. Only the first
// operator is applied, and only atoms of the same element can occupy the site.
bool TCrystal::CheckSiteOccupancy(int basisIndex, int madeSoFar) const
{
    if (!basisAtoms || basisIndex < 0 || basisIndex >= basisAtomCount || !operators)
        return true;
    const TAtom& atom = basisAtoms[basisIndex];
    double site[3];
    for (int r = 0; r < 3; ++r)
        site[r] = WrapUnit(operators[0][r][0] * atom.x + operators[0][r][1] * atom.y + operators[0][r][2] * atom.z +
                           operators[0][r][3]);
    const int n = std::min(madeSoFar, atomCount);
    for (int q = 0; q < n; ++q) {
        const TAtom& t = atoms[q];
        // The test is a box along the cell edges, not a true distance. With a = 5, x = 0.99 and
        // 0.005 differ by 0.985, wrapped to -0.015, so 0.075 along a: occupied.
        if (t.atomicNumber == atom.atomicNumber && std::fabs(MinImage(t.x - site[0]) * a) < 0.1 &&
            std::fabs(MinImage(t.y - site[1]) * b) < 0.1 && std::fabs(MinImage(t.z - site[2]) * c) < 0.1)
            return false;
    }
    return true;
}

bool TCrystal::IsDuplicateAtom(const TAtom* cellAtoms, int count, const char* element, double x, double y, double z,
                               double bValue) const
{
    for (int q = 0; cellAtoms && q < count; ++q) {
        const TAtom& t = cellAtoms[q];
        // Elements are compared by pointer, so the caller must pass the stored name itself; the B
        // value must match exactly.
        if (t.element == element && t.b == bValue && std::fabs(MinImage(t.x - x) * a) < 0.001 &&
            std::fabs(MinImage(t.y - y) * b) < 0.001 && std::fabs(MinImage(t.z - z) * c) < 0.001)
            return true;
    }
    return false;
}

void TCrystal::ConvertToP1()
{
    const int n = std::max(0, atomCount);
    // The new array is filled before the old basis is deleted; an empty cell leaves a null basis
    // with count 0.
    TAtom* basis = n > 0 ? new (std::nothrow) TAtom[static_cast<std::size_t>(n)] : nullptr;
    if (n > 0)
        CheckCrystalAllocation(this, basis);
    for (int i = 0; i < n; ++i) {
        basis[i] = atoms[i];
        // From now on each cell atom comes from the basis atom of the same index.
        atoms[i].sourceIndex = i;
    }
    delete[] basisAtoms;
    basisAtoms = basis;
    basisAtomCount = n;
    spaceGroup = 1;
    SetIdentityOperatorOnly();
    structureChanged = true;
    modified = true;
}

void TCrystal::MakeSupercell()
{
    // The counts are saved first because the edges grow by them and the loop below still divides
    // by them.
    const int na = std::max(1, cellsA), nb = std::max(1, cellsB), nc = std::max(1, cellsC);
    a *= na;
    b *= nb;
    c *= nc;
    spaceGroup = 1;
    supercellMode = false;
    const int drawn = std::max(0, projectedAtomCount);
    TAtom* basis = drawn > 0 ? new (std::nothrow) TAtom[static_cast<std::size_t>(drawn)] : nullptr;
    if (drawn > 0)
        CheckCrystalAllocation(this, basis);
    int kept = 0;
    for (int i = 0; i < drawn; ++i) {
        const TProjectedAtom& p = projectedAtoms[i];
        if (p.state == 5)
            continue;
        // Position along each edge in length units. With an old a of 4 and two cells, a is now 8:
        // x = 1.5 gives 6 and is stored as 0.75, while x = 2 gives 8, the far face, and is
        // dropped.
        const float lx = float(a * p.atom.x / na), ly = float(b * p.atom.y / nb), lz = float(c * p.atom.z / nc);
        // The copies on the far faces of the block are the near faces' atoms again.
        if (std::fabs(lx - a) < 0.01 || std::fabs(ly - b) < 0.01 || std::fabs(lz - c) < 0.01)
            continue;
        TAtom& t = basis[kept++];
        t = p.atom;
        t.x = float(lx / a);
        t.y = float(ly / b);
        t.z = float(lz / c);
        t.sourceIndex = -1;
        t.state = 0;
    }
    delete[] basisAtoms;
    basisAtoms = basis;
    basisAtomCount = kept;
    SetIdentityOperatorOnly();
    spaceGroup = 1;
    spaceGroupSetting = 0;
    secondOrigin = false;
    centrosymmetric = false;
    BuildAtomTypes();
    AllocateUnitCell();
    // Needs the new basis, the identity operator and the cell array from the calls above.
    GenerateUnitCellAtoms();

    // The block has become one cell, so the old counts would repeat the enlarged cell.
    cellsA = cellsB = cellsC = 1;
    cosAlpha = std::cos(alpha);
    cosBeta = std::cos(beta);
    cosGamma = std::cos(gamma);
    sinAlpha = std::sin(alpha);
    sinBeta = std::sin(beta);
    sinGamma = std::sin(gamma);
    RefreshSingleCellView();
    modified = true;
    structureChanged = true;
    ReopenSiteBrowser();
}
