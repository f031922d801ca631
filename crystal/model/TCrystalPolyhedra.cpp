// Coordination polyhedra of a crystal's unit-cell atoms, by bond groups: each
// run of enabled bond rules for one element pair is a group, reaching 1.05
// times its longest rule. For each group, an atom of either element looks for
// atoms of the other over the neighbouring cells; four (not coplanar) or six
// of them make a tetrahedron or an octahedron, and a later group's shape takes
// the place of an earlier one's. Built once, until the atoms change.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/PlaneGeometry.h"
#include "crystal/model/BondList.h"
#include "crystal/model/TCoordinationShape.h"
#include "crystal/model/TCrystal.h"

namespace {

struct TBondGroup {
    int element1, element2;
    float longest;
};

// The enabled rules in list order, consecutive rules of one pair joined.
std::vector<TBondGroup> BondGroups(TBondList*& bonds)
{
    std::vector<TBondGroup> groups;
    for (int i = 0; i < CountBonds(bonds); ++i) {
        const TBondData* b = GetBond(bonds, i);
        if (!b || !b->enabled)
            continue;
        if (!groups.empty() && b->Joins(groups.back().element1, groups.back().element2))
            groups.back().longest = std::max(groups.back().longest, b->maxDistance);
        else
            groups.push_back({b->element1, b->element2, b->maxDistance});
    }
    return groups;
}

bool SameKind(const TCoordinationShape& a, const TCoordinationShape& b)
{
    return a.centralAtomicNumber == b.centralAtomicNumber && a.ligandAtomicNumber == b.ligandAtomicNumber &&
           a.vertices.size() == b.vertices.size();
}

} // namespace

TCoordinationShape* TCrystal::FindLigandShape(int centre, int ligand, double reach)
{
    const TAtom& A = atoms[centre];
    if (ligand == A.atomicNumber || !(reach > 0.0))
        return nullptr;
    double P[4] = {A.x, A.y, A.z, 0.0};
    FractionalToCartesian(P);
    std::vector<TVertex> found;
    for (int j = 0; j < atomCount && found.size() <= 6; ++j) {
        const TAtom& B = atoms[j];
        if (B.atomicNumber != ligand || !(B.occupancy > 0.0))
            continue;
        for (int k = -1; k <= 1; ++k)
            for (int l = -1; l <= 1; ++l)
                for (int i = -1; i <= 1; ++i) {
                    double q[4] = {B.x + i, B.y + l, B.z + k, 0.0};
                    const TVertex v{q[0] - A.x, q[1] - A.y, q[2] - A.z, 0.0, 0, 1};
                    FractionalToCartesian(q);
                    const double d = std::hypot(q[0] - P[0], q[1] - P[1], q[2] - P[2]);
                    if (d < reach)
                        found.push_back(v);
                }
    }
    if (found.size() == 4) {
        FPoint3D c[4];
        for (int n = 0; n < 4; ++n) {
            double v[4] = {found[std::size_t(n)].x, found[std::size_t(n)].y, found[std::size_t(n)].z, 0.0};
            FractionalToCartesian(v);
            c[n] = {v[0], v[1], v[2]};
        }
        TPlaneEquation plane;
        PlaneFromThreePoints3D(plane, c[0], c[1], c[2]);
        if (IsPointOnPlane(c[3], plane))
            return nullptr; // square planar
    } else if (found.size() != 6) {
        return nullptr;
    }
    auto* shape = new TCoordinationShape(this);
    for (const TVertex& v : found)
        shape->AddVertex(v);
    shape->ligandAtomicNumber = std::int16_t(ligand);
    return shape;
}

void TCrystal::BuildCoordinationShapes()
{
    if (hasPolyhedra || !atoms)
        return;
    InstallCoordinationShapeHooks();
    ComputeBonds();
    hasPolyhedra = true;
    polyhedraStyles.clear();
    for (int a = 0; a < atomCount; ++a) {
        DestroyCoordinationShape(atoms[a].shape);
        atoms[a].shape = nullptr;
    }
    for (const TBondGroup& group : BondGroups(bonds)) {
        const double reach = 1.05 * group.longest;
        for (int a = 0; a < atomCount; ++a) {
            TAtom& A = atoms[a];
            if (!(A.occupancy > 0.0) || (A.atomicNumber != group.element1 && A.atomicNumber != group.element2))
                continue;
            const int ligand = A.atomicNumber == group.element1 ? group.element2 : group.element1;
            TCoordinationShape* shape = FindLigandShape(a, ligand, reach);
            if (!shape)
                continue;
            shape->SetPosition(0, 0, 0);
            shape->opacity = 0.6f;
            shape->color = {A.color.red / 65535.0f, A.color.green / 65535.0f, A.color.blue / 65535.0f, 1.0f};
            shape->BuildFaces();
            shape->SetCentralAtom(A.atomicNumber, nullptr);
            // Oxygen-centred shapes are the other side of the cation's: kept but hidden.
            shape->shown = A.atomicNumber != 8;
            DestroyCoordinationShape(A.shape);
            A.shape = shape;
            const bool known = std::any_of(polyhedraStyles.begin(), polyhedraStyles.end(),
                                           [&](const auto& s) { return SameKind(*s, *shape); });
            if (!known)
                polyhedraStyles.push_back(std::make_unique<TCoordinationShape>(*shape));
        }
    }
    for (int j = 0; j < projectedAtomCount; ++j) {
        TProjectedAtom& p = projectedAtoms[j];
        if (p.index >= 0 && p.index < atomCount && atoms[p.index].shape && !p.atom.shape)
            p.atom.shape = new TCoordinationShape(*atoms[p.index].shape);
    }
}

void TCrystal::ApplyPolyhedraStyles()
{
    auto apply = [this](TCoordinationShape* shape) {
        if (!shape)
            return;
        for (const auto& s : polyhedraStyles)
            if (SameKind(*s, *shape)) {
                shape->CopyStyle(*s);
                return;
            }
    };
    for (int i = 0; i < atomCount; ++i)
        apply(atoms[i].shape);
    for (int j = 0; j < projectedAtomCount; ++j)
        apply(projectedAtoms[j].atom.shape);
}

int TCrystal::CoordinationShapeCount() const
{
    int n = 0;
    for (int i = 0; i < atomCount; ++i)
        n += atoms[i].shape != nullptr;
    return n;
}
