/*
 * Re-cuts a private copy of a specimen's cell, rewrites its atom positions for axes whose a and b
 * lie normal to the beam, and builds a crystal from the result. The specimen passed in is never
 * changed. The method at the end hands the new crystal to the object window hook, which takes it
 * over.
 */
#include "simulation/engine/ExtractedCrystal.h"

#include <algorithm>
#include <cmath>

#include "crystal/model/TCrystal.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"

namespace {

double Dot(const TVector& u, const TVector& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
double Length(const TVector& v) { return std::sqrt(Dot(v, v)); }

} // namespace

std::unique_ptr<TCrystal> MakeExtractedCrystal(const TSpecimen& specimen)
{
    TSpecimen copy(specimen);
    // The whole cell, sub-sliced, as the multislice would see it.
    copy.completeCell = true;
    copy.subSlicing = 1;
    copy.slicesPerCell = 2;
    // A bounded specimen, or one without a source crystal, keeps the cell it already has.
    if (!copy.bounded && copy.sourceCrystal) {
        BuildZoneAxisCell(copy, copy.zoneAxis);
        RebuildSiteGroups(copy);
    }
    const TVector A = copy.cellVectorA, B = copy.cellVectorB, C = copy.cellVectorC;
    // a and b projected on the plane normal to the beam; c stays the beam.
    const TVector p{A.x, A.y, 0, 0}, q{B.x, B.y, 0, 0};
    const double a = Length(p), b = Length(q), c = Length(C);
    // Written as a negated test so that a NaN length is refused along with zero.
    if (!(a > 0 && b > 0 && c > 0) || copy.basisAtomCount <= 0)
        return nullptr;
    const double cosAlpha = Dot(q, C) / (b * c), cosBeta = Dot(p, C) / (a * c), cosGamma = Dot(p, q) / (a * b);
    const double gamma = std::acos(std::clamp(cosGamma, -1.0, 1.0));
    const double sinGamma = std::sin(gamma);
    if (!(sinGamma > 0))
        return nullptr;

    const int n = copy.basisAtomCount;
    auto* cell = new TAtom[std::size_t(n)];
    for (int i = 0; i < n; ++i) {
        TAtom atom = copy.basisAtoms[i];
        const double sx = atom.x * A.x + atom.y * B.x + atom.z * C.x;
        const double sy = atom.x * A.y + atom.y * B.y + atom.z * C.y;
        double sz = atom.x * A.z + atom.y * B.z + atom.z * C.z;
        // Dropping the z parts of a and b can leave an atom just outside the cell along the beam.
        // One shift by c brings it back: with c = 10, a height of -0.5 becomes 9.5, stored as
        // 0.95.
        if (sz < 0)
            sz += c;
        else if (sz >= c)
            sz -= c;
        // Solves sx = x a + y b cos(gamma), sy = y b sin(gamma), with a along x. For gamma = 120
        // degrees and b = 4, the point (-2, 3.464) gives t = 4, hence x = 0 and y = 1.
        const double t = sy / sinGamma;
        atom.x = (sx - t * cosGamma) / a;
        atom.y = t / b;
        atom.z = sz / c;
        cell[i] = atom;
    }
    copy.ReplaceUnitCellAtoms(cell, n);
    copy.a = a;
    copy.b = b;
    copy.c = c;
    // Rounding can push a cosine slightly past 1, where acos would return NaN.
    copy.alpha = std::acos(std::clamp(cosAlpha, -1.0, 1.0));
    copy.beta = std::acos(std::clamp(cosBeta, -1.0, 1.0));
    copy.gamma = gamma;
    copy.cellVectorA = p;
    copy.cellVectorB = q;

    // A P1 crystal of that cell and those atoms, seen along its c axis.
    auto crystal = std::make_unique<TCrystal>(copy, nullptr);
    const double down[4] = {0, 0, 1, 0};
    for (int k = 0; k < 4; ++k)
        crystal->viewDirection[k] = down[k];
    crystal->RefreshSingleCellView();
    crystal->ResetOrientation();
    return crystal;
}

void TSpecimen::ExtractCrystal()
{
    // With no hook set there is nobody to own the crystal, so none is built.
    if (!TCrystal::sObjectWindowMaker)
        return;
    std::unique_ptr<TCrystal> crystal = MakeExtractedCrystal(*this);
    if (crystal)
        TCrystal::sObjectWindowMaker(crystal.release());  // the window owns it
}
