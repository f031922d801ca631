// A crystal turned in place into na x nb x nc of its cells, as one P1 cell.
#include <QString>
#include <new>

#include "core/Alerts.h"
#include "core/Matrix4.h"
#include "crystal/model/TCrystal.h"

namespace {
constexpr std::int64_t kMaxSupercellAtoms = 50'000'000;
}

// The cell is rebuilt from atoms, the full cell contents, so the result needs no symmetry beyond
// the identity. A rejected request returns before any member has changed.
void TCrystal::MakeSupercell(short na, short nb, short nc)
{
    const std::int64_t cells = std::int64_t(na) * nb * nc;
    const std::int64_t n64 = cells * atomCount;
    if (na < 1 || nb < 1 || nc < 1 || n64 > kMaxSupercellAtoms) {
        ShowAlert(QString("Cannot make a %1 x %2 x %3 supercell of %4 atoms per cell: every repeat must be at "
                          "least 1 and the supercell may hold at most %5 atoms.")
                      .arg(na).arg(nb).arg(nc).arg(atomCount).arg(kMaxSupercellAtoms));
        return;
    }
    spaceGroupSetting = 0;
    hexagonalAxes = false;
    secondOrigin = false;
    centrosymmetric = false;
    hasPolyhedra = false;
    showPolyhedra = false;

    const int n = static_cast<int>(n64);
    TAtom* basis = n > 0 ? new (std::nothrow) TAtom[static_cast<std::size_t>(n)] : nullptr;
    if (n > 0)
        CheckCrystalAllocation(this, basis);
    // The coordinates shrink in place first, so each copy below needs only its cell offset. With
    // na = 2, x = 0.5 becomes 0.25, and the copies lie at 0.25 and 0.75.
    for (int m = 0; m < atomCount; ++m) {
        atoms[m].x /= na;
        atoms[m].y /= nb;
        atoms[m].z /= nc;
    }
    int k = 0;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            for (int l = 0; l < nc; ++l)
                for (int m = 0; m < atomCount; ++m) {
                    TAtom& b = basis[k++];
                    b = atoms[m];
                    b.x += float(i) / float(na);
                    b.y += float(j) / float(nb);
                    b.z += float(l) / float(nc);
                    b.sourceIndex = -1;
                    b.refinementGroup = -1;
                    b.inclusion = 1.0f;
                }
    // The old basis can go now because the copies were taken from atoms, not from basisAtoms.
    delete[] basisAtoms;
    basisAtoms = basis;
    basisAtomCount = n;
    SortAtomsByType(basisAtoms, basisAtomCount);

    // The lengths grow by the factors that divided the coordinates, which keeps each atom's
    // distances: 0.5 of a = 4 and 0.25 of a = 8 are both 2.
    a *= na;
    b *= nb;
    c *= nc;
    SetIdentityOperatorOnly();
    spaceGroup = 1;
    AllocateUnitCell();
    GenerateUnitCellAtoms();
    BuildAtomTypes();
    // Starting with a double keeps the product of the three repeats out of integer arithmetic.
    volume *= double(nc) * na * nb;
    RefreshSingleCellView();
    structureChanged = true;
    // The site browser shows the old cell's sites.
    ReopenSiteBrowser();
}
